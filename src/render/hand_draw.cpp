// Hand drawing: palm box, and per finger its links, joint drums and joint axes.
#include "hand/hand.h"
#include "render/render.h"

namespace gs {

namespace {
const float kAxisColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr double kAxisArrow = 15.0;  // mm
}  // namespace

// The display runs in the middle of a step too; the finger pose it evaluates for
// drawing must not leak into the computation, so the last pose is put back.
void usrDrawHand(const double qqf[4][4], const float col[4]) {
  const FingerPose saved = Pose;
  usrDrawFinger(1, 2, qqf[1], col);
  usrDrawFinger(2, 3, qqf[2], col);
  usrDrawFinger(3, 3, qqf[3], col);
  usrDrawPalm(col);
  Pose = saved;
}

void usrDrawFinger(int n, int count, const double q[4], const float col[4]) {
  FinPose(n, count, q);
  for (int k = 1; k <= count + 1; k++) usrDrawLink(Pose.J[k - 1], Pose.J[k], aFin, col);
  for (int k = 1; k <= count; k++) usrDrawJoint(Pose.J[k], Pose.E[k], lJnt, aJnt, col);
  for (int k = 1; k <= count; k++)
    usrDrawArrow(Pose.J[k], MatCol(Pose.E[k], 2), kAxisArrow, kAxisColour);
}

// Centred on the origin: the finger bases span it in x and z, 10 mm thick in y.
void usrDrawPalm(const float col[4]) {
  const double wx = Hand.JH[2][0].x - Hand.JH[3][0].x + 10.0;
  const double wz = Hand.JH[3][0].z - Hand.JH[1][0].z;
  usrDrawBox(0.0, 0.0, 0.0, Vec3{-wx / 2.0, -5.0, -wz / 2.0}, wx, 10.0, wz, col);
}

}  // namespace gs

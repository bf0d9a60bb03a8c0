/*
 * Builds the home geometry of the three fingers and computes a finger's pose from its joint
 * angles. set_Hand writes home points and frames, set_Finger reduces them to relative turns and
 * offsets, and FinPose chains these outward from the base. Hand must therefore be set before a
 * pose is computed. Pose is shared and holds one finger at a time, so after set_Hand it shows
 * finger 3 at home.
 */
#include "hand/hand.h"

#include "base/state.h"
#include "geom/geom.h"
#include "hand/foot.h"

namespace gs {

thread_local GS_CONSTINIT HandRecord Hand;
thread_local GS_CONSTINIT FingerPose Pose;

int set_Hand(char type) {
  Hand.NJ[1] = 2;
  Hand.NJ[2] = 3;
  Hand.NJ[3] = 3;
  for (int n = 1; n <= 3; n++) Ang.qq0[n][1] = Ang.qq0[n][2] = 0.0;

  // Orientations. Thumb joints turn about +x with links along -z; the bending
  // joints of fingers 2 and 3 turn about -x with links along +z.
  const Mat3 I = MatIdentity();
  const Mat3 thumb = MatRows({0, 0, 1}, {0, 1, 0}, {-1, 0, 0});
  const Mat3 bend = MatRows({0, 0, -1}, {0, 1, 0}, {1, 0, 0});
  const Mat3 qpp = MatRows({0, 1, 0}, {0, 0, 1}, {1, 0, 0});
  const bool rpp = (type == '2' || type == '4');
  Hand.EH[1][0] = I;
  Hand.EH[1][1] = thumb;
  Hand.EH[1][2] = thumb;
  Hand.EH[2][0] = I;
  Hand.EH[2][1] = rpp ? I : qpp;
  Hand.EH[2][2] = bend;
  Hand.EH[2][3] = bend;
  Hand.EH[3][0] = I;
  for (int k = 1; k <= 3; k++) Hand.EH[3][k] = Hand.EH[2][k];

  // Other characters are taken as a broad palm, like '3' and '4'.
  const double b = (type == '1' || type == '2') ? 10.0 : 25.0;
  Hand.JH[1][0] = {0, 0, -b};
  Hand.JH[1][1] = VecSub(Hand.JH[1][0], {0, 0, aJnt});
  Hand.JH[1][2] = VecSub(Hand.JH[1][1], {0, 0, lFin});
  Hand.JH[1][3] = VecSub(Hand.JH[1][2], {0, 0, lFin});
  for (int n = 2; n <= 3; n++) {
    const double x = (n == 2) ? b : -b;
    Hand.JH[n][0] = {x, 0, b};
    // The base and first two joints coincide, so their offsets in LV are zero; with b = 25 the z
    // values run 25, 25, 25, 75, 125.
    Hand.JH[n][1] = Hand.JH[n][0];
    Hand.JH[n][2] = Hand.JH[n][1];
    Hand.JH[n][3] = VecAdd(Hand.JH[n][2], {0, 0, lFin});
    Hand.JH[n][4] = VecAdd(Hand.JH[n][3], {0, 0, lFin});
  }

  for (int n = 1; n <= 3; n++) set_Finger(n, Hand.NJ[n], Hand.JH[n], Hand.EH[n]);
  return 1;
}

int set_Finger(int n, int nj, const Vec3* P, const Mat3* R) {
  for (int k = 1; k <= nj; k++) Hand.ER[n][k] = MatTMul(R[k - 1], R[k]);
  // Offsets are kept in the frame of the preceding link, where they stay constant while the joints
  // turn.
  for (int k = 1; k <= nj + 1; k++) Hand.LV[n][k] = MatTVec(R[k - 1], VecSub(P[k], P[k - 1]));
  for (int k = 0; k <= nj + 1; k++) Pose.J[k] = P[k];
  for (int k = 0; k <= nj; k++) Pose.E[k] = Pose.EJ[k] = R[k];
  return 1;
}

int FinPose(int n, int nj, const double* q) {
  Pose.J[0] = Hand.JH[n][0];
  Pose.E[0] = Pose.EJ[0] = Hand.EH[n][0];
  for (int k = 1; k <= nj; k++) {
    Pose.EJ[k] = MatMul(Pose.E[k - 1], Hand.ER[n][k]);
    // Builds on E[k - 1] from the pass before, so k must rise.
    Pose.E[k] = MatMul(Pose.E[k - 1], MatRotZ(Hand.ER[n][k], q[k]));
  }
  for (int k = 1; k <= nj + 1; k++)
    Pose.J[k] = VecAdd(Pose.J[k - 1], MatVec(Pose.E[k - 1], Hand.LV[n][k]));
  return 1;
}

int FinPoseF(int n) {
  return FinPose(n, Hand.NJ[n], Ang.qqf[n]);
}

char LinkOrTip(int n, int m) {
  if (n < 1) return 0;
  const int last = (n == 1) ? 2 : 3;  // the thumb has two links
  if (m == last - 1) return 'L';
  if (m == last) return 'T';
  return 0;
}

int LinkFootClass(double L) {
  // A NaN passes this test and ends in class 5; L = 52 gives class 2, as 50 < 52 <= 55.
  if (L < 0.0) return -1;
  return FootClass(L, kFootLink5);
}

}  // namespace gs

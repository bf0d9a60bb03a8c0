#include "contact/point.h"

#include "contact/sphere.h"

#include <cmath>

#include "equations/equations.h"
#include "equations/tolerances.h"
#include "hand/hand.h"

namespace gs {

int FinLinkPointContact(const Vec3& P, double& qc, double& L, Vec3& RC, Vec3& NF, Vec3& NW) {
  qc = kNoAngleCurved;
  RC = Vec3{0.0, 0.0, 0.0};
  const double LS = VecDot(P, P) - aFin * aFin;
  if (LS < 0.0) return 0;  // P inside the ball around the joint
  L = std::sqrt(LS);
  const double A = P.x, B = P.y;
  const double al = std::atan2(B, A);
  const double D = L / std::sqrt(A * A + B * B);
  // A point on the joint axis gives no direction (D infinite or undefined).
  if (!(D <= 1.0)) return 0;

  const double bet = std::acos(D);
  double q1 = al + bet, q2 = al - bet;
  // Count angles from -pi/2, where the link starts closing.
  if (q1 < -PIH) q1 += PI2;
  if (q2 < -PIH) q2 += PI2;
  qc = (q1 > q2) ? q2 : q1;

  const Vec3 mm{std::cos(qc), std::sin(qc), 0.0};
  const Vec3 Ac = VecScale(L, mm);
  NW = VecUnit(VecSub(Ac, P));
  NF = VecNeg(NW);
  RC = VecAdd(Ac, VecScale(aFin, NF));
  return LinkFootClass(L);
}

// The fingertip touches a point as it would touch a sphere of radius 0; the
// contact is P itself (P + 0 NW could flip the sign of a zero coordinate).
int TipPointContact(const Vec3& P, double& qc, Vec3& RC, Vec3& NF, Vec3& NW) {
  const int sol = TipSphereCont(P, 0.0, qc, RC, NF, NW);
  if (sol == 1) RC = P;
  return sol;
}

}  // namespace gs

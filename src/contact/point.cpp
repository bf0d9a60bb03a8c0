#include "contact/point.h"

#include <cmath>

#include "equations/equations.h"
#include "hand/hand.h"

namespace gs {

namespace {
// Same distance classes as the sphere's link solver.
int PointLengthClass(double L) {
  if (L <= lFin) return 1;
  if (L <= lFin + aFin) return 2;
  if (L <= 2.0 * lFin) return 3;
  if (L <= 2.0 * lFin + aFin) return 4;
  return 5;
}
}  // namespace

int FinLinkPointContact(const Vec3& P, double& qc, double& L, Vec3& RC, Vec3& NF, Vec3& NW) {
  qc = PI2;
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
  return PointLengthClass(L);
}

int TipPointContact(const Vec3& P, double& qc, Vec3& RC, Vec3& NF, Vec3& NW) {
  const double A = -2.0 * lFin * P.x;
  const double B = -2.0 * lFin * P.y;
  const double C = VecDot(P, P) + lFin * lFin - aFin * aFin;
  double qk[2];
  if (TRI1(A, B, C, qk) == 0) {
    qc = PI2;
    return 0;
  }
  const double qa = std::fmin(qk[0], qk[1]), qb = std::fmax(qk[0], qk[1]);
  qc = (qa < -PIH) ? qb : qa;

  const Vec3 rc1{lFin * std::cos(qc), lFin * std::sin(qc), 0.0};  // fingertip centre
  NW = VecUnit(VecSub(rc1, P));
  NF = VecNeg(NW);
  RC = P;
  return 1;
}

}  // namespace gs

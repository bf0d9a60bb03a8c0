#include <cmath>

#include "circle/circle.h"
#include "equations/tolerances.h"
#include "grasp/records.h"
#include "geom/geom.h"
#include "hand/foot.h"
#include "hand/hand.h"
#include "work/work.h"

namespace gs {

namespace {
constexpr double kNoCross = 100.0;   // azimuth of a plane the rim does not cross
constexpr double kBackLimit = -PIH;  // angles at or below turn the link too far back

// One crossing of the rim with a plane of the slab.
struct Crossing {
  double q, r, th;
};

// Plane 1, 2 or 3 whose q is not larger than both others; on a tie the later one.
int Lowest(const double q[3]) {
  int k = 0;
  for (int i = 0; i < 3; i++)
    if (q[i] <= q[(i + 1) % 3] && q[i] <= q[(i + 2) % 3]) k = i;
  return k;
}
}  // namespace

int ChooseTwo(bool found1, bool found2, double q1, double q2, int* ok) {
  if (!found1 && !found2) {
    *ok = 0;
    return q1 < q2 ? 1 : 2;
  }
  *ok = 1;
  if (!found2) return 1;
  if (!found1) return 2;
  if (q1 < q2) return q1 <= kBackLimit ? 2 : 1;
  if (q2 < q1) return q2 <= kBackLimit ? 1 : 2;
  return 1;
}

int PickLinkRun(const int solC[2], const double qc[2]) {
  bool ok[2];
  for (int k = 0; k < 2; k++) ok[k] = solC[k] > 0 && !(qc[k] < kBackLimit);
  if (ok[0] && ok[1]) return qc[0] < qc[1] ? 0 : 1;
  if (ok[0]) return 0;
  if (ok[1]) return 1;
  return -1;
}

namespace {
constexpr double kSlabPlanes[3] = {0.0, aFin, -aFin};
// The rim's half extent across the slab: its plane axes' heights in the link frame.
double SlabSpread(double aw, const Vec3& u, const Vec3& v) {
  return aw * std::sqrt(u.z * u.z + v.z * v.z);
}
// The cosine of the rim angle (from the steepest direction) where it crosses plane i; out of
// [-1, 1] or not a number where it does not.
double SlabCrossing(const Vec3& RWG, double rho, int i) {
  return (kSlabPlanes[i] - RWG.z) / rho;
}
}  // namespace

bool LinkCircleCrosses(const Vec3& RWG, double aw) {
  const double rho = SlabSpread(aw, MatCol(WLink.EWG, 0), MatCol(WLink.EWG, 1));
  if (rho == 0.0) return false;
  for (int i = 0; i < 3; i++)
    if (std::fabs(SlabCrossing(RWG, rho, i)) <= 1.0) return true;
  return false;
}

char LinkCircleContability(const Vec3& RWG, double aw, const Vec3& axis, double angle,
                           double rec[2][4]) {
  (void)axis;  // accepted for the callers' sake; the slab test needs only the plane
  (void)angle;
  for (int k = 0; k < 2; k++)
    for (int j = 0; j < 4; j++) rec[k][j] = kNoAngle;  // start group not filled

  const Vec3 u = MatCol(WLink.EWG, 0), v = MatCol(WLink.EWG, 1);
  const double rho = SlabSpread(aw, u, v);
  const double alpha = std::atan2(v.z, u.z);

  Crossing a[3], b[3];
  double qa[3], qb[3];
  bool crossed = false;
  for (int i = 0; i < 3; i++) {
    const double c = SlabCrossing(RWG, rho, i);
    // A rim parallel to the planes (rho = 0) crosses none, even one lying in a plane:
    // it gives no single pair of start angles.
    if (rho == 0.0 || !(std::fabs(c) <= 1.0)) {
      a[i] = b[i] = {kNoCross, 0.0, 0.0};
      qa[i] = qb[i] = kNoCross;
      continue;
    }
    crossed = true;
    const double beta = std::acos(c);
    double th[2] = {alpha + beta, alpha - beta};
    if (th[0] > PI) th[0] -= PI2;
    if (th[1] < -PI) th[1] += PI2;
    Crossing x[2];
    for (int k = 0; k < 2; k++) {
      const Vec3 P = VecAdd(
          RWG, VecScale(aw, VecAdd(VecScale(std::cos(th[k]), u), VecScale(std::sin(th[k]), v))));
      x[k] = {std::atan2(P.y, P.x), std::sqrt(P.x * P.x + P.y * P.y), th[k]};
    }
    const int lo = x[0].q < x[1].q ? 0 : 1;
    a[i] = x[lo];
    b[i] = x[1 - lo];
    qa[i] = a[i].q;
    qb[i] = b[i].q;
  }
  if (!crossed) return 'N';

  const Crossing& A = a[Lowest(qa)];
  const Crossing& B = b[Lowest(qb)];
  rec[0][0] = A.q, rec[0][1] = A.r, rec[0][2] = 0.0, rec[0][3] = A.th;
  rec[1][0] = B.q, rec[1][1] = B.r, rec[1][2] = 0.0, rec[1][3] = B.th;
  return 'Y';
}

void FinLinkCircleContact(const double rec[2][4], const Vec3& RWG, double aw, const Mat3& EWG,
                          int solC[2], double qc[2], double L[2], Vec3 RC[2], Vec3 NF[2],
                          Vec3 NW[2], double pm[2][4]) {
  for (int k = 0; k < 2; k++) {
    Vec3 PW, TW;
    solC[k] = FinCircleNewton4(rec[k], RWG, aw, EWG, qc[k], L[k], RC[k], NF[k], PW, TW, pm[k]);
    NW[k] = VecNeg(NF[k]);
  }
}

int FinLinkCircleContact1(const double rec[2][4], const Vec3& RWG, double aw, const Mat3& EWG,
                          double& qc, double& LL1, Vec3& RC, Vec3& NF, Vec3& NW, double pm[4]) {
  int solC[2];
  double qk[2], Lk[2], pmk[2][4];
  Vec3 RCk[2], NFk[2], NWk[2];
  FinLinkCircleContact(rec, RWG, aw, EWG, solC, qk, Lk, RCk, NFk, NWk, pmk);
  const int k = PickLinkRun(solC, qk);
  if (k < 0) return 0;

  qc = qk[k];
  LL1 = Lk[k];
  RC = RCk[k], NF = NFk[k], NW = NWk[k];
  for (int j = 0; j < 4; j++) pm[j] = pmk[k][j];
  return FootClass(LL1, kFootLink4);
}

int FinTipCircleContact1(char letter, const double start[2][2], const Vec3& RWG, double aw,
                         const Mat3& EWG, double& qc, Vec3& RC, Vec3& NF, Vec3& NW, double pm[2]) {
  int r[2];
  double qk[2], pmk[2][2];
  Vec3 RCk[2], NFk[2], NWk[2], TW;
  for (int k = 0; k < 2; k++) {
    r[k] = FinTipCircleNewton2(letter, start[k], RWG, aw, EWG, qk[k], RCk[k], NFk[k], NWk[k], TW,
                               pmk[k]);
    // The search turns freely: the same direction in (-pi, pi]; at or below -pi/2 the
    // finger would turn through the palm.
    qk[k] = WrapAngle(qk[k]);
    if (qk[k] <= kBackLimit) r[k] = 0;
  }
  int ok = 0;
  const int k = ChooseTwo(r[0] == 1, r[1] == 1, qk[0], qk[1], &ok) - 1;
  qc = qk[k];
  RC = RCk[k];
  NF = NFk[k];
  NW = VecNeg(NFk[k]);
  pm[0] = pmk[k][0], pm[1] = pmk[k][1];
  return ok;
}

bool TipDiskRoots(char letter, const Vec3& RWG, double aw, const Mat3& EWG, double q[2],
                  bool inside[2], Vec3 RCk[2], Vec3& NF, Vec3& NW) {
  const Vec3 mW = MatCol(EWG, 2);
  const bool upper = (letter == 'U');
  const Vec3 Cf = upper ? VecAdd(RWG, VecScale(Work.hCyl, mW)) : RWG;
  const Vec3 n = upper ? mW : VecNeg(mW);
  // The tip centre must lie in the face's plane moved out by the tip radius.
  const Vec3 P = VecAdd(Cf, VecScale(aFin, n));
  const double d = VecDot(P, n);
  const double alpha = std::atan2(n.y, n.x);
  const double c = (d / lFin) / std::sqrt(n.x * n.x + n.y * n.y);
  // A face parallel to the link plane gives c infinite (never reached) or, when its
  // offset plane is the link plane itself, 0/0: every angle touches, none is the answer.
  if (!(std::fabs(c) <= 1.0)) return false;

  const double beta = std::acos(c);
  // The same directions in (-pi, pi]: an angle at or below -pi/2 turns the finger
  // through the palm and is no contact.
  q[0] = WrapAngle(alpha + beta), q[1] = WrapAngle(alpha - beta);
  for (int k = 0; k < 2; k++) {
    const Vec3 T = {lFin * std::cos(q[k]), lFin * std::sin(q[k]), 0.0};
    inside[k] = VecDist(T, P) <= aw && q[k] > kBackLimit;
    RCk[k] = VecSub(T, VecScale(aFin, n));
  }
  NW = n;
  NF = VecNeg(n);
  return true;
}

int TipDiskCont(char letter, const Vec3& RWG, double aw, const Mat3& EWG, double& qc, Vec3& RC,
                Vec3& NF, Vec3& NW) {
  double q[2];
  bool inside[2];
  Vec3 RCk[2];
  if (!TipDiskRoots(letter, RWG, aw, EWG, q, inside, RCk, NF, NW)) return 0;
  int ok = 0;
  const int k = ChooseTwo(inside[0], inside[1], q[0], q[1], &ok) - 1;
  if (!ok) {
    qc = q[0];
    RC = RCk[0];
    return 0;
  }
  qc = q[k];
  RC = RCk[k];
  return 1;
}

}  // namespace gs

/*
 * Finds the joint angle at which a finger touches a point or an edge, the link being a cylinder of
 * radius aFin whose axis runs from the origin along (cos q, sin q, 0) and the tip a ball of that
 * radius at distance lFin. An edge that climbs out of the xy-plane is solved as two lines aFin
 * apart; one that lies along the plane is reduced to its two end points. Results leave through the
 * reference parameters, with NF pointing from the finger to the work and NW opposite to it. A
 * return of 0 means no contact.
 */
#include <algorithm>
#include <cmath>

#include "contact/tip_edge_face.h"
#include "contact/tolerances.h"
#include "cuboid/cuboid.h"
#include "equations/equations.h"
#include "equations/tolerances.h"
#include "geom/geom.h"
#include "hand/foot.h"
#include "hand/hand.h"

namespace gs {

namespace {
Vec3 mm(double q) {
  return {std::cos(q), std::sin(q), 0.0};
}

double snap_Zero(double q) {
  return std::fabs(q) < kZeroAngle ? 0.0 : q;
}
}  // namespace

// ---- vertices

int LinkPntAngle(double a, const Vec3& P, double& q, double& L, double& phi, Vec3& NF) {
  NF = Vec3{};
  double t = P.z / a;
  // On the slab's face by rounding (1e-10 mm off): touched straight above the axis.
  if (std::fabs(t) > 1.0 && std::fabs(P.z) - a <= kContactAccuracy) t = t > 0.0 ? 1.0 : -1.0;
  if (std::fabs(t) > 1.0) return 0;
  phi = std::asin(t);
  const double PP = VecDot(P, P);
  // A point nearer the joint than a can't be touched by the side, and the root below would be of a
  // negative number.
  if (PP < a * a) return 0;
  L = std::sqrt(PP - a * a);
  // The contact is P = L mm(q) + a NF, and e is the part of a NF in the xy-plane. Solving for q
  // gives the atan2 below: a = 1 and P = (3, 1, 0) give L = 3, e = 1 and q = atan2(0, 10) = 0.
  const double e = a * std::cos(phi);
  q = std::atan2(L * P.y - e * P.x, L * P.x + e * P.y);
  NF = {-std::sin(q) * std::cos(phi), std::cos(q) * std::cos(phi), std::sin(phi)};
  return 1;
}

int FinLinkPntContact(const Vec3& P, double& qc, Vec3& NF, Vec3& NW, double& L1) {
  qc = kNoAngle;
  L1 = kNoFoot;
  NF = NW = Vec3{};
  double q, L, phi;
  const int r = LinkPntAngle(aFin, P, q, L, phi, NF);
  NW = VecNeg(NF);
  if (r == 0) return 0;
  qc = snap_Zero(q);
  L1 = L;
  return FootClass(L1, kFootLink4);
}

double PntStartAngle(const Vec3& P) {
  if (P.z < -aFin || P.z > aFin) return -eps1e3;
  // The point's polar angle, less the tip's angular half width and 0.1 rad of margin. A result
  // outside [-PIQ, 0] falls back to just below 0.
  double b = std::atan2(P.y, P.x) - std::atan2(aFin, lFin) - 0.1;
  if (b > 0.0 || b < -PIQ) b = -eps1e3;
  return b;
}

int FinTipPntContact(const Vec3& P, double& qc, Vec3& NF, Vec3& NW, double qFrom) {
  qc = kNoAngle;
  NF = NW = Vec3{};
  // |lFin mm(q) - P| = aFin, linear in cos q and sin q.
  double r[2];
  if (TRI1(-2.0 * lFin * P.x, -2.0 * lFin * P.y, VecDot(P, P) + lFin * lFin - aFin * aFin, r) == 0)
    return 0;
  // The start bound lies at or below 0: only a root below 0 asks for it.
  const double q0 = (r[0] >= qFrom && r[0] < 0.0) || (r[1] >= qFrom && r[1] < 0.0)
                        ? std::max(PntStartAngle(P), qFrom)
                        : qFrom;
  // The smaller root at or above q0 wins. With roots -0.5 and 0.3 and q0 = -0.2, the first is
  // refused and qc becomes 0.3.
  const bool ok0 = r[0] >= q0, ok1 = r[1] >= q0;
  if (ok0 && (!ok1 || r[0] <= r[1]))
    qc = r[0];
  else if (ok1)
    qc = r[1];
  else
    return 0;
  qc = snap_Zero(qc);
  const Vec3 T = VecScale(lFin, mm(qc));
  NF = VecUnit(VecSub(P, T));
  NW = VecNeg(NF);
  return 1;
}

// ---- edges

int FinLinkEdgeContact(const Vec3& E0, const Vec3& E1, double& qc, double& L1, double& L2, Vec3& RC,
                       Vec3& NF, Vec3& NW, double qFrom) {
  // Preset because LinkEdgeFlat writes nothing when it returns 0 and LinkEdgeSkew then leaves qc
  // alone.
  qc = kNoAngle;
  L1 = L2 = kNoFoot;
  const Vec3 u = VecUnit(VecSub(E1, E0));
  RC = E0;
  NF = NW = Vec3{};
  const int r = (std::fabs(u.z) >= eps1e7) ? LinkEdgeSkew(E0, E1, qc, L1, L2, RC, NF, NW, qFrom)
                                           : LinkEdgeFlat(E0, E1, qc, L1, L2, RC, NF, NW);
  if (r > 0) NW = VecNeg(NF);
  return r;
}

int LinkEdgeSkew(const Vec3& E0, const Vec3& E1, double& qc, double& L1, double& L2, Vec3& RC,
                 Vec3& NF, Vec3& NW, double qFrom) {
  const double len = VecNorm(VecSub(E1, E0));
  const Vec3 u = VecUnit(VecSub(E1, E0));
  const Vec3 w = VecCross(u, E0);
  L1 = L2 = kNoFoot;
  RC = E0;
  NF = NW = Vec3{};

  // The link axis and the edge's line are aFin apart: (mm.w)^2 = aFin^2 |u x mm|^2.
  const double a2 = aFin * aFin;
  double roots[4];
  const int nr = TRI2(w.x * w.x - a2 * u.y * u.y, w.y * w.y - a2 * u.x * u.x,
                      w.x * w.y + a2 * u.x * u.y, 0.0, 0.0, -a2 * u.z * u.z, roots);
  if (nr <= 0) return 0;

  // The start bound lies at or below 0: only a root below 0 asks for it.
  double lb = qFrom;
  bool bounded = qFrom >= 0.0;
  const double E0u = VecDot(E0, u);
  bool found = false;
  double qBest = 100.0, sBest = 0.0, tBest = 0.0;
  Vec3 aBest;  // the link's direction there, kept for the normal
  for (int i = 0; i < nr; i++) {
    double q = roots[i];
    if (q < -PI)
      q += PI2;
    else if (q > PI)
      q -= PI2;
    q = snap_Zero(q);
    if (q < qFrom || q >= qBest) continue;
    // EdgeFloor is asked once at most, at the first negative candidate; its answer then replaces
    // qFrom as the bound for the remaining roots.
    if (q < 0.0 && !bounded) {
      lb = EdgeFloor(E0, E1, qFrom);
      bounded = true;
    }
    if (q < lb) continue;
    const Vec3 a = mm(q);
    const double M = VecDot(a, u);
    double s = kNoFoot, t = kNoFoot;  // lines parallel: no feet
    if (std::fabs(M * M - 1.0) > eps1e4) {
      // Both feet follow from the joining vector E0 + t u - s a being perpendicular to a and to u;
      // M is the cosine between the lines, so the divisor vanishes when they are parallel.
      const double E0a = VecDot(E0, a);
      s = (M * E0u - E0a) / (M * M - 1.0);
      t = (E0u - M * E0a) / (M * M - 1.0);
    }
    // A foot at the joint by rounding (-4e-16) is at the joint.
    if (s < 0.0 && s > -kContactAccuracy) s = 0.0;
    if (s < 0.0 || t < 0.0 || t > len) continue;
    if (q < qBest) {
      qBest = q;
      sBest = s;
      tBest = t;
      aBest = a;
      found = true;
    }
  }
  if (!found) return 0;

  qc = qBest;
  L1 = sBest;
  L2 = tBest;
  RC = VecAdd(E0, VecScale(tBest, u));
  NF = VecUnit(VecSub(RC, VecScale(sBest, aBest)));
  NW = VecNeg(NF);
  return FootClass(L1, kFootLink5);
}

// Lines in parallel planes that cross keep the same distance whatever q is, so the distance
// equation can't fix the angle and the end points are tried instead. On equal angles E0 wins, and
// L2 is therefore either 0 or the full length.
int LinkEdgeFlat(const Vec3& E0, const Vec3& E1, double& qc, double& L1, double& L2, Vec3& RC,
                 Vec3& NF, Vec3& NW) {
  const double len = VecNorm(VecSub(E1, E0));
  const double lb = EdgeStartAngle(E0, E1);
  double q[2], L[2], phi;
  Vec3 N[2];
  bool ok[2];
  const Vec3* E[2] = {&E0, &E1};
  for (int k = 0; k < 2; k++)
    ok[k] = LinkPntAngle(aFin, *E[k], q[k], L[k], phi, N[k]) == 1 && q[k] >= lb;

  int pick;
  if (ok[0] && (!ok[1] || q[0] <= q[1]))
    pick = 0;
  else if (ok[1])
    pick = 1;
  else
    return 0;

  qc = q[pick];
  L1 = L[pick];
  RC = *E[pick];
  NF = N[pick];
  L2 = (pick == 0) ? 0.0 : len;
  NW = VecNeg(NF);
  return FootClass(L1, kFootLink5);
}

}  // namespace gs

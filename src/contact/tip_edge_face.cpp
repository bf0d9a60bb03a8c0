#include "contact/tip_edge_face.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "contact/tolerances.h"
#include "equations/equations.h"
#include "equations/tolerances.h"
#include "geom/geom.h"
#include "hand/hand.h"

namespace gs {

namespace {
Vec3 mm(double q) {
  return {std::cos(q), std::sin(q), 0.0};
}

// Newton steps on the trigonometric equation itself: the tip must sit on the edge to well
// under a micrometre, finer than a root found through cos q is sure to be near 0 and pi.
double polish_Root(const double c[6], double q) {
  const double scale = std::fabs(c[0]) + std::fabs(c[1]) + 2.0 * std::fabs(c[2]) +
                       2.0 * std::fabs(c[3]) + 2.0 * std::fabs(c[4]) + std::fabs(c[5]);
  for (int it = 0; it < 4; it++) {
    const double C = std::cos(q), S = std::sin(q);
    const double f =
        c[0] * C * C + c[1] * S * S + 2.0 * c[2] * C * S + 2.0 * c[3] * C + 2.0 * c[4] * S + c[5];
    if (std::fabs(f) <= kTipPolishDone * scale) break;
    const double df = 2.0 * (c[1] - c[0]) * C * S + 2.0 * c[2] * (C * C - S * S) - 2.0 * c[3] * S +
                      2.0 * c[4] * C;
    if (std::fabs(df) < kTipDoubleRoot) break;
    const double step = f / df;
    if (std::fabs(step) > kTipPolishCap) break;
    q -= step;
  }
  return q;
}

// A bound outside [-pi/4, 0] is replaced by one just below 0: the search then starts there.
double clamp_Bound(double b) {
  if (b > 0.0) return -eps1e3;
  if (b < -PIQ) return -eps1e3;
  return b;
}
}  // namespace

double EdgeStartAngle(const Vec3& P1, const Vec3& P2) {
  const Vec3 u = VecUnit(VecSub(P2, P1));
  double b;
  if (std::fabs(u.z) >= eps1e5) {
    // Where the edge's line crosses the plane of motion, less the tip's half-width.
    const Vec3 P = VecAdd(P1, VecScale(-P1.z / u.z, u));
    b = std::atan2(P.y, P.x) - aFin / std::sqrt(P.x * P.x + P.y * P.y) - 0.1;
  } else if (-aFin <= P1.z && P1.z <= aFin) {
    auto end_angle = [](const Vec3& E) {
      return std::atan2(E.y, E.x) - std::atan2(aFin, std::sqrt(E.x * E.x + E.y * E.y)) - 0.1;
    };
    const double b1 = end_angle(P1), b2 = end_angle(P2);
    b = (b2 < b1) ? b2 : b1;
  } else {
    b = PI2;
  }
  return clamp_Bound(b);
}

int TipLineCont(const Vec3& P0, const Vec3& u, double r, double len, double qFrom,
                const TipLineRule& rule, double& qc, double& L, Vec3& RC, Vec3& NF, Vec3& NW,
                double reach) {
  const double l = VecDot(P0, u);
  // The tip centre lies at distance r from the line: |c U + s V + W|^2 = r^2.
  const Vec3 U = VecScale(reach, {u.x * u.x - 1.0, u.x * u.y, u.x * u.z});
  const Vec3 V = VecScale(reach, {u.x * u.y, u.y * u.y - 1.0, u.y * u.z});
  const Vec3 W = VecSub(P0, VecScale(l, u));
  const double coef[6] = {VecDot(U, U), VecDot(V, V), VecDot(U, V),
                          VecDot(U, W), VecDot(V, W), VecDot(W, W) - r * r};
  double roots[4];
  const int nr = TRI2(coef[0], coef[1], coef[2], coef[3], coef[4], coef[5], roots);
  if (nr <= 0) return 0;
  if (rule.polish)
    for (int i = 0; i < nr; i++) roots[i] = polish_Root(coef, roots[i]);

  bool found = false;
  double qBest = 100.0, LBest = 0.0;
  Vec3 eBest;
  for (int i = 0; i < nr; i++) {
    double q = roots[i];
    if (q < qFrom) continue;
    const Vec3 e = mm(q);
    const double t = reach * VecDot(e, u) - l;  // tip centre projected on the line
    // A root just below 0 is an element touching at its start: it touches at 0. A root just
    // above 0 stays: moved to 0 its contact point would leave both surfaces. So does one below
    // 0 by more than rounding that the tip leaves as it closes: at 0 it is clear of the line.
    if (q < 0.0 && q > -rule.zeroSnap) {
      const double c = std::cos(q), s = std::sin(q);
      const Vec3 D = VecAdd(VecAdd(VecScale(c, U), VecScale(s, V)), W);  // tip to line, across
      const bool leaves = VecDot(D, VecAdd(VecScale(-s, U), VecScale(c, V))) > 0.0;
      if (q > -kZeroAngle || !leaves) q = 0.0;
    }
    if (q < rule.floor) continue;
    if (t < 0.0 || t > len) continue;
    if (q > -PIH && q < qBest) {
      qBest = q;
      LBest = t;
      eBest = e;
      found = true;
    }
  }
  if (!found) return 0;

  const Vec3 T = VecScale(reach, eBest);
  const Vec3 P = VecAdd(P0, VecScale(LBest, u));
  NF = VecScale(1.0 / r, VecSub(P, T));
  RC = VecAdd(T, VecScale(aFin, NF));
  NW = VecNeg(NF);
  qc = qBest;
  L = LBest;
  return 1;
}

namespace {
// An edge parallel to the plane of motion at the tip's radius from it (a work's face flat
// against the side of the finger): the tip touches it only straight below it, where the
// circle of its centre crosses the edge's shadow. The distance equation has a double root
// there, which the quartic loses to rounding.
int TipEdgeGraze(const Vec3& P1, const Vec3& d, double len, double qFrom, double& qc, double& L2,
                 Vec3& RC, Vec3& NF, Vec3& NW) {
  if (std::fabs(d.z) >= eps1e7) return 0;
  const double dd = d.x * d.x + d.y * d.y, b = P1.x * d.x + P1.y * d.y;
  const double disc = b * b - dd * (P1.x * P1.x + P1.y * P1.y - lFin * lFin);
  if (disc < 0.0) return 0;
  bool found = false;
  double qBest = 0.0, tBest = 0.0, zBest = 0.0;
  for (const double sign : {-1.0, 1.0}) {
    const double t = (-b + sign * std::sqrt(disc)) / dd;
    const Vec3 X = VecAdd(P1, VecScale(t, d));
    if (t < 0.0 || t > len || std::fabs(std::fabs(X.z) - aFin) > kContactAccuracy) continue;
    const double q = std::atan2(X.y, X.x);
    if (q < qFrom || q <= -PIH || (found && q >= qBest)) continue;
    found = true;
    qBest = q, tBest = t, zBest = X.z;
  }
  if (!found) return 0;
  qc = qBest;
  L2 = tBest;
  NF = {0.0, 0.0, zBest > 0.0 ? 1.0 : -1.0};
  NW = VecNeg(NF);
  RC = VecAdd(VecScale(lFin, mm(qc)), VecScale(aFin, NF));
  return 1;
}
}  // namespace

int TipEdgeCont(const Vec3& P1, const Vec3& P2, double& qc, double& L2, Vec3& RC, Vec3& NF,
                Vec3& NW, double qFrom) {
  qc = kNoAngle;
  const Vec3 d = VecUnit(VecSub(P2, P1));
  const double len = VecNorm(VecSub(P2, P1));
  // Polished roots: the tip must sit on the edge to well under a micrometre.
  constexpr TipLineRule kEdge = {kZeroAngle, -std::numeric_limits<double>::infinity(), true};
  const double from = std::max(EdgeStartAngle(P1, P2), qFrom);
  if (TipLineCont(P1, d, aFin, len, from, kEdge, qc, L2, RC, NF, NW) == 1) return 1;
  return TipEdgeGraze(P1, d, len, from, qc, L2, RC, NF, NW);
}

namespace {
struct Rect {
  double len1, len2;
};
bool on_Rect(double s, double t, const void* face) {
  const Rect& r = *static_cast<const Rect*>(face);
  return s >= 0.0 && s <= r.len1 && t >= 0.0 && t <= r.len2;
}

// A triangle with its first corner at (0, 0), its second at (len1, 0) and its third at (cs, ct),
// ct > 0: inside or on its border.
struct Tri2 {
  double len1, cs, ct;
};
bool on_Tri(double s, double t, const void* face) {
  const Tri2& f = *static_cast<const Tri2*>(face);
  if (t < 0.0) return false;
  if ((f.cs - f.len1) * t - f.ct * (s - f.len1) < 0.0) return false;
  return -f.cs * (t - f.ct) + f.ct * (s - f.cs) >= 0.0;
}
}  // namespace

int TipFaceCont(const Vec3& F0, const Vec3& F1, const Vec3& F2, const Vec3& F3, const Vec3& N,
                double& qc, Vec3& RC, Vec3& NF, Vec3& NW) {
  (void)F2;  // the face frame is spanned at F0
  const Rect r{VecNorm(VecSub(F1, F0)), VecNorm(VecSub(F3, F0))};
  return TipPlaneCont(F0, VecUnit(VecSub(F1, F0)), VecUnit(VecSub(F3, F0)), N, on_Rect, &r,
                      -kNoAngle, qc, RC, NF, NW);
}

int TipTriangleCont(const Vec3& A, const Vec3& B, const Vec3& C, const Vec3& N, double& qc,
                    Vec3& RC, Vec3& NF, Vec3& NW, double qFrom) {
  const Vec3 u1 = VecUnit(VecSub(B, A));
  const Vec3 u2 = VecUnit(VecCross(N, u1));  // towards C for a triangle turning about N
  const Vec3 AC = VecSub(C, A);
  const Tri2 f{VecNorm(VecSub(B, A)), VecDot(AC, u1), VecDot(AC, u2)};
  return TipPlaneCont(A, u1, u2, N, on_Tri, &f, qFrom, qc, RC, NF, NW);
}

int TipPlaneCont(const Vec3& F0, const Vec3& u1, const Vec3& u2, const Vec3& N, FaceTest onFace,
                 const void* face, double qFrom, double& qc, Vec3& RC, Vec3& NF, Vec3& NW) {
  qc = kNoAngleCurved;
  RC = NF = NW = Vec3{};
  // The tip centre runs on the face plane moved outward by aFin: X(s, t) = P0 + s u1 + t u2.
  const Vec3 P0 = VecAdd(F0, VecScale(aFin, N));
  const double A = VecDot(P0, u1), B = VecDot(P0, u2);
  const double PP = VecDot(P0, P0), LL = lFin * lFin;
  const bool flat1 = std::fabs(u1.z) < eps1e5, flat2 = std::fabs(u2.z) < eps1e5;

  // A face parallel to the plane of motion is reached through its edges, never flat on.
  if (flat1 && flat2) return 0;

  double s[2], t[2];
  if (flat1) {
    const double tt = -P0.z / u2.z;
    const double disc = A * A - (PP + tt * tt + 2.0 * tt * B - LL);
    if (disc < 0.0) return 0;
    s[0] = -A + std::sqrt(disc);
    s[1] = -A - std::sqrt(disc);
    t[0] = t[1] = tt;
  } else if (flat2) {
    const double ss = -P0.z / u1.z;
    const double disc = B * B - (PP + ss * ss + 2.0 * ss * A - LL);
    if (disc < 0.0) return 0;
    t[0] = -B + std::sqrt(disc);
    t[1] = -B - std::sqrt(disc);
    s[0] = s[1] = ss;
  } else {
    const double a2 = u1.z * u1.z + u2.z * u2.z;
    const double a1 = P0.z * u1.z + (A * u2.z - B * u1.z) * u2.z;
    const double a0 = (PP - LL) * u2.z * u2.z + P0.z * P0.z - 2.0 * B * P0.z * u2.z;
    double disc = a1 * a1 - a2 * a0;
    if (std::fabs(disc) < eps1e7) disc = 0.0;
    if (disc < 0.0) return 0;
    s[0] = (-a1 + std::sqrt(disc)) / a2;
    s[1] = (-a1 - std::sqrt(disc)) / a2;
    for (int i = 0; i < 2; i++) t[i] = -(P0.z + s[i] * u1.z) / u2.z;
  }

  // The tip centres lie where the circle |X| = lFin meets the line in which the moved plane
  // cuts z = 0. The formulas above lose digits when a side of the face is nearly flat (up to
  // 1e-5 mm when |u.z| is near 1e-5), so each point is put back on that circle, on its side
  // of the line's point nearest the joint. A point already on it is left as found.
  const double rho2 = N.x * N.x + N.y * N.y, h = VecDot(N, P0);
  const Vec3 X0{h * N.x / rho2, h * N.y / rho2, 0.0};
  const Vec3 along = VecScale(1.0 / std::sqrt(rho2), {-N.y, N.x, 0.0});
  const double r2 = LL - VecDot(X0, X0);
  double side[2];
  for (int i = 0; i < 2; i++) {
    const Vec3 X = VecAdd(P0, VecAdd(VecScale(s[i], u1), VecScale(t[i], u2)));
    side[i] = VecDot(VecSub(X, X0), along) >= 0.0 ? 1.0 : -1.0;
  }
  if (side[0] == side[1]) side[1] = -side[0];  // a root counted double: the circle's two points
  bool ok[2];
  double q[2];
  Vec3 C[2];
  for (int i = 0; i < 2; i++) {
    Vec3 X = VecAdd(P0, VecAdd(VecScale(s[i], u1), VecScale(t[i], u2)));
    if (r2 >= 0.0 &&
        (std::fabs(VecNorm(X) - lFin) > kTipOnCircle || std::fabs(X.z) > kTipOnCircle)) {
      X = VecAdd(X0, VecScale(side[i] * std::sqrt(r2), along));
      s[i] = VecDot(VecSub(X, P0), u1);
      t[i] = VecDot(VecSub(X, P0), u2);
    }
    q[i] = std::atan2(X.y, X.x);
    C[i] = VecSub(X, VecScale(aFin, N));
    // On the face, and on the side of the tip that leads as the angle grows. The side is told
    // by the turn from X to C, not by comparing their angles, which jump at +-pi.
    ok[i] = onFace(s[i], t[i], face) && X.x * C[i].y - X.y * C[i].x >= 0.0 && q[i] >= qFrom;
  }
  int pick;
  if (ok[0] && ok[1])
    pick = (q[0] < q[1]) ? 0 : 1;
  else if (ok[0])
    pick = 0;
  else if (ok[1])
    pick = 1;
  else
    return 0;

  qc = q[pick];
  RC = C[pick];
  NW = N;
  NF = VecNeg(N);
  return 1;
}

}  // namespace gs

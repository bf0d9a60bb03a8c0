// Where a rim is first touched: start values for the Newton searches at the first touch
// of the rim by the link body or the fingertip, and the test that a rim contact is
// made from outside the work.
#include <cmath>

#include "circle/circle.h"
#include "hand/hand.h"

namespace gs {

namespace {
constexpr int kRimSamples = 48;   // samples of each arc of the rim inside the slab
constexpr int kRefineSteps = 40;  // golden-section steps around the best sample
constexpr double kNoTouch = 1e300;

Vec3 RimPoint(const RimFaces& r, double th) {
  const Vec3 u = MatCol(r.E, 0), v = MatCol(r.E, 1);
  return VecAdd(r.C, VecScale(r.a, VecAdd(VecScale(std::cos(th), u), VecScale(std::sin(th), v))));
}

// Angle from q0, closing, at which the link body first touches the rim point at th with
// its foot within reach of the joint; kNoTouch when it does not, or touches it already at q0.
double LinkEntry(const RimFaces& r, double q0, double reach, double th, double* qOut,
                 double* LOut) {
  const Vec3 P = RimPoint(r, th);
  if (std::fabs(P.z) > aFin) return kNoTouch;
  const double w = std::sqrt(aFin * aFin - P.z * P.z);  // half-width of the link at height z
  const double rho = std::hypot(P.x, P.y);
  if (rho <= w) return kNoTouch;  // around the joint: inside the link whenever it points there
  const double L = std::sqrt(rho * rho - w * w);
  if (L > reach) return kNoTouch;
  const double q = std::atan2(P.y, P.x) - std::asin(w / rho);
  const double d = WrapAngle(q - q0);
  if (d < 0.0 || q0 + d > PI) return kNoTouch;
  if (qOut) *qOut = q0 + d;
  if (LOut) *LOut = L;
  return d;
}

// The same for the fingertip sphere.
double TipEntry(const RimFaces& r, double q0, double th, double* qOut) {
  const Vec3 P = RimPoint(r, th);
  const double rho = std::hypot(P.x, P.y);
  if (rho <= 0.0) return kNoTouch;
  const double c = (rho * rho + lFin * lFin + P.z * P.z - aFin * aFin) / (2.0 * rho * lFin);
  if (!(std::fabs(c) <= 1.0)) return kNoTouch;
  const double q = std::atan2(P.y, P.x) - std::acos(c);
  const double d = WrapAngle(q - q0);
  if (d < 0.0 || q0 + d > PI) return kNoTouch;
  if (qOut) *qOut = q0 + d;
  return d;
}

// The rim angle with the smallest entry: samples over the arcs inside the slab, then
// a golden-section search around the best one.
template <typename Entry>
bool FirstEntry(const RimFaces& r, Entry entry, double& thBest) {
  const Vec3 u = MatCol(r.E, 0), v = MatCol(r.E, 1);
  const double rho = r.a * std::sqrt(u.z * u.z + v.z * v.z);
  // Arcs of the rim with |z| <= aFin.
  double lo[2], hi[2];
  int arcs = 0;
  constexpr double kReach = aFin;  // neither the link nor the tip reaches further from z = 0
  if (rho < 1e-12) {
    if (std::fabs(r.C.z) > kReach) return false;
    lo[0] = -PI, hi[0] = PI, arcs = 1;
  } else {
    const double al = std::atan2(v.z, u.z);
    const double cHi = std::fmin((kReach - r.C.z) / rho, 1.0);
    const double cLo = std::fmax((-kReach - r.C.z) / rho, -1.0);
    if (cHi < cLo) return false;
    const double b1 = std::acos(cHi), b2 = std::acos(cLo);  // b1 <= b2
    lo[0] = al + b1, hi[0] = al + b2;
    lo[1] = al - b2, hi[1] = al - b1;
    arcs = 2;
  }
  double best = kNoTouch, th0 = 0.0, step = 0.0;
  for (int k = 0; k < arcs; k++) {
    const double h = (hi[k] - lo[k]) / kRimSamples;
    for (int i = 0; i <= kRimSamples; i++) {
      const double th = lo[k] + h * i;
      const double d = entry(th);
      if (d < best) best = d, th0 = th, step = h;
    }
  }
  if (best >= kNoTouch) return false;
  constexpr double g = 0.6180339887498949;
  double a = th0 - step, b = th0 + step;
  double x1 = b - g * (b - a), x2 = a + g * (b - a);
  double f1 = entry(x1), f2 = entry(x2);
  for (int i = 0; i < kRefineSteps; i++) {
    if (f1 < f2) {
      b = x2, x2 = x1, f2 = f1;
      x1 = b - g * (b - a), f1 = entry(x1);
    } else {
      a = x1, x1 = x2, f1 = f2;
      x2 = a + g * (b - a), f2 = entry(x2);
    }
  }
  const double xm = f1 < f2 ? x1 : x2;
  thBest = std::fmin(f1, f2) < best ? xm : th0;
  return true;
}
}  // namespace

double WrapAngle(double q) {
  q = std::fmod(q, PI2);
  if (q > PI) q -= PI2;
  if (q <= -PI) q += PI2;
  return q;
}

bool RimFromOutside(const RimFaces& r, double theta, const Vec3& NW) {
  const Vec3 u = MatCol(r.E, 0), v = MatCol(r.E, 1), w = MatCol(r.E, 2);
  const Vec3 PW = VecAdd(VecScale(std::cos(theta), u), VecScale(std::sin(theta), v));
  const double x = VecDot(NW, PW);          // along the side's radial direction
  const double y = r.face * VecDot(NW, w);  // along the end face's outward normal
  return x >= -kRimOutsideTol && y + x * std::tan(r.tilt) >= -kRimOutsideTol;
}

bool RimLinkStart(const RimFaces& r, double q0, double reach, double start[4]) {
  double th = 0.0;
  if (!FirstEntry(
          r, [&](double t) { return LinkEntry(r, q0, reach, t, nullptr, nullptr); }, th))
    return false;
  double q = 0.0, L = 0.0;
  if (LinkEntry(r, q0, reach, th, &q, &L) >= kNoTouch) return false;
  const Vec3 P = RimPoint(r, th);
  const Vec3 e = {std::cos(q), std::sin(q), 0.0}, side = {-std::sin(q), std::cos(q), 0.0};
  const Vec3 nf = VecSub(P, VecScale(L, e));  // from the foot to the rim point
  start[0] = q, start[1] = L, start[2] = std::atan2(nf.z, VecDot(nf, side)), start[3] = th;
  return true;
}

bool RimTipStart(const RimFaces& r, double q0, double start[2]) {
  double th = 0.0;
  if (!FirstEntry(
          r, [&](double t) { return TipEntry(r, q0, t, nullptr); }, th))
    return false;
  double q = 0.0;
  if (TipEntry(r, q0, th, &q) >= kNoTouch) return false;
  start[0] = q, start[1] = th;
  return true;
}

}  // namespace gs

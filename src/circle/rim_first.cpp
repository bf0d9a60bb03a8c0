// Where a rim is first touched: start values for the Newton searches at the first touch
// of the rim by the link body or the fingertip, and the test that a rim contact is
// made from outside the work.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "circle/circle.h"
#include "hand/hand.h"

namespace gs {

namespace {
constexpr int kRimSamples = 48;  // samples of each arc of the rim inside the slab
// ... per this much rim radius: a larger rim gets as many more, so that the samples stay as
// close as on the start-up works' rims and the short stretch the fingertip can reach falls
// between none of them.
constexpr double kRimSampledRadius = 50.0;  // mm
constexpr int kRefineSteps = 32;  // golden-section steps: the start then meets the Newton test
constexpr double kNoTouch = 1e300;
constexpr double kStartBack = 1e-5;  // behind the start (about rad) that still meets it there
// A first touch that is no tangency (at the end of the link's reach, or at the slab's edge)
// leaves a residual far above this: the Newton search would not find it, and the ball at
// the link's end takes it.
constexpr double kNoTangency = 1e-4;

// The smaller and the larger; a not-a-number a gives b. Inline, where std::fmin and std::fmax are
// calls.
GS_INLINE double Lo(double a, double b) {
  return a < b ? a : b;
}
GS_INLINE double Hi(double a, double b) {
  return a > b ? a : b;
}

// A monotone stand-in for the angle of (x, y) in [0, 2 pi): 0..4, no trigonometry.
double PseudoAngle(double x, double y) {
  const double p = y / (std::fabs(x) + std::fabs(y));
  return x >= 0.0 ? (y >= 0.0 ? p : 4.0 + p) : 2.0 - p;
}

// What the sampling needs of the rim and the link, once per search.
struct EntryScan {
  Vec3 C, u, v;   // rim centre and plane axes
  double a;       // rim radius
  double c0, s0;  // cos, sin of the start angle q0
  double reach;   // farthest foot (link body)
  double limit;   // pseudo-angle of pi - q0: no later entry counts
  bool tip;       // the fingertip sphere instead of the link body
};

Vec3 RimPointCS(const EntryScan& r, double c, double s) {
  return {r.C.x + r.a * (c * r.u.x + s * r.v.x), r.C.y + r.a * (c * r.u.y + s * r.v.y),
          r.C.z + r.a * (c * r.u.z + s * r.v.z)};
}

// How far, closing from q0, the link body (or the fingertip) turns before it first touches
// the rim point with cos c and sin s of its angle, as a pseudo-angle; kNoTouch when it does
// not, or touches it at q0. For the link body the touch must have its foot within reach of
// the joint; the entry direction and the foot L are returned on request.
GS_INLINE double EntryCS(const EntryScan& r, double cth, double sth, double* ex = nullptr,
                         double* ey = nullptr, double* LOut = nullptr) {
  const Vec3 P = RimPointCS(r, cth, sth);
  if (std::fabs(P.z) > aFin) return kNoTouch;
  const double rho2 = P.x * P.x + P.y * P.y;
  double x, y;  // the link's direction at the touch (scaled)
  if (!r.tip) {
    const double w2 = aFin * aFin - P.z * P.z;  // squared half-width of the link at height z
    if (rho2 <= w2) return kNoTouch;  // around the joint: inside the link whenever it points there
    if (rho2 - w2 > r.reach * r.reach) return kNoTouch;
    const double L = std::sqrt(rho2 - w2), w = std::sqrt(w2);
    // The point's direction turned back by asin(w / rho).
    x = P.x * L + P.y * w, y = P.y * L - P.x * w;
    if (LOut) *LOut = L;
  } else {
    // The tip reaches only points between lFin - aFin and lFin + aFin from the joint axis.
    if (rho2 < (lFin - aFin) * (lFin - aFin) || rho2 > (lFin + aFin) * (lFin + aFin))
      return kNoTouch;
    const double rho = std::sqrt(rho2);
    const double c = (rho2 + lFin * lFin + P.z * P.z - aFin * aFin) / (2.0 * rho * lFin);
    if (!(std::fabs(c) <= 1.0)) return kNoTouch;
    const double sn = std::sqrt(1.0 - c * c);  // turned back by acos(c)
    x = P.x * c + P.y * sn, y = P.y * c - P.x * sn;
  }
  if (ex) *ex = x, *ey = y;
  // Relative to the start angle; past pi - q0 it does not count, nor behind the start, but
  // for a hair: an element that touches the rim as it starts meets it there (a negative
  // value, so that the search still finds the tangency).
  const double xr = x * r.c0 + y * r.s0, yr = y * r.c0 - x * r.s0;
  const double d = PseudoAngle(xr, yr);
  if (xr > 0.0 && yr < 0.0 && d - 4.0 > -kStartBack) return d - 4.0;
  return d <= r.limit ? d : kNoTouch;
}
double Entry(const EntryScan& r, double th, double* ex = nullptr, double* ey = nullptr,
             double* LOut = nullptr) {
  return EntryCS(r, std::cos(th), std::sin(th), ex, ey, LOut);
}

// The rim angle with the first entry: samples over the arcs inside the slab, then a
// golden-section search around the best one.
bool FirstEntry(const EntryScan& r, double& thBest) {
  const double rho = r.a * std::sqrt(r.u.z * r.u.z + r.v.z * r.v.z);
  // Arcs of the rim with |z| <= aFin: neither the link nor the tip reaches further from z = 0.
  double lo[2], hi[2];
  int arcs = 0;
  if (rho < 1e-12) {
    if (std::fabs(r.C.z) > aFin) return false;
    lo[0] = -PI, hi[0] = PI, arcs = 1;
  } else {
    const double al = std::atan2(r.v.z, r.u.z);
    const double cHi = std::fmin((aFin - r.C.z) / rho, 1.0);
    const double cLo = std::fmax((-aFin - r.C.z) / rho, -1.0);
    if (cHi < cLo) return false;
    const double b1 = std::acos(cHi), b2 = std::acos(cLo);  // b1 <= b2
    lo[0] = al + b1, hi[0] = al + b2;
    lo[1] = al - b2, hi[1] = al - b1;
    arcs = 2;
  }
  double best = kNoTouch, th0 = 0.0, step = 0.0, c0 = 1.0, s0 = 0.0;
  const int samples =
      kRimSamples * static_cast<int>(std::fmax(1.0, std::ceil(r.a / kRimSampledRadius)));
  for (int k = 0; k < arcs; k++) {
    const double h = (hi[k] - lo[k]) / samples;
    // Cosine and sine along the arc by turning through h at each sample.
    const double ch = std::cos(h), sh = std::sin(h);
    double c = std::cos(lo[k]), sn = std::sin(lo[k]);
    for (int i = 0; i <= samples; i++) {
      const double d = EntryCS(r, c, sn);
      if (d < best) best = d, th0 = lo[k] + h * i, step = h, c0 = c, s0 = sn;
      const double cn = c * ch - sn * sh;
      sn = sn * ch + c * sh, c = cn;
    }
  }
  if (best >= kNoTouch) return false;
  // Within one sample step of the best sample, its cosine and sine turned by the offset d
  // (|d| <= pi / 24: the series is exact to rounding).
  auto near = [&](double x) {
    const double d = x - th0, d2 = d * d;
    const double cd =
        1.0 -
        d2 / 2.0 * (1.0 - d2 / 12.0 * (1.0 - d2 / 30.0 * (1.0 - d2 / 56.0 * (1.0 - d2 / 90.0))));
    const double sd =
        d *
        (1.0 -
         d2 / 6.0 * (1.0 - d2 / 20.0 * (1.0 - d2 / 42.0 * (1.0 - d2 / 72.0 * (1.0 - d2 / 110.0)))));
    return EntryCS(r, c0 * cd - s0 * sd, s0 * cd + c0 * sd);
  };
  constexpr double g = 0.6180339887498949;
  double a = th0 - step, b = th0 + step;
  double x1 = b - g * (b - a), x2 = a + g * (b - a);
  double f1 = near(x1), f2 = near(x2);
  for (int i = 0; i < kRefineSteps; i++) {
    if (f1 < f2) {
      b = x2, x2 = x1, f2 = f1;
      x1 = b - g * (b - a), f1 = near(x1);
    } else {
      a = x1, x1 = x2, f1 = f2;
      x2 = a + g * (b - a), f2 = near(x2);
    }
  }
  const double xm = f1 < f2 ? x1 : x2;
  thBest = std::fmin(f1, f2) < best ? xm : th0;
  return true;
}

// Can the rim's first touch come before qBefore? False when every point of the rim lies,
// seen from the joint, where the element only arrives at qBefore or later: the rim lies in
// the ball of radius a around C, and the element reaches a point at most `spread` before
// the point's own direction.
bool MayComeBefore(const RimFaces& r, double q0, double qBefore, bool tip) {
  if (qBefore >= PI) return true;
  const double cxy = std::hypot(r.C.x, r.C.y);
  const double near = cxy - r.a;  // the rim's points lie at least this far from the joint axis
  const double lead = tip ? lFin - aFin : near;
  if (near <= 0.0 || lead <= aFin) return true;
  const double spread = std::asin(r.a / cxy) + std::asin(aFin / lead);
  const double lo = std::fmod(std::atan2(r.C.y, r.C.x) - spread - q0 + 3.0 * PI2, PI2);
  return lo < qBefore - q0 || lo + 2.0 * spread >= PI2;
}

EntryScan Scan(const RimFaces& rim, double q0, double reach, bool tip) {
  EntryScan r;
  r.C = rim.C, r.u = MatCol(rim.E, 0), r.v = MatCol(rim.E, 1), r.a = rim.a;
  r.c0 = std::cos(q0), r.s0 = std::sin(q0);
  r.reach = reach;
  r.tip = tip;
  const double span = PI - q0;  // the farthest closing turn that counts
  r.limit = span >= PI2 ? 4.0 : PseudoAngle(std::cos(span), std::sin(span));
  return r;
}
// The angles [qa, qb] the element turns through: the direction of their middle and the cosine
// and sine of half their width.
struct SweepRange {
  double cm, sm, chw, shw;
};

// Does the ball (c, s) come within reach of the element turned to some angle of the range? The
// element is the segment [R0, R1] along the link axis, thickened by s (the link body with
// R0 = 0, the fingertip's centre with R0 = R1 = lFin). Rounding only widens the answer.
bool BallMeetsSweep(const Vec3& c, double s, double R0, double R1, const SweepRange& w) {
  const double sh2 = s * s - c.z * c.z;
  if (sh2 < 0.0) return false;  // above or below the slab the element sweeps
  const double rho2 = c.x * c.x + c.y * c.y, rho = std::sqrt(rho2), sh = std::sqrt(sh2);
  if (R0 - rho > sh || rho - R1 > sh) return false;  // not even head-on
  if (rho + R0 <= sh) return true;                   // met at every angle
  // The nearest point of the segment to the circle of radius rho sets how far the element
  // reaches sideways: it meets the ball while its angle stays within delta of the ball's,
  // cos delta = k.
  const double t = Lo(Hi(rho > sh ? std::sqrt(rho2 - sh2) : 0.0, R0), R1);
  if (t <= 0.0) return true;
  const double k = Lo((rho2 + t * t - sh2) / (2.0 * rho * t), 1.0);
  if (k <= -w.chw) return true;  // delta plus the half width reaches all round
  // The ball's direction within half the width plus delta of the range's middle.
  const double cosd = (c.x * w.cm + c.y * w.sm) / rho;
  return cosd >= w.chw * k - w.shw * std::sqrt(1.0 - k * k) - 1e-9;
}

// The rim is cut into kBaseArcs arcs, halved as needed: their midpoints' offsets and the
// radii of the balls around them, per level, computed once.
constexpr int kBaseArcs = 32, kArcLevels = 26;
struct ArcTables {
  double c0[kBaseArcs], s0[kBaseArcs];  // base arcs' midpoints
  double cq[kArcLevels], sq[kArcLevels],
      r[kArcLevels];  // a child's turn from its parent; radius / a
  ArcTables() {
    const double h0 = PI2 / kBaseArcs;
    for (int k = 0; k < kBaseArcs; k++)
      c0[k] = std::cos((k + 0.5) * h0), s0[k] = std::sin((k + 0.5) * h0);
    for (int l = 0; l < kArcLevels; l++) {
      const double h = h0 / (1 << l);  // width at level l
      cq[l] = std::cos(0.25 * h), sq[l] = std::sin(0.25 * h);
      r[l] = 2.0 * std::sin(0.25 * h) * (1.0 + 1e-12);
    }
  }
};
const ArcTables kArc;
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

bool RimMayStart(const RimFaces& r, bool tip, double q0, double reach, double qBefore) {
  const double c = VecNorm(r.C);
  if (tip) {
    // The fingertip's points lie between lFin - aFin and lFin + aFin from the joint.
    if (c - r.a > lFin + aFin || c + r.a < lFin - aFin) return false;
  } else if (c - r.a > std::sqrt(reach * reach + aFin * aFin)) {
    return false;  // the link's points with their foot within reach lie within this of the joint
  }
  return MayComeBefore(r, q0, qBefore, tip);
}

bool RimLinkStart(const RimFaces& r, double q0, double reach, double qBefore, double start[4]) {
  if (!RimMayStart(r, false, q0, reach, qBefore)) return false;
  const EntryScan sc = Scan(r, q0, reach, false);
  double th = 0.0, x = 0.0, y = 0.0, L = 0.0;
  if (!FirstEntry(sc, th)) return false;
  const double cth = std::cos(th), sth = std::sin(th);
  if (EntryCS(sc, cth, sth, &x, &y, &L) >= kNoTouch) return false;
  const double q = std::atan2(y, x);
  const Vec3 P = RimPointCS(sc, cth, sth);
  const double cq = std::cos(q), sq = std::sin(q);
  const Vec3 e = {cq, sq, 0.0}, side = {-sq, cq, 0.0};
  const Vec3 nf = VecSub(P, VecScale(L, e));  // from the foot to the rim point
  start[0] = q, start[1] = L, start[2] = std::atan2(nf.z, VecDot(nf, side)), start[3] = th;
  Vec3 RF, NF, RW, PW, TW;
  double PNErr[4];
  return CircleContactErr4(start, r.a, r.C, r.E, RF, NF, RW, PW, TW, PNErr) < kNoTangency;
}

namespace {
// A rim in a plane parallel to the link's: the fingertip's centre meets it from outside on the
// circle of radius a + sqrt(aFin^2 - C.z^2) around the rim's axis, so its first touch is in
// closed form. With C.z near aFin the stretch of rim the tip reaches is short, and the samples
// can step over it.
bool ParallelRimTipEntry(const EntryScan& r, double& thBest) {
  if (std::fabs(r.u.z) > 1e-12 || std::fabs(r.v.z) > 1e-12 || std::fabs(r.C.z) >= aFin)
    return false;
  const double R = r.a + std::sqrt(aFin * aFin - r.C.z * r.C.z), d = std::hypot(r.C.x, r.C.y);
  if (d < 1e-12) return false;
  const double k = (lFin * lFin + d * d - R * R) / (2.0 * lFin * d);
  if (!(std::fabs(k) <= 1.0)) return false;
  const double phi = std::atan2(r.C.y, r.C.x), dq = std::acos(k);
  double best = kNoTouch;
  for (const double q : {phi - dq, phi + dq}) {
    // The rim point nearest the tip's centre: from the rim's axis towards it.
    const double dx = lFin * std::cos(q) - r.C.x, dy = lFin * std::sin(q) - r.C.y;
    const double th = std::atan2(dx * r.v.x + dy * r.v.y, dx * r.u.x + dy * r.u.y);
    const double e = Entry(r, th);
    if (e < best) best = e, thBest = th;
  }
  return best < kNoTouch;
}
// A sampled first entry later than the closed form's by more than rounding stepped over it.
constexpr double kEntryStepped = 1e-9;  // pseudo-angle
}  // namespace

bool RimTipStart(const RimFaces& r, double q0, double qBefore, double start[2]) {
  if (!RimMayStart(r, true, q0, lFin, qBefore)) return false;
  const EntryScan sc = Scan(r, q0, lFin, true);
  double th = 0.0, x = 0.0, y = 0.0;
  double first = FirstEntry(sc, th) ? Entry(sc, th) : kNoTouch, thp = 0.0;
  if (ParallelRimTipEntry(sc, thp)) {
    const double e = Entry(sc, thp);
    if (e < first - kEntryStepped) first = e, th = thp;
  }
  if (first >= kNoTouch || Entry(sc, th, &x, &y) >= kNoTouch) return false;
  start[0] = std::atan2(y, x), start[1] = th;
  Vec3 RF, NF, RW, NW, TW;
  double PNErr[2];
  return TipCircleContactErr2(start, r.a, r.C, r.E, RF, NF, RW, NW, TW, PNErr) < kNoTangency;
}

namespace {
bool MayTouchOnce(const RimFaces& r, bool tip, double reach, double qa, double qb) {
  const double W = qb - qa;
  if (!(W >= 0.0)) return false;
  const double R0 = tip ? lFin : 0.0, R1 = tip ? lFin : reach;
  const double qm = qa + 0.5 * W;
  const SweepRange w{std::cos(qm), std::sin(qm), std::cos(0.5 * W), std::sin(0.5 * W)};
  // A touch the searches accept leaves the element this close to the rim (mm).
  const double s0 = aFin + kRimTouchSlack;
  if (!BallMeetsSweep(r.C, s0 + r.a * (1.0 + 1e-12), R0, R1, w)) return false;
  const Vec3 u = MatCol(r.E, 0), v = MatCol(r.E, 1);
  // An arc inside the ball around its midpoint that may be met is halved until none is, or
  // until the work spent says to run the search: nearly every rim these balls clear at all is
  // cleared within this many halvings, and one not cleared by then costs more in balls than
  // the search it would save.
  constexpr int kBudget = 16;
  struct Arc {
    double c, s;  // cos, sin of its midpoint's rim angle
    int level;
  } stack[kBaseArcs + 2 * kArcLevels];
  int top = 0, spent = 0;
  for (int k = kBaseArcs - 1; k >= 0; k--) stack[top++] = {kArc.c0[k], kArc.s0[k], 0};
  while (top > 0) {
    const Arc arc = stack[--top];
    const Vec3 c = {r.C.x + r.a * (arc.c * u.x + arc.s * v.x),
                    r.C.y + r.a * (arc.c * u.y + arc.s * v.y),
                    r.C.z + r.a * (arc.c * u.z + arc.s * v.z)};
    const double s = s0 + r.a * kArc.r[arc.level] +
                     1e-9 * (1.0 + std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z));
    if (!BallMeetsSweep(c, s, R0, R1, w)) continue;
    const int l = arc.level + 1;
    if (++spent > kBudget || l >= kArcLevels) return true;
    // The two halves: the midpoint turned back and on by a quarter of the width.
    const double cq = kArc.cq[l - 1], sq = kArc.sq[l - 1];
    stack[top++] = {arc.c * cq - arc.s * sq, arc.s * cq + arc.c * sq, l};
    stack[top++] = {arc.c * cq + arc.s * sq, arc.s * cq - arc.c * sq, l};
  }
  return false;
}

}  // namespace

namespace {
// An interval of reals; the few operations the slope bound below needs. Rounding is covered by
// the margins where the bound is used.
struct Iv {
  double lo, hi;
};
constexpr Iv kAll = {-1e300, 1e300};
GS_INLINE Iv operator+(Iv a, Iv b) {
  return {a.lo + b.lo, a.hi + b.hi};
}
GS_INLINE Iv operator-(Iv a, Iv b) {
  return {a.lo - b.hi, a.hi - b.lo};
}
GS_INLINE Iv operator*(Iv a, Iv b) {
  const double p0 = a.lo * b.lo, p1 = a.lo * b.hi, p2 = a.hi * b.lo, p3 = a.hi * b.hi;
  return {Lo(Lo(p0, p1), Lo(p2, p3)), Hi(Hi(p0, p1), Hi(p2, p3))};
}
GS_INLINE Iv operator*(double k, Iv a) {
  return k >= 0.0 ? Iv{k * a.lo, k * a.hi} : Iv{k * a.hi, k * a.lo};
}
GS_INLINE Iv operator/(Iv a, Iv b) {
  if (!(b.lo > 0.0 || b.hi < 0.0)) return kAll;
  return a * Iv{1.0 / b.hi, 1.0 / b.lo};
}
GS_INLINE Iv Sqr(Iv a) {
  if (a.lo >= 0.0) return {a.lo * a.lo, a.hi * a.hi};
  if (a.hi <= 0.0) return {a.hi * a.hi, a.lo * a.lo};
  return {0.0, Hi(a.lo * a.lo, a.hi * a.hi)};
}
GS_INLINE Iv Sqrt(Iv a) {
  return {std::sqrt(Hi(a.lo, 0.0)), std::sqrt(Hi(a.hi, 0.0))};
}
GS_INLINE double Mag(Iv a) {
  return Hi(std::fabs(a.lo), std::fabs(a.hi));
}

// The joint angles (relative to the start) at which the element holds the rim point theta, an
// arc [G, H] mod 2 pi, is clear of the closing window [0, W]? On the rim's arc theta = tm +- h:
// false when not surely so. The element is the link's side (foot up to reach) or the fingertip,
// both thickened by kRimTouchSlack. G and H are bounded by their values at tm and their slopes
// over the arc, so that near a tangency the bound is good to the square of h.
struct ArcCheck {
  const RimFaces& r;
  Vec3 u, v;
  bool tip;
  double reach, c0, s0, W;
  SweepRange sweep;  // the window as absolute angles, for the balls' first look
};
enum class ArcClear { yes, split };
// G and H of the single rim point theta, its direction taken in [0, 2 pi) when turned, else in
// (-pi, pi]; false where the element does not hold it.
bool PointArc(const ArcCheck& k, double ct, double st, bool turned, double& G, double& H) {
  const double A = aFin + kRimTouchSlack, a = k.r.a;
  const Vec3 P = {k.r.C.x + a * (ct * k.u.x + st * k.v.x), k.r.C.y + a * (ct * k.u.y + st * k.v.y),
                  k.r.C.z + a * (ct * k.u.z + st * k.v.z)};
  const double rho2 = P.x * P.x + P.y * P.y, rho = std::sqrt(rho2);
  double beta;
  if (!k.tip) {
    if (!(std::fabs(P.z) <= A && rho2 + P.z * P.z > A * A)) return false;
    beta = std::asin(Lo(std::sqrt(A * A - P.z * P.z) / rho, 1.0));
  } else {
    const double c = (rho2 + P.z * P.z + lFin * lFin - A * A) / (2.0 * lFin * rho);
    if (!(c <= 1.0)) return false;
    beta = std::acos(Hi(c, -1.0));
  }
  double psi = std::atan2(P.y * k.c0 - P.x * k.s0, P.x * k.c0 + P.y * k.s0);
  if (turned && psi < 0.0) psi += PI2;
  G = psi - beta, H = psi + beta;
  return true;
}

// Are the angles [G, H] (a whole turn or less) clear of the window [0, W], mod 2 pi?
bool ClearOf(double G, double H, double W) {
  for (int k = -1; k <= 1; k++)
    if (G + k * PI2 > W && H + k * PI2 < PI2) return true;
  return false;
}

// Does the element surely meet the rim point (ct, st) in the window, by more than rounding? Then no
// arc that holds the point is ever clear. The link's point lies within its reach, where every
// test above holds it too.
bool PointMet(const ArcCheck& k, double ct, double st) {
  constexpr double kSure = 1e-9;  // rad, far above the rounding of G and H
  if (!k.tip) {
    const double a = k.r.a, R = k.reach + kRimTouchSlack;
    const double x = k.r.C.x + a * (ct * k.u.x + st * k.v.x),
                 y = k.r.C.y + a * (ct * k.u.y + st * k.v.y);
    if (!(x * x + y * y < R * R * (1.0 - kSure))) return false;
  }
  double G, H;
  if (!PointArc(k, ct, st, false, G, H)) return false;
  G += kSure, H -= kSure;
  return G <= H && !ClearOf(G, H, k.W);
}

// The arc: cos and sin of its midpoint's rim angle and of its half width h.
struct Arc {
  double ct, st, h, ch, sh;
  int level;
};
GS_INLINE ArcClear ArcIsClear(const ArcCheck& k, const Arc& arc) {
  const double A = aFin + kRimTouchSlack, a = k.r.a;
  const double ct = arc.ct, st = arc.st, h = arc.h * (1.0 + 1e-9) + 1e-14;
  const Vec3 P = {k.r.C.x + a * (ct * k.u.x + st * k.v.x), k.r.C.y + a * (ct * k.u.y + st * k.v.y),
                  k.r.C.z + a * (ct * k.u.z + st * k.v.z)};
  // First the ball about the arc (its chord is at most a h long either way) against the element
  // swept through the window: far from the element that settles it.
  const double pad0 = 1e-12 * (1.0 + std::fabs(P.x) + std::fabs(P.y) + std::fabs(P.z));
  if (!BallMeetsSweep(P, A + a * h * (1.0 + 1e-12) + pad0, k.tip ? lFin : 0.0,
                      k.tip ? lFin : k.reach + kRimTouchSlack, k.sweep))
    return ArcClear::yes;
  const Vec3 D = {a * (ct * k.v.x - st * k.u.x), a * (ct * k.v.y - st * k.u.y),
                  a * (ct * k.v.z - st * k.u.z)};
  // At d from tm a point of the arc is C + (P - C) cos d + D sin d and its tangent
  // D cos d - (P - C) sin d, |d| <= h.
  // (h, ch and sh a hair wide: the arcs' trig is turned on from their parents'.)
  const double ch = arc.ch - 1e-12, sh = arc.sh * (1.0 + 1e-9) + 1e-14;
  auto along = [&](double c, double p, double t) {  // centre, midpoint, tangent component
    const Iv pc = (p - c) * Iv{ch, 1.0} + Iv{-std::fabs(t) * sh, std::fabs(t) * sh};
    return Iv{c + pc.lo - pad0, c + pc.hi + pad0};
  };
  auto turn = [&](double c, double p, double t) {
    const Iv tc = t * Iv{ch, 1.0} + Iv{-std::fabs(p - c) * sh, std::fabs(p - c) * sh};
    return Iv{tc.lo - pad0, tc.hi + pad0};
  };
  const Vec3& Cr = k.r.C;
  const Iv x = along(Cr.x, P.x, D.x), y = along(Cr.y, P.y, D.y), z = along(Cr.z, P.z, D.z);
  const Iv dx = turn(Cr.x, P.x, D.x), dy = turn(Cr.y, P.y, D.y), dz = turn(Cr.z, P.z, D.z);
  if (z.lo > A || z.hi < -A) return ArcClear::yes;  // beyond the slab
  const Iv rho2 = Sqr(x) + Sqr(y), rho = Sqrt(rho2);
  if (!(rho.lo > 0.0)) return ArcClear::split;
  const Iv dpsi = (x * dy - y * dx) / rho2;
  const double rhom = std::sqrt(P.x * P.x + P.y * P.y);
  // The half width beta of the arc [G, H] = psi -+ beta: at tm with its slope over the arc where
  // it is smooth, else bounded over the arc at once (at the slab's faces and the tip's reach
  // beta has an infinite slope, but no touch lies there that the searches could find).
  bool smooth = false;
  double beta = 0.0, betaHi = PIH;
  Iv dbeta{0.0, 0.0};
  // Near a slab face or the edge of the tip's reach beta is monotone, its slope outgrowing
  // psi's: G then falls, and H rises, towards the end where beta grows (sign +1 or -1).
  int monotone = 0;
  if (!k.tip) {
    const Iv L2 = rho2 + Sqr(z) - Iv{A * A, A * A};
    const double R = k.reach + kRimTouchSlack;
    if (L2.lo > R * R) return ArcClear::yes;  // held only with the foot beyond reach
    const Iv w = Sqrt(Iv{A * A, A * A} - Sqr(z));
    if (w.lo > 0.0 && L2.lo > 0.0) {
      const Iv dw = -1.0 * (z * dz) / w, drho = (x * dx + y * dy) / rho;
      dbeta = (dw * rho - w * drho) / (rho * Sqrt(L2));
      beta = std::asin(std::sqrt(A * A - P.z * P.z) / rhom);
      smooth = true;
    } else if (!(L2.lo > 0.0)) {
      // Within A of the joint a touch may have its foot just behind it: held at every angle.
      betaHi = PI;
    } else if (w.hi < rho.lo) {
      betaHi = std::asin(w.hi / rho.lo);
      const Iv zd = z * dz;
      if (zd.lo > 0.0 || zd.hi < 0.0) {
        const Iv L = Sqrt(L2), drho = (x * dx + y * dy) / rho;
        const double least = Hi(-zd.hi, zd.lo) / (w.hi * L.hi) - w.hi * Mag(drho) / (rho.lo * L.lo);
        if (least > Mag(dpsi)) monotone = zd.hi < 0.0 ? 1 : -1;
      }
    }
  } else {
    const double l = lFin;
    const Iv c = (rho2 + Sqr(z) + Iv{l * l - A * A, l * l - A * A}) / (2.0 * l * rho);
    if (c.lo > 1.0) return ArcClear::yes;  // never within the tip's reach
    const Iv s = Sqrt(Iv{1.0, 1.0} - Sqr(c));
    if (c.hi < 1.0 && c.lo > -1.0 && s.lo > 0.0) {
      const Iv pr = x * dx + y * dy;
      const Iv dc = (pr + z * dz) / (l * rho) - c * pr / rho2;
      dbeta = -1.0 * dc / s;
      const double cm = (rhom * rhom + P.z * P.z + l * l - A * A) / (2.0 * l * rhom);
      beta = std::acos(Hi(Lo(cm, 1.0), -1.0));
      smooth = true;
    } else {
      betaHi = c.lo > -1.0 ? std::acos(c.lo) : PI;
      const Iv pr = x * dx + y * dy;
      const Iv dc = (pr + z * dz) / (l * rho) - c * pr / rho2;
      if (c.lo > -1.0 && (dc.lo > 0.0 || dc.hi < 0.0) && Hi(-dc.hi, dc.lo) / s.hi > Mag(dpsi))
        monotone = dc.hi < 0.0 ? 1 : -1;
    }
  }
  // The point's direction relative to the start, continuous over the arc: in (-pi, pi], or in
  // [0, 2 pi) for an arc behind the joint.
  const double xr = P.x * k.c0 + P.y * k.s0, yr = P.y * k.c0 - P.x * k.s0;
  double psi = std::atan2(yr, xr);
  const double pad = 1e-12;
  const double spsi = Mag(dpsi) * h * (1.0 + 1e-9) + pad;
  bool turned = false;
  if (!(psi - spsi > -PI && psi + spsi < PI)) {
    if (psi < 0.0) psi += PI2;
    if (!(psi - spsi > 0.0 && psi + spsi < PI2)) return ArcClear::split;
    turned = true;
  }
  // The bound by the slopes first: the ends' values, where they replace it, only narrow it, and
  // cost two more points.
  double Glo, Hhi, Gend, Hend;
  if (smooth) {
    const Iv dG = dpsi - dbeta, dH = dpsi + dbeta;
    Glo = psi - beta - (Mag(dG) * h * (1.0 + 1e-9) + pad);
    Hhi = psi + beta + (Mag(dH) * h * (1.0 + 1e-9) + pad);
    if (ClearOf(Glo, Hhi, k.W)) return ArcClear::yes;
    // Where G (H) is monotone over the arc its least (greatest) value is at an end.
    const int gEnd = dG.lo > 0.0 ? -1 : dG.hi < 0.0 ? 1 : 0;
    const int hEnd = dH.lo > 0.0 ? 1 : dH.hi < 0.0 ? -1 : 0;
    if (gEnd == 0 && hEnd == 0) return ArcClear::split;
    if (gEnd != 0 && PointArc(k, ct * arc.ch - gEnd * st * arc.sh, st * arc.ch + gEnd * ct * arc.sh,
                              turned, Gend, Hend)) {
      Glo = Gend - pad;
      if (hEnd == gEnd) Hhi = Hend + pad;
    }
    if (hEnd != 0 && hEnd != gEnd &&
        PointArc(k, ct * arc.ch - hEnd * st * arc.sh, st * arc.ch + hEnd * ct * arc.sh, turned,
                 Gend, Hend))
      Hhi = Hend + pad;
  } else {
    Glo = psi - spsi - betaHi * (1.0 + 1e-12) - pad;
    Hhi = psi + spsi + betaHi * (1.0 + 1e-12) + pad;
    if (ClearOf(Glo, Hhi, k.W)) return ArcClear::yes;
    if (monotone == 0 || !PointArc(k, ct * arc.ch - monotone * st * arc.sh,
                                   st * arc.ch + monotone * ct * arc.sh, turned, Gend, Hend))
      return ArcClear::split;
    Glo = Gend - pad, Hhi = Hend + pad;
  }
  return ClearOf(Glo, Hhi, k.W) ? ArcClear::yes : ArcClear::split;
}
}  // namespace

namespace {
// The arcs RimMayTouchSharp starts from: one of half width kFirstHalf about the touch, then
// rings fourfold as wide on either side up to the opposite point. Per ring the offset of its
// midpoints and its half width, with their cosines and sines.
constexpr int kSeedRings = 8;
struct SeedRings {
  int n = 0;
  double cd[kSeedRings], sd[kSeedRings], h[kSeedRings], ch[kSeedRings], sh[kSeedRings];
  SeedRings() {
    constexpr double kFirstHalf = 5e-4;  // rad on the rim
    add(0.0, kFirstHalf);
    for (double lo = kFirstHalf; lo < PI; lo *= 4.0) {
      const double hi = std::fmin(4.0 * lo, PI), w = 0.5 * (hi - lo);
      add(lo + w, w);
    }
  }
  void add(double off, double w) {
    cd[n] = std::cos(off), sd[n] = std::sin(off), h[n] = w, ch[n] = std::cos(w),
    sh[n] = std::sin(w);
    n++;
  }
};
const SeedRings kSeeds;
}  // namespace

bool RimMayTouchSharp(const RimFaces& r, bool tip, double reach, double qa, double qb,
                      const Vec3& at) {
  const double W = qb - qa;
  if (!(W >= 0.0)) return false;
  const double qm = qa + 0.5 * W;
  const ArcCheck k{r,
                   MatCol(r.E, 0),
                   MatCol(r.E, 1),
                   tip,
                   reach,
                   std::cos(qa),
                   std::sin(qa),
                   W,
                   {std::cos(qm), std::sin(qm), std::cos(0.5 * W), std::sin(0.5 * W)}};
  // The rim's angle at the touch: arcs grow from there fourfold each, as the bound needs them
  // (its slack grows with the square of the distance from the touch); those that are not clear
  // are halved until they are, or until the work spent says to run the search.
  const Vec3 d = VecSub(at, r.C);
  const double du = VecDot(d, k.u), dv = VecDot(d, k.v), dn = std::hypot(du, dv);
  const double ct = dn > 0.0 ? du / dn : 1.0, st = dn > 0.0 ? dv / dn : 0.0;
  constexpr int kBudget = 160, kLevels = 40, kMetEvery = 6;
  Arc stack[2 * kSeedRings + 1 + kLevels];
  int top = 0, spent = 0;
  // The rings' midpoints turned from the touch's rim angle either way.
  const SeedRings& sr = kSeeds;
  for (int i = 0; i < sr.n; i++) {
    const double c = ct * sr.cd[i], s = st * sr.cd[i], cs = ct * sr.sd[i], ss = st * sr.sd[i];
    const double h = sr.h[i], ch = sr.ch[i], sh = sr.sh[i];
    if (i == 0) {
      stack[top++] = {ct, st, h, ch, sh, 0};
      continue;
    }
    stack[top++] = {c - ss, s + cs, h, ch, sh, 0};
    stack[top++] = {c + ss, s - cs, h, ch, sh, 0};
  }
  while (top > 0) {
    const Arc arc = stack[--top];
    if (ArcIsClear(k, arc) == ArcClear::yes) continue;
    if (++spent > kBudget || arc.level + 1 >= kLevels) return true;
    // An arc still open deep down mostly holds a point the element meets in the window, which
    // no halving clears: the answer is then known.
    if (arc.level % kMetEvery == kMetEvery - 1 && PointMet(k, arc.ct, arc.st)) return true;
    // The halves: the midpoint turned back and on by half the half width.
    const double c2 = std::sqrt(0.5 * (1.0 + arc.ch)), s2 = arc.sh / (2.0 * c2);
    const double cb = arc.ct * c2, sb = arc.st * c2, cs = arc.ct * s2, ss = arc.st * s2;
    stack[top++] = {cb + ss, sb - cs, 0.5 * arc.h, c2, s2, arc.level + 1};
    stack[top++] = {cb - ss, sb + cs, 0.5 * arc.h, c2, s2, arc.level + 1};
  }
  return false;
}

bool RimMayTouch(const RimFaces& r, bool tip, double reach, double qa, double qb) {
  // A step asks the same of a rim again while the touch it must beat stays where it was (the
  // added searches first, then the fixed ones): the last answers, matched by their bytes.
  struct Asked {
    RimFaces r;
    double reach, qa, qb;
    bool tip, answer;
  };
  constexpr int kAsked = 4;
  thread_local GS_CONSTINIT Asked asked[kAsked]{};
  thread_local GS_CONSTINIT int filled = 0, next = 0;
  // Compared as bytes up to the answer: all doubles and the flag, no padding between.
  Asked key{r, reach, qa, qb, tip, false};
  for (int i = 0; i < filled; i++)
    if (std::memcmp(&asked[i], &key, offsetof(Asked, answer)) == 0) return asked[i].answer;
  key.answer = MayTouchOnce(r, tip, reach, qa, qb);
  asked[next] = key;
  next = (next + 1) % kAsked;
  if (filled < kAsked) filled++;
  return key.answer;
}

}  // namespace gs

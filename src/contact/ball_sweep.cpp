#include "contact/ball_sweep.h"

#include <algorithm>
#include <cmath>

#include "base/config.h"
#include "contact/cone.h"
#include "contact/tip_edge_face.h"
#include "equations/equations.h"
#include "hand/hand.h"

namespace gs {

namespace {
constexpr double kTouch = 1e-12;  // mm: the ball touches the solid
constexpr double kNear = 1e-3;    // mm: close enough to bracket the touch and bisect
constexpr int kMaxSteps = 4000;

// Closest point of the segment A-B to p, all in a meridian plane (rho, z).
void ClosestOnSegment(double pr, double pz, double ar, double az, double br, double bz, double& cr,
                      double& cz) {
  const double dr = br - ar, dz = bz - az;
  double t = ((pr - ar) * dr + (pz - az) * dz) / (dr * dr + dz * dz);
  t = std::min(std::max(t, 0.0), 1.0);
  cr = ar + t * dr, cz = az + t * dz;
}

// The solid's axes, taken once per sweep rather than at every trial angle.
struct Axes {
  Vec3 col[3];
};

Axes AxesOf(const SweptSolid& s) {
  return {{MatCol(s.EWG, 0), MatCol(s.EWG, 1), MatCol(s.EWG, 2)}};
}

// The box: the signed distance and, when asked, the nearest surface point, in the box's own
// axes.
GS_INLINE double BoxDistance(const SweptSolid& s, const Axes& ax, const Vec3& p, Vec3* nearest) {
  // Written out rather than called: the bisection evaluates this dozens of times per touch.
  const double dx = p.x - s.RWG.x, dy = p.y - s.RWG.y, dz = p.z - s.RWG.z;
  double l[3], c[3], out = 0.0, in = -1e300;
  int deepest = 0;
  for (int i = 0; i < 3; i++) {
    l[i] = dx * ax.col[i].x + dy * ax.col[i].y + dz * ax.col[i].z;
    c[i] = std::min(std::max(l[i], -s.half[i]), s.half[i]);
    out += (l[i] - c[i]) * (l[i] - c[i]);
    const double q = std::fabs(l[i]) - s.half[i];
    if (q > in) in = q, deepest = i;
  }
  if (nearest) {
    if (in <= 0.0) c[deepest] = l[deepest] < 0.0 ? -s.half[deepest] : s.half[deepest];
    *nearest = s.RWG;
    for (int i = 0; i < 3; i++) *nearest = VecAdd(*nearest, VecScale(c[i], ax.col[i]));
  }
  return in <= 0.0 ? in : std::sqrt(out);
}

// Signed distance of p from the solid (negative inside) and, when asked, the nearest surface
// point: the sweep's trials need only the distance.
GS_INLINE double SolidDistance(const SweptSolid& s, const Axes& ax, const Vec3& p, Vec3* nearest) {
  if (s.box) return BoxDistance(s, ax, p, nearest);
  const Vec3 u = ax.col[0], w = ax.col[2];
  const Vec3 d = VecSub(p, s.RWG);
  const double z = VecDot(d, w);
  const Vec3 across = VecSub(d, VecScale(z, w));
  const double rho = VecNorm(across);
  // Boundary edges of the meridian section (rho >= 0): base, side (or slant), top.
  double er[3][2], ez[3][2];
  int ne = 0;
  er[ne][0] = 0.0, ez[ne][0] = 0.0, er[ne][1] = s.a, ez[ne][1] = 0.0, ne++;
  if (s.cone) {
    er[ne][0] = s.a, ez[ne][0] = 0.0, er[ne][1] = 0.0, ez[ne][1] = s.h, ne++;
  } else {
    er[ne][0] = s.a, ez[ne][0] = 0.0, er[ne][1] = s.a, ez[ne][1] = s.h, ne++;
    er[ne][0] = s.a, ez[ne][0] = s.h, er[ne][1] = 0.0, ez[ne][1] = s.h, ne++;
  }
  double best = 1e300, br = 0.0, bz = 0.0;
  for (int k = 0; k < ne; k++) {
    double cr, cz;
    ClosestOnSegment(rho, z, er[k][0], ez[k][0], er[k][1], ez[k][1], cr, cz);
    // hypot is never below its larger leg: an edge that far off cannot be nearer.
    const double lr = std::fabs(rho - cr), lz = std::fabs(z - cz);
    if ((lr > lz ? lr : lz) >= best) continue;
    const double dd = std::hypot(rho - cr, z - cz);
    if (dd < best) best = dd, br = cr, bz = cz;
  }
  if (nearest) {
    // The radial direction of p; on the axis any one will do.
    const Vec3 radial = rho > 0.0 ? VecScale(1.0 / rho, across) : u;
    *nearest = VecAdd(s.RWG, VecAdd(VecScale(br, radial), VecScale(bz, w)));
  }
  const bool inside = z >= 0.0 && z <= s.h && rho <= (s.cone ? s.a * (1.0 - z / s.h) : s.a);
  return inside ? -best : best;
}

// Which element of the solid the surface point p lies on.
char Element(const SweptSolid& s, const Vec3& p) {
  constexpr double kOn = 1e-9;  // mm
  if (s.box) {
    int at = 0;  // coordinates on a face plane: 1 a face, 2 an edge, 3 a vertex
    for (int i = 0; i < 3; i++)
      if (std::fabs(std::fabs(VecDot(VecSub(p, s.RWG), MatCol(s.EWG, i))) - s.half[i]) < kOn) at++;
    return at >= 3 ? 'P' : at == 2 ? 'E' : 'F';
  }
  const Vec3 w = MatCol(s.EWG, 2);
  const Vec3 d = VecSub(p, s.RWG);
  const double z = VecDot(d, w), rho = VecNorm(VecSub(d, VecScale(z, w)));
  const bool base = std::fabs(z) < kOn, top = std::fabs(z - s.h) < kOn;
  const bool rim = std::fabs(rho - s.a) < kOn;
  if (s.cone && top) return 'P';
  if ((base || top) && rim) return 'C';
  if (base || top) return 'D';
  return 'F';
}

GS_INLINE double Gap(const SweptSolid& s, const Axes& ax, double reach, double q,
                     Vec3* nearest = nullptr) {
  const Vec3 c = {reach * std::cos(q), reach * std::sin(q), 0.0};
  return SolidDistance(s, ax, c, nearest) - aFin;
}
// Where the ball's centre crosses, near a bracket's far end, the plane of the one box face it
// lies beyond there, offset by aFin: the sign of the gap is then known away from that crossing
// without evaluating it (the box's distance is never below a face plane's, and equals it while
// the centre stays over the face), so the bisection evaluates only the trials close to it.
struct FaceCrossing {
  // The gap is surely positive for t in [posLo, posHi], surely not for t in [negLo, negHi].
  double posLo = 1.0, posHi = 0.0, negLo = 1.0, negHi = 0.0;
  // +1: the gap at t is positive, -1: not positive, 0: evaluate it.
  int SignAt(double t) const {
    if (t >= posLo && t <= posHi) return 1;
    if (t >= negLo && t <= negHi) return -1;
    return 0;
  }
};

// mm: the plane's gap at a trial the predictor decides is farther from zero than this, a
// hundred times the rounding of the distance itself (coordinates of a few hundred mm).
constexpr double kSignMargin = 2e-11;

FaceCrossing FaceCrossingNear(const SweptSolid& s, const Axes& ax, double reach, double lo,
                              double hi) {
  FaceCrossing f;
  const Vec3 c = {reach * std::cos(hi), reach * std::sin(hi), 0.0};
  const Vec3 d = VecSub(c, s.RWG);
  double l[3];
  int beyond = -1, count = 0;
  for (int i = 0; i < 3; i++) {
    l[i] = VecDot(d, ax.col[i]);
    if (std::fabs(l[i]) > s.half[i]) beyond = i, count++;
  }
  if (count != 1) return f;  // at an edge or a vertex, or inside
  // How far the centre may move and still stay over the face.
  double over = 1e300;
  for (int j = 0; j < 3; j++)
    if (j != beyond) over = std::min(over, s.half[j] - std::fabs(l[j]));
  const int i = beyond;
  const double sg = l[i] > 0.0 ? 1.0 : -1.0;
  // The plane's gap: A cos t + B sin t - K = rho cos(t - phi) - K.
  const double A = sg * reach * ax.col[i].x, B = sg * reach * ax.col[i].y;
  const double K = s.half[i] + aFin + sg * VecDot(s.RWG, ax.col[i]);
  const double rho = std::hypot(A, B);
  if (!(rho > 0.0) || std::fabs(K) >= rho) return f;
  const double phi = std::atan2(B, A), w = std::acos(K / rho);
  // The gap falls through zero where sin(t - phi) > 0: t = phi + w, taken near the bracket.
  double q = phi + w;
  const double mid = 0.5 * (lo + hi);
  q += 2.0 * PI * std::round((mid - q) / (2.0 * PI));
  const double rate = rho * std::sin(w);  // the gap's fall per radian there
  if (rate < 1e-3 * rho) return f;        // grazing: the crossing is ill-conditioned
  // Within rate / rho of the crossing the gap stays above a third of its linear part.
  const double linear = rate / rho;
  const double sure = 4.0 * kSignMargin / rate + 1e-12;
  f.posLo = q - linear;
  f.posHi = q - sure;
  // After it, the centre must also stay over the face (it moves reach mm per radian from hi)
  // and outside the face's plane.
  f.negLo = std::max(q + sure, hi - (over - kSignMargin) / reach);
  f.negHi = q + std::min(linear, 0.5 * aFin / rho);
  return f;
}
thread_local bool g_closedForm = true;

// rad: a piece's root this far outside its stretch of the circle still counts: the stretch's
// ends are roots themselves, good to rounding, and neighbouring pieces meet smoothly there.
constexpr double kStretchSlack = 1e-9;
// rad: a polishing step longer than this is a grazing touch, left as solved.
constexpr double kPolishReach = 1e-7;

// The centre's coordinates in the box's axes: l_i(q) = c_i + A_i cos q + B_i sin q.
struct BoxTrack {
  double A[3], B[3], c[3];
};

// Smallest root of A cos q + B sin q + C = 0 in [lo, hi].
bool FirstRootIn(double A, double B, double C, double lo, double hi, double& q) {
  double r[2];
  if (TRI1(A, B, C, r) != 2) return false;
  q = 1e300;
  for (const double x : r)
    if (x >= lo && x <= hi && x < q) q = x;
  return q <= hi;
}

// One Newton step on the gap to the face, edge or vertex the centre lies beyond (sides out):
// the closed forms stop at residuals of their squared or divided equations, up to 1e-10 rad
// off where the ball meets the feature at a slant.
double PolishTouch(const SweptSolid& s, const BoxTrack& k, const int out[3], double q) {
  const double c = std::cos(q), sn = std::sin(q);
  double d2 = 0.0, dd = 0.0;
  for (int i = 0; i < 3; i++) {
    if (out[i] == 0) continue;
    const double e = k.c[i] + k.A[i] * c + k.B[i] * sn - out[i] * s.half[i];
    d2 += e * e;
    dd += e * (k.B[i] * c - k.A[i] * sn);
  }
  const double d = std::sqrt(d2);
  if (!(d > 0.0) || !(std::fabs(dd) > 0.0)) return q;
  const double step = (d - aFin) * d / dd;
  return std::fabs(step) < kPolishReach ? q - step : q;
}

// The ball's centre at distance r from the segment P + t u, t in [0, len]: the first angle in
// [lo, hi], solved turned by mid - pi/2 about z (cm, sm: cos and sin of mid, the middle of a
// stretch of up to a radian): the quartic in cos q loses close roots near 0 and pi, never
// near pi/2.
bool LineTouch(const Vec3& P, const Vec3& u, double r, double len, double reach, double lo,
               double hi, double cm, double sm, double& q) {
  auto turn = [cm, sm](const Vec3& v) {
    return Vec3{sm * v.x - cm * v.y, cm * v.x + sm * v.y, v.z};
  };
  const double shift = std::atan2(-cm, sm);  // the turn's angle, mid - pi/2
  constexpr TipLineRule kBall = {0.0, -1e300, true};
  double L;
  Vec3 RC, NF, NW;
  if (TipLineCont(turn(P), turn(u), r, len, lo - shift, kBall, q, L, RC, NF, NW, reach) != 1)
    return false;
  q += shift;
  return q <= hi;
}

// The ball's first touch in [lo, hi] of the face, edge or vertex the centre lies beyond on
// every side `out` marks (+1 beyond the face at +half, -1 at -half, 0 within); (cm, sm): cos
// and sin of the stretch's middle.
bool PieceTouch(const SweptSolid& s, const Axes& ax, const BoxTrack& k, const int out[3],
                double reach, double lo, double hi, double cm, double sm, double& q) {
  int nOut = 0, within = 0, beyond = 0;
  Vec3 P = s.RWG;  // the feature's nearest corner
  for (int i = 0; i < 3; i++) {
    if (out[i] == 0) {
      within = i;
      P = VecSub(P, VecScale(s.half[i], ax.col[i]));
      continue;
    }
    nOut++, beyond = i;
    P = VecAdd(P, VecScale(out[i] * s.half[i], ax.col[i]));
  }
  if (nOut == 1) {
    const int i = beyond;
    return FirstRootIn(k.A[i], k.B[i], k.c[i] - out[i] * (s.half[i] + aFin), lo, hi, q);
  }
  if (nOut == 3)  // |C - P| = aFin, with |C| = reach: linear in cos q and sin q
    return FirstRootIn(-2.0 * reach * P.x, -2.0 * reach * P.y,
                       reach * reach + VecDot(P, P) - aFin * aFin, lo, hi, q);
  // The edge along the one axis the centre lies within.
  return LineTouch(P, ax.col[within], aFin, 2.0 * s.half[within], reach, lo, hi, cm, sm, q);
}

// The walk through [e, x] (within [q0, qEnd]) to the first touch: between the angles at which
// a coordinate of the centre crosses a face's plane the nearest feature stays one face, edge
// or vertex, whose touch is a closed form. 1 with q, 0 none, -1 undecided (rounding).
int BoxWalk(const SweptSolid& s, const Axes& ax, const BoxTrack& k, double reach, double q0,
            double qEnd, double e, double x, double& q) {
  double cut[13];  // e and up to twelve crossings
  int n = 0;
  cut[n++] = e;
  for (int i = 0; i < 3; i++)
    for (const double side : {-1.0, 1.0}) {
      double r[2];
      if (TRI1(k.A[i], k.B[i], k.c[i] - side * s.half[i], r) != 2) continue;
      for (const double t : r)
        if (t > e && t < x) cut[n++] = t;
    }
  for (int i = 2; i < n; i++)  // a handful: insertion
    for (int j = i; j > 1 && cut[j] < cut[j - 1]; j--) std::swap(cut[j], cut[j - 1]);
  // Stretches no longer than a radian: the turned edge equation keeps well inside (0, pi).
  constexpr double kLongest = 1.0;
  double tb = e;
  for (int j = 0; j < n && tb < x;) {
    const double ta = tb, next = j + 1 < n ? cut[j + 1] : x;
    tb = next - ta > kLongest ? ta + kLongest : next;
    if (tb == next) j++;
    const double mid = 0.5 * (ta + tb);
    const double cm = std::cos(mid), sm = std::sin(mid);
    int out[3], nOut = 0;
    double d2 = 0.0;
    for (int i = 0; i < 3; i++) {
      const double l = k.c[i] + k.A[i] * cm + k.B[i] * sm;
      out[i] = l > s.half[i] ? 1 : l < -s.half[i] ? -1 : 0;
      if (out[i] == 0) continue;
      nOut++;
      d2 += (l - out[i] * s.half[i]) * (l - out[i] * s.half[i]);
    }
    if (nOut == 0) return -1;  // in the box with no touch before: rounding
    // The centre moves reach mm per radian: a feature this far off is not reached here.
    const double half = 0.5 * (tb - ta) + kStretchSlack;
    if (std::sqrt(d2) - aFin > reach * half + 1e-9) continue;
    const double lo = std::max(ta - kStretchSlack, q0), hi = std::min(tb + kStretchSlack, qEnd);
    if (!PieceTouch(s, ax, k, out, reach, lo, hi, cm, sm, q)) continue;
    q = std::min(std::max(PolishTouch(s, k, out, q), lo), hi);
    return 1;
  }
  return 0;
}

constexpr double kTurn = 6.283185307179586;  // rad: the crossings come from atan2 and acos

struct Span {
  double t0, t1;  // rad
};

// The stretches of [q0, qEnd] (shorter than a turn) in which c + f cos(q - g) lies in [-v, v]:
// up to four. Returns how many.
int SlabStretches(double c, double f, double g, double v, double q0, double qEnd, Span out[4]) {
  if (!(f > 0.0)) {  // the coordinate stays put: all or nothing
    if (std::fabs(c) > v) return 0;
    out[0] = {q0, qEnd};
    return 1;
  }
  // |q - g| from acos of the upper bound up to acos of the lower one.
  const double hi = (v - c) / f, lo = (-v - c) / f;
  if (hi < -1.0 || lo > 1.0) return 0;
  const double a = hi >= 1.0 ? 0.0 : std::acos(hi), b = lo <= -1.0 ? 0.5 * kTurn : std::acos(lo);
  const Span arcs[2] = {{g + a, g + b}, {g - b, g - a}};
  int n = 0;
  for (const Span& arc : arcs)
    for (int m = -1; m <= 1; m++) {
      const double t0 = std::max(arc.t0 + m * kTurn, q0), t1 = std::min(arc.t1 + m * kTurn, qEnd);
      if (t0 <= t1 && n < 4) out[n++] = {t0, t1};
    }
  return n;
}

// First angle in [q0, qEnd] at which the ball touches the box, its centre clear of it at q0:
// 1 with q, 0 none, -1 undecided (rounding: the search decides). The centre must first come
// into the box grown by aFin on every side; where it comes in over a face, that is the touch.
int BoxFirstTouch(const SweptSolid& s, const Axes& ax, double reach, double q0, double qEnd,
                  double& q) {
  BoxTrack k;
  Span in[16], next[16];  // the stretches in the grown box, axis by axis
  int n = 1;
  in[0] = {q0, qEnd};
  double f[3];
  for (int i = 0; i < 3; i++) {
    k.A[i] = reach * ax.col[i].x, k.B[i] = reach * ax.col[i].y;
    k.c[i] = -VecDot(s.RWG, ax.col[i]);
    // A coordinate that never comes within half + aFin: no touch, and no angle needed.
    f[i] = std::sqrt(k.A[i] * k.A[i] + k.B[i] * k.B[i]);
    if (std::fabs(k.c[i]) - f[i] > s.half[i] + aFin) return 0;
  }
  for (int i = 0; i < 3 && n > 0; i++) {
    Span slab[4];
    const int ns =
        SlabStretches(k.c[i], f[i], std::atan2(k.B[i], k.A[i]), s.half[i] + aFin, q0, qEnd, slab);
    int m = 0;
    for (int a = 0; a < n; a++)
      for (int b = 0; b < ns && m < 16; b++) {
        const double t0 = std::max(in[a].t0, slab[b].t0), t1 = std::min(in[a].t1, slab[b].t1);
        if (t0 <= t1) next[m++] = {t0, t1};
      }
    n = m;
    std::copy(next, next + m, in);
  }
  std::sort(in, in + n, [](const Span& a, const Span& b) { return a.t0 < b.t0; });
  for (int j = 0; j < n; j++) {
    const double e = in[j].t0, x = in[j].t1;
    if (e > q0) {
      // Come in through a face's plane: over the face, the ball touches it there.
      const double ce = std::cos(e), se = std::sin(e);
      int out[3], nOut = 0;
      for (int i = 0; i < 3; i++) {
        const double l = k.c[i] + k.A[i] * ce + k.B[i] * se;
        out[i] = l > s.half[i] ? 1 : l < -s.half[i] ? -1 : 0;
        nOut += out[i] != 0;
      }
      if (nOut == 1) {
        q = std::min(std::max(PolishTouch(s, k, out, e), q0), qEnd);
        return 1;
      }
    }
    const int r = BoxWalk(s, ax, k, reach, q0, qEnd, e, x, q);
    if (r != 0) return r;
  }
  return 0;
}

// The first touch from q0 (the centre clear of the solid there) of a cylinder's side or end
// disks, or a cone's surface, base disk or apex, in closed form: 1 with q, 0 none, -1
// undecided: a rim may be touched first (the search decides).
int RoundFirstTouch(const SweptSolid& s, const Axes& ax, double reach, double q0, double qEnd,
                    double& q) {
  const Vec3 w = ax.col[2];
  // The centre's height over the base: z(q) = c + A cos q + B sin q.
  const double A = reach * w.x, B = reach * w.y, c = -VecDot(s.RWG, w);
  const double f = std::sqrt(A * A + B * B);
  if (c + f < -aFin || c - f > s.h + aFin) return 0;  // never within aFin of the height range
  // The side (or slant) as kr rho + kz z = k0 in the meridian plane, the ball's centre on it.
  const double L = std::sqrt(s.a * s.a + s.h * s.h);
  const double kr = s.cone ? s.h / L : 1.0, kz = s.cone ? s.a / L : 0.0;
  const double k0 = s.cone ? aFin + s.a * s.h / L : s.a + aFin;
  auto across = [&](double cq, double sq, double& z, Vec3& perp) {  // distance from the axis
    const Vec3 d = VecSub(Vec3{reach * cq, reach * sq, 0.0}, s.RWG);
    z = VecDot(d, w);
    perp = VecSub(d, VecScale(z, w));
    return VecNorm(perp);
  };
  double best = 1e300;
  // The side, a radian at a time; a stretch whose middle is too far off to reach it is passed.
  constexpr double kLongest = 1.0;
  for (double ta = q0; ta < qEnd && best > 1e299;) {
    const double tb = std::min(ta + kLongest, qEnd), mid = 0.5 * (ta + tb);
    const double cm = std::cos(mid), sm = std::sin(mid);
    const double room = reach * (0.5 * (tb - ta) + kStretchSlack) + 1e-9;
    const double lo = std::max(ta - kStretchSlack, q0), hi = std::min(tb + kStretchSlack, qEnd);
    ta = tb;
    double z;
    Vec3 perp;
    const double rho = across(cm, sm, z, perp);
    if (!s.cone) {
      if (std::fabs(rho - k0) <= room && z >= -room && z <= s.h + room &&
          LineTouch(s.RWG, w, k0, s.h, reach, lo, hi, cm, sm, q))
        best = q;
      continue;
    }
    double cr, cz;
    ClosestOnSegment(rho, z, s.a, 0.0, 0.0, s.h, cr, cz);
    if (std::fabs(std::hypot(rho - cr, z - cz) - aFin) > room) continue;
    // Solved turned by mid - pi/2 about z, as the edges are.
    auto turn = [cm, sm](const Vec3& v) {
      return Vec3{sm * v.x - cm * v.y, cm * v.x + sm * v.y, v.z};
    };
    const double shift = std::atan2(-cm, sm);
    Mat3 E = s.EWG;
    for (int j = 0; j < 3; j++) {
      const Vec3 col = turn(MatCol(s.EWG, j));
      E(0, j) = col.x, E(1, j) = col.y, E(2, j) = col.z;
    }
    double r[4];
    const int n = BallConeRoots(turn(s.RWG), s.h, std::atan2(s.a, s.h), E, reach, r);
    for (int k = 0; k < n; k++) {
      const double t = r[k] + shift;
      if (t >= lo && t <= hi && t < best) best = t;
    }
  }
  if (best < 1e299) {
    // Newton on the distance from the side: the quartic's roots are good to its residual only.
    for (int it = 0; it < 3; it++) {
      const double cq = std::cos(best), sq = std::sin(best);
      double z;
      Vec3 perp;
      const double rho = across(cq, sq, z, perp);
      const double rate =
          kr * reach * (perp.y * cq - perp.x * sq) / rho + kz * reach * (w.y * cq - w.x * sq);
      const double gap = kr * rho + kz * z - k0;
      if (!(std::fabs(rate) > 0.0) || std::fabs(gap / rate) >= kPolishReach) break;
      best = std::max(best - gap / rate, q0);
      if (std::fabs(gap / rate) < 1e-15) break;
    }
  }
  // The end disks: the plane aFin beyond, met within the disk's radius.
  const double levels[2] = {-aFin, s.h + aFin};
  for (int m = 0; m < (s.cone ? 1 : 2); m++) {
    double r[2];
    if (TRI1(A, B, c - levels[m], r) != 2) continue;
    for (const double t : r) {
      if (t < q0 || t > qEnd || t >= best) continue;
      double z;
      Vec3 perp;
      if (across(std::cos(t), std::sin(t), z, perp) <= s.a) best = t;
    }
  }
  const Vec3 R = s.RWG;
  if (s.cone) {  // the apex: |C - T| = aFin, linear in cos q and sin q
    const Vec3 T = VecAdd(R, VecScale(s.h, w));
    double r[2];
    if (TRI1(-2.0 * reach * T.x, -2.0 * reach * T.y, reach * reach + VecDot(T, T) - aFin * aFin,
             r) == 2)
      for (const double t : r)
        if (t >= q0 && t <= qEnd && t < best) best = t;
  }
  // A rim first? Only within aFin of its plane and of its radius from the axis: the stretches
  // within aFin of the plane, with bounds on the distance from the axis over each.
  const double end = std::min(best, qEnd);
  const double g = std::atan2(B, A);
  // |C - R|^2 = K - P cos(q - phi): its range over a stretch from the ends and the extremes.
  const double K = reach * reach + VecDot(R, R), P = 2.0 * reach * std::sqrt(R.x * R.x + R.y * R.y);
  const double phi = std::atan2(R.y, R.x);
  auto holds = [](double t, double t0, double t1) {  // t + 2 pi m in [t0, t1] for some m
    return t + kTurn * std::ceil((t0 - t) / kTurn) <= t1;
  };
  const double rims[2] = {0.0, s.h};
  for (int m = 0; m < (s.cone ? 1 : 2); m++) {
    const double level = rims[m];
    Span st[4];
    const int n = SlabStretches(c - level, f, g, aFin, q0, end, st);
    for (int j = 0; j < n; j++) {
      const double c0 = std::cos(st[j].t0 - phi), c1 = std::cos(st[j].t1 - phi);
      const double cMax = holds(phi, st[j].t0, st[j].t1) ? 1.0 : std::max(c0, c1);
      const double cMin = holds(phi + 0.5 * kTurn, st[j].t0, st[j].t1) ? -1.0 : std::min(c0, c1);
      const double zLo = std::max(level - aFin, 0.0), zHi = level + aFin;
      const double rho2Lo = K - P * cMax - zHi * zHi - 1e-9,
                   rho2Hi = K - P * cMin - zLo * zLo + 1e-9;
      const double far = s.a + aFin, near = s.a - aFin;
      if (rho2Lo > far * far || (near > 0.0 && rho2Hi < near * near)) continue;
      return -1;
    }
  }
  if (best > 1e299) return 0;
  q = best;
  return 1;
}
}  // namespace

void set_BallClosedForm(bool on) {
  g_closedForm = on;
}
bool ball_ClosedForm() {
  return g_closedForm;
}

int BallSweep(const SweptSolid& s, double reach, double q0, double qEnd, double& qc, Vec3& RC,
              Vec3& NF, Vec3& NW, char& element) {
  qEnd = std::min(qEnd, PI);
  // The centre runs on the circle of radius reach in the plane z = 0: a solid whose bounding
  // ball keeps farther than aFin from that circle is never touched.
  const Vec3 mid = s.box ? s.RWG : VecAdd(s.RWG, VecScale(0.5 * s.h, MatCol(s.EWG, 2)));
  const double bound = s.box ? VecNorm(s.half) : std::sqrt(0.25 * s.h * s.h + s.a * s.a);
  const double across = std::sqrt(mid.x * mid.x + mid.y * mid.y) - reach;
  if (std::sqrt(across * across + mid.z * mid.z) - bound > aFin) return 0;
  const Axes ax = AxesOf(s);
  auto found = [&](double q) {
    qc = q;
    const Vec3 c = {reach * std::cos(q), reach * std::sin(q), 0.0};
    Gap(s, ax, reach, q, &RC);
    NF = VecUnit(VecSub(RC, c));
    NW = VecNeg(NF);
    element = Element(s, RC);
    return 1;
  };
  const double gStart = Gap(s, ax, reach, q0);
  if (gStart < -kTouch) return 0;  // in the solid already
  if (s.box && g_closedForm && q0 > -PIH + kStretchSlack) {
    if (gStart <= kTouch) return found(q0);
    double q;
    const int r = BoxFirstTouch(s, ax, reach, q0, qEnd, q);
    if (r >= 0) return r == 1 ? found(q) : 0;
  }
  if (!s.box && g_closedForm && q0 > -PIH + kStretchSlack && gStart > kTouch) {
    double q;
    const int r = RoundFirstTouch(s, ax, reach, q0, qEnd, q);
    if (r >= 0) return r == 1 ? found(q) : 0;
  }
  double q = q0, qPrev = q0, gPrev = -1.0;
  for (int k = 0; k < kMaxSteps; k++) {
    const double g = k == 0 ? gStart : Gap(s, ax, reach, q);  // the start's gap, taken once
    if (g <= kTouch) return found(q);
    if (g < kNear && gPrev > g) {
      // Close: probe just beyond the linear estimate and bisect the sign change.
      const double rate = (gPrev - g) / (q - qPrev);
      const double qh = std::min(q + 2.0 * g / rate + 1e-12, qEnd);
      if (Gap(s, ax, reach, qh) <= 0.0) {
        double lo = q, hi = qh;
        const FaceCrossing face = s.box ? FaceCrossingNear(s, ax, reach, lo, hi) : FaceCrossing{};
        for (int b = 0; b < 60 && hi - lo > 1e-15; b++) {
          const double mid = 0.5 * (lo + hi);
          const int sign = face.SignAt(mid);
          const bool in = sign != 0 ? sign < 0 : Gap(s, ax, reach, mid) <= 0.0;
          (in ? hi : lo) = mid;
        }
        return found(hi);
      }
    }
    if (q >= qEnd) return 0;
    // The centre moves reach mm per radian: no touch lies within this step.
    qPrev = q, gPrev = g;
    q = std::min(q + g / reach, qEnd);
  }
  return 0;
}

}  // namespace gs

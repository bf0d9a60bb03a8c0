#include "reference/reference.h"

#include <algorithm>
#include <cmath>

#include "hand/hand.h"
#include "work/work.h"

namespace gsref {

using gs::Mat3;
using gs::Vec3;

namespace {

Vec3 operator+(const Vec3& a, const Vec3& b) {
  return Vec3{a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(const Vec3& a, const Vec3& b) {
  return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator-(const Vec3& a) {
  return Vec3{-a.x, -a.y, -a.z};
}
Vec3 operator*(double s, const Vec3& a) {
  return Vec3{s * a.x, s * a.y, s * a.z};
}
double Dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Norm(const Vec3& a) {
  return std::sqrt(Dot(a, a));
}
Vec3 Col(const Mat3& A, int j) {
  return Vec3{A(0, j), A(1, j), A(2, j)};
}
Vec3 TMul(const Mat3& A, const Vec3& v) {  // A^T v
  return Vec3{A(0, 0) * v.x + A(1, 0) * v.y + A(2, 0) * v.z,
              A(0, 1) * v.x + A(1, 1) * v.y + A(2, 1) * v.z,
              A(0, 2) * v.x + A(1, 2) * v.y + A(2, 2) * v.z};
}
Vec3 Dir(double q) {
  return Vec3{std::cos(q), std::sin(q), 0.0};
}

// Signed distance in a meridian plane from (rho, z), rho >= 0, to the solid of
// revolution {|rho| <= a, 0 <= z <= h}: the 2-D box distance is exact there.
double RodSection(double rho, double z, double a, double h) {
  const double qx = rho - a, qz = std::fabs(z - 0.5 * h) - 0.5 * h;
  const double ox = std::max(qx, 0.0), oz = std::max(qz, 0.0);
  return std::sqrt(ox * ox + oz * oz) + std::min(std::max(qx, qz), 0.0);
}

double SegDist2D(double px, double pz, double ax, double az, double bx, double bz) {
  const double dx = bx - ax, dz = bz - az;
  double t = ((px - ax) * dx + (pz - az) * dz) / (dx * dx + dz * dz);
  t = std::min(std::max(t, 0.0), 1.0);
  return std::hypot(px - ax - t * dx, pz - az - t * dz);
}

// Same for the cone {0 <= z, |rho| <= a (1 - z / h)}: for rho >= 0 the nearest
// boundary point lies on the base edge or on the slant edge of the same side.
double ConeSection(double rho, double z, double a, double h) {
  const double d = std::min(SegDist2D(rho, z, -a, 0.0, a, 0.0), SegDist2D(rho, z, a, 0.0, 0.0, h));
  const bool inside = z >= 0.0 && rho <= a * (1.0 - z / h);
  return inside ? -d : d;
}

// Signed distance of p from the solid rod of radius r around base + t*u, 0 <= t <= len.
double PointRod(const Vec3& p, const Vec3& base, const Vec3& u, double len, double r) {
  const Vec3 d = p - base;
  const double t = Dot(d, u);
  const double rho = Norm(d - t * u);
  return RodSection(rho, t, r, len);
}

// ---- convex shapes by their support mapping

struct Convex {
  enum Kind { Ball, Rod, Cone, Box, Tri } kind = Ball;
  Vec3 c;          // ball, box: centre; rod, cone: base centre
  Vec3 u;          // rod, cone: unit axis
  Mat3 ax;         // box: axes as columns
  double r = 0.0;  // ball, rod, cone base
  double h = 0.0;  // rod length, cone height
  Vec3 half;       // box half edges
  Vec3 tri[3];     // triangle corners
};

// The radial unit direction of d across the unit axis u (zero when d is along u). With d
// nearly along u the first projection keeps a rounding remainder along u that, normalized,
// would put a rim point off its end plane (by 3e-3 mm on a 50 mm disk): project twice.
Vec3 Across(const Vec3& d, const Vec3& u) {
  Vec3 p = d - Dot(d, u) * u;
  p = p - Dot(p, u) * u;
  const double n = Norm(p);
  return n > 1e-12 * Norm(d) ? (1.0 / n) * p : Vec3{};
}

Vec3 Support(const Convex& s, const Vec3& d) {
  switch (s.kind) {
    case Convex::Ball: {
      const double n = Norm(d);
      return n > 1e-300 ? s.c + (s.r / n) * d : s.c;
    }
    case Convex::Rod: {
      const Vec3 end = Dot(d, s.u) > 0.0 ? s.c + s.h * s.u : s.c;
      return end + s.r * Across(d, s.u);
    }
    case Convex::Cone: {
      const Vec3 apex = s.c + s.h * s.u;
      const Vec3 rim = s.c + s.r * Across(d, s.u);
      return Dot(d, apex) > Dot(d, rim) ? apex : rim;
    }
    case Convex::Tri: {
      int best = 0;
      for (int k = 1; k < 3; k++)
        if (Dot(d, s.tri[k]) > Dot(d, s.tri[best])) best = k;
      return s.tri[best];
    }
    case Convex::Box: {
      Vec3 p = s.c;
      for (int i = 0; i < 3; i++) {
        const Vec3 a = Col(s.ax, i);
        p = p + ((Dot(d, a) >= 0.0 ? 1.0 : -1.0) * s.half[i]) * a;
      }
      return p;
    }
  }
  return s.c;
}

// ---- distance between two convex shapes: the Gilbert-Johnson-Keerthi iteration on
// their difference, with the closest point of each simplex found by Voronoi regions.

struct Simplex {
  Vec3 p[4];
  int n = 0;
};

Vec3 ClosestSegment(const Vec3& a, const Vec3& b, Simplex& out) {
  const Vec3 ab = b - a;
  const double L2 = Dot(ab, ab);
  const double t = L2 > 0.0 ? -Dot(a, ab) / L2 : 0.0;
  if (t <= 0.0) {
    out.p[0] = a, out.n = 1;
    return a;
  }
  if (t >= 1.0) {
    out.p[0] = b, out.n = 1;
    return b;
  }
  out.p[0] = a, out.p[1] = b, out.n = 2;
  return a + t * ab;
}

Vec3 ClosestTriangle(const Vec3& a, const Vec3& b, const Vec3& c, Simplex& out) {
  const Vec3 ab = b - a, ac = c - a;
  const double d1 = -Dot(ab, a), d2 = -Dot(ac, a);
  if (d1 <= 0.0 && d2 <= 0.0) {
    out.p[0] = a, out.n = 1;
    return a;
  }
  const double d3 = -Dot(ab, b), d4 = -Dot(ac, b);
  if (d3 >= 0.0 && d4 <= d3) {
    out.p[0] = b, out.n = 1;
    return b;
  }
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
    out.p[0] = a, out.p[1] = b, out.n = 2;
    return a + (d1 / (d1 - d3)) * ab;
  }
  const double d5 = -Dot(ab, c), d6 = -Dot(ac, c);
  if (d6 >= 0.0 && d5 <= d6) {
    out.p[0] = c, out.n = 1;
    return c;
  }
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
    out.p[0] = a, out.p[1] = c, out.n = 2;
    return a + (d2 / (d2 - d6)) * ac;
  }
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0) {
    out.p[0] = b, out.p[1] = c, out.n = 2;
    return b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b);
  }
  const double denom = va + vb + vc;
  if (!(denom > 0.0)) {  // a degenerate triangle: its best edge
    Simplex s1, s2, s3;
    const Vec3 p1 = ClosestSegment(a, b, s1), p2 = ClosestSegment(b, c, s2),
               p3 = ClosestSegment(a, c, s3);
    const double n1 = Dot(p1, p1), n2 = Dot(p2, p2), n3 = Dot(p3, p3);
    if (n1 <= n2 && n1 <= n3) {
      out = s1;
      return p1;
    }
    if (n2 <= n3) {
      out = s2;
      return p2;
    }
    out = s3;
    return p3;
  }
  out.p[0] = a, out.p[1] = b, out.p[2] = c, out.n = 3;
  return a + (vb / denom) * ab + (vc / denom) * ac;
}

// Closest point of the tetrahedron to the origin; inside = the origin lies in it.
Vec3 ClosestTetrahedron(const Simplex& s, Simplex& out, bool& inside) {
  const Vec3 &a = s.p[0], &b = s.p[1], &c = s.p[2], &d = s.p[3];
  const Vec3 faces[4][4] = {{a, b, c, d}, {a, c, d, b}, {a, d, b, c}, {b, d, c, a}};
  // A nearly flat tetrahedron cannot tell inner from outer sides: try every face.
  double edge = 0.0;
  for (int i = 0; i < 4; i++)
    for (int j = i + 1; j < 4; j++) edge = std::max(edge, Norm(s.p[i] - s.p[j]));
  const bool flat = std::fabs(Dot(b - a, Cross(c - a, d - a))) <= 1e-9 * edge * edge * edge;
  inside = true;
  double best = 0.0;
  Vec3 bestP;
  for (const auto& f : faces) {
    const Vec3 nrm = Cross(f[1] - f[0], f[2] - f[0]);
    const double sO = -Dot(f[0], nrm), sD = Dot(f[3] - f[0], nrm);
    if (!flat && sO * sD > 0.0) continue;  // the origin is on the inner side of this face
    Simplex fs;
    const Vec3 p = ClosestTriangle(f[0], f[1], f[2], fs);
    const double pp = Dot(p, p);
    if (inside || pp < best) best = pp, bestP = p, out = fs;
    inside = false;
  }
  return bestP;
}

struct GjkResult {
  double upper;  // |v|: distance of a point of the difference, never below the exact one
  double lower;  // a lower bound of the exact distance
};

GjkResult Gjk(const Convex& A, const Convex& B, const Vec3& seed = Vec3{1, 0, 0}) {
  Vec3 v = Support(A, seed) - Support(B, -seed);
  Simplex s;
  s.p[0] = v, s.n = 1;
  double lower = 0.0;
  for (int it = 0; it < 300; it++) {
    const double vv = Dot(v, v);
    if (vv < 1e-26) return {0.0, 0.0};
    const double vn = std::sqrt(vv);
    const Vec3 w = Support(A, -v) - Support(B, v);
    lower = std::max(lower, Dot(v, w) / vn);
    if (vn - lower <= std::max(1e-11, 1e-9 * vn)) break;
    bool repeated = false;
    for (int k = 0; k < s.n; k++)
      if (Dot(w - s.p[k], w - s.p[k]) < 1e-28) repeated = true;
    if (repeated) break;
    s.p[s.n++] = w;
    Simplex r;
    Vec3 vnew;
    if (s.n == 2) {
      vnew = ClosestSegment(s.p[0], s.p[1], r);
    } else if (s.n == 3) {
      vnew = ClosestTriangle(s.p[0], s.p[1], s.p[2], r);
    } else {
      bool inside = false;
      vnew = ClosestTetrahedron(s, r, inside);
      if (inside) return {0.0, 0.0};
    }
    s = r;
    if (Dot(vnew, vnew) >= vv) break;  // no more progress in this precision
    v = vnew;
  }
  const double upper = std::sqrt(Dot(v, v));
  return {upper, std::min(std::max(lower, 0.0), upper)};
}

Convex WorkConvex(const WorkSolid& w) {
  Convex c;
  c.c = w.origin;
  c.u = Col(w.axes, 2);
  c.ax = w.axes;
  c.r = w.radius;
  c.h = w.height;
  c.half = w.half;
  switch (w.kind) {
    case Solid::Sphere:
      c.kind = Convex::Ball;
      break;
    case Solid::Cylinder:
      c.kind = Convex::Rod;
      break;
    case Solid::Cone:
      c.kind = Convex::Cone;
      break;
    case Solid::Box:
      c.kind = Convex::Box;
      break;
  }
  return c;
}

// The link body at q, eroded by `shrink` (0 for the body itself).
Convex LinkConvex(const Element& e, double q, double shrink) {
  Convex c;
  c.kind = Convex::Rod;
  c.u = Dir(q);
  c.c = shrink * c.u;
  c.h = e.length - 2.0 * shrink;
  c.r = e.radius - shrink;
  return c;
}

// Separation of the joint's ball (eroded by shrink) from the work: turning does not change it.
double JointSeparation(const Element& e, const WorkSolid& w, double shrink) {
  return std::max(PointWorkDistance(w, Vec3{}) - (e.radius - shrink), 0.0);
}

// The least signed work distance along the axis from a·u to b·u. That distance is convex and
// changes by at most 1 per mm along the axis, so a golden-section search bracket's width
// (returned) bounds how far the found value lies above the least.
double AxisLeast(const WorkSolid& w, const Vec3& u, double a, double b, double* width) {
  auto f = [&](double t) { return PointWorkDistance(w, t * u); };
  const double g = 0.5 * (std::sqrt(5.0) - 1.0);
  double x1 = b - g * (b - a), x2 = a + g * (b - a), f1 = f(x1), f2 = f(x2);
  while (b - a > 1e-12) {
    if (f1 < f2)
      b = x2, x2 = x1, f2 = f1, x1 = b - g * (b - a), f1 = f(x1);
    else
      a = x1, x1 = x2, f1 = f2, x2 = a + g * (b - a), f2 = f(x2);
  }
  *width = b - a;
  return std::min({f(a), f(b), f1, f2});
}

// A lower bound of the separation of the rounded rod (radius r) around that axis.
double AxisLower(const WorkSolid& w, const Vec3& u, double a, double b, double r) {
  double width = 0.0;
  const double least = AxisLeast(w, u, a, b, &width);
  return least - width - r;
}

// Separation of the parts that turn: the link body and the ball at its end.
GjkResult Moving(const Element& e, double q, const WorkSolid& w, double shrink) {
  GjkResult link;
  if (w.kind == Solid::Sphere) {
    const double d =
        PointRod(w.origin, shrink * Dir(q), Dir(q), e.length - 2.0 * shrink, e.radius - shrink) -
        w.radius;
    link = {std::max(d, 0.0), std::max(d, 0.0)};
  } else {
    link = Gjk(LinkConvex(e, q, shrink), WorkConvex(w));
    // Between nearly parallel flat features the iteration stalls with a weak lower bound (a
    // link hovering 2e-4 mm under a disk looked touching): the rounded link holds the link
    // body, and its separation bounds the body's from below. Within kTouchTol it touches.
    if (link.upper > kTouchTol && link.lower < 0.5 * link.upper) {
      const double axis = AxisLower(w, Dir(q), shrink, e.length - shrink, e.radius - shrink);
      link.lower = std::min(std::max(link.lower, axis), link.upper);
    }
    // A link sliding flat on a disk touches at zero depth, where the iteration keeps a few
    // 1e-9 mm apart (a touch found 2e-5 rad late): near a touch the rounded link's least
    // distance along its axis bounds the separation from above as well.
    if (link.upper < 1e-3) {
      double width = 0.0;
      const double axis =
          AxisLeast(w, Dir(q), shrink, e.length - shrink, &width) - (e.radius - shrink);
      link.upper = std::max(std::min(link.upper, axis), std::max(link.lower, 0.0));
    }
    // Apart with no lower bound: the iteration stalled (the flat end of the link against a
    // flat or rounded feature, a few 1e-4 mm off). Started elsewhere it gets past; every run's
    // bounds hold, so the best of each are kept.
    static const Vec3 kSeeds[] = {{0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    for (const Vec3& seed : kSeeds) {
      if (link.lower > 0.0 || link.upper <= 0.0) break;
      const GjkResult again = Gjk(LinkConvex(e, q, shrink), WorkConvex(w), seed);
      link = {std::min(link.upper, again.upper), std::max(link.lower, again.lower)};
    }
  }
  const double t = std::max(PointWorkDistance(w, e.length * Dir(q)) - (e.radius - shrink), 0.0);
  return {std::min(link.upper, t), std::min(link.lower, t)};
}

// Separation of the whole element (eroded by shrink) from the work.
GjkResult Separation(const Element& e, double q, const WorkSolid& w, double shrink) {
  const GjkResult m = Moving(e, q, w, shrink);
  const double joint = JointSeparation(e, w, shrink);
  return {std::min(m.upper, joint), std::min(m.lower, joint)};
}

}  // namespace

double PointWorkDistance(const WorkSolid& w, const Vec3& p) {
  const Vec3 l = TMul(w.axes, p - w.origin);
  switch (w.kind) {
    case Solid::Sphere:
      return Norm(p - w.origin) - w.radius;
    case Solid::Cylinder:
      return RodSection(std::hypot(l.x, l.y), l.z, w.radius, w.height);
    case Solid::Cone:
      return ConeSection(std::hypot(l.x, l.y), l.z, w.radius, w.height);
    case Solid::Box: {
      const Vec3 qd{std::fabs(l.x) - w.half.x, std::fabs(l.y) - w.half.y,
                    std::fabs(l.z) - w.half.z};
      const Vec3 o{std::max(qd.x, 0.0), std::max(qd.y, 0.0), std::max(qd.z, 0.0)};
      return Norm(o) + std::min(std::max(qd.x, std::max(qd.y, qd.z)), 0.0);
    }
  }
  return 0.0;
}

double PointElementDistance(const Element& e, double q, const Vec3& p) {
  const double link = std::min(PointRod(p, Vec3{}, Dir(q), e.length, e.radius), Norm(p) - e.radius);
  return std::min(link, Norm(p - e.length * Dir(q)) - e.radius);
}

double ElementWorkDistance(const Element& e, double q, const WorkSolid& w, double* lower) {
  const GjkResult r = Separation(e, q, w, 0.0);
  if (lower) *lower = r.lower;
  return r.upper;
}

double AxisSeparation(const Element& e, double q, const WorkSolid& w) {
  double width = 0.0;
  return AxisLeast(w, Dir(q), 0.0, e.length, &width) - e.radius;
}

bool ElementInside(const Element& e, double q, const WorkSolid& w, double depth) {
  return Separation(e, q, w, depth).upper <= kTouchTol;
}

namespace {
// The conservative advancement of FirstTouch over any work: joint, the joint's separation (it
// does not turn); moving(q), the separation of the turning parts at q.
template <class Moving, class Step>
Touch FirstTouchOf(const Element& e, double joint, const Moving& moving, const Step& safeStep,
                   double qStart, double qEnd) {
  // No point of the element moves faster than this (mm per rad).
  const double vmax = e.length + e.radius;
  const double dir = qEnd >= qStart ? 1.0 : -1.0;
  constexpr int kMaxSteps = 100000;  // a link sliding past the work by its joint crawls
  constexpr double kNear = 1e-3;     // closer than this (mm): bracket the touch and bisect
  auto touching = [&](const GjkResult& r) { return r.upper <= kTouchExact || r.lower <= 0.0; };
  Touch t;
  if (joint <= kTouchExact) {  // touching at every angle
    t.found = true;
    t.q = qStart;
    return t;
  }
  // From here on only the turning parts can come to touch.
  auto Separation = [&](const Element&, double qq, int, double) { return moving(qq); };
  const int w = 0;
  double q = qStart, qPrev = qStart, dPrev = -1.0;
  for (int k = 0; k < kMaxSteps; k++) {
    const GjkResult r = Separation(e, q, w, 0.0);
    if (touching(r)) {
      t.found = true;
      t.q = q;
      return t;
    }
    if (q == qEnd) return t;
    // Conservative advancement: no touch lies within this step.
    double qn = q + dir * std::max(r.lower / vmax, safeStep(q, r.lower / vmax));
    if (r.upper < kNear && dPrev > r.upper) {
      // Close to a touch: probe a little beyond the linear estimate and bisect
      // when the probe touches.
      const double rate = (dPrev - r.upper) / std::fabs(q - qPrev);
      // The probe stops at the end: a touch just short of it is bracketed there too (the steps
      // alone crawl towards a touch met at a shallow angle and run out).
      double qh = q + dir * std::min(2.0 * r.upper / rate + 1e-12, 1e-2);
      if (dir * (qh - qEnd) > 0.0) qh = qEnd;
      if (qh != q && touching(Separation(e, qh, w, 0.0))) {
        double lo = q, hi = qh;
        for (int b = 0; b < 60 && std::fabs(hi - lo) > 1e-13; b++) {
          const double mid = 0.5 * (lo + hi);
          (touching(Separation(e, mid, w, 0.0)) ? hi : lo) = mid;
        }
        t.found = true;
        t.q = hi;
        return t;
      }
    }
    if (dir * (qn - qEnd) >= 0.0) qn = qEnd;
    qPrev = q, dPrev = r.upper;
    q = qn;
  }
  t.undecided = true;
  t.q = q;
  return t;
}
}  // namespace

namespace {
// A longer safe step than the whole element's: the link body in pieces along its length, each
// moving no faster than its far end's points, and the far ball. Near the joint a piece moves
// at a tenth of the fingertip's speed, where a graze of the joint's neighbourhood otherwise
// takes tens of thousands of steps. Only worth it when the plain step is short.
double PieceStep(const Element& e, double q, const WorkSolid& w, double plain) {
  if (plain > 1e-3 || w.kind == Solid::Sphere) return plain;
  const Convex work = WorkConvex(w);
  double step =
      (std::max(PointWorkDistance(w, e.length * Dir(q)) - e.radius, 0.0)) / (e.length + e.radius);
  double t0 = 0.0;
  for (const double f : {1.0 / 32.0, 1.0 / 8.0, 0.5, 1.0}) {
    const double t1 = f * e.length;
    Convex piece = LinkConvex(e, q, 0.0);
    piece.c = t0 * piece.u;
    piece.h = t1 - t0;
    step = std::min(step, Gjk(piece, work).lower / std::hypot(t1, e.radius));
    t0 = t1;
  }
  return step;
}
}  // namespace

Touch FirstTouch(const Element& e, const WorkSolid& w, double qStart, double qEnd) {
  return FirstTouchOf(
      e, JointSeparation(e, w, 0.0), [&](double q) { return Moving(e, q, w, 0.0); },
      [&](double q, double plain) { return PieceStep(e, q, w, plain); }, qStart, qEnd);
}

// ---- closed triangle meshes

namespace {
// Nearest point of triangle abc to p, by brute force over its regions: the plane's foot when
// it lies inside, else the nearest of the three sides.
Vec3 NearestOnSide(const Vec3& p, const Vec3& a, const Vec3& b) {
  const Vec3 ab = b - a;
  const double t = std::min(std::max(Dot(p - a, ab) / Dot(ab, ab), 0.0), 1.0);
  return a + t * ab;
}
double PointTriangleDistance(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 n = Cross(b - a, c - a);
  const Vec3 foot = p - (Dot(p - a, n) / Dot(n, n)) * n;
  if (Dot(Cross(b - a, foot - a), n) >= 0.0 && Dot(Cross(c - b, foot - b), n) >= 0.0 &&
      Dot(Cross(a - c, foot - c), n) >= 0.0)
    return Norm(p - foot);
  return std::min({Norm(p - NearestOnSide(p, a, b)), Norm(p - NearestOnSide(p, b, c)),
                   Norm(p - NearestOnSide(p, c, a))});
}

// Distance between the segments p0-p1 and q0-q1: the nearest pair over the clamped
// parameters, each clamped in turn.
double SegmentSegmentDistance(const Vec3& p0, const Vec3& p1, const Vec3& q0, const Vec3& q1) {
  const Vec3 u = p1 - p0, v = q1 - q0, w = p0 - q0;
  const double a = Dot(u, u), b = Dot(u, v), c = Dot(v, v), d = Dot(u, w), e = Dot(v, w);
  auto clamp01 = [](double x) { return std::min(std::max(x, 0.0), 1.0); };
  auto at = [&](double s, double t) { return Norm((p0 + s * u) - (q0 + t * v)); };
  const double den = a * c - b * b;
  double best = std::min({at(0, clamp01(e / c)), at(1, clamp01((e + b) / c)),
                          at(clamp01(-d / a), 0), at(clamp01((b - d) / a), 1)});
  if (den > 1e-12 * a * c) {
    const double s = (b * e - c * d) / den, t = (a * e - b * d) / den;
    if (s > 0 && s < 1 && t > 0 && t < 1) best = std::min(best, at(s, t));
  }
  return best;
}

// Distance between the segment p0-p1 and the triangle abc (0 when it pierces it).
double SegmentTriangleDistance(const Vec3& p0, const Vec3& p1, const Vec3& a, const Vec3& b,
                               const Vec3& c) {
  const Vec3 n = Cross(b - a, c - a);
  const double s0 = Dot(n, p0 - a), s1 = Dot(n, p1 - a);
  if (s0 * s1 <= 0.0 && s0 != s1) {
    const Vec3 x = p0 + (s0 / (s0 - s1)) * (p1 - p0);
    if (Dot(Cross(b - a, x - a), n) >= 0.0 && Dot(Cross(c - b, x - b), n) >= 0.0 &&
        Dot(Cross(a - c, x - c), n) >= 0.0)
      return 0.0;
  }
  return std::min({PointTriangleDistance(p0, a, b, c), PointTriangleDistance(p1, a, b, c),
                   SegmentSegmentDistance(p0, p1, a, b), SegmentSegmentDistance(p0, p1, b, c),
                   SegmentSegmentDistance(p0, p1, c, a)});
}

// Separation of the turning parts (the rod eroded by shrink and the far ball) from the
// surface, over every triangle that a cheap bound does not rule out.
GjkResult MeshMoving(const Element& e, double q, const MeshSolid& m, double shrink) {
  const Convex rod = LinkConvex(e, q, shrink);
  const Vec3 far = e.length * Dir(q);
  const double r = e.radius - shrink;
  // Each triangle's distance is at least that of its bounding ball from the axis segment.
  std::vector<std::pair<double, int>> bound(m.T.size());
  for (size_t t = 0; t < m.T.size(); t++) {
    const Vec3 &a = m.V[m.T[t][0]], &b = m.V[m.T[t][1]], &c = m.V[m.T[t][2]];
    const Vec3 ctr = (1.0 / 3.0) * (a + b + c);
    const double rad = std::max({Norm(a - ctr), Norm(b - ctr), Norm(c - ctr)});
    const double s = std::min(std::max(Dot(ctr, Dir(q)), 0.0), e.length);
    bound[t] = {Norm(ctr - s * Dir(q)) - rad - r, static_cast<int>(t)};
  }
  std::sort(bound.begin(), bound.end());
  GjkResult best{1e300, 1e300};
  for (const auto& bt : bound) {
    if (bt.first >= best.upper) break;
    Convex tri;
    tri.kind = Convex::Tri;
    for (int k = 0; k < 3; k++) tri.tri[k] = m.V[m.T[bt.second][k]];
    GjkResult g = Gjk(rod, tri);
    const double ball =
        std::max(PointTriangleDistance(far, tri.tri[0], tri.tri[1], tri.tri[2]) - r, 0.0);
    // The rounded link (joint ball, body and far ball) holds the turning parts: its exact
    // distance bounds theirs from below, where the iteration's own bound is weak (a round body
    // on a straight side converges slowly).
    const double capsule =
        std::max(SegmentTriangleDistance(shrink * Dir(q), (e.length - shrink) * Dir(q), tri.tri[0],
                                         tri.tri[1], tri.tri[2]) -
                     r,
                 0.0);
    g.lower = std::min(std::max(g.lower, capsule), g.upper);
    best.upper = std::min({best.upper, g.upper, ball});
    best.lower = std::min({best.lower, g.lower, ball});
  }
  return best;
}

double MeshJoint(const Element& e, const MeshSolid& m, double shrink) {
  return std::max(PointMeshDistance(m, Vec3{}) - (e.radius - shrink), 0.0);
}
}  // namespace

MeshSolid MeshToFrame(const std::vector<Vec3>& V, const std::vector<std::array<int, 3>>& T,
                      const Vec3& rwG, const Mat3& EwG, const Vec3& JM, const Mat3& Efm) {
  MeshSolid m;
  m.T = T;
  m.V.reserve(V.size());
  for (const Vec3& p : V) {
    const Vec3 base = rwG + Vec3{EwG(0, 0) * p.x + EwG(0, 1) * p.y + EwG(0, 2) * p.z,
                                 EwG(1, 0) * p.x + EwG(1, 1) * p.y + EwG(1, 2) * p.z,
                                 EwG(2, 0) * p.x + EwG(2, 1) * p.y + EwG(2, 2) * p.z};
    m.V.push_back(TMul(Efm, base - JM));
  }
  return m;
}

double MeshWindingNumber(const MeshSolid& m, const Vec3& p) {
  double w = 0.0;
  for (const auto& t : m.T) {
    const Vec3 a = m.V[t[0]] - p, b = m.V[t[1]] - p, c = m.V[t[2]] - p;
    const double la = Norm(a), lb = Norm(b), lc = Norm(c);
    w += 2.0 * std::atan2(Dot(a, Cross(b, c)),
                          la * lb * lc + Dot(a, b) * lc + Dot(b, c) * la + Dot(c, a) * lb);
  }
  return w / (4.0 * 3.14159265358979323846);
}

double PointMeshDistance(const MeshSolid& m, const Vec3& p) {
  double d = 1e300;
  for (const auto& t : m.T)
    d = std::min(d, PointTriangleDistance(p, m.V[t[0]], m.V[t[1]], m.V[t[2]]));
  return MeshWindingNumber(m, p) > 0.5 ? -d : d;
}

double ElementMeshDistance(const Element& e, double q, const MeshSolid& m, double* lower) {
  const GjkResult mv = MeshMoving(e, q, m, 0.0);
  const double joint = MeshJoint(e, m, 0.0);
  // Clear of the surface but inside the solid: they overlap.
  const bool inside = mv.upper > 0.0 && MeshWindingNumber(m, e.length * Dir(q)) > 0.5;
  if (lower) *lower = inside ? 0.0 : std::min(mv.lower, joint);
  return inside ? 0.0 : std::min(mv.upper, joint);
}

bool ElementInsideMesh(const Element& e, double q, const MeshSolid& m, double depth) {
  const GjkResult mv = MeshMoving(e, q, m, depth);
  if (std::min(mv.upper, MeshJoint(e, m, depth)) <= kTouchTol) return true;
  return MeshWindingNumber(m, e.length * Dir(q)) > 0.5 || MeshWindingNumber(m, Vec3{}) > 0.5;
}

Touch FirstTouchMesh(const Element& e, const MeshSolid& m, double qStart, double qEnd) {
  return FirstTouchOf(
      e, MeshJoint(e, m, 0.0), [&](double q) { return MeshMoving(e, q, m, 0.0); },
      [](double, double plain) { return plain; }, qStart, qEnd);
}

WorkSolid WorkFromModel(char WORK1, const Vec3& rwG, const Mat3& EwG) {
  WorkSolid w;
  w.origin = rwG;
  w.axes = EwG;
  switch (WORK1) {
    case '1':
      w.kind = Solid::Sphere;
      w.radius = gs::Work.aSph;
      break;
    case '2':
      w.kind = Solid::Cylinder;
      w.radius = gs::Work.aCyl;
      w.height = gs::Work.hCyl;
      break;
    case '3':
      w.kind = Solid::Cone;
      w.radius = gs::Work.aCone;
      w.height = gs::Work.hCone;
      break;
    default:
      w.kind = Solid::Box;
      w.half = Vec3{0.5 * gs::Work.aCub, 0.5 * gs::Work.bCub, 0.5 * gs::Work.cCub};
      break;
  }
  return w;
}

WorkSolid ToFrame(const WorkSolid& w, const Vec3& JM, const Mat3& Efm) {
  WorkSolid l = w;
  l.origin = TMul(Efm, w.origin - JM);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      double s = 0.0;
      for (int k = 0; k < 3; k++) s += Efm(k, i) * w.axes(k, j);
      l.axes(i, j) = s;
    }
  return l;
}

void LinkFrameOf(int n, int m, const double* q, Vec3& JM, Mat3& Efm) {
  gs::FinPose(n, gs::Hand.NJ[n], q);
  JM = gs::Pose.J[m];
  Efm = gs::Pose.EJ[m];
}

Element ElementOf(int n, int m) {
  Element e;
  e.length = Norm(gs::Hand.LV[n][m + 1]);
  e.radius = gs::aFin;
  return e;
}

Element StraightFingerOf(int n, int m) {
  Element e = ElementOf(n, m);
  e.length += Norm(gs::Hand.LV[n][m + 2]);
  return e;
}

}  // namespace gsref

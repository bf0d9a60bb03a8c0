#include "work/overlap.h"

#include <algorithm>
#include <cmath>

#include "geom/geom.h"
#include "hand/hand.h"
#include "work/work.h"

namespace gs {

namespace {

// A direction shorter than this (squared, mm^2) has no sideways part: the support point of a
// round face is then its centre.
constexpr double kNoSide = 1e-24;
// mm^2: the difference of the two solids reaches the origin this closely, or the last
// simplex encloses it: they meet. Far below kInWorkDepth, so the erosion decides.
constexpr double kMeet = 1e-20;
// The iteration has converged long before this on the solids here (a few dozen steps at
// most for curved ones grazing each other); a pass still open then lies within the erosion.
constexpr int kMaxSteps = 64;
// A tetrahedron whose fourth vertex lies this close to the plane of the other three,
// relative to its distance from them, is flat.
constexpr double kFlat = 1e-10;

// The solids in the work's own frame, as support mappings.
enum class SolidKind { Box, Cylinder, Cone, Rod, Plate };
struct Solid {
  SolidKind kind;
  Vec3 half;      // box: half edges; plate: half extents along u and v (x, y)
  double r, h;    // cylinder, cone: radius and height (base disk at the origin, axis +z)
  Vec3 start, a;  // rod: start of the axis and its unit direction; plate: centre and u
  double len;     // rod: length of the axis (radius r)
  Vec3 b;         // plate: its second unit direction v
};

// The point of s farthest along d.
Vec3 Support(const Solid& s, const Vec3& d) {
  switch (s.kind) {
    case SolidKind::Box:
      return {d.x >= 0.0 ? s.half.x : -s.half.x, d.y >= 0.0 ? s.half.y : -s.half.y,
              d.z >= 0.0 ? s.half.z : -s.half.z};
    case SolidKind::Cylinder:
    case SolidKind::Cone: {
      const double side = d.x * d.x + d.y * d.y;
      Vec3 rim{0.0, 0.0, 0.0};
      if (side > kNoSide) {
        const double k = s.r / std::sqrt(side);
        rim = {k * d.x, k * d.y, 0.0};
      }
      if (s.kind == SolidKind::Cylinder) {
        if (d.z > 0.0) rim.z = s.h;
        return rim;
      }
      const Vec3 apex{0.0, 0.0, s.h};
      return VecDot(d, apex) > VecDot(d, rim) ? apex : rim;
    }
    case SolidKind::Plate: {
      const Vec3 pu = VecScale(VecDot(d, s.a) >= 0.0 ? s.half.x : -s.half.x, s.a);
      const Vec3 pv = VecScale(VecDot(d, s.b) >= 0.0 ? s.half.y : -s.half.y, s.b);
      return VecAdd(s.start, VecAdd(pu, pv));
    }
    case SolidKind::Rod: {
      const double along = VecDot(d, s.a);
      Vec3 p = along > 0.0 ? VecAdd(s.start, VecScale(s.len, s.a)) : s.start;
      const Vec3 side = VecSub(d, VecScale(along, s.a));
      const double ss = VecDot(side, side);
      if (ss > kNoSide) p = VecAdd(p, VecScale(s.r / std::sqrt(ss), side));
      return p;
    }
  }
  return {};
}

// ---- the point of a simplex nearest the origin; the simplex keeps only the vertices that
// carry it. Voronoi regions of the vertices, edges and faces, tested in turn.

Vec3 NearestOnSegment(Vec3* s, int& n) {
  const Vec3 A = s[0], B = s[1], AB = VecSub(B, A);
  const double den = VecDot(AB, AB);
  const double t = den > 0.0 ? -VecDot(A, AB) / den : 0.0;
  if (t <= 0.0) {
    n = 1;
    return A;
  }
  if (t >= 1.0) {
    s[0] = B;
    n = 1;
    return B;
  }
  return VecAdd(A, VecScale(t, AB));
}

Vec3 NearestOnTriangle(Vec3* s, int& n) {
  const Vec3 A = s[0], B = s[1], C = s[2];
  const Vec3 AB = VecSub(B, A), AC = VecSub(C, A);
  const double d1 = -VecDot(AB, A), d2 = -VecDot(AC, A);
  if (d1 <= 0.0 && d2 <= 0.0) {
    n = 1;
    return A;
  }
  const double d3 = -VecDot(AB, B), d4 = -VecDot(AC, B);
  if (d3 >= 0.0 && d4 <= d3) {
    s[0] = B;
    n = 1;
    return B;
  }
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
    n = 2;
    return VecAdd(A, VecScale(d1 / (d1 - d3), AB));
  }
  const double d5 = -VecDot(AB, C), d6 = -VecDot(AC, C);
  if (d6 >= 0.0 && d5 <= d6) {
    s[0] = C;
    n = 1;
    return C;
  }
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
    s[1] = C;
    n = 2;
    return VecAdd(A, VecScale(d2 / (d2 - d6), AC));
  }
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0) {
    s[0] = B;
    s[1] = C;
    n = 2;
    return VecAdd(B, VecScale((d4 - d3) / ((d4 - d3) + (d5 - d6)), VecSub(C, B)));
  }
  const double den = 1.0 / (va + vb + vc);
  return VecAdd(A, VecAdd(VecScale(vb * den, AB), VecScale(vc * den, AC)));
}

// n = 4 on return: the origin lies inside the tetrahedron.
Vec3 NearestOnTetrahedron(Vec3* s, int& n) {
  // Each face with the vertex opposite it.
  static const int kFaces[4][4] = {{0, 1, 2, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {1, 3, 2, 0}};
  bool any = false;
  double best = 0.0;
  Vec3 bestV{}, bestS[3];
  int bestN = 0;
  for (const int* f : kFaces) {
    const Vec3 A = s[f[0]], B = s[f[1]], C = s[f[2]], D = s[f[3]];
    const Vec3 nrm = VecCross(VecSub(B, A), VecSub(C, A));
    const double sideO = -VecDot(A, nrm), sideD = VecDot(VecSub(D, A), nrm);
    // A flat tetrahedron encloses nothing: every face is looked at.
    const bool flat = std::fabs(sideD) <= kFlat * VecNorm(nrm) * VecNorm(VecSub(D, A));
    if (!flat && sideO * sideD >= 0.0) continue;  // the origin is on D's side of this face
    Vec3 t[3] = {A, B, C};
    int tn = 3;
    const Vec3 v = NearestOnTriangle(t, tn);
    const double vv = VecDot(v, v);
    if (!any || vv < best) {
      any = true;
      best = vv;
      bestV = v;
      bestN = tn;
      for (int k = 0; k < tn; k++) bestS[k] = t[k];
    }
  }
  if (!any) return {};  // inside every face
  n = bestN;
  for (int k = 0; k < n; k++) s[k] = bestS[k];
  return bestV;
}

// Do the convex solids A and B meet? Gilbert-Johnson-Keerthi on their difference A - B:
// either a plane through the nearest point found separates the origin from it, or the
// simplex of its points closes in on the origin. inA, inB: a point of each solid.
bool SolidsMeet(const Solid& A, const Solid& B, const Vec3& inA, const Vec3& inB) {
  Vec3 s[4];
  int n = 0;
  Vec3 v = VecSub(inA, inB);
  for (int step = 0; step < kMaxSteps; step++) {
    if (VecDot(v, v) <= kMeet) return true;
    const Vec3 w = VecSub(Support(A, VecNeg(v)), Support(B, v));
    if (VecDot(v, w) > 0.0) return false;  // the plane normal to v separates them
    s[n++] = w;
    if (n == 2)
      v = NearestOnSegment(s, n);
    else if (n == 3)
      v = NearestOnTriangle(s, n);
    else if (n == 4)
      v = NearestOnTetrahedron(s, n);
    else
      v = w;
    if (n == 4) return true;
  }
  return VecDot(v, v) <= kMeet;
}

// A ball (base frame) that holds the work.
void BoundingBall(const WorkState& w, Vec3& c, double& R) {
  const Vec3 axis = MatCol(w.EwG, 2);
  switch (w.WORK1) {
    case '2':
      c = VecAdd(w.rwG, VecScale(w.hCyl / 2.0, axis));
      R = std::hypot(w.aCyl, w.hCyl / 2.0);
      return;
    case '3':
      c = VecAdd(w.rwG, VecScale(w.hCone / 2.0, axis));
      R = std::hypot(w.aCone, w.hCone / 2.0);
      return;
    case '4':
      c = w.rwG;
      R = 0.5 * std::sqrt(w.aCub * w.aCub + w.bCub * w.bCub + w.cCub * w.cCub);
      return;
    default:
      c = w.rwG;
      R = w.aSph;
      return;
  }
}

Vec3 ToWork(const WorkState& w, const Vec3& p) {
  return MatTVec(w.EwG, VecSub(p, w.rwG));
}

// Signed distance from the surface of the work, p in the work's frame.
double LocalDistance(const WorkState& w, const Vec3& p) {
  switch (w.WORK1) {
    case '2': {
      const double dr = std::hypot(p.x, p.y) - w.aCyl;
      const double dz = std::max(-p.z, p.z - w.hCyl);
      if (dr <= 0.0 && dz <= 0.0) return std::max(dr, dz);
      return std::hypot(std::max(dr, 0.0), std::max(dz, 0.0));
    }
    case '3': {
      // In the half plane through the axis: the base segment and the slant side bound it.
      const double rho = std::hypot(p.x, p.y), z = p.z, R = w.aCone, H = w.hCone;
      const double dBase = rho <= R ? std::fabs(z) : std::hypot(rho - R, z);
      double t = ((R - rho) * R + z * H) / (R * R + H * H);
      t = std::min(1.0, std::max(0.0, t));
      const double dSlant = std::hypot(rho - R * (1.0 - t), z - H * t);
      const double d = std::min(dBase, dSlant);
      const bool inside = z > 0.0 && z < H && rho < R * (1.0 - z / H);
      return inside ? -d : d;
    }
    case '4': {
      const double q[3] = {std::fabs(p.x) - w.aCub / 2.0, std::fabs(p.y) - w.bCub / 2.0,
                           std::fabs(p.z) - w.cCub / 2.0};
      double out = 0.0, in = q[0];
      for (double qi : q) {
        if (qi > 0.0) out += qi * qi;
        in = std::max(in, qi);
      }
      return out > 0.0 ? std::sqrt(out) : in;
    }
    default:
      return VecNorm(p) - w.aSph;
  }
}

}  // namespace

FingerElement LinkElement(int n, int m, const double* q) {
  FinPose(n, Hand.NJ[n], q);
  return LinkElement(n, m, Pose.J[m], Pose.EJ[m], q[m]);
}

FingerElement LinkElement(int n, int m, const Vec3& JM, const Mat3& Efm, double q) {
  FingerElement e;
  e.joint = JM;
  e.dir = MatVec(Efm, {std::cos(q), std::sin(q), 0.0});
  e.length = VecNorm(Hand.LV[n][m + 1]);
  e.radius = aFin;
  e.ball = true;
  e.end = true;
  return e;
}

FingerElement StraightFinger(int n, int m, const Vec3& JM, const Mat3& Efm, double q) {
  FingerElement e = LinkElement(n, m, JM, Efm, q);
  e.length += VecNorm(Hand.LV[n][m + 2]);
  return e;
}

double WorkDistance(const WorkState& w, const Vec3& p) {
  return LocalDistance(w, ToWork(w, p));
}

namespace {
thread_local ElementInWorkFn g_meshElementIn = nullptr;
thread_local PointInWorkFn g_meshPointIn = nullptr;
}  // namespace

void set_MeshInsideHooks(ElementInWorkFn element, PointInWorkFn point) {
  g_meshElementIn = element;
  g_meshPointIn = point;
}

thread_local PlateInWorkFn g_meshPlateIn = nullptr;
void set_MeshPlateHook(PlateInWorkFn plate) {
  g_meshPlateIn = plate;
}

bool MeshPointInside(const Vec3& pWork) {
  return g_meshPointIn && g_meshPointIn(pWork);
}

bool ElementInWork(const FingerElement& e, const WorkState& w, double depth, const Vec3* apart) {
  if (w.WORK1 == '5') return g_meshElementIn && g_meshElementIn(e, w, depth);
  const double r = e.radius - depth;
  if (r <= 0.0) return false;
  {
    // Far apart: the axis segment stays clear of the work's bounding ball by more than r.
    Vec3 c;
    double R;
    BoundingBall(w, c, R);
    const Vec3 d = VecSub(c, e.joint);
    const double t = std::min(e.length, std::max(0.0, VecDot(d, e.dir)));
    if (VecNorm(VecSub(d, VecScale(t, e.dir))) > R + e.radius) return false;
  }
  const Vec3 far = VecAdd(e.joint, VecScale(e.length, e.dir));
  if (e.ball && WorkDistance(w, e.joint) < r) return true;
  if (e.end && WorkDistance(w, far) < r) return true;

  // The link body, eroded: thinner by depth and shorter by depth at both ends.
  const double len = e.length - 2.0 * depth;
  if (len <= 0.0) return false;
  Solid rod{};
  rod.kind = SolidKind::Rod;
  rod.r = r;
  rod.a = MatTVec(w.EwG, e.dir);
  rod.start = VecAdd(ToWork(w, e.joint), VecScale(depth, rod.a));
  rod.len = len;
  const Vec3 mid = VecAdd(rod.start, VecScale(len / 2.0, rod.a));

  Solid work{};
  Vec3 inWork{};
  switch (w.WORK1) {
    case '1': {
      // The sphere against the axis segment, in closed form.
      double t = -VecDot(rod.start, rod.a);
      t = std::min(len, std::max(0.0, t));
      const Vec3 foot = VecAdd(rod.start, VecScale(t, rod.a));
      const double along = -VecDot(rod.start, rod.a) - t;  // beyond an end of the axis
      const double off = std::sqrt(std::max(0.0, VecDot(foot, foot) - along * along));
      // Nearest point of the body to the centre: sideways by up to r, then along the axis.
      const double side = std::max(0.0, off - r);
      return std::hypot(side, along) < w.aSph;
    }
    case '2':
      work.kind = SolidKind::Cylinder;
      work.r = w.aCyl;
      work.h = w.hCyl;
      inWork = {0.0, 0.0, w.hCyl / 2.0};
      break;
    case '3':
      work.kind = SolidKind::Cone;
      work.r = w.aCone;
      work.h = w.hCone;
      inWork = {0.0, 0.0, w.hCone / 4.0};
      break;
    default:
      work.kind = SolidKind::Box;
      work.half = {w.aCub / 2.0, w.bCub / 2.0, w.cCub / 2.0};
      break;
  }
  if (w.WORK1 == '2') {
    // The cylinder lies between its end planes and within its radius of its axis: a rod beyond
    // either end plane, or farther from the axis, misses it (the cone, narrowing, seldom so).
    const Vec3 end = VecAdd(rod.start, VecScale(len, rod.a));
    if (std::min(rod.start.z, end.z) - r > work.h || std::max(rod.start.z, end.z) + r < 0.0)
      return false;
    const double dx = end.x - rod.start.x, dy = end.y - rod.start.y, dd = dx * dx + dy * dy;
    const double t =
        dd > 0.0 ? std::min(1.0, std::max(0.0, -(rod.start.x * dx + rod.start.y * dy) / dd)) : 0.0;
    if (std::hypot(rod.start.x + t * dx, rod.start.y + t * dy) > work.r + r) return false;
  }
  if (apart) {
    // A plane normal to it separates them when the body's lowest point along it lies above the
    // work's highest.
    const Vec3 n = MatTVec(w.EwG, *apart);
    if (VecDot(n, Support(rod, VecNeg(n))) > VecDot(n, Support(work, n))) return false;
  }
  return SolidsMeet(rod, work, mid, inWork);
}

void PalmExtent(double& halfX, double& halfZ) {
  halfX = (Hand.JH[2][0].x - Hand.JH[3][0].x + 2.0 * aFin) / 2.0;
  halfZ = (Hand.JH[3][0].z - Hand.JH[1][0].z) / 2.0;
}

bool PalmInWork(const WorkState& w, double depth) {
  double hx, hz;
  PalmExtent(hx, hz);
  if (w.WORK1 == '5')
    return g_meshPlateIn && g_meshPlateIn({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, hx, hz, w, depth);
  // The palm in the work's frame, against the work eroded by depth: a point of the palm lies
  // deeper than depth exactly when the palm meets the eroded solid.
  Solid plate{};
  plate.kind = SolidKind::Plate;
  plate.start = ToWork(w, {0.0, 0.0, 0.0});
  plate.a = MatTVec(w.EwG, {1.0, 0.0, 0.0});
  plate.b = MatTVec(w.EwG, {0.0, 0.0, 1.0});
  plate.half = {hx, hz, 0.0};
  Solid work{};
  Vec3 inWork{};
  switch (w.WORK1) {
    case '1': {
      // The sphere's centre against the rectangle, in closed form.
      const double u = std::min(hx, std::max(-hx, -VecDot(plate.start, plate.a)));
      const double v = std::min(hz, std::max(-hz, -VecDot(plate.start, plate.b)));
      const Vec3 nearest = VecAdd(plate.start, VecAdd(VecScale(u, plate.a), VecScale(v, plate.b)));
      return VecNorm(nearest) < w.aSph - depth;
    }
    case '2':
      work.kind = SolidKind::Cylinder;
      work.r = w.aCyl - depth;
      work.h = w.hCyl - 2.0 * depth;
      break;
    case '3': {
      // The inner parallel body of a cone is a cone of the same angle: its base rises by
      // depth and its apex sinks by depth / sin(half angle).
      const double slant = std::hypot(w.aCone, w.hCone);
      work.kind = SolidKind::Cone;
      work.h = w.hCone - depth - depth * slant / w.aCone;
      work.r = work.h * w.aCone / w.hCone;
      break;
    }
    default:
      work.kind = SolidKind::Box;
      work.half = {w.aCub / 2.0 - depth, w.bCub / 2.0 - depth, w.cCub / 2.0 - depth};
      if (work.half.x <= 0.0 || work.half.y <= 0.0 || work.half.z <= 0.0) return false;
      return SolidsMeet(plate, work, plate.start, inWork);
  }
  if (work.r <= 0.0 || work.h <= 0.0) return false;
  // The eroded cylinder and cone start depth above the base: the plate moves down instead.
  plate.start.z -= depth;
  inWork = {0.0, 0.0, work.kind == SolidKind::Cone ? work.h / 4.0 : work.h / 2.0};
  return SolidsMeet(plate, work, plate.start, inWork);
}

bool HandInWork(const WorkState& w, const double (&q)[4][4], double depth) {
  // The window draws from the last finger pose; a look at the scene must not change it.
  const FingerPose saved = Pose;
  bool in = false;
  for (int n = 1; n <= 3 && !in; n++) {
    FinPose(n, Hand.NJ[n], q[n]);  // once per finger: every link's frame at once
    for (int m = 1; m <= Hand.NJ[n] && !in; m++)
      in = ElementInWork(LinkElement(n, m, Pose.J[m], Pose.EJ[m], q[n][m]), w, depth);
  }
  Pose = saved;
  return in;
}

SceneOverlap SceneOverlapOf(const WorkState& w, const double (&q)[4][4]) {
  SceneOverlap o;
  o.palm = PalmInWork(w, kInWorkDepth);
  o.hand = HandInWork(w, q, kInWorkDepth);
  return o;
}

}  // namespace gs

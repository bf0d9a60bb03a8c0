// Inside tests on the mesh, in its own frame: point in the solid, distance of a segment from the
// surface, a finger element in the solid.
#include <algorithm>
#include <cmath>

#include "mesh/mesh.h"
#include "work/work.h"

namespace gs {

thread_local GS_CONSTINIT const MeshWork* WorkMesh = nullptr;

namespace {

// ---- nearest points

// The point of triangle abc nearest p (regions of the corners, the sides, the inside).
Vec3 NearestOnTri(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 ab = VecSub(b, a), ac = VecSub(c, a), ap = VecSub(p, a);
  const double d1 = VecDot(ab, ap), d2 = VecDot(ac, ap);
  if (d1 <= 0.0 && d2 <= 0.0) return a;
  const Vec3 bp = VecSub(p, b);
  const double d3 = VecDot(ab, bp), d4 = VecDot(ac, bp);
  if (d3 >= 0.0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return VecAdd(a, VecScale(d1 / (d1 - d3), ab));
  const Vec3 cp = VecSub(p, c);
  const double d5 = VecDot(ab, cp), d6 = VecDot(ac, cp);
  if (d6 >= 0.0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return VecAdd(a, VecScale(d2 / (d2 - d6), ac));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0)
    return VecAdd(b, VecScale((d4 - d3) / ((d4 - d3) + (d5 - d6)), VecSub(c, b)));
  const double den = 1.0 / (va + vb + vc);
  return VecAdd(a, VecAdd(VecScale(vb * den, ab), VecScale(vc * den, ac)));
}

// Squared distance between the segments p1-q1 and p2-q2.
double SegSeg2(const Vec3& p1, const Vec3& q1, const Vec3& p2, const Vec3& q2) {
  const Vec3 d1 = VecSub(q1, p1), d2 = VecSub(q2, p2), r = VecSub(p1, p2);
  const double a = VecDot(d1, d1), e = VecDot(d2, d2), f = VecDot(d2, r);
  double s, t;
  if (a <= 0.0 && e <= 0.0) {
    s = t = 0.0;
  } else if (a <= 0.0) {
    s = 0.0;
    t = std::clamp(f / e, 0.0, 1.0);
  } else {
    const double c = VecDot(d1, r);
    if (e <= 0.0) {
      t = 0.0;
      s = std::clamp(-c / a, 0.0, 1.0);
    } else {
      const double b = VecDot(d1, d2), den = a * e - b * b;
      s = den > 0.0 ? std::clamp((b * f - c * e) / den, 0.0, 1.0) : 0.0;
      t = (b * s + f) / e;
      if (t < 0.0) {
        t = 0.0;
        s = std::clamp(-c / a, 0.0, 1.0);
      } else if (t > 1.0) {
        t = 1.0;
        s = std::clamp((b - c) / a, 0.0, 1.0);
      }
    }
  }
  const Vec3 w = VecSub(VecAdd(p1, VecScale(s, d1)), VecAdd(p2, VecScale(t, d2)));
  return VecDot(w, w);
}

// Squared distance between the segment p-q and the triangle abc: 0 when it pierces it.
double SegTri2(const Vec3& p, const Vec3& q, const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 n = VecCross(VecSub(b, a), VecSub(c, a));
  const double sp = VecDot(n, VecSub(p, a)), sq = VecDot(n, VecSub(q, a));
  if ((sp <= 0.0 && sq >= 0.0) || (sp >= 0.0 && sq <= 0.0)) {
    if (sp != sq) {
      const Vec3 x = VecAdd(p, VecScale(sp / (sp - sq), VecSub(q, p)));
      // Inside the triangle: on the inner side of each of its sides.
      if (VecDot(n, VecCross(VecSub(b, a), VecSub(x, a))) >= 0.0 &&
          VecDot(n, VecCross(VecSub(c, b), VecSub(x, b))) >= 0.0 &&
          VecDot(n, VecCross(VecSub(a, c), VecSub(x, c))) >= 0.0)
        return 0.0;
    }
  }
  const Vec3 np = NearestOnTri(p, a, b, c), nq = NearestOnTri(q, a, b, c);
  double d = std::min(VecDot(VecSub(p, np), VecSub(p, np)), VecDot(VecSub(q, nq), VecSub(q, nq)));
  d = std::min(d, SegSeg2(p, q, a, b));
  d = std::min(d, SegSeg2(p, q, b, c));
  return std::min(d, SegSeg2(p, q, c, a));
}

// A ray or segment p + t d, 0 <= t <= tEnd, with the reciprocals of d's components: one query
// meets many boxes.
struct Ray {
  Vec3 p, d, inv;
  double tEnd;
};
Ray MakeRay(const Vec3& p, const Vec3& d, double tEnd) {
  Ray r{p, d, {}, tEnd};
  for (int k = 0; k < 3; k++) r.inv[k] = d[k] == 0.0 ? 0.0 : 1.0 / d[k];
  return r;
}

// Does the ray meet the node's box grown by grow on every side?
bool MeetsBox(const MeshNode& nd, double grow, const Ray& r) {
  double t0 = 0.0, t1 = r.tEnd;
  for (int k = 0; k < 3; k++) {
    const double lo = nd.lo[k] - grow, hi = nd.hi[k] + grow;
    if (r.d[k] == 0.0) {
      if (r.p[k] < lo || r.p[k] > hi) return false;
      continue;
    }
    double u = (lo - r.p[k]) * r.inv[k], v = (hi - r.p[k]) * r.inv[k];
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
    if (t0 > t1) return false;
  }
  return true;
}

// ---- rays

// Fixed directions no axis-aligned or symmetric mesh lines up with.
const Vec3 kRays[3] = {{0.5395484, 0.7129311, 0.4480389},
                       {-0.3127649, 0.4018270, -0.8606106},
                       {0.8230193, -0.5217465, 0.2243818}};
// Barycentric share (and its determinant, relative) below which a crossing is too close to an
// edge to count it: the next ray is cast instead.
constexpr double kGraze = 1e-9;

// Crossings of the ray p + s d (s > 0) with the surface; false when it grazes an edge.
bool RayCrossings(const MeshWork& m, const Vec3& p, const Vec3& d, int& count) {
  count = 0;
  const Ray ray = MakeRay(p, d, 1e300);
  int stack[128];
  int top = 0;
  stack[top++] = 0;
  while (top) {
    const MeshNode& nd = m.nodes[stack[--top]];
    if (!MeetsBox(nd, 0.0, ray)) continue;
    if (nd.count == 0) {
      stack[top++] = nd.left;
      stack[top++] = nd.right;
      continue;
    }
    for (int i = nd.first; i < nd.first + nd.count; i++) {
      const std::array<int, 3>& tr = m.T[m.order[i]];
      const Vec3 &a = m.V[tr[0]], &b = m.V[tr[1]], &c = m.V[tr[2]];
      const Vec3 e1 = VecSub(b, a), e2 = VecSub(c, a);
      const Vec3 h = VecCross(d, e2);
      const double det = VecDot(e1, h);
      const double scale = VecNorm(e1) * VecNorm(e2);
      if (std::fabs(det) <= kGraze * scale) continue;  // parallel to the triangle's plane
      const Vec3 s = VecSub(p, a);
      const double u = VecDot(s, h) / det;
      const Vec3 qv = VecCross(s, e1);
      const double v = VecDot(d, qv) / det;
      const double t = VecDot(e2, qv) / det;
      if (u < -kGraze || v < -kGraze || u + v > 1.0 + kGraze) continue;
      if (t <= 0.0) continue;
      if (u < kGraze || v < kGraze || u + v > 1.0 - kGraze) return false;
      count++;
    }
  }
  return true;
}

}  // namespace

double MeshWinding(const MeshWork& m, const Vec3& p) {
  // The solid angle of each triangle seen from p (Van Oosterom and Strackee), summed.
  double w = 0.0;
  for (const std::array<int, 3>& t : m.T) {
    const Vec3 a = VecSub(m.V[t[0]], p), b = VecSub(m.V[t[1]], p), c = VecSub(m.V[t[2]], p);
    const double la = VecNorm(a), lb = VecNorm(b), lc = VecNorm(c);
    const double num = VecDot(a, VecCross(b, c));
    const double den = la * lb * lc + VecDot(a, b) * lc + VecDot(b, c) * la + VecDot(c, a) * lb;
    w += 2.0 * std::atan2(num, den);
  }
  return w / (4.0 * PI);
}

bool PointInMesh(const MeshWork& m, const Vec3& p) {
  if (p.x < m.lo.x || p.y < m.lo.y || p.z < m.lo.z || p.x > m.hi.x || p.y > m.hi.y || p.z > m.hi.z)
    return false;
  for (const Vec3& d : kRays) {
    int count;
    if (RayCrossings(m, p, d, count)) return count % 2 == 1;
  }
  return MeshWinding(m, p) > 0.5;
}

namespace {
// The distance of the segment from the surface where it is below limit; with anyBelow, the first
// such distance found (the caller only asks whether there is one).
double SegmentDistance(const MeshWork& m, const Vec3& a, const Vec3& b, double limit,
                       bool anyBelow) {
  // A box that the segment misses by more than the best so far (or the limit), even grown by
  // that much along every axis, cannot hold a nearer triangle that matters.
  const Ray ray = MakeRay(a, VecSub(b, a), 1.0);
  const double dd = VecDot(ray.d, ray.d);
  const double invDd = dd > 0.0 ? 1.0 / dd : 0.0;
  double best2 = limit * limit;
  double bestNow = std::sqrt(best2);  // its root, taken again only where best2 falls
  const Vec3 segLo{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
      segHi{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
  int stack[128];
  int top = 0;
  stack[top++] = 0;
  while (top) {
    const MeshNode& nd = m.nodes[stack[--top]];
    const double grow = bestNow;
    // The segment's own box first: comparisons only, and most boxes fail it.
    bool apart = false;
    for (int k = 0; k < 3 && !apart; k++)
      apart = segLo[k] - grow > nd.hi[k] || segHi[k] + grow < nd.lo[k];
    if (apart || !MeetsBox(nd, grow, ray)) continue;
    if (nd.count == 0) {
      stack[top++] = nd.left;
      stack[top++] = nd.right;
      continue;
    }
    for (int i = nd.first; i < nd.first + nd.count; i++) {
      const int k = m.order[i];
      const std::array<int, 3>& t = m.T[k];
      // Both ends on one side of the triangle's plane, farther than the best: no nearer. A link
      // lying along the surface passes over most triangles so.
      const double sa = VecDot(m.N[k], VecSub(a, m.V[t[0]])),
                   sb = VecDot(m.N[k], VecSub(b, m.V[t[0]]));
      if ((sa > grow && sb > grow) || (sa < -grow && sb < -grow)) continue;
      // Nor a triangle whose ball lies farther off.
      const Vec3 w = VecSub(m.TC[k], a);
      const double u = dd > 0.0 ? std::clamp(VecDot(w, ray.d) * invDd, 0.0, 1.0) : 0.0;
      const Vec3 off = VecSub(w, VecScale(u, ray.d));
      const double reach = grow + m.TR[k] * (1.0 + 1e-12);
      const double off2 = VecDot(off, off);
      if (off2 > reach * reach) continue;
      // Nor one whose corners all lie beyond grow along the way from the segment to its
      // centroid: that axis separates them. A triangle flat across it, as along a link lying
      // on the surface, is passed over so; the ball above is too round for that.
      if (off2 > grow * grow) {
        // lo / |off| beyond g, by squares.
        const Vec3 foot = VecAdd(a, VecScale(u, ray.d));
        double lo = VecDot(VecSub(m.V[t[0]], foot), off);
        lo = std::min(lo, VecDot(VecSub(m.V[t[1]], foot), off));
        lo = std::min(lo, VecDot(VecSub(m.V[t[2]], foot), off));
        const double g = grow * (1.0 + 1e-12) + 1e-12;
        if (lo > 0.0 && lo * lo > g * g * off2) continue;
      }
      const double d2 = SegTri2(a, b, m.V[t[0]], m.V[t[1]], m.V[t[2]]);
      if (d2 < best2) {
        best2 = d2;
        bestNow = std::sqrt(best2);
      }
      if (anyBelow && best2 < limit * limit) return std::sqrt(best2);
    }
  }
  return std::sqrt(best2);
}
}  // namespace

double SegmentMeshDistance(const MeshWork& m, const Vec3& a, const Vec3& b, double limit) {
  return SegmentDistance(m, a, b, limit, false);
}

bool ElementInMesh(const MeshWork& m, const Vec3& rwG, const Mat3& EwG, const FingerElement& e,
                   double depth, char* jointIn) {
  const double r = e.radius - depth;
  if (r <= 0.0) return false;
  const Vec3 a = MatTVec(EwG, VecSub(e.joint, rwG));
  const Vec3 dir = MatTVec(EwG, e.dir);
  const Vec3 b = VecAdd(a, VecScale(e.length, dir));
  // Away from the bounding sphere: apart.
  {
    const double t = std::clamp(-VecDot(a, dir), 0.0, e.length);
    if (VecNorm(VecAdd(a, VecScale(t, dir))) > m.radius + e.radius) return false;
  }
  // The eroded element crosses the surface, or lies wholly on one side of it: the side of its
  // joint end, which stays put while the link turns.
  if (SegmentDistance(m, a, b, r, true) < r) return true;
  if (!jointIn) return PointInMesh(m, b);
  if (!*jointIn) *jointIn = PointInMesh(m, a) ? 'y' : 'n';
  return *jointIn == 'y';
}

bool PlateInMesh(const MeshWork& m, const Vec3& rwG, const Mat3& EwG, const Vec3& c, const Vec3& u,
                 const Vec3& v, double hu, double hv, double depth) {
  // In the mesh's frame; n the plate's normal.
  const Vec3 o = MatTVec(EwG, VecSub(c, rwG));
  const Vec3 U = MatTVec(EwG, u), W = MatTVec(EwG, v), n = VecCross(U, W);
  if (std::fabs(VecDot(o, n)) > m.radius) return false;  // the plane misses the bounding ball
  const double du = hu - depth, dv = hv - depth;
  if (du <= 0.0 || dv <= 0.0) return false;
  // The plate's box, for the hierarchy.
  Vec3 lo = o, hi = o;
  for (int i = 0; i < 3; i++) {
    const double r = std::fabs(U[i]) * hu + std::fabs(W[i]) * hv + depth;
    lo[i] -= r;
    hi[i] += r;
  }
  int stack[128];
  int top = 0;
  stack[top++] = 0;
  while (top) {
    const MeshNode& nd = m.nodes[stack[--top]];
    bool apart = false;
    for (int i = 0; i < 3; i++) apart = apart || nd.lo[i] > hi[i] || nd.hi[i] < lo[i];
    if (apart) continue;
    if (nd.count == 0) {
      stack[top++] = nd.left;
      stack[top++] = nd.right;
      continue;
    }
    for (int i = nd.first; i < nd.first + nd.count; i++) {
      const std::array<int, 3>& t = m.T[m.order[i]];
      double h[3];
      for (int j = 0; j < 3; j++) h[j] = VecDot(n, VecSub(m.V[t[j]], o));
      if (!(std::max({h[0], h[1], h[2]}) > depth && std::min({h[0], h[1], h[2]}) < -depth))
        continue;  // touching or lying in the plane, or on one side
      // The piece of the triangle in the plane: the two points where its edges cross it.
      Vec3 cut[2];
      int k = 0;
      for (int j = 0; j < 3 && k < 2; j++) {
        const int j2 = (j + 1) % 3;
        if ((h[j] < 0.0) == (h[j2] < 0.0)) continue;
        const double s = h[j] / (h[j] - h[j2]);
        const Vec3 p = VecAdd(m.V[t[j]], VecScale(s, VecSub(m.V[t[j2]], m.V[t[j]])));
        cut[k++] = {VecDot(VecSub(p, o), U), VecDot(VecSub(p, o), W), 0.0};
      }
      if (k < 2) continue;
      // Clipped to the plate shrunk by depth (Liang-Barsky on the two axes).
      double t0 = 0.0, t1 = 1.0;
      const double dx = cut[1].x - cut[0].x, dy = cut[1].y - cut[0].y;
      const double pq[4][2] = {
          {-dx, cut[0].x + du}, {dx, du - cut[0].x}, {-dy, cut[0].y + dv}, {dy, dv - cut[0].y}};
      bool out = false;
      for (const auto& e : pq) {
        if (e[0] == 0.0) {
          if (e[1] < 0.0) out = true;
          continue;
        }
        const double r = e[1] / e[0];
        if (e[0] < 0.0)
          t0 = std::max(t0, r);
        else
          t1 = std::min(t1, r);
      }
      if (!out && t0 <= t1) return true;
    }
  }
  // The surface does not cross it: the plate lies wholly inside or wholly outside, or touches
  // the surface. Any of its points clear of the surface tells which.
  const double at[5][2] = {{0, 0}, {0.5, 0.5}, {-0.5, 0.5}, {0.5, -0.5}, {-0.5, -0.5}};
  for (const auto& f : at) {
    const Vec3 p = VecAdd(o, VecAdd(VecScale(f[0] * du, U), VecScale(f[1] * dv, W)));
    if (SegmentDistance(m, p, p, depth, true) >= depth) return PointInMesh(m, p);
  }
  return false;
}

// ---- the work model's questions about the mesh work

namespace {
bool mesh_ElementIn(const FingerElement& e, const WorkState& w, double depth) {
  return WorkMesh && ElementInMesh(*WorkMesh, w.rwG, w.EwG, e, depth);
}
bool mesh_PointIn(const Vec3& pWork) {
  return WorkMesh && PointInMesh(*WorkMesh, pWork);
}
bool mesh_PlateIn(const Vec3& c, const Vec3& u, const Vec3& v, double hu, double hv,
                  const WorkState& w, double depth) {
  return WorkMesh && PlateInMesh(*WorkMesh, w.rwG, w.EwG, c, u, v, hu, hv, depth);
}
}  // namespace

void set_WorkMesh(const MeshWork* m) {
  WorkMesh = m;
  set_MeshInsideHooks(m ? mesh_ElementIn : nullptr, m ? mesh_PointIn : nullptr);
  set_MeshPlateHook(m ? mesh_PlateIn : nullptr);
  Work.rMesh = m ? m->radius : 0.0;
}

void MeshDefaultPose(const MeshWork& m, Vec3& rwG, Mat3& EwG) {
  rwG = {-0.5 * (m.lo.x + m.hi.x), 10.0 - m.lo.y, -0.5 * (m.lo.z + m.hi.z)};
  EwG = MatIdentity();
}

}  // namespace gs

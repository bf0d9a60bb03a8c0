// Building the mesh record: weld, check, orient outward, centre, and the hierarchy.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "mesh/mesh.h"

namespace gs {

namespace {

// The arguments reach snprintf as a, then b, so a format must use its %lld before its
// floating-point field. Returning the code lets a caller report and leave in one statement.
int fail(std::string& message, int code, const char* fmt, long long a = 0, double b = 0.0) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  message = buf;
  return code;
}

// Vertices at the same position are one: files that list every triangle's corners (STL) share
// none. Only exact duplicates are welded; near ones would move the surface.
struct PosKey {
  double x, y, z;
  bool operator==(const PosKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct PosHash {
  size_t operator()(const PosKey& k) const {
    uint64_t h[3];
    std::memcpy(&h[0], &k.x, 8);
    std::memcpy(&h[1], &k.y, 8);
    std::memcpy(&h[2], &k.z, 8);
    return size_t((h[0] * 0x9E3779B97F4A7C15ull) ^ (h[1] * 0xC2B2AE3D27D4EB4Full) ^
                  (h[2] * 0x165667B19E3779F9ull));
  }
};

// The hierarchy: median split along the longest axis of the centroids' box.
void build_Nodes(MeshWork& m) {
  // Works on ranges of m.order: each node owns one contiguous range, and splitting only rearranges
  // indices inside it, so the ranges of finished leaves stay valid.
  const int nt = static_cast<int>(m.T.size());
  std::vector<Vec3> lo(nt), hi(nt), c(nt);
  for (int t = 0; t < nt; t++) {
    const Vec3 &a = m.V[m.T[t][0]], &b = m.V[m.T[t][1]], &d = m.V[m.T[t][2]];
    lo[t] = {std::min({a.x, b.x, d.x}), std::min({a.y, b.y, d.y}), std::min({a.z, b.z, d.z})};
    hi[t] = {std::max({a.x, b.x, d.x}), std::max({a.y, b.y, d.y}), std::max({a.z, b.z, d.z})};
    c[t] = VecScale(0.5, VecAdd(lo[t], hi[t]));
  }
  m.order.resize(nt);
  for (int t = 0; t < nt; t++) m.order[t] = t;
  m.nodes.clear();
  // Only an estimate: ten triangles make seven nodes (halves of 5, then 2 and 3) where six are
  // reserved, so the vector can still grow.
  m.nodes.reserve(2 * (nt / 4 + 1));
  constexpr int kLeaf = 4;
  struct Job {
    int node, first, count;
  };
  std::vector<Job> stack;
  m.nodes.push_back({});
  stack.push_back({0, 0, nt});
  while (!stack.empty()) {
    const Job j = stack.back();
    stack.pop_back();
    // Needs a range that is not empty. The root has at least one triangle because build_Mesh
    // refuses an empty mesh, and a range is split only from five triangles up.
    Vec3 blo = lo[m.order[j.first]], bhi = hi[m.order[j.first]];
    Vec3 clo = c[m.order[j.first]], chi = clo;
    for (int i = j.first; i < j.first + j.count; i++) {
      const int t = m.order[i];
      for (int k = 0; k < 3; k++) {
        blo[k] = std::min(blo[k], lo[t][k]);
        bhi[k] = std::max(bhi[k], hi[t][k]);
        clo[k] = std::min(clo[k], c[t][k]);
        chi[k] = std::max(chi[k], c[t][k]);
      }
    }
    // This reference holds only until the children are pushed below.
    MeshNode& nd = m.nodes[j.node];
    nd.lo = blo;
    nd.hi = bhi;
    if (j.count <= kLeaf) {
      nd.first = j.first;
      nd.count = j.count;
      nd.left = nd.right = -1;
      continue;
    }
    int axis = 0;
    for (int k = 1; k < 3; k++)
      if (chi[k] - clo[k] > chi[axis] - clo[axis]) axis = k;
    const int half = j.count / 2;
    // Puts the smaller centroids in front without a full sort. Splitting by count rather than by
    // position keeps both halves filled even when centroids coincide, so the loop ends; the
    // children's boxes may overlap.
    std::nth_element(m.order.begin() + j.first, m.order.begin() + j.first + half,
                     m.order.begin() + j.first + j.count,
                     [&](int a, int b) { return c[a][axis] < c[b][axis]; });
    const int left = static_cast<int>(m.nodes.size());
    m.nodes.push_back({});
    m.nodes.push_back({});
    MeshNode& nd2 = m.nodes[j.node];  // the push may have moved it
    nd2.left = left;
    nd2.right = left + 1;
    nd2.first = 0;
    nd2.count = 0;
    // The two ranges are disjoint, so the order in which the jobs are taken does not affect the
    // result.
    stack.push_back({left, j.first, half});
    stack.push_back({left + 1, j.first + half, j.count - half});
  }
}

}  // namespace

// The steps build on each other: welding gives shared vertices, these give edges, edges give the
// orientation, and the orientation gives volume and normals. A failure returns at once and leaves
// m partly written, so the record is usable only after meshOK.
int build_Mesh(const std::vector<Vec3>& Vin, const std::vector<std::array<int, 3>>& Tin,
               double scale, MeshWork& m, std::string& message) {
  message.clear();
  if (Tin.empty()) return fail(message, meshEmpty, "mesh has no triangles");
  // Checked on the size_t before the count is narrowed to int.
  if (Tin.size() > static_cast<size_t>(kMaxMeshTriangles))
    return fail(message, meshTooLarge, "mesh has %lld triangles, more than the %.0f allowed",
                static_cast<long long>(Tin.size()), double(kMaxMeshTriangles));
  // Written as a negated comparison so that a NaN is refused too; isfinite then catches infinity.
  if (!(scale > 0.0) || !std::isfinite(scale))
    return fail(message, meshUnreadable, "mesh scale must be a positive number");
  const int nv0 = static_cast<int>(Vin.size());
  for (const Vec3& p : Vin)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
      return fail(message, meshUnreadable, "mesh has a vertex that is not a finite number");

  // ---- weld
  std::unordered_map<PosKey, int, PosHash> at;
  at.reserve(Vin.size());
  std::vector<int> remap(nv0);
  m.V.clear();
  for (int i = 0; i < nv0; i++) {
    const Vec3 p = VecScale(scale, Vin[i]);
    // emplace inserts only a new position; for a known one it returns the entry with the earlier
    // index, which remap then takes.
    auto it = at.emplace(PosKey{p.x, p.y, p.z}, static_cast<int>(m.V.size()));
    if (it.second) m.V.push_back(p);
    remap[i] = it.first->second;
  }
  m.T.resize(Tin.size());
  for (size_t t = 0; t < Tin.size(); t++)
    for (int k = 0; k < 3; k++) {
      const int v = Tin[t][k];
      if (v < 0 || v >= nv0)
        return fail(message, meshUnreadable, "mesh triangle %lld names a vertex it does not have",
                    static_cast<long long>(t));
      m.T[t][k] = remap[v];
    }
  // V has a first vertex from here on: there is at least one triangle, and its corners passed the
  // range check.
  const int nv = static_cast<int>(m.V.size()), nt = static_cast<int>(m.T.size());

  // ---- degenerate triangles
  Vec3 lo = m.V[0], hi = m.V[0];
  for (const Vec3& p : m.V)
    for (int k = 0; k < 3; k++) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  // Areas are compared with the squared diagonal, so the verdict does not depend on the units.
  // With a diagonal of 100 mm the limit is 1e-14 * 10000 = 1e-10 mm^2.
  const double diag2 = VecDot(VecSub(hi, lo), VecSub(hi, lo));
  long long degenerate = 0;
  m.N.resize(nt);
  for (int t = 0; t < nt; t++) {
    const Vec3 &a = m.V[m.T[t][0]], &b = m.V[m.T[t][1]], &c = m.V[m.T[t][2]];
    const Vec3 n = VecCross(VecSub(b, a), VecSub(c, a));
    const double area = 0.5 * VecNorm(n);
    // Welding can give a triangle the same corner twice; the negated comparison also rejects an
    // area that is NaN.
    if (m.T[t][0] == m.T[t][1] || m.T[t][1] == m.T[t][2] || m.T[t][0] == m.T[t][2] ||
        !(area > kDegenerateArea * diag2))
      degenerate++;
  }
  if (degenerate)
    return fail(message, meshDegenerate,
                "mesh has %lld degenerate triangles (area below %g of the bounding box diagonal "
                "squared)",
                degenerate, kDegenerateArea);

  // ---- edges: each must have exactly two triangles
  std::unordered_map<uint64_t, int> edgeAt;
  // In a closed mesh each triangle has three edges and each edge two triangles, hence 3 nt / 2
  // edges.
  edgeAt.reserve(3 * static_cast<size_t>(nt) / 2 + 1);
  m.E.clear();
  m.TE.resize(nt);
  std::vector<int> uses;
  long long nonManifold = 0;
  for (int t = 0; t < nt; t++)
    for (int j = 0; j < 3; j++) {
      int a = m.T[t][j], b = m.T[t][(j + 1) % 3];
      // Sorting the ends gives both directions of travel one key: 7 to 2 and 2 to 7 both become
      // (2, 7).
      if (a > b) std::swap(a, b);
      const uint64_t key = (uint64_t(a) << 32) | uint64_t(b);
      auto it = edgeAt.emplace(key, static_cast<int>(m.E.size()));
      if (it.second) {
        m.E.push_back(MeshEdge{{a, b}, {t, -1}});
        uses.push_back(1);
      } else {
        const int e = it.first->second;
        if (uses[e] == 1) m.E[e].t[1] = t;
        // Testing for exactly 3 counts an overused edge once, however many more triangles share
        // it.
        if (++uses[e] == 3) nonManifold++;
      }
      m.TE[t][j] = it.first->second;
    }
  long long open = 0;
  for (int u : uses)
    if (u == 1) open++;
  if (nonManifold)
    return fail(message, meshNonManifold,
                "mesh has %lld non-manifold edges (shared by more than two triangles)",
                nonManifold);
  // Past this point both entries of every edge's t are valid triangles, which the walk over
  // neighbours below relies on.
  if (open) return fail(message, meshOpen, "mesh is not closed: %lld open edges", open);

  // ---- orientation: neighbours must run through their shared edge in opposite directions.
  // Each connected part is made consistent from its first triangle, then turned outward.
  auto runs = [&](int t, int a, int b) {  // does triangle t run from a to b?
    for (int j = 0; j < 3; j++)
      if (m.T[t][j] == a && m.T[t][(j + 1) % 3] == b) return true;
    return false;
  };
  std::vector<int> part(nt, -1);
  std::vector<int> queue;
  int nParts = 0;
  m.flipped = 0;
  std::vector<char> turned(nt, 0);
  auto turn = [&](int t) {
    // Swapping two corners reverses the direction of travel and so the normal. TE has to follow,
    // because its entry j must stay the edge from corner j to corner j + 1.
    std::swap(m.T[t][1], m.T[t][2]);
    const std::array<int, 3> te = m.TE[t];
    m.TE[t] = {te[2], te[1], te[0]};  // (T0 T2), (T2 T1), (T1 T0) after the swap
    // A toggle, not a flag: a triangle turned here for consistency and again with its whole part
    // is back in its given order and does not count as flipped.
    turned[t] ^= 1;
  };
  for (int seed = 0; seed < nt; seed++) {
    if (part[seed] >= 0) continue;
    part[seed] = nParts;
    queue.assign(1, seed);
    // The queue grows while it is walked, so its size is read anew on each pass; this spreads from
    // the seed over the whole connected part.
    for (size_t qi = 0; qi < queue.size(); qi++) {
      const int t = queue[qi];
      for (int j = 0; j < 3; j++) {
        const MeshEdge& e = m.E[m.TE[t][j]];
        const int o = e.t[0] == t ? e.t[1] : e.t[0];
        const int a = m.T[t][j], b = m.T[t][(j + 1) % 3];
        // If t runs from a to b, a consistent neighbour runs from b to a.
        const bool agree = runs(o, b, a);
        if (part[o] < 0) {
          part[o] = nParts;
          if (!agree) turn(o);
          queue.push_back(o);
        } else if (!agree) {
          // The neighbour already has its place in this part, so turning it now would break its
          // agreement with the triangle that fixed it.
          return fail(message, meshOrientation,
                      "mesh cannot be oriented consistently (a one-sided surface)");
        }
      }
    }
    nParts++;
  }

  // ---- volume and centroid, part by part; a part enclosing negative volume is inward
  std::vector<double> vol(nParts, 0.0);
  for (int t = 0; t < nt; t++) {
    const Vec3 &a = m.V[m.T[t][0]], &b = m.V[m.T[t][1]], &c = m.V[m.T[t][2]];
    // Signed volume of the tetrahedron from the origin to the triangle. Over a closed,
    // consistently oriented part the sum does not depend on where the origin lies, and its sign
    // tells which way the part faces.
    vol[part[t]] += VecDot(a, VecCross(b, c)) / 6.0;
  }
  for (int t = 0; t < nt; t++)
    if (vol[part[t]] < 0.0) turn(t);
  // Counted only after both rounds of turning, when the toggles are final.
  for (int t = 0; t < nt; t++) m.flipped += turned[t];
  double volume = 0.0;
  Vec3 moment{};
  // Relative to a corner of the box, so that far-off coordinates lose no digits.
  for (int t = 0; t < nt; t++) {
    const Vec3 a = VecSub(m.V[m.T[t][0]], lo), b = VecSub(m.V[m.T[t][1]], lo),
               c = VecSub(m.V[m.T[t][2]], lo);
    const double v = VecDot(a, VecCross(b, c)) / 6.0;
    volume += v;
    // The tetrahedron's fourth corner is lo, the origin here, so its centroid is (a + b + c) / 4,
    // weighted by v. For the corner tetrahedron with unit legs only the slanted face counts: v =
    // 1/6, moment 1/24 per axis, centroid 1/4.
    moment = VecAdd(moment, VecScale(v / 4.0, VecAdd(a, VecAdd(b, c))));
  }
  // The limit grows with the cube of the diagonal, as volume does. It also guards the division by
  // volume below.
  if (!(volume > kDegenerateArea * diag2 * std::sqrt(diag2)))
    return fail(message, meshNoVolume, "mesh encloses no volume");
  m.volume = volume;
  m.shift = VecAdd(lo, VecScale(1.0 / volume, moment));
  // Boxes, radius, centroids and hierarchy are taken from the moved vertices, so they have to be
  // computed after this.
  for (Vec3& p : m.V) p = VecSub(p, m.shift);

  // ---- what the searches need
  m.lo = m.hi = m.V[0];
  m.radius = 0.0;
  for (const Vec3& p : m.V) {
    for (int k = 0; k < 3; k++) {
      m.lo[k] = std::min(m.lo[k], p[k]);
      m.hi[k] = std::max(m.hi[k], p[k]);
    }
    m.radius = std::max(m.radius, VecNorm(p));
  }
  for (int t = 0; t < nt; t++) {
    const Vec3 &a = m.V[m.T[t][0]], &b = m.V[m.T[t][1]], &c = m.V[m.T[t][2]];
    // Normals wait until the turning is done, since a swap of corners reverses them; the area
    // check above ensures a length to divide by.
    m.N[t] = VecUnit(VecCross(VecSub(b, a), VecSub(c, a)));
  }
  m.TC.resize(nt);
  m.TR.resize(nt);
  for (int t = 0; t < nt; t++) {
    const Vec3 &a = m.V[m.T[t][0]], &b = m.V[m.T[t][1]], &c = m.V[m.T[t][2]];
    m.TC[t] = VecScale(1.0 / 3.0, VecAdd(a, VecAdd(b, c)));
    // The triangle lies within TR of TC, so its distance from a point is at least the point's
    // distance from TC less TR.
    m.TR[t] = std::max({VecDist(a, m.TC[t]), VecDist(b, m.TC[t]), VecDist(c, m.TC[t])});
  }
  m.featureE.resize(m.E.size());
  // The dot product is the cosine between the two normals: a cuboid's right-angled edge gives 0
  // and is a crease, a face diagonal gives 1 and is flat.
  for (size_t e = 0; e < m.E.size(); e++)
    m.featureE[e] = VecDot(m.N[m.E[e].t[0]], m.N[m.E[e].t[1]]) > 1.0 - kFlatEdge ? 'n' : 'y';
  // Counts are stored one slot late, so the running sum turns them into start positions. A
  // tetrahedron, with three triangles at each vertex, gives 0, 3, 6, 9, 12.
  m.VTfirst.assign(nv + 1, 0);
  for (int t = 0; t < nt; t++)
    for (int k = 0; k < 3; k++) m.VTfirst[m.T[t][k] + 1]++;
  for (int v = 0; v < nv; v++) m.VTfirst[v + 1] += m.VTfirst[v];
  m.VT.resize(3 * static_cast<size_t>(nt));
  {
    // A copy serves as the moving write positions, because VTfirst itself must keep the starts.
    std::vector<int> fill(m.VTfirst.begin(), m.VTfirst.end() - 1);
    for (int t = 0; t < nt; t++)
      for (int k = 0; k < 3; k++) m.VT[fill[m.T[t][k]]++] = t;
  }
  m.featureV.assign(nv, 'n');
  for (int v = 0; v < nv; v++) {
    const Vec3& n0 = m.N[m.VT[m.VTfirst[v]]];
    for (int i = m.VTfirst[v] + 1; i < m.VTfirst[v + 1]; i++)
      if (VecDot(n0, m.N[m.VT[i]]) <= 1.0 - kFlatEdge) m.featureV[v] = 'y';
  }
  build_Nodes(m);
  m.scale = scale;
  return meshOK;
}

}  // namespace gs

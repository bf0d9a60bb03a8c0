// The hull facet nearest the origin by a lean expanding polytope of simplicial facets
// in flat arrays; Qhull's expansion takes over at the first degenerate step.
#include <cmath>
#include <cstdint>
#include <vector>
#include <cstdio>
#include <cstdlib>
#define DBG(c) do { if (std::getenv("GSDBG")) std::fprintf(stderr, "fail %d\n", c); } while (0)

#include "quality/hull_detail.h"
#include "quality/quality.h"

namespace gs {

namespace {

constexpr int kDim = kWrenchDim;
constexpr int kSimplex = kWrenchSimplex;
constexpr int kPlane = kDim + 1;  // normal, then offset: normal.x + offset = 0

// A point within this of a facet's plane (times the set's size) is neither above nor
// below it: a degenerate step. No wider than kOnFacet, so a support point that does not
// settle the nearest facet is always plainly beyond it.
constexpr double kSide = kOnFacet;
// A new plane must pass its own vertices this closely (times the size); rounding of
// a 6-D plane through points of that size stays well inside it.
constexpr double kPlaneFit = 1e-14;
// A facet whose vertices leave a direction narrower than this (times the size) has
// no plane of its own.
constexpr double kRank = 1e-9;
// Vertex indices of a ridge packed into one key; 10 bits hold every wrench index.
constexpr int kKeyBits = 10;
static_assert((1 << kKeyBits) >= kQualityEdgesMax * 9, "a wrench index must fit its key bits");

double Dot(const double* a, const double* b) {
  double s = 0.0;
  for (int k = 0; k < kDim; k++) s += a[k] * b[k];
  return s;
}

double Side(const double* plane, const double* x) {
  return Dot(plane, x) + plane[kDim];
}

// The polytope: facet f has the ascending wrench indices vert[6f..6f+5], the facet
// across the ridge opposite vert[6f+k] at nbr[6f+k], and its plane at plane[7f..7f+6],
// the normal a unit vector pointing out. Kept per thread and reused between calls.
struct Polytope {
  std::vector<int> vert, nbr;
  std::vector<double> plane;
  std::vector<unsigned char> alive;
  std::vector<int> spare;  // dead facets to reuse
  std::vector<int> seen;   // step at which a facet was last measured against the point
  std::vector<double> side;
  std::vector<unsigned char> visible;
  std::vector<unsigned char> in;  // in[i]: wrench i is a vertex
  // One step's work lists.
  std::vector<int> stack, gone, horizon, fresh;
  std::vector<uint64_t> keys;
  std::vector<int> slots;
  const double* w = nullptr;
  double size = 0.0;
  double centre[kDim];  // inside every polytope grown from the start simplex

  int Add() {
    int f;
    if (!spare.empty()) {
      f = spare.back();
      spare.pop_back();
    } else {
      f = static_cast<int>(alive.size());
      vert.resize(vert.size() + kDim);
      nbr.resize(nbr.size() + kDim);
      plane.resize(plane.size() + kPlane);
      alive.push_back(0);
      seen.push_back(0);
      side.push_back(0.0);
      visible.push_back(0);
    }
    alive[f] = 1;
    seen[f] = 0;
    return f;
  }

  void Clear(int nw) {
    vert.clear(), nbr.clear(), plane.clear(), alive.clear(), spare.clear();
    seen.clear(), side.clear(), visible.clear();
    in.assign(nw, 0);
  }
};

// The plane through a facet's six vertices from an orthogonal (Householder) basis of
// their differences, oriented away from the centre; false when they span less than 5-D.
bool PlaneFromVertices(const Polytope& p, const int* v, double* plane) {
  double a[kDim - 1][kDim];  // the differences, one a row, reduced in place
  const double* x0 = p.w + kDim * v[0];
  for (int r = 0; r < kDim - 1; r++)
    for (int k = 0; k < kDim; k++) a[r][k] = p.w[kDim * v[r + 1] + k] - x0[k];
  double h[kDim - 1][kDim];  // the reflections' vectors
  for (int r = 0; r < kDim - 1; r++) {
    double len = 0.0;
    for (int k = r; k < kDim; k++) len += a[r][k] * a[r][k];
    len = std::sqrt(len);
    if (len <= kRank * p.size) return false;
    double alpha = a[r][r] > 0 ? -len : len;
    for (int k = 0; k < kDim; k++) h[r][k] = k < r ? 0.0 : a[r][k];
    h[r][r] -= alpha;
    double hh = Dot(h[r], h[r]);
    for (int s = r; s < kDim - 1; s++) {
      double c = 2.0 * Dot(h[r], a[s]) / hh;
      for (int k = r; k < kDim; k++) a[s][k] -= c * h[r][k];
    }
  }
  // The last axis of the reflected frame is orthogonal to every difference.
  double n[kDim] = {0, 0, 0, 0, 0, 1};
  for (int r = kDim - 2; r >= 0; r--) {
    double c = 2.0 * Dot(h[r], n) / Dot(h[r], h[r]);
    for (int k = r; k < kDim; k++) n[k] -= c * h[r][k];
  }
  double len = std::sqrt(Dot(n, n));
  double off = 0.0;
  for (int k = 0; k < kDim; k++) n[k] /= len;
  for (int i = 0; i < kDim; i++) off -= Dot(n, p.w + kDim * v[i]) / kDim;
  double sign = Dot(n, p.centre) + off > 0 ? -1.0 : 1.0;
  for (int k = 0; k < kDim; k++) plane[k] = sign * n[k];
  plane[kDim] = sign * off;
  return true;
}

// A plane passes its vertices and keeps the centre plainly inside.
bool PlaneHolds(const Polytope& p, const int* v, const double* plane) {
  for (int i = 0; i < kDim; i++)
    if (std::fabs(Side(plane, p.w + kDim * v[i])) > kPlaneFit * p.size) return false;
  return Side(plane, p.centre) < -kSide * p.size;
}

// The seven facets of the start simplex; false when one has no sound plane.
bool StartSimplex(Polytope& p, const int simplex[kSimplex]) {
  int s[kSimplex];
  for (int i = 0; i < kSimplex; i++) s[i] = simplex[i];
  for (int i = 1; i < kSimplex; i++)  // ascending, so facets list their vertices in order
    for (int j = i; j > 0 && s[j - 1] > s[j]; j--) std::swap(s[j - 1], s[j]);
  for (int k = 0; k < kDim; k++) {
    p.centre[k] = 0.0;
    for (int i = 0; i < kSimplex; i++) p.centre[k] += p.w[kDim * s[i] + k] / kSimplex;
  }
  for (int i = 0; i < kSimplex; i++) p.in[s[i]] = 1;
  // Facet i leaves out vertex i; the facet across its ridge without vertex j is facet j.
  for (int i = 0; i < kSimplex; i++) {
    int f = p.Add();
    for (int j = 0, k = 0; j < kSimplex; j++) {
      if (j == i) continue;
      p.vert[kDim * f + k] = s[j];
      p.nbr[kDim * f + k] = j;
      k++;
    }
    if (!PlaneFromVertices(p, &p.vert[kDim * f], &p.plane[kPlane * f])) return false;
    if (!PlaneHolds(p, &p.vert[kDim * f], &p.plane[kPlane * f])) return false;
  }
  return true;
}

// The four vertices of facet f other than those in slots a and b, packed; together
// with the new point they name a ridge that two new facets share.
uint64_t RidgeKey(const Polytope& p, int f, int a, int b) {
  uint64_t key = 0;
  for (int k = 0; k < kDim; k++)
    if (k != a && k != b) key = (key << kKeyBits) | static_cast<uint64_t>(p.vert[kDim * f + k]);
  return key;
}

// Adds wrench j, beyond facet f: the facets it sees go, and each ridge on the rim of
// that region gains a facet through j. False at a degenerate step.
bool AddPoint(Polytope& p, int j, int f, int step) {
  const double* x = p.w + kDim * j;
  const double band = kSide * p.size;
  // The visible region, grown from f over the neighbours the point lies above.
  p.stack.assign(1, f);
  p.gone.assign(1, f);
  p.horizon.clear();
  p.seen[f] = step;
  p.side[f] = Side(&p.plane[kPlane * f], x);
  p.visible[f] = 1;
  while (!p.stack.empty()) {
    int g = p.stack.back();
    p.stack.pop_back();
    for (int k = 0; k < kDim; k++) {
      int e = p.nbr[kDim * g + k];
      if (p.seen[e] != step) {
        p.seen[e] = step;
        p.side[e] = Side(&p.plane[kPlane * e], x);
        // A point on a facet's plane leaves it: the new facet beside it is coplanar.
        p.visible[e] = p.side[e] > band;
        if (p.visible[e]) p.stack.push_back(e), p.gone.push_back(e);
      }
      if (!p.visible[e]) {
        p.horizon.push_back(g);
        p.horizon.push_back(k);
      }
    }
  }

  // One new facet per rim ridge: the ridge and the point, across it the facet kept.
  p.fresh.clear();
  const int rim = static_cast<int>(p.horizon.size()) / 2;
  for (int r = 0; r < rim; r++) {
    int g = p.horizon[2 * r], k = p.horizon[2 * r + 1];
    int e = p.nbr[kDim * g + k];
    int n = p.Add();
    p.fresh.push_back(n);
    // Ridge vertices in order with j in its place.
    int* v = &p.vert[kDim * n];
    int m = 0;
    bool placed = false;
    for (int i = 0; i < kDim; i++) {
      if (i == k) continue;
      int u = p.vert[kDim * g + i];
      if (!placed && j < u) v[m++] = j, placed = true;
      v[m++] = u;
    }
    if (!placed) v[m++] = j;
    int at = 0;
    while (v[at] != j) at++;
    for (int i = 0; i < kDim; i++) p.nbr[kDim * n + i] = -1;
    p.nbr[kDim * n + at] = e;
    for (int i = 0; i < kDim; i++)
      if (p.nbr[kDim * e + i] == g) p.nbr[kDim * e + i] = n;
    // The new plane turns about the ridge from the kept facet's towards the seen one's.
    const double* pg = &p.plane[kPlane * g];
    const double* pe = &p.plane[kPlane * e];
    double* pn = &p.plane[kPlane * n];
    const double dg = p.side[g], de = p.side[e];
    double len = 0.0;
    for (int i = 0; i < kDim; i++) {
      pn[i] = dg * pe[i] - de * pg[i];
      len += pn[i] * pn[i];
    }
    len = std::sqrt(len);
    for (int i = 0; i < kDim; i++) pn[i] /= len;
    pn[kDim] = -Dot(pn, x);
    if (!PlaneHolds(p, v, pn) && !(PlaneFromVertices(p, v, pn) && PlaneHolds(p, v, pn)))
      return false;
  }

  // The seen facets go; their slots serve the next step.
  for (int g : p.gone) {
    p.alive[g] = 0;
    p.spare.push_back(g);
  }

  // New facets meet across ridges through the point: matched by their other four
  // vertices in a small open-addressed table; each key must turn up exactly twice.
  size_t cap = 16;
  while (cap < 4 * static_cast<size_t>(rim) * (kDim - 1)) cap *= 2;
  p.keys.assign(cap, 0);
  p.slots.assign(cap, -1);
  for (int n : p.fresh) {
    int at = 0;
    while (p.vert[kDim * n + at] != j) at++;
    for (int k = 0; k < kDim; k++) {
      if (k == at) continue;
      uint64_t key = RidgeKey(p, n, at, k) + 1;  // 0 marks an empty cell
      size_t c = (key * 0x9E3779B97F4A7C15ull) >> 40 & (cap - 1);
      while (p.keys[c] != 0 && p.keys[c] != key) c = (c + 1) & (cap - 1);
      if (p.keys[c] == 0) {
        p.keys[c] = key;
        p.slots[c] = kDim * n + k;
        continue;
      }
      int other = p.slots[c];
      if (other == -2) { DBG(3); return false; }  // a third facet on one ridge
      p.nbr[kDim * n + k] = other / kDim;
      p.nbr[other] = n;
      p.slots[c] = -2;
    }
  }
  for (int n : p.fresh)
    for (int k = 0; k < kDim; k++)
      if (p.nbr[kDim * n + k] < 0) { DBG(4); return false; }  // the rim did not close
  p.in[j] = 1;
  return true;
}

thread_local Polytope tPolytope;

}  // namespace

HullVerdict LeanNearestFacet(int nw, const double* w) {
  HullVerdict v;
  int simplex[kSimplex];
  double size;
  if (!ScreenWrenches(nw, w, simplex, size, v)) return v;
  Polytope& p = tPolytope;
  p.Clear(nw);
  p.w = w;
  p.size = size;
  v.attempts = 1;
  v.points = kSimplex;
  bool sound = StartSimplex(p, simplex);
  if (!sound) DBG(6);
  for (int step = 1; sound; step++) {
    int near = -1;
    double h = 0.0;
    const int facets = static_cast<int>(p.alive.size());
    for (int f = 0; f < facets; f++)
      if (p.alive[f] && (near < 0 || -p.plane[kPlane * f + kDim] < h))
        h = -p.plane[kPlane * f + kDim], near = f;
    int j = 0;
    double s = -1e300;
    for (int i = 0; i < nw; i++) {
      double d = Dot(&p.plane[kPlane * near], w + kDim * i);
      if (d > s) s = d, j = i;
    }
    if (s < -kStrictInside) {
      v.decided = true;
      v.reason = "origin outside the wrench hull";
      return v;
    }
    if (s - h <= kOnFacet * size) {
      v.decided = true;
      if (s > kStrictInside) {
        v.inside = true;
        v.epsilon = s;
      } else {
        v.reason = "origin on the wrench hull boundary";
      }
      return v;
    }
    // A vertex beyond a facet of its own polytope: the planes have drifted.
    if (p.in[j]) { DBG(5); break; }
    sound = AddPoint(p, j, near, step);
    if (sound) v.points++;
  }
  HullVerdict q = QhullNearestFacet(nw, w, simplex, size);
  q.attempts += 1;
  q.fallback = true;
  return q;
}

}  // namespace gs

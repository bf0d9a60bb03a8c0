// The hull facet nearest the origin by a lean expanding polytope of simplicial facets
// in flat arrays; Qhull's expansion takes over at the first degenerate step.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "quality/hull_detail.h"
#include "quality/quality.h"

namespace gs {

namespace {

constexpr int kDim = kWrenchDim;
constexpr int kSimplex = kWrenchSimplex;
constexpr int kPlane = kDim + 1;  // normal, then offset: normal.x + offset = 0

// A point within this of a facet's plane (times the set's size) counts as on it, and
// the facet stays: wrenches of one contact lie in a plane, so such points are common.
// No wider than kOnFacet, so a support point that does not settle the nearest facet is
// always plainly beyond it.
constexpr double kSide = kOnFacet;
// A new plane must pass its own vertices this closely (times the size); rounding of
// a 6-D plane through points of that size stays well inside it.
constexpr double kPlaneFit = 1e-14;
// A few roundings of a distance from a 6-D plane (times the size).
constexpr double kRound = 1e-15;
// A facet whose vertices leave a direction narrower than this (times the size) has
// no plane of its own.
constexpr double kRank = 1e-9;
// Vertex indices of a ridge packed into one key; 10 bits hold every wrench index.
constexpr int kKeyBits = 10;
static_assert((1 << kKeyBits) >= kQualityEdgesMax * 9, "a wrench index must fit its key bits");

double Side(const double* plane, const double* x) {
  return WrenchDot(plane, x) + plane[kDim];
}

constexpr double kDead = 1e300;  // the reach of a facet that is gone

// One simplicial facet: its wrench indices ascending, the facet across the ridge
// opposite each, and its plane, the normal a unit vector pointing out.
struct Facet {
  int vert[kDim];
  int nbr[kDim];
  double plane[kPlane];
  double fit;   // bound on its vertices' distances from the plane
  double side;  // of the point being added, once measured at step seen
  int seen;
  bool visible;
};

// The polytope and its scratch lists, kept per thread and reused between calls.
struct Polytope {
  std::vector<Facet> facets;
  std::vector<double> reach;      // origin's distance inside each facet's plane; huge when dead
  std::vector<int> spare;         // dead facets to reuse
  std::vector<unsigned char> in;  // in[i]: wrench i is a vertex
  // One step's work lists.
  std::vector<int> stack, gone, horizon, fresh;
  // Ridge keys, stamped in the top bits with a count of the steps this thread has
  // taken, and the facet slot that holds each.
  struct Cell {
    uint64_t key;
    int slot;
  };
  std::vector<Cell> cells;
  uint64_t steps = 0;
  const double* w = nullptr;
  double size = 0.0;
  double centre[kDim];  // inside every polytope grown from the start simplex

  int Add() {
    int f;
    if (!spare.empty()) {
      f = spare.back();
      spare.pop_back();
    } else {
      f = static_cast<int>(facets.size());
      facets.emplace_back();
      reach.push_back(kDead);
    }
    facets[f].seen = 0;
    return f;
  }

  void Clear(int nw) {
    facets.clear();
    reach.clear();
    spare.clear();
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
    double hh = WrenchDot(h[r], h[r]);
    for (int s = r; s < kDim - 1; s++) {
      double c = 2.0 * WrenchDot(h[r], a[s]) / hh;
      for (int k = r; k < kDim; k++) a[s][k] -= c * h[r][k];
    }
  }
  // The last axis of the reflected frame is orthogonal to every difference.
  double n[kDim] = {0, 0, 0, 0, 0, 1};
  for (int r = kDim - 2; r >= 0; r--) {
    double c = 2.0 * WrenchDot(h[r], n) / WrenchDot(h[r], h[r]);
    for (int k = r; k < kDim; k++) n[k] -= c * h[r][k];
  }
  double len = std::sqrt(WrenchDot(n, n));
  double off = 0.0;
  for (int k = 0; k < kDim; k++) n[k] /= len;
  for (int i = 0; i < kDim; i++) off -= WrenchDot(n, p.w + kDim * v[i]) / kDim;
  double sign = WrenchDot(n, p.centre) + off > 0 ? -1.0 : 1.0;
  for (int k = 0; k < kDim; k++) plane[k] = sign * n[k];
  plane[kDim] = sign * off;
  return true;
}

// A plane passes its vertices and keeps the centre plainly inside.
bool PlaneHolds(const Polytope& p, const Facet& f) {
  return f.fit <= kPlaneFit * p.size && Side(f.plane, p.centre) < -kSide * p.size;
}

// The facet's plane measured against its vertices.
bool MeasurePlane(const Polytope& p, Facet& f) {
  f.fit = 0.0;
  for (int i = 0; i < kDim; i++)
    f.fit = std::fmax(f.fit, std::fabs(Side(f.plane, p.w + kDim * f.vert[i])));
  return PlaneHolds(p, f);
}

// The plane from the facet's vertices, measured against them.
bool FitPlane(const Polytope& p, Facet& f) {
  return PlaneFromVertices(p, f.vert, f.plane) && MeasurePlane(p, f);
}

// The seven facets of the start simplex; false when one has no sound plane.
bool StartSimplex(Polytope& p, const int simplex[kSimplex]) {
  int s[kSimplex];
  for (int i = 0; i < kSimplex; i++) s[i] = simplex[i];
  std::sort(s, s + kSimplex);  // facets list their vertices in order
  for (int k = 0; k < kDim; k++) {
    p.centre[k] = 0.0;
    for (int i = 0; i < kSimplex; i++) p.centre[k] += p.w[kDim * s[i] + k] / kSimplex;
  }
  for (int i = 0; i < kSimplex; i++) p.in[s[i]] = 1;
  // Facet i leaves out vertex i; the facet across its ridge without vertex j is facet j.
  for (int i = 0; i < kSimplex; i++) {
    Facet& f = p.facets[p.Add()];
    for (int j = 0, k = 0; j < kSimplex; j++) {
      if (j == i) continue;
      f.vert[k] = s[j];
      f.nbr[k] = j;
      k++;
    }
    if (!FitPlane(p, f)) return false;
    p.reach[i] = -f.plane[kDim];
  }
  return true;
}

// The new facets meet across ridges through the new point, named by their other four
// vertices: matched in an open-addressed table whose cells carry the step, so that it
// needs no clearing. Each ridge must turn up exactly twice; false otherwise.
bool MatchNewFacets(Polytope& p, int j) {
  const size_t entries = p.fresh.size() * (kDim - 1);
  size_t cap = 64;
  while (cap < 4 * entries) cap *= 2;
  constexpr uint64_t kStampMax = uint64_t{1} << (64 - 4 * kKeyBits);
  if (p.cells.size() < cap || ++p.steps == kStampMax) {
    p.cells.assign(std::max(cap, p.cells.size()), Polytope::Cell{0, 0});
    p.steps = 1;
  }
  const size_t mask = cap - 1;
  const uint64_t stamp = p.steps << (4 * kKeyBits);
  for (int n : p.fresh) {
    Facet& f = p.facets[n];
    // The five vertices other than j packed; each ridge key drops one of them.
    uint64_t five = 0;
    int field[kDim];
    for (int k = 0, m = 0; k < kDim; k++) {
      if (f.vert[k] == j) {
        field[k] = -1;
        continue;
      }
      five = (five << kKeyBits) | static_cast<uint64_t>(f.vert[k]);
      field[k] = 4 - m++;
    }
    for (int k = 0; k < kDim; k++) {
      if (field[k] < 0) continue;
      const int low = kKeyBits * field[k];
      const uint64_t below = five & ((uint64_t{1} << low) - 1);
      const uint64_t key = stamp | (five >> (low + kKeyBits)) << low | below;
      size_t c = (key * 0x9E3779B97F4A7C15ull) >> 32 & mask;
      while (p.cells[c].key >= stamp && p.cells[c].key != key) c = (c + 1) & mask;
      Polytope::Cell& cell = p.cells[c];
      if (cell.key != key) {
        cell = {key, kDim * n + k};
        continue;
      }
      const int other = cell.slot;
      if (other < 0) return false;  // a third facet on one ridge
      f.nbr[k] = other / kDim;
      p.facets[other / kDim].nbr[other % kDim] = n;
      cell.slot = -1;
    }
  }
  for (int n : p.fresh)
    for (int k = 0; k < kDim; k++)
      if (p.facets[n].nbr[k] < 0) return false;  // the rim did not close
  return true;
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
  {
    Facet& F = p.facets[f];
    F.seen = step;
    F.side = Side(F.plane, x);
    F.visible = true;
  }
  while (!p.stack.empty()) {
    const int g = p.stack.back();
    p.stack.pop_back();
    for (int k = 0; k < kDim; k++) {
      const int e = p.facets[g].nbr[k];
      Facet& E = p.facets[e];
      if (E.seen != step) {
        E.seen = step;
        E.side = Side(E.plane, x);
        // A point on a facet's plane leaves it: the new facet beside it is coplanar.
        E.visible = E.side > band;
        if (E.visible) p.stack.push_back(e), p.gone.push_back(e);
      }
      if (!E.visible) {
        p.horizon.push_back(g);
        p.horizon.push_back(k);
      }
    }
  }

  // One new facet per rim ridge: the ridge and the point, across it the facet kept.
  p.fresh.clear();
  const int rim = static_cast<int>(p.horizon.size()) / 2;
  if (p.facets.size() + rim > p.facets.capacity()) p.facets.reserve(2 * (p.facets.size() + rim));
  for (int r = 0; r < rim; r++) {
    const int g = p.horizon[2 * r], k = p.horizon[2 * r + 1];
    const int n = p.Add();
    p.fresh.push_back(n);
    Facet& N = p.facets[n];
    const Facet& G = p.facets[g];
    const int e = G.nbr[k];
    Facet& E = p.facets[e];
    // Ridge vertices in order with j in its place.
    int m = 0, at = -1;
    for (int i = 0; i < kDim; i++) {
      if (i == k) continue;
      const int u = G.vert[i];
      if (at < 0 && j < u) at = m, N.vert[m++] = j;
      N.vert[m++] = u;
    }
    if (at < 0) at = m, N.vert[m] = j;
    for (int i = 0; i < kDim; i++) N.nbr[i] = -1;
    N.nbr[at] = e;
    for (int i = 0; i < kDim; i++)
      if (E.nbr[i] == g) E.nbr[i] = n;
    // The new plane turns about the ridge from the kept facet's towards the seen one's.
    const double dg = G.side, de = E.side;
    double len = 0.0;
    for (int i = 0; i < kDim; i++) {
      N.plane[i] = dg * E.plane[i] - de * G.plane[i];
      len += N.plane[i] * N.plane[i];
    }
    const double inv = 1.0 / std::sqrt(len);
    for (int i = 0; i < kDim; i++) N.plane[i] *= inv;
    N.plane[kDim] = -WrenchDot(N.plane, x);
    // Off the ridge's vertices by no more than the two old planes were, and the
    // roundings of the two sides; through x by construction. Only when that bound is
    // too loose is the plane measured, and only when it misses, fitted afresh.
    const double rounding = kRound * p.size;
    N.fit = (dg * (E.fit + rounding) - de * (G.fit + rounding)) * inv + rounding;
    if (!PlaneHolds(p, N) && !MeasurePlane(p, N) && !FitPlane(p, N)) return false;
    p.reach[n] = -N.plane[kDim];
  }

  // The seen facets go; their slots serve the next step.
  for (int g : p.gone) {
    p.reach[g] = kDead;
    p.spare.push_back(g);
  }
  if (!MatchNewFacets(p, j)) return false;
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
  for (int step = 1; sound; step++) {
    int near = 0;
    double h = kDead;
    const int facets = static_cast<int>(p.reach.size());
    for (int f = 0; f < facets; f++)
      if (p.reach[f] < h) h = p.reach[f], near = f;
    int j = 0;
    double s = -1e300;
    for (int i = 0; i < nw; i++) {
      double d = WrenchDot(p.facets[near].plane, w + kDim * i);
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
    if (p.in[j]) break;
    sound = AddPoint(p, j, near, step);
    if (sound) v.points++;
  }
  HullVerdict q = QhullNearestFacet(nw, w, simplex, size);
  q.attempts += 1;
  q.fallback = true;
  return q;
}

}  // namespace gs

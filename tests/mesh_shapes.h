// Closed triangle meshes that the tests and benchmarks make: a cuboid as 12 triangles,
// icospheres, faceted cylinders, an L-shaped block and a torus. Orientation is left to the
// mesh builder where it says so.
#pragma once

#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "geom/geom.h"
#include "work/work.h"

namespace gstest {

struct Shape {
  std::vector<gs::Vec3> V;
  std::vector<std::array<int, 3>> T;
};

// The cuboid of the work tables: its vertices in their order, each face split along the
// diagonal from its first corner. The faces' corner order is not outward: the builder turns it.
inline Shape CuboidShape(double a, double b, double c) {
  Shape s;
  for (int k = 0; k < 8; k++)
    s.V.push_back({(k == 1 || k == 2 || k == 5 || k == 6) ? a / 2 : -a / 2,
                   (k == 2 || k == 3 || k == 6 || k == 7) ? b / 2 : -b / 2,
                   k >= 4 ? c / 2 : -c / 2});
  for (int f = 0; f < 6; f++) {
    const int* F = gs::WFACEV[f];
    s.T.push_back({F[0], F[1], F[2]});
    s.T.push_back({F[0], F[2], F[3]});
  }
  return s;
}

// Icosahedron subdivided level times, projected on the sphere of radius R about the origin.
inline Shape IcoShape(double R, int level) {
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  Shape s;
  const double v[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                           {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                           {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  for (const auto& p : v) s.V.push_back(gs::VecScale(R, gs::VecUnit({p[0], p[1], p[2]})));
  s.T = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
         {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
         {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  for (int l = 0; l < level; l++) {
    std::map<std::pair<int, int>, int> mid;
    auto midpoint = [&](int a, int b) {
      const auto key = std::make_pair(std::min(a, b), std::max(a, b));
      auto it = mid.find(key);
      if (it != mid.end()) return it->second;
      s.V.push_back(gs::VecScale(R, gs::VecUnit(gs::VecAdd(s.V[a], s.V[b]))));
      return mid[key] = static_cast<int>(s.V.size()) - 1;
    };
    std::vector<std::array<int, 3>> T;
    for (const auto& f : s.T) {
      const int a = midpoint(f[0], f[1]), b = midpoint(f[1], f[2]), c = midpoint(f[2], f[0]);
      T.push_back({f[0], a, c});
      T.push_back({f[1], b, a});
      T.push_back({f[2], c, b});
      T.push_back({a, b, c});
    }
    s.T = T;
  }
  return s;
}

// A prism of n sides on the circle of radius R, from z = 0 to z = H (the cylinder work's
// frame), with vertices on the circle.
inline Shape CylinderShape(double R, double H, int n) {
  Shape s;
  for (int i = 0; i < n; i++) {
    const double a = 2.0 * gs::PI * i / n;
    s.V.push_back({R * std::cos(a), R * std::sin(a), 0.0});
    s.V.push_back({R * std::cos(a), R * std::sin(a), H});
  }
  const int c0 = 2 * n, c1 = 2 * n + 1;
  s.V.push_back({0, 0, 0});
  s.V.push_back({0, 0, H});
  for (int i = 0; i < n; i++) {
    const int j = (i + 1) % n;
    s.T.push_back({2 * i, 2 * j, 2 * j + 1});
    s.T.push_back({2 * i, 2 * j + 1, 2 * i + 1});
    s.T.push_back({c0, 2 * j, 2 * i});
    s.T.push_back({c1, 2 * i + 1, 2 * j + 1});
  }
  return s;
}

// An L-shaped block: the L (legs w long, t thick) in x-y, extruded over depth d in z.
inline Shape LBlockShape(double w, double t, double d) {
  const double P[6][2] = {{0, 0}, {w, 0}, {w, t}, {t, t}, {t, w}, {0, w}};
  Shape s;
  for (int k = 0; k < 2; k++)
    for (const auto& p : P) s.V.push_back({p[0], p[1], k ? d : 0.0});
  for (int i = 0; i < 6; i++) {
    const int j = (i + 1) % 6;
    s.T.push_back({i, j, j + 6});
    s.T.push_back({i, j + 6, i + 6});
  }
  // The L as four triangles, fanned from its inner corner (3), which sees every other corner.
  const int fan[4][2] = {{4, 5}, {5, 0}, {0, 1}, {1, 2}};
  for (const auto& f : fan) {
    s.T.push_back({3, f[1], f[0]});
    s.T.push_back({9, f[0] + 6, f[1] + 6});
  }
  return s;
}

// A torus about the z axis: tube radius r at distance R, nu segments around, nv around the tube.
inline Shape TorusShape(double R, double r, int nu, int nv) {
  Shape s;
  for (int i = 0; i < nu; i++)
    for (int j = 0; j < nv; j++) {
      const double u = 2.0 * gs::PI * i / nu, v = 2.0 * gs::PI * j / nv;
      s.V.push_back({(R + r * std::cos(v)) * std::cos(u), (R + r * std::cos(v)) * std::sin(u),
                     r * std::sin(v)});
    }
  auto at = [&](int i, int j) { return (i % nu) * nv + (j % nv); };
  for (int i = 0; i < nu; i++)
    for (int j = 0; j < nv; j++) {
      s.T.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      s.T.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  return s;
}

}  // namespace gstest

// What the two nearest-facet expansions share: the screening of a wrench set and its
// start simplex, the tolerances of their verdicts, and Qhull's run as the fall-back.
#pragma once

#include "quality/quality.h"

namespace gs {

constexpr int kWrenchDim = 6;
constexpr int kWrenchSimplex = kWrenchDim + 1;

// The origin counts as strictly inside only this far (wrench units) from every facet
// plane; the wrenches are of order 1, so rounding stays far below it. A set within
// this of a 5-D flat has no ball of that radius inside, so it is no closure either.
constexpr double kStrictInside = 1e-9;
// A support point this far beyond the nearest facet's plane (times the set's size)
// still lies on it: a few roundings of a 6-D plane through points of that size.
constexpr double kOnFacet = 1e-13;

inline double WrenchDot(const double* a, const double* b) {
  double s = 0.0;
  for (int k = 0; k < kWrenchDim; k++) s += a[k] * b[k];
  return s;
}

// Settles the sets that need no hull (false, with the verdict in v); otherwise picks
// the seven wrenches of a well-shaped start simplex and the largest wrench length.
bool ScreenWrenches(int nw, const double* w, int simplex[kWrenchSimplex], double& size,
                    HullVerdict& v);
// Qhull's expansion from that simplex, retried with merging and on the mirrored set.
HullVerdict QhullNearestFacet(int nw, const double* w, const int simplex[kWrenchSimplex],
                              double size);

}  // namespace gs

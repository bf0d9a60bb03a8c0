// Wrench sets in 6-D by Qhull: the hull facet nearest the origin by an expanding
// polytope, and the whole hull (the reference, and the volume).
#include <setjmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include "quality/hull_detail.h"
#include "quality/quality.h"

namespace gs {

namespace {

constexpr int kDim = kWrenchDim;
constexpr int kSimplex = kWrenchSimplex;

// When Qhull keeps a support point as coplanar instead of adding it, the gap left
// between the facet and the support (times the size) is still an exact epsilon up to
// this; a wider gap is a precision failure.
constexpr double kCoplanarGap = 1e-11;

// Qhull reports through a stream; the messages must not reach the program's output.
struct Sink {
  std::FILE* f = nullptr;
  ~Sink() {
    if (f) std::fclose(f);
  }
};

std::FILE* QhullSink() {
  static thread_local Sink sink;
  if (!sink.f) sink.f = std::fopen("/dev/null", "w");
  if (!sink.f) sink.f = std::tmpfile();
  return sink.f;
}

const char* HullFailure(int exitcode) {
  switch (exitcode) {
    case qh_ERRsingular:
      return "wrench set too thin to tell apart from a flat one";
    case qh_ERRprec:
    case qh_ERRwide:
      return "Qhull precision error on the wrench set";
    case qh_ERRmem:
      return "Qhull ran out of memory";
    default:
      return "Qhull could not hull the wrench set";
  }
}

HullVerdict No(const char* reason) {
  HullVerdict v;
  v.decided = true;
  v.reason = reason;
  return v;
}

HullVerdict Undecided(const char* reason) {
  HullVerdict v;
  v.reason = reason;
  return v;
}

// The second try of a set that defeated Qhull: the same set mirrored in a fixed
// hyperplane through the origin. Distances from the origin stay, the rounding does not.
void Mirror(int nw, const double* w, double* out) {
  const double u[kDim] = {1, -2, 3, -4, 5, -6};
  const double uu = WrenchDot(u, u);
  for (int i = 0; i < nw; i++) {
    double p = 2.0 * WrenchDot(u, w + kDim * i) / uu;
    for (int k = 0; k < kDim; k++) out[kDim * i + k] = w[kDim * i + k] - p * u[k];
  }
}

void FreeQhull(qhT* qh) {
  int curlong, totlong;
  qh_freeqhull(qh, !qh_ALL);
  qh_memfreeshort(qh, &curlong, &totlong);
}

// ---- the whole hull

// One Qhull run over every wrench; returns Qhull's exit code. Joggled input (Qhull
// moves each point by a tiny random amount until no precision error remains) serves
// only the volume, which the joggle moves by as little.
int WholeHull(int nw, double* rows, bool volume, bool joggle, HullVerdict& v) {
  // Triangulated output, exact merging, no precision warnings.
  char cmdVolume[] = "qhull Qt Qs FA Pp";
  char cmdPlain[] = "qhull Qt Qs Pp";
  char cmdJoggle[] = "qhull QJ Qs FA Pp";
  char* cmd = joggle ? cmdJoggle : volume ? cmdVolume : cmdPlain;
  qhT qh_qh;
  qhT* qh = &qh_qh;
  std::FILE* sink = QhullSink();
  qh_zero(qh, sink);
  int exitcode = qh_new_qhull(qh, kDim, nw, rows, False, cmd, nullptr, sink);
  if (exitcode == 0) {
    // A facet's plane is normal.x + offset = 0 with the hull on its negative side,
    // so the origin lies at -offset from it, positive when inside.
    double dmin = REALmax;
    facetT* facet;
    FORALLfacets {
      if (-facet->offset < dmin) dmin = -facet->offset;
    }
    double tol = qh->DISTround > kStrictInside ? qh->DISTround : kStrictInside;
    v.decided = true;
    v.points = nw;
    if (volume) {
      v.volume = qh->totvol;
      v.has_volume = true;
    }
    if (dmin > tol) {
      v.inside = true;
      v.epsilon = dmin;
    } else if (dmin < -tol) {
      v.reason = "origin outside the wrench hull";
    } else {
      v.reason = "origin on the wrench hull boundary";
    }
  }
  FreeQhull(qh);
  return exitcode;
}

// ---- the nearest facet

// One expanding run, kept where Qhull's long jump out of an error leaves it intact.
struct Run {
  int nw = 0;
  const double* w = nullptr;    // the wrenches
  double size = 0.0;            // largest wrench length
  double* rows = nullptr;       // the polytope's wrenches as Qhull holds them, in order
  unsigned char* in = nullptr;  // in[i]: wrench i was handed to Qhull
  int count = 0;                // rows handed over
  double h = 0.0;               // nearest facet's distance, positive with the origin inside
  double s = 0.0;               // support of the wrenches along that facet's normal
  enum { kSettled, kSeparated, kCoplanar, kStopped } end = kStopped;
};

// Adds support points until the nearest facet supports every wrench, or a plane
// keeps every wrench away from the origin.
void Expand(qhT* qh, Run* run) {
  const double onFacet = kOnFacet * run->size;
  for (;;) {
    facetT* nearest = nullptr;
    double h = REALmax;
    facetT* facet;
    FORALLfacets {
      if (-facet->offset < h) h = -facet->offset, nearest = facet;
    }
    if (!nearest) return;  // no facet: leaves end at kStopped
    int j = 0;
    double s = -REALmax;
    for (int i = 0; i < run->nw; i++) {
      double d = WrenchDot(nearest->normal, run->w + kDim * i);
      if (d > s) s = d, j = i;
    }
    run->h = h;
    run->s = s;
    if (s < -kStrictInside) {
      run->end = Run::kSeparated;
      return;
    }
    if (s - h <= onFacet) {
      run->end = Run::kSettled;
      return;
    }
    if (run->in[j]) {  // Qhull kept it as coplanar last time
      run->end = Run::kCoplanar;
      return;
    }
    double* row = run->rows + kDim * run->count;
    for (int k = 0; k < kDim; k++) row[k] = run->w[kDim * j + k];
    run->in[j] = 1;
    run->count++;
    qh_setappend(qh, &qh->other_points, row);
    if (!qh_addpoint(qh, row, nearest, True)) return;
  }
}

// Builds the simplex and expands it; returns Qhull's exit code. Qhull's errors jump
// back to the setjmp here, so this frame holds nothing that needs a destructor.
int Nearest(qhT* qh, Run* run, char* cmd) {
  int exitcode = qh_new_qhull(qh, kDim, kSimplex, run->rows, False, cmd, nullptr, QhullSink());
  if (exitcode != 0) return exitcode;
  exitcode = setjmp(qh->errexit);
  if (exitcode == 0) {
    qh->NOerrexit = False;
    Expand(qh, run);
  }
  qh->NOerrexit = True;
  return exitcode;
}

// One expanding run from the given simplex, with Qhull merging facets or not; false
// when Qhull failed (reason set).
bool NearestRun(int nw, const double* w, double size, const int simplex[kSimplex], bool merging,
                HullVerdict& v) {
  std::vector<double> rows(static_cast<size_t>(kDim) * nw);
  std::vector<unsigned char> in(nw, 0);
  Run run;
  run.nw = nw;
  run.w = w;
  run.size = size;
  run.rows = rows.data();
  run.in = in.data();
  for (int s = 0; s < kSimplex; s++) {
    for (int k = 0; k < kDim; k++) rows[kDim * s + k] = w[kDim * simplex[s] + k];
    in[simplex[s]] = 1;
  }
  run.count = kSimplex;

  qhT qh_qh;
  qhT* qh = &qh_qh;
  // No precision warnings; without merging unless asked, which is quicker and
  // fails loudly rather than wrongly on a degenerate step.
  char cmdMerging[] = "qhull Pp";
  char cmdPlain[] = "qhull Pp Q0";
  qh_zero(qh, QhullSink());
  int exitcode = Nearest(qh, &run, merging ? cmdMerging : cmdPlain);
  FreeQhull(qh);

  v = HullVerdict();
  v.points = run.count;
  if (exitcode != 0) {
    v.reason = HullFailure(exitcode);
    return false;
  }
  if (run.end == Run::kStopped) {
    v.reason = "Qhull could not hull the wrench set";
    return false;
  }
  if (run.end == Run::kSeparated) {
    v.decided = true;
    v.reason = "origin outside the wrench hull";
    return true;
  }
  // Settled or coplanar: the whole hull's epsilon lies between h and s, s itself
  // the support along a facet normal.
  if (run.end == Run::kCoplanar && run.s - run.h > kCoplanarGap * size && run.s > kStrictInside) {
    v.reason = "Qhull kept a wrench beyond the nearest facet";
    return false;
  }
  v.decided = true;
  if (run.s > kStrictInside) {
    v.inside = true;
    v.epsilon = run.s;
  } else {
    v.reason = "origin on the wrench hull boundary";
  }
  return true;
}

}  // namespace

// The start simplex: the wrench nearest the wrenches' centroid, then each the farthest
// from the affine hull of those before (a central start reaches the nearest facet
// with fewer wrenches than an outlying one).
bool ScreenWrenches(int nw, const double* w, int simplex[kWrenchSimplex], double& size,
                    HullVerdict& v) {
  if (nw < kSimplex) {
    v = No("fewer than seven wrenches");
    return false;
  }
  size = 0.0;
  for (int i = 0; i < nw; i++) {
    for (int k = 0; k < kDim; k++)
      if (!std::isfinite(w[kDim * i + k])) {
        v = Undecided("non-finite wrench");
        return false;
      }
    size = std::fmax(size, std::sqrt(WrenchDot(w + kDim * i, w + kDim * i)));
  }
  double c[kDim] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < nw; i++)
    for (int k = 0; k < kDim; k++) c[k] += w[kDim * i + k] / nw;
  int first = 0;
  double near = REALmax;
  for (int i = 0; i < nw; i++) {
    double d = 0.0;
    for (int k = 0; k < kDim; k++) d += (w[kDim * i + k] - c[k]) * (w[kDim * i + k] - c[k]);
    if (d < near) near = d, first = i;
  }
  // r holds each wrench less the first vertex, less its part in the span so far.
  std::vector<double> r(static_cast<size_t>(kDim) * nw);
  for (int i = 0; i < nw; i++)
    for (int k = 0; k < kDim; k++) r[kDim * i + k] = w[kDim * i + k] - w[kDim * first + k];
  simplex[0] = first;
  for (int s = 1; s < kSimplex; s++) {
    int best = -1;
    double len = -1.0;
    for (int i = 0; i < nw; i++) {
      double d = WrenchDot(&r[kDim * i], &r[kDim * i]);
      if (d > len) len = d, best = i;
    }
    len = std::sqrt(len);
    // Every wrench lies within len of a flat of dimension s - 1 < 6.
    if (len <= kStrictInside) {
      v = No("wrenches span fewer than six dimensions");
      return false;
    }
    simplex[s] = best;
    double e[kDim];
    for (int k = 0; k < kDim; k++) e[k] = r[kDim * best + k] / len;
    for (int i = 0; i < nw; i++) {
      double* ri = &r[kDim * i];
      double p = WrenchDot(ri, e);
      for (int k = 0; k < kDim; k++) ri[k] -= p * e[k];
    }
  }
  return true;
}

HullVerdict QhullNearestFacet(int nw, const double* w, const int simplex[kWrenchSimplex],
                              double size) {
  // A failure is tried again with Qhull merging facets, then on the mirrored set.
  HullVerdict v;
  std::vector<double> mirrored;
  for (int attempt = 1; attempt <= 3; attempt++) {
    if (attempt == 3) {
      mirrored.resize(static_cast<size_t>(kDim) * nw);
      Mirror(nw, w, mirrored.data());
    }
    bool done = NearestRun(nw, attempt == 3 ? mirrored.data() : w, size, simplex, attempt > 1, v);
    v.attempts = attempt;
    if (done) break;
  }
  return v;
}

// ---- the hull

HullVerdict NearestFacet(int nw, const double* w) {
  HullVerdict v;
  int simplex[kSimplex];
  double size;
  if (!ScreenWrenches(nw, w, simplex, size, v)) return v;
  return QhullNearestFacet(nw, w, simplex, size);
}

HullVerdict FullHull(int nw, const double* w, bool volume) {
  HullVerdict v;
  int simplex[kSimplex];
  double size;
  if (!ScreenWrenches(nw, w, simplex, size, v)) {
    if (volume && v.decided) v.has_volume = true;  // a flat set has no 6-D volume
    return v;
  }
  // A failure is tried again on the mirrored set; the volume alone, on joggled input.
  std::vector<double> rows(w, w + kDim * nw);  // Qhull may reorder its input
  int exitcode = 0;
  for (int attempt = 1; attempt <= 2; attempt++) {
    if (attempt == 2) Mirror(nw, w, rows.data());
    exitcode = WholeHull(nw, rows.data(), volume, false, v);
    v.attempts = attempt;
    if (exitcode == 0) return v;
  }
  v = Undecided(HullFailure(exitcode));
  v.attempts = 2;
  if (volume) {
    HullVerdict joggled;
    std::copy(w, w + kDim * nw, rows.begin());
    if (WholeHull(nw, rows.data(), true, true, joggled) == 0) {
      v.has_volume = true;
      v.volume = joggled.volume;
    }
    v.attempts = 3;
  }
  return v;
}

int WrenchHull(int nw, const double* w, double& epsilon, double& volume, const char*& reason) {
  HullVerdict v = FullHull(nw, w, true);
  epsilon = v.epsilon;
  volume = v.volume;
  reason = v.reason;
  return v.decided && v.inside ? 1 : 0;
}

}  // namespace gs

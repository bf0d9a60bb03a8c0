// First touch of a link and fingertip on the mesh work: the cuboid's face, edge and vertex
// solvers on every triangle, edge and vertex that the finger can reach, and the cuboid's
// replacement rule to choose among them.
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "base/hooks.h"
#include "base/state.h"
#include "contact/first_touch.h"
#include "contact/tip_edge_face.h"
#include "contact/tolerances.h"
#include "cuboid/cuboid.h"
#include "equations/equations.h"
#include "equations/tolerances.h"
#include "grasp/records.h"
#include "hand/foot.h"
#include "hand/hand.h"
#include "mesh/mesh.h"
#include "work/overlap.h"
#include "work/work.h"

namespace gs {

namespace {

// Levels of the hierarchy that the search steps down at a time.
constexpr int kLevels = 3;

// One solved case.
struct MeshFound {
  CuboidCase rule;
  int k;  // edge, vertex or triangle
  int sol;
  double qc1, LL1, LL2;
  Vec3 RC1, NF1, NW1;
  char in = 0;         // the link at qc1 lies in the mesh: 'y', 'n', 0 not asked yet
  char elem = 0;       // the straight finger's tip: what it touched ('F', 'E', 'P')
  bool check = false;  // found by the check at the start: a solver's touch at that angle keeps it
};

// A node (id >= 0) or triangle (-1 - t) to visit: the earliest angles at which the link's ray
// and the finger itself can touch it; key is the one the search goes by.
struct Visit {
  double key, ray, finger;
  int id;
  bool operator>(const Visit& o) const { return key > o.key; }
};

// The visits as a binary heap, earliest first: v sifted down from place i, or up from a new
// place at the end.
void siftDown(std::vector<Visit>& h, size_t i, const Visit& v) {
  const size_t n = h.size();
  for (;;) {
    size_t c = 2 * i + 1;
    if (c >= n) break;
    if (c + 1 < n && h[c + 1].key < h[c].key) c++;
    if (!(h[c].key < v.key)) break;
    h[i] = h[c];
    i = c;
  }
  h[i] = v;
}
void siftUp(std::vector<Visit>& h, const Visit& v) {
  size_t i = h.size();
  h.push_back(v);
  while (i > 0) {
    const size_t p = (i - 1) / 2;
    if (!(v.key < h[p].key)) break;
    h[i] = h[p];
    i = p;
  }
  h[i] = v;
}

// Per-thread scratch of the search, sized to the mesh once.
struct MeshScratch {
  const MeshWork* of = nullptr;
  // A vertex in the link frame and its polar angle about the joint axis, where stamped; one
  // record, so that a vertex's look-ups share a cache line.
  struct LinkVertex {
    Vec3 P;
    double phi;
    unsigned seen, phiSeen, tried;  // stamps: transformed, angle, tried
  };
  std::vector<LinkVertex> VL;
  std::vector<unsigned> eTried;  // stamps: tried
  unsigned stamp = 0;
  std::vector<Visit> heap;  // nodes and triangles to visit, earliest first
  std::vector<MeshFound> found;
  std::vector<MeshFound> sorted;  // found in the order of the choice, before it takes its place
  std::vector<int> order, kinds;  // that order, and each one's kind of element
  std::vector<double> keys;       // and its place in the order the joint reaches them
  // Edges e and vertices -1 - v not tried yet, with the earliest angle the finger reaches them.
  std::vector<std::pair<int, double>> deferred;
  double q0 = 0.0;          // the link's start angle
  char jointIn = 0;         // the link's joint end lies in the mesh ('y', 'n', 0 not asked yet)
  double qFrom = 0.0;       // less what still counts as a touch at the start
  bool tip = false;         // the last link
  bool startsIn = false;    // the link lies in the mesh at its start angle
  double qLead = kNoAngle;  // the earliest closing touch of the finger found, asked nothing yet
};
thread_local MeshScratch g_scr;

void prepare(const MeshWork& m) {
  MeshScratch& s = g_scr;
  if (s.of != &m || s.VL.size() != m.V.size() || s.eTried.size() != m.E.size()) {
    s.of = &m;
    s.VL.assign(m.V.size(), MeshScratch::LinkVertex{});
    s.eTried.assign(m.E.size(), 0);
    s.stamp = 0;
  }
  if (++s.stamp == 0) {  // wrapped: start the stamps afresh
    std::fill(s.VL.begin(), s.VL.end(), MeshScratch::LinkVertex{});
    std::fill(s.eTried.begin(), s.eTried.end(), 0);
    s.stamp = 1;
  }
  s.found.clear();
  s.deferred.clear();
}

// s is g_scr, passed in: each look-up of a thread_local with a constructor goes through a call.
const Vec3& linkVertex(MeshScratch& s, const MeshWork& m, int v) {
  MeshScratch::LinkVertex& L = s.VL[v];
  if (L.seen != s.stamp) {
    L.seen = s.stamp;
    L.P = VecAdd(WLink.RWG, MatVec(WLink.EWG, m.V[v]));
  }
  return L.P;
}

// ---- the bounds' angles: atan2 to within 2e-8 rad at a fraction of its cost, and the bounds
// widened by kBoundSlack for it

constexpr double kBoundSlack = 1e-6;

double RoughAtan2(double y, double x) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  const double mx = std::max(ax, ay), mn = std::min(ax, ay);
  if (mx == 0.0) return 0.0;
  // atan on [0, 1] (Abramowitz and Stegun 4.4.49)
  const double a = mn / mx, s = a * a;
  double r =
      a *
      (1.0 +
       s * (-0.3333314528 +
            s * (0.1999355085 +
                 s * (-0.1420889944 +
                      s * (0.1065626393 +
                           s * (-0.0752896400 +
                                s * (0.0429096138 + s * (-0.0161657367 + s * 0.0028662257))))))));
  if (ay > ax) r = 1.5707963267948966 - r;
  if (x < 0.0) r = 3.141592653589793 - r;
  return y < 0.0 ? -r : r;
}
// Every bound wants asin from above. Up to 1/2, where most nodes and triangles lie, its series
// to x^7 and the tail bounded by its next term over 1 - x^2 >= 3/4: no root, no division.
double RoughAsin(double x) {
  if (x >= 0.0 && x <= 0.5) {
    const double s = x * x;
    return x * (1.0 + s * (1.0 / 6.0 + s * (3.0 / 40.0 + s * (5.0 / 112.0 + s * 0.0406))));
  }
  return RoughAtan2(x, std::sqrt(std::max(0.0, 1.0 - x * x)));
}
double RoughAcos(double x) {
  return RoughAtan2(std::sqrt(std::max(0.0, 1.0 - x * x)), x);
}

double linkPhi(MeshScratch& s, const MeshWork& m, int v) {
  MeshScratch::LinkVertex& L = s.VL[v];
  if (L.phiSeen != s.stamp) {
    L.phiSeen = s.stamp;
    const Vec3& P = linkVertex(s, m, v);
    L.phi = RoughAtan2(P.y, P.x);
  }
  return L.phi;
}

bool inSlab(double z) {
  return -aFin <= z && z <= aFin;
}

// ---- the tip of the straight finger beyond a link with a next one: a ball of radius aFin
// whose centre runs on the circle of radius R about the joint in the plane of motion

Vec3 ballAt(double R, double q) {
  return {R * std::cos(q), R * std::sin(q), 0.0};
}

// The smallest of n roots at or above qFrom where the ball closes in on the element and that ok
// admits, after Newton steps on the squared-distance equation: f(c, s, q, d) gives its value at
// the angle q (c, s its cosine and sine) and its derivative in d; a falling one closes in.
// ok(c, s, move) admits the root of cosine c and sine s, or with move > 0 might admit one that
// lies within move of it: most roots fall outside the element already before the steps.
template <class F, class Ok>
double firstRoot(const double* r, int n, double qFrom, const F& f, const Ok& ok) {
  constexpr double kStep = 1e-6;
  constexpr int kSteps = 3;
  double best = kNoAngle;
  for (int i = 0; i < n; i++) {
    // The steps move a root by kSteps kStep at most: one farther out of range stays out.
    constexpr double kMove = (kSteps + 1) * kStep;
    if (r[i] + kMove < qFrom || r[i] - kMove >= best) continue;
    double q = r[i], d = 0.0;
    double c = std::cos(q), sn = std::sin(q);
    double v = f(c, sn, q, d);
    if (!ok(c, sn, kMove)) continue;
    for (int it = 0; it < kSteps && d != 0.0; it++) {  // the trigonometric solve leaves 1e-10 rad
      const double step = v / d;
      if (std::fabs(step) > kStep || step == 0.0) break;
      q -= step;
      c = std::cos(q);
      sn = std::sin(q);
      v = f(c, sn, q, d);
    }
    if (q >= qFrom && q < best && d < 0.0 && ok(c, sn, 0.0)) best = q;
  }
  return best;
}

// Can a ball of radius aFin whose centre stays at R from the joint touch points that all lie
// within r of a centre at squared distance mid2 from the joint, none farther than the root of
// far2? With a little room for rounding; by squares, so that the gate takes no roots.
bool inShell(double mid2, double r, double far2, double R) {
  const double out = R + aFin + eps1e3 + r, in = R - aFin - eps1e3;
  return mid2 <= out * out && (in <= 0.0 || far2 >= in * in);
}
bool pointInShell(const Vec3& P, double R) {
  const double d2 = VecDot(P, P);
  return inShell(d2, 0.0, d2, R);
}
bool edgeInShell(const Vec3& P0, const Vec3& P1, double R) {
  // The segment lies in the ball about its midpoint through its ends.
  const Vec3 m = VecScale(0.5, VecAdd(P0, P1));
  return inShell(VecDot(m, m), 0.5 * VecDist(P0, P1), std::max(VecDot(P0, P0), VecDot(P1, P1)), R);
}
bool triangleInShell(const Vec3& A, const Vec3& B, const Vec3& C, double r, double R) {
  // The triangle lies in the ball of radius r about its centroid.
  const Vec3 c = VecScale(1.0 / 3.0, VecAdd(A, VecAdd(B, C)));
  return inShell(VecDot(c, c), r, std::max({VecDot(A, A), VecDot(B, B), VecDot(C, C)}), R);
}

int BallVertexSweep(const Vec3& P, double R, double qFrom, MeshFound& f) {
  double r[2];
  const int n = TRI1(-2.0 * R * P.x, -2.0 * R * P.y, VecDot(P, P) + R * R - aFin * aFin, r);
  auto g = [&](double c, double sn, double, double& d) {
    d = 2.0 * R * (P.x * sn - P.y * c);
    return R * R + VecDot(P, P) - 2.0 * R * (P.x * c + P.y * sn) - aFin * aFin;
  };
  const double q = firstRoot(r, n, qFrom, g, [](double, double, double) { return true; });
  if (q >= kNoAngle) return 0;
  f.qc1 = q;
  f.RC1 = P;
  f.NF1 = VecUnit(VecSub(P, ballAt(R, q)));
  f.NW1 = VecNeg(f.NF1);
  return kCodeNextLink;
}

int BallEdgeSweep(const Vec3& P0, const Vec3& P1, double R, double qFrom, MeshFound& f) {
  const Vec3 d = VecSub(P1, P0);
  const double len = VecNorm(d);
  if (len <= 0.0) return 0;
  const Vec3 u = VecScale(1.0 / len, d);
  // |w|^2 - (w.u)^2 = aFin^2 with w = R mm(q) - P0: quadratic in cos q and sin q.
  const double pu = VecDot(P0, u);
  double r[4];
  const int n =
      TRI2(-R * R * u.x * u.x, -R * R * u.y * u.y, -R * R * u.x * u.y, R * (pu * u.x - P0.x),
           R * (pu * u.y - P0.y), R * R + VecDot(P0, P0) - pu * pu - aFin * aFin, r);
  auto along = [&](double q) { return VecDot(VecSub(ballAt(R, q), P0), u); };
  auto g = [&](double c, double sn, double, double& d) {
    const Vec3 w = VecSub({R * c, R * sn, 0.0}, P0), dw{-R * sn, R * c, 0.0};
    const double wu = VecDot(w, u);
    d = 2.0 * (VecDot(w, dw) - wu * VecDot(dw, u));
    return VecDot(w, w) - wu * wu - aFin * aFin;
  };
  // The ball's centre moves by R move at most, and its foot on the line by as much.
  const double q = firstRoot(r, n, qFrom, g, [&](double c, double sn, double move) {
    const double t = VecDot(VecSub({R * c, R * sn, 0.0}, P0), u), room = R * move;
    return t >= -room && t <= len + room;
  });
  if (q >= kNoAngle) return 0;
  f.qc1 = q;
  f.LL2 = along(q);
  f.RC1 = VecAdd(P0, VecScale(f.LL2, u));
  f.NF1 = VecUnit(VecSub(f.RC1, ballAt(R, q)));
  f.NW1 = VecNeg(f.NF1);
  return kCodeNextLink;
}

// The ball touches the edge at q0 already and closing moves it in: the closed forms lose that
// root where it falls on a double point of their variable (q0 = 0).
bool BallEdgeAtStart(const Vec3& P0, const Vec3& P1, double R, double q0, MeshFound& f) {
  const Vec3 d = VecSub(P1, P0);
  const double dd = VecDot(d, d);
  if (dd <= 0.0) return false;
  const Vec3 c = ballAt(R, q0);
  const double t = std::clamp(VecDot(VecSub(c, P0), d) / dd, 0.0, 1.0);
  const Vec3 X = VecAdd(P0, VecScale(t, d));
  const Vec3 w = VecSub(c, X);
  const double dist = VecNorm(w);
  if (std::fabs(dist - aFin) > kContactAccuracy || dist <= 0.0) return false;
  if (w.y * std::cos(q0) - w.x * std::sin(q0) >= 0.0) return false;  // closing leaves it
  f.qc1 = q0;
  f.LL2 = t * std::sqrt(dd);
  f.RC1 = X;
  f.NF1 = VecScale(-1.0 / dist, w);
  f.NW1 = VecNeg(f.NF1);
  return true;
}

int BallTriangleSweep(const Vec3& A, const Vec3& B, const Vec3& C, const Vec3& N, double R,
                      double qFrom, MeshFound& f) {
  // N.(R mm(q) - A) = aFin, met from outside (the ball moving into the plane).
  double r[2];
  const int n = TRI1(R * N.x, R * N.y, -VecDot(N, A) - aFin, r);
  auto g = [&](double c, double sn, double, double& d) {
    d = R * (N.y * c - N.x * sn);
    return R * (N.x * c + N.y * sn) - VecDot(N, A) - aFin;
  };
  auto foot = [&](double q) { return VecSub(ballAt(R, q), VecScale(aFin, N)); };
  // Inside each side; the foot moves by R move at most, which changes a side's value by as
  // much times the side's length.
  const double q = firstRoot(r, n, qFrom, g, [&](double c, double sn, double move) {
    const Vec3 x = VecSub({R * c, R * sn, 0.0}, VecScale(aFin, N));
    const double room2 = R * R * move * move;
    auto inside = [&](const Vec3& P, const Vec3& Q) {
      const Vec3 e = VecSub(Q, P);
      const double w = VecDot(N, VecCross(e, VecSub(x, P)));
      return w >= 0.0 || (move > 0.0 && w * w <= VecDot(e, e) * room2);
    };
    return inside(A, B) && inside(B, C) && inside(C, A);
  });
  if (q >= kNoAngle) return 0;
  f.qc1 = q;
  f.RC1 = foot(q);
  f.NF1 = VecNeg(N);
  f.NW1 = N;
  return kCodeNextLink;
}

void noteLead(const MeshFound& f) {
  MeshScratch& s = g_scr;
  if (f.qc1 >= s.qFrom && f.qc1 <= PI && CuboidReaches(f.sol, s.tip))
    s.qLead = std::min(s.qLead, f.qc1);
}

// A solver keeps one root of each element, the smallest from its own lower bound. Where that
// one lies below the start angle (where the link came from, or where it would reach from behind)
// the first root after the start is asked for too: on a fine mesh a neighbour is touched only
// just after it, and would win wrongly. A link that starts outside the mesh takes only what
// closing meets (what opening meets has a search of its own): one call from the start.
template <class Solve>
void solveBoth(CuboidCase rule, int k, const Solve& solve, char elem = 0) {
  MeshScratch& s = g_scr;
  MeshFound f{rule, k, 0, kNoAngle, 0.0, 0.0, {}, {}, {}, 0, elem};
  const bool below = s.startsIn;
  f.sol = solve(below ? -kNoAngle : s.qFrom, f);
  if (f.sol <= 0 || (!below && f.qc1 < s.qFrom)) return;
  if (f.qc1 < s.q0 && f.qc1 >= s.qFrom) f.qc1 = s.q0;  // touching at the start
  noteLead(f);
  s.found.push_back(f);
  if (f.qc1 >= s.qFrom) return;
  MeshFound g{rule, k, 0, kNoAngle, 0.0, 0.0, {}, {}, {}, 0, elem};
  g.sol = solve(s.qFrom, g);
  if (g.sol <= 0) return;
  noteLead(g);
  s.found.push_back(g);
}

void tryEdge(const MeshWork& m, int e, bool tip) {
  MeshScratch& s = g_scr;
  const Vec3 &E0 = linkVertex(s, m, m.E[e].v[0]), &E1 = linkVertex(s, m, m.E[e].v[1]);
  if ((E0.z < -aFin && E1.z < -aFin) || (E0.z > aFin && E1.z > aFin)) return;
  const size_t before = s.found.size();
  solveBoth(caseLE, e, [&](double qFrom, MeshFound& f) {
    return FinLinkEdgeContact(E0, E1, f.qc1, f.LL1, f.LL2, f.RC1, f.NF1, f.NW1, qFrom);
  });
  bool closed = false;
  for (size_t i = before; i < s.found.size(); i++) closed |= s.found[i].qc1 >= s.qFrom;
  // A touch at the end of the closing range, the link turned back by pi, comes out of the
  // solver just above -pi, below its start bound; turned by pi the edge is touched at 0.
  const bool behind =
      std::min(E0.x, E1.x) < 0.0 && std::min(E0.y, E1.y) <= aFin && std::max(E0.y, E1.y) >= -aFin;
  if (!closed && behind && s.q0 <= PI)
    solveBoth(caseLE, e, [&](double, MeshFound& f) {
      auto turn = [](const Vec3& p) { return Vec3{-p.x, -p.y, p.z}; };
      const int sol =
          FinLinkEdgeContact(turn(E0), turn(E1), f.qc1, f.LL1, f.LL2, f.RC1, f.NF1, f.NW1, 0.0);
      if (sol <= 0 || f.qc1 != 0.0) return 0;
      f.qc1 = PI;
      f.RC1 = turn(f.RC1);
      f.NF1 = turn(f.NF1);
      f.NW1 = turn(f.NW1);
      return sol;
    });
  // The fingertip, or the straight finger's tip, touches only what comes near its circle.
  if (!edgeInShell(E0, E1, TouchReach(tip))) return;
  const size_t ends = s.found.size();
  if (!tip) {
    solveBoth(
        caseST, e,
        [&](double qFrom, MeshFound& f) {
          f.LL1 = TouchReach(false);
          return BallEdgeSweep(E0, E1, f.LL1, qFrom, f);
        },
        'E');
  } else {
    solveBoth(caseTE, e, [&](double qFrom, MeshFound& f) {
      f.LL1 = lFin;
      return TipEdgeCont(E0, E1, f.qc1, f.LL2, f.RC1, f.NF1, f.NW1, qFrom);
    });
  }
  for (size_t i = ends; i < s.found.size(); i++)
    if (s.found[i].qc1 >= s.qFrom) return;
  MeshFound f{tip ? caseTE : caseST, e, 0, kNoAngle, 0.0, 0.0, {}, {}, {}, 0, tip ? '\0' : 'E'};
  f.LL1 = TouchReach(tip);
  if (!BallEdgeAtStart(E0, E1, f.LL1, s.q0, f)) return;
  f.sol = tip ? 1 : kCodeNextLink;
  f.check = true;
  noteLead(f);
  s.found.push_back(f);
}

void tryVertex(const MeshWork& m, int v, bool tip) {
  const Vec3& P = linkVertex(g_scr, m, v);
  if (!inSlab(P.z)) return;
  // The link body meets a vertex at one angle only.
  solveBoth(caseLP, v, [&](double, MeshFound& f) {
    f.RC1 = P;
    return FinLinkPntContact(P, f.qc1, f.NF1, f.NW1, f.LL1);
  });
  if (!pointInShell(P, TouchReach(tip))) return;
  if (!tip) {
    solveBoth(
        caseST, v,
        [&](double qFrom, MeshFound& f) {
          f.LL1 = TouchReach(false);
          return BallVertexSweep(P, f.LL1, qFrom, f);
        },
        'P');
    return;
  }
  solveBoth(caseTP, v, [&](double qFrom, MeshFound& f) {
    f.RC1 = P;
    f.LL1 = lFin;
    return FinTipPntContact(P, f.qc1, f.NF1, f.NW1, qFrom);
  });
}

void tryFace(const MeshWork& m, int t, bool tip) {
  MeshScratch& s = g_scr;
  const Vec3 &A = linkVertex(s, m, m.T[t][0]), &B = linkVertex(s, m, m.T[t][1]),
             &C = linkVertex(s, m, m.T[t][2]);
  if (std::max({A.z, B.z, C.z}) < -aFin || std::min({A.z, B.z, C.z}) > aFin) return;
  if (!triangleInShell(A, B, C, m.TR[t] * (1.0 + 1e-12), TouchReach(tip))) return;
  const Vec3 N = MatVec(WLink.EWG, m.N[t]);
  if (!tip) {
    solveBoth(
        caseST, t,
        [&](double qFrom, MeshFound& f) {
          f.LL1 = TouchReach(false);
          return BallTriangleSweep(A, B, C, N, f.LL1, qFrom, f);
        },
        'F');
    return;
  }
  solveBoth(caseTF, t, [&](double qFrom, MeshFound& f) {
    f.LL1 = lFin;
    return TipTriangleCont(A, B, C, N, f.qc1, f.RC1, f.NF1, f.NW1, qFrom);
  });
}

// The angles first..last reached closing from q0: lo and hi an interval of directions that
// holds every touch, with its turns by whole circles. kNoAngle where only opening reaches it.
double FirstInInterval(double lo, double hi, double q0) {
  lo -= kBoundSlack;
  hi += kBoundSlack;
  // The earliest turn whose end lies at or after q0: later turns start later.
  double first;
  if (hi - PI2 >= q0)
    first = std::max(lo - PI2, q0);
  else if (hi >= q0)
    first = std::max(lo, q0);
  else if (hi + PI2 >= q0)
    first = std::max(lo + PI2, q0);
  else
    return kNoAngle;
  return first > PI ? kNoAngle : first;
}

// The finger itself, a capsule of length L about the ray: a point at rho from the axis farther
// than sqrt(L^2 + side^2) is reached only by its end ball, within acos(f) of its direction.
// rayHalf the ray's angle for the nearest such point; -1 where the finger cannot reach it.
double FingerHalf(double rho, double dz, double side, double L, double rayHalf) {
  if (rho * rho <= L * L + side * side) return rayHalf;
  const double f = (rho * rho + dz * dz + L * L - aFin * aFin) / (2.0 * L * rho);
  return f >= 1.0 ? -1.0 : std::min(rayHalf, RoughAcos(f));
}

// The half-width of the link's section at height dz off the plane of motion.
double SectionHalf(double dz) {
  return dz == 0.0 ? aFin : std::sqrt(std::max(0.0, aFin * aFin - dz * dz));
}

// False where node nd's box misses the slab |z| <= aFin of the link frame or the ball of
// radius R about the joint (c0, in the mesh's frame): nothing in it can be touched. Otherwise
// the smallest angles from q0 up at which the link's ray (ray) and the finger of length L
// (finger) can touch the box: a point within aFin of the ray, at height z, lies within
// asin(sqrt(aFin^2 - z^2) / rho) of its direction, rho its distance from the joint axis. The
// box's shadow on the plane of motion lies in the disc of radius r about its centre's. q0
// itself where that says nothing; kNoAngle where only opening reaches it.
bool NodeEarliest(const MeshNode& nd, double R, const Vec3& c0, double q0, double L, double& ray,
                  double& finger) {
  const Mat3& E = WLink.EWG;
  const Vec3 h = VecScale(0.5, VecSub(nd.hi, nd.lo));
  const Vec3 c = VecAdd(WLink.RWG, MatVec(E, VecScale(0.5, VecAdd(nd.lo, nd.hi))));
  const double hz =
      std::fabs(E.m[2][0]) * h.x + std::fabs(E.m[2][1]) * h.y + std::fabs(E.m[2][2]) * h.z;
  if (c.z - hz > aFin || c.z + hz < -aFin) return false;
  double d2 = 0.0;
  for (int k = 0; k < 3; k++) {
    const double o = std::max({nd.lo[k] - c0[k], 0.0, c0[k] - nd.hi[k]});
    d2 += o * o;
  }
  if (d2 > R * R) return false;
  ray = finger = q0;
  // The box's half axes in the link frame; its corners lie at c + a0 +- a1 +- a2.
  double ax[3], ay[3];
  for (int k = 0; k < 3; k++) {
    ax[k] = E.m[0][k] * h[k];
    ay[k] = E.m[1][k] * h[k];
  }
  double r2 = 0.0;
  for (int s1 = -1; s1 <= 1; s1 += 2)
    for (int s2 = -1; s2 <= 1; s2 += 2) {
      const double x = ax[0] + s1 * ax[1] + s2 * ax[2], y = ay[0] + s1 * ay[1] + s2 * ay[2];
      r2 = std::max(r2, x * x + y * y);
    }
  const double r = std::sqrt(r2);
  const double rho = std::sqrt(c.x * c.x + c.y * c.y);
  if (rho <= r + aFin) return true;
  // Off the plane of motion the link's section is narrower.
  const double dz = std::max(0.0, std::fabs(c.z) - hz);
  const double side = SectionHalf(dz);
  const double spread = RoughAsin(r / rho), near = RoughAsin(side / (rho - r));
  const double half = spread + near;
  if (half >= PIH) return true;
  const double phi = RoughAtan2(c.y, c.x);
  ray = FirstInInterval(phi - half, phi + half, q0);
  const double f = FingerHalf(rho - r, dz, side, L, near);
  finger = f < 0.0 ? kNoAngle : FirstInInterval(phi - spread - f, phi + spread + f, q0);
  return true;
}

// The same bound for triangle t, tighter than its ball's: every point P of it is touched only
// where the link's direction lies within asin(side / rho) of P's, rho its distance from the
// joint axis and side the half-width of the link's section at P's height; the directions of
// the corners span those of the whole triangle.
void TriangleEarliest(const MeshWork& m, int t, const Vec3& A, const Vec3& B, const Vec3& C,
                      double q0, double L, double& ray, double& finger) {
  ray = finger = q0;
  const double zlo = std::min({A.z, B.z, C.z}), zhi = std::max({A.z, B.z, C.z});
  const double dz = zlo > 0.0 ? zlo : zhi < 0.0 ? -zhi : 0.0;
  // The nearest point of the triangle's shadow on the plane of motion to the axis.
  auto seg2 = [](double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay, dd = dx * dx + dy * dy;
    const double u = dd > 0.0 ? std::clamp(-(ax * dx + ay * dy) / dd, 0.0, 1.0) : 0.0;
    const double x = ax + u * dx, y = ay + u * dy;
    return x * x + y * y;
  };
  const double cross0 = (B.x - A.x) * (-A.y) - (B.y - A.y) * (-A.x),
               cross1 = (C.x - B.x) * (-B.y) - (C.y - B.y) * (-B.x),
               cross2 = (A.x - C.x) * (-C.y) - (A.y - C.y) * (-C.x);
  if ((cross0 >= 0.0 && cross1 >= 0.0 && cross2 >= 0.0) ||
      (cross0 <= 0.0 && cross1 <= 0.0 && cross2 <= 0.0))
    return;  // the shadow holds the axis
  const double rho = std::sqrt(
      std::min({seg2(A.x, A.y, B.x, B.y), seg2(B.x, B.y, C.x, C.y), seg2(C.x, C.y, A.x, A.y)}));
  if (rho <= aFin) return;
  const double side = SectionHalf(dz);
  const double half = RoughAsin(side / rho);
  // Corner directions relative to the first: the shadow misses the axis, so they span less
  // than half a turn.
  MeshScratch& s = g_scr;
  const double pa = linkPhi(s, m, m.T[t][0]);
  auto rel = [&](int k) {
    double d = linkPhi(s, m, m.T[t][k]) - pa;
    if (d > PI) d -= PI2;
    if (d < -PI) d += PI2;
    return d;
  };
  const double lo = pa + std::min({0.0, rel(1), rel(2)}), hi = pa + std::max({0.0, rel(1), rel(2)});
  ray = FirstInInterval(lo - half, hi + half, q0);
  const double f = FingerHalf(rho, dz, side, L, half);
  finger = f < 0.0 ? kNoAngle : FirstInInterval(lo - f, hi + f, q0);
}

// The earliest angle at which the finger can touch the edge a-b (vertex a where b == a), as for
// the triangles.
double FeatureEarliest(const MeshWork& m, int a, int b) {
  MeshScratch& s = g_scr;
  const Vec3 &A = linkVertex(s, m, a), &B = linkVertex(s, m, b);
  const double dz = A.z > 0.0 && B.z > 0.0   ? std::min(A.z, B.z)
                    : A.z < 0.0 && B.z < 0.0 ? std::min(-A.z, -B.z)
                                             : 0.0;
  if (dz > aFin) return kNoAngle;
  const double dx = B.x - A.x, dy = B.y - A.y, dd = dx * dx + dy * dy;
  const double u = dd > 0.0 ? std::clamp(-(A.x * dx + A.y * dy) / dd, 0.0, 1.0) : 0.0;
  const double x = A.x + u * dx, y = A.y + u * dy;
  const double rho = std::sqrt(x * x + y * y);
  if (rho <= aFin) return s.qFrom;
  const double side = SectionHalf(dz);
  const double f = FingerHalf(rho, dz, side, TouchReach(s.tip), RoughAsin(side / rho));
  if (f < 0.0) return kNoAngle;
  const double pa = linkPhi(s, m, a);
  double d = linkPhi(s, m, b) - pa;
  if (d > PI) d -= PI2;
  if (d < -PI) d += PI2;
  return FirstInInterval(pa + std::min(0.0, d) - f, pa + std::max(0.0, d) + f, s.qFrom);
}

// The features of triangle t not tried yet: its edges and vertices (each once; creases and
// corners only, what touches a flat one touches the faces beside it), then its face. Edges and
// vertices that the finger reaches only after the earliest touch of the finger found so far
// wait in deferred: that touch most likely wins.
void tryTriangle(const MeshWork& m, int t, bool tip) {
  MeshScratch& s = g_scr;
  double early = 0.0;
  auto later = [&](int a, int b) {
    if (s.qLead >= kNoAngle) return false;
    early = FeatureEarliest(m, a, b);
    return early > s.qLead + kZeroAngle;
  };
  for (int j = 0; j < 3; j++) {
    const int e = m.TE[t][j];
    if (s.eTried[e] == s.stamp) continue;
    s.eTried[e] = s.stamp;
    if (m.featureE[e] != 'y') continue;
    if (later(m.E[e].v[0], m.E[e].v[1]))
      s.deferred.push_back({e, early});
    else
      tryEdge(m, e, tip);
  }
  for (int j = 0; j < 3; j++) {
    const int v = m.T[t][j];
    if (s.VL[v].tried == s.stamp) continue;
    s.VL[v].tried = s.stamp;
    if (m.featureV[v] != 'y') continue;
    if (later(v, v))
      s.deferred.push_back({-1 - v, early});
    else
      tryVertex(m, v, tip);
  }
  tryFace(m, t, tip);
}

// Tries the deferred edges and vertices that the finger may reach by angle q (all where q is
// kNoAngle); false where there were none.
bool tryDeferred(const MeshWork& m, bool tip, double q) {
  MeshScratch& s = g_scr;
  bool any = false;
  size_t keep = 0;
  for (size_t i = 0; i < s.deferred.size(); i++) {
    const int d = s.deferred[i].first;
    if (q < kNoAngle && s.deferred[i].second > q + kZeroAngle) {
      s.deferred[keep++] = s.deferred[i];
      continue;
    }
    any = true;
    if (d >= 0)
      tryEdge(m, d, tip);
    else
      tryVertex(m, -1 - d, tip);
  }
  s.deferred.resize(keep);
  return any;
}

// The link at angle q lies in the mesh: a last link with its fingertip, any other with the
// straight next link and its fingertip, which it stands for until that one is computed.
bool LinkInMesh(const MeshWork& m, bool last, double q) {
  const FingerElement e{Link.JM,
                        MatVec(Link.Efm, {std::cos(q), std::sin(q), 0.0}),
                        last ? lFin : 2.0 * lFin,
                        aFin,
                        false,
                        true};
  return ElementInMesh(m, Work.rwG, Work.EwG, e, kInWorkDepth, &g_scr.jointIn);
}

// Candidates in the order the joint reaches them, closing first; the first that the rule
// admits and that does not pass through the mesh wins. Where the link lies in the mesh it went
// through the mesh to reach anything beyond: the closing ones stop there (qBlock, kNoAngle
// where no candidate said so). A link that starts outside enters the mesh only after a touch of
// the finger, which would win: without full, only the closing touches of the finger are weighed
// (and asked whether the link lies in the mesh), and a winner among them is the winner.
int choose(const MeshWork& m, CuboidStep st, int& best, double& qBlock, bool full) {
  std::vector<MeshFound>& f = g_scr.found;
  const double q0 = st.q0 - kZeroAngle;
  auto key = [&](const MeshFound& a) {
    return a.qc1 >= q0 ? a.qc1 - q0 : PI2 + (q0 - a.qc1);  // opening ones after every closing one
  };
  // Same angles keep the cuboid's order of cases: edges, vertices, faces, by index.
  auto kind = [](const MeshFound& a) {
    const char e = a.rule == caseST                       ? a.elem
                   : a.rule == caseLE || a.rule == caseTE ? 'E'
                   : a.rule == caseTF                     ? 'F'
                                                          : 'P';
    return e == 'E' ? 0 : e == 'F' ? 2 : 1;
  };
  // Sorted by their places, with each one's key and kind taken once: the records themselves
  // are large, and move once.
  MeshScratch& s = g_scr;
  const int n = static_cast<int>(f.size());
  s.order.resize(n);
  s.keys.resize(n);
  s.kinds.resize(n);
  for (int i = 0; i < n; i++) {
    s.order[i] = i;
    s.keys[i] = key(f[i]);
    s.kinds[i] = kind(f[i]);
  }
  std::sort(s.order.begin(), s.order.end(), [&](int i, int j) {
    const MeshFound &a = f[i], &b = f[j];
    if (s.keys[i] != s.keys[j]) return s.keys[i] < s.keys[j];
    if (a.check != b.check) return b.check;
    if (s.kinds[i] != s.kinds[j]) return s.kinds[i] < s.kinds[j];
    if (a.k != b.k) return a.k < b.k;
    return a.rule < b.rule;
  });
  s.sorted.clear();
  for (const int i : s.order) s.sorted.push_back(f[i]);
  f.swap(s.sorted);
  best = -1;
  int bestSol = 0;
  double bestQ = kNoAngle;
  qBlock = kNoAngle;
  for (int i = 0; i < static_cast<int>(f.size()); i++) {
    MeshFound& c = f[i];
    const bool closing = c.qc1 >= q0;
    if (closing && c.qc1 > qBlock) continue;
    if (closing && bestSol > 0 && bestQ >= q0 && CuboidReaches(bestSol, st.tip) && c.qc1 > bestQ)
      break;
    if (!closing && bestSol > 0 && bestQ >= q0) break;
    if (!full && !st.startsIn) {
      if (!closing) break;
      if (!CuboidReaches(c.sol, st.tip)) continue;
    }
    // Candidates at one angle are neighbours in the order: the link lies there once.
    for (int j = i - 1; !c.in && j >= 0 && f[j].qc1 == c.qc1; j--) c.in = f[j].in;
    if (!c.in) c.in = LinkInMesh(m, st.tip, c.qc1) ? 'y' : 'n';
    if (c.in == 'y') {
      if (closing && c.qc1 < qBlock) qBlock = c.qc1;
      continue;
    }
    if (!CuboidReplaces(st, c.sol, c.qc1, 'O', bestSol, bestQ)) continue;
    best = i;
    bestSol = c.sol;
    bestQ = c.qc1;
  }
  return bestSol;
}

// The search of one step in the current link frame: the code of its winner, found[best].
int SearchMesh(const MeshWork& mesh, const CuboidStep& st, int& best) {
  const bool tip = st.tip;
  const double q0 = st.q0;
  prepare(mesh);
  g_scr.q0 = q0;
  g_scr.qFrom = q0 - kStartTouch;
  g_scr.tip = tip;
  g_scr.startsIn = st.startsIn;
  g_scr.qLead = kNoAngle;
  int ContSol2 = 0;
  // What the finger reaches: a last link with its tip, any other with the straight next link;
  // the contact lies aFin off the axis.
  const double reach = tip ? std::hypot(lFin + aFin, aFin) : std::hypot(2.0 * lFin + aFin, aFin);
  MeshScratch& s = g_scr;
  // Best first over the hierarchy, nodes in the order the closing finger can first reach them:
  // once the winner, a touch of the finger, lies before the next node's earliest angle, the
  // rest cannot displace it.
  auto winnerBefore = [&](int best, double lb) {
    return ContSol2 > 0 && s.found[best].qc1 >= s.qFrom && CuboidReaches(ContSol2, tip) &&
           s.found[best].qc1 + kZeroAngle < lb;
  };
  // The search goes by the finger's own angles: a touch of the finger can be displaced only by
  // an earlier one. Where none leads at the end, the rest goes by the ray's angles, which
  // order every candidate (positions beyond the finger stand in).
  const double L = TouchReach(tip);
  bool byFinger = true;
  // The top taken out leaves its place to the first visit that its expansion brings: one sift
  // instead of two. Taken back where none came.
  bool hole = false;
  auto enter = [&](double ray, double finger, int id) {
    const Visit v{byFinger ? finger : ray, ray, finger, id};
    if (hole) {
      hole = false;
      siftDown(s.heap, 0, v);
    } else {
      siftUp(s.heap, v);
    }
  };
  auto fillHole = [&]() {
    if (!hole) return;
    hole = false;
    const Visit last = s.heap.back();
    s.heap.pop_back();
    if (!s.heap.empty()) siftDown(s.heap, 0, last);
  };
  auto goBy = [&](bool finger) {
    byFinger = finger;
    for (Visit& v : s.heap) v.key = finger ? v.finger : v.ray;
    std::make_heap(s.heap.begin(), s.heap.end(), std::greater<>());
  };
  // The search for what opening meets first takes touches of the finger up to qMax only.
  const bool fingerOnly = st.closingOnly;
  const Vec3 joint = MatTVec(WLink.EWG, VecNeg(WLink.RWG));
  auto push = [&](int id) {
    const MeshNode& nd = mesh.nodes[id];
    double ray, finger;
    if (!NodeEarliest(nd, reach + eps1e3, joint, s.qFrom, L, ray, finger)) return;
    // Below the start only the way in of a link that starts in the mesh counts.
    if (ray >= kNoAngle && !st.startsIn) return;
    if (fingerOnly && finger > st.qMax) return;
    enter(ray, finger, id);
  };
  // Triangles go in as -1 - t, by their own angles; one that misses the slab holds nothing to
  // touch.
  auto pushTriangle = [&](int t) {
    const Vec3 &A = linkVertex(s, mesh, mesh.T[t][0]), &B = linkVertex(s, mesh, mesh.T[t][1]),
               &C = linkVertex(s, mesh, mesh.T[t][2]);
    if (std::max({A.z, B.z, C.z}) < -aFin || std::min({A.z, B.z, C.z}) > aFin) return;
    // As for the nodes, by the ball about its centroid: squares, no roots.
    const Vec3 c = VecScale(1.0 / 3.0, VecAdd(A, VecAdd(B, C)));
    const double far = reach + eps1e3 + mesh.TR[t] * (1.0 + 1e-12);
    if (VecDot(c, c) > far * far) return;
    double ray, finger;
    TriangleEarliest(mesh, t, A, B, C, s.qFrom, L, ray, finger);
    if (ray >= kNoAngle && !st.startsIn) return;
    if (fingerOnly && finger > st.qMax) return;
    enter(ray, finger, -1 - t);
  };
  // Past an angle where the link lies in the mesh no closing touch counts; what opens counts
  // only for a link that starts in the mesh and has no closing winner.
  double qBlock = kNoAngle;
  auto blockedBefore = [&](int best, double lb) {
    if (lb <= qBlock + kZeroAngle) return false;
    return !st.startsIn || (ContSol2 > 0 && s.found[best].qc1 >= s.qFrom);
  };
  auto fingerLeads = [&](int best) {
    return ContSol2 > 0 && s.found[best].qc1 >= s.qFrom && CuboidReaches(ContSol2, tip);
  };
  auto weigh = [&](int& best) {
    ContSol2 = choose(mesh, st, best, qBlock, false);
    if (!byFinger && fingerLeads(best)) goBy(true);
  };
  // An inner node's descendants kLevels down (or the leaves above them) go in at once: nearly
  // every node that goes in comes out again, and its children then need bounds all the same.
  auto expand = [&](int id, int levels, auto& self) -> void {
    const MeshNode& nd = mesh.nodes[id];
    if (nd.count != 0 || levels == 0) {
      push(id);
      return;
    }
    self(nd.left, levels - 1, self);
    self(nd.right, levels - 1, self);
  };
  s.heap.clear();
  push(0);
  best = -1;
  size_t tried = 0, chosenAt = 0, nextChoose = 16;
  for (;;) {
    while (!s.heap.empty()) {
      // What was found since the last weighing may change the winner, or make one.
      const double lb = s.heap.front().key;
      if (chosenAt != tried &&
          (winnerBefore(best, lb) || blockedBefore(best, lb) || s.qLead + kZeroAngle < lb)) {
        weigh(best);
        chosenAt = tried;
      }
      if (winnerBefore(best, s.heap.front().key) || blockedBefore(best, s.heap.front().key)) break;
      const int id = s.heap.front().id;
      hole = true;
      if (id < 0) {  // a triangle, in the order of its own angles
        fillHole();
        tryTriangle(mesh, -id - 1, tip);
        tried++;
      } else if (mesh.nodes[id].count == 0) {
        expand(mesh.nodes[id].left, kLevels - 1, expand);
        expand(mesh.nodes[id].right, kLevels - 1, expand);
        fillHole();
        continue;
      } else {
        const MeshNode& nd = mesh.nodes[id];
        for (int i = nd.first; i < nd.first + nd.count; i++) pushTriangle(mesh.order[i]);
        fillHole();
        continue;
      }
      if (tried >= nextChoose) {
        weigh(best);
        chosenAt = tried;
        nextChoose *= 2;
      }
    }
    if (chosenAt != tried || best < 0) {
      weigh(best);
      chosenAt = tried;
    }
    // What waited may come before the winner, or stand in where the finger touches nothing.
    if (tryDeferred(mesh, tip, fingerLeads(best) ? s.found[best].qc1 : kNoAngle)) {
      tried++;
      continue;
    }
    // A lead lost to what came after: the rest goes by the ray again.
    if (!byFinger || fingerLeads(best) || s.heap.empty()) break;
    goBy(false);
  }
  if (best < 0 || s.found[best].qc1 < q0 - kZeroAngle || !CuboidReaches(ContSol2, tip))
    ContSol2 = choose(mesh, st, best, qBlock, true);
  return ContSol2;
}

}  // namespace

int FingerMeshContact(int n, int m, double& qc, Vec3& RC, Vec3& NF, Vec3& NW, int& ContSol2) {
  qc = kNoAngle;
  ContSol2 = 0;
  if (!WorkMesh) return 0;
  const MeshWork& mesh = *WorkMesh;
  if (const char lt = LinkOrTip(n, m)) Mode.sgnLT = lt;
  const bool tip = Mode.sgnLT != 'L';
  const double q0 = Ang.qqf[n][m];
  g_scr.jointIn = 0;
  const CuboidStep st{tip, q0, LinkInMesh(mesh, tip, q0)};
  int best = -1;
  ContSol2 = SearchMesh(mesh, st, best);
  MeshFound b = ContSol2 > 0 ? g_scr.found[best] : MeshFound{};
  // Closing met nothing: what opening meets first, as for the cuboid. A link that starts in the
  // mesh keeps the way in it came by.
  if (!st.startsIn && ClosingMetNothing(ContSol2, b.qc1, q0)) {
    const MirrorFrame frame = BeginMirrorFrame();
    ContSol2 = SearchMesh(mesh, OpeningStep(st), best);
    EndMirrorFrame(frame);
    if (ContSol2 == 0) return 0;
    b = g_scr.found[best];
    b.qc1 = -b.qc1;
    b.RC1 = MirrorLink(b.RC1), b.NF1 = MirrorLink(b.NF1), b.NW1 = MirrorLink(b.NW1);
  }
  if (ContSol2 == 0) return 0;
  static const char kWrk[] = {'E', 'E', 'P', 'P', 'F'};  // by CuboidCase
  const bool body = b.rule == caseLE || b.rule == caseLP;
  int* CP = Cont.ContPair[n][m];
  CP[0] = body ? (b.sol == 1 ? 'L' : 'l') : b.rule == caseST ? 'l' : 'T';
  CP[1] = b.rule == caseST ? b.elem : kWrk[b.rule];
  CP[2] = b.k;
  CP[3] = b.sol;
  qc = b.qc1;
  RC = b.RC1;
  NF = b.NF1;
  NW = b.NW1;
  store_Contact(n, m, RC, NF, NW);
  Cont.sgnCONTDraw[n][m] = 'y';
  redraw();
  return ContSol2;
}

}  // namespace gs

// Grasp quality: the wrench hull on plain geometric point sets, contact sets with known
// answers, and the grasp held in the contact record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/keyboard.h"
#include "app/model_state.h"
#include "base/console.h"
#include "base/hooks.h"
#include "fixture.h"
#include "quality/quality.h"
#include "random_grasps.h"
#include "wrench_sets.h"

using namespace gs;
using gstest::CrossPolytope;
using gstest::JitteredLattice;
using gstest::Lattice;
using gstest::Twice;

namespace {

constexpr double kHullTol = 1e-9;   // facet distances and volumes from Qhull
constexpr double kAgreeRel = 1e-9;  // two hull routines on one set: epsilon, relative

struct ContactSet {
  std::vector<Vec3> P, N;
};

// Contacts on a sphere of radius R about c at the given unit directions, pushing inward.
ContactSet OnSphere(const Vec3& c, double R, const std::vector<Vec3>& dirs) {
  ContactSet s;
  for (const Vec3& d : dirs) {
    Vec3 u = VecUnit(d);
    s.P.push_back(VecAdd(c, VecScale(R, u)));
    s.N.push_back(VecNeg(u));
  }
  return s;
}

Vec3 Deg(double a) {
  return {std::cos(a * DEG), std::sin(a * DEG), 0.0};
}

// Three contacts 120 degrees apart on the equator of a sphere of radius 50 at the origin.
ContactSet Equator() {
  return OnSphere({0, 0, 0}, 50.0, {Deg(90), Deg(210), Deg(330)});
}

// The quality with its volume, by the nearest facet (or the whole hull when full).
GraspQuality Eval(const ContactSet& s, double mu, int k = 8, Vec3 c = {0, 0, 0}, double L = 50,
                  bool full = false) {
  QualityOptions o;
  o.mu = mu;
  o.cone_edges = k;
  o.volume = true;
  o.full_hull = full;
  return ContactQuality(static_cast<int>(s.P.size()), s.P.data(), s.N.data(), c, L, o);
}

struct HullRoutine {
  const char* name;
  HullVerdict (*run)(int nw, const double* w);
};
HullVerdict Whole(int nw, const double* w) {
  return FullHull(nw, w, false);
}
const HullRoutine kRoutines[] = {
    {"lean nearest facet", LeanNearestFacet},
    {"Qhull nearest facet", NearestFacet},
    {"whole hull", Whole},
};

// Support function of the wrench set: max over wrenches of d.w for a unit direction d.
// The largest ball about the origin inside the hull has radius min over d of it.
double Support(const std::vector<double>& w, const double* d) {
  double best = -1e300;
  for (size_t i = 0; i < w.size(); i += 6) {
    double s = 0;
    for (int k = 0; k < 6; k++) s += w[i + k] * d[k];
    if (s > best) best = s;
  }
  return best;
}

std::vector<double> Wrenches(const ContactSet& s, double mu, int k, const Vec3& c, double L) {
  std::vector<double> w(6 * k * s.P.size());
  for (size_t i = 0; i < s.P.size(); i++)
    ContactWrenches(s.P[i], s.N[i], c, L, mu, k, w.data() + 6 * k * i);
  return w;
}

}  // namespace

// ---- the hull on point sets whose answer is plain geometry

TEST(WrenchHull, CrossPolytopeAndShiftedCopies) {
  // The 6-D cross-polytope: facets at 1/sqrt(6) from the centre, volume 2^6/6!.
  struct Case {
    const char* name;
    double shift;  // along the first axis
    int inside;
    double epsilon;
  } cases[] = {
      {"centred", 0.0, 1, 1.0 / std::sqrt(6.0)},
      {"shifted inside", 0.5, 1, 0.5 / std::sqrt(6.0)},
      {"origin at a vertex", 1.0, 0, 0.0},
      {"origin outside", 2.0, 0, 0.0},
  };
  for (const Case& c : cases) {
    std::vector<double> w = CrossPolytope(c.shift);
    double eps = -1, vol = -1;
    const char* reason = "unset";
    EXPECT_EQ(WrenchHull(12, w.data(), eps, vol, reason), c.inside) << c.name;
    EXPECT_NEAR(eps, c.epsilon, kHullTol) << c.name;
    EXPECT_NEAR(vol, 64.0 / 720.0, kHullTol) << c.name;
    if (c.inside)
      EXPECT_EQ(reason, nullptr) << c.name;
    else
      EXPECT_NE(reason, nullptr) << c.name;
  }
}

TEST(WrenchHull, SetsQhullCannotHullAreReportedSilently) {
  std::vector<double> flat;  // 20 points in the 5-D subspace w5 = 0
  std::mt19937 g(7);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 20; i++) {
    for (int k = 0; k < 5; k++) flat.push_back(u(g));
    flat.push_back(0.0);
  }
  std::vector<double> same(6 * 10, 0.25);  // one point ten times
  std::vector<double> nan = flat;
  nan[13] = std::nan("");
  struct Case {
    const char* name;
    int nw;
    const double* w;
    bool decided;  // a flat set is no closure; a number that is none gives no verdict
  } cases[] = {
      {"flat", 20, flat.data(), true},
      {"one point", 10, same.data(), true},
      {"six points", 6, flat.data(), true},
      {"not a number", 20, nan.data(), false},
  };
  std::vector<double> jittered = JitteredLattice(1e-14, 3);  // Qhull fails on it first
  // Qhull must not write to the program's streams either.
  std::fflush(stdout);
  std::fflush(stderr);
  std::FILE* cap = std::tmpfile();
  ASSERT_NE(cap, nullptr);
  int out = dup(1), err = dup(2);
  dup2(fileno(cap), 1);
  dup2(fileno(cap), 2);
  for (const Case& c : cases) {
    double eps = -1, vol = -1;
    const char* reason = nullptr;
    EXPECT_EQ(WrenchHull(c.nw, c.w, eps, vol, reason), 0) << c.name;
    EXPECT_EQ(eps, 0.0) << c.name;
    EXPECT_EQ(vol, 0.0) << c.name;
    ASSERT_NE(reason, nullptr) << c.name;
    EXPECT_GT(std::string(reason).size(), 0u) << c.name;
    for (const HullRoutine& r : kRoutines) {
      HullVerdict v = r.run(c.nw, c.w);
      EXPECT_EQ(v.decided, c.decided) << c.name << ", " << r.name;
      EXPECT_FALSE(v.inside) << c.name << ", " << r.name;
      EXPECT_EQ(v.attempts, 0) << c.name << ", " << r.name;  // settled before any hull
      ASSERT_NE(v.reason, nullptr) << c.name << ", " << r.name;
    }
  }
  EXPECT_TRUE(NearestFacet(729, jittered.data()).decided);
  EXPECT_TRUE(LeanNearestFacet(729, jittered.data()).decided);
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(out, 1);
  dup2(err, 2);
  close(out);
  close(err);
  EXPECT_EQ(std::ftell(cap), 0L) << "Qhull printed something";
  std::fclose(cap);
}

TEST(HullRoutines, PointSetsWhoseAnswerIsPlainGeometry) {
  // Facets of the cross-polytope lie at 1/sqrt(6) from its centre; the lattice is a
  // cube with most of its 729 points on facets and ridges, a hard case for merging.
  const char* kOutside = "origin outside the wrench hull";
  const char* kBoundary = "origin on the wrench hull boundary";
  struct Case {
    const char* name;
    std::vector<double> w;
    bool inside;
    double epsilon;
    const char* reason;
  } cases[] = {
      {"cross-polytope", CrossPolytope(0.0), true, 1.0 / std::sqrt(6.0), nullptr},
      {"cross-polytope, shifted inside", CrossPolytope(0.5), true, 0.5 / std::sqrt(6.0), nullptr},
      {"cross-polytope, origin at a vertex", CrossPolytope(1.0), false, 0.0, kBoundary},
      {"cross-polytope, origin outside", CrossPolytope(2.0), false, 0.0, kOutside},
      {"cross-polytope, twice", Twice(CrossPolytope(0.5)), true, 0.5 / std::sqrt(6.0), nullptr},
      {"cross-polytope twice, origin at a vertex", Twice(CrossPolytope(1.0)), false, 0.0,
       kBoundary},
      {"lattice", Lattice(0.0), true, 1.0, nullptr},
      {"lattice, shifted inside", Lattice(0.25), true, 0.75, nullptr},
      {"lattice twice, shifted inside", Twice(Lattice(0.25)), true, 0.75, nullptr},
      {"lattice, origin on a facet", Lattice(1.0), false, 0.0, kBoundary},
      {"lattice, origin outside", Lattice(1.5), false, 0.0, kOutside},
  };
  for (const Case& c : cases)
    for (const HullRoutine& r : kRoutines) {
      HullVerdict v = r.run(static_cast<int>(c.w.size() / 6), c.w.data());
      std::string name = std::string(c.name) + ", " + r.name;
      EXPECT_TRUE(v.decided) << name;
      EXPECT_EQ(v.inside, c.inside) << name;
      EXPECT_NEAR(v.epsilon, c.epsilon, kHullTol) << name;
      if (c.reason)
        EXPECT_STREQ(v.reason, c.reason) << name;
      else
        EXPECT_EQ(v.reason, nullptr) << name;
      EXPECT_GE(v.attempts, 1) << name;
    }
}

TEST(NearestFacet, RetriesWhatQhullCannotHullAtFirst) {
  // A lattice moved by rounding-sized amounts: a degenerate step for Qhull without
  // merging. The retries must settle every draw, and to the cube's answer.
  int retried = 0;
  for (unsigned seed = 1; seed <= 12; seed++) {
    std::vector<double> w = JitteredLattice(1e-14, seed);
    HullVerdict v = NearestFacet(729, w.data());
    ASSERT_TRUE(v.decided) << seed << ": " << v.reason;
    EXPECT_TRUE(v.inside) << seed;
    EXPECT_NEAR(v.epsilon, 1.0, kHullTol) << seed;
    if (v.attempts > 1) retried++;
  }
  EXPECT_GT(retried, 0);  // the draw reached the retry
}

// ---- contact sets whose answer is known without a hull

TEST(ContactQuality, KnownForceClosureVerdicts) {
  struct Case {
    const char* name;
    ContactSet s;
    double mu;
    bool closure;
  } cases[] = {
      {"equator, 120 degrees, mu 0.5", Equator(), 0.5, true},
      {"equator, 120 degrees, mu 0.05", Equator(), 0.05, true},
      // Every normal passes through the centre: nothing resists a torque.
      {"equator, 120 degrees, frictionless", Equator(), 0.0, false},
      // Nothing resists a torque about the line of the two contacts.
      {"two antipodal contacts", OnSphere({0, 0, 0}, 50, {{1, 0, 0}, {-1, 0, 0}}), 0.5, false},
      {"two antipodal contacts, mu 2", OnSphere({0, 0, 0}, 50, {{0, 1, 0}, {0, -1, 0}}), 2.0,
       false},
      // All three push into one half-space: the work slides away.
      {"three contacts on one side", OnSphere({0, 0, 0}, 50, {Deg(80), Deg(90), Deg(100)}), 0.5,
       false},
      {"tetrahedron of contacts",
       OnSphere({0, 0, 0}, 50, {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}}), 0.3, true},
  };
  for (const Case& c : cases)
    for (bool full : {false, true}) {
      std::string name = std::string(c.name) + (full ? ", whole hull" : ", nearest facet");
      GraspQuality q = Eval(c.s, c.mu, 8, {0, 0, 0}, 50, full);
      EXPECT_TRUE(q.decided) << name;
      EXPECT_EQ(q.force_closure, c.closure) << name;
      EXPECT_EQ(q.contacts, static_cast<int>(c.s.P.size())) << name;
      EXPECT_TRUE(q.has_volume) << name;
      if (c.closure) {
        EXPECT_GT(q.epsilon, 0.0) << name;
        EXPECT_GT(q.volume, 0.0) << name;
        EXPECT_EQ(q.reason, nullptr) << name;
      } else {
        EXPECT_EQ(q.epsilon, 0.0) << name;
        ASSERT_NE(q.reason, nullptr) << name;
      }
    }
}

TEST(ContactQuality, DegenerateSetsGiveAReasonNotACrash) {
  ContactSet none, one = OnSphere({0, 0, 0}, 50, {{1, 0, 0}});
  ContactSet same = OnSphere({0, 0, 0}, 50, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}});
  ContactSet nonormal = Equator();
  nonormal.N[1] = {0, 0, 0};
  ContactSet nan = Equator();
  nan.P[2].y = std::nan("");
  // Too few contacts or a flat wrench set are a plain no; a question that cannot be
  // put has no verdict at all.
  struct Case {
    const char* name;
    ContactSet s;
    double mu;
    int k;
    double L;
    bool decided;
  } cases[] = {
      {"no contacts", none, 0.5, 8, 50, true},
      {"one contact", one, 0.5, 8, 50, true},
      {"three contacts at one point", same, 0.5, 8, 50, true},
      {"a zero normal", nonormal, 0.5, 8, 50, false},
      {"not a number", nan, 0.5, 8, 50, false},
      {"negative mu", Equator(), -0.1, 8, 50, false},
      {"two cone edges", Equator(), 0.5, 2, 50, false},
      {"too many cone edges", Equator(), 0.5, kQualityEdgesMax + 1, 50, false},
      {"zero length", Equator(), 0.5, 8, 0, false},
  };
  for (const Case& c : cases) {
    GraspQuality q = Eval(c.s, c.mu, c.k, {0, 0, 0}, c.L);
    EXPECT_FALSE(q.force_closure) << c.name;
    EXPECT_EQ(q.decided, c.decided) << c.name;
    EXPECT_EQ(q.epsilon, 0.0) << c.name;
    EXPECT_EQ(q.volume, 0.0) << c.name;
    EXPECT_EQ(q.has_volume, c.decided) << c.name;  // a decided no here has no 6-D hull
    ASSERT_NE(q.reason, nullptr) << c.name;
  }
}

TEST(ContactQuality, EpsilonGrowsWithFriction) {
  for (const ContactSet& s :
       {Equator(), OnSphere({0, 0, 0}, 50, {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}})}) {
    double last = 0.0;
    for (double mu : {0.1, 0.2, 0.4, 0.6, 0.8, 1.0}) {
      GraspQuality q = Eval(s, mu);
      ASSERT_TRUE(q.force_closure) << mu;
      EXPECT_GT(q.epsilon, last) << mu;
      last = q.epsilon;
    }
  }
}

TEST(ContactQuality, EpsilonIsTheInscribedRadiusOfTheWrenches) {
  // No direction may have a support value below epsilon, and the nearest facet's
  // normal reaches it; random directions approach it from above.
  ContactSet s = OnSphere({0, 0, 0}, 50, {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}});
  GraspQuality q = Eval(s, 0.5, 6);
  ASSERT_TRUE(q.force_closure);
  std::vector<double> w = Wrenches(s, 0.5, 6, {0, 0, 0}, 50);
  std::mt19937 g(11);
  std::normal_distribution<double> nd;
  double lowest = 1e300;
  for (int t = 0; t < 20000; t++) {
    double d[6], len = 0;
    for (double& x : d) {
      x = nd(g);
      len += x * x;
    }
    for (double& x : d) x /= std::sqrt(len);
    double h = Support(w, d);
    EXPECT_GE(h, q.epsilon - kHullTol);
    if (h < lowest) lowest = h;
  }
  EXPECT_LT(lowest, 1.5 * q.epsilon);
}

TEST(ContactQuality, RandomSetsKeepTheHullProperties) {
  // More friction only widens the cones, so closure is kept and epsilon does not
  // drop; no sampled direction has a support value below epsilon.
  std::mt19937 g(5);
  std::normal_distribution<double> nd;
  std::uniform_int_distribution<int> count(2, 4);
  int closed = 0;
  for (int t = 0; t < 60; t++) {
    std::vector<Vec3> dirs(count(g));
    for (Vec3& d : dirs) d = {nd(g), nd(g), nd(g)};
    ContactSet s = OnSphere({0, 0, 0}, 50, dirs);
    GraspQuality lo = Eval(s, 0.3, 6), hi = Eval(s, 0.6, 6);
    ASSERT_TRUE(lo.decided && hi.decided) << t;
    ASSERT_EQ(lo.force_closure, lo.reason == nullptr) << t;
    if (!lo.force_closure) {
      EXPECT_EQ(lo.epsilon, 0.0) << t;
      continue;
    }
    closed++;
    ASSERT_TRUE(hi.force_closure) << t;
    EXPECT_GE(hi.epsilon, lo.epsilon - kHullTol) << t;
    std::vector<double> w = Wrenches(s, 0.3, 6, {0, 0, 0}, 50);
    for (int k = 0; k < 200; k++) {
      double d[6], len = 0;
      for (double& x : d) {
        x = nd(g);
        len += x * x;
      }
      for (double& x : d) x /= std::sqrt(len);
      ASSERT_GE(Support(w, d), lo.epsilon - kHullTol) << t;
    }
  }
  EXPECT_GT(closed, 5);  // the draw reached both verdicts
  EXPECT_LT(closed, 55);
}

TEST(ContactQuality, IndependentOfPoseAndUnits) {
  ContactSet s = Equator();
  GraspQuality ref = Eval(s, 0.5);
  ASSERT_TRUE(ref.force_closure);
  Mat3 R = MatMul(Rz(0.7), MatMul(Ry(-1.1), Rx(0.3)));
  Vec3 t{12, -40, 7};
  double scale = 25.4;  // millimetres to inches the other way round
  ContactSet moved;
  for (size_t i = 0; i < s.P.size(); i++) {
    moved.P.push_back(VecAdd(t, VecScale(scale, MatVec(R, s.P[i]))));
    moved.N.push_back(MatVec(R, s.N[i]));
  }
  GraspQuality q = Eval(moved, 0.5, 8, t, 50 * scale);
  ASSERT_TRUE(q.force_closure);
  // The linearised cones turn with the normals only up to their spin about them.
  EXPECT_NEAR(q.epsilon, ref.epsilon, 0.05 * ref.epsilon);
  EXPECT_NEAR(q.volume, ref.volume, 0.05 * ref.volume);
}

// ---- the grasp in the contact record

TEST(GraspQualityOf, ReadsDrawnContactsAboutTheWorkCentroid) {
  start_Model();
  Vec3 rwG;
  Mat3 EwG;
  DefaultWorkPose('1', rwG, EwG);
  Work.WORK1 = '1';
  Work.rwG = rwG;
  Work.EwG = EwG;
  set_Work('1', rwG, EwG);
  ContactSet s = OnSphere(rwG, Work.aSph, {Deg(90), Deg(210), Deg(330)});
  const int slot[3][2] = {{1, 1}, {2, 2}, {3, 3}};
  for (int i = 0; i < 3; i++) {
    Cont.sgnCONTDraw[slot[i][0]][slot[i][1]] = 'y';
    Cont.CPNTA[slot[i][0]][slot[i][1]] = s.P[i];
    Cont.NWA[slot[i][0]][slot[i][1]] = VecNeg(s.N[i]);  // the record keeps the outward normal
  }
  // An undrawn point on one side would spoil the closure if it were read.
  Cont.sgnCONTDraw[2][3] = 'n';
  Cont.CPNTA[2][3] = VecAdd(rwG, {0, 0, 50});
  Cont.NWA[2][3] = {0, 0, 1};

  QualityOptions o;
  o.volume = true;
  GraspQuality q = GraspQualityOf(o);
  GraspQuality ref = Eval(s, 0.5, 8, rwG, Work.aSph);
  EXPECT_EQ(q.contacts, 3);
  EXPECT_TRUE(q.has_volume);
  EXPECT_TRUE(q.force_closure);
  EXPECT_NEAR(q.epsilon, ref.epsilon, gstest::kRounding);
  EXPECT_NEAR(q.volume, ref.volume, gstest::kRounding);
  EXPECT_NEAR(gstest::dist(q.point, rwG), 0.0, gstest::kExact);
  EXPECT_EQ(q.length, 50.0);

  GraspQuality quick = GraspQualityOf(0.5, 8);  // no volume asked for
  EXPECT_EQ(quick.force_closure, q.force_closure);
  EXPECT_EQ(quick.epsilon, q.epsilon);
  EXPECT_FALSE(quick.has_volume);
  EXPECT_EQ(quick.volume, 0.0);

  reset_Grasp();
  q = GraspQualityOf(0.5, 8);
  EXPECT_EQ(q.contacts, 0);
  EXPECT_TRUE(q.decided);
  EXPECT_FALSE(q.force_closure);
}

TEST(QualityFrame, CentroidAndBoundingRadiusOfEachWork) {
  // The length is the farthest point of the solid from the reference point, sampled
  // here on the rims, apex and vertices; the point is the solid's centroid.
  for (char w : {'1', '2', '3', '4'}) {
    start_Model();
    Vec3 rwG;
    Mat3 EwG;
    DefaultWorkPose(w, rwG, EwG);
    Work.WORK1 = w;
    Work.rwG = rwG;
    Work.EwG = EwG;
    set_Work(w, rwG, EwG);
    Vec3 c;
    double L;
    QualityFrame(c, L);
    std::vector<Vec3> far;  // work coordinates
    Vec3 centroid;          // work coordinates
    if (w == '1') {
      far = {{Work.aSph, 0, 0}, {0, 0, -Work.aSph}};
    } else if (w == '4') {
      for (const Vec3& p : Work.WPNT) far.push_back(p);
    } else {
      double a = w == '2' ? Work.aCyl : Work.aCone, h = w == '2' ? Work.hCyl : Work.hCone;
      centroid = {0, 0, w == '2' ? h / 2 : h / 4};
      for (int k = 0; k < 36; k++) {
        double th = PI2 * k / 36;
        far.push_back({a * std::cos(th), a * std::sin(th), 0});
        if (w == '2') far.push_back({a * std::cos(th), a * std::sin(th), h});
      }
      if (w == '3') far.push_back({0, 0, h});
    }
    EXPECT_NEAR(gstest::dist(c, VecAdd(rwG, MatVec(EwG, centroid))), 0.0, gstest::kRounding) << w;
    double farthest = 0;
    for (const Vec3& p : far)
      farthest = std::fmax(farthest, gstest::dist(c, VecAdd(rwG, MatVec(EwG, p))));
    EXPECT_NEAR(L, farthest, gstest::kRounding) << w;
  }
}

// ---- random grasps through the planner: the nearest facet against the whole hull

class RandomGraspQuality : public ::testing::TestWithParam<char> {};

TEST_P(RandomGraspQuality, NearestFacetAgreesWithTheWholeHull) {
  // Closure identical and epsilon to a few roundings; the 16-edge cones hold the 8-edge
  // ones, so their hull can only grow.
  const std::vector<gstest::SampledGrasp> grasps = gstest::RandomGrasps(GetParam(), 8, 1300);
  ASSERT_EQ(grasps.size(), 8u);
  int yes = 0, no = 0;
  for (size_t i = 0; i < grasps.size(); i++)
    for (double mu : {0.2, 0.5, 1.0}) {
      GraspQuality at8;
      for (int k : {8, 16}) {
        std::string name = "grasp " + std::to_string(i) + ", mu " + std::to_string(mu) + ", " +
                           std::to_string(k) + " edges";
        QualityOptions o;
        o.mu = mu;
        o.cone_edges = k;
        GraspQuality q = gstest::Evaluate(grasps[i], o);
        o.full_hull = true;
        GraspQuality ref = gstest::Evaluate(grasps[i], o);
        ASSERT_TRUE(q.decided) << name << ": " << q.reason;
        ASSERT_TRUE(ref.decided) << name << ": " << ref.reason;
        EXPECT_EQ(q.force_closure, ref.force_closure) << name;
        EXPECT_NEAR(q.epsilon, ref.epsilon, kAgreeRel * ref.epsilon) << name;
        EXPECT_LE(q.hull_points, q.wrenches) << name;
        (q.force_closure ? yes : no)++;
        if (k == 8) {
          at8 = q;
          continue;
        }
        EXPECT_GE(q.epsilon, at8.epsilon - kHullTol) << name;
        if (at8.force_closure) {
          EXPECT_TRUE(q.force_closure) << name;
        }
      }
    }
  std::printf("[ quality  ] work %c: %d closures, %d not\n", GetParam(), yes, no);
  EXPECT_GT(yes, 0);
}

std::string WorkName(const ::testing::TestParamInfo<char>& p) {
  switch (p.param) {
    case '1':
      return "sphere";
    case '2':
      return "cylinder";
    case '3':
      return "cone";
    default:
      return "cuboid";
  }
}

INSTANTIATE_TEST_SUITE_P(Works, RandomGraspQuality, ::testing::Values('1', '2', '3', '4'),
                         WorkName);

TEST(NearestFacet, ManyThreadsAtOnceGiveTheAnswersOfOne) {
  // Qhull keeps its state in the call: eight threads on the same grasps at once must
  // reproduce the single-threaded answers to the bit.
  std::vector<gstest::SampledGrasp> grasps;
  for (char w : {'1', '2', '3', '4'}) {
    std::vector<gstest::SampledGrasp> g = gstest::RandomGrasps(w, 6, 1400);
    grasps.insert(grasps.end(), g.begin(), g.end());
  }
  QualityOptions o;
  o.cone_edges = 12;
  std::vector<GraspQuality> one;
  for (const gstest::SampledGrasp& s : grasps) one.push_back(gstest::Evaluate(s, o));
  const int kThreads = 8;
  std::vector<std::vector<GraspQuality>> many(kThreads);
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; t++)
    pool.emplace_back([&, t] {
      for (int rep = 0; rep < 3; rep++)
        for (size_t i = 0; i < grasps.size(); i++)
          many[t].push_back(gstest::Evaluate(grasps[(i + t) % grasps.size()], o));
    });
  for (std::thread& th : pool) th.join();
  for (int t = 0; t < kThreads; t++)
    for (size_t k = 0; k < many[t].size(); k++) {
      const GraspQuality& a = many[t][k];
      const GraspQuality& b = one[(k % grasps.size() + t) % grasps.size()];
      EXPECT_EQ(a.decided, b.decided) << t << " " << k;
      EXPECT_EQ(a.force_closure, b.force_closure) << t << " " << k;
      EXPECT_EQ(a.epsilon, b.epsilon) << t << " " << k;
      EXPECT_EQ(a.hull_points, b.hull_points) << t << " " << k;
    }
}

TEST(GraspQualityOf, SixtyFourEdgesOnTheDefaultCylinder) {
  // The whole hull of 384 wrenches takes seconds and fails on precision here; the
  // nearest facet needs a few dozen of them and settles every edge count the same way.
  set_ConsoleStream(nullptr);
  set_RedrawHook(nullptr);
  start_Model();
  for (unsigned char key : std::string("W2Assssss")) keyboard(key, 0, 0);
  double last = 0.0;
  for (int k : {8, 16, 32, 64}) {
    GraspQuality q = GraspQualityOf(0.1, k);
    ASSERT_TRUE(q.decided) << k << ": " << q.reason;
    EXPECT_TRUE(q.force_closure) << k;
    EXPECT_EQ(q.wrenches, 6 * k) << k;
    EXPECT_LT(q.hull_points, 100) << k;
    EXPECT_GE(q.epsilon, last - kHullTol) << k;  // the 2k-gon holds the k-gon
    last = q.epsilon;
  }
  EXPECT_NEAR(last, 0.0707, 0.0005);
  // Whatever the whole hull manages, a failure of its numbers must not read as a no.
  QualityOptions o;
  o.mu = 0.1;
  o.cone_edges = 64;
  o.full_hull = true;
  GraspQuality full = GraspQualityOf(o);
  EXPECT_TRUE(!full.decided || full.force_closure) << full.reason;
}

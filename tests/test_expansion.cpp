// The lean nearest-facet expansion against Qhull's and the whole hull: random grasps of
// every work over friction and cone edges, and degenerate sets that must fall back to
// Qhull or be decided the same way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "quality/quality.h"
#include "random_grasps.h"
#include "wrench_sets.h"

using namespace gs;
using gstest::CrossPolytope;
using gstest::JitteredLattice;
using gstest::Lattice;

namespace {

constexpr double kEpsilonAgree = 1e-11;  // epsilon of two routines on one set, absolute
// The whole hull costs up to seconds beyond this many edges; above it only the two
// expansions are compared.
constexpr int kWholeHullMaxEdges = 16;

std::vector<double> WrenchesOf(const gstest::SampledGrasp& s, double mu, int k) {
  std::vector<double> w(static_cast<size_t>(6) * k * s.nc);
  for (int i = 0; i < s.nc; i++)
    ContactWrenches(s.P[i], s.N[i], s.point, s.length, mu, k, w.data() + 6 * k * i);
  return w;
}

// Same verdict, same reason, epsilon within kEpsilonAgree.
void ExpectSameVerdict(const HullVerdict& a, const HullVerdict& b, const std::string& name) {
  EXPECT_EQ(a.decided, b.decided) << name;
  EXPECT_EQ(a.inside, b.inside) << name;
  EXPECT_NEAR(a.epsilon, b.epsilon, kEpsilonAgree) << name;
  if (a.reason && b.reason)
    EXPECT_STREQ(a.reason, b.reason) << name;
  else
    EXPECT_EQ(a.reason, b.reason) << name;
}

std::vector<double> Twice(std::vector<double> w) {
  w.insert(w.end(), w.begin(), w.end());
  return w;
}

// 20 points of the 5-D subspace w5 = 0.
std::vector<double> Flat() {
  std::vector<double> w;
  std::mt19937 g(7);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 20; i++) {
    for (int k = 0; k < 5; k++) w.push_back(u(g));
    w.push_back(0.0);
  }
  return w;
}

TEST(LeanExpansion, DegenerateSetsFallBackOrDecideAsQhull) {
  // Points on facets and ridges, duplicates and the origin on the boundary are
  // handled in the lean expansion; points a few roundings off the lattice's facets
  // make slivers that must go to Qhull.
  const char* kOutside = "origin outside the wrench hull";
  const char* kBoundary = "origin on the wrench hull boundary";
  enum Path { kLean, kFallback, kScreened };
  struct Case {
    const char* name;
    std::vector<double> w;
    bool inside;
    double epsilon;
    const char* reason;
    Path path;
  } cases[] = {
      {"flat", Flat(), false, 0.0, "wrenches span fewer than six dimensions", kScreened},
      {"cross-polytope", CrossPolytope(0.0), true, 1.0 / std::sqrt(6.0), nullptr, kLean},
      {"cross-polytope, twice", Twice(CrossPolytope(0.5)), true, 0.5 / std::sqrt(6.0), nullptr,
       kLean},
      {"cross-polytope, origin at a vertex", Twice(CrossPolytope(1.0)), false, 0.0, kBoundary,
       kLean},
      {"cross-polytope, origin outside", CrossPolytope(2.0), false, 0.0, kOutside, kLean},
      {"lattice", Lattice(0.0), true, 1.0, nullptr, kLean},
      {"lattice, twice", Twice(Lattice(0.25)), true, 0.75, nullptr, kLean},
      {"lattice, origin on a facet", Lattice(1.0), false, 0.0, kBoundary, kLean},
      {"lattice, origin outside", Lattice(1.5), false, 0.0, kOutside, kLean},
      {"lattice moved by 1e-14", JitteredLattice(1e-14, 3), true, 1.0, nullptr, kLean},
      {"lattice moved by 1e-12", JitteredLattice(1e-12, 1), true, 1.0, nullptr, kFallback},
      {"lattice moved by 1e-12, other draw", JitteredLattice(1e-12, 2), true, 1.0, nullptr,
       kFallback},
  };
  for (const Case& c : cases) {
    const int nw = static_cast<int>(c.w.size() / 6);
    HullVerdict lean = LeanNearestFacet(nw, c.w.data());
    ASSERT_TRUE(lean.decided) << c.name;
    EXPECT_EQ(lean.inside, c.inside) << c.name;
    EXPECT_NEAR(lean.epsilon, c.epsilon, 1e-9) << c.name;
    if (c.reason)
      EXPECT_STREQ(lean.reason, c.reason) << c.name;
    else
      EXPECT_EQ(lean.reason, nullptr) << c.name;
    EXPECT_EQ(lean.fallback, c.path == kFallback) << c.name;
    // No hull for a screened set; after a fall-back, Qhull's runs follow the lean one.
    if (c.path == kFallback)
      EXPECT_GE(lean.attempts, 2) << c.name;
    else
      EXPECT_EQ(lean.attempts, c.path == kLean ? 1 : 0) << c.name;
    ExpectSameVerdict(lean, NearestFacet(nw, c.w.data()), std::string(c.name) + ", Qhull's");
  }
}

TEST(LeanExpansion, DuplicateContactsChangeNothing) {
  // Every contact of a grasp listed twice: each wrench twice, the same hull.
  const std::vector<gstest::SampledGrasp> grasps = gstest::RandomGrasps('4', 6, 1600);
  ASSERT_EQ(grasps.size(), 6u);
  for (size_t i = 0; i < grasps.size(); i++)
    for (int k : {8, 16}) {
      std::string name = "grasp " + std::to_string(i) + ", " + std::to_string(k) + " edges";
      std::vector<double> w = WrenchesOf(grasps[i], 0.5, k);
      std::vector<double> twice = Twice(w);
      HullVerdict once = LeanNearestFacet(static_cast<int>(w.size() / 6), w.data());
      HullVerdict both = LeanNearestFacet(static_cast<int>(twice.size() / 6), twice.data());
      EXPECT_FALSE(both.fallback) << name;
      ExpectSameVerdict(both, once, name);
    }
}

class LeanExpansion : public ::testing::TestWithParam<char> {};

TEST_P(LeanExpansion, AgreesWithQhullAndTheWholeHull) {
  const std::vector<gstest::SampledGrasp> grasps = gstest::RandomGrasps(GetParam(), 12, 1500);
  ASSERT_EQ(grasps.size(), 12u);
  int sets = 0, fallbacks = 0, yes = 0;
  for (size_t i = 0; i < grasps.size(); i++)
    for (double mu : {0.1, 0.25, 0.5, 0.75, 1.0})
      for (int k : {8, 16, 32, 64}) {
        std::string name = "grasp " + std::to_string(i) + ", mu " + std::to_string(mu) + ", " +
                           std::to_string(k) + " edges";
        std::vector<double> w = WrenchesOf(grasps[i], mu, k);
        const int nw = static_cast<int>(w.size() / 6);
        HullVerdict lean = LeanNearestFacet(nw, w.data());
        HullVerdict qhull = NearestFacet(nw, w.data());
        ASSERT_TRUE(lean.decided) << name << ": " << lean.reason;
        ExpectSameVerdict(lean, qhull, name + ", Qhull's expansion");
        if (k <= kWholeHullMaxEdges)
          ExpectSameVerdict(lean, FullHull(nw, w.data(), false), name + ", whole hull");
        EXPECT_LE(lean.points, nw) << name;
        sets++;
        fallbacks += lean.fallback;
        yes += lean.inside;
      }
  std::printf("[ lean     ] work %c: %d sets, %d closures, %d fall-backs\n", GetParam(), sets, yes,
              fallbacks);
  EXPECT_GT(yes, 0);
  EXPECT_LT(yes, sets);
  EXPECT_LE(fallbacks, sets / 100);  // a degenerate step is rare on real grasps
}

std::string WorkName(const ::testing::TestParamInfo<char>& p) {
  const char* names[] = {"sphere", "cylinder", "cone", "cuboid"};
  return names[p.param - '1'];
}

INSTANTIATE_TEST_SUITE_P(Works, LeanExpansion, ::testing::Values('1', '2', '3', '4'), WorkName);

}  // namespace

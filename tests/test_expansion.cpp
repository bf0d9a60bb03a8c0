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
using gstest::JitteredLattice;
using gstest::Twice;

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

TEST(LeanExpansion, SliversGoToQhull) {
  // A lattice moved by rounding-sized amounts is handled in the lean expansion, with
  // its points on facets; moved a hundred times as far, it makes slivers without a
  // sound plane, and Qhull decides. Either way the cube's answer.
  struct Case {
    const char* name;
    double amp;
    unsigned seed;
    bool fallback;
  } cases[] = {
      {"moved by 1e-14", 1e-14, 3, false},
      {"moved by 1e-12", 1e-12, 1, true},
      {"moved by 1e-12, other draw", 1e-12, 2, true},
  };
  for (const Case& c : cases) {
    std::vector<double> w = JitteredLattice(c.amp, c.seed);
    HullVerdict lean = LeanNearestFacet(729, w.data());
    ASSERT_TRUE(lean.decided) << c.name;
    EXPECT_TRUE(lean.inside) << c.name;
    EXPECT_NEAR(lean.epsilon, 1.0, 1e-9) << c.name;
    EXPECT_EQ(lean.fallback, c.fallback) << c.name;
    // After a fall-back, Qhull's runs follow the lean one.
    if (c.fallback)
      EXPECT_GE(lean.attempts, 2) << c.name;
    else
      EXPECT_EQ(lean.attempts, 1) << c.name;
    ExpectSameVerdict(lean, NearestFacet(729, w.data()), std::string(c.name) + ", Qhull's");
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

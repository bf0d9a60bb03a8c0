// The lean nearest-facet expansion against Qhull's and the whole hull: random grasps of
// every work over friction and cone edges, and degenerate sets that must fall back to
// Qhull or be decided the same way.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "quality/quality.h"
#include "random_grasps.h"

using namespace gs;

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

class LeanExpansion : public ::testing::TestWithParam<char> {};

TEST_P(LeanExpansion, AgreesWithQhullAndTheWholeHull) {
  const std::vector<gstest::SampledGrasp> grasps = gstest::RandomGrasps(GetParam(), 12, 1500);
  ASSERT_EQ(grasps.size(), 12u);
  int sets = 0, fallbacks = 0, yes = 0;
  double tl = 0, tq = 0;
  for (size_t i = 0; i < grasps.size(); i++)
    for (double mu : {0.1, 0.25, 0.5, 0.75, 1.0})
      for (int k : {8, 16, 32, 64}) {
        std::string name = "grasp " + std::to_string(i) + ", mu " + std::to_string(mu) + ", " +
                           std::to_string(k) + " edges";
        std::vector<double> w = WrenchesOf(grasps[i], mu, k);
        const int nw = static_cast<int>(w.size() / 6);
        auto t0 = std::chrono::steady_clock::now();
        HullVerdict lean = LeanNearestFacet(nw, w.data());
        auto t1 = std::chrono::steady_clock::now();
        HullVerdict qhull = NearestFacet(nw, w.data());
        auto t2 = std::chrono::steady_clock::now();
        tl += std::chrono::duration<double>(t1 - t0).count();
        tq += std::chrono::duration<double>(t2 - t1).count();
        ASSERT_TRUE(lean.decided) << name << ": " << lean.reason;
        ExpectSameVerdict(lean, qhull, name + ", Qhull's expansion");
        if (k <= kWholeHullMaxEdges)
          ExpectSameVerdict(lean, FullHull(nw, w.data(), false), name + ", whole hull");
        EXPECT_LE(lean.points, nw) << name;
        sets++;
        fallbacks += lean.fallback;
        yes += lean.inside;
      }
  std::printf("[ lean     ] work %c: %d sets, %d closures, %d fall-backs %g %g\n", GetParam(), sets, yes,
              fallbacks, tl, tq);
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

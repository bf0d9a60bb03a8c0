// The straight finger's ball swept against each solid: its closed forms against the search on
// the exact distance, over random solids near the ball's circle.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "contact/ball_sweep.h"
#include "fixture.h"
#include "hand/hand.h"
#include "reference/reference.h"

namespace {
using namespace gs;

struct SweptCase {
  const char* name;
  gsref::Solid kind;
  unsigned seed;
  // At least this many touches of each element over the scenes: 'F' face or side, 'D' disk,
  // 'E' edge, 'P' vertex or apex.
  int faces, disks, edges, points;
};

class BallClosedForm : public ::testing::TestWithParam<SweptCase> {};

// The same touch, on both surfaces, of the same element.
TEST_P(BallClosedForm, AgreesWithTheSearch) {
  const SweptCase& c = GetParam();
  constexpr double kSameAngle = 1e-9;  // rad
  std::mt19937 g(c.seed);
  std::uniform_real_distribution<double> U(-1.0, 1.0), H(1.0, 40.0), R(2.0, 40.0), Z(2.0, 100.0);
  int touched = 0, counts[4] = {};
  const char kinds[4] = {'F', 'D', 'E', 'P'};
  for (int k = 0; k < 20000; k++) {
    const double reach = k % 3 == 0 ? lFin : 2.0 * lFin;
    const double at = 1.5 * U(g);
    const Vec3 RWG{(reach + 40.0 * U(g)) * std::cos(at), (reach + 40.0 * U(g)) * std::sin(at),
                   30.0 * U(g)};
    const Mat3 E = gstest::RandomRotation(g);
    SweptSolid s{RWG, E, 0.0, 0.0, c.kind == gsref::Solid::Cone};
    if (c.kind == gsref::Solid::Box) {
      s.box = true;
      s.half = {H(g), H(g), H(g)};
    } else {
      s.a = R(g);
      s.h = Z(g);
    }
    const double q0 = 0.6 * U(g) - 0.5, qEnd = k % 4 == 0 ? q0 + 1.5 : PI;
    double q[2];
    Vec3 RC[2], NF[2], NW[2];
    char element[2] = {'?', '?'};
    int hit[2];
    for (int closed = 0; closed < 2; closed++) {
      set_BallClosedForm(closed == 1);
      hit[closed] = BallSweep(s, reach, q0, qEnd, q[closed], RC[closed], NF[closed], NW[closed],
                              element[closed]);
    }
    set_BallClosedForm(true);
    ASSERT_EQ(hit[1], hit[0]) << "scene " << k;
    if (hit[1] == 0) continue;
    touched++;
    for (int i = 0; i < 4; i++) counts[i] += element[1] == kinds[i];
    EXPECT_NEAR(q[1], q[0], kSameAngle) << "scene " << k;
    EXPECT_EQ(element[1], element[0]) << "scene " << k;
    gsref::WorkSolid w;
    w.kind = c.kind, w.origin = RWG, w.axes = E;
    w.radius = s.a, w.height = s.h, w.half = s.half;
    EXPECT_NEAR(gsref::PointWorkDistance(w, RC[1]), 0.0, gstest::kRounding) << "scene " << k;
    EXPECT_NEAR(VecDist(RC[1], VecScale(reach, gstest::LinkDir(q[1]))), aFin, gstest::kRounding)
        << "scene " << k;
    EXPECT_NEAR(VecNorm(NF[1]), 1.0, gstest::kUnitTol);
    EXPECT_LE(VecDist(NF[1], NF[0]), 1e-6) << "scene " << k;
  }
  EXPECT_GT(touched, 5000);
  EXPECT_GE(counts[0], c.faces);
  EXPECT_GE(counts[1], c.disks);
  EXPECT_GE(counts[2], c.edges);
  EXPECT_GE(counts[3], c.points);
}

INSTANTIATE_TEST_SUITE_P(
    Solids, BallClosedForm,
    ::testing::Values(SweptCase{"box", gsref::Solid::Box, 2929, 0, 0, 501, 51},
                      SweptCase{"cylinder", gsref::Solid::Cylinder, 2930, 1001, 501, 0, 0},
                      SweptCase{"cone", gsref::Solid::Cone, 2931, 1001, 501, 0, 6}),
    [](const testing::TestParamInfo<SweptCase>& i) { return i.param.name; });

}  // namespace

// The independent contact reference: point distances on worked points, the element
// separation against brute-force sampling, and first touches with closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geom/geom.h"
#include "fixture.h"
#include "reference/reference.h"

using gs::Mat3;
using gs::Vec3;
using gsref::Element;
using gsref::Solid;
using gsref::WorkSolid;

namespace {

constexpr double kExactTol = 1e-12;  // closed forms on exact inputs (mm)
constexpr double kGjkRel = 1e-8;     // separation from the iteration, relative
constexpr double kAngleTol = 1e-7;   // first touch against a closed form (rad)

WorkSolid Sphere(const Vec3& c, double r) {
  WorkSolid w;
  w.kind = Solid::Sphere, w.origin = c, w.axes = gs::MatIdentity(), w.radius = r;
  return w;
}
WorkSolid Cylinder(const Vec3& base, const Mat3& axes, double r, double h) {
  WorkSolid w;
  w.kind = Solid::Cylinder, w.origin = base, w.axes = axes, w.radius = r, w.height = h;
  return w;
}
WorkSolid Cone(const Vec3& base, const Mat3& axes, double r, double h) {
  WorkSolid w;
  w.kind = Solid::Cone, w.origin = base, w.axes = axes, w.radius = r, w.height = h;
  return w;
}
WorkSolid Box(const Vec3& c, const Mat3& axes, const Vec3& half) {
  WorkSolid w;
  w.kind = Solid::Box, w.origin = c, w.axes = axes, w.half = half;
  return w;
}

struct PointCase {
  const char* name;
  WorkSolid w;
  Vec3 p;
  double d;
};

TEST(Reference, PointWorkDistanceOnWorkedPoints) {
  const Mat3 I = gs::MatIdentity();
  const Vec3 half{50, 37.5, 40};
  const PointCase cases[] = {
      {"sphere outside", Sphere({0, 50, 0}, 50), {0, 110, 0}, 10},
      {"sphere centre", Sphere({0, 50, 0}, 50), {0, 50, 0}, -50},
      {"cylinder beside", Cylinder({0, 0, 0}, I, 50, 100), {60, 0, 50}, 10},
      {"cylinder above", Cylinder({0, 0, 0}, I, 50, 100), {0, 30, 103}, 3},
      {"cylinder beyond rim", Cylinder({0, 0, 0}, I, 50, 100), {53, 0, -4}, 5},
      {"cylinder inside near side", Cylinder({0, 0, 0}, I, 50, 100), {0, 48, 50}, -2},
      {"cylinder inside near base", Cylinder({0, 0, 0}, I, 50, 100), {0, 10, 1}, -1},
      {"cone below base", Cone({0, 0, 0}, I, 50, 100), {10, 0, -7}, 7},
      {"cone above apex", Cone({0, 0, 0}, I, 50, 100), {0, 0, 104}, 4},
      {"cone beside slant", Cone({0, 0, 0}, I, 50, 100),
       gs::VecAdd(Vec3{25, 0, 50}, gs::VecScale(3.0 / std::sqrt(5.0), Vec3{2, 0, 1})), 3},
      {"cone inside near base", Cone({0, 0, 0}, I, 50, 100), {0, 0, 1}, -1},
      {"cone beyond rim", Cone({0, 0, 0}, I, 50, 100), {54, 0, -3}, 5},
      {"box face", Box({0, 0, 0}, I, half), {0, 40.5, 0}, 3},
      {"box corner", Box({0, 0, 0}, I, half), {53, 41.5, 52}, 13},
      {"box inside", Box({0, 0, 0}, I, half), {0, 0, 39}, -1},
      {"turned box face", Box({10, 0, 0}, gs::Rz(gs::PI / 2), half), {10, 53, 0}, 3},
  };
  for (const PointCase& c : cases)
    EXPECT_NEAR(gsref::PointWorkDistance(c.w, c.p), c.d, gstest::kRounding) << c.name;
}

TEST(Reference, PointElementDistance) {
  Element link;
  const double q = 0.3;
  const Vec3 e{std::cos(q), std::sin(q), 0}, n{-std::sin(q), std::cos(q), 0};
  auto at = [&](double t, double r) { return gs::VecAdd(gs::VecScale(t, e), gs::VecScale(r, n)); };
  EXPECT_NEAR(gsref::PointElementDistance(link, q, at(20, 8)), 3.0, kExactTol);
  EXPECT_NEAR(gsref::PointElementDistance(link, q, at(20, 0)), -5.0, kExactTol);
  EXPECT_NEAR(gsref::PointElementDistance(link, q, at(52, 0)), -3.0, kExactTol);  // end ball
  EXPECT_NEAR(gsref::PointElementDistance(link, q, at(58, 0)), 3.0, kExactTol);
  EXPECT_NEAR(gsref::PointElementDistance(link, q, at(53, 4)), 0.0, kExactTol);
  EXPECT_NEAR(gsref::PointElementDistance(link, q, Vec3{0, 0, 7}), 2.0, kExactTol);
  // Behind the joint the element is the joint's ball.
  EXPECT_NEAR(gsref::PointElementDistance(link, q, gs::VecScale(-7.0, e)), 2.0, kExactTol);
  EXPECT_NEAR(gsref::PointElementDistance(link, q, at(-3, 4)), 0.0, kExactTol);
}

// Random element and work poses: the separation is never above the distance of any
// sampled pair and reached by the best sampled pair up to the sampling step.
TEST(Reference, SeparationAgainstSampling) {
  std::mt19937 rng(7001);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  auto unit = [&]() {
    for (;;) {
      Vec3 v{U(rng), U(rng), U(rng)};
      const double n = gs::VecNorm(v);
      if (n > 0.1 && n < 1) return gs::VecScale(1 / n, v);
    }
  };
  auto attitude = [&]() {
    const Vec3 z = unit();
    Vec3 x = gs::VecCross(z, unit());
    x = gs::VecScale(1 / gs::VecNorm(x), x);
    const Vec3 y = gs::VecCross(z, x);
    Mat3 E;
    for (int i = 0; i < 3; i++) E(i, 0) = x[i], E(i, 1) = y[i], E(i, 2) = z[i];
    return E;
  };
  const int kCases = 120;
  int apart = 0;
  for (int k = 0; k < kCases; k++) {
    const Vec3 at = gs::VecScale(70.0, Vec3{U(rng), U(rng), U(rng)});
    const Mat3 E = attitude();
    WorkSolid w;
    switch (k % 4) {
      case 0:
        w = Sphere(at, 30);
        break;
      case 1:
        w = Cylinder(at, E, 30, 60);
        break;
      case 2:
        w = Cone(at, E, 30, 60);
        break;
      default:
        w = Box(at, E, Vec3{30, 20, 25});
        break;
    }
    Element e;
    const double q = 3.0 * U(rng);
    const double d = gsref::ElementWorkDistance(e, q, w);
    // Samples of the element: its side and the disks at its ends; the two end balls by
    // their centres.
    const Vec3 ax{std::cos(q), std::sin(q), 0}, n1{-std::sin(q), std::cos(q), 0}, n2{0, 0, 1};
    std::vector<Vec3> pts;
    for (int i = 0; i <= 100; i++)
      for (int j = 0; j < 72; j++) {
        const double t = e.length * i / 100.0, f = 2 * gs::PI * j / 72.0;
        const Vec3 rad = gs::VecAdd(gs::VecScale(std::cos(f), n1), gs::VecScale(std::sin(f), n2));
        pts.push_back(gs::VecAdd(gs::VecScale(t, ax), gs::VecScale(e.radius, rad)));
        if (i % 25 == 0)
          pts.push_back(gs::VecAdd(gs::VecScale(i < 50 ? 0.0 : e.length, ax),
                                   gs::VecScale(e.radius * j / 72.0, rad)));
      }
    double best = 1e300;
    for (const Vec3& p : pts) {
      const double pd = gsref::PointWorkDistance(w, p);
      best = std::fmin(best, pd);
      if (pd >= 0) {
        EXPECT_GE(pd, d * (1 - kGjkRel)) << "case " << k;
      }
    }
    best = std::fmin(best, gsref::PointWorkDistance(w, Vec3{}) - e.radius);  // the joint
    best = std::fmin(best, gsref::PointWorkDistance(w, gs::VecScale(e.length, ax)) - e.radius);
    if (best > 0) {
      apart++;
      EXPECT_LE(d, best * (1 + kGjkRel)) << "case " << k;
      EXPECT_GE(d, best - 0.3) << "case " << k;  // the sampling step is about 0.5 mm
    } else {
      EXPECT_LE(d, 0.3) << "case " << k;
    }
    double lower = -1;
    gsref::ElementWorkDistance(e, q, w, &lower);
    EXPECT_LE(lower, d);
    EXPECT_GE(lower, d * (1 - kGjkRel));
  }
  EXPECT_GT(apart, kCases / 4);
}

// Link body against a sphere in the link plane: the axis passes at distance 55 from
// the centre first at q = atan2(y, x) - asin(55 / |c|), with its foot on the link.
TEST(Reference, FirstTouchOfLinkAndSphere) {
  const WorkSolid w = Sphere({20, 70, 0}, 50);
  Element e;
  const double c = std::hypot(20.0, 70.0);
  ASSERT_LT(std::sqrt(c * c - 55.0 * 55.0), e.length);
  const double expect = std::atan2(70.0, 20.0) - std::asin(55.0 / c);
  const gsref::Touch t = gsref::FirstTouch(e, w, 0.0, gs::PI);
  ASSERT_TRUE(t.found);
  EXPECT_NEAR(t.q, expect, kAngleTol);
  const double before = gsref::ElementWorkDistance(e, t.q - 1e-3, w);
  EXPECT_GT(before, 0.0);
  EXPECT_LT(before, 0.1);
  EXPECT_TRUE(gsref::ElementInside(e, t.q + 1e-2, w, 1e-5));
  EXPECT_FALSE(gsref::ElementInside(e, t.q, w, 1e-5));
}

// A box face y = 30 in the link plane: the ball at the link's end meets it when
// 50 sin q + 5 = 30, before any point of the cylinder between the joints does.
TEST(Reference, FirstTouchOfTheEndBallAndABoxFace) {
  const WorkSolid w = Box({0, 80, 0}, gs::MatIdentity(), Vec3{100, 50, 100});
  Element e;
  const gsref::Touch t = gsref::FirstTouch(e, w, 0.0, gs::PI);
  ASSERT_TRUE(t.found);
  EXPECT_NEAR(t.q, std::asin(25.0 / 50.0), kAngleTol);
  // Opening instead of closing: the box is never reached down to -pi/2.
  EXPECT_FALSE(gsref::FirstTouch(e, w, 0.0, -gs::PIH).found);
}

// A cone and a cylinder turned out of the link plane, reached by the tip: the touch
// angle makes the tip centre's distance from the solid equal the tip radius.
TEST(Reference, FirstTouchLeavesTheTipOnTheSurface) {
  const Mat3 E = gs::MatMul(gs::Rx(0.7), gs::Ry(-0.4));
  const WorkSolid works[] = {Cone({30, 95, 0}, E, 50, 100), Cylinder({40, 95, -30}, E, 40, 90)};
  for (const WorkSolid& w : works) {
    Element tip;
    ASSERT_GT(gsref::ElementWorkDistance(tip, 0.0, w), 1.0);
    const gsref::Touch t = gsref::FirstTouch(tip, w, 0.0, gs::PI);
    ASSERT_TRUE(t.found);
    EXPECT_GT(t.q, 0.0);
    EXPECT_NEAR(gsref::ElementWorkDistance(tip, t.q, w), 0.0, gsref::kTouchTol);
    EXPECT_GT(gsref::ElementWorkDistance(tip, t.q - 1e-4, w), 0.0);
  }
}

// The fingertip just off a cylinder's end disk, the link nearly parallel to it: the separation
// is the element's own, never an overlap (the disk's rim points, found along directions nearly
// on its axis, once left its plane by up to 3e-3 mm).
TEST(Reference, LinkOverAnEndDiskIsApart) {
  std::mt19937 rng(7002);
  std::uniform_real_distribution<double> tilt(0.0, 0.02), spin(-gs::PI, gs::PI), q(-2e-5, -1e-6);
  const Element e;
  const Vec3 tip{e.length, 0, 0};
  int wrong = 0;
  for (int k = 0; k < 2000; k++) {
    const Vec3 z = gs::VecUnit(Vec3{tilt(rng), 0.666224113, 0.745582994});
    Vec3 x = gs::VecUnit(gs::VecCross(z, Vec3{1, 0, 0}));
    x = gs::VecAdd(gs::VecScale(std::cos(spin(rng)), x),
                   gs::VecScale(std::sin(spin(rng)), gs::VecCross(z, x)));
    x = gs::VecUnit(x);
    const Vec3 y = gs::VecCross(z, x);
    Mat3 E;
    for (int i = 0; i < 3; i++) E(i, 0) = x[i], E(i, 1) = y[i], E(i, 2) = z[i];
    // The base disk touches the fingertip at q = 0, the work beyond it, clear of the joint.
    const WorkSolid w =
        Cylinder(gs::VecAdd(tip, gs::VecScale(e.radius, z)), E, k % 2 ? 30 : 50, 100);
    const double at = q(rng);
    const double exact = AxisSeparation(e, at, w);
    double lower = -1;
    const double d = gsref::ElementWorkDistance(e, at, w, &lower);
    if (std::fabs(d - exact) > gsref::kTouchTol || (exact > gsref::kTouchTol && !(lower > 0.0)) ||
        gsref::ElementInside(e, at, w, 1e-5))
      wrong++;
  }
  EXPECT_EQ(wrong, 0);
}

// A straight finger 1.85e-4 mm under a cylinder's end disk, parallel to it (a scene that the
// iteration, stalled between the two flat features, once called touching): no touch, and the
// separation is the element's own.
TEST(Reference, LinkUnderAParallelDiskDoesNotTouch) {
  Element e;
  e.length = 100;
  const WorkSolid w =
      Cylinder({-2.3073686392260697, 56.376875770980902, 105.0001846540837},
               gs::MatRows({0.33873792024634775, 0.9408807689538452, 0},
                           {0.9408807689538452, -0.33873792024634775, 0}, {0, 0, -1}),
               50, 100);
  EXPECT_FALSE(gsref::FirstTouch(e, w, 0.0, gs::PI - 0.01).found);
  for (const double q : {0.5, 0.5228, 0.55}) {
    const double exact = AxisSeparation(e, q, w);
    ASSERT_GT(exact, 1e-4);
    double lower = -1;
    EXPECT_NEAR(gsref::ElementWorkDistance(e, q, w, &lower), exact, gsref::kTouchTol);
    EXPECT_GT(lower, 0.0);
  }
}

}  // namespace

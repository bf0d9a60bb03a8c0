// Work model: whether a finger element lies in the work. Cases with known answers for each
// part of the element against each work, and random elements against the independent
// reference of the tests.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "fixture.h"
#include "geom/geom.h"
#include "hand/hand.h"
#include "reference/reference.h"
#include "work/overlap.h"
#include "work/work.h"

using namespace gs;
using gstest::Model;

namespace {

constexpr double kDepth = kInWorkDepth;
// Positions compared with the reference (mm): where a round side or the rim of the link's flat
// end grazes the cylinder or the cone, the reference's distance iteration stops short by up
// to about 1e-4 mm (checked against the closed-form distance along the link's axis).
constexpr double kAgree = 5e-4;

void place(char w, const Vec3& rwG, const Mat3& EwG) {
  Work.WORK1 = w;
  Work.rwG = rwG;
  Work.EwG = EwG;
  set_Work(w, rwG, EwG);
}

FingerElement element(const Vec3& joint, const Vec3& dir, double length, bool ball, bool tip) {
  return FingerElement{joint, VecUnit(dir), length, aFin, ball, tip};
}

}  // namespace

TEST_F(Model, ElementInWorkCases) {
  const Vec3 X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};
  const Mat3 I = MatIdentity();
  struct Case {
    const char* name;
    char work;  // at the origin, unturned
    FingerElement e;
    bool in;
  } cases[] = {
      // cuboid: |x| <= 50, |y| <= 37.5, |z| <= 40
      {"body along the south face, 2 mm in", '4', element({-20, -40.5, 0}, X, 50, true, false),
       true},
      {"body lying on the south face", '4', element({-20, -42.5, 0}, X, 50, true, false), false},
      {"body 2e-5 into the south face", '4', element({-20, -42.49998, 0}, X, 50, true, false),
       true},
      {"body 5e-6 into the south face", '4', element({-20, -42.499995, 0}, X, 50, true, false),
       false},
      {"body along a face plane, over the face", '4', element({-20, -37.5, 0}, X, 50, true, false),
       true},
      {"body along a face plane, beside the face", '4', element({60, -37.5, 0}, X, 50, true, false),
       false},
      {"body skew past an edge, 1 mm in", '4',
       element({-60, -41.5, 36}, {1, 0, 0.1}, 50, true, false), true},
      {"flat end 1 mm short of the south face", '4', element({0, -88.5, 0}, Y, 50, false, false),
       false},
      {"end ball on the same link reaches in", '4', element({0, -88.5, 0}, Y, 50, false, true),
       true},
      {"fingertip touching the west face", '4', element({-105, 0, 0}, X, 50, false, true), false},
      {"fingertip 0.01 into the west face", '4', element({-104.99, 0, 0}, X, 50, false, true),
       true},
      {"flat end's corner short of the edge a round end reaches", '4',
       element({-55 - 50, -37.5 - 4.5, 0}, X, 50, false, false), false},
      {"joint ball in the west face, link pointing away", '4',
       element({-53, 0, 0}, VecNeg(X), 50, true, false), true},
      {"the same without the ball", '4', element({-53, 0, 0}, VecNeg(X), 50, false, false), false},
      // cylinder: base disk at the origin, axis +z, radius 50, height 100
      {"body 2 mm into the top disk", '2', element({80, 0, 103}, VecNeg(X), 50, false, false),
       true},
      {"body lying on the top disk", '2', element({80, 0, 105}, VecNeg(X), 50, false, false),
       false},
      {"body along the side, 3 mm clear", '2', element({-20, 58, 50}, X, 50, false, false), false},
      {"body along the side, 1 mm in", '2', element({-20, 54, 50}, X, 50, false, false), true},
      {"body past the rim, clear", '2', element({56, 0, 104}, {1, 0, 1}, 50, false, false), false},
      // cone: base disk at the origin, apex at z = 100, base radius 50
      {"flat end 10 mm above the apex", '3', element({0, 0, 160}, VecNeg(Z), 50, false, false),
       false},
      {"flat end on the apex", '3', element({0, 0, 150}, VecNeg(Z), 50, false, false), false},
      {"flat end 0.1 mm over the apex", '3', element({0, 0, 149.9}, VecNeg(Z), 50, false, false),
       true},
      {"body along the slant, 1 mm clear", '3',
       element(VecAdd({25, 0, 50}, VecScale(6.0, VecUnit({100, 0, 50}))), {-50, 0, 100}, 40, false,
               false),
       false},
      {"body along the slant, 1 mm in", '3',
       element(VecAdd({25, 0, 50}, VecScale(4.0, VecUnit({100, 0, 50}))), {-50, 0, 100}, 40, false,
               false),
       true},
      {"body under the base disk, 1 mm in", '3', element({-20, 0, -4}, X, 50, false, false), true},
      // sphere: centre at the origin, radius 50
      {"body tangent to the sphere", '1', element({-20, 55, 0}, X, 50, false, false), false},
      {"body 0.1 into the sphere", '1', element({-20, 54.9, 0}, X, 50, false, false), true},
      {"flat end short of the sphere", '1', element({0, 100.5, 0}, VecNeg(Y), 50, false, false),
       false},
      {"fingertip into the sphere", '1', element({0, 100.5, 0}, VecNeg(Y), 50, false, true), true},
  };
  for (const Case& c : cases) {
    place(c.work, {0, 0, 0}, I);
    EXPECT_EQ(ElementInWork(c.e, Work, kDepth), c.in) << c.name;
  }
}

TEST_F(Model, WorkDistanceOfPoints) {
  struct Case {
    const char* name;
    char work;
    Vec3 p;
    double d;
  } cases[] = {
      {"sphere, outside", '1', {0, 60, 0}, 10},
      {"sphere, centre", '1', {0, 0, 0}, -50},
      {"cylinder, beside the rim", '2', {53, 0, 104}, 5},
      {"cylinder, inside near the base", '2', {0, 10, 2}, -2},
      {"cone, over the apex", '3', {0, 0, 107}, 7},
      {"cone, under the base", '3', {10, 0, -3}, 3},
      {"cone, on the slant's normal", '3', VecAdd({25, 0, 50}, VecScale(2.0, VecUnit({2, 0, 1}))),
       2},
      {"cuboid, beyond a vertex", '4', {53, 41.5, 40}, 5},
      {"cuboid, inside", '4', {45, 0, 0}, -5},
  };
  // Turned and moved: the distance does not depend on the pose.
  const Mat3 E = MatMul(Rz(0.7), Rx(-0.4));
  const Vec3 r{12, -30, 45};
  for (const Case& c : cases) {
    place(c.work, r, E);
    EXPECT_NEAR(WorkDistance(Work, VecAdd(r, MatVec(E, c.p))), c.d, gstest::kRounding) << c.name;
  }
}

TEST_F(Model, LinkElementFollowsTheFinger) {
  // Thumb, link 2 at 0.3 after link 1 at 0.5: the joint is J[2] and the fingertip is J[3].
  const double q[4] = {0, 0.5, 0.3, 0};
  const FingerElement e = LinkElement(1, 2, q);
  FinPose(1, Hand.NJ[1], q);
  gstest::ExpectVec(e.joint, Pose.J[2], gstest::kExact, "joint");
  gstest::ExpectVec(VecAdd(e.joint, VecScale(e.length, e.dir)), Pose.J[3], gstest::kRounding,
                    "far end");
  EXPECT_TRUE(e.ball);
  EXPECT_TRUE(e.end);                     // the fingertip
  EXPECT_TRUE(LinkElement(2, 2, q).end);  // the next joint
  EXPECT_DOUBLE_EQ(LinkElement(2, 2, q).length, lFin);
}

// Random elements against random works, moved until they just leave the work: where that
// happens agrees with the independent reference to within kAgree.
TEST_F(Model, ElementInWorkAgreesWithTheReference) {
  std::mt19937 rng(424242);
  std::uniform_real_distribution<double> U(-1.0, 1.0), A(-PI, PI);
  int cases = 0;
  for (int it = 0; it < 1200; it++) {
    const char w = static_cast<char>('1' + it % 4);
    const Mat3 E = MatMul(Rz(A(rng)), MatMul(Ry(A(rng)), Rz(A(rng))));
    place(w, {0, 0, 0}, E);
    const Vec3 c = w == '2' || w == '3' ? MatVec(E, {0, 0, 40}) : Vec3{0, 0, 0};
    const Vec3 dir = VecUnit({U(rng), U(rng), U(rng)});
    const Vec3 away = VecUnit({U(rng), U(rng), U(rng)});
    FingerElement e{
        VecAdd(c, {30 * U(rng), 30 * U(rng), 30 * U(rng)}), dir, lFin, aFin, true, true};
    if (!ElementInWork(e, Work, kDepth)) continue;
    // Move it along `away` until it just leaves the work.
    const Vec3 j0 = e.joint;
    double in = 0.0, out = 400.0;
    for (int k = 0; k < 60; k++) {
      const double mid = 0.5 * (in + out);
      e.joint = VecAdd(j0, VecScale(mid, away));
      (ElementInWork(e, Work, kDepth) ? in : out) = mid;
    }
    cases++;
    SCOPED_TRACE(::testing::Message() << "case " << it << " work " << w << " at " << in);
    // The reference sees the element in a frame whose x axis is the link at angle 0.
    const Vec3 side =
        VecUnit(VecCross(std::fabs(dir.z) < 0.9 ? Vec3{0, 0, 1} : Vec3{1, 0, 0}, dir));
    const Mat3 F = gstest::Columns(dir, side, VecCross(dir, side));
    gsref::Element re;
    re.length = lFin;
    re.radius = aFin;
    for (double shift : {-kAgree, kAgree}) {
      const Vec3 joint = VecAdd(j0, VecScale(in + shift, away));
      const gsref::WorkSolid ws =
          gsref::ToFrame(gsref::WorkFromModel(w, Work.rwG, Work.EwG), joint, F);
      EXPECT_EQ(gsref::ElementInside(re, 0.0, ws, kDepth), shift < 0) << shift;
    }
  }
  EXPECT_GT(cases, 600);
}

// ---- the whole scene

// Each work just touching the broad palm (hand 3: 60 x 50 mm) from in front, then a hair in;
// the palm's extent bounds the plane.
TEST_F(Model, PalmInWorkCases) {
  const Mat3 I = MatIdentity(), AxisX = MatMul(Ry(PI / 2), Rz(PI / 2));  // axis along +X
  struct Case {
    const char* name;
    char work;
    Vec3 rwG;
    Mat3 EwG;
    bool in;
  } const cases[] = {
      {"sphere touching", '1', {0, 50, 0}, I, false},
      {"sphere 2e-5 in", '1', {0, 50 - 2e-5, 0}, I, true},
      {"sphere 5e-6 in", '1', {0, 50 - 5e-6, 0}, I, false},
      {"sphere 1 mm in beside the palm", '1', {40, 49, 0}, I, false},
      {"sphere 1 mm in over the palm's corner", '1', {30, 49, 25}, I, true},
      {"cylinder on its side touching", '2', {-50, 50, 0}, AxisX, false},
      {"cylinder on its side 2e-5 in", '2', {-50, 50 - 2e-5, 0}, AxisX, true},
      {"cone on its side, rim touching", '3', {0, 50, 0}, AxisX, false},
      {"cone on its side, rim 2e-5 in", '3', {0, 50 - 2e-5, 0}, AxisX, true},
      {"cuboid touching", '4', {0, 37.5, 0}, I, false},
      {"cuboid 2e-5 in", '4', {0, 37.5 - 2e-5, 0}, I, true},
      {"cuboid 1 mm in beside the palm", '4', {0, 36.5, 80}, I, false},
      {"cuboid behind the palm", '4', {0, -30, 0}, I, true},
  };
  for (const Case& c : cases) {
    place(c.work, c.rwG, c.EwG);
    EXPECT_EQ(PalmInWork(Work, kDepth), c.in) << c.name;
  }
}

// Random works near the palm against its points sampled every 0.5 mm: a point of the palm
// deeper than a sample's reach means in; no sample within reach of the surface means out.
TEST_F(Model, PalmInWorkAgreesWithSampledPoints) {
  std::mt19937 rng(2112);
  std::uniform_real_distribution<double> U(-1.0, 1.0), A(-PI, PI);
  double hx, hz;
  PalmExtent(hx, hz);
  ASSERT_EQ(hx, 30.0);
  ASSERT_EQ(hz, 25.0);
  constexpr double kStep = 0.5, kReach = kStep * 0.7072;  // half a cell's diagonal
  int in = 0, out = 0;
  for (int it = 0; it < 400; it++) {
    const char w = static_cast<char>('1' + it % 4);
    const Mat3 E = MatMul(Rz(A(rng)), MatMul(Ry(A(rng)), Rz(A(rng))));
    place(w, {40 * U(rng), 30 + 40 * U(rng), 40 * U(rng)}, E);
    double lowest = 1e9;
    for (double x = -hx; x <= hx; x += kStep)
      for (double z = -hz; z <= hz; z += kStep)
        lowest = std::min(lowest, WorkDistance(Work, {x, 0, z}));
    const bool got = PalmInWork(Work, kDepth);
    if (lowest < -kDepth) {
      EXPECT_TRUE(got) << it << " deepest sample " << lowest;
      in++;
    } else if (lowest > kReach) {
      EXPECT_FALSE(got) << it << " nearest sample " << lowest;
      out++;
    }
  }
  EXPECT_GT(in, 50);
  EXPECT_GT(out, 50);
}

// The open hand: every finger element at the initial angles, and the finger pose left alone.
TEST_F(Model, HandInWorkSeesEveryFingerAndKeepsThePose) {
  const Mat3 I = MatIdentity();
  double q[4][4] = {};
  struct Case {
    const char* name;
    Vec3 rwG;  // of the sphere (radius 50)
    bool in;
  } const cases[] = {
      {"clear of the hand", {0, 80, 0}, false},
      {"on the index fingertip", {25, 0, 125 + 55 - 2e-5}, true},
      {"just off the index fingertip", {25, 0, 125 + 55 + 1e-4}, false},
      {"on the thumb's tip", {0, 0, -130 - 55 + 1e-3}, true},
      {"touching the middle finger's side", {-25, 55, 75}, false},
      {"into the middle finger's side", {-25, 55 - 1e-3, 75}, true},
  };
  for (const Case& c : cases) {
    place('1', c.rwG, I);
    FinPose(2, Hand.NJ[2], q[2]);
    const FingerPose before = Pose;
    EXPECT_EQ(HandInWork(Work, q, kDepth), c.in) << c.name;
    for (int k = 0; k < 5; k++) EXPECT_EQ(VecNorm(VecSub(Pose.J[k], before.J[k])), 0.0) << c.name;
  }
}

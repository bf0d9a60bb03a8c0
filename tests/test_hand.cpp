// Hand model: home positions and orientations of the four hand types, the derived link
// geometry, and the finger kinematics.
#include <gtest/gtest.h>

#include <random>

#include "base/state.h"
#include "fixture.h"
#include "geom/geom.h"
#include "hand/hand.h"

using namespace gs;
using gstest::ExpectMat;
using gstest::ExpectVec;
using gstest::Model;

// No hand is selected here, so the values hold for the hand the fixture starts with. Entry 0 is
// the finger's root on the palm, then come its joints, then the tip: four entries for the
// two-joint thumb, five for the three-joint index finger.
TEST_F(Model, BroadPalmHomePositions) {
  const Vec3 thumb[] = {{0, 0, -25}, {0, 0, -30}, {0, 0, -80}, {0, 0, -130}};
  for (int k = 0; k < 4; k++) ExpectVec(Hand.JH[1][k], thumb[k], 0.0);
  const Vec3 index[] = {{25, 0, 25}, {25, 0, 25}, {25, 0, 25}, {25, 0, 75}, {25, 0, 125}};
  for (int k = 0; k < 5; k++) {
    ExpectVec(Hand.JH[2][k], index[k], 0.0);
    // Finger 3 mirrors finger 2 in x.
    ExpectVec(Hand.JH[3][k], {-index[k].x, index[k].y, index[k].z}, 0.0);
  }
}

TEST_F(Model, HandTypesShareWidthsAndLayouts) {
  HandRecord h[5];
  for (char t = '1'; t <= '4'; t++) {
    set_Hand(t);
    // Kept by value, because the next set_Hand overwrites the one global Hand. The character '1'
    // to '4' becomes the index, so h[0] stays unused.
    h[t - '0'] = Hand;
  }
  // Positions depend on the palm width and orientations on the joint layout, so the two loops pair
  // the types differently. Positions run one entry further, to the tip, which has no joint frame.
  for (int n = 1; n <= 3; n++)
    for (int k = 0; k <= h[1].NJ[n] + 1; k++) {
      ExpectVec(h[1].JH[n][k], h[2].JH[n][k], 0.0);  // both narrow
      ExpectVec(h[3].JH[n][k], h[4].JH[n][k], 0.0);  // both broad
    }
  for (int n = 1; n <= 3; n++)
    for (int k = 0; k <= h[1].NJ[n]; k++) {
      ExpectMat(h[1].EH[n][k], h[3].EH[n][k], 0.0);  // both QPP
      ExpectMat(h[2].EH[n][k], h[4].EH[n][k], 0.0);  // both RPP
    }
  ExpectVec(h[1].JH[1][3], {0, 0, -115}, 0.0);
  // The narrow palm's root height 10 plus two 50 mm links gives 110.
  ExpectVec(h[1].JH[2][4], {10, 0, 110}, 0.0);
  // First-joint axis of fingers 2 and 3: palm normal (QPP) or the finger's own axis (RPP).
  ExpectVec(MatCol(h[1].EH[2][1], 2), {0, 1, 0}, 0.0);
  ExpectVec(MatCol(h[2].EH[2][1], 2), {0, 0, 1}, 0.0);
}

TEST_F(Model, DerivedLinkGeometry) {
  set_Hand('1');
  ExpectMat(Hand.ER[1][1], Ry(PI / 2), gstest::kNearExact);
  ExpectMat(Hand.ER[1][2], MatIdentity(), 0.0);
  ExpectVec(Hand.LV[1][1], {0, 0, -aJnt}, 0.0);
  ExpectVec(Hand.LV[1][2], {lFin, 0, 0}, 0.0);
  // Compared exactly, since its entries are plain 0 and 1. Ry(PI / 2) needs a tolerance because
  // the cosine of PI / 2 is not quite 0 in floating point.
  ExpectMat(Hand.ER[2][1], MatRows({0, 1, 0}, {0, 0, 1}, {1, 0, 0}), 0.0);
  ExpectMat(Hand.ER[2][2], Rx(PI / 2), gstest::kNearExact);
  // Joints 1 and 2 of this finger share one point, so no offset lies between them.
  ExpectVec(Hand.LV[2][2], {0, 0, 0}, 0.0);
  ExpectVec(Hand.LV[2][4], {lFin, 0, 0}, 0.0);
  set_Hand('2');
  ExpectMat(Hand.ER[2][2], Ry(-PI / 2), gstest::kNearExact);
}

TEST_F(Model, SelectingAHandZeroesFirstJointAngles) {
  Ang.qq0[2][1] = 0.5;
  Ang.qq0[3][2] = 0.2;
  set_Hand('3');
  EXPECT_EQ(Ang.qq0[2][1], 0.0);
  EXPECT_EQ(Ang.qq0[3][2], 0.0);
}

TEST_F(Model, FingerKinematicsWorkedValues) {
  struct Case {
    const char* name;
    char type;
    int n;
    // Joint angles count from 1; q[0] belongs to no joint.
    double q[4];
    int k;
    Vec3 J;
  } cases[] = {
      {"thumb tip joint", '1', 1, {0, PI / 2, 0, 0}, 2, {0, 50, -15}},
      {"thumb tip", '1', 1, {0, PI / 2, 0, 0}, 3, {0, 100, -15}},
      {"index bent J3", '1', 2, {0, 0, PI / 2, 0}, 3, {10, 50, 10}},
      {"index bent tip", '1', 2, {0, 0, PI / 2, 0}, 4, {10, 100, 10}},
      {"index swung J3", '1', 2, {0, PI / 2, 0, 0}, 3, {60, 0, 10}},
      {"index swung tip", '1', 2, {0, PI / 2, 0, 0}, 4, {110, 0, 10}},
      {"rpp rolled", '2', 2, {0, PI / 2, 0, 0}, 4, {10, 0, 110}},
      {"rpp rolled bent J3", '2', 2, {0, PI / 2, PI / 2, 0}, 3, {-40, 0, 10}},
      {"rpp rolled bent tip", '2', 2, {0, PI / 2, PI / 2, 0}, 4, {-90, 0, 10}},
  };
  for (const Case& c : cases) {
    set_Hand(c.type);
    FinPose(c.n, Hand.NJ[c.n], c.q);
    // For "index swung J3", the first joint turns the 50 mm link from +z to +x, so J3 goes from
    // (10, 0, 60) to (60, 0, 10). In the RPP hand the same angle only rolls the straight finger
    // about itself, and its tip stays at (10, 0, 110).
    ExpectVec(Pose.J[c.k], c.J, gstest::kThroughRoot, c.name);
  }
  set_Hand('1');
  double q[4] = {0, 0, 0.7, 0};
  FinPose(2, 3, q);
  // EJ[2] is the frame before joint 2's own turn, so the 0.7 does not appear in it.
  ExpectMat(Pose.EJ[2], Ry(-PI / 2), gstest::kNearExact);
  set_Hand('2');
  double r[4] = {0, PI / 2, 0, 0};
  FinPose(2, 3, r);
  // The quarter roll about z carries the bending axis from -x to -y, which is why the rolled
  // finger then bends towards -x.
  ExpectVec(MatCol(Pose.EJ[2], 2), {0, -1, 0}, gstest::kNearExact);
}

TEST_F(Model, ZeroAnglesReproduceHomeAndFirstJointNeverMoves) {
  std::mt19937 g(1);
  std::uniform_real_distribution<double> u(-3, 3);
  for (char t = '1'; t <= '4'; t++) {
    set_Hand(t);
    for (int n = 1; n <= 3; n++) {
      const int nj = Hand.NJ[n];
      double zero[4] = {0, 0, 0, 0};
      FinPose(n, nj, zero);
      for (int k = 0; k <= nj + 1; k++) ExpectVec(Pose.J[k], Hand.JH[n][k], gstest::kExact);
      for (int k = 0; k <= nj; k++) ExpectMat(Pose.E[k], Hand.EH[n][k], gstest::kExact);
      for (int trial = 0; trial < 20; trial++) {
        double q[4] = {0, u(g), u(g), u(g)};
        FinPose(n, nj, q);
        // Joint 1 sits ahead of every turn, so no angle can move it.
        ExpectVec(Pose.J[1], Hand.JH[n][1], gstest::kExact);
        for (int k = 1; k <= nj; k++) {
          ExpectMat(Pose.E[k], MatMul(Pose.EJ[k], Rz(q[k])), gstest::kExact);
          // A transpose times its matrix giving the identity shows that the chained rotations stay
          // orthonormal.
          ExpectMat(MatTMul(Pose.E[k], Pose.E[k]), MatIdentity(), gstest::kExact);
        }
        // Links with a length keep it.
        for (int k = 1; k <= nj; k++)
          EXPECT_NEAR(VecDist(Pose.J[k + 1], Pose.J[k]), VecNorm(Hand.LV[n][k + 1]),
                      gstest::kNearExact);
      }
    }
  }
}

TEST_F(Model, PositiveBendingClosesTowardsPlusY) {
  for (char t = '1'; t <= '4'; t++) {
    set_Hand(t);
    for (int n = 1; n <= 3; n++) {
      double q[4] = {0, 0, 0, 0};
      // That is joint 1 of the thumb and joint 2 of the others, with 100 mm of straight finger
      // beyond it: 0.3 rad lifts the tip by about 100 sin(0.3) = 29.6 mm, well over the 1 mm asked
      // for.
      q[Hand.NJ[n] - 1] = 0.3;  // the second-to-last joint bends
      FinPose(n, Hand.NJ[n], q);
      EXPECT_GT(Pose.J[Hand.NJ[n] + 1].y, 1.0) << "type " << t << " finger " << n;
    }
  }
}

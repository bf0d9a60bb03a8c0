// Cuboid contact: the edge, vertex and face solvers, the interference test, the search with its
// replacement rules and result block, and the whole cuboid grasp over random poses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "base/console.h"
#include "base/hooks.h"
#include "app/model_state.h"
#include "contact/tip_edge_face.h"
#include "cuboid/cuboid.h"
#include "app/keyboard.h"
#include "fixture.h"
#include "reference/reference.h"
#include "work/overlap.h"

using namespace gs;
using gstest::CountRedraw;
using gstest::g_redraws;
using gstest::kOnSurfaceTol;
using gstest::kRounding;
using gstest::LinkDir;

namespace {

constexpr double kWorked = 5e-5;  // worked values quoted to four or five digits
constexpr double kOnElementTol = gstest::kContactTol;
constexpr double kPenetration = 1e-2;  // depth that counts as reaching into the cuboid (mm)

// The cuboid at (rwG, EwG) and the link frame at the base origin, so that the link tables are
// the base-frame tables.
void place_Cuboid(const Vec3& rwG, const Mat3& EwG) {
  Work.WORK1 = '4';
  Work.rwG = rwG;
  Work.EwG = EwG;
  set_Work('4', rwG, EwG);
  Link.JM = Vec3{};
  Link.Efm = Link.IEfm = MatIdentity();
  set_CuboidG(Link.JM, Link.Efm);
}

struct Search {
  int sol;
  double qc;
  Vec3 RC, NF, NW;
};

Search run_Search(int n, int m) {
  Mode.nFIN = n;
  Mode.mFIN = m;
  Search s{};
  s.qc = PI2;
  int ContSol2 = -1;
  s.sol = FingerCuboidContact2(n, m, s.qc, s.RC, s.NF, s.NW, ContSol2);
  EXPECT_EQ(ContSol2, s.sol);
  return s;
}

void set_Pair(int n, int m, int a, int b, int c, int d) {
  int* cp = Cont.ContPair[n][m];
  cp[0] = a;
  cp[1] = b;
  cp[2] = c;
  cp[3] = d;
}

std::string pair_Text(int n, int m) {
  const int* cp = Cont.ContPair[n][m];
  char buf[32];
  std::snprintf(buf, sizeof buf, "%c %c %d %d", cp[0], cp[1], cp[2], cp[3]);
  return buf;
}

class CuboidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_Model();
    trcCuboid = 0;  // a trace build raises it; the trace test raises it itself
    g_redraws = 0;
  }
  void TearDown() override {
    set_RedrawHook(nullptr);
    set_StepHook(nullptr);
    trcCuboid = 0;
  }
};

}  // namespace

// ---- fingertip against an edge or a face

TEST(EdgeStartAngle, BoundAndClamp) {
  struct Case {
    const char* name;
    Vec3 P1, P2;
    double bound;
  } cases[] = {
      {"crossing at (60,0,0)", {60, 0, -10}, {60, 0, 10}, -5.0 / 60.0 - 0.1},
      {"parallel above the slab", {10, 10, 20}, {40, 0, 20}, -0.001},
      {"raw -1.2 clamps to -0.001",
       {50 * std::cos(-1.0), 50 * std::sin(-1.0), -10},
       {50 * std::cos(-1.0), 50 * std::sin(-1.0), 10},
       -0.001},
      {"raw above 0 clamps to -0.001",
       {50 * std::cos(0.5), 50 * std::sin(0.5), -10},
       {50 * std::cos(0.5), 50 * std::sin(0.5), 10},
       -0.001},
      {"parallel in the slab: smaller end", {40, 10, 2}, {40, -10, 2}, -0.4656572163},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(EdgeStartAngle(c.P1, c.P2), c.bound, gstest::kRounding) << c.name;
}

TEST(TipEdgeCont, VerticalEdgeTakesTheSmallerRoot) {
  // |T - (50,10)| = 5 at q = 0.100294 and 0.294497; the bound is -0.00066.
  const Vec3 P1{50, 10, -20}, P2{50, 10, 20};
  double qc, L2;
  Vec3 RC, NF, NW;
  ASSERT_EQ(TipEdgeCont(P1, P2, qc, L2, RC, NF, NW), 1);
  EXPECT_NEAR(qc, 0.1002944050, gstest::kRounding);
  EXPECT_NEAR(L2, 20.0, gstest::kRounding);
  EXPECT_NEAR(gstest::dist(RC, {50, 10, 0}), 0.0, kOnSurfaceTol);
  EXPECT_NEAR(gstest::dist(RC, VecScale(lFin, LinkDir(qc))), aFin, kOnSurfaceTol);
  EXPECT_NEAR(NF.x, 0.0502526929, gstest::kThroughRoot);
  EXPECT_NEAR(NF.y, 0.9987365353, gstest::kThroughRoot);
  EXPECT_NEAR(gstest::dist(NW, VecNeg(NF)), 0.0, kRounding);
}

TEST(TipEdgeCont, RejectsRootsBelowTheBoundAndBeyondTheEdge) {
  double qc, L2;
  Vec3 RC, NF, NW;
  // At -0.7 rad the raw bound is below -pi/4 and clamps to -0.001: both roots fall below it.
  const Vec3 E{50 * std::cos(-0.7), 50 * std::sin(-0.7), 0};
  EXPECT_EQ(TipEdgeCont(VecAdd(E, {0, 0, -20}), VecAdd(E, {0, 0, 20}), qc, L2, RC, NF, NW), 0);
  EXPECT_EQ(qc, 1000.0);
  // The tip would touch the edge's line at z = 0, below the segment.
  EXPECT_EQ(TipEdgeCont({50, 10, 5}, {50, 10, 20}, qc, L2, RC, NF, NW), 0);
}

// Elements on the faces of the slab the finger sweeps (|z| = aFin, up to rounding), as a work's
// face flat against the side of the finger leaves them: grazed where the finger passes
// straight below them.
TEST(SlabFaceGrazes, AreTouches) {
  double qc, L1, L2, phi;
  Vec3 RC, NF, NW;
  // The fingertip under a flat edge: where the circle of its centre crosses the edge's shadow.
  for (const double z : {aFin, aFin + 1e-10, -aFin + 1e-10}) {
    SCOPED_TRACE(z);
    const Vec3 P1{60, 10, z}, P2{10, 30, z};
    ASSERT_EQ(TipEdgeCont(P1, P2, qc, L2, RC, NF, NW), 1);
    const Vec3 T = VecScale(lFin, LinkDir(qc));
    EXPECT_NEAR(gstest::dist(RC, T), aFin, kOnSurfaceTol);
    EXPECT_NEAR(gstest::dist(RC, VecAdd(P1, VecScale(L2, VecUnit(VecSub(P2, P1))))), 0,
                kOnSurfaceTol);
  }
  // The link body under a vertex.
  const Vec3 P{30, 10, aFin + 1e-10};
  ASSERT_EQ(LinkPntAngle(aFin, P, qc, L1, phi, NF), 1);
  EXPECT_NEAR(gstest::dist(VecAdd(VecScale(L1, LinkDir(qc)), VecScale(aFin, NF)), P), 0,
              kOnSurfaceTol);
  // The link body against an edge that touches the joint's ball: the foot is the joint.
  ASSERT_EQ(FinLinkEdgeContact({0, aFin, -20}, {0, aFin, 20}, qc, L1, L2, RC, NF, NW), 1);
  EXPECT_NEAR(qc, 0.0, kRounding);
  EXPECT_NEAR(L1, 0.0, kRounding);
}

TEST(TipFaceCont, FaceCases) {
  struct Case {
    const char* name;
    Vec3 F0, F1, F2, F3, N;
    int sol;
    double qc;
    Vec3 RC;
  } cases[] = {
      // Plane x = 45 facing the joint: tip centres (40, +-30); only (40,-30) leads.
      {"edge-on, u1 flat",
       {45, -40, -20},
       {45, 40, -20},
       {45, 40, 20},
       {45, -40, 20},
       {-1, 0, 0},
       1,
       -0.6435011088,
       {45, -30, 0}},
      {"edge-on, u2 flat",
       {45, -40, -20},
       {45, -40, 20},
       {45, 40, 20},
       {45, 40, -20},
       {-1, 0, 0},
       1,
       -0.6435011088,
       {45, -30, 0}},
      // Plane y = 3 facing -y: both tip centres (+-49.96, -2) are on the face; the one near
      // -pi trails the turn although its contact's angle, across +-pi, is the larger.
      {"both on the face",
       {-60, 3, -20},
       {60, 3, -20},
       {60, 3, 20},
       {-60, 3, 20},
       {0, -1, 0},
       1,
       -0.0400106744,
       {49.959983987, 3, 0}},
      {"parallel to the plane of motion",
       {0, 0, -5},
       {10, 0, -5},
       {10, 10, -5},
       {0, 10, -5},
       {0, 0, 1},
       0,
       PI2,
       {}},
      {"out of reach",
       {100, -40, -20},
       {100, 40, -20},
       {100, 40, 20},
       {100, -40, 20},
       {-1, 0, 0},
       0,
       PI2,
       {}},
  };
  for (const Case& c : cases) {
    double qc;
    Vec3 RC, NF, NW;
    ASSERT_EQ(TipFaceCont(c.F0, c.F1, c.F2, c.F3, c.N, qc, RC, NF, NW), c.sol) << c.name;
    EXPECT_NEAR(qc, c.qc, gstest::kRounding) << c.name;
    EXPECT_NEAR(gstest::dist(RC, c.RC), 0.0, gstest::kThroughRoot) << c.name;
    if (c.sol == 1) {
      EXPECT_NEAR(gstest::dist(NW, c.N), 0.0, kRounding) << c.name;
      EXPECT_NEAR(gstest::dist(RC, VecScale(lFin, LinkDir(qc))), aFin, kOnSurfaceTol) << c.name;
    }
  }
}

TEST(TipFaceCont, TiltedFaceContactLiesOnFaceAndTip) {
  // Face x = 45 turned about x and y, so that both of its sides are steep: the general case.
  const Mat3 R = MatMul(Rx(0.3), Ry(0.4));
  const Vec3 c{45, 0, 0};
  auto at = [&](double y, double z) { return VecAdd(c, MatVec(R, {0, y, z})); };
  const Vec3 N = MatVec(R, {-1, 0, 0});
  double qc;
  Vec3 RC, NF, NW;
  ASSERT_EQ(TipFaceCont(at(-40, -30), at(40, -30), at(40, 30), at(-40, 30), N, qc, RC, NF, NW), 1);
  const Vec3 T = VecScale(lFin, LinkDir(qc));
  EXPECT_NEAR(gstest::dist(VecAdd(RC, VecScale(aFin, N)), T), 0.0, kOnSurfaceTol);
  EXPECT_NEAR(VecDot(VecSub(RC, c), N), 0.0, kOnSurfaceTol);
}

TEST(TipFaceCont, NearlyFlatSideLeavesTheTipOnTheFace) {
  // The plane x = 45 facing the joint, turned about x so that one side of the face is nearly
  // parallel to the plane of motion: the general formula divides by that side's slope.
  struct Case {
    const char* name;
    double slope;  // rad
  } cases[] = {{"flat", 0.0}, {"1.5e-5", 1.5e-5}, {"3e-5", 3e-5}, {"1e-4", 1e-4}};
  for (const Case& c : cases) {
    const Mat3 R = Rx(c.slope);
    auto at = [&](double y, double z) { return VecAdd({45, 0, 0}, MatVec(R, {0, y, z})); };
    const Vec3 N = MatVec(R, {-1, 0, 0});
    double qc;
    Vec3 RC, NF, NW;
    ASSERT_EQ(TipFaceCont(at(-40, -20), at(-40, 20), at(40, 20), at(40, -20), N, qc, RC, NF, NW), 1)
        << c.name;
    const Vec3 T = VecScale(lFin, LinkDir(qc));
    // Before, the tip centre was off its place by up to 4e-6 mm here.
    EXPECT_NEAR(gstest::dist(VecAdd(RC, VecScale(aFin, N)), T), 0.0, kRounding) << c.name;
    EXPECT_NEAR(qc, -0.6435011088, gstest::kRounding) << c.name;
  }
}

// ---- link body and fingertip against a vertex or an edge

TEST(FinLinkPntContact, WorkedVertexAndCodes) {
  double qc, L1;
  Vec3 NF, NW;
  ASSERT_EQ(FinLinkPntContact({30, 10, 0}, qc, NF, NW, L1), 1);
  EXPECT_NEAR(qc, 0.1630, kWorked);
  EXPECT_NEAR(L1, std::sqrt(975.0), gstest::kRounding);
  EXPECT_NEAR(NF.x, -0.1622, kWorked);
  EXPECT_NEAR(NF.y, 0.9867, kWorked);
  const Vec3 side{-std::sin(qc), std::cos(qc), 0};
  EXPECT_NEAR(gstest::dist(VecAdd(VecScale(L1, LinkDir(qc)), VecScale(aFin, side)), {30, 10, 0}), 0,
              kOnSurfaceTol);

  struct Case {
    const char* name;
    Vec3 P;
    int code;
  } cases[] = {
      {"outside the slab", {30, 0, 6}, 0}, {"inside the ball around the joint", {3, 1, 0}, 0},
      {"on the link", {50, 5, 0}, 1},      {"up to lFin + aFin", {52, 5, 0}, 2},
      {"up to 2 lFin", {100, 5, 0}, 3},    {"beyond 2 lFin", {120, 5, 0}, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(FinLinkPntContact(c.P, qc, NF, NW, L1), c.code) << c.name;
}

TEST(LinkPntAngle, ElevatedVertexLiesOnTheLeadingSide) {
  const Vec3 P{30, 10, 3};
  double q, L, phi;
  Vec3 NF;
  ASSERT_EQ(LinkPntAngle(aFin, P, q, L, phi, NF), 1);
  EXPECT_NEAR(VecNorm(NF), 1.0, kRounding);
  EXPECT_NEAR(gstest::dist(VecAdd(VecScale(L, LinkDir(q)), VecScale(aFin, NF)), P), 0,
              kOnSurfaceTol);
}

TEST(FinTipPntContact, BoundAndRoots) {
  EXPECT_DOUBLE_EQ(PntStartAngle({50, 50, 0}), -0.001);
  EXPECT_NEAR(PntStartAngle({50, 10, 0}), -0.0022730926, gstest::kRounding);
  EXPECT_DOUBLE_EQ(PntStartAngle({50, 0, 9}), -0.001);

  double qc;
  Vec3 NF, NW;
  const Vec3 P{50, 10, 0};
  ASSERT_EQ(FinTipPntContact(P, qc, NF, NW), 1);
  EXPECT_NEAR(qc, 0.1002944050, gstest::kRounding);
  EXPECT_NEAR(gstest::dist(VecAdd(VecScale(lFin, LinkDir(qc)), VecScale(aFin, NF)), P), 0,
              kOnSurfaceTol);
  EXPECT_EQ(FinTipPntContact({50 * std::cos(-0.7), 50 * std::sin(-0.7), 0}, qc, NF, NW), 0);
  EXPECT_EQ(qc, 1000.0);
}

TEST(FinLinkEdgeContact, WorkedSkewEdge) {
  double qc, L1, L2;
  Vec3 RC, NF, NW;
  ASSERT_EQ(FinLinkEdgeContact({30, 0, -20}, {30, 0, 20}, qc, L1, L2, RC, NF, NW), 1);
  EXPECT_NEAR(qc, -0.1674480792, gstest::kRounding);
  EXPECT_NEAR(L1, 29.5803989155, gstest::kThroughRoot);
  EXPECT_NEAR(L2, 20.0, gstest::kRounding);
  EXPECT_NEAR(gstest::dist(RC, {30, 0, 0}), 0, kOnSurfaceTol);
  EXPECT_NEAR(gstest::dist(VecAdd(VecScale(L1, LinkDir(qc)), VecScale(aFin, NF)), RC), 0,
              kOnSurfaceTol);
  EXPECT_NEAR(gstest::dist(NW, VecNeg(NF)), 0, kRounding);
}

TEST(FinLinkEdgeContact, FlatEdgeUsesItsEndPoints) {
  double qc, L1, L2;
  Vec3 RC, NF, NW;
  // E0 lies within the link radius of the joint, so only E1 can be touched.
  const Vec3 E0{1, 1, 0}, E1{40, 20, 0};
  ASSERT_EQ(FinLinkEdgeContact(E0, E1, qc, L1, L2, RC, NF, NW), 1);
  EXPECT_NEAR(qc, 0.3516099663, gstest::kRounding);
  EXPECT_NEAR(L1, 44.4409720866, gstest::kThroughRoot);
  EXPECT_NEAR(L2, 43.3820239270, gstest::kThroughRoot);
  EXPECT_NEAR(gstest::dist(RC, E1), 0, kRounding);
}

TEST(FinLinkEdgeContact, CodesByContactPosition) {
  // A vertical edge at x: the link touches it at L1 = sqrt(x^2 - 25).
  struct Case {
    const char* name;
    double L1;
    int code;
  } cases[] = {
      {"on the link", 40, 1},          {"up to lFin + aFin", 52, 2},     {"up to 2 lFin", 80, 3},
      {"up to 2 lFin + aFin", 102, 4}, {"beyond 2 lFin + aFin", 110, 5},
  };
  for (const Case& c : cases) {
    const double x = std::sqrt(c.L1 * c.L1 + 25.0);
    double qc, L1, L2;
    Vec3 RC, NF, NW;
    EXPECT_EQ(FinLinkEdgeContact({x, 0, -20}, {x, 0, 20}, qc, L1, L2, RC, NF, NW), c.code)
        << c.name;
    EXPECT_NEAR(L1, c.L1, gstest::kThroughRoot) << c.name;
  }
}

// ---- interference

TEST_F(CuboidTest, InterferenceCases) {
  Mode.sgnLT = 'T';  // the link with its fingertip, as on a finger's last link
  place_Cuboid({0, 0, 0}, MatIdentity());
  const double hx = Work.aCub / 2.0 - eps1e3, hy = Work.bCub / 2.0 - eps1e3;
  const Mat3 I = MatIdentity();
  const Mat3 ToY = MatRows({0, -1, 0}, {1, 0, 0}, {0, 0, 1});  // link x along base +y, exactly
  struct Case {
    const char* name;
    Vec3 JM;
    Mat3 Efm;
    double qc, L1;
    char expect;
  } cases[] = {
      {"joint inside", {0, 0, 0}, I, 0.0, 1000, 'I'},
      // The link itself lies in the cuboid, whatever its axis does.
      {"joint on the shrunk boundary, link along the face inside", {0, -hy, 0}, I, 0.0, 1000, 'I'},
      {"joint just inside the shrunk boundary", {0, -hy + 0.0005, 0}, I, 0.0, 1000, 'I'},
      {"axis along the face within 1e-4, body in it", {-20, -37.502, 0}, I, 5e-5, 1000, 'I'},
      {"axis along the face within 1e-4, clear of it", {-20, -42.6, 0}, I, 5e-5, 1000, 'O'},
      {"along the face beyond 1e-4", {-20, -37.502, 0}, I, 2e-4, 1000, 'I'},
      {"crossing at s = 0", {0, -37.5, 0}, ToY, 0.0, 1000, 'I'},
      {"crossing at s = lFin + aFin", {0, -92.5, 0}, ToY, 0.0, 1000, 'I'},
      {"crossing beyond lFin + aFin", {0, -92.51, 0}, ToY, 0.0, 1000, 'O'},
      {"crossing on the shrunk border, fingertip in the cuboid",
       {hx, -89.5, 0},
       ToY,
       0.0,
       1000,
       'I'},
      {"crossing on the shrunk border, clear", {hx, -92.5, 0}, ToY, 0.0, 1000, 'O'},
      {"crossing inside the border", {hx - 0.001, -89.5, 0}, ToY, 0.0, 1000, 'I'},
      {"crossing at the contact, link in the cuboid", {0, -60, 0}, ToY, 0.0, 22.5, 'I'},
      {"crossing 0.1 from the contact", {0, -60, 0}, ToY, 0.0, 22.6, 'I'},
      {"contact on one face, crossing of a later one",
       {40, -45, 0},
       I,
       PIQ,
       7.5 / std::sin(PIQ),
       'I'},
      {"edge touched at the contact", {-70, -42.499995, 0}, I, 0.0, 20.0005, 'O'},
      {"edge 0.01 from the contact", {-70, -42.499995, 0}, I, 0.0, 20.01, 'I'},
      {"edge closest at the joint, body along the face 2 mm in",
       {-50, -40.5, 0},
       I,
       0.0,
       1000,
       'I'},
      {"edge closest at the joint, body clear", {-50, -42.5, 0}, I, 0.0, 1000, 'O'},
      {"edge closest just past the joint", {-50.01, -40.5, 0}, I, 0.0, 1000, 'I'},
      {"edge closest at lFin, fingertip in the cuboid", {-100, -40.5, 0}, I, 0.0, 1000, 'I'},
      {"edge closest at lFin, fingertip clear", {-100, -42.5, 0}, I, 0.0, 1000, 'O'},
      {"edge closest just inside lFin", {-99.99, -40.5, 0}, I, 0.0, 1000, 'I'},
      {"edge parallel to the axis within the link", {-60, -40.5, -40}, I, 0.0, 1000, 'I'},
      {"edge parallel to the axis, clear", {-60, -40.5, -46}, I, 0.0, 1000, 'O'},
  };
  for (const Case& c : cases) {
    Link.JM = c.JM;
    Link.Efm = c.Efm;
    EXPECT_EQ(FinCubInterfer(c.qc, c.L1), c.expect) << c.name;
  }
}

// ---- gates and replacement rules

TEST_F(CuboidTest, Gates) {
  WLink.WPNTG[0] = {10, 0, 5};
  WLink.WPNTG[1] = {10, 0, 5.001};
  EXPECT_EQ(VertexContability(0), 'y');
  EXPECT_EQ(VertexContability(1), 'n');
  WLink.WPNTG[2] = {10, 0, -5 - 1e-10};  // on the slab's face by rounding
  EXPECT_EQ(VertexContability(2), 'y');
  WLink.WEDGEG[0][0] = {0, 0, 6};
  WLink.WEDGEG[0][1] = {9, 9, 60};
  WLink.WEDGEG[1][0] = {0, 0, 6};
  WLink.WEDGEG[1][1] = {9, 9, -6};
  EXPECT_EQ(EdgeContability(0), 'n');
  EXPECT_EQ(EdgeContability(1), 'y');

  struct Case {
    const char* name;
    Vec3 F0, F1, F2, F3, N;
    char expect;
  } faces[] = {
      {"crossing, outside towards the joint",
       {40, -10, -20},
       {40, 10, -20},
       {40, 10, 20},
       {40, -10, 20},
       {-1, 0, 0},
       'y'},
      {"crossing, outside away from the joint",
       {40, -10, -20},
       {40, 10, -20},
       {40, 10, 20},
       {40, -10, 20},
       {1, 0, 0},
       'n'},
      {"reaching the slab, not the plane of motion",
       {40, -10, -25},
       {40, 10, -20},
       {40, 6, -4},
       {40, -14, -9},
       {-1, 0, 0},
       'n'},
      {"above the slab", {40, -10, 10}, {40, 10, 10}, {40, 10, 30}, {40, -10, 30}, {-1, 0, 0}, 'z'},
      {"flat in the slab", {0, 0, 3}, {10, 0, 3}, {10, 10, 3}, {0, 10, 3}, {0, 0, 1}, 'y'},
  };
  for (const Case& c : faces)
    EXPECT_EQ(FaceContability(c.F0, c.F1, c.F2, c.F3, c.N), c.expect) << c.name;
}

TEST(CuboidReplaces, RuleTable) {
  // One rule for every case: the finger's first touch. Steps start at 0 unless said.
  const CuboidStep L{false, 0.0, false}, T{true, 0.0, false}, Lin{false, 0.0, true},
      L3{false, 0.3, false};
  struct Case {
    const char* name;
    CuboidStep st;
    int sol;
    double qc1;
    char inter;
    int bestSol;
    double bestQc;
    bool replaces;
  } cases[] = {
      {"first candidate", L, 1, 0.3, 'O', 0, 1000, true},
      {"first candidate, beyond the finger", L, 5, 0.3, 'O', 0, 1000, true},
      {"contact, smaller", L, 1, 0.2, 'O', 1, 0.3, true},
      {"contact, larger", L, 1, 0.4, 'O', 1, 0.3, false},
      {"contact after a position on the next link", L, 1, 0.4, 'O', 3, 0.3, false},
      {"position on the next link before a contact", L, 2, 0.2, 'O', 1, 0.3, true},
      {"contact before a position on the next link", L, 1, 0.2, 'O', 3, 0.3, true},
      {"equal angles: the contact wins", L, 1, 0.3, 'O', 2, 0.3, true},
      {"equal angles: the first contact stays", L, 1, 0.3, 'O', 1, 0.3, false},
      {"equal angles: a position stays behind the contact", L, 2, 0.3, 'O', 1, 0.3, false},
      {"contact after a position beyond the next link", L, 1, 0.5, 'O', 4, 0.3, true},
      {"position beyond the next link before a contact", L, 5, 0.2, 'O', 1, 0.3, false},
      {"last link: contact after a position beyond it", T, 1, 0.5, 'O', 2, 0.3, true},
      {"last link: position beyond it before a contact", T, 2, 0.1, 'O', 1, 0.3, false},
      {"last link: of two positions beyond it the smaller", T, 3, 0.2, 'O', 2, 0.3, true},
      // Opening is admissible as for every work; the search rejects what opens through the
      // cuboid to get there.
      {"below the start of a link clear of the cuboid", L, 1, -0.2, 'O', 0, 1000, true},
      {"below the start of a link in the cuboid", Lin, 1, -0.2, 'O', 0, 1000, true},
      {"closing before opening", Lin, 1, 0.9, 'O', 1, -0.2, true},
      {"opening: the nearer to the start", Lin, 1, -0.1, 'O', 1, -0.2, true},
      {"opening after closing", Lin, 1, -0.01, 'O', 1, 0.9, false},
      {"from a start at 0.3, opening", L3, 1, 0.25, 'O', 0, 1000, true},
      {"from a start at 0.3, opening after closing", L3, 1, 0.25, 'O', 1, 0.4, false},
      {"at -pi/2", Lin, 1, -PIH, 'O', 0, 1000, false},
      {"past pi", L, 1, PI + 0.01, 'O', 0, 1000, false},
      {"interfering", L, 1, 0.2, 'I', 0, 1000, false},
      {"no solution", T, 0, 0.2, 'O', 0, 1000, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CuboidReplaces(c.st, c.sol, c.qc1, c.inter, c.bestSol, c.bestQc), c.replaces)
        << c.name;
}

// ---- the search

TEST_F(CuboidTest, LinkBodyEdgeOfNegativeAngleIsAccepted) {
  // The south-west pillar at (30, 0): the worked skew edge.
  place_Cuboid({80, 37.5, 0}, MatIdentity());
  const Search s = run_Search(1, 1);
  EXPECT_EQ(Mode.sgnLT, 'L');
  ASSERT_EQ(s.sol, 1);
  EXPECT_NEAR(s.qc, -0.1674480792, gstest::kRounding);
  EXPECT_EQ(pair_Text(1, 1), "L E 8 1");
}

TEST_F(CuboidTest, LinkStepTriesNoFaceAndTipFaceOutranksCodeFour) {
  // x in [0, 100], y in [10, 85]: the link only reaches the far pillar beyond its end.
  place_Cuboid({50, 47.5, 0}, MatIdentity());
  std::memset(CubFlags.sgnFACEC, '?', 6);
  Search s = run_Search(1, 1);
  ASSERT_EQ(s.sol, 4);
  EXPECT_NEAR(s.qc, 0.0499, kWorked);
  EXPECT_EQ(pair_Text(1, 1), "l E 9 4");
  EXPECT_EQ(std::string(CubFlags.sgnFACEC, 6), "??????");

  // The fingertip reaches the south face at a larger angle and still wins: beyond the last
  // link nothing of the finger is there. Every face is tried.
  s = run_Search(1, 2);
  EXPECT_EQ(Mode.sgnLT, 'T');
  ASSERT_EQ(s.sol, 1);
  EXPECT_NEAR(s.qc, std::asin(0.1), gstest::kRounding);
  EXPECT_EQ(pair_Text(1, 2), "T F 2 1");
  EXPECT_NEAR(gstest::dist(s.RC, {50 * std::cos(s.qc), 10, 0}), 0, kOnSurfaceTol);
  EXPECT_EQ(std::string(CubFlags.sgnFACEC, 6), "zzynny");
}

TEST_F(CuboidTest, LinkInTheCuboidAtEveryAngleHasNoContact) {
  // The joint lies 0.4 mm from the cuboid: the body near it lies in the cuboid at every angle.
  // The axis test alone let an edge contact at 0.029 through; the face loop used to end at
  // the first admissible face.
  place_Cuboid({-32, 22, 34}, MatMul(Rz(-1.2), MatMul(Rx(0.6), Rz(1.8))));
  Mode.sgnLT = 'T';
  for (double q = -1.5; q < PI; q += 0.25) EXPECT_TRUE(LinkInCuboid(q)) << q;
  double qc, L1, L2;
  Vec3 RC, NF, NW;
  ASSERT_EQ(FinLinkEdgeContact(WLink.WEDGEG[0][0], WLink.WEDGEG[0][1], qc, L1, L2, RC, NF, NW), 1);
  EXPECT_EQ(FinCubInterfer(qc, L1), 'I');
  std::memset(CubFlags.sgnFACEC, '?', 6);
  const Search s = run_Search(1, 2);
  EXPECT_EQ(s.sol, 0);
  EXPECT_EQ(std::string(CubFlags.sgnFACEC, 6).find('?'), std::string::npos);
}

TEST_F(CuboidTest, PositionOnTheNextLinkBeforeAContactWins) {
  // Edge 2 is a contact of the link (code 1); edge 11 is reached earlier by the straight next
  // link (code 3), and that is the finger's first touch. A face contact that an earlier
  // computation of the same link left in ContPair used to block such positions; the result no
  // longer depends on it.
  place_Cuboid({-33, 42, 38}, MatMul(Rz(-0.3), MatMul(Rx(-0.6), Rz(-1.5))));
  double qEdge2, L1, L2;
  Vec3 RC, NF, NW;
  ASSERT_EQ(FinLinkEdgeContact(WLink.WEDGEG[2][0], WLink.WEDGEG[2][1], qEdge2, L1, L2, RC, NF, NW),
            1);
  for (char before : {'N', 'F'}) {
    set_Pair(1, 1, 'T', before, 0, 1);
    const Search s = run_Search(1, 1);
    EXPECT_EQ(s.sol, 3) << before;
    EXPECT_EQ(pair_Text(1, 1), "l E 11 3") << before;
    EXPECT_GT(qEdge2, s.qc) << before;
  }
}

TEST_F(CuboidTest, NextLinkInTheCuboidAtTheStartTakesNoPositionThroughIt) {
  // x in [50, 150]: the straight next link starts inside; the pillar at (50, 37.5) it would
  // touch from within (code 3) is no touch of the finger.
  place_Cuboid({100, 0, 0}, MatIdentity());
  Mode.sgnLT = 'L';
  EXPECT_TRUE(LinkInCuboid(0.0));
  const Search s = run_Search(1, 1);
  EXPECT_EQ(s.sol, 0);
}

TEST_F(CuboidTest, LinkBodyEdgeWithoutSolutionKeepsTheVerdict) {
  // Far off at -1.1 rad: every pillar's tangent angles lie below the clamped bound, and every
  // vertex is outside the slab. A link-body edge without a solution writes no verdict, so the
  // previous one is still there.
  place_Cuboid({300 * std::cos(-1.1), 300 * std::sin(-1.1), 0}, MatIdentity());
  CubFlags.sgnInter = 'O';
  const Search s = run_Search(1, 1);
  EXPECT_EQ(s.sol, 0);
  EXPECT_EQ(std::string(CubFlags.sgnEDGEC, 12), "nnnnnnnnyyyy");
  EXPECT_EQ(std::string(WLink.sgnWPNTC, 8), "nnnnnnnn");
  EXPECT_EQ(CubFlags.sgnInter, 'O');
}

TEST_F(CuboidTest, ResultBlockWithContact) {
  // The worked pillar turned by 0.5 rad about the joint axis.
  const Mat3 E = Rz(0.5);
  place_Cuboid(MatVec(E, {80, 37.5, 0}), E);
  set_RedrawHook(CountRedraw);
  gstest::ConsoleCapture cap;
  const Search s = run_Search(1, 1);
  ASSERT_EQ(s.sol, 1);
  EXPECT_EQ(cap.text(),
            "\n☆----------CuboidContact()解 ContSol2=1-------------------------☆"
            "\n  指リンク長内に接触点がある解"
            "\n  qc= 0.3326 L1=29.580 ContPair[]=[L E 8 1] L1=29.5804 : 稜接触"
            "\n  RC[]=( 26.3275 14.3828  0.0000)  NF[]=( -0.3265  0.9452  0.0000)"
            "\n  確認：リンクから計算した接触点"
            "\n  R1[]=( 26.3275 14.3828  0.0000)"
            "\n〓描画 直方体接触最終解 sgnCPNTDraw[n][m]=y"
            "\n☆----------CuboidContact()解 [n,m]=[1 1] ContSol2=1 end-----------☆\n");
  // Stored once at the end (one redraw), drawn once more with the flag set.
  EXPECT_EQ(g_redraws, 2);
  EXPECT_EQ(Cont.sgnCONTDraw[1][1], 'y');
  EXPECT_NEAR(gstest::dist(Cont.CPNTA[1][1], s.RC), 0, kRounding);
}

TEST_F(CuboidTest, ResultBlockWithoutContact) {
  // High above the plane of motion; the pair still shows the link's previous face contact.
  place_Cuboid({0, 60, 200}, MatIdentity());
  set_Pair(1, 1, 'T', 'F', 2, 1);
  const Vec3 before = Cont.CPNTA[1][1];
  set_RedrawHook(CountRedraw);
  gstest::ConsoleCapture cap;
  const Search s = run_Search(1, 1);
  EXPECT_EQ(s.sol, 0);
  EXPECT_EQ(cap.text(),
            "\n☆----------CuboidContact()解 ContSol2=0-------------------------☆"
            "\n  qc=1000.0000 L1=1000.000 ContPair[]=[T F 2 1] L1=1000.0000 : 面接触"
            "\n  RC[]=(  0.0000  0.0000  0.0000)  NF[]=(  0.0000  0.0000  0.0000)"
            "\n  確認：リンクから計算した接触点"
            "\n  R1[]=( 562.3791 826.8795  0.0000)"
            "\n〓描画 直方体接触最終解 sgnCPNTDraw[n][m]=n"
            "\n☆----------CuboidContact()解 [n,m]=[1 1] ContSol2=0 end-----------☆\n");
  EXPECT_EQ(g_redraws, 0);
  EXPECT_EQ(std::string(WLink.sgnWPNTC, 8), "nnnnnnnn");
  EXPECT_EQ(std::string(CubFlags.sgnEDGEC, 12), "nnnnnnnnnnnn");
  EXPECT_EQ(gstest::dist(Cont.CPNTA[1][1], before), 0.0);
}

TEST_F(CuboidTest, TraceShowsCandidatesAndDoesNotWait) {
  std::FILE* in = std::freopen("/dev/null", "r", stdin);  // no console key to wait for
  ASSERT_NE(in, nullptr);
  trcCuboid = 1;
  set_RedrawHook(CountRedraw);
  const Mat3 E = Rz(0.5);
  place_Cuboid(MatVec(E, {80, 37.5, 0}), E);
  Ang.qqf[1][1] = 0.25;
  gstest::ConsoleCapture cap;
  Search s = run_Search(1, 1);
  std::string t = cap.text();
  ASSERT_EQ(s.sol, 1);
  for (const char* line :
       {"\n☆=========直方体の接触 FingerCuboidContact2()始め [n,m]=[1 1]========☆",
        "\n☆☆------------- (1) 稜との接触計算始め ----------------------☆☆",
        "\n☆☆============== (3) 頂点との接触計算始め ===================☆☆",
        "\n☆●k=8/12 L-E後解を置き換えsol=1 *qc=1000.000→qc1= 0.333●☆", "\nInput getch()=p",
        "\n☆----------CuboidContact()解 ContSol2=1-------------------------☆"})
    EXPECT_NE(t.find(line), std::string::npos) << line;
  EXPECT_EQ(t.find("(5) 面との接触計算始め"), std::string::npos);  // a link step has no faces
  EXPECT_GT(g_redraws, 2);                                         // every candidate is shown
  EXPECT_DOUBLE_EQ(Ang.qqf[1][1], s.qc);

  // Nothing found: the link goes back to where the step found it.
  place_Cuboid({0, 60, 200}, MatIdentity());
  Ang.qqf[1][1] = 0.25;
  Cont.sgnCONTDraw[1][1] = 'n';
  s = run_Search(1, 1);
  EXPECT_EQ(s.sol, 0);
  EXPECT_EQ(Ang.qqf[1][1], 0.25);
  EXPECT_EQ(Cont.sgnCONTDraw[1][1], 'n');
}

// ---- the whole cuboid grasp over random poses

namespace {

struct StepLog {
  StepResult r;
  int pair[4];
  Vec3 rwG;
  Mat3 EwG;
};
StepLog g_steps[8];
int g_nsteps = 0;

void log_Step(const StepResult& r) {
  StepLog& s = g_steps[g_nsteps++ % 8];
  s.r = r;
  std::memcpy(s.pair, Cont.ContPair[r.n][r.m], sizeof s.pair);
}

// Signed distance of a base-frame point from the cuboid: negative inside.
double cuboid_Distance(const Vec3& pA) {
  const Vec3 p = MatTVec(Work.EwG, VecSub(pA, Work.rwG));
  const double h[3] = {Work.aCub / 2, Work.bCub / 2, Work.cCub / 2};
  double out = 0.0, in = -1e9;
  for (int i = 0; i < 3; i++) {
    const double d = std::fabs(p[i]) - h[i];
    if (d > 0) out += d * d;
    in = std::max(in, d);
  }
  return out > 0 ? std::sqrt(out) : in;
}

// How deep the link (a cylinder, with the tip sphere on a fingertip step) at angle q reaches
// into the cuboid, sampled; 0 when it stays outside.
double reach_Into(const StepResult& r, double q, bool tip) {
  const Vec3 m = MatVec(r.Efm, LinkDir(q)), ax = MatCol(r.Efm, 2), side = VecCross(ax, m);
  double depth = 0.0;
  auto probe = [&](const Vec3& p) { depth = std::max(depth, -cuboid_Distance(p)); };
  for (int is = 0; is <= 100; is++) {
    const Vec3 c = VecAdd(r.JM, VecScale(lFin * is / 100.0, m));
    probe(c);
    for (int ia = 0; ia < 24; ia++) {
      const double a = PI2 * ia / 24;
      const Vec3 off = VecAdd(VecScale(std::cos(a), side), VecScale(std::sin(a), ax));
      probe(VecAdd(c, VecScale(aFin, off)));
      probe(VecAdd(c, VecScale(aFin / 2, off)));
    }
  }
  if (tip) {
    const Vec3 T = VecAdd(r.JM, VecScale(lFin, m));
    for (int k = 0; k < 200; k++) {  // a spiral over the sphere
      const double z = 1 - 2 * (k + 0.5) / 200, rr = std::sqrt(1 - z * z), ph = k * 2.399963;
      const Vec3 d = VecAdd(VecScale(rr * std::cos(ph), side),
                            VecAdd(VecScale(rr * std::sin(ph), ax), VecScale(z, m)));
      probe(VecAdd(T, VecScale(aFin, d)));
    }
  }
  return depth;
}

}  // namespace

TEST_F(CuboidTest, RandomPosesContactsLieOnCuboidAndFinger) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  set_StepHook(log_Step);
  int poses = 0, contacts = 0, reaching = 0, reachingAtStart = 0;
  for (int it = 0; it < 400; it++) {
    Work.WORK1 = '4';
    Work.rwG = {30 * U(rng), 70 + 35 * U(rng), 30 * U(rng)};
    Work.EwG = MatMul(Rz(PI * U(rng)), MatMul(Ry(PI * U(rng)), Rz(PI * U(rng))));
    set_Work('4', Work.rwG, Work.EwG);
    if (Mode.sgnInter0 == 'N') continue;  // a first joint inside the work: nothing to step
    reset_Grasp();
    Mode.sgnCAL = 'A';
    g_nsteps = 0;
    for (int i = 0; i < 6; i++) step_Grasp('s');
    ASSERT_EQ(g_nsteps, 6);
    poses++;
    for (int i = 0; i < 6; i++) {
      const StepResult& r = g_steps[i].r;
      if (r.sol != 1) continue;
      contacts++;
      const int* cp = g_steps[i].pair;
      SCOPED_TRACE(::testing::Message() << "pose " << it << " [" << r.n << "," << r.m << "] "
                                        << char(cp[0]) << char(cp[1]) << cp[2]);
      const Vec3 m = LinkDir(r.qc);
      // The finger point that the normal reaches: tip centre, or the foot on the link axis.
      const Vec3 F = (cp[0] == 'T') ? VecScale(lFin, m) : VecScale(VecDot(r.RC, m), m);
      if (cp[0] != 'T') {
        EXPECT_GE(VecDot(r.RC, m), -kOnElementTol);
        EXPECT_LE(VecDot(r.RC, m), lFin + kOnElementTol);
      }
      const Vec3 RCA = VecAdd(r.JM, MatVec(r.Efm, r.RC)), NWA = MatVec(r.Efm, r.NW);
      EXPECT_NEAR(cuboid_Distance(RCA), 0.0, kOnElementTol);
      EXPECT_NEAR(gstest::dist(r.RC, F), aFin, kOnElementTol);
      EXPECT_NEAR(VecNorm(r.NW), 1.0, gstest::kRounding);
      EXPECT_NEAR(gstest::dist(VecAdd(r.RC, VecScale(aFin, r.NW)), F), 0.0, kOnElementTol);
      EXPECT_GT(cuboid_Distance(VecAdd(RCA, VecScale(0.01, NWA))), 0.0);  // out of the cuboid

      if (reach_Into(r, r.qc, r.sgnLT == 'T') > kPenetration) {
        reaching++;
        if (reach_Into(r, r.q0, r.sgnLT == 'T') > kPenetration) reachingAtStart++;
      }
    }
  }
  EXPECT_GT(poses, 250);
  EXPECT_GT(contacts, 3 * poses);
  std::printf(
      "[ cuboid   ] %d poses, %d contacts; the link reaches into the cuboid in %d "
      "(already at its start angle in %d)\n",
      poses, contacts, reaching, reachingAtStart);
}

TEST_F(CuboidTest, DefaultPoseGraspTouchesWithEveryLink) {
  // The thumb's first link meets the lower south edge at (10, 10) of its frame:
  // q = pi/4 - asin(5 / sqrt(200)).
  Work.WORK1 = '4';
  DefaultWorkPose('4', Work.rwG, Work.EwG);
  set_Work('4', Work.rwG, Work.EwG);
  reset_Grasp();
  Mode.sgnCAL = 'A';
  for (int i = 0; i < 6; i++) step_Grasp('s');
  EXPECT_EQ(Mode.cntCONTACT, 6);
  EXPECT_EQ(Mode.sgnCALEnd, 'Y');
  EXPECT_NEAR(Ang.qqf[1][1], PIQ - std::asin(5.0 / std::sqrt(200.0)), gstest::kRounding);
  EXPECT_EQ(pair_Text(1, 1), "L E 0 1");
  EXPECT_EQ(pair_Text(1, 2), "T F 0 1");
}

TEST_F(CuboidTest, ContactIsStoredAtTheLinkAskedForNotTheCurrentStep) {
  // A direct call for link (1, 1) while the step stands at (3, 3).
  place_Cuboid({80, 37.5, 0}, MatIdentity());
  const Vec3 marker{-7, -7, -7};
  Cont.CPNTA[3][3] = Cont.NWA[3][3] = marker;
  Mode.nFIN = 3;
  Mode.mFIN = 3;
  double qc = PI2;
  Vec3 RC, NF, NW;
  int ContSol2 = -1;
  ASSERT_EQ(FingerCuboidContact2(1, 1, qc, RC, NF, NW, ContSol2), 1);
  EXPECT_EQ(pair_Text(1, 1), "L E 8 1");
  gstest::ExpectVec(Cont.CPNTA[1][1], RC, gstest::kExact, "contact at (1, 1)");
  gstest::ExpectVec(Cont.NWA[1][1], NW, gstest::kExact, "work normal at (1, 1)");
  gstest::ExpectVec(Cont.CPNTA[3][3], marker, 0.0, "(3, 3) untouched");
  gstest::ExpectVec(Cont.NWA[3][3], marker, 0.0, "(3, 3) untouched");
}

// ---- scenes where the rules as first written went wrong, against the independent reference

namespace {

struct Scene {
  const char* name;
  const char* keys;  // hand, work and pose by keys; or, when null, the fields below
  char hand;         // with move, turn, j2: the scene set as the property test sets it
  Vec3 move;         // added to the cuboid's default position (mm)
  Mat3 turn;         // the cuboid turned about its own centre
  double j2, j3;     // first-joint angles of fingers 2 and 3 (rad)
  int n, m;          // the step looked at
  int sol;           // what it gives now
  const char* pair;
};

StepLog g_scene[6];
int g_nscene = 0;
void log_Scene(const StepResult& r) {
  if (g_nscene < 6) {
    g_scene[g_nscene].r = r;
    std::memcpy(g_scene[g_nscene].pair, Cont.ContPair[r.n][r.m], sizeof g_scene[0].pair);
  }
  g_nscene++;
}

void type(const std::string& keys) {
  for (char k : keys) keyboard(static_cast<unsigned char>(k), 0, 0);
}

}  // namespace

TEST_F(CuboidTest, MendedScenesGiveTheFirstTouch) {
  const Mat3 I = MatIdentity();
  const Scene scenes[] = {
      // A vertex contact (L P 4 1) was taken at 2.216 through the cuboid's face lying in the
      // plane of motion; the link's own first touch is at 2.143, where the straight next link
      // already lies in the cuboid: the link stops before that, where nothing is in the way.
      {"vertex contact through a face",
       nullptr,
       '4',
       {28.302876177250226, 34.254693350481759, -35.805060515776141},
       Rx(8 * PI / 100),
       0.0,
       0.0,
       3,
       2,
       3,
       "l E 7 3"},  // the straight finger's tip meets edge 7 (before, the edge's line: code 5)
      // A link-edge position beyond the last link (l E, code 2) displaced the fingertip's edge
      // contact; a tip-vertex contact through the cuboid (T P 7 1) then won.
      {"fingertip edge contact kept",
       nullptr,
       '3',
       {26.04379328659428, 18.646014065679985, -24.793293579238874},
       Rx(2 * PI / 100),
       -0.52276758121558142,
       0.0,
       3,
       3,
       1,
       "T E 7 1"},
      // A link-edge contact (L E 5 1) through the cuboid: the straight next link touches a
      // vertex first.
      {"link edge contact through the cuboid",
       nullptr,
       '4',
       {-32.419861779723171, 36.666237333687803, 18.859789024810524},
       MatRows({-0.40564328092071555, 0.4890663474283275, 0.77218368051713693},
               {-0.58098188387551464, 0.51423202104967081, -0.63089260507286715},
               {-0.70562991663643015, -0.70454207563514992, 0.075543923695947868}),
       -0.34666721267922679,
       0.0,
       1,
       1,
       2,
       "l P 6 2"},
      // The face the fingertip meets first reaches the slab but not the plane of motion, and
      // was never tried; the tip went on into an edge (T E 3 1 inside).
      {"face beside the plane of motion",
       nullptr,
       '1',
       {49.320117175535358, -1.9516092012234836, -34.108223780596589},
       MatRows({0.1335892654626627, 0.05622054613012184, 0.9894408311495827},
               {-0.92087761667010604, -0.36192442658216417, 0.1448969446163611},
               {0.36624899080971052, -0.9305105908242004, 0.0034230242280917089}),
       0.0,
       0.55003494338401759,
       1,
       2,
       1,
       "T F 0 1"},
      // A face whose side is nearly flat: the tip was left 1e-5 mm in the face.
      {"nearly flat side of a face", "H1W4MZRqrzZyYxpYPyA", 0, {}, I, 0.0, 0.0, 2, 3, 1, "T F 1 1"},
  };
  set_StepHook(log_Scene);
  for (const Scene& sc : scenes) {
    SCOPED_TRACE(sc.name);
    start_Model();
    trcCuboid = 0;
    sgnTrace = 0;
    if (sc.keys) {
      type(sc.keys);
    } else {
      type(std::string("H") + sc.hand + "W4");
      Work.rwG = VecAdd(Work.rwG, sc.move);
      Work.EwG = MatMul(Work.EwG, sc.turn);
      set_Work('4', Work.rwG, Work.EwG);
      set_CuboidA(Work.rwG, Work.EwG);
      Ang.qq0[2][1] = sc.j2;
      Ang.qq0[3][1] = sc.j3;
      reset_Grasp();
      type("A");
    }
    ASSERT_EQ(Mode.sgnInter0, 'Y');
    g_nscene = 0;
    double q[4] = {};
    type("ssssss");
    ASSERT_EQ(g_nscene, 6);
    const StepLog* st = nullptr;
    for (const StepLog& l : g_scene)
      if (l.r.n == sc.n && l.r.m == sc.m) st = &l;
    ASSERT_NE(st, nullptr);
    char pair[32];
    std::snprintf(pair, sizeof pair, "%c %c %d %d", st->pair[0], st->pair[1], st->pair[2],
                  st->pair[3]);
    EXPECT_EQ(st->r.sol, sc.sol);
    EXPECT_EQ(std::string(pair), sc.pair);
    EXPECT_FALSE(st->r.start_overlap);

    // The reference, in the frame of the step: the finger at its angles before the step.
    for (int k = 0; k <= 3; k++) q[k] = Ang.qqf[sc.n][k];
    q[sc.m] = st->r.q0;
    Vec3 JM;
    Mat3 Efm;
    gsref::LinkFrameOf(sc.n, sc.m, q, JM, Efm);
    const gsref::WorkSolid w =
        gsref::ToFrame(gsref::WorkFromModel('4', Work.rwG, Work.EwG), JM, Efm);
    const gsref::Element e = gsref::ElementOf(sc.n, sc.m);
    const gsref::Touch first = gsref::FirstTouch(e, w, st->r.q0, PI);
    ASSERT_TRUE(first.found);
    EXPECT_FALSE(gsref::ElementInside(e, st->r.qc, w, kInWorkDepth));
    if (sc.sol == 1)
      EXPECT_NEAR(st->r.qc, first.q, gstest::kAngleSearchTol);
    else
      EXPECT_LT(st->r.qc, first.q);  // the finger stops before the link's own touch
  }
}


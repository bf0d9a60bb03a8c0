// Cylinder contact: the replacement and rim-choice rules, the side-surface solvers, the
// dispatcher, and contact properties over random cylinder poses through the planner.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/hooks.h"
#include "app/model_state.h"
#include "contact/first_touch.h"
#include "circle/circle.h"
#include "contact/cylinder.h"
#include "fixture.h"

using namespace gs;
using gstest::Columns;
using gstest::ExpectVec;
using gstest::kRounding;
using gstest::kUnitTol;
using gstest::LinkDir;
using gstest::RandomRotation;

namespace {

using gstest::kContactTol;

Vec3 Side(double q) {
  return {-std::sin(q), std::cos(q), 0};
}  // direction of turning

// Work axis along the joint axis: the cylinder stands across the link plane.
Mat3 Upright() {
  return MatIdentity();
}

// What every redraw saw of the current link's record.
struct Seen {
  double q;
  char shape, fin, wrk, draw;
};
std::vector<Seen> g_seen;
void RecordRedraw() {
  const int n = Mode.nFIN, m = Mode.mFIN;
  g_seen.push_back({Ang.qqf[n][m], Cont.CShape[n][m], char(Cont.ContPair[n][m][0]),
                    char(Cont.ContPair[n][m][1]), Cont.sgnCONTDraw[n][m]});
}

struct CylinderTest : ::testing::Test {
  void SetUp() override {
    start_Model();
    Work.WORK1 = '2';
    Link.JM = Vec3{};
    Link.Efm = Link.IEfm = MatIdentity();
    g_seen.clear();
    set_RedrawHook(RecordRedraw);
  }
  void TearDown() override { set_RedrawHook(nullptr); }
  int Solve(int n, int m, const Vec3& RWG, const Mat3& EWG, double& qc, Vec3& RC, Vec3& NF,
            Vec3& NW) {
    Mode.nFIN = n, Mode.mFIN = m;
    WLink.RWG = RWG, WLink.EWG = EWG;  // the rim pre-check reads the planner's copy
    return FingerCylinderContact(0.0, RWG, EWG, qc, RC, NF, NW);
  }
};

size_t Count(const std::string& s, const std::string& what) {
  size_t k = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) k++;
  return k;
}

}  // namespace

// ---- rules

// The order in which the link meets things from its start angle, and the first-touch rule
// that the cylinder and the cone choose their cases by.
TEST(FirstTouchRule, OrderAndAdmission) {
  EXPECT_LT(TouchOrder(0.2, 0.0), TouchOrder(0.3, 0.0));
  EXPECT_LT(TouchOrder(3.0, 0.0), TouchOrder(-0.1, 0.0));   // closing first, however far
  EXPECT_LT(TouchOrder(-0.1, 0.0), TouchOrder(-0.5, 0.0));  // then opening, the nearest first
  EXPECT_EQ(TouchOrder(-5e-6, 0.0), -5e-6);                 // a hair behind: at the start
  const TouchPick none, contact{1, 0.5, true}, beyond{3, 0.4, false}, next{2, 0.3, true};
  const struct {
    const char* name;
    TouchPick pick;
    int code;
    double q;
    bool exact, admit;
  } cases[] = {
      {"first contact", none, 1, 0.5, true, true},
      {"first position beyond the link", none, 3, 0.5, false, true},
      {"a touch beats a stand-in at a larger angle", beyond, 1, 0.9, true, true},
      {"a stand-in never beats a touch", contact, 3, 0.1, false, false},
      {"a smaller touch wins", contact, 1, 0.4, true, true},
      {"equal angles keep the earlier case", contact, 1, 0.5, true, false},
      {"a contact does not replace an earlier touch of the finger beyond", next, 1, 0.4, true,
       false},
      {"the finger beyond before the contact", contact, 2, 0.3, true, true},
      {"a stand-in at a smaller angle", beyond, 4, 0.2, false, true},
      {"at -pi/2 never", none, 1, -PIH, true, false},
      {"past pi never", none, 1, PI + 0.01, true, false},
      {"behind the start only when closing meets nothing", contact, 1, -0.2, true, false},
      {"no solution", none, 0, 0.1, true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FirstTouchAdmit(c.pick, c.code, c.q, c.exact, 0.0), c.admit) << c.name;
}

TEST(CylinderRules, UpdateRule) {
  const struct {
    const char* name;
    int sol;
    double qc;
    int code;
    double q;
    bool admit;
  } cases[] = {
      {"first contact", 0, PI2, 1, 0.5, true},
      {"first position beyond the link", 0, PI2, 3, 0.5, true},
      {"contact beats beyond at a larger angle", 2, 0.1, 1, 0.9, true},
      {"contact at a smaller angle", 1, 0.5, 1, 0.4, true},
      {"equal angles keep the earlier", 1, 0.5, 1, 0.5, false},
      {"contact at a larger angle", 1, 0.5, 1, 0.6, false},
      {"beyond the link never beats contact", 1, 0.5, 2, 0.1, false},
      {"beyond at a smaller angle", 3, 0.5, 2, 0.4, true},
      {"beyond at an equal angle", 3, 0.5, 4, 0.5, false},
      {"no solution", 0, PI2, 0, 0.1, false},
      {"behind the joint", 0, PI2, -1, 0.1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(CylAdmit(c.sol, c.qc, c.code, c.q), c.admit) << c.name;
}

TEST(CylinderRules, RimChoice) {
  const struct {
    const char* name;
    char solL, solU;
    double qL, qU;
    char rim;
  } cases[] = {
      {"neither rim", 'N', 'N', 1000, 1000, 'N'},
      {"only the lower", 'Y', 'N', 0.3, 1000, 'L'},
      {"only the upper", 'N', 'Y', 1000, 0.3, 'U'},
      {"upper starts earlier", 'Y', 'Y', 0.4, 0.3, 'U'},
      {"lower starts earlier", 'Y', 'Y', 0.3, 0.4, 'L'},
      {"tie: the lower", 'Y', 'Y', 0.3, 0.3, 'L'},
  };
  for (const auto& c : cases) EXPECT_EQ(CylRimChoice(c.solL, c.solU, c.qL, c.qU), c.rim) << c.name;
}

// ---- side-surface solvers

TEST_F(CylinderTest, LinkSideWorkedValues) {
  struct Case {
    const char* name;
    double q, L1, z;  // touching angle, foot on the link, height of RWG
    int code;
  } cases[] = {
      {"on the link", 0.3, 30, -30, 1},
      {"at the link's end", 0.3, 50, -30, 1},
      {"over the fingertip", 0.3, 52, -30, 2},
      {"beyond the fingertip", 0.3, 70, -30, 3},
      {"far beyond", 0.3, 120, -30, 4},
      {"below the lower face", 0.3, 30, 10, 0},
      {"above the upper face", 0.3, 30, -110, 0},
      {"a root of -4e-6 counts as 0", -4e-6, 30, -30, 1},
      // Moved to 0 it would leave the contact point off both surfaces.
      {"a root of +4e-6 stays", 4e-6, 30, -30, 1},
  };
  for (const Case& c : cases) {
    Vec3 X = VecAdd(VecScale(c.L1, LinkDir(c.q)), VecScale(aFin + Work.aCyl, Side(c.q)));
    X.z = c.z;
    double qc, L1, L2;
    Vec3 RC, NF, NW;
    EXPECT_EQ(FinLinkCylinderContact(X, Upright(), qc, L1, L2, RC, NF, NW), c.code) << c.name;
    EXPECT_NEAR(qc, std::fmax(c.q, 0.0), gstest::kRounding) << c.name;
    if (c.q < 0) {
      EXPECT_EQ(qc, 0.0) << c.name;
    }
    EXPECT_NEAR(L1, c.L1, gstest::kOnSurfaceTol) << c.name;
    EXPECT_NEAR(L2, -c.z, gstest::kOnSurfaceTol) << c.name;
    ExpectVec(NF, Side(c.q), gstest::kRounding);
    ExpectVec(NW, VecNeg(NF), 0.0);
    ExpectVec(RC, VecAdd(VecScale(c.L1, LinkDir(c.q)), VecScale(aFin, Side(c.q))),
              gstest::kOnSurfaceTol);
  }
}

TEST_F(CylinderTest, LinkSideTakesOnlyNonNegativeRoots) {
  // The axis lies between the link's tangent lines at -0.2 and 0.4, far out (code 4).
  const double d = aFin + Work.aCyl;
  const Vec3 t1 = Side(-0.2), t2 = Side(0.4);
  const double det = t1.x * t2.y - t1.y * t2.x;
  const Vec3 X{(d * t2.y + d * t1.y) / det, (-d * t2.x - d * t1.x) / det, -30};
  ASSERT_NEAR(VecDot(X, t1), d, gstest::kRounding);
  ASSERT_NEAR(VecDot(X, t2), -d, gstest::kRounding);
  double qc, L1, L2;
  Vec3 RC, NF, NW;
  EXPECT_EQ(FinLinkCylinderContact(X, Upright(), qc, L1, L2, RC, NF, NW), 4);
  EXPECT_NEAR(qc, 0.4, gstest::kRounding);
  EXPECT_NEAR(L1, d / std::tan(0.3), gstest::kOnSurfaceTol);
  ExpectVec(NF, VecNeg(t2), gstest::kRounding);
}

TEST_F(CylinderTest, LinkSideOfAFlatCylinderIsLeftToTheOtherCases) {
  for (const Vec3& m2 : {Vec3{1, 0, 0}, VecUnit({1, 0, 9e-7})}) {
    const Vec3 v{0, 1, 0};
    double qc = 7, L1, L2;
    Vec3 RC, NF, NW;
    EXPECT_EQ(
        FinLinkCylinderContact({0, 55, 0}, Columns(VecCross(v, m2), v, m2), qc, L1, L2, RC, NF, NW),
        0);
    EXPECT_EQ(qc, 7.0);
  }
}

TEST_F(CylinderTest, TipSideWorkedValues) {
  const double d = aFin + Work.aCyl;
  struct Case {
    const char* name;
    double z;
    int sol;
  } cases[] = {
      {"tip at mid-height", -50, 1},
      {"cylinder starts above the tip", 10, 0},
      {"cylinder ends below the tip", -101, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec3 X = VecAdd(VecScale(lFin, LinkDir(0.3)), VecScale(d, Side(0.3)));
    X.z = c.z;
    double qc = 7, L2 = 0;
    Vec3 RC, NF, NW;
    EXPECT_EQ(TipCylinderCont(X, Work.aCyl, Work.hCyl, Upright(), qc, L2, RC, NF, NW), c.sol);
    if (c.sol != 1) continue;
    EXPECT_NEAR(qc, 0.3, gstest::kRootTol);
    EXPECT_NEAR(L2, 50.0, gstest::kOnSurfaceTol);
    ExpectVec(NF, Side(0.3), gstest::kRootTol);
    ExpectVec(NW, VecNeg(NF), 0.0);
    ExpectVec(RC, VecAdd(VecScale(lFin, LinkDir(0.3)), VecScale(aFin, Side(0.3))),
              gstest::kOnSurfaceTol);
  }
}

// ---- dispatcher

TEST_F(CylinderTest, ContactBeyondTheLinkIsReplacedByTheFingertip) {
  // The link's line touches the side 70 along at 0.2; the fingertip touches it later.
  Vec3 X = VecAdd(VecScale(70, LinkDir(0.2)), VecScale(aFin + Work.aCyl, Side(0.2)));
  X.z = -50;
  double qc;
  Vec3 RC, NF, NW;
  Mode.sgnLT = '?';
  EXPECT_EQ(Solve(2, 3, X, Upright(), qc, RC, NF, NW), 1);
  EXPECT_EQ(Mode.sgnLT, 'T');
  const double g = 0.2 + std::atan2(55.0, 70.0);
  const double qt =
      g - std::acos((2500 + 70 * 70 + 55 * 55 - 55 * 55) / (100 * std::hypot(70, 55)));
  EXPECT_NEAR(qc, qt, gstest::kRootTol);
  EXPECT_EQ(Ang.qqf[2][3], qc);
  EXPECT_EQ(Cont.CShape[2][3], 'F');
  const int* cp = Cont.ContPair[2][3];
  EXPECT_EQ(std::string({char(cp[0]), char(cp[1])}), "TF");
  EXPECT_EQ(cp[2], 0);
  EXPECT_EQ(cp[3], 1);
  EXPECT_EQ(Cont.sgnCONTDraw[2][3], 'y');
  EXPECT_NEAR(VecDist(RC, VecScale(lFin, LinkDir(qc))), aFin, gstest::kOnSurfaceTol);
  // Case (1/5) writes its record before its redraw, the later cases after theirs.
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_NEAR(g_seen[0].q, 0.2, gstest::kRounding);
  EXPECT_EQ(g_seen[0].shape, 'F');
  EXPECT_EQ(g_seen[0].fin, 'L');
  EXPECT_EQ(g_seen[0].draw, 'y');
  EXPECT_EQ(g_seen[1].q, qc);
  EXPECT_EQ(g_seen[1].fin, 'L');
  // The store put the fingertip's point and normal into the base frame (identity here).
  ExpectVec(Cont.CPNTA[2][3], RC, 0.0);
  ExpectVec(Cont.NWA[2][3], NW, 0.0);

  // As a link step (not the last link) the fingertip is never tried.
  g_seen.clear();
  Mode.sgnLT = '?';
  EXPECT_EQ(Solve(2, 2, X, Upright(), qc, RC, NF, NW), 3);
  EXPECT_EQ(Mode.sgnLT, 'L');
  EXPECT_NEAR(qc, 0.2, gstest::kRounding);
  EXPECT_EQ(char(Cont.ContPair[2][2][0]), 'L');
  EXPECT_EQ(Cont.ContPair[2][2][3], 3);
  EXPECT_EQ(g_seen.size(), 1u);
}

TEST_F(CylinderTest, RimMetBeyondTheFingertipSkipsTheTipRimButNotTheDisk) {
  // A cylinder lying in the link plane, axis (1, 1, 0)/sqrt2, whose lower rim the link's
  // line touches at (60, 5, 0) with q = 0, 60 along: beyond the fingertip.
  const double s = std::sqrt(0.5);
  const Vec3 mW{s, s, 0}, u{0, 0, 1};
  const Mat3 E = Columns(u, VecCross(mW, u), mW);
  const Vec3 RWG = VecSub({60, 5, 0}, VecScale(Work.aCyl, {s, -s, 0}));
  double qc;
  Vec3 RC, NF, NW;
  {
    gstest::ConsoleCapture cap;
    EXPECT_EQ(Solve(3, 3, RWG, E, qc, RC, NF, NW), 1);
    EXPECT_EQ(Count(cap.text(), "〓描画Newton2()3"), 0u);
  }
  EXPECT_EQ(Cont.CShape[3][3], 'D');
  EXPECT_EQ(std::string({char(Cont.ContPair[3][3][0]), char(Cont.ContPair[3][3][1])}), "TD");
  // The fingertip touches the face's plane over the disk.
  const Vec3 n = VecNeg(mW), T = VecScale(lFin, LinkDir(qc));
  EXPECT_NEAR(VecDot(VecSub(T, RWG), n), aFin, gstest::kRounding);
  ExpectVec(NW, n, kRounding);
  ExpectVec(RC, VecSub(T, VecScale(aFin, n)), gstest::kRounding);
  EXPECT_LT(VecDist(RC, RWG), Work.aCyl);

  // The link itself keeps the rim position beyond it: code 3, not drawn.
  EXPECT_EQ(Solve(3, 2, RWG, E, qc, RC, NF, NW), 3);
  EXPECT_NEAR(qc, 0.0, gstest::kAngleSearchTol);
  EXPECT_EQ(Cont.CShape[3][2], 'C');
  EXPECT_EQ(std::string({char(Cont.ContPair[3][2][0]), char(Cont.ContPair[3][2][1])}), "Lc");
  EXPECT_EQ(Cont.ContPair[3][2][3], 3);
  EXPECT_EQ(Cont.sgnCONTDraw[3][2], 'n');
  ExpectVec(RC, {60, 5, 0}, gstest::kOnSurfaceTol);
}

TEST_F(CylinderTest, NothingFoundLeavesTheRecord) {
  // Upright, far away, and wholly above the link plane.
  const Vec3 X{400, 400, 10};
  Cont.ContPair[2][3][0] = 'Q';
  Cont.sgnCONTDraw[2][3] = 'q';
  Cont.CShape[2][3] = 'Q';
  double qc = 1;
  Vec3 RC{1, 2, 3}, NF{4, 5, 6}, NW{7, 8, 9};
  EXPECT_EQ(Solve(2, 3, X, Upright(), qc, RC, NF, NW), 0);
  EXPECT_EQ(qc, PI2);
  EXPECT_EQ(Cont.CShape[2][3], 'N');
  EXPECT_EQ(Cont.ContPair[2][3][0], 'Q');
  EXPECT_EQ(Cont.sgnCONTDraw[2][3], 'q');
  ExpectVec(RC, {1, 2, 3}, 0.0);
  ExpectVec(NF, {4, 5, 6}, 0.0);
  ExpectVec(NW, {7, 8, 9}, 0.0);
  EXPECT_TRUE(g_seen.empty());
}

// ---- properties over random cylinder poses, through the planner

namespace {
struct Step {
  StepResult r;
  int cp[4];
  Vec3 rwG;
  Mat3 EwG;
};
std::vector<Step> g_steps;
void RecordStep(const StepResult& r) {
  Step s{r, {}, Work.rwG, Work.EwG};
  for (int k = 0; k < 4; k++) s.cp[k] = Cont.ContPair[r.n][r.m][k];
  g_steps.push_back(s);
}

// Signed distance of a work-frame point from the solid cylinder.
double CylDist(const Vec3& p) {
  const double r = std::hypot(p.x, p.y) - Work.aCyl;
  const double h = std::fmax(-p.z, p.z - Work.hCyl);
  const double out = std::hypot(std::fmax(r, 0.0), std::fmax(h, 0.0));
  return out + std::fmin(std::fmax(r, h), 0.0);
}

// Smallest distance of the segment [0, len] along e (link frame) from the solid.
double SegmentDist(const Step& s, const Vec3& e, double len) {
  auto at = [&](double t) {
    const Vec3 A = VecAdd(s.r.JM, MatVec(s.r.Efm, VecScale(t, e)));
    return CylDist(MatTVec(s.EwG, VecSub(A, s.rwG)));
  };
  double a = 0, b = len;  // the distance of a convex solid is convex along a line
  for (int k = 0; k < 200; k++) {
    const double m1 = a + (b - a) / 3, m2 = b - (b - a) / 3;
    if (at(m1) < at(m2))
      b = m2;
    else
      a = m1;
  }
  return std::fmin(std::fmin(at(0), at(len)), at((a + b) / 2));
}
}  // namespace

TEST(CylinderProperties, RandomPosesThroughThePlanner) {
  start_Model();
  set_RedrawHook(nullptr);
  set_StepHook(RecordStep);
  std::mt19937 g(2024);
  std::uniform_real_distribution<double> dx(-60, 60), dy(-25, 40), dz(-60, 60);
  const Vec3 home{-Work.hCyl / 2, 10.0 / 2 + Work.aCyl, 0.0};
  int poses = 0, blocked = 0, contacts = 0, into = 0, inward = 0;
  std::map<std::string, int> kinds, intoBy;
  for (int k = 0; k < 400; k++) {
    Work.WORK1 = '2';
    Work.rwG = VecAdd(home, {dx(g), dy(g), dz(g)});
    Work.EwG = RandomRotation(g);
    set_Work('2', Work.rwG, Work.EwG);
    reset_Grasp();
    Mode.sgnCAL = 'A';
    if (Mode.sgnInter0 == 'N') {
      blocked++;
      continue;
    }
    poses++;
    g_steps.clear();
    for (int i = 0; i < 6; i++) step_Grasp('s');
    ASSERT_EQ(g_steps.size(), 6u);
    for (const Step& s : g_steps) {
      const StepResult& r = s.r;
      ASSERT_TRUE(std::isfinite(r.qc) || r.sol == 0);
      if (r.sol != 1) continue;
      contacts++;
      const char fin = char(s.cp[0]), wrk = char(s.cp[1]);
      kinds[std::string({fin, wrk})]++;
      const std::string where = "pose " + std::to_string(k) + " [" + std::to_string(r.n) + " " +
                                std::to_string(r.m) + "] " + fin + wrk;
      // On the work: side, rim or disk as reported.
      const Vec3 A = VecAdd(r.JM, MatVec(r.Efm, r.RC));
      const Vec3 p = MatTVec(s.EwG, VecSub(A, s.rwG));
      const double rad = std::hypot(p.x, p.y) - Work.aCyl;
      const double end = std::fmin(std::fabs(p.z), std::fabs(p.z - Work.hCyl));
      EXPECT_NEAR(CylDist(p), 0.0, kContactTol) << where;
      if (wrk == 'F') {
        EXPECT_NEAR(rad, 0.0, kContactTol) << where;
      } else if (wrk == 'C') {
        EXPECT_NEAR(rad, 0.0, kContactTol) << where;
        EXPECT_NEAR(end, 0.0, kContactTol) << where;
      } else {
        ASSERT_EQ(wrk, 'D') << where;
        EXPECT_NEAR(end, 0.0, kContactTol) << where;
        EXPECT_LE(rad, kContactTol) << where;
      }
      // On the finger element at the contact angle.
      const Vec3 e = LinkDir(r.qc);
      Vec3 centre;  // the element's axis point nearest the contact
      if (fin == 'L') {
        const double t = VecDot(r.RC, e);
        EXPECT_GE(t, -kContactTol) << where;
        EXPECT_LE(t, lFin + kContactTol) << where;
        centre = VecScale(t, e);
      } else {
        ASSERT_EQ(fin, 'T') << where;
        centre = VecScale(lFin, e);
      }
      EXPECT_NEAR(VecDist(r.RC, centre), aFin, kContactTol) << where;
      // The work normal: a unit vector from the contact towards the finger.
      EXPECT_NEAR(VecNorm(r.NW), 1.0, kUnitTol) << where;
      ExpectVec(r.NF, VecNeg(r.NW), kRounding);
      ExpectVec(VecAdd(r.RC, VecScale(aFin, r.NW)), centre, kContactTol);

      // Does the element reach into the work there, and does the normal point into it?
      const double gap = fin == 'L' ? SegmentDist(s, e, lFin) : [&] {
        const Vec3 T = VecAdd(r.JM, MatVec(r.Efm, centre));
        return CylDist(MatTVec(s.EwG, VecSub(T, s.rwG)));
      }();
      if (gap < aFin - kContactTol) into++, intoBy[std::string({fin, wrk})]++;
      const Vec3 out = MatTVec(s.EwG, MatVec(r.Efm, r.NW));
      if (CylDist(VecAdd(p, VecScale(0.01, out))) < 0.01 - kContactTol) inward++;
    }
  }
  std::printf(
      "[ cylinder ] poses %d (blocked %d), contacts %d, into the work %d, normal inward %d\n",
      poses, blocked, contacts, into, inward);
  for (const auto& kv : kinds)
    std::printf("[ cylinder ]   %s %d, into the work %d\n", kv.first.c_str(), kv.second,
                intoBy[kv.first]);
  // Every kind of contact occurs in the sample. A side or disk contact keeps the element
  // at its radius from the work by construction; only the rim tangencies can lie inside.
  for (const char* kind : {"LF", "TF", "LC", "TC", "TD"}) EXPECT_GT(kinds[kind], 0) << kind;
  for (const char* kind : {"LF", "TF", "TD"}) EXPECT_EQ(intoBy[kind], 0) << kind;
  set_StepHook(nullptr);
}

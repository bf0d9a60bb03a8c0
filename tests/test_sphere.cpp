// Sphere and point contact: worked cases, geometric properties over random
// poses (solvers alone and the whole planner), and the sphere trace.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "app/model_state.h"
#include "contact/contact.h"
#include "fixture.h"

using namespace gs;
using gstest::ExpectVec;
using gstest::kOnSurfaceTol;
using gstest::kRounding;
using gstest::kUnitTol;
using gstest::LinkDir;

namespace {

// Link angles here come from acos and atan2 of exact inputs, so they may differ from the solver's
// only by rounding.
constexpr double kAngleTol = gstest::kRounding;  // angles from closed forms (rad)
constexpr double aSph = 50.0;                    // the sphere of the worked cases

// Distance from P to the link segment from the joint to lFin*mm(q).
double LinkSegDist(const Vec3& P, double q) {
  const Vec3 u = LinkDir(q);
  // The clamp keeps the foot on the finite link: P = (80, 0, 0) at q = 0 projects to 80, is cut to
  // lFin = 50 and gives a distance of 30. Without it a point beyond the tip would count as
  // touching the link's body.
  const double t = std::fmin(std::fmax(VecDot(P, u), 0.0), lFin);
  return VecDist(P, VecScale(t, u));
}
// Measures to the centre of the ball at the finger's end, so a touching point lies at aFin from
// it.
double TipDist(const Vec3& P, double q) {
  return VecDist(P, VecScale(lFin, LinkDir(q)));
}

bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// ContPair holds ints, so letters are compared by their character codes. The last two parameters
// are ints as well, which lets a caller pass '?' there to check for an entry that was never
// written.
void ExpectPair(int n, int m, char fin, char wrk, int idx, int sol) {
  const int* p = Cont.ContPair[n][m];
  EXPECT_EQ(p[0], fin);
  EXPECT_EQ(p[1], wrk);
  EXPECT_EQ(p[2], idx);
  EXPECT_EQ(p[3], sol);
}

// The finger element and the sphere touch at RC with NW the sphere's outward normal.
void ExpectSphereContact(const Vec3& RWG, double a, char fin, double qc, const Vec3& RC,
                         const Vec3& NF, const Vec3& NW) {
  EXPECT_NEAR(VecDist(RC, RWG), a, kOnSurfaceTol);
  // The two elements need different distances. The segment distance also accepts points round the
  // end of the link, so a 'T' contact is held to the stricter distance from the tip centre.
  if (fin == 'T')
    EXPECT_NEAR(TipDist(RC, qc), aFin, kOnSurfaceTol);
  else
    EXPECT_NEAR(LinkSegDist(RC, qc), aFin, kOnSurfaceTol);
  EXPECT_NEAR(VecNorm(NW), 1.0, kUnitTol);
  // The outward normal is the radius to RC divided by a. It inherits the position error of RC,
  // hence the surface tolerance instead of the unit one.
  ExpectVec(NW, VecScale(1.0 / a, VecSub(RC, RWG)), kOnSurfaceTol);
  ExpectVec(NF, VecNeg(NW), kUnitTol);
}

// The outputs start at values no solver would return (-99 and 9), so an output that a call leaves
// unwritten shows up in the comparison. They keep their values between calls of one test.
struct SphereFixture : ::testing::Test {
  void SetUp() override {
    start_Model();
    // These settings come after start_Model() so that they stand. Finger 1, joint 2 selects the
    // entry ContPair[1][2] that the tests read, and 'L' asks for the link alone.
    Mode.nFIN = 1, Mode.mFIN = 2, Mode.sgnLT = 'L';
    for (int k = 0; k < 4; k++) Cont.ContPair[1][2][k] = '?';
  }
  // With the identity as the work's attitude and the centre given directly in the link frame, the
  // results can be compared with plane geometry.
  int Call(const Vec3& RWG, double q0 = 0.0, double a = aSph) {
    return FingerSphereContact(q0, RWG, a, MatIdentity(), qc, LL1, RC, NF, NW);
  }
  double qc = -99.0, LL1 = -99.0;
  Vec3 RC{9, 9, 9}, NF{9, 9, 9}, NW{9, 9, 9};
};

}  // namespace

// ---- sphere: worked cases

TEST(SphereContability, SlabAndReachClasses) {
  // With a = 50 and aFin = 5 the slab reaches to |z| = 55, and the gap is the distance in the link
  // plane less a. So x = 105 gives the gap 55 and class 2, while x = -151 gives 101 and class 4. A
  // value exactly on a bound belongs to the lower class.
  struct Case {
    const char* name;
    Vec3 RWG;
    int sgnC;
  } cases[] = {
      {"above the slab", {80, 0, 60}, 0},
      {"grazes the upper face", {80, 0, 55}, 1},
      {"grazes the lower face", {80, 0, -55}, 1},
      {"below the slab", {80, 0, -55.001}, 0},
      {"gap 30", {80, 0, 0}, 1},
      {"gap exactly lFin", {100, 0, 0}, 1},
      {"gap exactly lFin+aFin", {105, 0, 0}, 2},
      {"gap 80", {0, 130, 0}, 3},
      {"gap exactly 2 lFin", {150, 0, 0}, 3},
      {"gap beyond 2 lFin", {-151, 0, 0}, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(SphereContability(c.RWG, aSph), c.sgnC) << c.name;
}

TEST_F(SphereFixture, OutsideSlabReportsNoContact) {
  // A value of its own for LL1 shows that this exit does not write it, although it does reset qc,
  // RC, the normals and the contact pair.
  LL1 = 123.0;
  EXPECT_EQ(Call({80, 0, 60}), 0);
  EXPECT_EQ(qc, 0.0);
  ExpectVec(RC, {0, 0, 0}, 0.0);
  ExpectVec(NF, {0, 0, 1}, 0.0);
  ExpectVec(NW, {0, 0, -1}, 0.0);
  EXPECT_EQ(LL1, 123.0);  // untouched
  ExpectPair(1, 2, 'N', 'S', 0, 0);
}

TEST_F(SphereFixture, LinkBodyBeyondReach) {
  // The centre, the joint and the foot on the axis form a right triangle with hypotenuse 80 and
  // one leg a + aFin = 55. The other leg is L = sqrt(6400 - 3025) = 58.09, and the link stands bet
  // = 0.758 rad to either side of the centre's direction.
  const double L = std::sqrt(6400.0 - 3025.0), bet = std::acos(L / 80.0);
  EXPECT_EQ(Call({80, 0, 0}), 3);
  EXPECT_NEAR(qc, bet, kAngleTol);  // the tie of +-bet goes to q1
  EXPECT_NEAR(LL1, L, kRounding);
  ExpectPair(1, 2, 'L', 'S', 1, 3);
  // The infinitely long link touches: RC at aFin from the axis, on the sphere.
  EXPECT_NEAR(VecDist(RC, {80, 0, 0}), aSph, kOnSurfaceTol);
  // The contact point is the foot at L on the axis, moved by the link's radius along the finger's
  // normal.
  ExpectVec(RC, VecAdd(VecScale(L, LinkDir(qc)), VecScale(aFin, NF)), kRounding);

  // From -0.5 the root -0.758 is 0.258 away and +0.758 is 1.258 away, so the negative one is
  // taken.
  EXPECT_EQ(Call({80, 0, 0}, -0.5), 3);  // the nearer root wins
  EXPECT_NEAR(qc, -bet, kAngleTol);
}

TEST_F(SphereFixture, LengthClassesAreClosedOnTheRight) {
  // L is sqrt(|RWG|^2 - 55^2), for example 5476 + 49 - 3025 = 2500 and L = 50 in the first case.
  // Up to 50 the code is 1, up to 55 it is 2 and up to 100 it is 3; the equal values pin which
  // side owns each bound.
  struct Case {
    const char* name;
    Vec3 RWG;
    double L;
    int sol;
    char fin;
  } cases[] = {
      {"L = lFin", {74, 7, 0}, 50.0, 1, 'L'},
      {"L = lFin + aFin", {55, 55, 0}, 55.0, 2, 'L'},
      {"L = 2 lFin", {100, 55, 0}, 100.0, 3, 'L'},
      // Past the straight finger's end its tip meets the sphere first, further on: that is
      // where the link stops (code 3, foot at the tip).
      {"L between 2 lFin and 2 lFin + aFin", {104, 50, 0}, 2 * lFin, 3, 'L'},
      {"L far", {0, 200, 0}, std::sqrt(40000.0 - 3025), 5, 'L'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.RWG), c.sol) << c.name;
    EXPECT_NEAR(LL1, c.L, kRounding) << c.name;
    ExpectPair(1, 2, c.fin, 'S', 1, c.sol);
  }
}

TEST_F(SphereFixture, FingertipTakesOverBeyondTheLink) {
  Mode.sgnLT = 'T';
  EXPECT_EQ(Call({80, 0, 0}), 1);
  // Law of cosines with the sides 80, lFin = 50 and a + aFin = 55: (6400 + 2500 - 3025) / 8000.
  // Unlike the link solver's tie, which goes to the positive root, the tip takes the negative one.
  EXPECT_NEAR(qc, -std::acos(5875.0 / 8000.0), kAngleTol);  // the smaller root
  EXPECT_EQ(LL1, lFin);
  ExpectPair(1, 2, 'T', 'S', 1, 1);
  ExpectSphereContact({80, 0, 0}, aSph, 'T', qc, RC, NF, NW);
}

TEST_F(SphereFixture, FingertipMissRestoresTheLinkResult) {
  Mode.sgnLT = 'T';
  // At 200 the centre is beyond lFin + a + aFin = 105, so no turn brings the tip to the sphere.
  // The link's angle, length and point must come back, and only the lower case 'l' in the pair
  // tells that the tip was tried.
  const Vec3 RWG{200, 0, 0};
  EXPECT_EQ(Call(RWG), 5);
  const double L = std::sqrt(40000.0 - 3025.0);
  EXPECT_NEAR(qc, std::acos(L / 200.0), kAngleTol);
  EXPECT_NEAR(LL1, L, kRounding);
  ExpectPair(1, 2, 'l', 'S', 1, 5);
  ExpectVec(RC, VecAdd(VecScale(L, LinkDir(qc)), VecScale(aFin, NF)), kRounding);
}

TEST_F(SphereFixture, NoAngleCases) {
  // In the first two cases the centre is nearer to the joint than 55: 30^2 - 55^2 = -2125 leaves
  // no real L. In the third the centre has no direction in the link plane, so there is no angle to
  // count from.
  struct Case {
    const char* name;
    Vec3 RWG;
  } cases[] = {
      {"overlaps the joint ball", {30, 0, 0}},
      {"overlaps the joint ball, centre at the joint", {0, 0, 0}},
      {"centre on the joint axis", {0, 0, 55}},
  };
  for (const Case& c : cases) {
    Mode.sgnLT = 'T';
    // The marks are renewed for each case, since the final check relies on this exit not writing
    // the pair. The exit for a sphere outside the slab does write it, with 'N'.
    for (int k = 0; k < 4; k++) Cont.ContPair[1][2][k] = '?';
    EXPECT_EQ(Call(c.RWG), 0) << c.name;
    EXPECT_EQ(qc, 0.0) << c.name;
    ExpectVec(RC, {0, 0, 0}, 0.0);
    EXPECT_TRUE(Finite(NF) && Finite(NW)) << c.name;
    ExpectPair(1, 2, '?', '?', '?', '?');  // left as it was
  }
  // Overlap reports the sphere's "no contact" normals.
  Call({30, 0, 0});
  ExpectVec(NF, {0, 0, 1}, 0.0);
  ExpectVec(NW, {0, 0, -1}, 0.0);

  // Only the link solver on its own can meet an axis too far off the link plane.
  EXPECT_EQ(FinLinkSphereContact(0.0, {10, 0, 60}, aSph, qc, LL1, RC, NF, NW), 0);
  // Here |RWG|^2 = 3700 gives L = sqrt(675) = 25.98, but the centre is only 10 from the joint in
  // the link plane, so no cosine fits. FingerSphereContact would have stopped earlier, as z = 60
  // is outside the slab.
  EXPECT_EQ(qc, 0.0);
  ExpectVec(RC, {0, 0, 0}, 0.0);
}

TEST(TipSphereCont, NoRootLeavesTheFullTurn) {
  double qc = 0;
  Vec3 RC{1, 2, 3}, NF, NW;
  // A miss is told by the return value 0. The angle is then a full turn and RC keeps its old
  // content, so neither may be used as a contact.
  EXPECT_EQ(TipSphereCont({200, 0, 0}, aSph, qc, RC, NF, NW), 0);
  EXPECT_EQ(qc, 6.2831853072);
  ExpectVec(RC, {1, 2, 3}, 0.0);
}

// ---- sphere: properties over random poses in the link frame

TEST_F(SphereFixture, RandomPosesTouchBothBodies) {
  std::mt19937 rng(20240501);
  // The ranges reach past every limit on purpose: poses outside the slab, overlapping the joint
  // ball, and out of the finger's reach all occur among the draws.
  std::uniform_real_distribution<double> xy(-170.0, 170.0), z(-70.0, 70.0), rad(5.0, 80.0),
      ang(-PI, PI);
  int touched = 0, tips = 0;
  for (int k = 0; k < 20000; k++) {
    const Vec3 RWG{xy(rng), xy(rng), z(rng)};
    const double a = rad(rng), q0 = ang(rng);
    Mode.sgnLT = (k % 2) ? 'T' : 'L';
    const int sol = Call(RWG, q0, a);
    // Finite outputs are required for the poses without contact too, so this stands before any
    // look at sol.
    ASSERT_TRUE(std::isfinite(qc) && Finite(RC) && Finite(NF) && Finite(NW)) << k;
    ASSERT_GE(sol, 0);
    ASSERT_LE(sol, 5);
    // A call that returns 0 may leave the pair of an earlier pose here, so the letter is used only
    // in the branches with sol of 1 or more.
    const char fin = static_cast<char>(Cont.ContPair[1][2][0]);
    if (sol == 1) {
      touched++;
      tips += fin == 'T';
      ExpectSphereContact(RWG, a, fin, qc, RC, NF, NW);
      if (fin == 'L') {
        EXPECT_LE(LL1, lFin);
      }
    } else if (sol >= 2) {
      // The infinite link axis touches: centre at aSph + aFin from the foot at LL1.
      EXPECT_NEAR(VecDist(VecScale(LL1, LinkDir(qc)), RWG), a + aFin, kOnSurfaceTol);
      EXPECT_GT(LL1, lFin);
      EXPECT_TRUE(fin == 'L' || fin == 'l');
    }
  }
  // The checks above run only for poses that touch; these minimum counts keep the test from
  // passing on a sample with hardly any contacts.
  EXPECT_GT(touched, 1000);
  EXPECT_GT(tips, 200);
}

// ---- sphere: the whole planner, as a user drives it

namespace {
struct Observed {
  StepResult r;
  char fin;
};
std::vector<Observed> g_steps;
// Reading ContPair inside the hook ties the letter to its own step, because the planner goes on
// working on the same globals before the test looks at g_steps.
void Record(const StepResult& r) {
  g_steps.push_back({r, static_cast<char>(Cont.ContPair[r.n][r.m][0])});
}
}  // namespace

TEST(SpherePlanner, RandomGraspsTouchSphereAndFinger) {
  int grasps = 0, touched = 0, tips = 0;
  for (unsigned seed : {1u, 7u, 42u}) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> x(-60.0, 60.0), y(20.0, 160.0), z(-80.0, 80.0);
    for (int k = 0; k < 300; k++) {
      // Each pose starts from a fresh model, so no angles or contacts of the previous grasp reach
      // the next one.
      start_Model();
      set_StepHook(Record);
      g_steps.clear();
      Work.WORK1 = '1';
      Work.rwG = Vec3{x(rng), y(rng), z(rng)};
      Work.EwG = MatIdentity();
      set_Work(Work.WORK1, Work.rwG, Work.EwG);
      reset_Grasp();
      Mode.sgnCAL = 'A';
      // One 's' is one step of the grasp, so an allowed start leaves six records and a refused one
      // (sgnInter0 'N') leaves none.
      for (int s = 0; s < 6; s++) step_Grasp('s');
      set_StepHook(nullptr);
      if (Mode.sgnInter0 == 'N') {
        EXPECT_TRUE(g_steps.empty());
        continue;
      }
      grasps++;
      ASSERT_EQ(g_steps.size(), 6u);
      for (const Observed& o : g_steps) {
        const StepResult& r = o.r;
        // Moves the sphere's centre from the world into the link's frame: subtract the joint's
        // position, then turn by the transpose of the link's attitude.
        const Vec3 RWG = MatTVec(r.Efm, VecSub(Work.rwG, r.JM));
        if (r.sol != 1) continue;
        touched++;
        tips += o.fin == 'T';
        SCOPED_TRACE(testing::Message() << "seed " << seed << " pose " << k << " step [" << r.n
                                        << " " << r.m << "] " << r.sgnLT << o.fin);
        ExpectSphereContact(RWG, Work.aSph, o.fin, r.qc, r.RC, r.NF, r.NW);
        // A tip contact may arise only in the 'T' mode. The converse is not checked, since that
        // mode tries the link first and can end with 'L'.
        if (o.fin == 'T') {
          EXPECT_EQ(r.sgnLT, 'T');
        }
        EXPECT_EQ(Ang.qqf[r.n][r.m], r.qc);
      }
    }
  }
  EXPECT_GT(grasps, 600);
  EXPECT_GT(touched, 1200);
  EXPECT_GT(tips, 400);
}

// ---- sphere trace

TEST_F(SphereFixture, TraceShowsStagesAndStoresTheAngle) {
  // The hook is a lambda without captures, so the counter has to be static; it is set to 0 because
  // a static keeps its value if the test is repeated.
  static int redraws;
  redraws = 0;
  set_RedrawHook([] { redraws++; });
  Mode.sgnLT = 'T';
  // A value far from the answer -0.7461 makes the later comparison prove that the angle was
  // stored.
  Ang.qqf[1][2] = 0.25;
  std::string out;
  {
    gstest::ConsoleCapture cap;
    trcSphere = 1;
    Call({80, 0, 0});
    trcSphere = 0;
    out = cap.text();
  }
  set_RedrawHook(nullptr);
  const char* lines[] = {
      "\n△接触可能性の判定：sgnC=1→球は[-af,af]内．接触可．接触関節角計算へ",
      "\n▲-------FinLinkSphereContact() 初期値q0= 0.0000------------▲",
      "\n▲------FinLinkSphereContact()解 sol=3-------------------------",
      "\n  q1= 0.7580 q2=-0.7580→qc= 0.7580 L=58.0948(lf=50.00)",
      "\n△FinLinkSphereCont()解 [n,m]=[1 2] sgnLT=T : sol=3",
      "\n  リンク長外 指先接触計算へ",
      "\n△ FinTipSphereCont()解 sol=1",
      "\n  指先接触の解あり．終了",
      "\n△------FinSphereCont()解 [n,m]=[1 2] sol=1 -------------------------△",
      "\n  qc=-0.7461 LL1=50.0000(lf=50.00) ContPair[n][m]=[T S 1 1]",
      "\n△-----------FingerSphereContact() [n,m]=[1 2] sol=1 end-----------△\n",
  };
  // Each search starts behind the previous match, so the stages must appear in this order, while
  // other text between them is allowed.
  size_t at = 0;
  for (const char* l : lines) {
    const size_t found = out.find(l, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << l << "\n" << out;
    at = found + std::string(l).size();
  }
  EXPECT_EQ(Ang.qqf[1][2], qc);  // the finger is shown at the found angle
  EXPECT_EQ(redraws, 1);
}

TEST_F(SphereFixture, TraceNamesTheNoContactCases) {
  struct Case {
    const char* name;
    Vec3 RWG;
    const char* line;
  } cases[] = {
      {"outside the slab", {80, 0, 60}, "\n△接触可能性の判定：sgnC=0→球は[-af,af]外．終了"},
      {"overlapping the joint ball", {30, 0, 0}, "\n▲ LS=-2.1250e+03<0→球は掌に食い込んでいる"},
  };
  // Both calls return 0 for different reasons, and the closing line must still be printed. The
  // figure -2.1250e+03 is 30^2 - 55^2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gstest::ConsoleCapture cap;
    trcSphere = 1;
    Call(c.RWG);
    trcSphere = 0;
    const std::string out = cap.text();
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_NE(out.find("FingerSphereContact() [n,m]=[1 2] sol=0 end"), std::string::npos);
  }
  gstest::ConsoleCapture cap;
  trcSphere = 1;
  FinLinkSphereContact(0.0, {10, 0, 60}, aSph, qc, LL1, RC, NF, NW);
  trcSphere = 0;
  EXPECT_NE(cap.text().find("\n D<0→解なし"), std::string::npos) << cap.text();
}

TEST_F(SphereFixture, NoTraceWithoutTheSwitch) {
  gstest::ConsoleCapture cap;
  Mode.sgnLT = 'T';
  Call({80, 0, 0});
  Call({30, 0, 0});
  EXPECT_EQ(cap.text(), "");
}

// ---- point contact

TEST(PointContact, LinkWorkedCases) {
  // A point touches the link when it is aFin from the axis, so L = sqrt(|P|^2 - 25): for (30, 0,
  // 4) that is sqrt(891). For (-30, -1, 0) the smaller root is about -3.28, below -pi/2, and a
  // turn lifts it to 3.01. The lengths of the cases with sol 0 are placeholders that are not
  // compared.
  struct Case {
    const char* name;
    Vec3 P;
    int sol;
    double qc, L;
  } cases[] = {
      {"inside the joint ball", {3, 0, 0}, 0, 6.2831853072, 0},
      {"on the link, smaller root",
       {30, 0, 4},
       1,
       -std::acos(std::sqrt(891.0) / 30.0),
       std::sqrt(891.0)},
      {"both roots raised by a turn",
       {-30, -1, 0},
       1,
       std::atan2(-1.0, -30.0) - std::acos(std::sqrt(876.0 / 901.0)) + 6.2831853072,
       std::sqrt(876.0)},
      {"beyond the link", {100, 0, 0}, 3, -std::acos(std::sqrt(9975.0) / 100.0), std::sqrt(9975.0)},
      {"L exactly 2 lFin",
       {100, 5, 0},
       3,
       std::atan2(5.0, 100.0) - std::acos(100.0 / std::sqrt(10025.0)),
       100.0},
      {"on the joint axis", {0, 0, 20}, 0, 6.2831853072, -1},
      {"on the joint axis at aFin", {0, 0, 5}, 0, 6.2831853072, -1},
  };
  for (const Case& c : cases) {
    double qc = 0, L = -1;
    Vec3 RC{9, 9, 9}, NF, NW;
    EXPECT_EQ(FinLinkPointContact(c.P, qc, L, RC, NF, NW), c.sol) << c.name;
    EXPECT_NEAR(qc, c.qc, kAngleTol) << c.name;
    if (c.sol == 0) {
      ExpectVec(RC, {0, 0, 0}, 0.0);
      continue;
    }
    EXPECT_NEAR(L, c.L, kRounding) << c.name;
    ExpectVec(RC, c.P, kOnSurfaceTol);
    ExpectVec(NF, VecNeg(NW), 0.0);
  }
}

TEST(PointContact, TipWorkedCases) {
  double qc = 0;
  Vec3 RC, NF, NW;
  EXPECT_EQ(TipPointContact({52, 0, 0}, qc, RC, NF, NW), 1);
  // Law of cosines with the sides 52, 50 and 5: (2704 + 2500 - 25) / 5200, again with the smaller
  // root.
  EXPECT_NEAR(qc, -std::acos(5179.0 / 5200.0), kAngleTol);
  ExpectVec(RC, {52, 0, 0}, 0.0);
  // For a point the work's normal runs from P to the tip centre, into the finger.
  ExpectVec(NW, VecUnit(VecSub(VecScale(lFin, LinkDir(qc)), {52, 0, 0})), kUnitTol);
  // RC is P itself, down to the sign of a zero coordinate
  EXPECT_EQ(TipPointContact({52, 0, -0.0}, qc, RC, NF, NW), 1);
  EXPECT_TRUE(std::signbit(RC.z));

  RC = {1, 2, 3};
  EXPECT_EQ(TipPointContact({200, 0, 0}, qc, RC, NF, NW), 0);
  EXPECT_EQ(qc, 6.2831853072);
  ExpectVec(RC, {1, 2, 3}, 0.0);
}

TEST(PointContact, RandomPointsLieOnTheFinger) {
  std::mt19937 rng(77);
  // z goes slightly past aFin = 5 and xy past 2 lFin = 100, so points that cannot be reached are
  // drawn as well.
  std::uniform_real_distribution<double> xy(-120.0, 120.0), z(-6.0, 6.0);
  int links = 0, tips = 0;
  for (int k = 0; k < 20000; k++) {
    const Vec3 P{xy(rng), xy(rng), z(rng)};
    double qc, L = 0;
    Vec3 RC, NF, NW;
    const int sol = FinLinkPointContact(P, qc, L, RC, NF, NW);
    ASSERT_TRUE(std::isfinite(qc));
    if (sol >= 1) {
      ASSERT_TRUE(Finite(RC) && Finite(NF) && Finite(NW));
      // Distance aFin from the link axis, foot at L, angle counted from -pi/2.
      EXPECT_NEAR(VecDist(VecScale(L, LinkDir(qc)), P), aFin, kOnSurfaceTol);
      EXPECT_NEAR(VecNorm(NW), 1.0, kUnitTol);
      EXPECT_GE(qc, -PIH);
      EXPECT_LT(qc, -PIH + PI2);
      if (sol == 1) {
        links++;
        EXPECT_NEAR(LinkSegDist(P, qc), aFin, kOnSurfaceTol);
        ExpectVec(RC, P, kOnSurfaceTol);
      }
    }
    // This call overwrites qc, RC and the normals, so the checks of the link's result have to come
    // first.
    if (TipPointContact(P, qc, RC, NF, NW) == 1) {
      tips++;
      EXPECT_NEAR(TipDist(P, qc), aFin, kOnSurfaceTol);
      ExpectVec(RC, P, 0.0);
      ExpectVec(NF, VecUnit(VecSub(P, VecScale(lFin, LinkDir(qc)))), kUnitTol);
    }
  }
  EXPECT_GT(links, 1000);
  EXPECT_GT(tips, 200);
}

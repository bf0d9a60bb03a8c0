// Grasp planner records and stepping: the work in the link frame, the contact store, and
// the stepping that 's' drives (visiting order, end, inside-work block, storing by result
// code, the stepping trace).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/model_state.h"
#include "base/console.h"
#include "base/state.h"
#include "fixture.h"
#include "geom/geom.h"
#include "grasp/records.h"
#include "plan/stepping.h"
#include "work/work.h"

using namespace gs;
using gstest::ExpectMat;
using gstest::ExpectVec;
using gstest::kExact;
using gstest::Keys;
using gstest::Model;

// ---- link frames and the contact record

TEST_F(Model, WorkInLinkFrame) {
  std::mt19937 g(9);
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  Work.WORK1 = '4';
  Mat3 E = MatMul(Rz(0.3), Ry(0.2));
  set_Work('4', {10, 60, 5}, E);
  for (int trial = 0; trial < 50; trial++) {
    int n = 1 + trial % 3, m = (n == 1) ? 1 + trial % 2 : 2 + trial % 2;
    double q[4] = {0, u(g), u(g), u(g)};
    Vec3 RWG;
    Mat3 EWG;
    set_WorkG(n, m, '4', q, {10, 60, 5}, E, RWG, EWG);
    EXPECT_NEAR(VecNorm(RWG), VecDist({10, 60, 5}, Link.JM), gstest::kRounding);
    ExpectMat(EWG, MatMul(Link.IEfm, E), gstest::kExact);
    ExpectMat(Link.IEfm, MatTrans(Link.Efm), 0.0);
    for (int k = 0; k < 6; k++) EXPECT_NEAR(VecNorm(WLink.WNORMG[k]), 1.0, gstest::kExact);
    for (int k = 0; k < 8; k++)
      ExpectVec(VecSub(WLink.WPNTG[k], RWG), MatVec(EWG, Work.WPNT[k]), gstest::kRounding);
  }
  double zero[4] = {0, 0, 0, 0};
  Vec3 RWG;
  Mat3 EWG;
  set_WorkG(2, 2, '1', zero, {0, 50, 0}, MatIdentity(), RWG, EWG);
  ExpectMat(EWG, Link.IEfm, 0.0);
}

TEST_F(Model, StoreContactUsesTheCurrentFrame) {
  double q[4] = {0, 0.4, 0.2, 0};
  set_LinkFrame(1, 2, q);
  Vec3 RC{12, 3, -1}, NW{0, 1, 0};
  store_Contact(1, 2, RC, {0, -1, 0}, NW);
  ExpectVec(Cont.CPNTA[1][2], VecAdd(Link.JM, MatVec(Link.Efm, RC)), gstest::kExact);
  EXPECT_NEAR(VecDist(Cont.CPNTA[1][2], Link.JM), VecNorm(RC), gstest::kNearExact);
  ExpectVec(Cont.NWA[1][2], MatVec(Link.Efm, NW), gstest::kExact);
}

// ---- stepping

TEST_F(Keys, SteppingOrderAndEnd) {
  // A placeholder-free check of the visiting order: count steps through the hook.
  static int visits[8][2];
  static int nvisit;
  nvisit = 0;
  set_StepHook([](const StepResult& r) {
    visits[nvisit][0] = r.n * 10 + r.m;
    visits[nvisit][1] = r.sgnLT;
    nvisit++;
  });
  type("A");
  EXPECT_EQ(Mode.nFIN, 0);
  type("ssssss");
  set_StepHook(nullptr);
  const int order[6] = {11, 12, 22, 23, 32, 33};
  const char lt[6] = {'L', 'T', 'L', 'T', 'L', 'T'};
  ASSERT_EQ(nvisit, 6);
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(visits[i][0], order[i]);
    EXPECT_EQ(visits[i][1], lt[i]);
  }
  EXPECT_EQ(Mode.sgnCALEnd, 'Y');
  type("s");  // a seventh press changes nothing
  EXPECT_EQ(Mode.nFIN, 3);
  EXPECT_EQ(Mode.sgnCALEnd, 'Y');
  type("A");
  EXPECT_EQ(Mode.sgnCALEnd, 'N');  // "Grasp Calcul" until the next key
  type("x");
  EXPECT_EQ(Mode.sgnCALEnd, 'Y');
  EXPECT_GE(Mode.cntCONTACT, 0);
  EXPECT_LE(Mode.cntCONTACT, 6);
}

TEST_F(Keys, InsideWorkBlocksTheStepping) {
  Mode.sgnInter0 = 'N';
  type("s");
  EXPECT_EQ(Mode.nFIN, 0);
  EXPECT_EQ(Mode.mFIN, 0);
}

TEST_F(Keys, NoSolutionLeavesTheLinkAtItsAngle) {
  // Turned cylinders and cones make the rim searches run and fail now and then;
  // a failed search must not leave its last trial angle in qqf.
  static double q0_seen;
  static int n_seen, m_seen, sol_seen;
  set_StepHook([](const StepResult& r) {
    q0_seen = r.q0;
    n_seen = r.n;
    m_seen = r.m;
    sol_seen = r.sol;
  });
  std::mt19937 g(77);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  int failures = 0;
  for (int trial = 0; trial < 300; trial++) {
    const char w = (trial % 2) ? '2' : '3';
    start_Model();
    Vec3 r;
    Mat3 E;
    DefaultWorkPose(w, r, E);
    r = VecAdd(r, {40 * u(g), 30 * u(g), 40 * u(g)});
    E = MatMul(E, MatMul(Rx(PI * u(g)), Ry(PI * u(g))));
    Work.WORK1 = w;
    Work.rwG = r;
    Work.EwG = E;
    set_Work(w, r, E);
    reset_Grasp();
    if (Mode.sgnInter0 == 'N') continue;
    for (int k = 0; k < 6; k++) {
      sol_seen = -1;
      step_Grasp('s');
      if (sol_seen == 0) {
        failures++;
        EXPECT_EQ(Ang.qqf[n_seen][m_seen], q0_seen) << "trial " << trial;
      }
    }
  }
  set_StepHook(nullptr);
  EXPECT_GT(failures, 0);
}

TEST_F(Keys, LinksThatStartInTheWorkAreFlagged) {
  // Narrow palm, cuboid turned about X by five presses: its south face tips towards the palm
  // and the straight index and middle fingers start in it, though the first-joint check passes.
  static bool flagged[4][4];
  static int steps;
  steps = 0;
  for (auto& row : flagged)
    for (bool& f : row) f = false;
  set_StepHook([](const StepResult& r) {
    flagged[r.n][r.m] = r.start_overlap;
    steps++;
  });
  type("H1W4MPPPPPA");
  ASSERT_EQ(Mode.sgnInter0, 'Y');
  type("ssssss");
  set_StepHook(nullptr);
  ASSERT_EQ(steps, 6);
  struct Case {
    int n, m;
    bool in;
  } cases[] = {{1, 1, false}, {1, 2, false}, {2, 2, true},
               {2, 3, false}, {3, 2, true},  {3, 3, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(flagged[c.n][c.m], c.in) << c.n << c.m;
    EXPECT_EQ(Cont.sgnInWork0[c.n][c.m], c.in ? 'y' : 'n') << c.n << c.m;
  }
  reset_Grasp();
  for (int n = 0; n <= 3; n++)
    for (int m = 0; m <= 3; m++) EXPECT_EQ(Cont.sgnInWork0[n][m], 'n');

  // The default cuboid scene starts clear everywhere.
  type("H3W4A");
  type("ssssss");
  for (const Case& c : cases) EXPECT_EQ(Cont.sgnInWork0[c.n][c.m], 'n') << c.n << c.m;
}

TEST_F(Keys, SteppingTraceAroundTheDriver) {
  // Beside every bending plane: each step ends without a solution, so the driver leaves
  // sgnCALEnd at 'N' and only the stepping sets it to 'Y' after the last trace.
  Work.WORK1 = '1';
  Work.rwG = {500, 0, 0};
  Work.EwG = MatIdentity();
  set_Work('1', Work.rwG, Work.EwG);
  reset_Grasp();
  std::string t;
  {
    gstest::ConsoleCapture cap;
    trcKey = 1;
    type("ssssss");
    trcKey = 0;
    t = cap.text();
  }
  EXPECT_EQ(Mode.cntCONTACT, 0);
  EXPECT_EQ(Mode.sgnCALEnd, 'Y');
  EXPECT_NE(t.find("\n★key():--------次の接触計算 nFIN=1 mFIN=1 sgnLT=L------------\n  qqf[1][]=(  "
                   "0.0000"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("\n  qqf[3][]=("), std::string::npos);
  EXPECT_NE(t.find("\n★key():接触計算後 [n,m]=[2 3] 解sol=0 接触点数cntCONTACT=0 sgnCALEnd=N"
                   "\n\n★----------nFIN=2 mFIN=3→次の指関節へ------------★"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("\n★key():接触計算後 [n,m]=[3 3] 解sol=0 接触点数cntCONTACT=0 sgnCALEnd=N"
                   "\n\n★----------nFIN=3 mFIN=3→次の指関節へ------------★"
                   "\n★sgnCAL=A key=s sgnCALEnd=Y usrdisplay()"),
            std::string::npos)
      << t;
}

TEST_F(Keys, DriverStoresByTheResultCode) {
  static StepResult last;
  set_StepHook([](const StepResult& r) { last = r; });
  std::mt19937 g(21);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  int seen[3] = {0, 0, 0};  // results 0, 1, 2 and more
  for (int trial = 0; trial < 120; trial++) {
    const char w = "124"[trial % 3];
    start_Model();
    Vec3 r;
    Mat3 E;
    DefaultWorkPose(w, r, E);
    Work.WORK1 = w;
    Work.rwG = VecAdd(r, {40 * u(g), 40 * u(g), 40 * u(g)});
    Work.EwG = MatMul(E, MatMul(Rx(PI * u(g)), Ry(PI * u(g))));
    set_Work(w, Work.rwG, Work.EwG);
    reset_Grasp();
    if (Mode.sgnInter0 == 'N') continue;
    for (int k = 0; k < 6; k++) {
      const int cnt = Mode.cntCONTACT;
      last.sol = -1;
      step_Grasp('s');
      ASSERT_GE(last.sol, 0);
      const int n = last.n, m = last.m;
      seen[last.sol == 0 ? 0 : (last.sol == 1 ? 1 : 2)]++;
      if (last.sol == 0) {
        EXPECT_EQ(Mode.cntCONTACT, cnt);
        EXPECT_EQ(Ang.qqf[n][m], last.q0);
        continue;
      }
      EXPECT_EQ(Ang.qqf[n][m], last.qc);
      ExpectVec(Cont.CPNTA[n][m], VecAdd(last.JM, MatVec(last.Efm, last.RC)), kExact);
      ExpectVec(Cont.NWA[n][m], MatVec(last.Efm, last.NW), kExact);
      EXPECT_EQ(Cont.sgnCONTDraw[n][m], last.sol == 1 ? 'y' : 'n');
      EXPECT_EQ(Mode.cntCONTACT, cnt + (last.sol == 1 ? 1 : 0));
    }
  }
  set_StepHook(nullptr);
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
}

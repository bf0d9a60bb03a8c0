#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "base/hooks.h"
#include "app/keyboard.h"
#include "app/model_state.h"
#include "fixture.h"

using namespace gs;

namespace {

int g_redraws = 0;
int g_exit = -1;
void count_redraw() { g_redraws++; }
void record_exit(int s) { g_exit = s; }

void ExpectNear(const Vec3& a, const Vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-12);
  EXPECT_NEAR(a.y, b.y, 1e-12);
  EXPECT_NEAR(a.z, b.z, 1e-12);
}

class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    start_Model();
    g_redraws = 0;
    g_exit = -1;
    set_RedrawHook(count_redraw);
    set_ExitHook(record_exit);
  }
  void TearDown() override {
    set_RedrawHook(nullptr);
    set_ExitHook(nullptr);
  }
  void type(const std::string& keys) {
    for (unsigned char c : keys) keyboard(c, 0, 0);
  }
};

}  // namespace

TEST_F(Keys, ModeKeysOnlyChangeTheMode) {
  struct Case {
    char key, mode;
  } cases[] = {{'I', 'I'}, {'H', 'H'}, {'W', 'W'}, {'M', 'M'}, {'J', 'J'}, {'A', 'A'}};
  for (const Case& c : cases) {
    Vec3 r = Work.rwG;
    type(std::string(1, c.key));
    EXPECT_EQ(Mode.sgnCAL, c.mode);
    EXPECT_EQ(Work.rwG.x, r.x);
  }
  // Inside a mode, a mode key never acts as a command of that mode.
  type("M");
  Vec3 r = Work.rwG;
  type("M");
  EXPECT_EQ(Work.rwG.x, r.x);
  EXPECT_EQ(Work.rwG.y, r.y);
}

TEST_F(Keys, EveryKeyRedraws) {
  type("IxHW1Mx");
  EXPECT_GE(g_redraws, 7);
}

TEST_F(Keys, WorkSelectionPlacesTheDefaultPose) {
  Ang.qqf[1][1] = 0.4;
  type("W1");
  EXPECT_EQ(Work.WORK1, '1');
  EXPECT_STREQ(Work.work, "W1");
  EXPECT_EQ(Work.rwG.y, 50.0);
  EXPECT_EQ(Ang.qqf[1][1], 0.0);  // reset
  type("4");
  EXPECT_STREQ(Work.work, "W4");
  EXPECT_EQ(Work.rwG.y, 47.5);
  // Another key re-runs the set-up without moving the work.
  Work.rwG.x = 3;
  type("x");
  EXPECT_EQ(Work.rwG.x, 3);
  EXPECT_STREQ(Work.work, "W4");
}

TEST_F(Keys, WorkPoseSteps) {
  type("M");
  Vec3 r0 = Work.rwG;
  type("XXXXXXXXXXyZ");
  EXPECT_NEAR(Work.rwG.x, r0.x + 10, 1e-12);
  EXPECT_NEAR(Work.rwG.y, r0.y - 1, 1e-12);
  EXPECT_NEAR(Work.rwG.z, r0.z + 1, 1e-12);
  Mat3 E0 = Work.EwG;
  for (int i = 0; i < 100; i++) type("P");
  // Half a turn about the work's own x axis: x axis kept, y and z reversed.
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(Work.EwG(i, 0), E0(i, 0), 1e-9);
    EXPECT_NEAR(Work.EwG(i, 1), -E0(i, 1), 1e-9);
    EXPECT_NEAR(Work.EwG(i, 2), -E0(i, 2), 1e-9);
  }
  type("qQrR");
  for (int i = 0; i < 3; i++) EXPECT_NEAR(Work.EwG(i, 0), E0(i, 0), 1e-9);
}

TEST_F(Keys, CuboidPoseKeysMoveItsTables) {
  type("W4M");
  Vec3 v0 = Work.WPNTA[0];
  type("Y");
  EXPECT_NEAR(Work.WPNTA[0].y, v0.y + 1, 1e-12);
  type("R");
  EXPECT_NEAR(VecNorm(Work.WNORMA[3]), 1.0, 1e-12);
  EXPECT_GT(std::fabs(Work.WNORMA[3].y), 0.01);
  EXPECT_EQ(Work.WNORM[3].x, 1.0);
}

TEST_F(Keys, InitialJointAngle) {
  type("Jpm");
  EXPECT_EQ(Ang.qq0[2][1], 0.0);  // no finger chosen yet
  EXPECT_EQ(Ang.qq0[3][1], 0.0);
  type("2pp");
  EXPECT_NEAR(Ang.qq0[2][1], 0.02, 1e-15);
  EXPECT_NEAR(Ang.qqf[2][1], 0.02, 1e-15);
  type("3m");
  EXPECT_NEAR(Ang.qq0[3][1], -0.01, 1e-15);
  EXPECT_EQ(Mode.nFinJ, 3);
  // Any other key only resets; the angle stays.
  type("x");
  EXPECT_NEAR(Ang.qqf[3][1], -0.01, 1e-15);
  // Choosing a hand brings the first joints back to 0; HAND keeps "F3".
  type("H1");
  EXPECT_EQ(Sel.HandType, '1');
  EXPECT_STREQ(Sel.HAND, "F3");
  EXPECT_EQ(Ang.qq0[2][1], 0.0);
  EXPECT_EQ(Ang.qqf[3][1], 0.0);
}

TEST_F(Keys, HandKeyLeavesTheInsideCheck) {
  Mode.sgnInter0 = 'N';
  type("H2");
  EXPECT_EQ(Mode.sgnInter0, 'N');
  type("W3");
  EXPECT_EQ(Mode.sgnInter0, 'Y');
}

TEST_F(Keys, ViewKeysAndEscape) {
  type("\x1b");  // ESC outside view mode: an ordinary key of mode 'A'
  EXPECT_EQ(g_exit, -1);
  type("IPPqRxXzZz");
  EXPECT_EQ(View.p, 6.0);
  EXPECT_EQ(View.q, -19.0);
  EXPECT_EQ(View.r, 6.0);
  EXPECT_NEAR(View.tX, 0.0, 1e-15);
  EXPECT_NEAR(View.tZ, -0.6, 1e-12);
  type("W1");
  EXPECT_EQ(View.p, 6.0);  // nothing resets the view
  type("\x1b");
  EXPECT_EQ(g_exit, -1);  // mode 'W'
  type("I\x1b");
  EXPECT_EQ(g_exit, 0);
}

TEST_F(Keys, ZeroKeyHasNoHandlerOfItsOwn) {
  type("A");
  Ang.qqf[1][1] = 0.5;
  type("0");
  EXPECT_EQ(Ang.qqf[1][1], 0.5);  // mode 'A': redraw only
  type("M0");
  EXPECT_EQ(Ang.qqf[1][1], 0.0);  // mode 'M': set-up and reset
}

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

TEST_F(Keys, QuietWithTheSwitchesAtStart) {
  gstest::ConsoleCapture cap;
  type("IpQxHW1M");
  EXPECT_EQ(cap.text(), "");
}

TEST_F(Keys, KeyboardTrace) {
  gstest::ConsoleCapture cap;
  trcKey = 1;
  type("Mx");
  trcKey = 0;
  const std::string t = cap.text();
  EXPECT_NE(t.find("\n\n★★--------keyboard()始め key=x sgnCAL=M-------------------------★★"),
            std::string::npos);
  EXPECT_NE(t.find("\n★key=x ワークの位置姿勢変更"), std::string::npos);
  EXPECT_NE(t.find("\n★★---------------   keyboard() end    ------------------------★★\n"),
            std::string::npos);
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
      ExpectNear(Cont.CPNTA[n][m], VecAdd(last.JM, MatVec(last.Efm, last.RC)));
      ExpectNear(Cont.NWA[n][m], MatVec(last.Efm, last.NW));
      EXPECT_EQ(Cont.sgnCONTDraw[n][m], last.sol == 1 ? 'y' : 'n');
      EXPECT_EQ(Mode.cntCONTACT, cnt + (last.sol == 1 ? 1 : 0));
    }
  }
  set_StepHook(nullptr);
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
}

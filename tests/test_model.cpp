#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <pty.h>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "app/model_state.h"
#include "fixture.h"

using namespace gs;
using gstest::ExpectVec;
using gstest::ExpectMat;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class Model : public ::testing::Test {
 protected:
  void SetUp() override { start_Model(); }
};

}  // namespace

TEST(StartUp, PrintsBannerAndHelpTextByteForByte) {
  gstest::ConsoleCapture cap;
  start_Model();
  EXPECT_EQ(cap.text(), ReadFile(GS_SOURCE_DIR "/tests/golden/startup_console.txt"));
}

TEST(Console, PrintFormats) {
  gstest::ConsoleCapture cap;
  prtVec({1, 2, 3});
  const double row[4] = {9, 0.5, -0.25, 1};
  prtVec(1, 2, row);
  prtVec8(0, 1, row);
  prtVecE(3, 3, row);
  EXPECT_EQ(cap.text(),
            "(  1.0000  2.0000  3.0000)(  0.5000 -0.2500)(    9.000    0.500)(   1.000e+00)");
}

namespace {
// In a child whose standard input is a terminal holding one typed key: the exit
// status is the pause's result, or 99 when the pause still waited after 5 s.
int PauseOnATerminal(bool discard) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return -1;
  std::fflush(stdout);  // the child must not write the parent's buffered lines again
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(slave, STDIN_FILENO);
    signal(SIGALRM, [](int) { _exit(99); });
    alarm(5);
    set_ConsoleStream(discard ? nullptr : stdout);
    _exit(gs::pause());
  }
  if (write(master, "k", 1) != 1) return -1;
  int st = 0;
  waitpid(pid, &st, 0);
  close(master);
  close(slave);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}
}  // namespace

TEST(Console, PauseWaitsForAKeyOnlyWhileTheConsoleIsShown) {
  EXPECT_EQ(PauseOnATerminal(false), 'k');
  EXPECT_EQ(PauseOnATerminal(true), 0);
}

TEST(Console, MatrixRowsCarryTheIndent) {
  const Mat3 M = MatRows({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
  struct Case {
    int indent;
    const char* text;
  } cases[] = {
      {0, "(  1.0000  2.0000  3.0000)\n(  4.0000  5.0000  6.0000)\n(  7.0000  8.0000  9.0000)"},
      {1, "(  1.0000  2.0000  3.0000)\n (  4.0000  5.0000  6.0000)\n (  7.0000  8.0000  9.0000)"},
      {8,
       "(  1.0000  2.0000  3.0000)\n        (  4.0000  5.0000  6.0000)\n        (  7.0000  8.0000 "
       " 9.0000)"},
  };
  for (const Case& c : cases) {
    gstest::ConsoleCapture cap;
    prtMat(c.indent, M);
    EXPECT_EQ(cap.text(), c.text) << "indent " << c.indent;
  }
}

TEST_F(Model, StartValues) {
  EXPECT_EQ(Mode.sgnCAL, 'A');
  EXPECT_EQ(Mode.sgnCALEnd, 'N');
  EXPECT_EQ(Mode.nFIN, 0);
  EXPECT_EQ(Mode.mFIN, 0);
  EXPECT_EQ(Mode.sgnLT, '\0');
  EXPECT_EQ(Mode.cntCONTACT, 0);
  EXPECT_EQ(Mode.sgnInter0, 'Y');
  EXPECT_EQ(Mode.nFinJ, 0);
  EXPECT_EQ(View.p, 4.0);
  EXPECT_EQ(View.q, -18.0);
  EXPECT_EQ(View.r, 5.0);
  EXPECT_EQ(View.tX, 0.0);
  EXPECT_EQ(View.tY, 0.0);
  EXPECT_EQ(View.tZ, -0.5);
  EXPECT_STREQ(Sel.HAND, "F3");
  EXPECT_EQ(Sel.HandType, '3');
  EXPECT_EQ(Work.WORK1, '3');
  EXPECT_STREQ(Work.work, "W3");
  ExpectVec(Work.rwG, {-100.0 / 3.0, 65.0, 0.0}, 1e-12);
  ExpectVec(MatCol(Work.EwG, 2), {1, 0, 0}, 0.0);  // cone axis along +X
  EXPECT_NEAR(Work.alpha, std::atan2(50.0, 100.0), 1e-15);
  for (int n = 0; n <= 3; n++)
    for (int m = 0; m <= 3; m++) {
      EXPECT_EQ(Ang.qq0[n][m], 0.0);
      EXPECT_EQ(Ang.qqf[n][m], 0.0);
      if (n >= 1 && m >= 1) {
        EXPECT_EQ(Cont.sgnCONTDraw[n][m], 'n');
      }
      EXPECT_EQ(Cont.ContPair[n][m][0], 'N');
      EXPECT_EQ(Cont.ContPair[n][m][1], 'N');
    }
  ExpectVec(Link.JM, {0, 0, 0}, 0.0);
  ExpectMat(Link.Efm, MatIdentity(), 0.0);
  EXPECT_EQ(sgnTrace, 1);
  EXPECT_EQ(trcKey, 0);
  EXPECT_EQ(trcCone, 0);
}

TEST_F(Model, ResetClearsResultsAndKeepsTheRest) {
  Ang.qq0[2][1] = 0.3;
  Ang.qqf[1][1] = 1.0;
  Mode.nFIN = 2;
  Mode.mFIN = 3;
  Mode.cntCONTACT = 4;
  Mode.sgnCALEnd = 'Y';
  Mode.sgnCAL = 'M';
  Mode.sgnLT = 'T';
  Mode.sgnInter0 = 'N';
  Cont.sgnCONTDraw[1][2] = 'y';
  Cont.CPNTA[1][2] = {1, 2, 3};
  Cont.NWA[1][2] = {0, 1, 0};
  Cont.ContPair[1][2][0] = 'T';
  Cont.CShape[1][2] = 'F';
  reset_Grasp();
  EXPECT_EQ(Mode.nFIN, 0);
  EXPECT_EQ(Mode.mFIN, 0);
  EXPECT_EQ(Mode.cntCONTACT, 0);
  EXPECT_EQ(Mode.sgnCALEnd, 'N');
  EXPECT_EQ(Ang.qqf[2][1], 0.3);
  EXPECT_EQ(Ang.qqf[1][1], 0.0);
  EXPECT_EQ(Cont.sgnCONTDraw[1][2], 'n');
  ExpectVec(Cont.CPNTA[1][2], {0, 0, 0}, 0.0);
  ExpectVec(Cont.NWA[1][2], {0, 0, 0}, 0.0);
  // Left as they are.
  EXPECT_EQ(Mode.sgnCAL, 'M');
  EXPECT_EQ(Mode.sgnLT, 'T');
  EXPECT_EQ(Mode.sgnInter0, 'N');
  EXPECT_EQ(Cont.ContPair[1][2][0], 'T');
  EXPECT_EQ(Cont.CShape[1][2], 'F');
}

// ---- hand

TEST_F(Model, BroadPalmHomePositions) {
  const Vec3 thumb[] = {{0, 0, -25}, {0, 0, -30}, {0, 0, -80}, {0, 0, -130}};
  for (int k = 0; k < 4; k++) ExpectVec(Hand.JH[1][k], thumb[k], 0.0);
  const Vec3 index[] = {{25, 0, 25}, {25, 0, 25}, {25, 0, 25}, {25, 0, 75}, {25, 0, 125}};
  for (int k = 0; k < 5; k++) {
    ExpectVec(Hand.JH[2][k], index[k], 0.0);
    ExpectVec(Hand.JH[3][k], {-index[k].x, index[k].y, index[k].z}, 0.0);
  }
}

TEST_F(Model, HandTypesShareWidthsAndLayouts) {
  HandRecord h[5];
  for (char t = '1'; t <= '4'; t++) {
    set_Hand(t);
    h[t - '0'] = Hand;
  }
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
  ExpectVec(h[1].JH[2][4], {10, 0, 110}, 0.0);
  // First-joint axis of fingers 2 and 3: palm normal (QPP) or the finger's own axis (RPP).
  ExpectVec(MatCol(h[1].EH[2][1], 2), {0, 1, 0}, 0.0);
  ExpectVec(MatCol(h[2].EH[2][1], 2), {0, 0, 1}, 0.0);
}

TEST_F(Model, DerivedLinkGeometry) {
  set_Hand('1');
  ExpectMat(Hand.ER[1][1], Ry(PI / 2), 1e-10);
  ExpectMat(Hand.ER[1][2], MatIdentity(), 0.0);
  ExpectVec(Hand.LV[1][1], {0, 0, -aJnt}, 0.0);
  ExpectVec(Hand.LV[1][2], {lFin, 0, 0}, 0.0);
  ExpectMat(Hand.ER[2][1], MatRows({0, 1, 0}, {0, 0, 1}, {1, 0, 0}), 0.0);
  ExpectMat(Hand.ER[2][2], Rx(PI / 2), 1e-10);
  ExpectVec(Hand.LV[2][2], {0, 0, 0}, 0.0);
  ExpectVec(Hand.LV[2][4], {lFin, 0, 0}, 0.0);
  set_Hand('2');
  ExpectMat(Hand.ER[2][2], Ry(-PI / 2), 1e-10);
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
    ExpectVec(Pose.J[c.k], c.J, 1e-8, c.name);
  }
  set_Hand('1');
  double q[4] = {0, 0, 0.7, 0};
  FinPose(2, 3, q);
  ExpectMat(Pose.EJ[2], Ry(-PI / 2), 1e-10);
  set_Hand('2');
  double r[4] = {0, PI / 2, 0, 0};
  FinPose(2, 3, r);
  ExpectVec(MatCol(Pose.EJ[2], 2), {0, -1, 0}, 1e-10);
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
      for (int k = 0; k <= nj + 1; k++) ExpectVec(Pose.J[k], Hand.JH[n][k], 1e-12);
      for (int k = 0; k <= nj; k++) ExpectMat(Pose.E[k], Hand.EH[n][k], 1e-12);
      for (int trial = 0; trial < 20; trial++) {
        double q[4] = {0, u(g), u(g), u(g)};
        FinPose(n, nj, q);
        ExpectVec(Pose.J[1], Hand.JH[n][1], 1e-12);
        for (int k = 1; k <= nj; k++) {
          ExpectMat(Pose.E[k], MatMul(Pose.EJ[k], Rz(q[k])), 1e-12);
          ExpectMat(MatTMul(Pose.E[k], Pose.E[k]), MatIdentity(), 1e-12);
        }
        // Links with a length keep it.
        for (int k = 1; k <= nj; k++)
          EXPECT_NEAR(VecDist(Pose.J[k + 1], Pose.J[k]), VecNorm(Hand.LV[n][k + 1]), 1e-10);
      }
    }
  }
}

TEST_F(Model, PositiveBendingClosesTowardsPlusY) {
  for (char t = '1'; t <= '4'; t++) {
    set_Hand(t);
    for (int n = 1; n <= 3; n++) {
      double q[4] = {0, 0, 0, 0};
      q[Hand.NJ[n] - 1] = 0.3;  // the second-to-last joint bends
      FinPose(n, Hand.NJ[n], q);
      EXPECT_GT(Pose.J[Hand.NJ[n] + 1].y, 1.0) << "type " << t << " finger " << n;
    }
  }
}

// ---- work

TEST_F(Model, DefaultPosesOfTheWorks) {
  struct Case {
    char w;
    Vec3 rwG;
    bool axisX;
  } cases[] = {{'1', {0, 50, 0}, false},
               {'2', {-50, 55, 0}, true},
               {'3', {-100.0 / 3.0, 70, 0}, true},
               {'4', {0, 47.5, 0}, false}};
  for (const Case& c : cases) {
    Vec3 r;
    Mat3 E;
    DefaultWorkPose(c.w, r, E);
    ExpectVec(r, c.rwG, 1e-12);
    ExpectMat(E, c.axisX ? WorkAxisX() : MatIdentity(), 0.0);
  }
}

TEST_F(Model, CuboidTablesInBothFrames) {
  Work.alpha = 0.25;
  Work.WORK1 = '4';
  DefaultWorkPose('4', Work.rwG, Work.EwG);
  set_Work('4', Work.rwG, Work.EwG);
  EXPECT_STREQ(Work.work, "W4");
  EXPECT_EQ(Work.alpha, 0.25);  // only the cone sets it
  EXPECT_EQ(Work.nWPNT, 8);
  EXPECT_EQ(Work.nWEDGE, 12);
  EXPECT_EQ(Work.nWFACE, 6);
  for (int k = 0; k < 8; k++) {
    EXPECT_EQ(std::fabs(Work.WPNTA[k].x), 50.0);
    EXPECT_EQ(std::fabs(Work.WPNTA[k].y - 47.5), 37.5);
    EXPECT_EQ(std::fabs(Work.WPNTA[k].z), 40.0);
  }
  ExpectVec(Work.WPNT[6], {50, 37.5, 40}, 0.0);
  for (int k = 0; k < 12; k++) {
    // Every edge runs along one axis, with the length of that side.
    Vec3 d = VecSub(Work.WEDGE[k][1], Work.WEDGE[k][0]);
    int nonzero = (d.x != 0) + (d.y != 0) + (d.z != 0);
    EXPECT_EQ(nonzero, 1) << "edge " << k;
  }
  for (int k = 0; k < 6; k++) {
    ExpectVec(Work.WNORMA[k], Work.WNORM[k], 0.0);
    // Face corners lie in the face plane, on the side of the normal.
    for (int j = 0; j < 4; j++) {
      double h = VecDot(Work.WFACE[k][j], Work.WNORM[k]);
      double half = std::fabs(Work.WNORM[k].x) * 50 + std::fabs(Work.WNORM[k].y) * 37.5 +
                    std::fabs(Work.WNORM[k].z) * 40;
      EXPECT_DOUBLE_EQ(h, half) << "face " << k << " corner " << j;
    }
  }
  // Turned cuboid: the base-frame tables follow, the work tables stay.
  Mat3 E = MatMul(Rz(0.4), Rx(-0.7));
  set_Work('4', {3, 60, -2}, E);
  for (int k = 0; k < 8; k++)
    ExpectVec(Work.WPNTA[k], VecAdd({3, 60, -2}, MatVec(E, Work.WPNT[k])), 1e-12);
  ExpectVec(Work.WNORMA[3], MatCol(E, 0), 1e-15);
  ExpectVec(Work.WNORM[3], {1, 0, 0}, 0.0);
  // Another work leaves the cuboid tables alone.
  Vec3 kept = Work.WPNTA[5];
  set_Work('1', {0, 50, 0}, MatIdentity());
  ExpectVec(Work.WPNTA[5], kept, 0.0);
}

TEST_F(Model, InsideWorkCheck) {
  struct Case {
    const char* name;
    char w;
    Vec3 rwG;
    Mat3 EwG;
    char expect;
  } cases[] = {
      // Test points of the broad palm: (0,5,-30), (25,5,25), (-25,5,25).
      {"sphere on the thumb point", '1', {0, 5, -30}, MatIdentity(), 'N'},
      {"sphere grazing the thumb point", '1', {0, 55, -30}, MatIdentity(), 'Y'},
      {"default sphere", '1', {0, 50, 0}, MatIdentity(), 'Y'},  // 54 mm from the thumb point
      {"cylinder around finger 2", '2', {25, 5, 0}, MatIdentity(), 'N'},
      {"cylinder base plane through the points", '2', {25, 5, 25}, MatIdentity(), 'Y'},
      {"cone tip region", '3', {25, 5, 0}, MatIdentity(), 'N'},
      {"cone far away", '3', {25, 200, 0}, MatIdentity(), 'Y'},
      {"cuboid around thumb", '4', {0, 0, -30}, MatIdentity(), 'N'},
      {"cuboid face on the point", '4', {0, 5 + 37.5, -30}, MatIdentity(), 'Y'},
  };
  for (const Case& c : cases) {
    Work.alpha = std::atan2(50.0, 100.0);
    EXPECT_EQ(Inter(c.w, c.rwG, c.EwG), c.expect) << c.name;
    EXPECT_EQ(Mode.sgnInter0, c.expect) << c.name;
  }
}

TEST_F(Model, WorkSetUpTrace) {
  gstest::ConsoleCapture cap;
  trcWork = 1;
  set_Work('3', {-50, 70, 0}, WorkAxisX());
  trcWork = 0;
  EXPECT_EQ(cap.text(),
            "\nset_Work() 円錐"
            "\n  底面中心位置 rwG[] =( -50.0000 70.0000  0.0000)"
            "\n  円錐軸方向    mW[] =( 1.0000  0.0000  0.0000)"
            "\nInter() sgnI=Y intJ=0"
            "\n  set_Work() 第1関節ワーク実体内か sgnInter0=Y"
            "\n---------------------set_Work() end ---------------------------------");
}

TEST_F(Model, InsideWorkNamesTheLowestFinger) {
  gstest::ConsoleCapture cap;
  trcWork = 1;
  // A big enough sphere between fingers 2 and 3 contains both test points.
  Inter('1', {0, 5, 25}, MatIdentity());
  trcWork = 0;
  EXPECT_NE(cap.text().find("\nInter() sgnI=N intJ=2"), std::string::npos) << cap.text();
}

// ---- link frames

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
    EXPECT_NEAR(VecNorm(RWG), VecDist({10, 60, 5}, Link.JM), 1e-9);
    ExpectMat(EWG, MatMul(Link.IEfm, E), 1e-12);
    ExpectMat(Link.IEfm, MatTrans(Link.Efm), 0.0);
    for (int k = 0; k < 6; k++) EXPECT_NEAR(VecNorm(WLink.WNORMG[k]), 1.0, 1e-12);
    for (int k = 0; k < 8; k++)
      ExpectVec(VecSub(WLink.WPNTG[k], RWG), MatVec(EWG, Work.WPNT[k]), 1e-9);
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
  ExpectVec(Cont.CPNTA[1][2], VecAdd(Link.JM, MatVec(Link.Efm, RC)), 1e-12);
  EXPECT_NEAR(VecDist(Cont.CPNTA[1][2], Link.JM), VecNorm(RC), 1e-10);
  ExpectVec(Cont.NWA[1][2], MatVec(Link.Efm, NW), 1e-12);
}

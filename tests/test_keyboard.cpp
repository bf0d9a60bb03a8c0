// Keyboard command modes: mode keys, work and hand selection, work pose, initial joint
// angles, view keys and escape, redraws and the keyboard trace.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/keyboard.h"
#include "app/model_state.h"
#include "base/console.h"
#include "fixture.h"

using namespace gs;
using gstest::g_exit;
using gstest::g_redraws;
using gstest::Keys;

TEST_F(Keys, ModeKeysOnlyChangeTheMode) {
  struct Case {
    const char* name;
    char key, mode;
  } cases[] = {{"view", 'I', 'I'},      {"hand", 'H', 'H'},          {"work", 'W', 'W'},
               {"work pose", 'M', 'M'}, {"initial angle", 'J', 'J'}, {"grasp", 'A', 'A'}};
  for (const Case& c : cases) {
    Vec3 r = Work.rwG;
    type(std::string(1, c.key));
    EXPECT_EQ(Mode.sgnCAL, c.mode) << c.name;
    EXPECT_EQ(Work.rwG.x, r.x) << c.name;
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
  EXPECT_NEAR(Work.rwG.x, r0.x + 10, gstest::kExact);
  EXPECT_NEAR(Work.rwG.y, r0.y - 1, gstest::kExact);
  EXPECT_NEAR(Work.rwG.z, r0.z + 1, gstest::kExact);
  Mat3 E0 = Work.EwG;
  for (int i = 0; i < 100; i++) type("P");
  // Half a turn about the work's own x axis: x axis kept, y and z reversed.
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(Work.EwG(i, 0), E0(i, 0), gstest::kRounding);
    EXPECT_NEAR(Work.EwG(i, 1), -E0(i, 1), gstest::kRounding);
    EXPECT_NEAR(Work.EwG(i, 2), -E0(i, 2), gstest::kRounding);
  }
  type("qQrR");
  for (int i = 0; i < 3; i++) EXPECT_NEAR(Work.EwG(i, 0), E0(i, 0), gstest::kRounding);
}

TEST_F(Keys, CuboidPoseKeysMoveItsTables) {
  type("W4M");
  Vec3 v0 = Work.WPNTA[0];
  type("Y");
  EXPECT_NEAR(Work.WPNTA[0].y, v0.y + 1, gstest::kExact);
  type("R");
  EXPECT_NEAR(VecNorm(Work.WNORMA[3]), 1.0, gstest::kExact);
  EXPECT_GT(std::fabs(Work.WNORMA[3].y), 0.01);
  EXPECT_EQ(Work.WNORM[3].x, 1.0);
}

TEST_F(Keys, InitialJointAngle) {
  type("Jpm");
  EXPECT_EQ(Ang.qq0[2][1], 0.0);  // no finger chosen yet
  EXPECT_EQ(Ang.qq0[3][1], 0.0);
  type("2pp");
  EXPECT_NEAR(Ang.qq0[2][1], 0.02, gstest::kBitTol);
  EXPECT_NEAR(Ang.qqf[2][1], 0.02, gstest::kBitTol);
  type("3m");
  EXPECT_NEAR(Ang.qq0[3][1], -0.01, gstest::kBitTol);
  EXPECT_EQ(Mode.nFinJ, 3);
  // Any other key only resets; the angle stays.
  type("x");
  EXPECT_NEAR(Ang.qqf[3][1], -0.01, gstest::kBitTol);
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
  EXPECT_NEAR(View.tX, 0.0, gstest::kBitTol);
  EXPECT_NEAR(View.tZ, -0.6, gstest::kExact);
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

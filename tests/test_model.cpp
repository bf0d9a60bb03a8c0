// Start-up and reset of the model: the start-up console text, every start value, and what
// a reset clears and keeps.
#include <gtest/gtest.h>

#include <cmath>

#include "app/model_state.h"
#include "base/console.h"
#include "base/state.h"
#include "fixture.h"
#include "grasp/records.h"
#include "work/work.h"

using namespace gs;
using gstest::ExpectMat;
using gstest::ExpectVec;
using gstest::Model;

// The capture has to exist before start_Model runs, or the text printed at start-up would be
// missed. The whole text is compared at once, so even a changed space or line break fails.
TEST(StartUp, PrintsBannerAndHelpTextByteForByte) {
  gstest::ConsoleCapture cap;
  start_Model();
  EXPECT_EQ(cap.text(), gstest::ReadFile(GS_SOURCE_DIR "/tests/golden/startup_console.txt"));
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
  // With the cone's axis along +X and its height of 100, the base centre sits at x = -33.3 and the
  // apex at x = 66.7.
  ExpectVec(Work.rwG, {-100.0 / 3.0, 65.0, 0.0}, gstest::kExact);
  ExpectVec(MatCol(Work.EwG, 2), {1, 0, 0}, 0.0);  // cone axis along +X
  // Half the apex angle, from base radius 50 over height 100: about 0.4636 rad.
  EXPECT_NEAR(Work.alpha, std::atan2(50.0, 100.0), gstest::kBitTol);
  for (int n = 0; n <= 3; n++)
    for (int m = 0; m <= 3; m++) {
      EXPECT_EQ(Ang.qq0[n][m], 0.0);
      EXPECT_EQ(Ang.qqf[n][m], 0.0);
      // Draw flags are checked from index 1 on, while the angles and contact pairs are also
      // checked in row and column 0.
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
  // Two angles tell copying from clearing: after the reset qqf[2][1] must take 0.3 from qq0, while
  // qqf[1][1] drops from 1.0 to its untouched qq0 of 0.
  Ang.qq0[2][1] = 0.3;
  Ang.qqf[1][1] = 1.0;
  Mode.nFIN = 2;
  Mode.mFIN = 3;
  Mode.cntCONTACT = 4;
  Mode.sgnCALEnd = 'Y';
  // Differs from the start value 'A', so a reset that restored start values here would be caught.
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

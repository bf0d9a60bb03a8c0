// Screen texts without a display: the mode lines for every mode and flag, and the hand
// and work names, byte for byte with their newlines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/screen_text.h"
#include "base/state.h"

using namespace gs;

namespace {

// Kept without its newline, like the other expected lines, because the comparison loop appends
// "\n" to each one before comparing.
const char kInside[] = "J[1] is Inside Work. Set Work Again";

}  // namespace

// The key is the typed character, not a number, and one key indexes both tables: '2' must give the
// second hand and "Cylinder\n". The expected strings here carry their own newline, unlike those in
// the mode table.
TEST(ScreenText, HandAndWorkNames) {
  struct Case {
    const char* name;
    char key;
    const char* hand;
    const char* work;
  } cases[] = {
      {"type 1, sphere", '1', "3-QPP Multi-Finger with Narrow Palm\n", "Sphere\n"},
      {"type 2, cylinder", '2', "3-RPP Multi-Finger with Narrow Palm\n", "Cylinder\n"},
      {"type 3, cone", '3', "3-QPP Multi-Finger with Broad Palm\n", "Cone\n"},
      {"type 4, cuboid", '4', "3-RPP Multi-Finger with Broad Palm\n", "Cuboid\n"},
  };
  for (const Case& c : cases) {
    // The null checks are fatal because building a std::string from a null pointer is undefined
    // behaviour.
    ASSERT_NE(HandName(c.key), nullptr) << c.name;
    ASSERT_NE(WorkName(c.key), nullptr) << c.name;
    EXPECT_EQ(std::string(HandName(c.key)), c.hand) << c.name;
    EXPECT_EQ(std::string(WorkName(c.key)), c.work) << c.name;
  }
}

TEST(ScreenText, UnknownHandOrWorkHasNoName) {
  // '0' and '5' sit just outside the accepted range '1' to '4', and '\0' is the zero character,
  // distinct from '0'. The failure message prints int(k), so the unprintable one still shows as 0.
  for (char k : {'\0', '0', '5', 'A'}) {
    EXPECT_EQ(HandName(k), nullptr) << int(k);
    EXPECT_EQ(WorkName(k), nullptr) << int(k);
  }
}

TEST(ScreenText, ModeLinesFollowTheMode) {
  struct Case {
    const char* name;
    char sgnCAL, sgnCALEnd, sgnInter0;
    // Expected rows in order; an empty list means ModeText must return 0.
    std::vector<std::string> lines;
  };
  // Modes are paired with sgnInter0 'Y' and 'N' to pin down where the inside warning appears:
  // after the lines of 'W' and 'M', and in 'A' in place of the "Hit s" prompt while sgnCALEnd is
  // 'N'. 'H', 'I' and 'J' show the same lines either way.
  const Case cases[] = {
      {"hand",
       'H',
       'N',
       'Y',
       {"Execution Mode : H", "H:Select Hand", "Hit 1,2,3,4 : N(QPP,RPP),B(QPP,RPP)"}},
      {"hand, first joint inside",
       'H',
       'N',
       'N',
       {"Execution Mode : H", "H:Select Hand", "Hit 1,2,3,4 : N(QPP,RPP),B(QPP,RPP)"}},
      {"grasp", 'A', 'N', 'Y', {"Execution Mode : A", "Grasp Calcul", "Hit s to Execution"}},
      {"grasp, first joint inside", 'A', 'N', 'N', {"Execution Mode : A", "Grasp Calcul", kInside}},
      {"grasp ended", 'A', 'Y', 'Y', {"Execution Mode : A", "Grasp Calcul End"}},
      {"grasp ended, first joint inside",
       'A',
       'Y',
       'N',
       {"Execution Mode : A", "Grasp Calcul End"}},
      {"view",
       'I',
       'N',
       'Y',
       {"Execution Mode : I", "Image Move/Rotation Step-by", "Hit x,X,y,Y,z,Z;  p,P,q,Q,r,R"}},
      {"view, first joint inside",
       'I',
       'N',
       'N',
       {"Execution Mode : I", "Image Move/Rotation Step-by", "Hit x,X,y,Y,z,Z;  p,P,q,Q,r,R"}},
      {"work",
       'W',
       'N',
       'Y',
       {"Execution Mode : W", "Select Work", "Hit 1,2,3,4 : Sphere,Cylinder,Cone,Cuboid"}},
      {"work, first joint inside",
       'W',
       'N',
       'N',
       {"Execution Mode : W", "Select Work", "Hit 1,2,3,4 : Sphere,Cylinder,Cone,Cuboid", kInside}},
      {"work pose",
       'M',
       'N',
       'Y',
       {"Execution Mode : M", "Work Pose Change Step-by", "Hit x,X,y,Y,z,Z for Linear Motion",
        "Hit p,P,q,Q,r,R for Rotation"}},
      {"work pose, first joint inside",
       'M',
       'N',
       'N',
       {"Execution Mode : M", "Work Pose Change Step-by", "Hit x,X,y,Y,z,Z for Linear Motion",
        "Hit p,P,q,Q,r,R for Rotation", kInside}},
      {"initial angle",
       'J',
       'N',
       'Y',
       {"Execution Mode : J", "n=2,3,1st Joint Initial Angle Change Step-by",
        "Hit 2 or 3, next p or m"}},
      {"initial angle, first joint inside",
       'J',
       'N',
       'N',
       {"Execution Mode : J", "n=2,3,1st Joint Initial Angle Change Step-by",
        "Hit 2 or 3, next p or m"}},
      {"no mode yet", '\0', 'N', 'Y', {}},
      {"unknown mode", 'x', 'N', 'N', {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModeState mode{};
    mode.sgnCAL = c.sgnCAL;
    mode.sgnCALEnd = c.sgnCALEnd;
    mode.sgnInter0 = c.sgnInter0;
    // Five slots fit the longest case, 'M' with 'N': four lines plus the warning. Starting from
    // null makes rows that were not filled recognisable afterwards.
    const char* out[5] = {};
    const int n = ModeText(mode, out);
    // Fatal, since a larger n would index past the end of c.lines below.
    ASSERT_EQ(n, static_cast<int>(c.lines.size()));
    for (int i = 0; i < n; i++) {
      ASSERT_NE(out[i], nullptr);
      EXPECT_EQ(std::string(out[i]), c.lines[i] + "\n");
    }
    // With n = 3 this checks rows 3 and 4; with no mode it checks all five.
    for (int i = n; i < 5; i++) EXPECT_EQ(out[i], nullptr) << "row " << i << " left alone";
  }
}

TEST(ScreenText, ModeLinesReadOnlyTheModeGiven) {
  // The global record plays no part: the same state in another record gives the same lines.
  Mode.sgnCAL = 'H';
  // The local record differs from the global one so that a mix-up shows: 'H' would give three
  // lines, while 'W' with 'N' gives three plus the warning.
  ModeState mode{};
  mode.sgnCAL = 'W';
  mode.sgnInter0 = 'N';
  const char* out[5] = {};
  ASSERT_EQ(ModeText(mode, out), 4);
  EXPECT_EQ(std::string(out[0]), "Execution Mode : W\n");
  // Mode outlives this test, so it is reset for others run in the same process.
  Mode = ModeState{};
}

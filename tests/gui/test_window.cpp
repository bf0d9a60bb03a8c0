// The window program as a user meets it: graspsim started on a virtual display by
// scripts/snapshot, its first frame captured, its window closed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scene_view.h"

namespace {

using guitest::Count;
using guitest::Extent;
using guitest::Picture;
using guitest::Rgb;

const char kTitle[] =
    "F:Robot Choice, O:Obstacle Set, A:Cal.of Goal Pose, B:Path Generation, C:Path Motion";

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// One run of the program: scripts/snapshot with the given keys, its files in a
// fresh directory (kept when a test fails).
struct Session {
  std::string dir;
  int status = -1;  // of the snapshot script
  bool loaded = false;
  Picture pic;

  // extra: more options of the snapshot script (--burst, --size WxH, --timing FILE).
  // args: options of the program itself (through a wrapper that passes them on).
  void Run(const std::string& keys, const std::string& extra = "", const std::string& args = "") {
    char tmpl[] = "/tmp/gs-window-XXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "";
    if (dir.empty()) return;
    std::string bin = GS_GRASPSIM;
    if (!args.empty()) {
      bin = dir + "/graspsim";
      std::ofstream(bin) << "#!/bin/sh\nexec '" << GS_GRASPSIM << "' " << args << " \"$@\"\n";
      chmod(bin.c_str(), 0755);
    }
    const std::string cmd = std::string("bash '") + GS_SNAPSHOT + "' --bin '" + bin +
                            "' --timeout 30 " + extra + " --keys '" + keys + "' --out '" + dir +
                            "/frame.png' --ppm '" + dir + "/frame.ppm' --console '" + dir +
                            "/console.txt' --info '" + dir + "/info.txt' --status '" + dir +
                            "/status.txt' >'" + dir + "/snapshot.log' 2>&1";
    status = std::system(cmd.c_str());
    loaded = guitest::ReadPpm(dir + "/frame.ppm", pic);
  }
  void Clean() {
    if (dir.empty()) return;
    if (!::testing::UnitTest::GetInstance()->Failed())
      std::system(("rm -rf '" + dir + "'").c_str());
    else
      std::printf("window test files kept in %s\n", dir.c_str());
  }
  std::string File(const char* name) const { return ReadFile(dir + "/" + name); }
  void ExpectPicture(int w = guitest::kSize, int h = guitest::kSize) const {
    ASSERT_EQ(status, 0) << File("snapshot.log");
    ASSERT_TRUE(loaded) << "no picture: " << File("snapshot.log");
    ASSERT_EQ(pic.w, w);
    ASSERT_EQ(pic.h, h);
  }
};

// Text rows in window pixels: a row at y has its glyphs in about [y - 5, y + 14].
int TextIn(const Picture& pic, int x0, int x1, int y) {
  return Count(pic, x0, y - 5, x1, y + 14, guitest::IsBlack);
}

class FirstFrame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run_.Run(""); }
  static void TearDownTestSuite() { run_.Clean(); }
  void SetUp() override { run_.ExpectPicture(); }

  // Share of the pixels of a class in the 5 x 5 box around where a point lands.
  static double ShareAt(double x, double y, double z, bool (*pred)(Rgb)) {
    double wx, wy;
    guitest::Project(guitest::View{}, x, y, z, wx, wy);
    const int cx = static_cast<int>(wx), cy = static_cast<int>(wy);
    return Count(pic_, cx - 2, cy - 2, cx + 2, cy + 2, pred) / 25.0;
  }

  static Session run_;
  static const Picture& pic_;
};

Session FirstFrame::run_;
const Picture& FirstFrame::pic_ = FirstFrame::run_.pic;

TEST_F(FirstFrame, WindowHasTheTitleAndSize) {
  const std::string info = run_.File("info.txt");
  EXPECT_NE(info.find(std::string("\"") + kTitle + "\"\n"), std::string::npos) << info;
  EXPECT_NE(info.find("  Width: 600\n"), std::string::npos) << info;
  EXPECT_NE(info.find("  Height: 600\n"), std::string::npos) << info;
}

TEST_F(FirstFrame, ConsoleShowsBannerAndHelpOnly) {
  EXPECT_EQ(run_.File("console.txt"), ReadFile(GS_GOLDEN));
}

TEST_F(FirstFrame, ClosingTheWindowEndsWithStatusZero) {
  EXPECT_EQ(run_.File("status.txt"), "0\n");
}

TEST_F(FirstFrame, BackgroundIsWhite) {
  const int white = Count(pic_, 0, 0, 599, 599, guitest::IsWhite);
  EXPECT_GT(white, 600 * 600 * 3 / 4);
  // Corners away from text and scene.
  EXPECT_EQ(Count(pic_, 480, 0, 599, 60, guitest::IsWhite), 120 * 61);
  EXPECT_EQ(Count(pic_, 520, 380, 599, 599, guitest::IsWhite), 80 * 220);
}

// Points on the cone axis: the cone's own surface lies in front of them.
TEST_F(FirstFrame, ConeIsRedInFrontOfThePalm) {
  const double bx = -100.0 / 3.0;
  for (double t : {0.2, 0.35, 0.5}) {
    SCOPED_TRACE(t);
    EXPECT_GE(ShareAt(bx + 100.0 * t, 65.0, 0.0, guitest::IsRedish), 0.6);
  }
  // Straight ahead of the palm, between the fingers and the cone, nothing is red.
  EXPECT_EQ(ShareAt(0.0, 0.0, 200.0, guitest::IsRedish), 0.0);
}

TEST_F(FirstFrame, HandIsBlue) {
  struct Case {
    const char* name;
    double x, y, z;
  };
  const Case cases[] = {
      {"thumb, last link", 0.0, 0.0, -105.0},     {"finger 2, last link", 25.0, 0.0, 100.0},
      {"finger 3, last link", -25.0, 0.0, 100.0}, {"finger 2, middle link", 25.0, 0.0, 50.0},
      {"palm, front face", 30.0, 0.0, -10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_GE(ShareAt(c.x, c.y, c.z, guitest::IsBlueish), 0.6);
  }
}

// Each axis is a black line from the origin; sample it where it is in the window
// and nothing covers it (the Y axis runs behind the cone up to about 120 mm).
TEST_F(FirstFrame, AxesAreBlack) {
  struct Case {
    const char* name;
    double x, y, z;
  };
  const Case cases[] = {
      {"X at 100 mm", 100, 0, 0}, {"X at 200 mm", 200, 0, 0}, {"X at 300 mm", 300, 0, 0},
      {"Y at 150 mm", 0, 150, 0}, {"Y at 200 mm", 0, 200, 0}, {"Z at 150 mm", 0, 0, 150},
      {"Z at 200 mm", 0, 0, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_GT(ShareAt(c.x, c.y, c.z, guitest::IsDark), 0.0);
  }
}

TEST_F(FirstFrame, HelpBlockStandsTopLeft) {
  for (int i = 0; i < 7; i++) {
    SCOPED_TRACE(i);
    EXPECT_GT(TextIn(pic_, 5, 250, 580 - 20 * i), 50);
  }
  // Rows 7 and 8 are blank.
  EXPECT_EQ(TextIn(pic_, 0, 250, 440), 0);
  EXPECT_EQ(TextIn(pic_, 0, 250, 420), 0);
}

TEST_F(FirstFrame, ModeTextAsksForTheGraspKey) {
  int lo, hi;
  for (int y : {340, 320, 300}) {
    SCOPED_TRACE(y);
    ASSERT_TRUE(Extent(pic_, 0, y - 5, 250, y + 14, guitest::IsBlack, lo, hi));
    EXPECT_LE(lo, 8);
  }
  // "Execution Mode : A" is the widest of the three, "Grasp Calcul" the narrowest.
  int w340, w320, w300;
  Extent(pic_, 0, 335, 250, 354, guitest::IsBlack, lo, w340);
  Extent(pic_, 0, 315, 250, 334, guitest::IsBlack, lo, w320);
  Extent(pic_, 0, 295, 250, 314, guitest::IsBlack, lo, w300);
  EXPECT_GT(w340, w300);
  EXPECT_GT(w300, w320);
  EXPECT_EQ(TextIn(pic_, 0, 250, 280), 0);
}

TEST_F(FirstFrame, HandAndWorkNamesAtTheBottom) {
  int lo, hi;
  ASSERT_TRUE(Extent(pic_, 0, 15, 140, 34, guitest::IsBlack, lo, hi));
  EXPECT_LE(lo, 8);
  // "3-QPP Multi-Finger with Broad Palm" runs far to the right, "Cone" stays short.
  EXPECT_GT(TextIn(pic_, 250, 320, 20), 20);
  EXPECT_GT(TextIn(pic_, 5, 60, 40), 50);
  EXPECT_EQ(TextIn(pic_, 70, 140, 40), 0);
}

// The default grasp typed into the window: six 's' keys run the whole sequence.
class AfterGrasp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run_.Run("ssssss"); }
  static void TearDownTestSuite() { run_.Clean(); }
  void SetUp() override { run_.ExpectPicture(); }
  static Session run_;
};
Session AfterGrasp::run_;

TEST_F(AfterGrasp, ContactsShowInYellowAndTheModeTextSaysEnd) {
  const Picture& pic = run_.pic;
  EXPECT_GT(Count(pic, 0, 0, 599, 599, guitest::IsYellowish), 10);
  int lo, w340, w320;
  ASSERT_TRUE(Extent(pic, 0, 335, 250, 354, guitest::IsBlack, lo, w340));
  ASSERT_TRUE(Extent(pic, 0, 315, 250, 334, guitest::IsBlack, lo, w320));
  EXPECT_GT(w320, 100);  // "Grasp Calcul End", longer than "Grasp Calcul"
  EXPECT_EQ(TextIn(pic, 0, 250, 300), 0);
}

TEST_F(AfterGrasp, ConsoleStartsWithBannerAndHelp) {
  const std::string golden = ReadFile(GS_GOLDEN);
  EXPECT_EQ(run_.File("console.txt").substr(0, golden.size()), golden);
  EXPECT_EQ(run_.File("status.txt"), "0\n");
}

// ESC ends the program in view mode, with status 0, before any picture is taken.
TEST(EscInViewMode, EndsTheProgramWithStatusZero) {
  Session run;
  run.Run("I\\e");
  EXPECT_EQ(run.status, 0) << run.File("snapshot.log");
  EXPECT_FALSE(run.loaded);
  EXPECT_EQ(run.File("status.txt"), "0\n");
  run.Clean();
}

// A scene of the batch tool's options opens as if typed, the work drawn at its size.
TEST(SceneOptions, GiveThePictureOfTheirKeys) {
  const std::string scene = "--hand 2 --work cuboid --size 150,40,60";
  Session typed, given, plain;
  typed.Run("Assssss", "", scene);
  given.Run("", "", scene + " --keys Assssss");
  plain.Run("H2W4Assssss");
  typed.ExpectPicture();
  given.ExpectPicture();
  plain.ExpectPicture();
  EXPECT_TRUE(typed.pic.rgb == given.pic.rgb);
  EXPECT_EQ(typed.File("console.txt"), given.File("console.txt"));
  const int red = Count(given.pic, 0, 0, 599, 599, guitest::IsRedish);
  const int red_plain = Count(plain.pic, 0, 0, 599, 599, guitest::IsRedish);
  EXPECT_GT(red, 500);
  EXPECT_NE(red, red_plain);  // not the cuboid of the start-up size
  typed.Clean(), given.Clean(), plain.Clean();
}

TEST(SceneOptions, BadValuesGiveOneLineAndStatusTwo) {
  for (const char* a : {"--size 0", "--work 1 --size 30,40", "--hand 5", "--keys '\\q'"}) {
    const std::string cmd = std::string("'") + GS_GRASPSIM + "' " + a + " 2>&1 >/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::string err;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p)) err += buf;
    const int status = p ? pclose(p) : -1;
    EXPECT_EQ(WEXITSTATUS(status), 2) << a;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << a << ": " << err;
    EXPECT_EQ(err.rfind("graspsim: ", 0), 0u) << a << ": " << err;
  }
}

// The other works grasped through the window: W, the work's digit, A, six 's'.
class Grasps : public ::testing::TestWithParam<const char*> {};

TEST_P(Grasps, FingersCloseWithYellowContacts) {
  Session run;
  run.Run(GetParam());
  run.ExpectPicture();
  const Picture& pic = run.pic;
  EXPECT_GT(Count(pic, 0, 0, 599, 599, guitest::IsYellowish), 10);
  int lo, w320;
  ASSERT_TRUE(Extent(pic, 0, 315, 250, 334, guitest::IsBlack, lo, w320));
  EXPECT_GT(w320, 100);  // "Grasp Calcul End"
  EXPECT_EQ(TextIn(pic, 0, 250, 300), 0);
  run.Clean();
}

INSTANTIATE_TEST_SUITE_P(Works, Grasps, ::testing::Values("W1Assssss", "W2Assssss", "W4Assssss"));

// Each mode key puts its own text at the left middle of the window.
TEST(Modes, EachModeKeyShowsItsText) {
  struct Case {
    const char* name;
    const char* key;
    int lines;  // text lines among y = 340, 320, ..., 260
  } cases[] = {{"hand", "H", 3},          {"work", "W", 3}, {"work pose", "M", 4},
               {"initial angle", "J", 3}, {"view", "I", 3}, {"grasp", "A", 3}};
  // Left of x = 200 nothing of the scene reaches these rows.
  std::vector<std::vector<bool>> second(6);
  for (int k = 0; k < 6; k++) {
    Session run;
    run.Run(cases[k].key);
    run.ExpectPicture();
    int lines = 0;
    for (int y = 340; y >= 260; y -= 20) lines += TextIn(run.pic, 0, 200, y) > 10;
    EXPECT_EQ(lines, cases[k].lines) << cases[k].name;
    for (int y = 315; y <= 334; y++)
      for (int x = 0; x <= 200; x++) second[k].push_back(guitest::IsBlack(run.pic.at(x, y)));
    run.Clean();
  }
  // The second lines ("H:Select Hand", "Select Work", ...) all differ.
  for (int a = 0; a < 6; a++)
    for (int b = a + 1; b < 6; b++)
      EXPECT_NE(second[a], second[b]) << cases[a].name << " / " << cases[b].name;
}

// ---- the window in use

// The region of each text, left of everything the scene draws in a window 1000 px
// wide (the scene sits 200 px further right there, the texts stay put).
struct TextRegion {
  const char* name;
  int x0, y0, x1, y1;
};
const TextRegion kTextRegions[] = {
    {"help block", 0, 415, 480, 599},
    {"mode text", 0, 235, 420, 354},
    {"names", 0, 15, 330, 59},
};

// Each text of the 600 x 600 window, with the scene behind it, is compared with the
// same text drawn on white: every black pixel of it must still be black.
class TextOverTheScene : public ::testing::TestWithParam<const char*> {};

TEST_P(TextOverTheScene, EveryPixelOfTheTextShows) {
  Session run, ref;
  run.Run(GetParam(), "--burst");
  ref.Run(GetParam(), "--burst --size 1000x600");
  run.ExpectPicture();
  ref.ExpectPicture(1000, 600);
  for (const TextRegion& r : kTextRegions) {
    SCOPED_TRACE(r.name);
    int inked = 0, covered = 0, other = 0;
    for (int y = r.y0; y <= r.y1; y++)
      for (int x = r.x0; x <= r.x1; x++) {
        const Rgb c = ref.pic.at(x, y);
        other += !guitest::IsBlack(c) && !guitest::IsWhite(c);
        if (!guitest::IsBlack(c)) continue;
        inked++;
        covered += !guitest::IsBlack(run.pic.at(x, y));
      }
    EXPECT_EQ(other, 0) << "the reference has more than text in this region";
    EXPECT_GT(inked, 500);
    EXPECT_EQ(covered, 0);
  }
  run.Clean();
  ref.Clean();
}

// The work moved 40 mm up over the thumb's first joint: mode M adds the line
// "J[1] is Inside Work. Set Work Again" at y = 260, over the palm; mode W's third
// line runs out over the scene.
INSTANTIATE_TEST_SUITE_P(Window, TextOverTheScene,
                         ::testing::Values("Myyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy", "W",
                                           "MyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyW"));

// The cylinder turned 27 degrees about its x axis: the rims are searched by Newton
// iteration with a redraw at every trial. Typed at a quick typist's pace, the
// grasp is done soon after the last key, and the console carries exactly what the
// same keys print in the batch tool.
TEST(Window, TurnedCylinderGraspFinishesSoonAfterTheLastKey) {
  const std::string keys = "W2MPPPPPPPPPPPPPPPAssssss";
  Session run;
  char tmpl[] = "/tmp/gs-timing-XXXXXX";
  const int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  close(fd);
  run.Run(keys, std::string("--burst --timing '") + tmpl + "'");
  run.ExpectPicture();
  const std::string timing = ReadFile(tmpl);
  std::remove(tmpl);
  double seconds = -1.0;
  char last = 0;
  ASSERT_EQ(std::sscanf(timing.c_str(), "%c %lf", &last, &seconds), 2) << timing;
  EXPECT_EQ(last, 's');
  // A figure to report, not a verdict: the machine is shared.
  std::printf("turned cylinder grasp: done %.2f s after the last key\n", seconds);
  ::testing::Test::RecordProperty("seconds_after_last_key", std::to_string(seconds));

  const std::string batch = run.dir + "/batch.txt";
  ASSERT_EQ(std::system((std::string("'") + GS_BATCH + "' --keys '" + keys + "' --json 2>'" +
                         batch + "' >/dev/null")
                            .c_str()),
            0);
  EXPECT_EQ(run.File("console.txt"), ReadFile(batch));
  int lo, w320;
  ASSERT_TRUE(Extent(run.pic, 0, 315, 250, 334, guitest::IsBlack, lo, w320));
  EXPECT_GT(w320, 100);  // "Grasp Calcul End"
  EXPECT_GT(Count(run.pic, 0, 0, 599, 599, guitest::IsYellowish), 10);
  run.Clean();
}

// Bounding box of the palm, the only pure blue.
bool PalmBox(const Picture& pic, int& lo, int& hi, int& bot, int& top) {
  if (!Extent(pic, 0, 0, pic.w - 1, pic.h - 1, guitest::IsPureBlue, lo, hi)) return false;
  bot = pic.h, top = -1;
  for (int y = 0; y < pic.h; y++)
    if (Count(pic, 0, y, pic.w - 1, y, guitest::IsPureBlue) > 0) bot = std::min(bot, y), top = y;
  return true;
}

// Resized to 900 x 450 the picture is not stretched: the palm keeps its shape, at
// the scale of the window's height, and the texts keep their distance to the top
// and the bottom edge.
TEST(Window, ResizedWindowKeepsThePalmsAspectAndTheTextsPlaces) {
  Session square, wide;
  square.Run("");
  wide.Run("", "--size 900x450");
  square.ExpectPicture();
  wide.ExpectPicture(900, 450);
  EXPECT_NE(wide.File("info.txt").find("  Width: 900\n"), std::string::npos);
  int l0, h0, b0, t0, l1, h1, b1, t1;
  ASSERT_TRUE(PalmBox(square.pic, l0, h0, b0, t0));
  ASSERT_TRUE(PalmBox(wide.pic, l1, h1, b1, t1));
  const double aspect0 = double(h0 - l0 + 1) / (t0 - b0 + 1);
  const double aspect1 = double(h1 - l1 + 1) / (t1 - b1 + 1);
  std::printf("palm: %d x %d px in 600 x 600, %d x %d px in 900 x 450\n", h0 - l0 + 1, t0 - b0 + 1,
              h1 - l1 + 1, t1 - b1 + 1);
  EXPECT_NEAR(aspect1, aspect0, 0.06 * aspect0);
  EXPECT_NEAR(double(t1 - b1 + 1) / (t0 - b0 + 1), 450.0 / 600.0, 0.05);
  // The palm's centre sits at the same place relative to the window's centre, scaled.
  EXPECT_NEAR((l1 + h1) / 2.0 - 450.0, ((l0 + h0) / 2.0 - 300.0) * 0.75, 3.0);
  EXPECT_NEAR((b1 + t1) / 2.0 - 225.0, ((b0 + t0) / 2.0 - 300.0) * 0.75, 3.0);

  // Help rows 150 px lower than in the square window, the names where they were.
  for (int i = 0; i < 7; i++) {
    SCOPED_TRACE(i);
    EXPECT_GT(TextIn(wide.pic, 5, 250, 580 - 150 - 20 * i), 50);
  }
  for (int y : {340 - 150, 320 - 150, 300 - 150}) EXPECT_GT(TextIn(wide.pic, 0, 200, y), 10) << y;
  EXPECT_GT(TextIn(wide.pic, 5, 60, 40), 50);
  EXPECT_GT(TextIn(wide.pic, 250, 320, 20), 20);
  square.Clean();
  wide.Clean();
}

// The cone turned 36 degrees: the sixth 's' ends on the fingertip against the base
// disk, whose console pause is the one a normal build can reach. Started from a
// terminal, the program waits there for a key; the window says so below the mode
// text, in the row after "Hit s to Execution".
TEST(Window, ConsolePauseSaysSoInTheWindow) {
  Session run;
  run.Run("MPPPPPPPPPPPPPPPPPPPPAssssss", "--burst --on-terminal");
  run.ExpectPicture();
  const std::string console = run.File("console.txt");
  const std::string tail = "\ngetch()";
  ASSERT_GE(console.size(), tail.size());
  EXPECT_EQ(console.substr(console.size() - tail.size()), tail) << "not waiting in the pause";
  for (int y : {340, 320, 300}) EXPECT_GT(TextIn(run.pic, 0, 200, y), 10) << y;
  int lo, hi, w300;
  ASSERT_TRUE(Extent(run.pic, 0, 275, 250, 294, guitest::IsBlack, lo, hi));
  EXPECT_LE(lo, 8);
  EXPECT_GT(hi, 200);  // "Paused: hit a key in the console"
  Extent(run.pic, 0, 295, 250, 314, guitest::IsBlack, lo, w300);
  EXPECT_GT(hi, w300);  // longer than "Hit s to Execution"
  EXPECT_EQ(TextIn(run.pic, 0, 250, 260), 0);
  run.Clean();
}

}  // namespace

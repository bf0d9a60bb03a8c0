// The renderer in the program's own window on a virtual display: records set
// directly, one usrdisplay, the pixels read back.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/console.h"
#include "app/display.h"
#include "app/screen_text.h"
#include "app/model_state.h"
#include "render/render.h"
#include "scene_view.h"

namespace {

using guitest::Count;
using guitest::Extent;
using guitest::Picture;

void* const kFont = GLUT_BITMAP_HELVETICA_18;

guitest::View ViewNow() {
  guitest::View v;
  v.p = gs::View.p, v.q = gs::View.q, v.r = gs::View.r;
  v.tX = gs::View.tX, v.tY = gs::View.tY, v.tZ = gs::View.tZ;
  return v;
}

void ProjectNow(const gs::Vec3& p, int& x, int& y) {
  double wx, wy;
  guitest::Project(ViewNow(), p.x, p.y, p.z, wx, wy);
  x = static_cast<int>(wx), y = static_cast<int>(wy);
}

int Width(const std::string& s) {
  return glutBitmapLength(kFont, reinterpret_cast<const unsigned char*>(s.c_str()));
}

std::string Line(const char* s) {  // a screen text without its newline
  std::string t(s ? s : "");
  if (!t.empty() && t.back() == '\n') t.pop_back();
  return t;
}

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    gs::set_ConsoleStream(nullptr);
    gs::start_Model();
  }
  void TearDown() override { gs::usrreshape(guitest::kSize, guitest::kSize); }

  // One frame. Swapping copies the back buffer on this GL, so it still holds the frame.
  Picture Draw() {
    gs::usrdisplay();
    glFinish();
    Picture pic;
    pic.w = pic.h = guitest::kSize;
    pic.rgb.resize(3 * pic.w * pic.h);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, pic.w, pic.h, GL_RGB, GL_UNSIGNED_BYTE, pic.rgb.data());
    EXPECT_GT(Count(pic, 0, 0, pic.w - 1, pic.h - 1, guitest::IsWhite), pic.w * pic.h / 2)
        << "not a drawn frame";
    return pic;
  }

  // Takes the 3-D scene out of the picture (far beyond the far plane), leaving the text.
  void SceneAway() { gs::View.tZ = -1000.0; }

  void SetContact(int n, int m, char flag, const gs::Vec3& p, const gs::Vec3& nw) {
    gs::Cont.sgnCONTDraw[n][m] = flag;
    gs::Cont.CPNTA[n][m] = p;
    gs::Cont.NWA[n][m] = nw;
  }
};

// ---- contacts

struct Marker {
  int n, m;
  gs::Vec3 p, nw;
};
// Clear of work and hand, on the camera's side of both.
const Marker kBelow = {1, 2, {0.0, 60.0, -90.0}, {0.0, 0.0, -1.0}};
const Marker kAbove = {3, 3, {20.0, 40.0, 110.0}, {0.0, 1.0, 0.0}};

TEST_F(Render, StoredContactsShowYellowMarkersWhereTheyLie) {
  gs::Mode.cntCONTACT = 2;
  for (const Marker& k : {kBelow, kAbove}) SetContact(k.n, k.m, 'y', k.p, k.nw);
  const Picture pic = Draw();

  int total = 0;
  for (const Marker& k : {kBelow, kAbove}) {
    SCOPED_TRACE(k.n * 10 + k.m);
    int x, y, tx, ty;
    ProjectNow(k.p, x, y);
    ProjectNow(gs::VecAdd(k.p, gs::VecScale(38.0, k.nw)), tx, ty);  // inside the arrow head
    EXPECT_GE(Count(pic, x - 3, y - 3, x + 3, y + 3, guitest::IsYellowish), 6) << "ball";
    EXPECT_GE(Count(pic, tx - 3, ty - 3, tx + 3, ty + 3, guitest::IsYellowish), 2) << "head";
    total += Count(pic, std::min(x, tx) - 6, std::min(y, ty) - 6, std::max(x, tx) + 6,
                   std::max(y, ty) + 6, guitest::IsYellowish);
  }
  // Nothing yellow anywhere else.
  EXPECT_EQ(Count(pic, 0, 0, 599, 599, guitest::IsYellowish), total);
}

TEST_F(Render, NoMarkersWithoutACountedContact) {
  gs::Mode.cntCONTACT = 0;
  for (const Marker& k : {kBelow, kAbove}) SetContact(k.n, k.m, 'y', k.p, k.nw);
  const Picture pic = Draw();
  EXPECT_EQ(Count(pic, 0, 0, 599, 599, guitest::IsYellowish), 0);
}

// 'n' flags, the thumb's missing third link and slot 0 never draw.
TEST_F(Render, OnlyFlaggedLinksOfEachFingerAreDrawn) {
  gs::Mode.cntCONTACT = 3;
  SetContact(kBelow.n, kBelow.m, 'n', kBelow.p, kBelow.nw);
  SetContact(1, 3, 'y', kAbove.p, kAbove.nw);
  SetContact(0, 1, 'y', kAbove.p, kAbove.nw);
  SetContact(2, 0, 'y', kBelow.p, kBelow.nw);
  const Picture pic = Draw();
  EXPECT_EQ(Count(pic, 0, 0, 599, 599, guitest::IsYellowish), 0);
}

// ---- work and hand

TEST_F(Render, EachWorkIsRedAtItsPlace) {
  struct Case {
    const char* name;
    char WORK1;
    gs::Vec3 centre;  // in work coordinates: a point inside the solid
  };
  const Case cases[] = {{"sphere", '1', {0, 0, 0}},
                        {"cylinder", '2', {0, 0, 50}},
                        {"cone", '3', {0, 0, 30}},
                        {"cuboid", '4', {0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gs::Work.WORK1 = c.WORK1;
    gs::Work.work[1] = c.WORK1;
    gs::DefaultWorkPose(c.WORK1, gs::Work.rwG, gs::Work.EwG);
    gs::set_Work(c.WORK1, gs::Work.rwG, gs::Work.EwG);
    const Picture pic = Draw();
    int x, y;
    ProjectNow(gs::VecAdd(gs::Work.rwG, gs::MatVec(gs::Work.EwG, c.centre)), x, y);
    EXPECT_GE(Count(pic, x - 2, y - 2, x + 2, y + 2, guitest::IsRedish), 15);
    // Only the cuboid carries yellow: the marker square over its top face.
    const int yellow = Count(pic, 0, 0, 599, 599, guitest::IsYellowish);
    if (c.WORK1 == '4') {
      ProjectNow(gs::VecAdd(gs::Work.rwG, gs::Vec3{0, 0, gs::Work.cCub / 2 + 1}), x, y);
      EXPECT_GE(Count(pic, x - 2, y - 2, x + 2, y + 2, guitest::IsYellowish), 15);
    } else {
      EXPECT_EQ(yellow, 0);
    }
  }
}

// A frame drawn in the middle of a step evaluates every finger for drawing; the
// pose the step evaluated last must still be there afterwards.
TEST_F(Render, DrawingLeavesTheLastFingerPose) {
  const double q[4] = {0.0, 0.3, 0.7, 1.1};
  gs::FinPose(2, 3, q);
  const gs::FingerPose before = gs::Pose;
  Draw();
  for (int k = 0; k <= 4; k++)
    for (int i = 0; i < 3; i++) EXPECT_EQ(gs::Pose.J[k][i], before.J[k][i]) << k << " " << i;
  for (int k = 0; k <= 3; k++)
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) {
        EXPECT_EQ(gs::Pose.E[k](i, j), before.E[k](i, j)) << k;
        EXPECT_EQ(gs::Pose.EJ[k](i, j), before.EJ[k](i, j)) << k;
      }
}

// The palm is the only unlit blue: its pixels fill the projection of its box.
TEST_F(Render, PalmBoxSpansTheFingerBases) {
  struct Case {
    const char* name;
    char type;
    double wx, wz;  // mm
  };
  for (const Case& c :
       {Case{"narrow palm", '1', 30.0, 20.0}, Case{"broad palm", '3', 60.0, 50.0}}) {
    SCOPED_TRACE(c.name);
    gs::set_Hand(c.type);
    const Picture pic = Draw();
    int lo = 600, hi = -1, bot = 600, top = -1;
    for (double x : {-c.wx / 2, c.wx / 2})
      for (double y : {-5.0, 5.0})
        for (double z : {-c.wz / 2, c.wz / 2}) {
          int px, py;
          ProjectNow({x, y, z}, px, py);
          lo = std::min(lo, px), hi = std::max(hi, px);
          bot = std::min(bot, py), top = std::max(top, py);
        }
    int blo, bhi, bbot = 600, btop = -1;
    ASSERT_TRUE(Extent(pic, 0, 0, 599, 599, guitest::IsPureBlue, blo, bhi));
    for (int y = 0; y < 600; y++)
      if (Count(pic, 0, y, 599, y, guitest::IsPureBlue) > 0) bbot = std::min(bbot, y), btop = y;
    EXPECT_NEAR(blo, lo, 3);
    EXPECT_NEAR(bhi, hi, 3);
    EXPECT_NEAR(bbot, bot, 3);
    // The joint drums of fingers 2 and 3 stand on the upper edge and hide its corners.
    EXPECT_LE(btop, top + 3);
    EXPECT_GE(btop, top - 15);
  }
}

// ---- screen text

// A line drawn at (5, y) spans its string's width, measured from the font; leading
// blanks move the first ink to the right.
void ExpectLineAt(const Picture& pic, int y, const std::string& s) {
  SCOPED_TRACE(s);
  int lo, hi;
  ASSERT_TRUE(Extent(pic, 0, y - 5, 599, y + 14, guitest::IsBlack, lo, hi));
  const int indent = 5 + Width(s.substr(0, s.find_first_not_of(' ')));
  EXPECT_GE(lo, indent);
  EXPECT_LE(lo, indent + 3);
  EXPECT_LE(hi, 5 + Width(s));
  EXPECT_GE(hi, 5 + Width(s) - 5);
}

void ExpectBlankAt(const Picture& pic, int y) {
  EXPECT_EQ(Count(pic, 0, y - 5, 599, y + 14, guitest::IsBlack), 0) << "y = " << y;
}

const char* const kHelpRows[] = {
    "'I' : (x,X) (y,Y) (z,Z),(p,P),(q,Q),(r,R):Change Coor. View",
    "'H' : Select Hand 1,2,3,4",
    "'W' : Select Work 1(Sphere),2(Cylinder),3(Cone),4(Cuboid)",
    "'M' : (x,X) (y,Y) (z,Z):Change Work Position X,Y,Z Step-by",
    "      (p,P) (q,Q) (r,R):Work (X,Y,Z) Rotation Step-by",
    "'J' : Set 2,3th-Finger 1st Joint Initial Angle",
    "'A' : Sol. of Grasp",
};

TEST_F(Render, HelpBlockAndNamesStandWhereTheyBelong) {
  SceneAway();
  const Picture pic = Draw();
  for (int i = 0; i < 7; i++) ExpectLineAt(pic, 580 - 20 * i, kHelpRows[i]);
  ExpectBlankAt(pic, 440);
  ExpectBlankAt(pic, 420);
  ExpectLineAt(pic, 20, "3-QPP Multi-Finger with Broad Palm");
  ExpectLineAt(pic, 40, "Cone");
}

TEST_F(Render, NamesFollowHandAndWork) {
  const char* const hands[] = {
      "3-QPP Multi-Finger with Narrow Palm", "3-RPP Multi-Finger with Narrow Palm",
      "3-QPP Multi-Finger with Broad Palm", "3-RPP Multi-Finger with Broad Palm"};
  const char* const works[] = {"Sphere", "Cylinder", "Cone", "Cuboid"};
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(Line(gs::HandName(static_cast<char>('1' + k))), hands[k]);
    EXPECT_EQ(Line(gs::WorkName(static_cast<char>('1' + k))), works[k]);
  }
  EXPECT_EQ(gs::HandName('5'), nullptr);
  EXPECT_EQ(gs::WorkName('0'), nullptr);

  SceneAway();
  gs::Sel.HandType = '2';
  gs::Work.WORK1 = '4';
  const Picture pic = Draw();
  ExpectLineAt(pic, 20, hands[1]);
  ExpectLineAt(pic, 40, works[3]);
}

TEST_F(Render, ModeTextFollowsTheMode) {
  const char* const inside = "J[1] is Inside Work. Set Work Again";
  struct Case {
    const char* name;
    char sgnCAL, sgnCALEnd, sgnInter0;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"hand",
       'H',
       'N',
       'Y',
       {"Execution Mode : H", "H:Select Hand", "Hit 1,2,3,4 : N(QPP,RPP),B(QPP,RPP)"}},
      {"grasp", 'A', 'N', 'Y', {"Execution Mode : A", "Grasp Calcul", "Hit s to Execution"}},
      {"grasp, first joint inside", 'A', 'N', 'N', {"Execution Mode : A", "Grasp Calcul", inside}},
      {"grasp ended", 'A', 'Y', 'Y', {"Execution Mode : A", "Grasp Calcul End"}},
      {"grasp ended, first joint inside",
       'A',
       'Y',
       'N',
       {"Execution Mode : A", "Grasp Calcul End"}},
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
       {"Execution Mode : W", "Select Work", "Hit 1,2,3,4 : Sphere,Cylinder,Cone,Cuboid", inside}},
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
        "Hit p,P,q,Q,r,R for Rotation", inside}},
      {"initial angle, first joint inside",
       'J',
       'N',
       'N',
       {"Execution Mode : J", "n=2,3,1st Joint Initial Angle Change Step-by",
        "Hit 2 or 3, next p or m"}},
  };
  SceneAway();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gs::Mode.sgnCAL = c.sgnCAL;
    gs::Mode.sgnCALEnd = c.sgnCALEnd;
    gs::Mode.sgnInter0 = c.sgnInter0;

    const char* out[5] = {};
    const int n = gs::ModeText(gs::Mode, out);
    ASSERT_EQ(n, static_cast<int>(c.lines.size()));
    for (int i = 0; i < n; i++) {
      EXPECT_EQ(std::string(out[i]), c.lines[i] + "\n");
    }

    const Picture pic = Draw();
    for (int i = 0; i < 5; i++) {
      if (i < n)
        ExpectLineAt(pic, 340 - 20 * i, c.lines[i]);
      else
        ExpectBlankAt(pic, 340 - 20 * i);
    }
  }
}

// The text lives in a 600 x 600 space scaled with the window: in a window half as
// high the rows stand at half their heights (and, 10 px apart, overlap).
TEST_F(Render, TextKeepsItsPlaceInAResizedWindow) {
  SceneAway();
  gs::usrreshape(600, 300);
  const Picture pic = Draw();
  EXPECT_EQ(Count(pic, 0, 305, 599, 599, guitest::IsBlack), 0);
  // The tops of row 0's glyphs (at y = 290) stand above everything else.
  int lo, hi;
  ASSERT_TRUE(Extent(pic, 0, 296, 599, 304, guitest::IsBlack, lo, hi));
  EXPECT_NEAR(lo, 5, 3);
  EXPECT_NEAR(hi, 5 + Width(kHelpRows[0]), 5);
  // The names at y = 10 and 20.
  EXPECT_GT(Count(pic, 5, 5, 60, 9, guitest::IsBlack), 0);
}

}  // namespace

namespace {
bool g_drawn = false;
void FirstFrame() {
  gs::usrdisplay();
  g_drawn = true;
}
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gs::set_ConsoleStream(nullptr);
  gs::start_Model();
  gs::open_Window(argc, argv);
  glutDisplayFunc(FirstFrame);
  for (int i = 0; i < 2000 && !g_drawn; i++) glutMainLoopEvent();
  if (!g_drawn) {
    std::fprintf(stderr, "the window was never drawn\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}

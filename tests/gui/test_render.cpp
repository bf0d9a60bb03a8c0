// The renderer in the program's own window on a virtual display: records set
// directly, one usrdisplay, the pixels read back.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "window/display.h"
#include "app/keyboard.h"
#include "app/model_state.h"
#include "app/screen_text.h"
#include "base/console.h"
#include "base/hooks.h"
#include "render/render.h"
#include "scene_view.h"

namespace {

using guitest::Count;
using guitest::Extent;
using guitest::Picture;
using guitest::Rgb;

void* const kFont = GLUT_BITMAP_HELVETICA_18;

guitest::View ViewNow() {
  guitest::View v;
  v.p = gs::View.p, v.q = gs::View.q, v.r = gs::View.r;
  v.tX = gs::View.tX, v.tY = gs::View.tY, v.tZ = gs::View.tZ;
  return v;
}

void ProjectNow(const gs::Vec3& p, int& x, int& y, int w = guitest::kSize, int h = guitest::kSize) {
  double wx, wy;
  guitest::Project(ViewNow(), p.x, p.y, p.z, wx, wy, w, h);
  x = static_cast<int>(wx), y = static_cast<int>(wy);
}

// The window's size as the toolkit last reported it.
int g_winW = 0, g_winH = 0;
void Reshaped(int w, int h) {
  gs::usrreshape(w, h);
  g_winW = w, g_winH = h;
}

// Runs the toolkit's events until done() or for at most 20 s: a loaded machine can
// take its time to answer.
template <class Done>
bool PumpUntil(Done done) {
  const double until = gs::usrClock() + 20.0;
  while (!done() && gs::usrClock() < until) {
    glutMainLoopEvent();
    usleep(1000);
  }
  return done();
}

// Resizes the real window (there is no window manager to say no) and waits for it.
bool Resize(int w, int h) {
  glutReshapeWindow(w, h);
  return PumpUntil([&] { return g_winW == w && g_winH == h; });
}

// The back buffer as it stands. Swapping copies the back buffer on this GL, so it
// still holds the last frame.
Picture ReadBack() {
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  Picture pic;
  pic.w = vp[2], pic.h = vp[3];
  pic.rgb.resize(3 * static_cast<size_t>(pic.w) * pic.h);
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, pic.w, pic.h, GL_RGB, GL_UNSIGNED_BYTE, pic.rgb.data());
  return pic;
}

void Type(const std::string& keys) {
  for (char k : keys) gs::keyboard(static_cast<unsigned char>(k), 0, 0);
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
  void TearDown() override {
    gs::set_RedrawHook(nullptr);
    gs::set_PauseHook(nullptr);
    EXPECT_TRUE(Resize(guitest::kSize, guitest::kSize));
    gs::usrreshape(guitest::kSize, guitest::kSize);
  }

  // One frame, read back.
  Picture Draw() {
    gs::usrdisplay();
    Picture pic = ReadBack();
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

// ---- lines on surfaces

// A line on a surface: its end points and, at a point along it, the surface's
// outward normal (work frame), so a test can tell whether it faces the eye.
struct SurfaceLine {
  gs::Vec3 a, b;  // work frame, mm
  gs::Vec3 (*normal)(const gs::Vec3& p);
};

gs::Vec3 ConeSide(const gs::Vec3& p) {  // base radius aCone at z = 0, apex at z = hCone
  const double e = std::atan2(p.y, p.x);
  return gs::VecUnit(
      gs::Vec3{gs::Work.hCone * std::cos(e), gs::Work.hCone * std::sin(e), gs::Work.aCone});
}
gs::Vec3 Down(const gs::Vec3&) {
  return {0, 0, -1};
}
gs::Vec3 Up(const gs::Vec3&) {
  return {0, 0, 1};
}
gs::Vec3 CylinderSide(const gs::Vec3& p) {
  return gs::VecUnit(gs::Vec3{p.x, p.y, 0.0});
}
gs::Vec3 SphereOut(const gs::Vec3& p) {
  return gs::VecUnit(p);
}

// Rotation about the x, y or z axis (0, 1, 2) by t rad.
gs::Mat3 Turn(int axis, double t) {
  const double c = std::cos(t), s = std::sin(t);
  if (axis == 0) return gs::MatRows({1, 0, 0}, {0, c, -s}, {0, s, c});
  if (axis == 1) return gs::MatRows({c, 0, s}, {0, 1, 0}, {-s, 0, c});
  return gs::MatRows({c, -s, 0}, {s, c, 0}, {0, 0, 1});
}

// The lines each work carries on its surface, in its own frame.
std::vector<SurfaceLine> LinesOf(char WORK1) {
  std::vector<SurfaceLine> out;
  const gs::WorkState& w = gs::Work;
  for (int i = 0; i < 12; i++) {
    const double e = i * gs::PI2 / 12, c = std::cos(e), s = std::sin(e);
    if (WORK1 == '3') {
      out.push_back({{w.aCone * c, w.aCone * s, 0}, {0, 0, w.hCone}, ConeSide});
      out.push_back({{0, 0, 0}, {w.aCone * c, w.aCone * s, 0}, Down});
    } else if (WORK1 == '2') {
      out.push_back({{w.aCyl * c, w.aCyl * s, 0}, {w.aCyl * c, w.aCyl * s, w.hCyl}, CylinderSide});
      out.push_back({{0, 0, 0}, {w.aCyl * c, w.aCyl * s, 0}, Down});
      out.push_back({{0, 0, w.hCyl}, {w.aCyl * c, w.aCyl * s, w.hCyl}, Up});
    }
  }
  return out;
}

// Share of the points along lines facing the eye where the picture shows the line
// (dark within 2 px: the projection here and the rasteriser may round apart).
// Points that the hand or a marker square covers, or that lie under the screen
// text, are left out, and so are points seen at a grazing angle.
double LineShown(const Picture& pic, const Picture& text, const std::vector<gs::Vec3>& pts,
                 const std::vector<gs::Vec3>& normals, int& tried) {
  double eye[3];
  guitest::EyeInBase(ViewNow(), eye);
  int shown = 0;
  tried = 0;
  for (size_t i = 0; i < pts.size(); i++) {
    const gs::Vec3 toEye = gs::VecUnit(gs::VecSub(gs::Vec3{eye[0], eye[1], eye[2]}, pts[i]));
    if (gs::VecDot(toEye, normals[i]) < 0.3) continue;
    int x, y;
    ProjectNow(pts[i], x, y, pic.w, pic.h);
    if (Count(pic, x - 3, y - 3, x + 3, y + 3, guitest::IsBlueish) > 0) continue;
    if (Count(pic, x - 3, y - 3, x + 3, y + 3, guitest::IsYellowish) > 0) continue;  // a marker
    if (Count(text, x - 3, y - 3, x + 3, y + 3, guitest::IsBlack) > 0) continue;
    tried++;
    shown += Count(pic, x - 2, y - 2, x + 2, y + 2, guitest::IsDark) > 0;
  }
  return tried ? static_cast<double>(shown) / tried : 0.0;
}

// Lines drawn on a surface lie at its very depth; they must win against it
// everywhere the surface faces the eye, not only in dashes.
TEST_F(Render, LinesOnSurfacesShowAlongTheirWholeLength) {
  struct Case {
    const char* name;
    char WORK1;
    gs::Vec3 turn;  // rad about the work x, y, z before placing it
  };
  const Case cases[] = {
      {"cone", '3', {0, 0, 0}},     {"cone turned", '3', {0.5, 0.9, 0.3}},
      {"cylinder", '2', {0, 0, 0}}, {"cylinder turned", '2', {0.9, 0.4, 0.0}},
      {"cuboid", '4', {0, 0, 0}},   {"cuboid turned", '4', {0.4, 0.6, 0.2}},
      {"sphere", '1', {0, 0, 0}},   {"sphere turned", '1', {0.7, 0.2, 0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gs::start_Model();
    // The drawing takes the pose from the work record.
    gs::Vec3& rwG = gs::Work.rwG;
    gs::Mat3& EwG = gs::Work.EwG;
    gs::DefaultWorkPose(c.WORK1, rwG, EwG);
    EwG = gs::MatMul(
        EwG, gs::MatMul(Turn(0, c.turn.x), gs::MatMul(Turn(1, c.turn.y), Turn(2, c.turn.z))));
    gs::Work.WORK1 = c.WORK1;
    gs::set_Work(c.WORK1, rwG, EwG);
    const Picture pic = Draw();
    SceneAway();
    const Picture text = Draw();
    gs::View.tZ = guitest::View{}.tZ;

    std::vector<gs::Vec3> pts, normals;
    auto add = [&](const gs::Vec3& p, const gs::Vec3& n) {
      pts.push_back(gs::VecAdd(gs::Work.rwG, gs::MatVec(gs::Work.EwG, p)));
      normals.push_back(gs::MatVec(gs::Work.EwG, n));
    };
    // Inner points of a line, every 2 mm, each with the surface normal there.
    auto line = [&](const gs::Vec3& a, const gs::Vec3& b, auto normal) {
      const int steps = std::max(2, static_cast<int>(gs::VecNorm(gs::VecSub(b, a)) / 2.0));
      for (int k = 1; k < steps; k++) {
        const gs::Vec3 p =
            gs::VecAdd(a, gs::VecScale(static_cast<double>(k) / steps, gs::VecSub(b, a)));
        add(p, normal(p));
      }
    };
    if (c.WORK1 == '4') {
      // Face lines measured from vertex 0; the work's centre is (a, b, c) / 2 from it.
      const double a = gs::Work.aCub, b = gs::Work.bCub, h = gs::Work.cCub;
      const gs::Vec3 off{-a / 2, -b / 2, -h / 2};
      struct FL {
        gs::Vec3 p, q, n;
      };
      const FL fl[] = {
          {{a / 2, 0, h}, {a / 2, b, h}, {0, 0, 1}},  {{a, b / 2, h}, {0, b / 2, h}, {0, 0, 1}},
          {{a / 2, 0, 0}, {a / 2, b, 0}, {0, 0, -1}}, {{a, b / 2, 0}, {0, b / 2, 0}, {0, 0, -1}},
          {{a / 2, b, h}, {a / 2, b, 0}, {0, 1, 0}},  {{a, b / 2, h}, {a, b / 2, 0}, {1, 0, 0}},
          {{a / 2, 0, h}, {a / 2, 0, 0}, {0, -1, 0}}, {{0, b / 2, h}, {0, b / 2, 0}, {-1, 0, 0}},
          {{0, 0, h / 2}, {a, 0, h / 2}, {0, -1, 0}}, {{a, 0, h / 2}, {a, b, h / 2}, {1, 0, 0}},
          {{a, b, h / 2}, {0, b, h / 2}, {0, 1, 0}},  {{0, b, h / 2}, {0, 0, h / 2}, {-1, 0, 0}},
      };
      for (const FL& f : fl)
        line(gs::VecAdd(f.p, off), gs::VecAdd(f.q, off), [&](const gs::Vec3&) { return f.n; });
    } else if (c.WORK1 == '1') {
      // Meridians and parallels: every point of them lies on the sphere.
      const double r = gs::Work.aSph;
      for (int i = 0; i < 6; i++)
        for (int k = 0; k < 90; k++) {
          const double a = i * gs::PI / 6, t = k * gs::PI2 / 90;
          const gs::Vec3 p{r * std::sin(t) * std::cos(a), r * std::sin(t) * std::sin(a),
                           r * std::cos(t)};
          add(p, SphereOut(p));
        }
      for (int i = 1; i <= 5; i++)
        for (int k = 0; k < 90; k++) {
          const double lat = i * gs::PIH / 3 - gs::PIH, t = k * gs::PI2 / 90;
          const gs::Vec3 p{r * std::cos(lat) * std::cos(t), r * std::cos(lat) * std::sin(t),
                           r * std::sin(lat)};
          add(p, SphereOut(p));
        }
    } else {
      for (const SurfaceLine& l : LinesOf(c.WORK1)) line(l.a, l.b, l.normal);
    }
    int tried = 0;
    const double share = LineShown(pic, text, pts, normals, tried);

    EXPECT_GT(tried, 60);
    EXPECT_GE(share, 0.97) << tried << " points";
  }
}

// The see-through sphere writes no depth, so only the order of its halves decides
// what shows: the front half must lie over the back half, as a solid sphere shows
// its own front. Along the outline, where the back half peeks past the front
// half's edge by a pixel, the two may differ.
TEST_F(Render, SeeThroughSphereShowsItsFrontHalf) {
  const float red[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  const gs::Vec3 centre{0.0, 50.0, 0.0};
  auto frame = [&](void (*sphere)(const gs::Vec3&, double, const float*)) {
    gs::usrScene();
    gs::usrView(gs::View.p, gs::View.q, gs::View.r, gs::View.tX, gs::View.tY, gs::View.tZ);
    sphere(centre, 50.0, red);
    return ReadBack();
  };
  const Picture seeThrough = frame(gs::usrDrawSphereT);
  const Picture solid = frame(gs::usrDrawSphere);
  int differ = 0, inside = 0;
  for (int y = 0; y < solid.h; y++)
    for (int x = 0; x < solid.w; x++) {
      if (Count(solid, x - 2, y - 2, x + 2, y + 2, guitest::IsWhite) > 0) continue;
      inside++;
      const Rgb a = seeThrough.at(x, y), b = solid.at(x, y);
      differ += a.r != b.r || a.g != b.g || a.b != b.b;
    }
  EXPECT_GT(inside, 10000);
  EXPECT_EQ(differ, 0);
}

// The palm is the only unlit blue: its pixels fill the projection of its box.
void ExpectPalmAsProjected(const Picture& pic, double wx, double wz) {
  int lo = pic.w, hi = -1, bot = pic.h, top = -1;
  for (double x : {-wx / 2, wx / 2})
    for (double y : {-5.0, 5.0})
      for (double z : {-wz / 2, wz / 2}) {
        int px, py;
        ProjectNow({x, y, z}, px, py, pic.w, pic.h);
        lo = std::min(lo, px), hi = std::max(hi, px);
        bot = std::min(bot, py), top = std::max(top, py);
      }
  int blo, bhi, bbot = pic.h, btop = -1;
  ASSERT_TRUE(Extent(pic, 0, 0, pic.w - 1, pic.h - 1, guitest::IsPureBlue, blo, bhi));
  for (int y = 0; y < pic.h; y++)
    if (Count(pic, 0, y, pic.w - 1, y, guitest::IsPureBlue) > 0) bbot = std::min(bbot, y), btop = y;
  EXPECT_NEAR(blo, lo, 3);
  EXPECT_NEAR(bhi, hi, 3);
  EXPECT_NEAR(bbot, bot, 3);
  // The joint drums of fingers 2 and 3 stand on the upper edge and hide its corners.
  EXPECT_LE(btop, top + 3);
  EXPECT_GE(btop, top - 15);
}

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
    ExpectPalmAsProjected(Draw(), c.wx, c.wz);
  }
}

// Pixels stay square in any window and the shorter side spans the field of view:
// the palm keeps its proportions and stays where the camera puts it.
TEST_F(Render, SceneKeepsItsAspectInAResizedWindow) {
  struct Case {
    const char* name;
    int w, h;
  };
  const Case cases[] = {{"wide", 900, 450}, {"tall", 450, 900}, {"small", 300, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Resize(c.w, c.h));
    const Picture pic = Draw();
    ASSERT_EQ(pic.w, c.w);
    ASSERT_EQ(pic.h, c.h);
    ExpectPalmAsProjected(pic, 60.0, 50.0);
  }
}

// ---- screen text

// A line drawn at (5, y) spans its string's width, measured from the font; leading
// blanks move the first ink to the right.
void ExpectLineAt(const Picture& pic, int y, const std::string& s) {
  SCOPED_TRACE(s);
  int lo, hi;
  ASSERT_TRUE(Extent(pic, 0, y - 5, pic.w - 1, y + 14, guitest::IsBlack, lo, hi));
  const int indent = 5 + Width(s.substr(0, s.find_first_not_of(' ')));
  EXPECT_GE(lo, indent);
  EXPECT_LE(lo, indent + 3);
  EXPECT_LE(hi, 5 + Width(s));
  EXPECT_GE(hi, 5 + Width(s) - 5);
}

void ExpectBlankAt(const Picture& pic, int y) {
  EXPECT_EQ(Count(pic, 0, y - 5, pic.w - 1, y + 14, guitest::IsBlack), 0) << "y = " << y;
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

// Each mode's lines (their texts are the core's, tested there) are drawn at their rows,
// and the rows below them stay blank.
TEST_F(Render, ModeTextFollowsTheMode) {
  struct Case {
    const char* name;
    char sgnCAL, sgnCALEnd, sgnInter0;
    int lines;
  };
  const Case cases[] = {
      {"hand", 'H', 'N', 'Y', 3},
      {"grasp", 'A', 'N', 'Y', 3},
      {"grasp, first joint inside", 'A', 'N', 'N', 3},
      {"grasp ended", 'A', 'Y', 'Y', 2},
      {"grasp ended, first joint inside", 'A', 'Y', 'N', 2},
      {"view, first joint inside", 'I', 'N', 'N', 3},
      {"work", 'W', 'N', 'Y', 3},
      {"work, first joint inside", 'W', 'N', 'N', 4},
      {"work pose", 'M', 'N', 'Y', 4},
      {"work pose, first joint inside", 'M', 'N', 'N', 5},
      {"initial angle, first joint inside", 'J', 'N', 'N', 3},
  };
  SceneAway();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gs::Mode.sgnCAL = c.sgnCAL;
    gs::Mode.sgnCALEnd = c.sgnCALEnd;
    gs::Mode.sgnInter0 = c.sgnInter0;

    const char* out[5] = {};
    const int n = gs::ModeText(gs::Mode, out);
    ASSERT_EQ(n, c.lines);

    const Picture pic = Draw();
    for (int i = 0; i < 5; i++) {
      if (i < n)
        ExpectLineAt(pic, 340 - 20 * i, Line(out[i]));
      else
        ExpectBlankAt(pic, 340 - 20 * i);
    }
  }
}

// In a window of another size each text keeps its pixel distance to its edge: the
// help block and the mode text to the top, the names to the bottom, so no row
// comes near another in a window lower than the layout.
TEST_F(Render, TextKeepsItsDistanceToItsEdgeInAResizedWindow) {
  struct Case {
    const char* name;
    int w, h;
  };
  const Case cases[] = {{"wide", 900, 450}, {"tall", 600, 900}, {"as laid out", 600, 600}};
  gs::Mode.sgnCAL = 'M';
  gs::Mode.sgnInter0 = 'N';
  const char* lines[5];
  const int count = gs::ModeText(gs::Mode, lines);
  ASSERT_EQ(count, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Resize(c.w, c.h));
    SceneAway();
    const Picture pic = Draw();
    const int up = c.h - 600;
    for (int i = 0; i < 7; i++) ExpectLineAt(pic, up + 580 - 20 * i, kHelpRows[i]);
    ExpectBlankAt(pic, up + 440);
    ExpectBlankAt(pic, up + 420);
    for (int i = 0; i < count; i++) ExpectLineAt(pic, up + 340 - 20 * i, Line(lines[i]));
    ExpectLineAt(pic, 20, "3-QPP Multi-Finger with Broad Palm");
    ExpectLineAt(pic, 40, "Cone");
    // Between the mode text and the names nothing.
    EXPECT_EQ(Count(pic, 0, 60, pic.w - 1, up + 254, guitest::IsBlack), 0);
  }
}

// Black pixels of the text alone that are not black in the whole frame.
int CoveredTextPixels(const Picture& whole, const Picture& text, int& inked) {
  int covered = 0;
  inked = 0;
  for (int y = 0; y < text.h; y++)
    for (int x = 0; x < text.w; x++) {
      if (!guitest::IsBlack(text.at(x, y))) continue;
      inked++;
      covered += !guitest::IsBlack(whole.at(x, y));
    }
  return covered;
}

// Whatever the scene puts behind it, every pixel of the text shows.
TEST_F(Render, SceneNeverCoversTheScreenText) {
  const std::string up40(40, 'y');
  struct Case {
    const char* name;
    std::string keys;
    char sgnInter0;  // expected after the keys
  };
  const Case cases[] = {
      {"first frame", "", 'Y'},
      {"work over the first joint, mode M", "M" + up40, 'N'},
      {"work over the first joint, mode W", "M" + up40 + "W", 'N'},
      {"work over the first joint, mode A", "M" + up40 + "A", 'N'},
      {"mode W", "W", 'Y'},
      {"cylinder turned and grasped", "W2M" + std::string(15, 'P') + "Assssss", 'Y'},
      {"sphere grasped", "W1Assssss", 'Y'},
      {"cuboid grasped", "W4Assssss", 'Y'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gs::start_Model();
    Type(c.keys);
    ASSERT_EQ(gs::Mode.sgnInter0, c.sgnInter0);
    const Picture whole = Draw();
    SceneAway();
    const Picture text = Draw();
    int inked = 0;
    EXPECT_EQ(CoveredTextPixels(whole, text, inked), 0);
    EXPECT_GT(inked, 3000);
  }
}

// ---- redraws while the core computes

TEST(FramePacer, LetsARedrawThroughOnlyOnePeriodAfterTheLastFrame) {
  struct Case {
    const char* name;
    double sinceLastEnd;  // s
    bool drawn;
  };
  const Case cases[] = {
      {"long after", 10.0, true},
      {"exactly one period", gs::kFramePeriod, true},
      {"just short of one period", gs::kFramePeriod * 0.999, false},
      {"right after", 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gs::FramePacer p;
    gs::frame_Drawn(p, 0.0);
    EXPECT_EQ(gs::pace_Frame(p, c.sinceLastEnd), c.drawn);
    EXPECT_EQ(p.held, !c.drawn);
  }
  gs::FramePacer fresh;
  EXPECT_TRUE(gs::pace_Frame(fresh, 0.0)) << "the first redraw";
}

// Random redraw requests and frame times: frames never come closer than one
// period, a request is held only while a frame is that close, and a held one is
// remembered until the next frame.
TEST(FramePacer, RandomRequestsKeepThePeriodAndRememberWhatWasHeld) {
  std::mt19937 rng(16);
  std::uniform_real_distribution<double> gap(0.0, 0.01), frame(0.001, 0.04);
  for (int run = 0; run < 50; run++) {
    gs::FramePacer p;
    double now = 0.0, lastEnd = -1.0e9;
    bool heldSince = false;
    for (int i = 0; i < 400; i++) {
      now += gap(rng);
      const bool draw = gs::pace_Frame(p, now);
      ASSERT_EQ(draw, now - lastEnd >= gs::kFramePeriod) << run << " " << i;
      if (draw) {
        now += frame(rng);
        gs::frame_Drawn(p, now);
        lastEnd = now;
        heldSince = false;
      } else {
        heldSince = true;
      }
      ASSERT_EQ(p.held, heldSince);
    }
  }
}

int g_asked = 0;
long g_hookFrames = 0;
double g_hookDrawing = 0.0;  // s spent drawing inside the hook
void CountingRedraw() {
  g_asked++;
  const long before = gs::usrFrameCount();
  const double t0 = gs::usrClock();
  gs::usrredraw();
  if (gs::usrFrameCount() != before) {
    g_hookFrames++;
    g_hookDrawing += gs::usrClock() - t0;
  }
}

// The turned cylinder's rims are searched by Newton iteration, with a redraw at
// every trial. Through the window's hook the frames of a key leave the computation
// at least one period after each, and the key's last frame is its final state.
TEST_F(Render, SearchRedrawsArePacedAndEachKeyEndsOnItsFinalState) {
  gs::set_RedrawHook(CountingRedraw);
  g_asked = 0;
  long drawn = 0;
  const std::string keys = "W2M" + std::string(15, 'P') + "Assssss";
  for (char k : keys) {
    SCOPED_TRACE(std::string("key ") + k);
    const long before = gs::usrFrameCount();
    g_hookFrames = 0;
    g_hookDrawing = 0.0;
    const double t0 = gs::usrClock();
    gs::usrkeyboard(static_cast<unsigned char>(k), 0, 0);
    const double t1 = gs::usrClock();
    const long frames = gs::usrFrameCount() - before;
    drawn += frames;
    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, g_hookFrames + 1);  // at most one more at the end of the key
    if (g_hookFrames > 1) {
      EXPECT_GE(t1 - t0 - g_hookDrawing, (g_hookFrames - 1) * gs::kFramePeriod * 0.999);
    }
    const Picture shown = ReadBack();
    const Picture fresh = Draw();
    EXPECT_TRUE(shown.rgb == fresh.rgb) << "the last frame of the key is not its final state";
  }
  EXPECT_EQ(gs::Mode.sgnCALEnd, 'Y');
  EXPECT_GT(g_asked, 200);  // the searches that run did ask for their redraws
  std::printf("turned cylinder: %d redraws asked for, %ld frames drawn\n", g_asked, drawn);
}

// ---- a console pause

std::vector<Picture> g_seen;
std::vector<bool> g_told;
void SpyPause(bool waiting) {
  gs::usrConsoleWait(waiting);
  g_told.push_back(waiting);
  g_seen.push_back(ReadBack());
}

// Standard input on a terminal whose key is already typed: the pause reads it, and
// while it waits the mode text area says where the program waits.
TEST_F(Render, ConsolePauseSaysSoInTheModeTextArea) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  ASSERT_EQ(write(master, "k", 1), 1);
  const int savedIn = dup(STDIN_FILENO);
  ASSERT_GE(dup2(slave, STDIN_FILENO), 0);

  SceneAway();
  gs::set_PauseHook(SpyPause);
  g_seen.clear();
  g_told.clear();
  const int key = gs::pauseKey('p');
  gs::set_PauseHook(nullptr);
  dup2(savedIn, STDIN_FILENO);
  close(savedIn);
  close(slave);
  close(master);

  EXPECT_EQ(key, 'k');
  ASSERT_EQ(g_told, (std::vector<bool>{true, false}));
  const char* lines[5];
  const int count = gs::ModeText(gs::Mode, lines);
  const int y = 340 - 20 * count;
  ExpectLineAt(g_seen[0], y, Line(gs::kConsoleWaitText));
  ExpectBlankAt(g_seen[1], y);
  for (int i = 0; i < count; i++) ExpectLineAt(g_seen[0], 340 - 20 * i, Line(lines[i]));
}

// A scene that no hand can be in is told under the mode text; a clean one tells nothing.
TEST_F(Render, SceneOverlapNoticeUnderTheModeText) {
  struct Case {
    const char* name;
    char WORK1;
    gs::Vec3 rwG;
    std::vector<const char*> notices;
  } const cases[] = {
      {"sphere into the palm", '1', {0, 41, 0}, {gs::kPalmOverlapText, gs::kHandOverlapText}},
      {"sphere only touching the palm", '1', {0, 50, 0}, {}},
      {"cuboid through the fingers", '4', {0, 37.5 + 2.0, 70}, {gs::kHandOverlapText}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gs::start_Model();
    gs::Work.WORK1 = c.WORK1;
    gs::Work.work[1] = c.WORK1;
    gs::DefaultWorkPose(c.WORK1, gs::Work.rwG, gs::Work.EwG);
    gs::Work.rwG = c.rwG;
    gs::set_Work(c.WORK1, gs::Work.rwG, gs::Work.EwG);
    SceneAway();
    const Picture pic = Draw();
    const char* lines[5];
    const int count = gs::ModeText(gs::Mode, lines);
    int y = 340 - 20 * count;
    for (const char* text : c.notices) {
      ExpectLineAt(pic, y, Line(text));
      y -= 20;
    }
    ExpectBlankAt(pic, y);
  }
}

// Without a terminal the pause returns at once and the window is not bothered.
TEST_F(Render, ConsolePauseWithoutATerminalSaysNothing) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int savedIn = dup(STDIN_FILENO);
  ASSERT_GE(dup2(fds[0], STDIN_FILENO), 0);
  gs::set_PauseHook(SpyPause);
  g_told.clear();
  const int key = gs::pause();
  gs::set_PauseHook(nullptr);
  dup2(savedIn, STDIN_FILENO);
  close(savedIn);
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(key, 0);
  EXPECT_TRUE(g_told.empty());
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
  glutReshapeFunc(Reshaped);
  if (!PumpUntil([] { return g_drawn; })) {
    std::fprintf(stderr, "the window was never drawn\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}

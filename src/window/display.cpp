// Frame composition, screen text and the pacing of redraws.
#include "window/display.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glut.h>

#include <chrono>
#include <climits>
#include <cstring>

#include "app/keyboard.h"
#include "app/model_state.h"
#include "app/screen_text.h"
#include "mesh/mesh.h"
#include "render/render.h"
#include "work/overlap.h"

namespace gs {

namespace {
constexpr float kTextSpace = 600.0f;  // the layout's height in pixels
const float kHandColour[4] = {0.0f, 0.0f, 1.0f, 1.0f};

const char kHelp[9][kTextRowLen] = {
    "'I' : (x,X) (y,Y) (z,Z),(p,P),(q,Q),(r,R):Change Coor. View\n",
    "'H' : Select Hand 1,2,3,4\n",
    "'W' : Select Work 1(Sphere),2(Cylinder),3(Cone),4(Cuboid)\n",
    "'M' : (x,X) (y,Y) (z,Z):Change Work Position X,Y,Z Step-by\n",
    "      (p,P) (q,Q) (r,R):Work (X,Y,Z) Rotation Step-by\n",
    "'J' : Set 2,3th-Finger 1st Joint Initial Angle\n",
    "'A' : Sol. of Grasp\n",
    "\n",
    "\n",
};
// The work row with the fifth work, shown only where a mesh was given.
const char kHelpWorkMesh[kTextRowLen] =
    "'W' : Select Work 1(Sphere),2(Cylinder),3(Cone),4(Cuboid),5(Mesh)\n";

FramePacer g_pacer;
long g_frames = 0;
bool g_consoleWait = false;

// Text drawing happens in a pixel projection that replaces the scene transform;
// returns how far the layout moves up so that a text keeps its place to its edge.
float begin_Text(TextEdge edge) {
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  glPushMatrix();
  glLoadIdentity();
  gluOrtho2D(0.0, vp[2] > 0 ? vp[2] : 1, 0.0, vp[3] > 0 ? vp[3] : 1);
  glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glColor3f(0.0f, 0.0f, 0.0f);
  return edge == kFromTop ? static_cast<float>(vp[3]) - kTextSpace : 0.0f;
}

void end_Text() {
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glPopAttrib();
  glPopMatrix();
}

void draw_Row(float x, float y, void* font, const char* s, int maxLen) {
  glRasterPos2f(x, y);
  for (int i = 0; i < maxLen && s[i] != '\0' && s[i] != '\n'; i++)
    glutBitmapCharacter(font, static_cast<unsigned char>(s[i]));
}

// Last in the frame and without depth test, so no part of the scene covers it.
void draw_ScreenText() {
  void* const font = GLUT_BITMAP_HELVETICA_18;
  char help[9][kTextRowLen];
  std::memcpy(help, kHelp, sizeof help);
  if (WorkMesh) std::memcpy(help[2], kHelpWorkMesh, sizeof help[2]);
  usrDrawText(5.0f, 580.0f, 9, -20.0f, font, help, kFromTop);
  if (const char* s = HandName(Sel.HandType)) usrDrawString(5.0f, 20.0f, font, s, kFromBottom);
  if (const char* s = WorkName(Work.WORK1)) usrDrawString(5.0f, 40.0f, font, s, kFromBottom);
  const char* lines[5];
  const int count = ModeText(Mode, lines);
  for (int i = 0; i < count; i++) usrDrawString(5.0f, 340.0f - 20.0f * i, font, lines[i], kFromTop);
  int row = count;
  if (g_consoleWait) usrDrawString(5.0f, 340.0f - 20.0f * row++, font, kConsoleWaitText, kFromTop);
  // A scene that no real hand can be in: told under the mode text while it lasts.
  const SceneOverlap scene = SceneOverlapOf(Work, Ang.qq0);
  if (scene.palm) usrDrawString(5.0f, 340.0f - 20.0f * row++, font, kPalmOverlapText, kFromTop);
  if (scene.hand) usrDrawString(5.0f, 340.0f - 20.0f * row++, font, kHandOverlapText, kFromTop);
}
}  // namespace

void usrDrawString(float x, float y, void* font, const char* text, TextEdge edge) {
  const float up = begin_Text(edge);
  draw_Row(x, y + up, font, text, INT_MAX);
  end_Text();
}

void usrDrawText(float x, float y0, int rows, float dy, void* font, const char block[][kTextRowLen],
                 TextEdge edge) {
  const float up = begin_Text(edge);
  for (int i = 0; i < rows; i++) draw_Row(x, y0 + up + i * dy, font, block[i], kTextRowLen);
  end_Text();
}

void usrdisplay() {
  usrScene();
  usrView(View.p, View.q, View.r, View.tX, View.tY, View.tZ);
  usrAxes();
  usrDrawWork(Work.work, Work.rwG, Work.EwG);
  usrDrawHand(Ang.qqf, kHandColour);
  if (Mode.cntCONTACT > 0) usrDrawContacts();
  draw_ScreenText();
  usrFinish();
}

// ---- redraws while the core computes

bool pace_Frame(FramePacer& pacer, double now) {
  // Measured from the end of the last frame: a frame slower than the period still
  // leaves the computation at least one period of its own.
  if (now - pacer.lastEnd >= pacer.period) return true;
  pacer.held = true;
  return false;
}

void frame_Drawn(FramePacer& pacer, double end) {
  pacer.lastEnd = end;
  pacer.held = false;
}

double usrClock() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void usrFrame() {
  usrdisplay();
  g_frames++;
  frame_Drawn(g_pacer, usrClock());
}

void usrredraw() {
  if (pace_Frame(g_pacer, usrClock())) usrFrame();
}

void usrkeyboard(unsigned char key, int x, int y) {
  keyboard(key, x, y);
  if (g_pacer.held) usrFrame();
}

long usrFrameCount() {
  return g_frames;
}

const char kConsoleWaitText[] = "Paused: hit a key in the console\n";
const char kPalmOverlapText[] = "The work bites into the palm\n";
const char kHandOverlapText[] = "The work overlaps the open hand\n";

void usrConsoleWait(bool waiting) {
  g_consoleWait = waiting;
  usrFrame();
}

}  // namespace gs

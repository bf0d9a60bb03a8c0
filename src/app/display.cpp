// Frame composition and screen text.
#include "app/display.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glut.h>

#include <climits>

#include "app/model_state.h"
#include "app/screen_text.h"
#include "render/render.h"

namespace gs {

namespace {
constexpr float kTextSpace = 600.0f;  // text coordinates span 0..600, scaled with the window
const float kHandColour[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// usrdisplay draws all nine rows with a fixed count of 9, so a row added here needs that count
// changed too.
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

// Text drawing happens in a 2-D projection that replaces the scene transform.
void begin_Text() {
  // Saves the current matrix and attributes. Each begin_Text needs its end_Text, or the stacks
  // grow with every text drawn.
  glPushMatrix();
  glLoadIdentity();
  gluOrtho2D(0.0, kTextSpace, 0.0, kTextSpace);
  glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glColor3f(0.0f, 0.0f, 0.0f);
}

void end_Text() {
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  // Brings back the enable flags saved in begin_Text, whatever was switched in between.
  glPopAttrib();
  glPopMatrix();
}

void draw_Row(float x, float y, void* font, const char* s, int maxLen) {
  // One position is enough for a row, since each bitmap character moves the raster position on by
  // its own width.
  glRasterPos2f(x, y);
  for (int i = 0; i < maxLen && s[i] != '\0' && s[i] != '\n'; i++)
    glutBitmapCharacter(font, static_cast<unsigned char>(s[i]));
}
}  // namespace

void usrDrawString(float x, float y, void* font, const char* text) {
  begin_Text();
  draw_Row(x, y, font, text, INT_MAX);
  end_Text();
}

void usrDrawText(float x, float y0, int rows, float dy, void* font,
                 const char block[][kTextRowLen]) {
  begin_Text();
  // A negative dy stacks the rows downwards: with y0 = 580 and dy = -20, row 8 stands at 420.
  for (int i = 0; i < rows; i++) draw_Row(x, y0 + i * dy, font, block[i], kTextRowLen);
  end_Text();
}

void usrdisplay() {
  void* const font = GLUT_BITMAP_HELVETICA_18;
  usrScene();

  usrDrawText(5.0f, 580.0f, 9, -20.0f, font, kHelp);
  if (const char* s = HandName(Sel.HandType)) usrDrawString(5.0f, 20.0f, font, s);
  if (const char* s = WorkName(Work.WORK1)) usrDrawString(5.0f, 40.0f, font, s);
  const char* lines[5];
  const int count = ModeText(Mode, lines);
  // Five lines, the most ModeText gives, run from y = 340 down to 260 and so stay clear of the
  // work name at 40.
  for (int i = 0; i < count; i++) usrDrawString(5.0f, 340.0f - 20.0f * i, font, lines[i]);

  usrView(View.p, View.q, View.r, View.tX, View.tY, View.tZ);
  usrAxes();
  usrDrawWork(Work.work, Work.rwG, Work.EwG);
  usrDrawHand(Ang.qqf, kHandColour);
  // reset_Grasp sets the count to 0, which hides the contacts of an earlier grasp from the next
  // frame on.
  if (Mode.cntCONTACT > 0) usrDrawContacts();
  usrFinish();
}

}  // namespace gs

// View, camera and lighting. Camera and perspective both live on the model-view
// stack and the projection stays the identity, so the screen text can replace the
// whole transform by loading the identity.
#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glut.h>

#include <cmath>

#include "geom/geom.h"
#include "render/render.h"

namespace gs {

namespace {
constexpr double kEyeDist = 14.0;
constexpr double kEyeAzimuth = 0.2;  // rad
constexpr double kEyeHeight = 8.0;

const float kLightPos[4] = {4.0f, 0.0f, 4.0f, 0.5f};  // w != 0: a positional light
const float kLightAmbient[4] = {0.5f, 0.5f, 0.5f, 1.0f};
const float kLightDiffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const float kLightSpecular[4] = {0.7f, 0.7f, 0.7f, 1.0f};

constexpr double kFovy = 30.0;  // degrees, across the shorter side of the window

// Filled surfaces step back by about one depth unit (more where they slope), so the
// lines drawn on them pass the depth test against their own surface.
constexpr float kSurfaceOffsetFactor = 1.0f, kSurfaceOffsetUnits = 1.0f;

// The shorter side of the window spans the field of view and the pixels stay
// square, so the scene keeps its aspect and all of it stays in any window.
void perspective_for_viewport() {
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  const double w = vp[2] > 0 ? vp[2] : 1, h = vp[3] > 0 ? vp[3] : 1, aspect = w / h;
  double fovy = kFovy;
  if (aspect < 1.0) fovy = 2.0 * std::atan(std::tan(kFovy * DEG / 2.0) / aspect) / DEG;
  gluPerspective(fovy, aspect, 1.0, 100.0);
}
}  // namespace

double mm2gl(double x) {
  return x * 300.0 / 15000.0;
}

void usrScene() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  perspective_for_viewport();
  gluLookAt(kEyeDist * std::cos(kEyeAzimuth), kEyeDist * std::sin(kEyeAzimuth), kEyeHeight, 0.0,
            0.0, 0.0, 0.0, 0.0, 1.0);
  glEnable(GL_LIGHTING);
  glLightfv(GL_LIGHT0, GL_POSITION, kLightPos);
  glLightfv(GL_LIGHT0, GL_AMBIENT, kLightAmbient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, kLightDiffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, kLightSpecular);
  glEnable(GL_LIGHT0);
  glEnable(GL_DEPTH_TEST);
  // With the perspective on the model-view stack, Mesa transforms normals by the
  // inverse of the whole 4x4 matrix, which stretches them several times over and
  // drives every lit surface to white. Renormalised normals keep each lit colour
  // between its ambient part and ambient plus the diffuse grey.
  glEnable(GL_NORMALIZE);
  glPolygonOffset(kSurfaceOffsetFactor, kSurfaceOffsetUnits);
  glEnable(GL_POLYGON_OFFSET_FILL);
}

void usrView(double p, double q, double r, double tX, double tY, double tZ) {
  glRotated(p, 1.0, 0.0, 0.0);
  glRotated(q, 0.0, 1.0, 0.0);
  glRotated(r, 0.0, 0.0, 1.0);
  glTranslated(tX, tY, tZ);
}

void usrAxes() {
  glDisable(GL_LIGHTING);
  glLineWidth(2.0f);
  glColor4f(0.0f, 0.0f, 0.0f, 0.0f);
  glBegin(GL_LINES);
  {
    glVertex3d(0.0, 0.0, 0.0);
    glVertex3d(10.0, 0.0, 0.0);
    glVertex3d(0.0, 0.0, 0.0);
    glVertex3d(0.0, 10.0, 0.0);
    glVertex3d(0.0, 0.0, 0.0);
    glVertex3d(0.0, 0.0, 10.0);
  }
  glEnd();
  glEnable(GL_LIGHTING);
  glFlush();
}

void usrFinish() {
  glFlush();
  glutSwapBuffers();
}

// The perspective follows the viewport at each frame (usrScene).
void usrreshape(int w, int h) {
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace gs

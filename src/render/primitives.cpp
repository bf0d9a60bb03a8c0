// Drawing primitives. Lit solids set only the front ambient material to their
// colour, so the light mixes it with the default diffuse grey; unlit ones switch
// lighting off, set the current colour and switch it on again.
#include <GL/gl.h>
#include <GL/glut.h>

#include <cmath>
#include <initializer_list>

#include "render/render.h"
#include "work/work.h"

namespace gs {

namespace {
// At 50 segments each step turns 7.2 degrees. Loops that run to i = kSegments inclusive come back
// to the start angle and close the shape themselves.
constexpr int kSegments = 50;              // per full circle
constexpr double kStep = PI2 / kSegments;  // with the program's own pi
constexpr int kSphereSlices = 20, kSphereStacks = 20;

// DEG is one degree in radians, so dividing by it gives the degrees that glRotated expects.
double deg(double rad) {
  return rad / DEG;
}

void translate_mm(const Vec3& p) {
  glTranslated(mm2gl(p.x), mm2gl(p.y), mm2gl(p.z));
}
void vertex_mm(const Vec3& p) {
  glVertex3d(mm2gl(p.x), mm2gl(p.y), mm2gl(p.z));
}

// Turn local z onto the direction d: azimuth phi about z, then polar angle theta about y.
void axis_angles(const Vec3& d, double& phi, double& theta) {
  // d need not be a unit vector, since atan2 uses only ratios. For d = (0, 0, -5) phi is 0 and
  // theta is pi; for d = (1, 0, 0) they are 0 and pi/2.
  phi = std::atan2(d.y, d.x);
  // The first argument cannot be negative, so theta stays within 0 to pi and phi alone carries the
  // side.
  theta = std::atan2(std::sqrt(d.x * d.x + d.y * d.y), d.z);
}

void rotate_zy(double phi, double theta) {
  // OpenGL applies the last rotation issued to the vertices first: theta tilts local z about y,
  // then phi swings it round z. Swapping the two calls would give another direction.
  glRotated(deg(phi), 0.0, 0.0, 1.0);
  glRotated(deg(theta), 0.0, 1.0, 0.0);
}

// psi is issued last and so spins the shape about its own z before it is tilted. Round shapes do
// without it; boxes and polygons need it.
void rotate_zyz(double phi, double theta, double psi) {
  glRotated(deg(phi), 0.0, 0.0, 1.0);
  glRotated(deg(theta), 0.0, 1.0, 0.0);
  glRotated(deg(psi), 0.0, 0.0, 1.0);
}

// The box starts at the origin and is not centred on it. The corner numbers set here are the ones
// the face table of usrDrawBox and the pairs of WEDGEV index, so they must change together.
void box_corners(double a, double b, double c, Vec3 v[8]) {
  v[0] = {0, 0, 0};
  v[1] = {a, 0, 0};
  v[2] = {a, b, 0};
  v[3] = {0, b, 0};
  // Corner k + 4 lies straight above corner k: 6 is over 2, at (a, b, c).
  for (int k = 0; k < 4; k++) v[k + 4] = {v[k].x, v[k].y, c};
}
}  // namespace

void usrDrawLine(const Vec3& p1, const Vec3& p2, double width, const float col[4]) {
  glDisable(GL_LIGHTING);
  glLineWidth(static_cast<float>(mm2gl(width)));
  glColor4fv(col);
  glBegin(GL_LINES);
  {
    vertex_mm(p1);
    vertex_mm(p2);
  }
  glEnd();
  glEnable(GL_LIGHTING);
  glFlush();
}

void usrDrawCylinder(const Vec3& p1, const Vec3& p2, double radius, const float col[4]) {
  // The wall is built along local z from 0 to L and then turned onto d, so p1 is the end at z = 0.
  // Equal points give L = 0 and a flat shape.
  const Vec3 d = VecSub(p2, p1);
  const double r = mm2gl(radius), L = mm2gl(VecNorm(d));
  double phi, theta;
  axis_angles(d, phi, theta);
  glMaterialfv(GL_FRONT, GL_AMBIENT, col);
  glPushMatrix();
  {
    translate_mm(p1);
    rotate_zy(phi, theta);
    glBegin(GL_QUAD_STRIP);
    // The 51st pair of vertices repeats the first, which closes the strip into 50 quads.
    for (int i = 0; i <= kSegments; i++) {
      const double a = i * kStep, ca = std::cos(a), sa = std::sin(a);
      // The wall is parallel to local z, so its normal is purely radial and already of unit
      // length.
      glNormal3d(ca, sa, 0.0);
      glVertex3d(r * ca, r * sa, 0.0);
      glVertex3d(r * ca, r * sa, L);
    }
    glEnd();
  }
  glPopMatrix();
  // The caps come after glPopMatrix because usrDrawDisk does its own translation and rotation;
  // inside the push they would be moved twice.
  usrDrawDisk(phi, theta, p1, radius, col);
  usrDrawDisk(phi, theta, p2, radius, col);
}

void usrDrawSphere(const Vec3& c, double radius, const float col[4]) {
  glMaterialfv(GL_FRONT, GL_AMBIENT, col);
  glPushMatrix();
  {
    translate_mm(c);
    glutSolidSphere(mm2gl(radius), kSphereSlices, kSphereStacks);
  }
  glPopMatrix();
}

// Without depth writes the sphere's own halves would paint in the order they are
// sent; the back half goes first, so the front half lies over it.
void usrDrawSphereT(const Vec3& c, double radius, const float col[4]) {
  // Blending, the depth mask and culling are global state, and the lines at the end put each back.
  // A depth mask left at GL_FALSE would also keep glClear from clearing the depth buffer in the
  // next usrScene.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glEnable(GL_CULL_FACE);
  // Culling the front faces leaves the back half to be drawn in this pass.
  glCullFace(GL_FRONT);
  usrDrawSphere(c, radius, col);
  glCullFace(GL_BACK);
  usrDrawSphere(c, radius, col);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

// Triangles with one normal each, blended as the sphere is: back faces first, then front ones.
void usrDrawTrianglesT(int count, const Vec3* pts, const Vec3* normals, const float col[4]) {
  glMaterialfv(GL_FRONT, GL_AMBIENT, col);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glEnable(GL_CULL_FACE);
  // side names the faces to drop, so GL_FRONT comes first to paint the back ones. OpenGL tells the
  // two apart by winding, so the corners must run counterclockwise seen from outside, whatever the
  // normals say.
  for (const GLenum side : {GL_FRONT, GL_BACK}) {
    glCullFace(side);
    glBegin(GL_TRIANGLES);
    for (int t = 0; t < count; t++) {
      glNormal3d(normals[t].x, normals[t].y, normals[t].z);
      // Corners are not shared: triangle t owns pts[3t] to pts[3t + 2], so pts must hold 3 * count
      // entries.
      for (int j = 0; j < 3; j++) vertex_mm(pts[3 * t + j]);
    }
    glEnd();
  }
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

void usrDrawDisk(double phi, double theta, const Vec3& c, double radius, const float col[4]) {
  const double r = mm2gl(radius);
  glMaterialfv(GL_FRONT, GL_AMBIENT, col);
  glPushMatrix();
  {
    translate_mm(c);
    rotate_zy(phi, theta);
    glBegin(GL_POLYGON);
    glNormal3d(0.0, 0.0, 1.0);
    // GL_POLYGON joins the last vertex to the first, so the loop stops one short of the full turn.
    for (int i = 0; i < kSegments; i++)
      glVertex3d(r * std::cos(i * kStep), r * std::sin(i * kStep), 0.0);
    glEnd();
  }
  glPopMatrix();
}

void usrDrawCircle(double phi, double theta, const Vec3& c, double radius, const float col[4]) {
  const double r = mm2gl(radius);
  // Unlit, so that the outline keeps exactly the colour given, whichever way it faces.
  glDisable(GL_LIGHTING);
  glColor4fv(col);
  glLineWidth(2.0f);
  glPushMatrix();
  {
    translate_mm(c);
    rotate_zy(phi, theta);
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < kSegments; i++)
      glVertex3d(r * std::cos(i * kStep), r * std::sin(i * kStep), 0.0);
    glEnd();
  }
  glPopMatrix();
  glEnable(GL_LIGHTING);
}

// No normals: the triangles take whatever normal is current.
void usrDrawCone(const Vec3& p1, const Vec3& p2, double radius, const float col[4]) {
  const Vec3 d = VecSub(p2, p1);
  const double r = mm2gl(radius), L = mm2gl(VecNorm(d));
  double phi, theta;
  axis_angles(d, phi, theta);
  glMaterialfv(GL_FRONT, GL_AMBIENT, col);
  glPushMatrix();
  {
    translate_mm(p1);
    rotate_zy(phi, theta);
    glBegin(GL_TRIANGLES);
    // The previous rim point starts at angle 0, so the pass with i = 0 gives a triangle of no
    // area; the passes 1 to 50 make the side, the last one ending where the first began.
    double px = r, py = 0.0;
    for (int i = 0; i <= kSegments; i++) {
      const double x = r * std::cos(i * kStep), y = r * std::sin(i * kStep);
      glVertex3d(px, py, 0.0);
      glVertex3d(x, y, 0.0);
      glVertex3d(0.0, 0.0, L);
      px = x;
      py = y;
    }
    glEnd();
  }
  glPopMatrix();
  // This closes the base at p1; the apex at p2 needs nothing.
  usrDrawDisk(phi, theta, p1, radius, col);
}

void usrDrawPolygon(int count, double phi, double theta, double psi, const Vec3* pts,
                    const float col[4]) {
  glDisable(GL_LIGHTING);
  glColor4fv(col);
  glPushMatrix();
  {
    // There is no translation: the points turn about the base-frame origin. Points already in the
    // base frame need three zero angles. GL_POLYGON also requires them to be coplanar and convex,
    // in order round the outline.
    rotate_zyz(phi, theta, psi);
    glBegin(GL_POLYGON);
    glNormal3d(0.0, 0.0, 1.0);
    for (int i = 0; i < count; i++) vertex_mm(pts[i]);
    glEnd();
  }
  glPopMatrix();
  glEnable(GL_LIGHTING);
}

void usrDrawBox(double phi, double theta, double psi, const Vec3& corner, double a, double b,
                double c, const float col[4]) {
  // Each row goes round one face by the numbers of box_corners. The order is counterclockwise seen
  // from inside the box, which matters only if culling is on.
  static const int faces[6][4] = {{0, 1, 2, 3}, {1, 5, 6, 2}, {5, 4, 7, 6},
                                  {4, 0, 3, 7}, {4, 5, 1, 0}, {3, 2, 6, 7}};
  Vec3 v[8];
  box_corners(a, b, c, v);
  glMaterialfv(GL_FRONT, GL_AMBIENT, col);
  glDisable(GL_LIGHTING);
  glColor4fv(col);
  glPushMatrix();
  {
    // corner is where v[0] lands, and the box turns about that corner, not about its centre.
    translate_mm(corner);
    rotate_zyz(phi, theta, psi);
    glBegin(GL_QUADS);
    for (const auto& f : faces)
      for (int k : f) vertex_mm(v[k]);
    glEnd();
  }
  glPopMatrix();
  glEnable(GL_LIGHTING);
}

void usrDrawBoxEdges(double phi, double theta, double psi, const Vec3& corner, double a, double b,
                     double c, double width, const float col[4]) {
  Vec3 v[8];
  box_corners(a, b, c, v);
  glDisable(GL_LIGHTING);
  glLineWidth(static_cast<float>(mm2gl(width)));
  glColor4fv(col);
  glPushMatrix();
  {
    translate_mm(corner);
    rotate_zyz(phi, theta, psi);
    glBegin(GL_LINES);
    for (const auto& e : WEDGEV) {
      vertex_mm(v[e[0]]);
      vertex_mm(v[e[1]]);
    }
    glEnd();
  }
  glPopMatrix();
  glEnable(GL_LIGHTING);
}

void usrDrawLink(const Vec3& p1, const Vec3& p2, double radius, const float col[4]) {
  // Only p2 gets a ball. In a chain the next link starts there, so the ball fills the bend; the
  // free end at p1 is left to the link before it.
  usrDrawCylinder(p1, p2, radius, col);
  usrDrawSphere(p2, radius, col);
}

// A drum centred on c along the third column of E.
void usrDrawJoint(const Vec3& c, const Mat3& E, double length, double radius, const float col[4]) {
  const Vec3 axis = MatCol(E, 2);
  usrDrawCylinder(VecSub(c, VecScale(length / 2.0, axis)), VecAdd(c, VecScale(length / 2.0, axis)),
                  radius, col);
}

// The head grows with the square root of the length: sqrt(40)/2 = 3.16 mm for 40 mm.
void usrDrawArrow(const Vec3& start, const Vec3& v, double length, const float col[4]) {
  // v is not normalised here, so it must be a unit vector for the arrow to be length mm long.
  const Vec3 tip = VecAdd(start, VecScale(length, v));
  const double h = std::sqrt(length) / 2.0;
  usrDrawLine(start, tip, 20.0, col);
  // The cone is as long as its base radius and ends exactly at the tip, so the head adds nothing
  // to the length.
  usrDrawCone(VecSub(tip, VecScale(h, v)), tip, h, col);
}

}  // namespace gs

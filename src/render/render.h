// Renderer: OpenGL drawing of the scene. Every length handed in is in mm in the
// base frame; the routines convert with mm2gl right before it reaches OpenGL.
// Colours are four floats: red, green, blue, alpha.
#pragma once

#include "geom/geom.h"

namespace gs {

// ---- view, camera and light
double mm2gl(double x);  // mm -> drawing units (x / 50)
void usrScene();         // clear, camera and perspective, light 0
void usrView(double p, double q, double r, double tX, double tY, double tZ);  // degrees
void usrAxes();                 // the axes of the base frame, 500 mm each
void usrFinish();               // flush and swap
void usrreshape(int w, int h);  // the toolkit's reshape callback

// ---- primitives; (phi, theta) turn local z onto a direction, (phi, theta, psi) are z-y-z
void usrDrawLine(const Vec3& p1, const Vec3& p2, double width, const float col[4]);
void usrDrawCylinder(const Vec3& p1, const Vec3& p2, double radius, const float col[4]);
void usrDrawSphere(const Vec3& c, double radius, const float col[4]);
void usrDrawSphereT(const Vec3& c, double radius, const float col[4]);  // blended
// count triangles, pts three corners each, one normal each; blended
void usrDrawTrianglesT(int count, const Vec3* pts, const Vec3* normals, const float col[4]);
void usrDrawDisk(double phi, double theta, const Vec3& c, double radius, const float col[4]);
void usrDrawCircle(double phi, double theta, const Vec3& c, double radius, const float col[4]);
void usrDrawCone(const Vec3& p1, const Vec3& p2, double radius, const float col[4]);  // base, apex
void usrDrawPolygon(int count, double phi, double theta, double psi, const Vec3* pts,
                    const float col[4]);
void usrDrawBox(double phi, double theta, double psi, const Vec3& corner, double a, double b,
                double c, const float col[4]);
void usrDrawBoxEdges(double phi, double theta, double psi, const Vec3& corner, double a, double b,
                     double c, double width, const float col[4]);
void usrDrawLink(const Vec3& p1, const Vec3& p2, double radius, const float col[4]);
void usrDrawJoint(const Vec3& c, const Mat3& E, double length, double radius, const float col[4]);
void usrDrawArrow(const Vec3& start, const Vec3& v, double length, const float col[4]);

// ---- hand at the given joint angles
void usrDrawHand(const double qqf[4][4], const float col[4]);
void usrDrawFinger(int n, int count, const double q[4], const float col[4]);
void usrDrawPalm(const float col[4]);

// ---- work and contacts
void usrDrawWork(const char* work, const Vec3& rwG, const Mat3& EwG);  // by work[1]
void usrDrawSphereWork(const Vec3& rwG, const Mat3& EwG, double aSph, const float col[4]);
void usrDrawCylinderWork(const Vec3& rwG, const Mat3& EwG, double aCyl, double hCyl,
                         const float col[4]);
void usrDrawConeWork(const Vec3& rwG, const Mat3& EwG, double aCone, double hCone,
                     const float col[4]);
void usrDrawCuboidWork(const Vec3& rwG, const Mat3& EwG, double a, double b, double c,
                       const float col[4]);
void usrDrawCuboidMarks(const Vec3& rwG, const Mat3& EwG, double a, double b, double c,
                        const float col[4]);
void usrDrawMeshWork(const Vec3& rwG, const Mat3& EwG, const float col[4]);  // WorkMesh
void usrDrawContacts();  // every contact whose draw flag is 'y'

}  // namespace gs

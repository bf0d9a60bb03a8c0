// Work model: the four work objects, their pose and the first-joint inside-work check.
#pragma once

#include "geom/geom.h"

namespace gs {

struct WorkState {
  char WORK1;    // '1' sphere, '2' cylinder, '3' cone, '4' cuboid
  char work[3];  // "W" + digit; the renderer chooses the solid by work[1]
  Vec3 rwG;      // work origin in the base frame (mm)
  Mat3 EwG;      // work attitude: columns are the work axes in the base frame

  double aSph;              // sphere radius (mm)
  double aCyl, hCyl;        // cylinder radius and height (mm)
  double aCone, hCone;      // cone base radius and height (mm)
  double alpha;             // cone half-angle at the apex (rad), set by set_Work for the cone
  double aCub, bCub, cCub;  // cuboid edges along work x, y, z (mm)

  int nWPNT, nWEDGE, nWFACE;  // 8, 12, 6
  Vec3 WPNT[8];               // cuboid vertices, work coordinates
  Vec3 WEDGE[12][2];          // edges, two end points each
  Vec3 WFACE[6][4];           // faces, four corners each
  Vec3 WNORM[6];              // outward face normals
  Vec3 WPNTA[8];              // the same in the base frame (set_CuboidA)
  Vec3 WEDGEA[12][2];
  Vec3 WFACEA[6][4];
  Vec3 WNORMA[6];
};

// Vertex pairs of the twelve cuboid edges, in edge order.
extern const int WEDGEV[12][2];
// Corner vertices of the six faces, in face order.
extern const int WFACEV[6][4];

extern thread_local WorkState Work;

void init_WorkDims();  // the fixed dimensions
void set_Work(char WORK1, const Vec3& rwG, const Mat3& EwG);
void set_CuboidA(const Vec3& rwG, const Mat3& EwG);
char Inter(char WORK1, const Vec3& rwG, const Mat3& EwG);

// The pose the 'W' key gives a work, and the matrix P (work axis along +X).
Mat3 WorkAxisX();
void DefaultWorkPose(char WORK1, Vec3& rwG, Mat3& EwG);

}  // namespace gs

// Work model: the four work objects, their pose and the first-joint inside-work check.
#pragma once

#include <cstring>

#include "geom/geom.h"

namespace gs {

// start_Model sets the cone at its start pose.
struct WorkState {
  // written by the keyboard in mode 'W' (with the default pose) and mode 'M' (pose steps);
  // set_Work writes work
  char WORK1{};    // '1' sphere, '2' cylinder, '3' cone, '4' cuboid, '5' mesh
  char work[3]{};  // "W" + digit; the renderer chooses the solid by work[1]
  Vec3 rwG;        // work origin in the base frame (mm)
  Mat3 EwG;        // work attitude: columns are the work axes in the base frame

  // written by init_WorkDims at start; alpha by set_Work
  double aSph{};                  // sphere radius (mm)
  double aCyl{}, hCyl{};          // cylinder radius and height (mm)
  double aCone{}, hCone{};        // cone base radius and height (mm)
  double alpha{};                 // cone half-angle at the apex (rad), set by set_Work for the cone
  double aCub{}, bCub{}, cCub{};  // cuboid edges along work x, y, z (mm)
  // written by set_WorkMesh
  double rMesh{};  // mesh: bounding-sphere radius about its volume centroid (mm)

  // written by set_Work for the cuboid
  int nWPNT{}, nWEDGE{}, nWFACE{};  // 8, 12, 6
  Vec3 WPNT[8];                     // cuboid vertices, work coordinates
  Vec3 WEDGE[12][2];                // edges, two end points each
  Vec3 WFACE[6][4];                 // faces, four corners each
  Vec3 WNORM[6];                    // outward face normals
  // written by set_CuboidA (set_Work and every pose step of the cuboid)
  Vec3 WPNTA[8];  // the same in the base frame (set_CuboidA)
  Vec3 WEDGEA[12][2];
  Vec3 WFACEA[6][4];
  Vec3 WNORMA[6];
};

// Vertex pairs of the twelve cuboid edges, in edge order.
extern const int WEDGEV[12][2];
// Corner vertices of the six faces, in face order.
extern const int WFACEV[6][4];

// The cuboid's points (vertices P, edge ends E, face corners F) mapped by f into P2, E2, F2.
// An edge end or face corner that is a bit-for-bit copy of its vertex takes that vertex's
// image, mapped once: the same result at a third of the work.
template <class Map>
void MapCuboidPoints(const Vec3 (&P)[8], const Vec3 (&E)[12][2], const Vec3 (&F)[6][4],
                     Vec3 (&P2)[8], Vec3 (&E2)[12][2], Vec3 (&F2)[6][4], const Map& f) {
  auto same = [](const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; };
  for (int k = 0; k < 8; k++) P2[k] = f(P[k]);
  for (int k = 0; k < 12; k++)
    for (int j = 0; j < 2; j++) {
      const int v = WEDGEV[k][j];
      E2[k][j] = same(E[k][j], P[v]) ? P2[v] : f(E[k][j]);
    }
  for (int k = 0; k < 6; k++)
    for (int j = 0; j < 4; j++) {
      const int v = WFACEV[k][j];
      F2[k][j] = same(F[k][j], P[v]) ? P2[v] : f(F[k][j]);
    }
}

extern thread_local GS_CONSTINIT WorkState Work;

// ---- set-up
void init_WorkDims();  // the fixed dimensions
// Name, the cone's alpha or the cuboid's tables of work WORK1 at (rwG, EwG), then the
// inside-work check into sgnInter0. rwG and EwG themselves are the caller's.
void set_Work(char WORK1, const Vec3& rwG, const Mat3& EwG);
// The cuboid's vertices, edges, faces and normals in the base frame for the pose.
void set_CuboidA(const Vec3& rwG, const Mat3& EwG);
// Does a point on the work-facing side of some finger's first joint lie inside the work?
// 'N' yes (the grasp may not be computed), 'Y' no; also written to sgnInter0.
char Inter(char WORK1, const Vec3& rwG, const Mat3& EwG);

// The pose the 'W' key gives a work, and the matrix P (work axis along +X).
Mat3 WorkAxisX();
void DefaultWorkPose(char WORK1, Vec3& rwG, Mat3& EwG);
// The cone's pose at start-up.
void StartWorkPose(Vec3& rwG, Mat3& EwG);

// ---- sizes
// A work's size is its dimensions in order: sphere R; cylinder and cone R, H; cuboid A, B, C
// (edges along the work's x, y, z), all in mm. Every dimension lies in
// kWorkSizeMin..kWorkSizeMax: below, the finger's radius dwarfs the work and the solvers'
// tolerances (fixed in mm) no longer tell its features apart; above, the default pose
// leaves the range of positions the tools accept.
constexpr double kWorkSizeMin = 1.0;    // mm
constexpr double kWorkSizeMax = 500.0;  // mm
// Proportions the solvers hold to: the rim and disk iterations lose the first touch on
// flatter cylinders and cones (a fingertip on a wide disk), and the cone's apex and surface
// solvers on needles.
constexpr double kCylinderHeightMin = 0.5;  // hCyl / aCyl
constexpr double kConeAngleMin = 10.0;      // degrees: the cone's half angle at the apex
constexpr double kConeAngleMax = 45.0;
// true when the size's proportions are within those; else false with what is wrong in why.
bool WorkShapeFits(char WORK1, const double* size, const char*& why);
int WorkSizeCount(char WORK1);                      // 1, 2, 2, 3; 0 for no work
const char* WorkSizeName(char WORK1, int k);        // the record's name of dimension k: "aSph"
void StartWorkSize(char WORK1, double size[3]);     // the dimensions at start-up
void WorkSizeOf(char WORK1, double size[3]);        // the current dimensions
void set_WorkSize(char WORK1, const double* size);  // WorkSizeCount(WORK1) numbers

}  // namespace gs

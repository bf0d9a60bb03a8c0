// Independent contact reference for the tests.
//
// Exact distances between a finger element and a work solid, and the first touch
// of an element as its joint turns. Nothing here calls a contact solver: only the
// vector types of geom/ (and, in the scene helpers, the work dimensions and the hand
// kinematics that place the finger).
//
// Frames: everything is given in the link frame of the step. The joint turns about
// z; at joint angle q the link runs from the origin along e(q) = (cos q, sin q, 0).
//
// The finger element of a step is the link it turns, as the set of points within
// `radius` of the segment from the origin to length * e(q): a cylinder rounded at both
// ends. The ball at the joint end never moves (it only ever shows as an overlap at the
// start); the ball at the far end is the fingertip on a finger's last link and the next
// joint on the others.
#pragma once

#include <array>
#include <vector>

#include "geom/geom.h"

namespace gsref {

enum class Solid { Sphere, Cylinder, Cone, Box };

// A convex work solid.
struct WorkSolid {
  Solid kind = Solid::Sphere;
  gs::Vec3 origin;      // sphere, box: centre; cylinder, cone: centre of the base disk
  gs::Mat3 axes;        // columns: the work's x, y, z axes (cylinder, cone: z is the axis)
  double radius = 0.0;  // sphere; cylinder; cone base
  double height = 0.0;  // cylinder; cone (base to apex along +z)
  gs::Vec3 half;        // box: half edges along x, y, z
};

struct Element {
  double length = 50.0;  // joint to the link's end (the far ball's centre)
  double radius = 5.0;
};

// Touching is decided to this separation (mm): near a touch of two flat or nearly
// flat features the distance iteration is good to a few 1e-7 mm.
constexpr double kTouchTol = 1e-6;
// The first-touch search bisects down to this separation where the distance allows.
constexpr double kTouchExact = 1e-11;

// Signed distance of p from the work surface: negative inside (mm).
double PointWorkDistance(const WorkSolid& w, const gs::Vec3& p);

// Signed distance of p from the element's surface at joint angle q (mm).
double PointElementDistance(const Element& e, double q, const gs::Vec3& p);

// Separation of the element at q from the work (mm): the exact distance when they
// are apart (to 1e-9 of itself, and to kTouchTol near a touch), 0 when they overlap;
// never below the exact distance. `lower`, when given, receives a lower bound of
// the separation that is never above the exact one.
double ElementWorkDistance(const Element& e, double q, const WorkSolid& w, double* lower = nullptr);

// True when some point of the element at q lies deeper than `depth` (mm) inside the
// work, that is when the element eroded by `depth` still meets the work.
bool ElementInside(const Element& e, double q, const WorkSolid& w, double depth);

// The element's separation from the work at q as the least signed work distance along its
// axis less its radius (the distance is convex along a line): a second answer, by other means
// than the distance iteration, for where the first-touch search runs out of steps.
double AxisSeparation(const Element& e, double q, const WorkSolid& w);

struct Touch {
  bool found = false;      // the element touches the work somewhere in the range
  double q = 0.0;          // the first angle of touch, from qStart towards qEnd
  bool undecided = false;  // the search ran out of steps (a grazing pass): q is where it stopped
};

// Turns the joint from qStart towards qEnd (either direction) and returns the first
// angle at which the element touches the work. The search advances conservatively:
// no step is longer than the separation divided by the fastest point's speed, so it
// never steps over a touch. An element that touches at qStart gives qStart.
Touch FirstTouch(const Element& e, const WorkSolid& w, double qStart, double qEnd);

// ---- closed triangle meshes (triangles turning about their outward normals)

struct MeshSolid {
  std::vector<gs::Vec3> V;
  std::vector<std::array<int, 3>> T;
};
// A mesh given in its work frame, posed at (rwG, EwG), seen from the frame (JM, Efm).
MeshSolid MeshToFrame(const std::vector<gs::Vec3>& V, const std::vector<std::array<int, 3>>& T,
                      const gs::Vec3& rwG, const gs::Mat3& EwG, const gs::Vec3& JM,
                      const gs::Mat3& Efm);
// Winding number of the surface about p: 1 inside, 0 outside (sum of solid angles).
double MeshWindingNumber(const MeshSolid& m, const gs::Vec3& p);
// Signed distance of p from the surface, negative inside (nearest point of every triangle).
double PointMeshDistance(const MeshSolid& m, const gs::Vec3& p);
// As ElementWorkDistance and ElementInside, on the mesh: every triangle against the link
// body by the distance iteration, against the far ball in closed form.
double ElementMeshDistance(const Element& e, double q, const MeshSolid& m, double* lower = nullptr);
bool ElementInsideMesh(const Element& e, double q, const MeshSolid& m, double depth);
// As FirstTouch, on the mesh.
Touch FirstTouchMesh(const Element& e, const MeshSolid& m, double qStart, double qEnd);

// ---- scene helpers

// The selected work of the model ('1'..'4') with its pose in the base frame.
WorkSolid WorkFromModel(char WORK1, const gs::Vec3& rwG, const gs::Mat3& EwG);

// The same solid seen from a frame with origin JM and attitude Efm.
WorkSolid ToFrame(const WorkSolid& w, const gs::Vec3& JM, const gs::Mat3& Efm);

// The frame of joint m of finger n at the joint angles q[1..NJ] (from the hand
// kinematics) and the element that the step of link m turns there.
void LinkFrameOf(int n, int m, const double* q, gs::Vec3& JM, gs::Mat3& Efm);
Element ElementOf(int n, int m);
// On a link that is not the finger's last: that link with the next one straight beyond it
// (its joint at the start angle 0) and the fingertip, which turn along as one body until the
// next link is computed. A position beyond the link is right where this body first touches.
Element StraightFingerOf(int n, int m);

}  // namespace gsref

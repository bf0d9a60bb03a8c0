// Work model: does a finger element lie in the work? An exact test on the solids, used for
// the start of every step and for the cuboid's candidate contacts.
#pragma once

#include "equations/tolerances.h"
#include "geom/geom.h"
#include "work/work.h"

namespace gs {

// mm: an element deeper in the work than this lies in it. A link left touching by the step
// before (a position beyond that link) must not count, so it is the contact accuracy; any real
// start inside the work is far deeper.
constexpr double kInWorkDepth = kContactAccuracy;

// A finger element in the base frame: the ball of the joint, the link body (a solid cylinder
// with flat ends from the joint along dir) and the ball at its far end: the fingertip on a
// finger's last link, the next joint on the others. All three have the finger radius.
struct FingerElement {
  Vec3 joint;     // joint centre (mm)
  Vec3 dir;       // unit direction of the link
  double length;  // joint to the link's far end (mm)
  double radius;  // aFin (mm)
  bool ball;      // the joint's ball belongs to the element
  bool end;       // the ball at the far end belongs to the element
};

// The element that the step of link m of finger n moves, at the finger's angles q[1..NJ]
// (q[m] the link's own): the link with the balls at both of its ends.
// Evaluates the finger (FinPose).
FingerElement LinkElement(int n, int m, const double* q);
// The same from the joint frame of that link (origin JM, attitude Efm) and the link's angle.
FingerElement LinkElement(int n, int m, const Vec3& JM, const Mat3& Efm, double q);

// On a link that has a next one: the link with that next link straight beyond it and the
// fingertip, as the finger stands before the next link is computed (its joint at 0).
FingerElement StraightFinger(int n, int m, const Vec3& JM, const Mat3& Efm, double q);

// Signed distance of the base-frame point p from the surface of the selected work (mm),
// negative inside.
double WorkDistance(const WorkState& w, const Vec3& p);

// True when the element, eroded by depth (mm), still meets the selected work: some point of
// it lies deeper than depth inside the work. apart: a unit direction (base frame, out of the
// work) along which the link body may well lie clear of it, such as the work's normal at a
// contact; tried first, it spares the general search when it separates them.
bool ElementInWork(const FingerElement& e, const WorkState& w, double depth,
                   const Vec3* apart = nullptr);

// The mesh work ('5') lives above this floor and answers for itself: whether an element lies
// in it (as ElementInWork) and whether a point of its own frame does (the first-joint check).
using ElementInWorkFn = bool (*)(const FingerElement& e, const WorkState& w, double depth);
using PointInWorkFn = bool (*)(const Vec3& pWork);
void set_MeshInsideHooks(ElementInWorkFn element, PointInWorkFn point);
// And whether the palm (the rectangle about c, base frame, with unit axes u, v and half
// extents hu, hv) bites into it deeper than depth.
using PlateInWorkFn = bool (*)(const Vec3& c, const Vec3& u, const Vec3& v, double hu, double hv,
                               const WorkState& w, double depth);
void set_MeshPlateHook(PlateInWorkFn plate);
bool MeshPointInside(const Vec3& pWork);  // false while no mesh is set

// ---- the whole scene
// Checks that a real hand could be in the scene at all, beside the first-joint check (which
// tests one point per finger and stays as it is).
// The palm: the plane y = 0 of the base frame over the drawn palm's extent, from the finger
// bases (|x| up to half of JH[2][0].x - JH[3][0].x + 2 aFin, |z| up to half of
// JH[3][0].z - JH[1][0].z): 30 x 20 mm on the narrow palm, 60 x 50 mm on the broad one.
void PalmExtent(double& halfX, double& halfZ);
// True when some point of the palm lies deeper than depth (mm) in the selected work.
bool PalmInWork(const WorkState& w, double depth);
// True when some finger element (every link of every finger with the balls at its joints and
// the fingertip, at the joint angles q[n][1..NJ]) lies deeper than depth in the work.
// Leaves the last finger pose (Pose) as it was.
bool HandInWork(const WorkState& w, const double (&q)[4][4], double depth);

struct SceneOverlap {
  bool palm = false;  // the work bites into the palm
  bool hand = false;  // the work overlaps a finger at the initial angles qq0
};
// Both checks at contact accuracy (kInWorkDepth), the fingers at the angles q.
SceneOverlap SceneOverlapOf(const WorkState& w, const double (&q)[4][4]);

}  // namespace gs

// Grasp quality: force closure and the epsilon measure of the contacts of a grasp.
// Each contact pushes along the inward work normal with Coulomb friction mu; its
// friction cone is linearised by nEdge edges, each with normal component 1, so the
// grasp wrench space is the convex hull of the primitive wrenches (the L1 measure).
// Wrenches are (force, torque / L) about a reference point of the work, L the radius
// of the work's bounding sphere about that point, so the measure has no unit.
#pragma once

#include "geom/geom.h"
#include "work/overlap.h"

namespace gs {

constexpr double kQualityMuDefault = 0.5;
constexpr int kQualityEdgesDefault = 8;
// Accepted ranges: beyond them the edges carry no more meaning and only cost time
// or precision.
constexpr double kQualityMuMax = 10.0;
constexpr int kQualityEdgesMin = 3;
constexpr int kQualityEdgesMax = 64;

// What the quality routines are asked for; the defaults are the quick question.
struct QualityOptions {
  double mu = kQualityMuDefault;          // friction coefficient
  int cone_edges = kQualityEdgesDefault;  // edges per friction cone
  bool volume = false;     // also build the whole hull for its volume (costly at many edges)
  bool full_hull = false;  // decide on the whole hull (the reference) instead of the nearest facet
  bool qhull_nearest = false;  // the nearest facet by Qhull's expansion (the lean one's fall-back)
};

// Closure has three outcomes: decided yes (force_closure), decided no, or not decided
// (decided false: the numbers could not settle it; reason says why). A failure of the
// numbers is never a "no".
struct GraspQuality {
  int contacts = 0;              // contacts evaluated
  double mu = 0.0;               // friction coefficient used
  int cone_edges = 0;            // edges per friction cone
  bool decided = false;          // closure settled one way or the other
  bool force_closure = false;    // decided, and the origin strictly inside the wrench hull
  double epsilon = 0.0;          // largest ball about the origin inside the hull; 0 without closure
  bool has_volume = false;       // volume computed: requested, and the whole hull was built
  double volume = 0.0;           // hull volume; 0 when not computed or the set is flat
  const char* reason = nullptr;  // why no closure, or why undecided; nullptr with closure
  const char* volume_reason = nullptr;  // why a requested volume is missing
  int wrenches = 0;                     // primitive wrenches of the contacts
  int hull_points = 0;                  // wrenches the deciding hull was built from
  int hull_attempts = 0;                // hull runs to decide: more than 1 after a failure
  bool hull_fallback = false;           // the lean expansion gave way to Qhull's
  Vec3 point;                           // reference point of the torques, base frame (mm)
  double length = 0.0;                  // characteristic length dividing the torques (mm)
};

// A wrench set as judged by one hull routine; the same three outcomes.
struct HullVerdict {
  bool decided = false;          // the question was settled
  bool inside = false;           // decided, and the origin strictly inside
  double epsilon = 0.0;          // distance from the origin to the nearest facet plane when inside
  bool has_volume = false;       // volume computed (whole hull on request, or a flat set)
  double volume = 0.0;           // hull volume
  const char* reason = nullptr;  // why not inside or not decided; nullptr when inside
  int points = 0;                // wrenches the last hull was built from
  int attempts = 0;              // hull runs: more than 1 after a failure, 0 without a hull
  bool fallback = false;         // the lean expansion met a degenerate step and Qhull decided
};

// Reasons of an undecided quality for a scene that no real hand can be in.
constexpr const char* kPalmOverlapReason = "the work bites into the palm";
constexpr const char* kHandOverlapReason = "the work overlaps the open hand";

// ---- the grasp held in the contact record
// Every contact with draw flag 'y' gives CPNTA and the push direction -NWA; the
// reference point and length come from the selected work. A scene in which the work bites
// into the palm or overlaps a finger at its initial angles, and a grasp in which some link
// started in the work (sgnInWork0), are not scored: undecided, and the reason says so.
GraspQuality GraspQualityOf(const QualityOptions& o);
// The same with the whole-scene checks already made (SceneOverlapOf of the model).
GraspQuality GraspQualityOf(const QualityOptions& o, const SceneOverlap& scene);
GraspQuality GraspQualityOf(double mu, int nEdge);  // the quick question with mu and nEdge
// Reference point (centroid of the solid) and bounding radius about it, of the work.
void QualityFrame(Vec3& point, double& length);

// ---- any contact set
// nc contacts at points P[i] pushing along the unit directions N[i] (into the work).
GraspQuality ContactQuality(int nc, const Vec3* P, const Vec3* N, const Vec3& point, double length,
                            const QualityOptions& o);
GraspQuality ContactQuality(int nc, const Vec3* P, const Vec3* N, const Vec3& point, double length,
                            double mu, int nEdge);
// The primitive wrenches of one contact: nEdge rows of six numbers written to w.
void ContactWrenches(const Vec3& P, const Vec3& N, const Vec3& point, double length, double mu,
                     int nEdge, double* w);

// ---- the hull
// nw points in 6-D, w row-major (six numbers each). Nothing here prints, and no call
// leaves state another can see: any thread may call these at any time.
// The hull facet nearest the origin, from a simplex of the wrenches grown by the
// support point beyond the nearest facet until that facet supports every wrench.
// The lean expansion of simplicial facets, the default; at a degenerate step it hands
// the set to Qhull's (fallback set).
HullVerdict LeanNearestFacet(int nw, const double* w);
// The same expansion built with Qhull.
HullVerdict NearestFacet(int nw, const double* w);
// The whole convex hull (the reference), with its volume on request.
HullVerdict FullHull(int nw, const double* w, bool volume);
// The whole hull with its volume, as numbers: 1 when the origin is decided strictly
// inside, 0 otherwise (reason says why); epsilon 0 when not inside.
int WrenchHull(int nw, const double* w, double& epsilon, double& volume, const char*& reason);

}  // namespace gs

// Grasp quality: force closure and the epsilon measure of the contacts of a grasp.
// Each contact pushes along the inward work normal with Coulomb friction mu; its
// friction cone is linearised by nEdge edges, each with normal component 1, so the
// grasp wrench space is the convex hull of the primitive wrenches (the L1 measure).
// Wrenches are (force, torque / L) about a reference point of the work, L the radius
// of the work's bounding sphere about that point, so the measure has no unit.
#pragma once

#include "geom/geom.h"

namespace gs {

constexpr double kQualityMuDefault = 0.5;
constexpr int kQualityEdgesDefault = 8;
// Accepted ranges: beyond them the edges carry no more meaning and only cost time
// or precision.
constexpr double kQualityMuMax = 10.0;
constexpr int kQualityEdgesMin = 3;
constexpr int kQualityEdgesMax = 64;

struct GraspQuality {
  int contacts = 0;              // contacts evaluated
  double mu = 0.0;               // friction coefficient used
  int cone_edges = 0;            // edges per friction cone
  bool force_closure = false;    // origin strictly inside the wrench hull
  double epsilon = 0.0;          // largest ball about the origin inside the hull; 0 without closure
  double volume = 0.0;           // hull volume; 0 when no 6-D hull could be built
  const char* reason = nullptr;  // why there is no force closure; nullptr when there is
  Vec3 point;                    // reference point of the torques, base frame (mm)
  double length = 0.0;           // characteristic length dividing the torques (mm)
};

// ---- the grasp held in the contact record
// Every contact with draw flag 'y' gives CPNTA and the push direction -NWA; the
// reference point and length come from the selected work. A grasp in which some link
// started in the work (sgnInWork0) is not scored: no closure, and the reason says so.
GraspQuality GraspQualityOf(double mu, int nEdge);
// Reference point (centroid of the solid) and bounding radius about it, of the work.
void QualityFrame(Vec3& point, double& length);

// ---- any contact set
// nc contacts at points P[i] pushing along the unit directions N[i] (into the work).
GraspQuality ContactQuality(int nc, const Vec3* P, const Vec3* N, const Vec3& point, double length,
                            double mu, int nEdge);
// The primitive wrenches of one contact: nEdge rows of six numbers written to w.
void ContactWrenches(const Vec3& P, const Vec3& N, const Vec3& point, double length, double mu,
                     int nEdge, double* w);

// ---- the hull
// Convex hull of nw points in 6-D (w row-major, six numbers each) by Qhull, which
// prints nothing. Returns 1 when the origin is strictly inside, 0 otherwise; epsilon
// is the distance from the origin to the nearest facet plane when inside (else 0),
// volume the hull's volume (0 when none was built), reason says why not inside.
int WrenchHull(int nw, const double* w, double& epsilon, double& volume, const char*& reason);

}  // namespace gs

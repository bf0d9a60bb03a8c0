// Sphere contact in the link frame: the link turns about z, its body a cylinder of radius aFin
// around the axis lFin*(cos q, sin q, 0), its fingertip a sphere of radius aFin at the end.
#pragma once
#include "geom/geom.h"

namespace gs {
// ---- sphere
// Link (nFIN, mFIN) against the sphere of radius aSph at RWG: reach test, link body, and for
// a fingertip link whose body touches beyond its end, the fingertip. Writes ContPair (and
// shows qqf while tracing); EWG is not used. 0 none, 1 a contact of the link body or the
// fingertip, 2..5 the link body touches beyond the link (class of LL1, as LinkFootClass).
int FingerSphereContact(double q0, const Vec3& RWG, double aSph, const Mat3& EWG, double& qc,
                        double& LL1, Vec3& RC, Vec3& NF, Vec3& NW);
// Can the link reach the sphere? 0 it lies wholly outside the slab |z| <= aFin, else the
// in-plane distance of its nearest point from the joint: 1 <= lFin, 2 <= lFin + aFin,
// 3 <= 2 lFin, 4 further.
int SphereContability(const Vec3& RWG, double aSph);
// Link body tangent to the sphere: of the two angles the one met first from q0 (closing, then
// opening) within (-pi/2, pi]; LL1 the foot of the contact on the axis (mm). A ball around the
// joint that touches the sphere is a contact at q0 with LL1 = 0. 0 none (the sphere overlaps
// that ball, or no angle brings the body to it: centre off the slab or on the joint axis,
// both angles at or below -pi/2), else LinkFootClass(LL1): 1 on the link, 2..5 beyond it.
int FinLinkSphereContact(double q0, const Vec3& RWG, double aSph, double& qc, double& LL1, Vec3& RC,
                         Vec3& NF, Vec3& NW);
// Fingertip touching the sphere: the smaller root unless it turns back beyond -pi/2, then
// the larger. 1 a contact, 0 none (qc = 2 pi).
int TipSphereCont(const Vec3& RWG, double aSph, double& qc, Vec3& RC, Vec3& NF, Vec3& NW);
// The ball of radius aFin at reach along the link (the fingertip at lFin, the straight
// finger's tip at 2 lFin) touching the sphere: the angle it meets first closing from q0, else
// the nearest opening, within (-pi/2, pi]. 1 a contact, 0 none.
int BallSphereTouch(double reach, double q0, const Vec3& RWG, double aSph, double& qc, Vec3& RC,
                    Vec3& NF, Vec3& NW);
}  // namespace gs

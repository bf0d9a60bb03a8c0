// Finite cone: base centre RWG, axis = third column of EWG (base towards apex),
// height hCone, base radius aCone, half angle alpha at the apex. All in the link frame.
#pragma once
#include "geom/geom.h"
#include "hand/hand.h"

namespace gs {

// ---- cone
// Tries apex, conical surface, base rim and base disk, by link body and fingertip: the
// fixed order first, then every case the element can still reach; the first touch closing
// from the link's angle q0 wins (contact/first_touch.h). Reads nFIN, mFIN, sgnLT; writes qqf,
// ContPair, CShape and the draw flag of (nFIN, mFIN). Returns 0 none, 1 a contact, 2+ a
// position beyond the link.
int FingerConeContact(double q0, const Vec3& RWG, double hCone, double aCone, double alpha,
                      const Mat3& EWG, double& qc, Vec3& RC, Vec3& NF, Vec3& NW);
// Which elements the link can reach: 'y'/'n' per apex, surface, rim, disk; returns
// 'y' when any of surface, rim or disk is reachable.
char LinkConeContability(const Vec3& RWG, double hCone, double aCone, const Mat3& EWG, char& sgnCF,
                         char& sgnCP, char& sgnCC, char& sgnCD);

// ---- cone surface
// Link body tangent to the cone offset by aFin. L1: foot of the contact on the link
// axis. Returns 0 none, 1 on the link, 2..4 beyond it (bounds lFin, lFin + aFin,
// 2 lFin + aFin).
int FinLinkConeContact(const Vec3& RWG, double hCone, double aCone, double alpha, const Mat3& EWG,
                       double& qc, double& L1, Vec3& RC, Vec3& NF, Vec3& NW);
// The link body's first touch of the cone's surface from q0: of the tangencies above -pi/2
// with their foot at most reach from the joint, the first met (closing first), a tangency at
// q0 on the link's trailing side included. The solver above takes the smallest angle and may
// pass over a touch met closing. Returns its code (1 on the link, 2+ beyond it) or 0.
int LinkConeFirstTouch(const Vec3& RWG, double hCone, double aCone, double alpha, const Mat3& EWG,
                       double q0, double reach, double& qc, double& L1, Vec3& RC, Vec3& NF,
                       Vec3& NW);
// Fingertip centre on the cone offset by aFin. L2: distance of the contact from the
// apex along the axis. Returns 1 or 0.
int FinTipConeContact(const Vec3& RWG, double hCone, double alpha, const Mat3& EWG, double& qc,
                      double& L2, Vec3& RC, Vec3& NF, Vec3& NW);
// The fingertip solver's choice among the nq roots qk of its equation: the smallest
// root in [-pi/4, pi] (the later of equal roots), then its contact on the cone. reach: the
// distance of the ball's centre from the joint (lFin: the fingertip).
int TipConeRootWalk(int nq, const double* qk, const Vec3& RWG, double hCone, double alpha,
                    const Mat3& EWG, double& qc, double& L2, Vec3& RC, Vec3& NF, Vec3& NW,
                    double reach = lFin);
// A ball whose centre runs at reach (cos q, sin q, 0) on the cone offset outward by aFin, its
// contact on the surface: the roots in [-pi/4, pi] that do (up to four). Returns how many.
int BallConeRoots(const Vec3& RWG, double hCone, double alpha, const Mat3& EWG, double reach,
                  double roots[4]);
// The fingertip's first touch of the cone's surface from q0: of the roots above -pi/2 whose
// contact lies on the surface, the first met (closing first). The solver above takes the smallest
// root of its window, which may lie off the surface and hide a touch at q0. Returns 1 or 0.
int TipConeFirstTouch(const Vec3& RWG, double hCone, double alpha, const Mat3& EWG, double q0,
                      double& qc, double& L2, Vec3& RC, Vec3& NF, Vec3& NW);

}  // namespace gs

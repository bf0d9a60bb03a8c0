// Cylinder contact in the link frame: base centre RWG, axis = third column of EWG, radius
// aCyl and height hCyl of the work; the rims and end disks through circle/circle.h.
#pragma once
#include "geom/geom.h"

namespace gs {
// ---- cylinder
// Link body or fingertip of link (nFIN, mFIN) against the finite cylinder: side surface,
// rim circles and end disks; the first touch closing from the link's angle q0 wins
// (contact/first_touch.h). 0 none, 1 contact, 2..4 a position beyond the link.
int FingerCylinderContact(double q0, const Vec3& RWG, const Mat3& EWG, double& qc, Vec3& RC,
                          Vec3& NF, Vec3& NW);
// Link body against the side surface: 0 none, 1..4 by where the foot L1 lies on the link.
int FinLinkCylinderContact(const Vec3& RWG, const Mat3& EWG, double& qc, double& L1, double& L2,
                           Vec3& RC, Vec3& NF, Vec3& NW);
// Fingertip against the side surface: 0 or 1.
int TipCylinderCont(const Vec3& RWG, double aCyl, double hCyl, const Mat3& EWG, double& qc,
                    double& L2, Vec3& RC, Vec3& NF, Vec3& NW);

// The fixed update rule of the cases, as it was: a contact beats a position beyond the link;
// among equals the strictly smaller angle wins. The dispatcher now chooses by FirstTouchAdmit.
bool CylAdmit(int sol, double qc, int code, double q);
// Which rim to search: 'N', 'L' or 'U' from the two pre-check verdicts and start angles.
char CylRimChoice(char solL, char solU, double qL, double qU);
}  // namespace gs

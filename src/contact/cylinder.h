#pragma once
#include "geom/geom.h"

namespace gs {
// ---- cylinder
int FingerCylinderContact(double q0, const Vec3& RWG, const Mat3& EWG, double& qc, Vec3& RC,
                          Vec3& NF, Vec3& NW);
int FinLinkCylinderContact(const Vec3& RWG, const Mat3& EWG, double& qc, double& L1, double& L2,
                           Vec3& RC, Vec3& NF, Vec3& NW);
int TipCylinderCont(const Vec3& RWG, double aCyl, double hCyl, const Mat3& EWG, double& qc,
                    double& L2, Vec3& RC, Vec3& NF, Vec3& NW);
}  // namespace gs

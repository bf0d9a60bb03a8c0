#pragma once
#include "geom/geom.h"

namespace gs {
// ---- sphere
int FingerSphereContact(double q0, const Vec3& RWG, double aSph, const Mat3& EWG, double& qc,
                        double& LL1, Vec3& RC, Vec3& NF, Vec3& NW);
int SphereContability(const Vec3& RWG, double aSph);
int FinLinkSphereContact(double q0, const Vec3& RWG, double aSph, double& qc, double& LL1,
                         Vec3& RC, Vec3& NF, Vec3& NW);
int TipSphereCont(const Vec3& RWG, double aSph, double& qc, Vec3& RC, Vec3& NF, Vec3& NW);
}  // namespace gs

#pragma once
#include "geom/geom.h"

namespace gs {
// ---- cone
int FingerConeContact(double q0, const Vec3& RWG, double hCone, double aCone, double alpha,
                      const Mat3& EWG, double& qc, Vec3& RC, Vec3& NF, Vec3& NW);
char LinkConeContability(const Vec3& RWG, double hCone, double aCone, const Mat3& EWG,
                         char& sgnCF, char& sgnCP, char& sgnCC, char& sgnCD);
// ---- cone surface
int FinLinkConeContact(const Vec3& RWG, double hCone, double aCone, double alpha,
                       const Mat3& EWG, double& qc, double& L1, Vec3& RC, Vec3& NF, Vec3& NW);
int FinTipConeContact(const Vec3& RWG, double hCone, double alpha, const Mat3& EWG, double& qc,
                      double& L2, Vec3& RC, Vec3& NF, Vec3& NW);
}  // namespace gs

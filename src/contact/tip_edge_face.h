#pragma once
#include "geom/geom.h"

namespace gs {
// ---- fingertip against one cuboid edge or face
double EdgeStartAngle(const Vec3& P1, const Vec3& P2);
int TipEdgeCont(const Vec3& P1, const Vec3& P2, double& qc, double& L2, Vec3& RC, Vec3& NF,
                Vec3& NW);
int TipFaceCont(const Vec3& F0, const Vec3& F1, const Vec3& F2, const Vec3& F3, const Vec3& N,
                double& qc, Vec3& RC, Vec3& NF, Vec3& NW);
}  // namespace gs

// Cuboid contact: faces, edges and vertices against link body and fingertip,
// and the interference test of a link with the cuboid.
#pragma once
#include "geom/geom.h"

namespace gs {
// ---- cuboid search
int FingerCuboidContact2(int n, int m, double& qc, Vec3& RC, Vec3& NF, Vec3& NW, int& ContSol2);
}  // namespace gs

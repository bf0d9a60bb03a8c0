#pragma once
#include "geom/geom.h"

namespace gs {
// ---- point (the cone's apex)
int FinLinkPointContact(const Vec3& P, double& qc, double& L, Vec3& RC, Vec3& NF, Vec3& NW);
int TipPointContact(const Vec3& P, double& qc, Vec3& RC, Vec3& NF, Vec3& NW);
}  // namespace gs

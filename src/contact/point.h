// Point contact in the link frame (the cone's apex): link body and fingertip against one point.
#pragma once
#include "geom/geom.h"

namespace gs {
// ---- point (the cone's apex)
// Link body touching P: of the two angles, counted from -pi/2 where the link starts closing,
// the smaller; L the foot of the contact on the axis (mm). 0 none (qc = 2 pi): P inside the
// ball of radius aFin around the joint, off the slab |z| <= aFin or on the joint axis. Else
// LinkFootClass(L): 1 on the link, 2..5 beyond it.
int FinLinkPointContact(const Vec3& P, double& qc, double& L, Vec3& RC, Vec3& NF, Vec3& NW);
// Fingertip touching P, as a sphere of radius 0; RC is P itself. 1 a contact, 0 none
// (qc = 2 pi).
int TipPointContact(const Vec3& P, double& qc, Vec3& RC, Vec3& NF, Vec3& NW);
}  // namespace gs

// Where along the link axis a contact's foot lies: the distance classes that the solvers report
// as result codes 1, 2, ... and the "no foot" length.
#pragma once

#include "hand/hand.h"

namespace gs {

constexpr double kNoFoot = 1000.0;  // foot length (mm) when there is none; beyond every class

// Upper bounds (mm) of classes 1..count; a foot beyond the last bound is class count + 1.
struct FootBounds {
  int count;
  double upper[4];
};

// Used by: link-cylinder side, the rim link pick (FinLinkCircleContact1), link-vertex, and the
// sphere's reach from the joint axis (SphereContability).
constexpr FootBounds kFootLink4 = {3, {lFin, lFin + aFin, 2.0 * lFin}};
// Used by: link-edge, and through LinkFootClass link-sphere, link-point and the rim link run.
constexpr FootBounds kFootLink5 = {4, {lFin, lFin + aFin, 2.0 * lFin, 2.0 * lFin + aFin}};
// Used by: the link's tangency with the cone surface (two links and the tip radius in one class).
constexpr FootBounds kFootCone = {3, {lFin, lFin + aFin, 2.0 * lFin + aFin}};

// Class of the foot L under the bounds b (a NaN lands beyond the last bound).
int FootClass(double L, const FootBounds& b);

}  // namespace gs

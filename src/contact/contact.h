// Curved-work contact: sphere, point, cylinder, cone, and the fingertip against
// one cuboid edge or face. Every solver works in the link frame: the link turns
// about z and runs from the origin to lFin*(cos q, sin q, 0).
// Result codes: 0 no solution, 1 contact on the finger element, 2+ beyond the link.
#pragma once

#include "contact/cone.h"
#include "contact/cylinder.h"
#include "contact/point.h"
#include "contact/sphere.h"
#include "contact/tip_edge_face.h"

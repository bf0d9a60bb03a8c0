// Curved-work contact: sphere, point, cylinder, cone, and the fingertip against
// one cuboid edge or face. Every solver works in the link frame: the link turns
// about z and runs from the origin to lFin*(cos q, sin q, 0).
// Result codes: 0 no solution, 1 contact on the finger element, 2+ beyond the link.
//
// What each header holds:
//   sphere.h         FingerSphereContact (the sphere's dispatcher), SphereContability,
//                    FinLinkSphereContact (link body), TipSphereCont (fingertip)
//   point.h          FinLinkPointContact, TipPointContact: the cone's apex
//   cylinder.h       FingerCylinderContact (side, rims, end disks), FinLinkCylinderContact,
//                    TipCylinderCont, and the rules CylAdmit, CylRimChoice
//   cone.h           FingerConeContact (apex, surface, rim, disk), LinkConeContability,
//                    FinLinkConeContact, FinTipConeContact, TipConeRootWalk
//   tip_edge_face.h  EdgeStartAngle, TipEdgeCont, TipFaceCont: fingertip against a cuboid
//                    edge or face
//   first_touch.h    TouchOrder, FirstTouchAdmit: the rule by which the cylinder and the cone
//                    choose among their cases (the first touch wins)
//   ball_sweep.h     BallSweep: the ball at the end of the straight finger beyond a link
// The rims and disks are in circle/circle.h, the cuboid's search in cuboid/cuboid.h.
#pragma once

#include "contact/ball_sweep.h"
#include "contact/cone.h"
#include "contact/cylinder.h"
#include "contact/first_touch.h"
#include "contact/point.h"
#include "contact/sphere.h"
#include "contact/tip_edge_face.h"

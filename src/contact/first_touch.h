// The rule that chooses among the cases of one step of the cylinder and the cone: the
// element's first touch wins.
#pragma once
#include "geom/geom.h"

namespace gs {

// rad: a candidate this far below the start angle is still a touch at the start; further
// down the link could only reach it by opening, and it is no first touch.
constexpr double kOpeningTol = 1e-5;

// The current choice of a step.
struct TouchPick {
  int sol = 0;         // 0 nothing yet, 1 a contact, 2+ a position beyond the link
  double qc = PI2;     // its angle
  bool exact = false;  // a touch of the element itself (see FirstTouchAdmit)
};

// Does a candidate (code, q) replace the pick? exact: the candidate is a touch of the
// turning element (the link body with its foot on the link, or the ball at the link's end:
// the fingertip, or the next joint on a link that is not the last). Such touches compete by
// angle: the smallest wins, equal angles keep the earlier case. Positions beyond the link
// that are no such touch stand in only while no exact touch is found, again the smaller
// angle. Angles at or below -pi/2, above pi or below the start angle q0 are never taken.
bool FirstTouchAdmit(const TouchPick& pick, int code, double q, bool exact, double q0);

}  // namespace gs

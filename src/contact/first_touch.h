// The rule that chooses among the cases of one step of the cylinder and the cone: the
// element's first touch wins.
#pragma once
#include "geom/geom.h"

namespace gs {

// rad: a candidate this far below the start angle is still a touch at the start, met first
// when closing.
constexpr double kOpeningTol = 1e-5;

// The current choice of a step.
struct TouchPick {
  int sol = 0;         // 0 nothing yet, 1 a contact, 2+ a position beyond the link
  double qc = PI2;     // its angle
  bool exact = false;  // a touch of the element itself (see FirstTouchAdmit)
};

// Where the angle q comes in the order the link meets things from its start angle q0:
// closing first (q - q0), then what only opening reaches, the nearest first.
double TouchOrder(double q, double q0);

// Does a candidate (code, q) replace the pick? exact: the candidate is a touch of what the
// joint turns (the link body with its foot on the link, the fingertip on the last link, the
// straight finger beyond any other link). Such touches compete by TouchOrder: the first met
// wins, equal angles keep the earlier case. Other positions beyond the link stand in only
// while no exact touch is found, again the first met. Angles at or below -pi/2 or above pi
// are never taken.
bool FirstTouchAdmit(const TouchPick& pick, int code, double q, bool exact, double q0);

}  // namespace gs

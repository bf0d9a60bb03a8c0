// Tolerances of the curved-work and fingertip solvers (the cuboid's vertex and edge solvers
// share the angle snap).
#pragma once

#include "equations/tolerances.h"

namespace gs {

// rad: a root this close to 0 is 0, so that an element touched at the start angle passes the
// "not negative" test. Coarser would move the angle off its contact point (50 mm x 1e-5 rad is
// already 5e-4 mm).
constexpr double kZeroAngle = 1e-9;

// Cone surface: tan q of a tangency root not found, shown in the trace.
constexpr double kNoTangent = 1000.0;

// Cylinder side surface.
constexpr double kCylZeroQ = 1e-5;  // rad: roots this close to 0 count as 0
constexpr double kCylFlat = 1e-6;   // |m2.z| below: work axis parallel to the link plane
constexpr double kTipGraze = 1e-7;  // mm: a fingertip this close to a side line grazes it

// Newton polish of a fingertip-to-edge root on the unsquared equation.
constexpr double kTipPolishDone = 1e-13;  // residual relative to the coefficient scale
constexpr double kTipDoubleRoot = 1e-9;   // |slope| below: a double root, Newton would wander
constexpr double kTipPolishCap = 0.1;     // rad: a larger step leaves the root's basin

// mm: a fingertip centre found this close to its circle (|X| = lFin, z = 0) is on it; farther
// off, the face solver puts it back. Far below kContactAccuracy.
constexpr double kTipOnCircle = 1e-9;

}  // namespace gs

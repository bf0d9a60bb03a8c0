// Tolerances of the equation solvers, and the values every solver shares: the contact
// accuracy and the two "no angle" values. The coefficients come from lengths in mm, so their
// zeros are absolute.
#pragma once

#include "geom/geom.h"

namespace gs {

// mm: how well every contact point lies on both surfaces, and so how deep an element must lie
// in the work before it counts as inside it (work/overlap.h). The closed forms do far better;
// the rim searches stop at residuals of 1e-7 on terms of 100 mm, which leaves a point good to
// about 1e-6 mm: 1e-5 mm holds for every solver with room to spare.
constexpr double kContactAccuracy = 1e-5;

// "No angle", the joint angle (rad) a solver reports when it has none. Two values, because the
// solvers' traces and result lines print them: the cuboid search and the fingertip-edge solver
// show 1000.0, far outside [-pi, pi] so that it loses every "smallest angle" comparison; the
// sphere, cylinder, cone and fingertip-face solvers show a whole turn, which their first-touch
// order ranks after every angle a step can reach.
constexpr double kNoAngle = 1000.0;
constexpr double kNoAngleCurved = PI2;

// ---- polynomials
constexpr double kPolyZero = 1e-7;  // a constant term this small: 0 is a root, divide it out
// |q| * ratio < p^2: q is rounding next to the shift p, the cubic is a perfect cube; and
// p^3 > ratio * |r|: the shifted cubic's constant term is lost against p.
constexpr double kCubeRatio = 710000.0;
constexpr double kCubicDoubleRoot = 1.4e-5;      // |D| below: the cubic has a double root
constexpr double kResolventDoubleRoot = 1.4e-6;  // |D| below: the resolvent's D is 0
// D below (with y under h): the one real resolvent root is nearly double; the other estimate
// p - t/2 is the better conditioned one.
constexpr double kResolventNearDouble = 2.24e-5;
// A difference times this at least its scale: the quartic's factor pair is taken from it, not
// from the better conditioned other pair.
constexpr double kApartRatio = 10000.0;
constexpr double kPolishStep = 0.0001;    // finite-difference step of PolishRoot (in x)
constexpr double kPolishStepCap = 0.01;   // largest correction per PolishRoot step
constexpr double kPolishResidual = 1e-7;  // |P(x)| at or below: the root is polished

// ---- trigonometric equations
constexpr double kTrigZero = 1e-7;      // a coefficient (or sum of them) this small counts as 0
constexpr double kTrigDiscZero = 1e-7;  // a discriminant above -this is rounding of 0
// cos or sin beyond +-this is no angle; between 1 and this it is clamped to 1.
constexpr double kUnitBeyond = 1.0000001;
constexpr double kSquareSlack = 1e-7;  // cos^2 down to -this is rounding of 0
constexpr double kTangency = 1e-7;     // |C| this close to |(A, B)|: A cos + B sin + C touches
// Newton on the angle: residual relative to the coefficient scale at which it stops, and up to
// which its end point is a solution.
constexpr double kAngleDone = 1e-15;
constexpr double kAngleSolves = 1e-10;
constexpr double kQuarticResidual = 1e-8;  // a cosine root with a larger residual is polished
constexpr double kAngleResidual = 1e-8;    // relative residual up to which an angle solves
constexpr double kSameAngle = 1e-8;        // rad: two solutions this close are one
constexpr double kNearAngle = 1e-6;        // rad: a candidate this close repeats a found one
constexpr double kOffPole = 1e-3;          // rad: a start moved off a divided-out solution

}  // namespace gs

// A ball of radius aFin at a distance `reach` along the link, swept as the joint closes: the
// ball at the end of the straight finger beyond a link that is not the last. Found in closed
// form, feature by feature, where the solid has one (the box; the cylinder's and the cone's
// side, disks and apex), else by a search on the exact distance of the ball's centre from
// the solid (a rim that may be touched first).
#pragma once
#include "geom/geom.h"

namespace gs {

// The solid in the link frame: a cylinder (cone = false) or a cone (cone = true) with base
// centre RWG, axis = third column of EWG, base radius a and height h; or, with box, the
// cuboid with centre RWG, edges along the columns of EWG and half edges half.
struct SweptSolid {
  Vec3 RWG;
  Mat3 EWG;
  double a, h;
  bool cone;
  bool box = false;
  Vec3 half{};
};

// First angle in [q0, qEnd] (qEnd <= pi) at which the ball touches the solid: 1 with qc, RC
// (on the solid), NF (from the ball's centre towards RC), NW = -NF and the element touched
// ('F' side or conical surface, 'C' rim, 'D' end disk, 'P' apex; for the box 'F' face, 'E'
// edge, 'P' vertex); 0 when it does not touch
// by qEnd, or already lies in the solid at q0.
int BallSweep(const SweptSolid& s, double reach, double q0, double qEnd, double& qc, Vec3& RC,
              Vec3& NF, Vec3& NW, char& element);

// The closed forms (on at start); off, every solid goes by the search on the distance (the
// benchmarks' and the tests' reference).
void set_BallClosedForm(bool on);
bool ball_ClosedForm();

}  // namespace gs

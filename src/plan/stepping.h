// Grasp planner, upper floor: the stepping that the keyboard calls, above the solvers.
#pragma once

#include "geom/geom.h"

namespace gs {

// A key of mode 'A': 's' advances to the next link in the order (1,1) (1,2) (2,2) (2,3)
// (3,2) (3,3) and computes it; any key sets sgnCALEnd. Does nothing but redraw while a
// first joint lies inside the work (sgnInter0 'N').
void step_Grasp(unsigned char key);
// Link (nFIN, mFIN) at the angles q against the work WORK1 at (rwG, EwG): builds the link
// frame, runs the work's solver and stores the result. qOut = q with the contact angle in
// slot mFIN; RC, NF, NW in the link frame. Returns the solver's code: 0 none (qqf keeps
// q[mFIN], nothing stored), 1 a contact (stored, drawn, counted), 2+ beyond the link
// (stored, not drawn).
int FinWrkContact(double* q, char WORK1, const Vec3& rwG, const Mat3& EwG, double* qOut,
                  Vec3& RC, Vec3& NF, Vec3& NW);

// Observer of every computing step, for the batch tool and the tests. It runs after
// the driver has stored the step's result (or decided to store nothing).
struct StepResult {
  int n, m;
  char sgnLT;
  double q0, qc;
  int sol;
  Vec3 JM;
  Mat3 Efm;
  Vec3 RC, NF, NW;
  bool start_overlap;  // the element lay in the work at q0 (sgnInWork0)
};
using StepHook = void (*)(const StepResult& r);
void set_StepHook(StepHook fn);

}  // namespace gs

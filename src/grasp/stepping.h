// Grasp planner, upper floor: the stepping that the keyboard calls, above the solvers.
#pragma once

#include "geom/geom.h"

namespace gs {

// One 's' in mode 'A': advance the stepping and compute.
void step_Grasp(unsigned char key);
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
};
using StepHook = void (*)(const StepResult& r);
void set_StepHook(StepHook fn);

}  // namespace gs

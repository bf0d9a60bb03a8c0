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
int FinWrkContact(double* q, char WORK1, const Vec3& rwG, const Mat3& EwG, double* qOut, Vec3& RC,
                  Vec3& NF, Vec3& NW);

// One computing press of 's': what the driver reported and the contact record after it. The
// one step record of the program: the hook, the batch document, the sweep rows and Python
// all read this.
struct StepResult {
  int n, m;       // finger, link
  char sgnLT;     // 'L' link body, 'T' fingertip
  double q0, qc;  // link angle before the step, solver's angle (meaningful when sol != 0)
  int sol;        // 0 no angle, 1 contact, 2.. an angle whose touching point is beyond the link
  Vec3 JM;        // link frame: origin (mm) and attitude in the base frame
  Mat3 Efm;
  Vec3 RC, NF, NW;     // contact point (mm), finger and work normals, link frame
  Vec3 CPNTA, NWA;     // contact point (mm) and work normal in the base frame, as stored
  char sgnCONTDraw;    // 'y' drawn and counted, 'n' not
  int ContPair[4];     // finger element, work element (characters), element index, code
  char CShape;         // cylinder and cone: shape reached ('N', 'F', 'C', 'D', 'L')
  bool start_overlap;  // the link's element already lay in the work at q0 (sgnInWork0)
};
// The link's angle after the step: the solver's angle, or the start angle when there is none.
inline double step_Angle(const StepResult& s) {
  return s.sol != 0 ? s.qc : s.q0;
}
// Observer of every computing step, for the batch tool and the tests. It runs after
// the driver has stored the step's result (or decided to store nothing).
using StepHook = void (*)(const StepResult& r);
void set_StepHook(StepHook fn);

}  // namespace gs

// Records of the interactive shell: mode, view, hand selection, joint angles.
// Tables indexed by finger n or link m have four slots; slot 0 is left empty.
// start_Model sets every start value; reset_Grasp clears the results of a grasp
// (nFIN, mFIN, sgnCALEnd, cntCONTACT, qqf back to qq0). Below, each group names the
// routines that write it after that.
#pragma once

#include "base/config.h"

namespace gs {

struct ModeState {
  // written by the keyboard's mode keys
  char sgnCAL;  // mode: 'H' hand, 'W' work, 'M' work pose, 'J' initial angle, 'A' grasp, 'I' view
  // written by step_Grasp and FinWrkContact; the 'A' key sets sgnCALEnd to 'N'; sgnLT is
  // also set by FingerCylinderContact and FingerCuboidContact2 (to the same value)
  char sgnCALEnd;  // 'N' links left to compute, 'Y' all computed
  int nFIN;        // finger being computed, 0 before the first step, then 1..3
  int mFIN;        // link being computed, 0 before the first step, then 1..3
  char sgnLT;      // 'L' link body, 'T' fingertip; '\0' until the first step
  int cntCONTACT;  // links whose computation ended with result 1 (FinWrkContact), 0..6
  // written by Inter, called by set_Work after every work or pose change
  char sgnInter0;  // 'Y' grasp may be computed, 'N' a first joint lies inside the work
  // written by the keyboard in mode 'J' (keys '2', '3')
  int nFinJ;  // finger (2 or 3) that mode 'J' changes; 0 until chosen
};

// written by the keyboard in mode 'I'; nothing resets it
struct ViewState {
  double p, q, r;     // scene rotations about X, Y, Z (degrees)
  double tX, tY, tZ;  // translation after the rotations (drawing units, 50 mm each)
};

struct HandSelection {
  char HandType;  // '1'..'4'; written by the keyboard in mode 'H'
  char HAND[3];   // "F" + type digit, written once at start
};

// Indexed [n][m]: finger n = 1..3, joint m = 1..NJ[n] (the thumb has two); slot 0 unused.
struct JointAngles {
  // written by the keyboard in mode 'J' (qq0[2][1], qq0[3][1]); set_Hand zeroes
  // qq0[n][1..2]
  double qq0[4][4];  // initial joint angles qq0[n][m] (rad)
  // written by reset_Grasp (copy of qq0), the keyboard in mode 'J', FinWrkContact (the
  // contact angle, or the start angle when there is none), and during a search by the
  // solvers that show their trial angles (sphere and cone traces, circle Newton, cylinder,
  // cone and cuboid dispatchers)
  double qqf[4][4];  // displayed angles; the stepping writes contact angles here (rad)
};

extern thread_local GS_CONSTINIT ModeState Mode;
extern thread_local GS_CONSTINIT ViewState View;
extern thread_local GS_CONSTINIT HandSelection Sel;
extern thread_local GS_CONSTINIT JointAngles Ang;

}  // namespace gs

// Records of the interactive shell: mode, view, hand selection, joint angles.
// Tables indexed by finger n or link m have four slots; slot 0 is left empty.
#pragma once

namespace gs {

struct ModeState {
  char sgnCAL;      // mode: 'H' hand, 'W' work, 'M' work pose, 'J' initial angle, 'A' grasp, 'I' view
  char sgnCALEnd;   // 'N' links left to compute, 'Y' all computed (written by the stepping)
  int nFIN;         // finger being computed, 0 before the first step, then 1..3
  int mFIN;         // link being computed, 0 before the first step, then 1..3
  char sgnLT;       // 'L' link body, 'T' fingertip; '\0' until the first step
  int cntCONTACT;   // links whose computation ended with result 1
  char sgnInter0;   // 'Y' grasp may be computed, 'N' a first joint lies inside the work
  int nFinJ;        // finger (2 or 3) that mode 'J' changes; 0 until chosen
};

struct ViewState {
  double p, q, r;     // scene rotations about X, Y, Z (degrees)
  double tX, tY, tZ;  // translation after the rotations
};

struct HandSelection {
  char HandType;  // '1'..'4'
  char HAND[3];   // "F" + type digit, written once at start
};

struct JointAngles {
  double qq0[4][4];  // initial joint angles qq0[n][m] (rad)
  double qqf[4][4];  // displayed angles; the stepping writes contact angles here (rad)
};

extern thread_local ModeState Mode;
extern thread_local ViewState View;
extern thread_local HandSelection Sel;
extern thread_local JointAngles Ang;

}  // namespace gs

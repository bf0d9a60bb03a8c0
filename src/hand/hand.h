// Hand model: the four hand types, finger geometry and finger kinematics.
#pragma once

#include "geom/geom.h"

namespace gs {

constexpr double lFin = 50.0;  // length of the last two links of every finger (mm)
constexpr double aFin = 5.0;   // link and fingertip radius (mm)
constexpr double aJnt = 5.0;   // thumb base-to-first-joint offset; drawn joint drum radius (mm)
constexpr double lJnt = 15.0;  // drawn joint drum length (mm)

// Indexed by finger n = 1..3 (slot 0 unused) and point or joint k.
// written by set_Hand (start-up and the keyboard in mode 'H'); ER and LV through set_Finger
struct HandRecord {
  int NJ[4]{};    // joints per finger: 2, 3, 3
  Vec3 JH[4][5];  // home positions in the base frame: base, joints, fingertip (mm)
  Mat3 EH[4][4];  // home orientations: base, joint frames at zero angle
  Mat3 ER[4][4];  // joint frame k relative to link frame k-1 at zero angles (k = 1..NJ)
  Vec3 LV[4][5];  // point k-1 -> point k in link frame k-1 (k = 1..NJ+1) (mm)
};

// Pose of the finger evaluated last: index k = 0 base, 1..NJ joints, NJ+1 fingertip.
// written by FinPose (through set_LinkFrame at every step, and the renderer per finger)
// and set_Finger
struct FingerPose {
  Vec3 J[5];   // base, joints, fingertip in the base frame (mm)
  Mat3 E[4];   // link frame k after turning by its angle
  Mat3 EJ[4];  // joint frame k before turning by its own angle
};

extern thread_local GS_CONSTINIT HandRecord Hand;
extern thread_local GS_CONSTINIT FingerPose Pose;

// ---- hand set-up and finger kinematics (each returns 1)
// Home positions and orientations of hand type '1'..'4' (narrow or broad palm, QPP or RPP
// fingers; other characters as a broad palm), the derived link geometry, and
// qq0[n][1..2] = 0.
int set_Hand(char type);
// ER and LV of finger n from its nj + 1 home frames R and nj + 2 points P; Pose = home.
int set_Finger(int n, int nj, const Vec3* P, const Mat3* R);
// Pose of finger n at the angles q (frames turned one after the other).
int FinPose(int n, int nj, const double* q);  // q[1..nj]
int FinPoseF(int n);                          // at qqf[n]
// Which element of link m of finger n meets the work: 'L' the body of the link before the last,
// 'T' the last link with its fingertip, 0 any other link.
char LinkOrTip(int n, int m);

// Where the foot of a contact normal at distance L along the link axis lies:
// -1 behind the joint, 1 on the link, 2..5 the distance classes beyond it
// (up to lFin + aFin, 2 lFin, 2 lFin + aFin, further).
int LinkFootClass(double L);

}  // namespace gs

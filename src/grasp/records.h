// Grasp planner, lower floor: the link frame, the work in the link frame and the
// contact record, which the solvers write and read.
#pragma once

#include "geom/geom.h"

namespace gs {

// Frame of joint m of the current finger: the link turns about its z axis and runs along
// its x axis at zero angle.
// written by set_LinkFrame (called by set_WorkG at every step of FinWrkContact)
struct LinkFrame {
  Vec3 JM;    // origin in the base frame (mm)
  Mat3 Efm;   // attitude in the base frame
  Mat3 IEfm;  // transpose of Efm
};

// The work expressed in the current link frame.
struct WorkInLink {
  // written by FinWrkContact through set_WorkG, at every step
  Vec3 RWG;  // work origin (mm)
  Mat3 EWG;  // work attitude: columns are the work axes
  // written by set_CuboidG (set_WorkG calls it for the cuboid); same order as the
  // work-frame tables of WorkState
  Vec3 WPNTG[8];       // vertices 0..7 (mm)
  Vec3 WEDGEG[12][2];  // edges 0..11, two end points each (mm)
  Vec3 WFACEG[6][4];   // faces 0..5, four corners each (mm)
  Vec3 WNORMG[6];      // outward unit normals of the faces
  // written by FingerCuboidContact2
  char sgnWPNTC[8]{};  // per vertex: 'y' in the slab |z| <= aFin the link sweeps, 'n' not
};

// Results of the stepping, indexed [n][m] like qqf: finger n = 1..3, link m = 1..NJ[n];
// slot 0 unused. start_Model sets the draw flags and shapes to 'n' and 'N' and the element
// pairs to 'N' 'N'; reset_Grasp clears draw flags, start flags, points and normals and keeps
// the rest.
struct ContactRecord {
  // written by FinWrkContact ('y' result 1, 'n' beyond the link, left alone without a
  // solution), and by the cylinder, cone and cuboid dispatchers while they show candidates
  char sgnCONTDraw[4][4]{};  // 'y' drawn, 'n' not
  // written by FinWrkContact for every result 1 or more, and by store_Contact, which the
  // cylinder, cone and cuboid dispatchers call to show a candidate
  Vec3 CPNTA[4][4];  // contact point, base frame (mm)
  Vec3 NWA[4][4];    // outward unit normal of the work at it, base frame
  // written by the sphere, cylinder, cone and cuboid dispatchers. [0] finger element: 'L'
  // link body, 'T' fingertip, lower case a position beyond the link; [1] work element: 'S'
  // sphere, 'F' face or surface, 'E' edge, 'P' vertex or apex, 'C' rim, 'D' disk, lower
  // case beyond the link; [2] cuboid element index (edge, vertex, face), else 0 or 1;
  // [3] result code. 'N' in [0] and [1]: no element pair yet.
  int ContPair[4][4][4]{};  // finger element, work element, element index, result
  // written by the cylinder and cone dispatchers; 'N' none
  char CShape[4][4]{};  // cylinder and cone: shape of the work element reached
  // written by FinWrkContact at every step; 'n' from start_Model and reset_Grasp
  char sgnInWork0[4][4]{};  // 'y' the link's element lay in the work at its start angle
};

extern thread_local GS_CONSTINIT LinkFrame Link;
extern thread_local GS_CONSTINIT WorkInLink WLink;
extern thread_local GS_CONSTINIT ContactRecord Cont;

// ---- link frame and the work in it (each returns 1)
// Link frame of joint m of finger n at the angles q[1..NJ]: fills Link (and Pose).
int set_LinkFrame(int n, int m, const double* q);
// The same, then the work pose (rwG, EwG) in that frame into RWG, EWG; for the cuboid
// ('4') also its tables through set_CuboidG.
int set_WorkG(int n, int m, char WORK1, const double* q, const Vec3& rwG, const Mat3& EwG,
              Vec3& RWG, Mat3& EWG);
// The cuboid's base-frame tables (WPNTA, ...) in the frame (JM, Efm): fills WLink.
int set_CuboidG(const Vec3& JM, const Mat3& Efm);

// ---- contact record
// Contact point RC and work normal NW of link (n, m), given in the current link frame,
// into CPNTA and NWA in the base frame, then a redraw. NF is not kept.
void store_Contact(int n, int m, const Vec3& RC, const Vec3& NF, const Vec3& NW);

}  // namespace gs

// Grasp planner, lower floor: the link frame, the work in the link frame and the
// contact record, which the solvers write and read.
#pragma once

#include "geom/geom.h"

namespace gs {

// Frame of joint m of the current finger (written by set_LinkFrame).
struct LinkFrame {
  Vec3 JM;    // origin in the base frame
  Mat3 Efm;   // attitude in the base frame
  Mat3 IEfm;  // transpose of Efm
};

// The work expressed in the current link frame (written by set_WorkG, set_CuboidG).
struct WorkInLink {
  Vec3 RWG;
  Mat3 EWG;
  Vec3 WPNTG[8];
  Vec3 WEDGEG[12][2];
  Vec3 WFACEG[6][4];
  Vec3 WNORMG[6];
  char sgnWPNTC[8];  // per-vertex flag, filled by the cuboid solver
};

struct ContactRecord {
  char sgnCONTDraw[4][4];  // 'y' drawn, 'n' not
  Vec3 CPNTA[4][4];        // contact point, base frame
  Vec3 NWA[4][4];          // work normal, base frame
  int ContPair[4][4][4];   // finger element, work element, element index, result
  char CShape[4][4];       // cylinder and cone: shape of the work element reached
};

extern thread_local LinkFrame Link;
extern thread_local WorkInLink WLink;
extern thread_local ContactRecord Cont;

int set_LinkFrame(int n, int m, const double* q);
int set_WorkG(int n, int m, char WORK1, const double* q, const Vec3& rwG, const Mat3& EwG,
              Vec3& RWG, Mat3& EWG);
int set_CuboidG(const Vec3& JM, const Mat3& Efm);

void store_Contact(int n, int m, const Vec3& RC, const Vec3& NF, const Vec3& NW);

}  // namespace gs

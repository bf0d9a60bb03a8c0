/*
 * Tests one point for each of the three fingers against the work and stops at the first that lies
 * inside. The answer is 'N' for a hit and 'Y' when all are clear; it is returned and also kept in
 * Mode.sgnInter0. An unlisted work type counts as clear.
 */
#include <cmath>

#include "base/console.h"
#include "geom/print.h"
#include "base/state.h"
#include "hand/hand.h"
#include "work/overlap.h"
#include "work/work.h"

namespace gs {

// Is a point on the work-facing surface of some finger's first joint inside the work?
char Inter(char WORK1, const Vec3& rwG, const Mat3& EwG) {
  char sgnI = 'Y';
  int intJ = 0;
  if (trcWork > 0 && WORK1 == '2') {
    con_printf("\n円筒");
    prtVec(rwG);
    con_printf("  mW[]=(%6.3f %6.3f %6.3f)", EwG.m[0][2], EwG.m[1][2], EwG.m[2][2]);
  }
  for (int n = 1; n <= 3; n++) {
    Vec3 P = Hand.JH[n][1];
    P.y += aFin;
    // Into the work's own frame, so the cases below can compare plain coordinates; the sphere
    // needs only the distance.
    Vec3 RJ = MatTVec(EwG, VecSub(P, rwG));
    bool inside = false;
    switch (WORK1) {
      case '1':
        inside = VecDist(P, rwG) < Work.aSph;
        break;
      case '2': {
        if (trcWork > 0) {
          con_printf(n == 1 ? "\n  J10[] =" : "\n  J20[]=");
          prtVec(P);
          con_printf("  aFin=%5.2f", aFin);
          con_printf("\n  RJ[] =");
          prtVec(RJ);
          con_printf("  hCyl=%5.2f", Work.hCyl);
        }
        // Strict bounds: a point exactly on an end plane or the side counts as outside.
        if (0.0 < RJ.z && RJ.z < Work.hCyl) {
          double r = std::sqrt(RJ.x * RJ.x + RJ.y * RJ.y);
          if (trcWork > 0) con_printf("\n  |R(x,y)|=%6.3f aCyl=%5.2f", r, Work.aCyl);
          inside = r < Work.aCyl;
        }
        break;
      }
      case '3':
        if (0.0 < RJ.z && RJ.z < Work.hCone) {
          double r = std::sqrt(RJ.x * RJ.x + RJ.y * RJ.y);
          // The radius shrinks linearly to the apex: with hCone 100 and tan(alpha) 0.5, at z = 40
          // it is 30.
          inside = r < (Work.hCone - RJ.z) * std::tan(Work.alpha);
        }
        break;
      case '4':
        inside = -Work.aCub / 2 < RJ.x && RJ.x < Work.aCub / 2 && -Work.bCub / 2 < RJ.y &&
                 RJ.y < Work.bCub / 2 && -Work.cCub / 2 < RJ.z && RJ.z < Work.cCub / 2;
        break;
      case '5':
        // Without a mesh hook set this is false, so the result stays 'Y'.
        inside = MeshPointInside(RJ);
        break;
    }
    if (inside) {
      sgnI = 'N';
      intJ = n;
      break;
    }
  }
  if (trcWork > 0) con_printf("\nInter() sgnI=%c intJ=%d", sgnI, intJ);
  Mode.sgnInter0 = sgnI;
  return sgnI;
}

}  // namespace gs

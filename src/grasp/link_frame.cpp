/*
 * Places a link's frame from the joint angles and expresses the work in it, leaving the results in
 * the per-thread records Link and WLink.
 */
#include "base/state.h"
#include "grasp/records.h"
#include "hand/hand.h"
#include "work/work.h"

namespace gs {

thread_local GS_CONSTINIT LinkFrame Link;
thread_local GS_CONSTINIT WorkInLink WLink;

int set_LinkFrame(int n, int m, const double* q) {
  FinPose(n, Hand.NJ[n], q);
  Link.JM = Pose.J[m];
  Link.Efm = Pose.EJ[m];
  Link.IEfm = MatTrans(Link.Efm);
  return 1;
}

int set_WorkG(int n, int m, char WORK1, const double* q, const Vec3& rwG, const Mat3& EwG,
              Vec3& RWG, Mat3& EWG) {
  // Must come first: the lines below read the Link it fills.
  set_LinkFrame(n, m, q);
  RWG = MatVec(Link.IEfm, VecSub(rwG, Link.JM));
  EWG = MatMul(Link.IEfm, EwG);
  // For other work codes WLink keeps its earlier contents.
  if (WORK1 == '4') set_CuboidG(Link.JM, Link.Efm);
  return 1;
}

int set_CuboidG(const Vec3& JM, const Mat3& Efm) {
  const Mat3 IE = MatTrans(Efm);
  auto toG = [&](const Vec3& p) { return MatVec(IE, VecSub(p, JM)); };
  MapCuboidPoints(Work.WPNTA, Work.WEDGEA, Work.WFACEA, WLink.WPNTG, WLink.WEDGEG, WLink.WFACEG,
                  toG);
  // Normals are directions, so they are rotated without the origin shift.
  for (int k = 0; k < 6; k++) WLink.WNORMG[k] = MatVec(IE, Work.WNORMA[k]);
  return 1;
}

}  // namespace gs

/*
 * Computes residuals that vanish where the link's side or the fingertip sphere touches a circle,
 * all in the link frame. The pm versions turn angles into cosines and sines for the cs versions,
 * which compare a finger point with a circle point. Each call overwrites the output vectors, so a
 * search must save its best ones.
 */
#include <cmath>

#include "circle/circle.h"
#include "hand/hand.h"

namespace gs {

// Counted per thread, and only in the cs versions, so a pm call is not counted twice.
thread_local GS_CONSTINIT long cntCircleErr = 0;

namespace {
// Point, radial and tangent unit vectors of the circle at the angle with cos c, sin s.
GS_INLINE void CirclePoint(double c, double s, double aw, const Vec3& RWG, const Mat3& EWG,
                           Vec3& RW, Vec3& PW, Vec3& TW) {
  const Vec3 u = MatCol(EWG, 0), v = MatCol(EWG, 1);
  PW = VecAdd(VecScale(c, u), VecScale(s, v));
  // The derivative of PW by the angle: at angle 0, PW is u and TW is v.
  TW = VecAdd(VecScale(-s, u), VecScale(c, v));
  RW = VecAdd(RWG, VecScale(aw, PW));
}
}  // namespace

double CircleContactErr4(const double cs[3][2], double L, double aw, const Vec3& RWG,
                         const Mat3& EWG, Vec3& RF, Vec3& NF, Vec3& RW, Vec3& PW, Vec3& TW,
                         double PNErr[4]) {
  cntCircleErr++;
  const double cq = cs[0][0], sq = cs[0][1], cf = cs[1][0], sf = cs[1][1];
  // Unit normal square to the link axis; phi = 0 keeps it in the link plane, and q = phi = 0 gives
  // (0, 1, 0).
  NF = {-sq * cf, cq * cf, sf};
  RF = VecAdd({L * cq, L * sq, 0.0}, VecScale(aFin, NF));
  CirclePoint(cs[2][0], cs[2][1], aw, RWG, EWG, RW, PW, TW);
  const Vec3 d = VecSub(RW, RF);
  PNErr[0] = d.x;
  PNErr[1] = d.y;
  PNErr[2] = d.z;
  PNErr[3] = VecDot(TW, NF);  // the rim runs along the link surface there
  return std::fabs(PNErr[0]) + std::fabs(PNErr[1]) + std::fabs(PNErr[2]) + std::fabs(PNErr[3]);
}

double CircleContactErr4(const double pm[4], double aw, const Vec3& RWG, const Mat3& EWG, Vec3& RF,
                         Vec3& NF, Vec3& RW, Vec3& PW, Vec3& TW, double PNErr[4]) {
  // pm[1] is the length L, so phi and theta come from pm[2] and pm[3].
  const double cs[3][2] = {{std::cos(pm[0]), std::sin(pm[0])},
                           {std::cos(pm[2]), std::sin(pm[2])},
                           {std::cos(pm[3]), std::sin(pm[3])}};
  return CircleContactErr4(cs, pm[1], aw, RWG, EWG, RF, NF, RW, PW, TW, PNErr);
}

double TipCircleContactErr2(const double cs[2][2], double aw, const Vec3& RWG, const Mat3& EWG,
                            Vec3& RF, Vec3& NF, Vec3& RW, Vec3& NW, Vec3& TW, double PNErr[2]) {
  cntCircleErr++;
  RF = {lFin * cs[0][0], lFin * cs[0][1], 0.0};
  Vec3 PW;
  CirclePoint(cs[1][0], cs[1][1], aw, RWG, EWG, RW, PW, TW);
  const Vec3 d = VecSub(RW, RF);
  NF = VecUnit(d);
  NW = VecNeg(NF);
  // Signed: a rim point 1 inside the sphere gives -1, 1 outside gives +1.
  PNErr[0] = VecNorm(d) - aFin;
  PNErr[1] = VecDot(d, TW);  // touching, not cutting, the sphere
  return std::fabs(PNErr[0]) + std::fabs(PNErr[1]);
}

double TipCircleContactErr2(const double pm[2], double aw, const Vec3& RWG, const Mat3& EWG,
                            Vec3& RF, Vec3& NF, Vec3& RW, Vec3& NW, Vec3& TW, double PNErr[2]) {
  const double cs[2][2] = {{std::cos(pm[0]), std::sin(pm[0])}, {std::cos(pm[1]), std::sin(pm[1])}};
  return TipCircleContactErr2(cs, aw, RWG, EWG, RF, NF, RW, NW, TW, PNErr);
}

}  // namespace gs

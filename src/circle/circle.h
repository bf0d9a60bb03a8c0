// Circle-edge contact: the circular rims and end disks of cylinder and cone,
// by Newton iteration with a finite-difference Jacobian. The circle (centre RWG,
// radius aw) lies in the plane of the first two columns of EWG, in the link frame.
#pragma once
#include "geom/geom.h"

namespace gs {

// Error evaluations of both functions below since start; tests and the benchmark
// read it to count the work of a search.
extern thread_local GS_CONSTINIT long cntCircleErr;

// ---- error functions (both return CErr, the sum of |PNErr|, 0 exactly at a contact)
// pm = [q, L, phi, theta]: a point of the link surface against a point of the circle.
double CircleContactErr4(const double pm[4], double aw, const Vec3& RWG, const Mat3& EWG, Vec3& RF,
                         Vec3& NF, Vec3& RW, Vec3& PW, Vec3& TW, double PNErr[4]);
// pm = [q, theta]: the fingertip sphere against a point of the circle.
double TipCircleContactErr2(const double pm[2], double aw, const Vec3& RWG, const Mat3& EWG,
                            Vec3& RF, Vec3& NF, Vec3& RW, Vec3& NW, Vec3& TW, double PNErr[2]);

// The same with the cosines and sines of the angles given: cs = {cos, sin} of q, phi,
// theta (link) or of q, theta (tip). A Jacobian then recomputes only the angle it moves;
// the values agree bit for bit with the functions above, and each call counts as one.
double CircleContactErr4(const double cs[3][2], double L, double aw, const Vec3& RWG,
                         const Mat3& EWG, Vec3& RF, Vec3& NF, Vec3& RW, Vec3& PW, Vec3& TW,
                         double PNErr[4]);
double TipCircleContactErr2(const double cs[2][2], double aw, const Vec3& RWG, const Mat3& EWG,
                            Vec3& RF, Vec3& NF, Vec3& RW, Vec3& NW, Vec3& TW, double PNErr[2]);

// ---- gradients: finite-difference Jacobian, its inverse and the Newton step; return det
double TipCircleContactGrad2(const double pm[2], double aw, const Vec3& RWG, const Mat3& EWG,
                             double IEPN[2][2], double dpm[2], double& dpmmax);
// pmx is the scaled vector [q, L / LScale, phi, theta].
double CircleContactGrad4(const double pmx[4], double aw, const Vec3& RWG, const Mat3& EWG,
                          double IEPN[4][4], double dpm[4], double& dpmmax);
// The same where pm(x) has been evaluated already: cs its trig (as above) and E0 its errors.
double TipCircleContactGrad2(const double pm[2], const double cs[2][2], const double E0[2],
                             double aw, const Vec3& RWG, const Mat3& EWG, double IEPN[2][2],
                             double dpm[2], double& dpmmax);
double CircleContactGrad4(const double pmx[4], const double cs[3][2], const double E0[4], double aw,
                          const Vec3& RWG, const Mat3& EWG, double IEPN[4][4], double dpm[4],
                          double& dpmmax);

// ---- the damped Newton search both iterations share (N <= 4 unknowns)
// eval evaluates a point and holds its outputs as the latest; keep makes the latest
// outputs the best ones; show presents a trial point; grad builds a new Jacobian at a
// point and returns its determinant, the Newton step and its largest component. The point
// of grad is always the one kept last, so grad may reuse what keep saved of it.
struct NewtonSteps {
  int N;
  void* ctx;
  double (*eval)(void* ctx, const double* p);
  void (*keep)(void* ctx);
  void (*show)(void* ctx, const double* p);
  double (*grad)(void* ctx, const double* p, double* dpm, double& dpmmax);
  // eval and grad depend on the point alone: a round of trials that moves nowhere is then
  // repeated exactly by every later round, which need not be evaluated.
  bool pure = false;
};
// 1: converged at p; 0: no convergence, p is the best point found. Either way the
// best outputs (keep) are those of p.
int NewtonSearch(const NewtonSteps& s, const double* start, double* p);

// CErr below this is a contact: where both Newton iterations stop.
constexpr double kCircleConverged = 1e-7;

// ---- Newton iterations; every trial angle is written into qqf[nFIN][mFIN] and shown
// Fingertip on the rim from q = -0.1, theta = pm0[1] + 0.1: 1 contact, 0 none.
// RC is the rim point, NF points from the tip centre to it, NW = -NF.
int FinTipCircleNewton2(char letter, const double pm0[2], const Vec3& RWG, double aw,
                        const Mat3& EWG, double& qc, Vec3& RC, Vec3& NF, Vec3& NW, Vec3& TW,
                        double pm[2]);
// The same search from the start angle pm0[0] itself, not shown (the planner's extra starts).
int FinTipCircleNewtonAt(const double pm0[2], const Vec3& RWG, double aw, const Mat3& EWG,
                         double& qc, Vec3& RC, Vec3& NF, Vec3& NW, Vec3& TW, double pm[2]);
// The Newton searches show each trial (write its angle into qqf and redraw; the fingertip's
// also prints it). Off, they do neither: the searches the planner adds beyond its fixed cases.
// On at start.
void set_TrialShow(bool on);
bool trial_Show();
// Link body on the rim from pm0 = [q, L, phi, theta]: 0 no convergence, -1 L < 0,
// 1 on the link, 2..5 beyond it by distance class (L in length units).
int FinCircleNewton4(const double pm0[4], const Vec3& RWG, double aw, const Mat3& EWG, double& qc,
                     double& L, Vec3& RC, Vec3& NF, Vec3& PW, Vec3& TW, double pm[4]);

// ---- rim and disk drivers
// Can the link's slab |z| <= aFin reach the rim? rec[k] = [q, L, phi, theta] start values
// (1000.0 when 'N'). The plane axes are taken from WLink.EWG; axis and angle are unused.
char LinkCircleContability(const Vec3& RWG, double aw, const Vec3& axis, double angle,
                           double rec[2][4]);
// Its answer alone, 'Y' as true, without the start values.
bool LinkCircleCrosses(const Vec3& RWG, double aw);
void FinLinkCircleContact(const double rec[2][4], const Vec3& RWG, double aw, const Mat3& EWG,
                          int solC[2], double qc[2], double L[2], Vec3 RC[2], Vec3 NF[2],
                          Vec3 NW[2], double pm[2][4]);
// Link body on the rim from both start groups: 0 none, 1 on the link, 2..4 beyond it.
int FinLinkCircleContact1(const double rec[2][4], const Vec3& RWG, double aw, const Mat3& EWG,
                          double& qc, double& LL1, Vec3& RC, Vec3& NF, Vec3& NW, double pm[4]);
// Fingertip on the rim from two starts: 1 contact, 0 none (outputs of the nearer run).
int FinTipCircleContact1(char letter, const double start[2][2], const Vec3& RWG, double aw,
                         const Mat3& EWG, double& qc, Vec3& RC, Vec3& NF, Vec3& NW, double pm[2]);
// Fingertip on the end-face disk 'L' (centre RWG) or 'U' (RWG + hCyl * axis): 1 or 0.
int TipDiskCont(char letter, const Vec3& RWG, double aw, const Mat3& EWG, double& qc, Vec3& RC,
                Vec3& NF, Vec3& NW);
// Both angles at which the fingertip touches the plane of that disk, in (-pi, pi], with
// inside[k]: the touch lies on the disk and above -pi/2. false: the tip never meets the plane.
bool TipDiskRoots(char letter, const Vec3& RWG, double aw, const Mat3& EWG, double q[2],
                  bool inside[2], Vec3 RC[2], Vec3& NF, Vec3& NW);

// ---- first touch of a rim
// A rim and the two faces that meet there: the end face's outward normal is face * (third
// column of E) (+1 the cylinder's top, -1 its bottom and the cone's base); the side's
// outward normal leans from the radial direction by tilt away from the end face (0 for
// the cylinder, alpha for the cone).
struct RimFaces {
  Vec3 C;    // centre
  double a;  // radius
  Mat3 E;    // first two columns span the rim's plane
  double face;
  double tilt;
};
// A work normal this far outside the angle between the two faces' normals still counts
// as inside it (unit vector components; the Newton searches stop at kCircleConverged).
constexpr double kRimOutsideTol = 1e-6;
// The angle q as the same direction in (-pi, pi].
double WrapAngle(double q);
// NW (the work's normal towards the finger) at the rim point theta lies within the angle
// between the two faces' normals: the element touches the rim from outside.
bool RimFromOutside(const RimFaces& r, double theta, const Vec3& NW);
// Start values at the rim's first touch, closing from q0 up to pi: [q, L, phi, theta] for the
// link body with its foot at most reach from the joint (lFin: on the link; 2 lFin: on the
// straight finger beyond it), or [q, theta] for the fingertip. false: not reached, or, when
// qBefore < pi, surely not before qBefore (a touch already found there).
bool RimLinkStart(const RimFaces& r, double q0, double reach, double qBefore, double start[4]);
// The cheap part of both: false when the element cannot reach the rim, or surely not before
// qBefore.
bool RimMayStart(const RimFaces& r, bool tip, double q0, double reach, double qBefore);
bool RimTipStart(const RimFaces& r, double q0, double qBefore, double start[2]);

// A touch of the rim by a Newton search leaves the element at most this far from the rim (mm):
// its residual is below kCircleConverged.
constexpr double kRimTouchSlack = 1e-6;
// Can the element touch the rim at some angle in [qa, qb]? The link body with its foot in
// [0, reach] (tip = false) or the fingertip (tip = true). false only when it surely cannot:
// the rim's arcs are bounded by balls, halved where they may be met, and a touch found by any
// of the searches here lies within kRimTouchSlack of the rim.
bool RimMayTouch(const RimFaces& r, bool tip, double reach, double qa, double qb);
// The same, sharp near a touch of the rim at qb: it can tell a rim first touched just after qb
// from one touched before, where the balls of RimMayTouch would need far too many arcs. Dearer
// where the rim lies near the element all along.
// at: the touch's point, near which the rim's arcs start small.
bool RimMayTouchSharp(const RimFaces& r, bool tip, double reach, double qa, double qb,
                      const Vec3& at);

// Which of the two link-rim runs to take (0 or 1, -1 none): runs that converged with
// L >= 0 and do not turn back beyond -PIH; the smaller angle, the second on a tie.
int PickLinkRun(const int solC[2], const double qc[2]);
// Choice between two candidates k = 1, 2 (found or not, at angles q1, q2): neither
// found gives the smaller angle with 0; one found gives it; both give the smaller angle
// unless it turns back to -PIH or beyond; equal angles give 1. Returns k, found in *ok.
int ChooseTwo(bool found1, bool found2, double q1, double q2, int* ok);

}  // namespace gs

// Cuboid contact: faces, edges and vertices against link body and fingertip,
// and the interference test of a link with the cuboid.
// Everything but the interference test works in the link frame: the link turns about z and runs
// from the origin along mm(q) = (cos q, sin q, 0); body radius aFin, tip sphere at lFin*mm(q).
// Link-body codes classify the contact position L1 along the axis: 1 within the link, 2 and up
// beyond it (see the solvers below); 0 no solution.
#pragma once
#include "equations/tolerances.h"
#include "geom/geom.h"

namespace gs {

// Gate flags and the latest interference verdict of the cuboid search; kept between calls.
// Indexed by the edge and face numbers of the work's tables.
// written by FingerCuboidContact2 (sgnInter from FinCubAxisInterfer, or 'I' / 'N' where a
// case settles it without the test; the solids themselves are asked only when the choice needs
// them)
struct CuboidSearchFlags {
  char sgnEDGEC[12];  // per edge: 'y' may be touched in the slab |z| <= aFin, 'n' not
  char sgnFACEC[6];   // per face: 'y' crosses the plane of motion facing the joint axis, 'n'
                      // not, 'z' does not reach the slab; 'y' and 'n' are tried
  char sgnInter;      // 'I' interference, 'O' none, 'N' no candidate
};
extern thread_local GS_CONSTINIT CuboidSearchFlags CubFlags;

// ---- cuboid search (written ContPair[n][m], contact stored once at the end)
// Returns ContSol2: 0 none (qc = 1000), 1 a contact of this link, 2+ beyond the link.
int FingerCuboidContact2(int n, int m, double& qc, Vec3& RC, Vec3& NF, Vec3& NW, int& ContSol2);
// The candidate cases, in the order of the case table; caseST the tip of the straight finger
// beyond a link that has a next one, against the whole cuboid.
enum CuboidCase { caseLE, caseTE, caseLP, caseTP, caseTF, caseST };
// Link-body codes up to this one place the contact on the straight next link (L1 <= 2 lFin).
constexpr int kCodeNextLink = 3;
// Does a candidate of code sol stand for a part of the finger? Code 1 always; beyond the
// link only on a link that has a next one (not tip) and up to that link's end.
bool CuboidReaches(int sol, bool tip);
// What the replacement rule needs to know of the step.
struct CuboidStep {
  bool tip;       // the last link: nothing of the finger lies beyond it
  double q0;      // the link's start angle (rad)
  bool startsIn;  // the link (LinkInCuboid) lies in the cuboid at q0; asked only below q0
  // The angles taken: up to qMax, and with closingOnly none below q0 (the search for what
  // opening meets first, in the mirror image of the link frame).
  double qMax = PI;
  bool closingOnly = false;
};
// The step of the search for what opening meets first: closing from -q0 in the mirror image of
// the link frame (MirrorLink), below pi/2 there, touches only.
CuboidStep OpeningStep(const CuboidStep& st);
// The replacement rule, the same for every case: does a candidate (code sol, angle qc1,
// interference verdict sgnInter) replace the best so far (code ContSol2, angle qc)? The finger's
// first touch wins. Admissible: a solution, no interference, an angle in (-pi/2, pi]. First
// the candidates reached by closing, those that stand for a part of the finger before the
// others; then those below q0 (which the search takes only when the finger does not open
// through the cuboid to reach them), likewise. Within that the shorter turn from q0 (turns
// within kSameTouch are equal), then a contact of this link.
bool CuboidReplaces(const CuboidStep& st, int sol, double qc1, char sgnInter, int ContSol2,
                    double qc);
char VertexContability(int k);  // 'y' vertex k of WPNTG lies in the slab |z| <= aFin
char EdgeContability(int k);    // 'n' both ends of edge k on the same side outside the slab
// 'y' the face crosses the slab turning its outside towards the joint axis, 'n' not, 'z' it
// does not reach the slab at all.
char FaceContability(const Vec3& F0, const Vec3& F1, const Vec3& F2, const Vec3& F3, const Vec3& N);

// ---- link body and fingertip against a vertex or an edge
// Angle q at which a cylinder of radius a around the turning axis touches P on its leading
// side; L the foot of P on the axis, phi P's elevation seen from the axis. 0: out of reach.
int LinkPntAngle(double a, const Vec3& P, double& q, double& L, double& phi, Vec3& NF);
// Codes: 1 L1 <= lFin, 2 <= lFin+aFin, 3 <= 2 lFin, 4 beyond.
int FinLinkPntContact(const Vec3& P, double& qc, Vec3& NF, Vec3& NW, double& L1);
double PntStartAngle(const Vec3& P);  // lowest admissible tip angle for P, in [-pi/4, 0]
// 1 or 0. qFrom: roots below it are not taken (a caller that wants the touches after its start).
int FinTipPntContact(const Vec3& P, double& qc, Vec3& NF, Vec3& NW, double qFrom = -kNoAngle);
// Codes: 1 L1 <= lFin, 2 <= lFin+aFin, 3 <= 2 lFin, 4 <= 2 lFin+aFin, 5 beyond.
int FinLinkEdgeContact(const Vec3& E0, const Vec3& E1, double& qc, double& L1, double& L2, Vec3& RC,
                       Vec3& NF, Vec3& NW, double qFrom = -kNoAngle);
int LinkEdgeSkew(const Vec3& E0, const Vec3& E1, double& qc, double& L1, double& L2, Vec3& RC,
                 Vec3& NF, Vec3& NW, double qFrom = -kNoAngle);  // edge crossing the plane of motion
int LinkEdgeFlat(const Vec3& E0, const Vec3& E1, double& qc, double& L1, double& L2, Vec3& RC,
                 Vec3& NF, Vec3& NW);  // edge parallel to it: touched at an end point

// ---- interference (work frame of the cuboid, from Link, Work)
// 'I' when the link axis at angle qc passes through the cuboid anywhere but at the contact
// position L1 along it (lFin for the fingertip), or when the link lies in it (LinkInCuboid);
// else 'O'.
char FinCubInterfer(double qc, double L1);
// The axis alone: 'I' when the joint lies in the cuboid, the axis pierces a face within
// lFin + aFin or an edge comes within aFin of it within lFin, all but at L1; else 'O'.
char FinCubAxisInterfer(double qc, double L1);
// The link at angle qc lies in the cuboid (Link, Work, sgnLT): a last link ('T') with its
// fingertip, a link with a next one together with that straight next link and its fingertip,
// for which it stands until that one is computed. The joint's ball is left out: turning does
// not move it. NW: the work's normal at a contact there (link frame), a likely separating
// direction to try first.
bool LinkInCuboid(double qc, const Vec3* NW = nullptr);
char EdgeInterfer(const Vec3& RF, const Vec3& mf, double L1);  // RF, mf in work coordinates

}  // namespace gs

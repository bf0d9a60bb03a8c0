// Cuboid contact: faces, edges and vertices against link body and fingertip,
// and the interference test of a link with the cuboid.
// Everything but the interference test works in the link frame: the link turns about z and runs
// from the origin along mm(q) = (cos q, sin q, 0); body radius aFin, tip sphere at lFin*mm(q).
// Link-body codes classify the contact position L1 along the axis: 1 within the link, 2 and up
// beyond it (see the solvers below); 0 no solution.
#pragma once
#include "geom/geom.h"

namespace gs {

// Gate flags and the latest interference verdict of the cuboid search; kept between calls.
// Indexed by the edge and face numbers of the work's tables.
// written by FingerCuboidContact2 (sgnInter from FinCubInterfer, or 'I' / 'N' where a case
// settles it without the test)
struct CuboidSearchFlags {
  char sgnEDGEC[12];  // per edge: 'y' may be touched in the slab |z| <= aFin, 'n' not
  char sgnFACEC[6];   // per face: 'y' tried, 'n' or 'z' (does not reach the slab) skipped
  char sgnInter;      // 'I' interference, 'O' none, 'N' no candidate
};
extern thread_local CuboidSearchFlags CubFlags;

// ---- cuboid search (written ContPair[n][m], contact stored once at the end)
// Returns ContSol2: 0 none (qc = 1000), 1 a contact of this link, 2+ beyond the link.
int FingerCuboidContact2(int n, int m, double& qc, Vec3& RC, Vec3& NF, Vec3& NW, int& ContSol2);
// The replacement rules: does a candidate of case c (code sol, angle qc1, interference verdict
// sgnInter) replace the best so far (code ContSol2, angle qc)? slot1 is ContPair[n][m][1] as it
// stands, which may still hold the previous computation of the same link.
enum CuboidCase { caseLE, caseTE, caseLP, caseTP, caseTF };
bool CuboidReplaces(CuboidCase c, int sol, double qc1, char sgnInter, int ContSol2, double qc,
                    int slot1);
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
int FinTipPntContact(const Vec3& P, double& qc, Vec3& NF, Vec3& NW);  // 1 or 0
// Codes: 1 L1 <= lFin, 2 <= lFin+aFin, 3 <= 2 lFin, 4 <= 2 lFin+aFin, 5 beyond.
int FinLinkEdgeContact(const Vec3& E0, const Vec3& E1, double& qc, double& L1, double& L2, Vec3& RC,
                       Vec3& NF, Vec3& NW);
int LinkEdgeSkew(const Vec3& E0, const Vec3& E1, double& qc, double& L1, double& L2, Vec3& RC,
                 Vec3& NF, Vec3& NW);  // edge crossing the plane of motion
int LinkEdgeFlat(const Vec3& E0, const Vec3& E1, double& qc, double& L1, double& L2, Vec3& RC,
                 Vec3& NF, Vec3& NW);  // edge parallel to it: touched at an end point

// ---- interference (work frame of the cuboid, from Link, Work)
// 'I' when the link axis at angle qc passes through the cuboid anywhere but at the contact
// position L1 along it (lFin for the fingertip), else 'O'.
char FinCubInterfer(double qc, double L1);
char EdgeInterfer(const Vec3& RF, const Vec3& mf, double L1);  // RF, mf in work coordinates

}  // namespace gs

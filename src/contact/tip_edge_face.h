// Fingertip against one cuboid edge or face, in the link frame. The search lives in
// cuboid/cuboid.h; the cuboid solvers call these.
#pragma once
#include "equations/tolerances.h"
#include "geom/geom.h"
#include "hand/hand.h"

namespace gs {
// ---- fingertip against one cuboid edge or face (link frame; tip centre at lFin*(cos q, sin q, 0))

// Lower bound of the angle at which the link can first reach the edge P1-P2; in [-pi/4, 0].
double EdgeStartAngle(const Vec3& P1, const Vec3& P2);

// A ball against a segment of a line: the ball's centre, at reach (cos q, sin q, 0) (lFin: the
// fingertip), at distance r from P0 + t u (u unit) with t in [0, len]. Roots below qFrom are
// dropped as found; the others are set to 0 within rule.zeroSnap of it, dropped below rule.floor,
// and the smallest above -pi/2 is kept. Returns 1 (qc, L = t, RC, NF, NW written) or 0 (nothing
// written).
struct TipLineRule {
  double zeroSnap;  // rad
  double floor;     // rad, applied after the snap
  bool polish;      // Newton steps on each root on the unsquared equation first
};
int TipLineCont(const Vec3& P0, const Vec3& u, double r, double len, double qFrom,
                const TipLineRule& rule, double& qc, double& L, Vec3& RC, Vec3& NF, Vec3& NW,
                double reach = lFin);

// Fingertip sphere against the edge P1-P2. qc = 1000 on entry; L2 is the contact's distance
// from P1 along the edge; roots below qFrom are not taken. Returns 1 (contact) or 0.
int TipEdgeCont(const Vec3& P1, const Vec3& P2, double& qc, double& L2, Vec3& RC, Vec3& NF,
                Vec3& NW, double qFrom = -kNoAngle);

// Fingertip sphere against the face F0..F3 (F1-F0 and F3-F0 perpendicular) with outward normal
// N. A face parallel to the plane of motion gives 0. Returns 1 (contact) or 0.
int TipFaceCont(const Vec3& F0, const Vec3& F1, const Vec3& F2, const Vec3& F3, const Vec3& N,
                double& qc, Vec3& RC, Vec3& NF, Vec3& NW);
// Fingertip sphere against the triangle A, B, C turning about its outward normal N.
// Candidates below qFrom are not taken.
int TipTriangleCont(const Vec3& A, const Vec3& B, const Vec3& C, const Vec3& N, double& qc,
                    Vec3& RC, Vec3& NF, Vec3& NW, double qFrom = -kNoAngle);
// Both of them: the fingertip against a plane face with corner F0, orthonormal in-plane axes
// u1, u2 and outward normal N; onFace(s, t, face) says whether F0 + s u1 + t u2 lies on it.
using FaceTest = bool (*)(double s, double t, const void* face);
int TipPlaneCont(const Vec3& F0, const Vec3& u1, const Vec3& u2, const Vec3& N, FaceTest onFace,
                 const void* face, double qFrom, double& qc, Vec3& RC, Vec3& NF, Vec3& NW);
}  // namespace gs

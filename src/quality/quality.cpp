#include "quality/quality.h"

#include <cmath>
#include <vector>

#include "base/state.h"
#include "grasp/records.h"
#include "work/overlap.h"
#include "work/work.h"

namespace gs {

namespace {

bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// What was asked: the contacts, the friction model and the torque frame; no verdict yet.
GraspQuality Asked(int nc, const Vec3& point, double length, const QualityOptions& o) {
  GraspQuality q;
  q.contacts = nc;
  q.mu = o.mu;
  q.cone_edges = o.cone_edges;
  q.point = point;
  q.length = length;
  return q;
}

// A question that cannot be put: no verdict.
GraspQuality Unasked(GraspQuality q, const char* reason) {
  q.reason = reason;
  return q;
}

}  // namespace

// ---- any contact set

void ContactWrenches(const Vec3& P, const Vec3& N, const Vec3& point, double length, double mu,
                     int nEdge, double* w) {
  Vec3 n = VecUnit(N);
  // Any tangent basis will do: the edges are spread evenly around the normal.
  Vec3 a = std::fabs(n.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  Vec3 t1 = VecUnit(VecCross(n, a));
  Vec3 t2 = VecCross(n, t1);
  Vec3 r = VecScale(1.0 / length, VecSub(P, point));
  for (int j = 0; j < nEdge; j++) {
    double th = PI2 * j / nEdge;
    Vec3 f =
        VecAdd(n, VecScale(mu, VecAdd(VecScale(std::cos(th), t1), VecScale(std::sin(th), t2))));
    Vec3 t = VecCross(r, f);
    double* row = w + 6 * j;
    row[0] = f.x;
    row[1] = f.y;
    row[2] = f.z;
    row[3] = t.x;
    row[4] = t.y;
    row[5] = t.z;
  }
}

GraspQuality ContactQuality(int nc, const Vec3* P, const Vec3* N, const Vec3& point, double length,
                            const QualityOptions& o) {
  GraspQuality q = Asked(nc, point, length, o);
  if (!(o.mu >= 0.0 && o.mu <= kQualityMuMax))
    return Unasked(q, "friction coefficient out of range");
  if (o.cone_edges < kQualityEdgesMin || o.cone_edges > kQualityEdgesMax)
    return Unasked(q, "cone edge count out of range");
  if (!(length > 0.0) || !std::isfinite(length) || !Finite(point))
    return Unasked(q, "no reference length");
  for (int i = 0; i < nc; i++) {
    if (!Finite(P[i]) || !Finite(N[i])) return Unasked(q, "non-finite contact data");
    if (VecNorm(N[i]) < eps1e6) return Unasked(q, "a contact without a normal");
  }
  if (nc < 2) {  // one cone of pushes cannot pull back
    q.decided = true;
    q.reason = "fewer than two contacts";
    if (o.volume) q.has_volume = true;  // and no 6-D hull: volume 0
    return q;
  }
  const int nw = o.cone_edges * nc;
  std::vector<double> w(static_cast<size_t>(6) * nw);
  for (int i = 0; i < nc; i++)
    ContactWrenches(P[i], N[i], point, length, o.mu, o.cone_edges, w.data() + 6 * o.cone_edges * i);
  q.wrenches = nw;

  HullVerdict v = o.full_hull       ? FullHull(nw, w.data(), o.volume)
                  : o.qhull_nearest ? NearestFacet(nw, w.data())
                                    : LeanNearestFacet(nw, w.data());
  q.decided = v.decided;
  q.force_closure = v.decided && v.inside;
  q.epsilon = q.force_closure ? v.epsilon : 0.0;
  q.reason = v.reason;
  q.hull_points = v.points;
  q.hull_attempts = v.attempts;
  q.hull_fallback = v.fallback;
  if (o.volume) {
    if (!o.full_hull) v = FullHull(nw, w.data(), true);
    q.has_volume = v.has_volume;
    q.volume = v.has_volume ? v.volume : 0.0;
    if (!v.has_volume) q.volume_reason = v.reason;
  }
  return q;
}

GraspQuality ContactQuality(int nc, const Vec3* P, const Vec3* N, const Vec3& point, double length,
                            double mu, int nEdge) {
  QualityOptions o;
  o.mu = mu;
  o.cone_edges = nEdge;
  return ContactQuality(nc, P, N, point, length, o);
}

// ---- the grasp held in the contact record

void QualityFrame(Vec3& point, double& length) {
  const WorkState& W = Work;
  Vec3 axis = MatCol(W.EwG, 2);
  switch (W.WORK1) {
    case '2':  // mid-point of the axis
      point = VecAdd(W.rwG, VecScale(W.hCyl / 2.0, axis));
      length = std::sqrt(W.aCyl * W.aCyl + W.hCyl * W.hCyl / 4.0);
      break;
    case '3': {  // centroid, a quarter of the height above the base; farthest: apex or rim
      point = VecAdd(W.rwG, VecScale(W.hCone / 4.0, axis));
      double apex = 0.75 * W.hCone;
      double rim = std::sqrt(W.aCone * W.aCone + W.hCone * W.hCone / 16.0);
      length = apex > rim ? apex : rim;
      break;
    }
    case '4':
      point = W.rwG;
      length = 0.5 * std::sqrt(W.aCub * W.aCub + W.bCub * W.bCub + W.cCub * W.cCub);
      break;
    case '5':  // the mesh's origin is its volume centroid
      point = W.rwG;
      length = W.rMesh;
      break;
    default:  // sphere
      point = W.rwG;
      length = W.aSph;
      break;
  }
}

GraspQuality GraspQualityOf(const QualityOptions& o) {
  return GraspQualityOf(o, SceneOverlapOf(Work, Ang.qq0));
}

GraspQuality GraspQualityOf(const QualityOptions& o, const SceneOverlap& scene) {
  Vec3 P[9], N[9];
  int nc = 0;
  bool startedInWork = false;
  for (int n = 1; n <= 3; n++)
    for (int m = 1; m <= 3; m++) {
      if (Cont.sgnInWork0[n][m] == 'y') startedInWork = true;
      if (Cont.sgnCONTDraw[n][m] == 'y') {
        P[nc] = Cont.CPNTA[n][m];
        N[nc] = VecNeg(Cont.NWA[n][m]);
        nc++;
      }
    }
  Vec3 point;
  double length;
  QualityFrame(point, length);
  // A finger that started in the work did not close on it: its contacts are no grasp.
  if (startedInWork)
    return Unasked(Asked(nc, point, length, o),
                   "a finger element lay in the work at its start angle");
  // Nor is there a grasp to judge in a scene that no real hand can be in.
  if (scene.palm) return Unasked(Asked(nc, point, length, o), kPalmOverlapReason);
  if (scene.hand) return Unasked(Asked(nc, point, length, o), kHandOverlapReason);
  return ContactQuality(nc, P, N, point, length, o);
}

GraspQuality GraspQualityOf(double mu, int nEdge) {
  QualityOptions o;
  o.mu = mu;
  o.cone_edges = nEdge;
  return GraspQualityOf(o);
}

}  // namespace gs

#include "quality/quality.h"

#include <cmath>
#include <cstdio>
#include <vector>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include "grasp/records.h"
#include "work/work.h"

namespace gs {

namespace {

// The origin counts as strictly inside only this far (wrench units) from every facet
// plane; the wrenches are of order 1, so rounding stays far below it.
constexpr double kStrictInside = 1e-9;

// Qhull reports through a stream; the messages must not reach the program's output.
std::FILE* QhullSink() {
  static thread_local std::FILE* sink = nullptr;
  if (!sink) sink = std::fopen("/dev/null", "w");
  if (!sink) sink = std::tmpfile();
  return sink;
}

bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

const char* HullFailure(int exitcode) {
  switch (exitcode) {
    case qh_ERRsingular:
      return "wrenches span fewer than six dimensions";
    case qh_ERRprec:
    case qh_ERRwide:
      return "Qhull precision error on the wrench set";
    case qh_ERRmem:
      return "Qhull ran out of memory";
    default:
      return "Qhull could not hull the wrench set";
  }
}

}  // namespace

// ---- the hull

int WrenchHull(int nw, const double* w, double& epsilon, double& volume, const char*& reason) {
  epsilon = 0.0;
  volume = 0.0;
  reason = nullptr;
  if (nw < 7) {
    reason = "fewer than seven wrenches";
    return 0;
  }
  for (int i = 0; i < 6 * nw; i++)
    if (!std::isfinite(w[i])) {
      reason = "non-finite wrench";
      return 0;
    }
  std::FILE* sink = QhullSink();
  if (!sink) {
    reason = "no stream for Qhull's messages";
    return 0;
  }

  // Triangulated output, exact merging (no joggle), areas and volume; no warnings.
  char cmd[] = "qhull Qt Qs FA Pp";
  std::vector<coordT> pts(w, w + 6 * nw);  // Qhull may reorder its input
  qhT qh_qh;
  qhT* qh = &qh_qh;
  qh_zero(qh, sink);
  int exitcode = qh_new_qhull(qh, 6, nw, pts.data(), False, cmd, nullptr, sink);
  int inside = 0;
  if (exitcode != 0) {
    reason = HullFailure(exitcode);
  } else {
    // A facet's plane is normal.x + offset = 0 with the hull on its negative side,
    // so the origin lies at -offset from it, positive when inside.
    double dmin = REALmax;
    facetT* facet;
    FORALLfacets {
      if (-facet->offset < dmin) dmin = -facet->offset;
    }
    volume = qh->totvol;
    double tol = qh->DISTround > kStrictInside ? qh->DISTround : kStrictInside;
    if (dmin > tol) {
      epsilon = dmin;
      inside = 1;
    } else if (dmin < -tol) {
      reason = "origin outside the wrench hull";
    } else {
      reason = "origin on the wrench hull boundary";
    }
  }
  int curlong, totlong;
  qh_freeqhull(qh, !qh_ALL);
  qh_memfreeshort(qh, &curlong, &totlong);
  return inside;
}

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
                            double mu, int nEdge) {
  GraspQuality q;
  q.contacts = nc;
  q.mu = mu;
  q.cone_edges = nEdge;
  q.point = point;
  q.length = length;
  if (!(mu >= 0.0 && mu <= kQualityMuMax)) {
    q.reason = "friction coefficient out of range";
    return q;
  }
  if (nEdge < kQualityEdgesMin || nEdge > kQualityEdgesMax) {
    q.reason = "cone edge count out of range";
    return q;
  }
  if (!(length > 0.0) || !std::isfinite(length) || !Finite(point)) {
    q.reason = "no reference length";
    return q;
  }
  if (nc < 2) {
    q.reason = "fewer than two contacts";
    return q;
  }
  for (int i = 0; i < nc; i++) {
    if (!Finite(P[i]) || !Finite(N[i])) {
      q.reason = "non-finite contact data";
      return q;
    }
    if (VecNorm(N[i]) < eps1e6) {
      q.reason = "a contact without a normal";
      return q;
    }
  }
  std::vector<double> w(static_cast<size_t>(6) * nEdge * nc);
  for (int i = 0; i < nc; i++)
    ContactWrenches(P[i], N[i], point, length, mu, nEdge, w.data() + 6 * nEdge * i);
  q.force_closure = WrenchHull(nEdge * nc, w.data(), q.epsilon, q.volume, q.reason) == 1;
  return q;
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
    default:  // sphere
      point = W.rwG;
      length = W.aSph;
      break;
  }
}

GraspQuality GraspQualityOf(double mu, int nEdge) {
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
  if (startedInWork) {
    // A finger that started in the work did not close on it: its contacts are no grasp.
    GraspQuality q;
    q.contacts = nc;
    q.mu = mu;
    q.cone_edges = nEdge;
    q.point = point;
    q.length = length;
    q.reason = "a finger element lay in the work at its start angle";
    return q;
  }
  return ContactQuality(nc, P, N, point, length, mu, nEdge);
}

}  // namespace gs

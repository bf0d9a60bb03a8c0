#include <cmath>

#include "base/state.h"
#include "cuboid/cuboid.h"
#include "geom/geom.h"
#include "grasp/records.h"
#include "hand/hand.h"
#include "work/overlap.h"
#include "work/work.h"

namespace gs {

char FinCubInterfer(double qc, double L1) {
  if (FinCubAxisInterfer(qc, L1) == 'I') return 'I';
  // The axis alone misses a body that runs along a face, in its plane or just outside it, and
  // an edge that passes the link beside or behind the joint: ask the solids themselves.
  return LinkInCuboid(qc) ? 'I' : 'O';
}

char FinCubAxisInterfer(double qc, double L1) {
  // The link axis in work coordinates: RF + s mf.
  const Vec3 mf = MatTVec(Work.EwG, MatVec(Link.Efm, {std::cos(qc), std::sin(qc), 0.0}));
  const Vec3 RF = MatTVec(Work.EwG, VecSub(Link.JM, Work.rwG));
  // Shrunk by 0.001 so that touching the surface is not passing through it.
  const double h[3] = {Work.aCub / 2.0 - eps1e3, Work.bCub / 2.0 - eps1e3,
                       Work.cCub / 2.0 - eps1e3};
  auto inside = [&](int i, double v) { return -h[i] < v && v < h[i]; };

  if (inside(0, RF.x) && inside(1, RF.y) && inside(2, RF.z)) return 'I';

  // South, east, north, west, bottom, top: normal axis and plane coordinate.
  struct Face {
    int axis;
    double p;
  };
  const Face faces[6] = {{1, -Work.bCub / 2.0}, {0, Work.aCub / 2.0},  {1, Work.bCub / 2.0},
                         {0, -Work.aCub / 2.0}, {2, -Work.cCub / 2.0}, {2, Work.cCub / 2.0}};
  for (const Face& f : faces) {
    const int a = f.axis;
    if (std::fabs(mf[a]) < eps1e4) continue;  // parallel to the face
    const double s = (f.p - RF[a]) / mf[a];
    if (s < 0.0 || s > lFin + aFin) continue;  // up to the far side of the tip
    if (std::fabs(s - L1) < eps1e4) continue;  // the crossing is the contact itself
    const Vec3 X = VecAdd(RF, VecScale(s, mf));
    const int i1 = (a + 1) % 3, i2 = (a + 2) % 3;
    if (inside(i1, X[i1]) && inside(i2, X[i2])) return 'I';
  }
  return EdgeInterfer(RF, mf, L1);
}

bool LinkInCuboid(double qc, const Vec3* NW) {
  // A link with a next one reaches as far as that one's fingertip while it is straight.
  const bool last = Mode.sgnLT == 'T';
  const FingerElement e{Link.JM,
                        MatVec(Link.Efm, {std::cos(qc), std::sin(qc), 0.0}),
                        last ? lFin : 2.0 * lFin,
                        aFin,
                        false,
                        true};
  if (!NW) return ElementInWork(e, Work, kInWorkDepth);
  const Vec3 apart = MatVec(Link.Efm, *NW);
  return ElementInWork(e, Work, kInWorkDepth, &apart);
}

char EdgeInterfer(const Vec3& RF, const Vec3& mf, double L1) {
  const double a = Work.aCub / 2.0, b = Work.bCub / 2.0, c = Work.cCub / 2.0;
  struct Edge {
    Vec3 r2, m2;
    double len;
  };
  const Vec3 ex{1, 0, 0}, ey{0, 1, 0}, ez{0, 0, 1};
  const Edge edges[12] = {
      {{-a, -b, -c}, ex, Work.aCub}, {{a, -b, -c}, ey, Work.bCub}, {{-a, b, -c}, ex, Work.aCub},
      {{-a, -b, -c}, ey, Work.bCub}, {{-a, -b, c}, ex, Work.aCub}, {{a, -b, c}, ey, Work.bCub},
      {{-a, b, c}, ex, Work.aCub},   {{-a, -b, c}, ey, Work.bCub}, {{-a, -b, -c}, ez, Work.cCub},
      {{a, -b, -c}, ez, Work.cCub},  {{a, b, -c}, ez, Work.cCub},  {{-a, b, -c}, ez, Work.cCub}};
  // An edge can only interfere where it comes within aFin of the axis segment, that is within
  // lFin/2 + aFin of the segment's midpoint: a cheap test that spares most line distances.
  const Vec3 Mid = VecAdd(RF, VecScale(lFin / 2.0, mf));
  const double reach = lFin / 2.0 + aFin;
  for (const Edge& e : edges) {
    const Vec3 w = VecSub(Mid, e.r2);
    double t = VecDot(w, e.m2);
    t = t < 0.0 ? 0.0 : (t > e.len ? e.len : t);
    const Vec3 off = VecSub(w, VecScale(t, e.m2));
    if (VecDot(off, off) > reach * reach) continue;
    double d, s1, s2;
    Vec3 C1, C2;
    LineLineDist(RF, mf, e.r2, e.m2, d, s1, s2, C1, C2);
    // Touching this edge at the contact position is the contact, not interference.
    if (std::fabs(std::fabs(d) - aFin) < eps1e3 && std::fabs(s1 - L1) < eps1e3) continue;
    if (std::fabs(d) < aFin && 0.0 < s1 && s1 < lFin && 0.0 < s2 && s2 < e.len &&
        std::fabs(s1 - L1) > eps1e4)
      return 'I';
  }
  return 'O';
}

}  // namespace gs

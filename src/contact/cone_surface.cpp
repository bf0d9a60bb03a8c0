#include <cmath>
#include <cstring>

#include "base/console.h"
#include "geom/print.h"
#include "base/hooks.h"
#include "circle/circle.h"
#include "contact/cone.h"
#include "contact/first_touch.h"
#include "contact/tolerances.h"
#include "equations/equations.h"
#include "equations/tolerances.h"
#include "geom/geom.h"
#include "hand/foot.h"
#include "hand/hand.h"

namespace gs {

namespace {

// One tangency of the link axis with the offset cone.
struct ConeCandidate {
  double q = 0.0;
  int code = 0;
  bool trailing = false;  // rejected for lying on the link's trailing side
  double L1 = 0.0, L2 = 0.0;
  Vec3 RC, n;
};

// A foot behind the joint is no tangency of this link; one at the joint by rounding is.
int ConeLinkCode(double L1) {
  if (L1 < -kContactAccuracy) return 0;
  return FootClass(L1, kFootCone);
}

void add_TanPair(double t, double* cand, int& cnt) {
  const double q = std::atan(t);
  const double qp = q + PI;
  cand[cnt++] = q;
  cand[cnt++] = (qp <= PI) ? qp : q - PI;
}

void eval_Candidate(ConeCandidate& c, const Vec3& RWG, double hCone, double aCone, double ca,
                    double ta, double AF, double sa, const Vec3& m2, const Vec3& u, const Vec3& Q) {
  const Vec3 e{std::cos(c.q), std::sin(c.q), 0.0};
  const double cm = VecDot(e, m2);
  const double Qe = VecDot(Q, e);
  c.code = 0;
  c.trailing = false;
  // A line through the offset apex has no single contact normal.
  if (std::fabs(Qe) < eps1e7) return;
  c.n = VecScale(1.0 / Qe, VecCross(e, u));
  const double D = cm * cm - ca * ca;
  if (std::fabs(D) < eps1e7) return;
  const double a = VecDot(RWG, e);
  const double b = VecDot(RWG, m2) + AF * sa;
  c.L1 = (cm * b - ca * ca * a) / D;
  c.L2 = (b - cm * a) / D;
  c.RC = VecAdd(VecScale(c.L1, e), VecScale(aFin, c.n));
  // The contact would lie on the link's trailing side; measured from the link's direction, so
  // that an atan2 wrapped past pi does not count as behind.
  c.trailing = WrapAngle(std::atan2(c.RC.y, c.RC.x) - c.q) < 0.0;
  if (c.trailing) return;
  if (c.L2 < -aCone * ta || c.L2 > hCone) {
    c.code = -1;  // beyond the base rim or the apex
    return;
  }
  c.code = ConeLinkCode(c.L1);
}

// The tangencies of the link axis with the cone offset outward by aFin, each evaluated;
// returns how many (0 when none is defined).
int SolveConeCandidates(const Vec3& RWG, double hCone, double aCone, double alpha, const Mat3& EWG,
                        bool trace, ConeCandidate cc[4]) {
  const double sa = std::sin(alpha), ca = std::cos(alpha), ta = std::tan(alpha);
  const Vec3 m2 = MatCol(EWG, 2);
  // The link axis must touch the cone offset outward by aFin.
  const double AF = hCone * sa + aFin;
  const Vec3 u = VecAdd(VecScale(AF, m2), VecScale(sa, RWG));
  const Vec3 Q = VecCross(m2, RWG);
  const double A = u.y * u.y + u.z * u.z - Q.x * Q.x;
  const double B = -u.x * u.y - Q.x * Q.y;
  const double C = u.x * u.x + u.z * u.z - Q.y * Q.y;
  if (trace) con_printf("\n□2:A(%7.4f)*cq^2+2*B(%7.4f)*cq*sq+C(%7.4f)*sq^2=0", A, B, C);
  const double Disc = B * B - A * C;
  if (Disc < 0.0) return 0;

  double cand[4];
  int cntSOL = 0;
  double tq1 = kNoTangent, tq2 = kNoTangent;
  if (std::fabs(C) < eps1e7) {
    // tan q = infinity is a root. With B negligible too, cos q = 0 is the only
    // root left (A cos^2 q = 0); with A negligible as well every direction
    // satisfies the condition and no tangency is defined.
    if (std::fabs(B) < eps1e7) {
      if (std::fabs(A) < eps1e7) return 0;
    } else {
      tq1 = -A / (2.0 * B);
      add_TanPair(tq1, cand, cntSOL);
    }
    cand[cntSOL++] = PIH;
    cand[cntSOL++] = -PIH;
  } else {
    const double sq = std::sqrt(Disc);
    tq1 = (-B + sq) / C;
    tq2 = (-B - sq) / C;
    add_TanPair(tq1, cand, cntSOL);
    if (std::fabs(tq1 - tq2) > eps1e6) add_TanPair(tq2, cand, cntSOL);
  }
  if (trace) con_printf("\n□3:qの解の数cntSOL=%d tq1=%7.4f tq2=%7.4f", cntSOL, tq1, tq2);
  for (int k = 0; k < cntSOL; k++) {
    cc[k] = ConeCandidate{};
    cc[k].q = cand[k];
    eval_Candidate(cc[k], RWG, hCone, aCone, ca, ta, AF, sa, m2, u, Q);
    if (trace)
      con_printf("\n□4:[%d] q=%7.4f L1=%7.4f L2=%7.4f sol=%d", k, cc[k].q, cc[k].L1, cc[k].L2,
                 cc[k].code);
  }
  return cntSOL;
}

// The same; the fixed case and the search from the first touch ask it of the same step, so the
// last answer is kept, matched by the inputs' bytes (all doubles, no padding between). The trace
// solves again to show its lines.
int LinkConeCandidates(const Vec3& RWG, double hCone, double aCone, double alpha, const Mat3& EWG,
                       bool trace, ConeCandidate cc[4]) {
  struct Asked {
    Vec3 RWG;
    double hCone, aCone, alpha;
    Mat3 EWG;
  };
  thread_local Asked last;
  thread_local int lastCount = -1;
  thread_local ConeCandidate lastCc[4];
  const Asked key{RWG, hCone, aCone, alpha, EWG};
  if (!trace && lastCount >= 0 && std::memcmp(&key, &last, sizeof key) == 0) {
    for (int k = 0; k < lastCount; k++) cc[k] = lastCc[k];
    return lastCount;
  }
  const int n = SolveConeCandidates(RWG, hCone, aCone, alpha, EWG, trace, cc);
  last = key, lastCount = n;
  for (int k = 0; k < n; k++) lastCc[k] = cc[k];
  return n;
}

}  // namespace

int FinLinkConeContact(const Vec3& RWG, double hCone, double aCone, double alpha, const Mat3& EWG,
                       double& qc, double& L1, Vec3& RC, Vec3& NF, Vec3& NW) {
  qc = kNoAngleCurved;
  L1 = 0.0;
  RC = Vec3{};
  NF = {0.0, 0.0, 1.0};
  NW = {0.0, 0.0, -1.0};
  if (trcCone > 0)
    con_printf("\n□0--------FinLinkConeContact()始め------------------------------□");

  int sol = 0;
  auto finish = [&]() {
    if (trcCone > 0) {
      con_printf("\n□E:---------FinLinkConeContact()解 sol=%d------------------------□", sol);
      con_printf("\n  qc=%7.4f L1=%7.4f RC[]=", qc, L1);
      prtVec(RC);
      redraw();
      con_printf("\n〓描画FConeContact()");
    }
    return sol;
  };

  ConeCandidate cc[4];
  const int cntSOL = LinkConeCandidates(RWG, hCone, aCone, alpha, EWG, trcCone > 0, cc);
  if (cntSOL == 0) return finish();
  int cntSOL1 = 0, cntSOL2 = 0;
  for (int k = 0; k < cntSOL; k++) {
    if (cc[k].code == 1) cntSOL1++;
    if (cc[k].code >= 2) cntSOL2++;
  }
  if (trcCone > 0) con_printf("\n□6:cntSOL=%d cntSOL1=%d 最適解の選択", cntSOL, cntSOL1);
  if (cntSOL1 == 0 && cntSOL2 == 0) return finish();

  // The smallest angle above -pi/2 among the code-1 candidates, else among the code 2+
  // ones: a code-1 root at or below -pi/2 is no angle the link turns to, and must not hide
  // a touch beyond the link. When every candidate lies at or below -pi/2, nothing is chosen.
  bool onLink = false;
  for (int k = 0; k < cntSOL; k++)
    if (cc[k].code == 1 && cc[k].q > -PIH) onLink = true;
  int best = -1;
  double qbest = kNoAngle;
  for (int k = 0; k < cntSOL; k++) {
    const bool eligible = onLink ? (cc[k].code == 1) : (cc[k].code >= 2);
    if (eligible && cc[k].q > -PIH && cc[k].q < qbest) {
      qbest = cc[k].q;
      best = k;
    }
  }
  if (best < 0) return finish();
  qc = cc[best].q;
  L1 = cc[best].L1;
  RC = cc[best].RC;
  NF = cc[best].n;
  NW = VecNeg(cc[best].n);
  sol = cc[best].code;
  return finish();
}

int LinkConeFirstTouch(const Vec3& RWG, double hCone, double aCone, double alpha, const Mat3& EWG,
                       double q0, double reach, double& qc, double& L1, Vec3& RC, Vec3& NF,
                       Vec3& NW) {
  ConeCandidate cc[4];
  const int cnt = LinkConeCandidates(RWG, hCone, aCone, alpha, EWG, false, cc);
  int sol = 0;
  double order = 0.0;
  for (int k = 0; k < cnt; k++) {
    ConeCandidate& c = cc[k];
    // A tangency on the trailing side is none the link turns into, but at its start angle the
    // link lies on the surface already (as an opening touch of the link before leaves it).
    if (c.trailing && std::fabs(c.q - q0) <= kSameTouch) {
      c.code = (c.L2 < -aCone * std::tan(alpha) || c.L2 > hCone) ? -1 : ConeLinkCode(c.L1);
    }
    if (c.code < 1 || c.L1 > reach || !(c.q > -PIH)) continue;
    const double o = TouchOrder(c.q, q0);
    if (sol && o >= order) continue;
    sol = c.code, order = o;
    qc = c.q, L1 = c.L1, RC = c.RC, NF = c.n, NW = VecNeg(c.n);
  }
  return sol;
}

int TipConeRootWalk(int nq, const double* qk, const Vec3& RWG, double hCone, double alpha,
                    const Mat3& EWG, double& qc, double& L2, Vec3& RC, Vec3& NF, Vec3& NW,
                    double reach) {
  const double sa = std::sin(alpha), ca = std::cos(alpha), ta = std::tan(alpha);
  const Vec3 xW = MatCol(EWG, 0), yW = MatCol(EWG, 1);
  const Vec3 mt = VecNeg(MatCol(EWG, 2));
  const Vec3 TW = VecAdd(RWG, VecScale(hCone, MatCol(EWG, 2)));
  const double p = VecDot(TW, xW), s = VecDot(TW, yW);

  bool onSurface = false;
  double bound = PI;
  for (int k = 0; k < nq; k++) {
    const double q = qk[k];
    if (q < -PIQ || q > bound) continue;
    qc = q;
    bound = q;
    const Vec3 e{std::cos(q), std::sin(q), 0.0};
    const Vec3 T = VecScale(reach, e);
    L2 = reach * VecDot(e, mt) - VecDot(TW, mt) + aFin * sa;
    onSurface = (L2 >= 0.0 && L2 <= hCone);
    if (!onSurface) continue;
    const double rho = L2 * ta + aFin * ca;
    const Vec3 r = VecScale(
        1.0 / rho, VecAdd(VecScale(VecDot(T, xW) - p, xW), VecScale(VecDot(T, yW) - s, yW)));
    RC = VecAdd(TW, VecAdd(VecScale(L2, mt), VecScale(L2 * ta, r)));
    NF = VecUnit(VecSub(RC, T));
    NW = VecNeg(NF);
  }
  return onSurface ? 1 : 0;
}

namespace {
// The tip centre reach*(cos q, sin q, 0) (lFin: the fingertip) on the cone offset outward by
// aFin: the coefficients of its equation in cos q and sin q.
struct TipConeEquation {
  double BC2, BS2, BCS, BC1, BS1, B0;
};
TipConeEquation TipConeOf(const Vec3& RWG, double hCone, double alpha, const Mat3& EWG,
                          double reach = lFin) {
  const double sa = std::sin(alpha), ca = std::cos(alpha), ta = std::tan(alpha);
  const Vec3 xW = MatCol(EWG, 0), yW = MatCol(EWG, 1);
  const Vec3 mt = VecNeg(MatCol(EWG, 2));
  const Vec3 TW = VecAdd(RWG, VecScale(hCone, MatCol(EWG, 2)));
  const double p = VecDot(TW, xW), s = VecDot(TW, yW);
  const double Rc = -(VecDot(TW, mt) - aFin * sa) * ta + aFin * ca;
  const double l2 = reach * reach, t2 = ta * ta;
  return {l2 * (xW.x * xW.x + yW.x * yW.x - t2 * mt.x * mt.x),
          l2 * (xW.y * xW.y + yW.y * yW.y - t2 * mt.y * mt.y),
          l2 * (xW.x * xW.y + yW.x * yW.y - t2 * mt.x * mt.y),
          -reach * (p * xW.x + s * yW.x + ta * Rc * mt.x),
          -reach * (p * xW.y + s * yW.y + ta * Rc * mt.y),
          p * p + s * s - Rc * Rc};
}
}  // namespace

int BallConeRoots(const Vec3& RWG, double hCone, double alpha, const Mat3& EWG, double reach,
                  double roots[4]) {
  const TipConeEquation e = TipConeOf(RWG, hCone, alpha, EWG, reach);
  double qk[4];
  const int nq = TRI2(e.BC2, e.BS2, e.BCS, e.BC1, e.BS1, e.B0, qk);
  int n = 0;
  for (int k = 0; k < nq; k++) {
    double q, l2;
    Vec3 rc, nf, nw;
    if (TipConeRootWalk(1, &qk[k], RWG, hCone, alpha, EWG, q, l2, rc, nf, nw, reach) == 1)
      roots[n++] = q;
  }
  return n;
}

int FinTipConeContact(const Vec3& RWG, double hCone, double alpha, const Mat3& EWG, double& qc,
                      double& L2, Vec3& RC, Vec3& NF, Vec3& NW) {
  qc = kNoAngleCurved;
  L2 = 0.0;
  if (trcCone > 0)
    con_printf("\n◇------FinTipConeContact() 始め---------------------------------◇");

  const TipConeEquation e = TipConeOf(RWG, hCone, alpha, EWG);
  if (trcCone > 0) {
    con_printf("\n  (Bc2=%6.3f)*cq*cq + (Bs2=%6.3f)*sq*sq + 2*(Bcs==%6.3f)*cq*sq", e.BC2, e.BS2,
               e.BCS);
    con_printf("\n  2*(Bc1=%6.3f)*cq  + (Bs1=%6.3f)*sq    + (Bx=%6.3f) = 0", e.BC1, e.BS1, e.B0);
  }
  double qk[4];
  const int nq = TRI2(e.BC2, e.BS2, e.BCS, e.BC1, e.BS1, e.B0, qk);
  const int sol = TipConeRootWalk(nq, qk, RWG, hCone, alpha, EWG, qc, L2, RC, NF, NW);
  if (trcCone > 0) {
    con_printf("\n◇----------------TipConeContact()解 sol=%d------------------◇", sol);
    con_printf("\n  qc=%7.4f L2=%6.3f hw=%6.3f", qc, L2, hCone);
  }
  return sol;
}

int TipConeFirstTouch(const Vec3& RWG, double hCone, double alpha, const Mat3& EWG, double q0,
                      double& qc, double& L2, Vec3& RC, Vec3& NF, Vec3& NW) {
  const TipConeEquation e = TipConeOf(RWG, hCone, alpha, EWG);
  double qk[4];
  const int nq = TRI2(e.BC2, e.BS2, e.BCS, e.BC1, e.BS1, e.B0, qk);
  int sol = 0;
  double order = 0.0;
  for (int k = 0; k < nq; k++) {
    double q, l2;
    Vec3 rc, nf, nw;
    // One root at a time: the walk tells whether its contact lies on the surface.
    if (!(qk[k] > -PIH) ||
        TipConeRootWalk(1, &qk[k], RWG, hCone, alpha, EWG, q, l2, rc, nf, nw) != 1)
      continue;
    const double o = TouchOrder(q, q0);
    if (sol && o >= order) continue;
    sol = 1, order = o;
    qc = q, L2 = l2, RC = rc, NF = nf, NW = nw;
  }
  return sol;
}

}  // namespace gs

#include "contact/sphere.h"

#include <cmath>

#include "base/console.h"
#include "geom/print.h"
#include "base/hooks.h"
#include "base/state.h"
#include "geom/geom.h"
#include "grasp/records.h"
#include "hand/foot.h"
#include "hand/hand.h"
#include "work/work.h"
#include "contact/first_touch.h"
#include "equations/equations.h"
#include "equations/tolerances.h"

namespace gs {

namespace {

// 1 - D below this: the link's line all but grazes the sphere.
constexpr double kGrazeCos = 1e-6;

void set_ContPair(int n, int m, char fin, char wrk, int idx, int sol) {
  int* p = Cont.ContPair[n][m];
  p[0] = fin, p[1] = wrk, p[2] = idx, p[3] = sol;
}

// The "no contact" outputs of a sphere out of reach.
void NoContact(double& qc, Vec3& RC, Vec3& NF, Vec3& NW) {
  qc = 0.0;
  RC = Vec3{0.0, 0.0, 0.0};
  NF = Vec3{0.0, 0.0, 1.0};
  NW = Vec3{0.0, 0.0, -1.0};
}

int SphereContactStages(int n, int m, double q0, const Vec3& RWG, double aSph, double& qc,
                        double& LL1, Vec3& RC, Vec3& NF, Vec3& NW) {
  const int sgnC = SphereContability(RWG, aSph);
  if (trcSphere > 0) {
    con_printf("\n△接触可能性の判定：sgnC=%d", sgnC);
    con_printf(sgnC == 0 ? "→球は[-af,af]外．終了" : "→球は[-af,af]内．接触可．接触関節角計算へ");
  }
  if (sgnC == 0) {
    NoContact(qc, RC, NF, NW);
    set_ContPair(n, m, 'N', 'S', 0, 0);
    return 0;
  }

  int sol = FinLinkSphereContact(q0, RWG, aSph, qc, LL1, RC, NF, NW);
  if (sol >= 1) set_ContPair(n, m, 'L', 'S', 1, sol);
  if (trcSphere > 0) {
    con_printf("\n△FinLinkSphereCont()解 [n,m]=[%d %d] sgnLT=%c : sol=%d", n, m, Mode.sgnLT, sol);
    if (sol == 1) con_printf("\n  リンク長内の解あり．終了");
    if (sol >= 2) con_printf("\n  リンク長外 指先接触計算へ");
  }
  if (Mode.sgnLT != 'T') {
    // Past the next link's end (or nowhere in reach) the line's tangency is no touch of the
    // finger: where the straight finger's tip meets the sphere closing, the link stops.
    if (sol == 1 || sol == 2 || sol == 3) return sol;
    double q;
    Vec3 rc, nf, nw;
    if (BallSphereTouch(TouchReach(false), q0, RWG, aSph, q, rc, nf, nw) != 1) return sol;
    qc = q, RC = rc, NF = nf, NW = nw;
    LL1 = TouchReach(false);
    set_ContPair(n, m, 'L', 'S', 1, 3);
    return 3;
  }
  if (sol < 2) return sol;

  // The touching point lies beyond the link: the fingertip may reach the sphere first. A tip
  // that starts in the sphere leaves it as the fixed rule says.
  const Vec3 RC0 = RC, NF0 = NF, NW0 = NW;
  const double qc0 = qc, LL10 = LL1;
  const int sol0 = sol;
  const Vec3 T0{lFin * std::cos(q0), lFin * std::sin(q0), 0.0};
  const bool tipIn = VecDist(T0, RWG) < aSph + aFin - kContactAccuracy;
  const int solT = tipIn ? TipSphereCont(RWG, aSph, qc, RC, NF, NW)
                         : BallSphereTouch(lFin, q0, RWG, aSph, qc, RC, NF, NW);
  LL1 = lFin;
  if (trcSphere > 0) {
    con_printf("\n△ FinTipSphereCont()解 sol=%d", solT);
    con_printf(solT == 1 ? "\n  指先接触の解あり．終了" : "\n  指先接触なし．リンク接触の解を戻す");
  }
  if (solT == 1) {
    set_ContPair(n, m, 'T', 'S', 1, 1);
    return 1;
  }
  set_ContPair(n, m, 'l', 'S', 1, sol0);
  RC = RC0, NF = NF0, NW = NW0;
  qc = qc0, LL1 = LL10;
  return sol0;
}

}  // namespace

int FingerSphereContact(double q0, const Vec3& RWG, double aSph, const Mat3& EWG, double& qc,
                        double& LL1, Vec3& RC, Vec3& NF, Vec3& NW) {
  (void)EWG;  // a sphere has no attitude to speak of
  const int n = Mode.nFIN, m = Mode.mFIN;
  const int sol = SphereContactStages(n, m, q0, RWG, aSph, qc, LL1, RC, NF, NW);
  if (trcSphere > 0) {
    const int* p = Cont.ContPair[n][m];
    con_printf("\n△------FinSphereCont()解 [n,m]=[%d %d] sol=%d -------------------------△", n, m,
               sol);
    con_printf("\n  qc=%7.4f LL1=%7.4f(lf=%5.2f) ContPair[n][m]=[%c %c %d %d]", qc, LL1, lFin,
               static_cast<char>(p[0]), static_cast<char>(p[1]), p[2], p[3]);
    con_printf("\n△-----------FingerSphereContact() [n,m]=[%d %d] sol=%d end-----------△\n", n, m,
               sol);
    // Show the finger at the angle found while the console waits.
    Ang.qqf[n][m] = qc;
    redraw();
    pause();
  }
  return sol;
}

int SphereContability(const Vec3& RWG, double aSph) {
  const double Z = RWG.z;
  if (Z + aSph < -aFin || Z - aSph > aFin) return 0;  // wholly outside the finger's slab
  const double d = std::sqrt(RWG.x * RWG.x + RWG.y * RWG.y) - aSph;
  return FootClass(d, kFootLink4);
}

int FinLinkSphereContact(double q0, const Vec3& RWG, double aSph, double& qc, double& LL1, Vec3& RC,
                         Vec3& NF, Vec3& NW) {
  qc = 0.0;
  RC = Vec3{0.0, 0.0, 0.0};
  if (trcSphere > 0) {
    con_printf("\n▲-------FinLinkSphereContact() 初期値q0=%7.4f------------▲", q0);
    con_printf("\n  RWG[]=");
    prtVec(RWG);
    con_printf("  aSph=%7.4f aFin=%5.2f", aSph, aFin);
  }
  // The ball around the joint touching the sphere (as a contact at the previous link's end
  // leaves it) is LS = 0, however it rounds: the link body starts to press at the joint as it
  // turns past the sphere's direction.
  double LS = VecDot(RWG, RWG) - (aSph + aFin) * (aSph + aFin);
  if (LS < 0.0 && LS > -2.0 * (aSph + aFin) * kContactAccuracy) LS = 0.0;
  if (LS < 0.0) {
    // The sphere overlaps the ball around the joint: no angle clears it, so no
    // contact angle is defined.
    if (trcSphere > 0) {
      con_printf("\n▲ LS=%11.4e<0→球は掌に食い込んでいる", LS);
      pause();
    }
    NoContact(qc, RC, NF, NW);
    return 0;
  }
  const double L = std::sqrt(LS);
  const double A = RWG.x, B = RWG.y, C = L;
  const double al = std::atan2(B, A);
  // A body that grazes the sphere at one angle only (D = 1) touches there, however it rounds.
  double D = C / std::sqrt(A * A + B * B);
  if (D > 1.0 && C - std::sqrt(A * A + B * B) <= kContactAccuracy) D = 1.0;
  if (trcSphere > 0) con_printf("\n  LS=%11.4e L=%7.4f al=%7.4f D=%7.4f", LS, L, al, D);
  // A centre on the joint axis gives no direction (D infinite or undefined).
  if (!(D <= 1.0)) {
    if (trcSphere > 0) {
      con_printf("\n D<0→解なし");
      pause();
    }
    return 0;
  }
  // Near a graze (D near 1) acos loses half the digits: there the half angle comes from the
  // circle the sphere cuts from the plane of motion (radius^2 = (aSph+aFin)^2 - z^2, exactly 0
  // for a graze).
  double bet = std::acos(D);
  if (D > 1.0 - kGrazeCos) {
    const double r2 = (aSph + aFin) * (aSph + aFin) - RWG.z * RWG.z;
    bet = D >= 1.0 ? 0.0 : std::atan2(std::sqrt(std::fmax(r2, 0.0)), L);
  }
  const double q1 = al + bet, q2 = al - bet;
  // A link that starts clear takes the one it meets first from q0, closing (opening only
  // when closing meets neither; equal, q1); neither between -pi/2 and pi is no angle the link
  // turns to. One that starts in the sphere leaves it by the nearer.
  const Vec3 e0{std::cos(q0), std::sin(q0), 0.0};
  const double t0 = std::fmin(std::fmax(VecDot(RWG, e0), 0.0), lFin);
  const bool startsIn = VecDist(RWG, VecScale(t0, e0)) < aSph + aFin - kContactAccuracy;
  const double w1 = WrapAngle(q1), w2 = WrapAngle(q2);
  const bool in1 = w1 > -PIH, in2 = w2 > -PIH;
  if (startsIn) {
    qc = (std::fabs(q2 - q0) < std::fabs(q1 - q0)) ? q2 : q1;
  } else if (!in1 && !in2) {
    if (trcSphere > 0) {
      con_printf("\n  q1=%7.4f q2=%7.4f→-π/2以下 解なし", q1, q2);
      pause();
    }
    return 0;
  } else {
    qc = (in2 && (!in1 || TouchOrder(w2, q0) < TouchOrder(w1, q0))) ? w2 : w1;
  }

  const Vec3 mm{std::cos(qc), std::sin(qc), 0.0};
  const Vec3 Ac = VecScale(L, mm);
  LL1 = L;
  NW = VecUnit(VecSub(Ac, RWG));
  NF = VecNeg(NW);
  RC = VecAdd(Ac, VecScale(aFin, NF));
  const int sol = LinkFootClass(L);
  if (trcSphere > 0) {
    con_printf("\n▲------FinLinkSphereContact()解 sol=%d-------------------------", sol);
    con_printf("\n  q1=%7.4f q2=%7.4f→qc=%7.4f L=%7.4f(lf=%5.2f)", q1, q2, qc, L, lFin);
    con_printf("\n  RC[]=");
    prtVec(RC);
    con_printf("  NW[]=");
    prtVec(NW);
    pause();
  }
  return sol;
}

int BallSphereTouch(double reach, double q0, const Vec3& RWG, double aSph, double& qc, Vec3& RC,
                    Vec3& NF, Vec3& NW) {
  const double A = -2.0 * reach * RWG.x;
  const double B = -2.0 * reach * RWG.y;
  const double C = VecDot(RWG, RWG) + reach * reach - (aSph + aFin) * (aSph + aFin);
  double qk[2];
  if (TRI1(A, B, C, qk) == 0) return 0;
  int best = -1;
  for (int k = 0; k < 2; k++) {
    if (!(qk[k] > -PIH && qk[k] <= PI)) continue;
    if (best < 0 || TouchOrder(qk[k], q0) < TouchOrder(qk[best], q0)) best = k;
  }
  if (best < 0) return 0;
  qc = qk[best];
  const Vec3 c{reach * std::cos(qc), reach * std::sin(qc), 0.0};  // the ball's centre
  NW = VecUnit(VecSub(c, RWG));
  NF = VecNeg(NW);
  RC = VecAdd(RWG, VecScale(aSph, NW));
  return 1;
}

int TipSphereCont(const Vec3& RWG, double aSph, double& qc, Vec3& RC, Vec3& NF, Vec3& NW) {
  const double A = -2.0 * lFin * RWG.x;
  const double B = -2.0 * lFin * RWG.y;
  const double C = VecDot(RWG, RWG) + lFin * lFin - (aSph + aFin) * (aSph + aFin);
  double qk[2];
  if (TRI1(A, B, C, qk) == 0) {
    qc = kNoAngleCurved;
    return 0;
  }
  const double qa = std::fmin(qk[0], qk[1]), qb = std::fmax(qk[0], qk[1]);
  qc = (qa < -PIH) ? qb : qa;

  const Vec3 rc1{lFin * std::cos(qc), lFin * std::sin(qc), 0.0};  // fingertip centre
  NW = VecUnit(VecSub(rc1, RWG));
  NF = VecNeg(NW);
  RC = VecAdd(RWG, VecScale(aSph, NW));
  return 1;
}

}  // namespace gs

#include "contact/cone.h"

#include <cmath>

#include "base/console.h"
#include "base/hooks.h"
#include "base/state.h"
#include "grasp/records.h"
#include "hand/hand.h"
#include "work/work.h"
#include "circle/circle.h"
#include "contact/point.h"

namespace gs {

namespace {
// The same direction of the link, as an angle in (-pi, pi].
double WrapTurns(double q) {
  q = std::fmod(q, PI2);
  if (q > PI) q -= PI2;
  if (q <= -PI) q += PI2;
  return q;
}
}  // namespace

char LinkConeContability(const Vec3& RWG, double hCone, double aCone, const Mat3& EWG, char& sgnCF,
                         char& sgnCP, char& sgnCC, char& sgnCD) {
  char sgnC = 'n';
  sgnCF = sgnCP = sgnCC = sgnCD = 'n';
  const Vec3 xW = MatCol(EWG, 0), yW = MatCol(EWG, 1), mW = MatCol(EWG, 2);
  const Vec3 RWGT = VecAdd(RWG, VecScale(hCone, mW));

  // Which elements face the joint at all.
  char CP1, CF1, CC1, CD1;
  const double RWGm = VecDot(RWG, mW);
  if (RWGm < 0.0) {
    CP1 = CF1 = CC1 = 'y';  // joint on the apex side of the base plane
    CD1 = 'n';
  } else {
    const double ca = std::cos(std::atan2(aCone, hCone));
    const double h = RWGm * RWGm - ca * ca * VecDot(RWG, RWG);
    if (h < 0.0) {
      CP1 = CF1 = 'n';
      CC1 = CD1 = 'y';
    } else {
      // h = 0 (the joint on the boundary) counts with h > 0: everything may be
      // reachable, and the solvers themselves reject what is not.
      CP1 = CF1 = CC1 = CD1 = 'y';
    }
  }

  // The finger stays in the slab |z| <= aFin.
  const double R2z = RWGT.z;
  if (R2z >= -aFin && R2z <= aFin) sgnCP = sgnCF = CP1;

  const double s = std::sqrt(xW.z * xW.z + yW.z * yW.z);
  const double R1L = RWG.z - aCone * s, R1H = RWG.z + aCone * s;
  if (R1L <= aFin && R1H >= -aFin) {
    if (CC1 == 'y') sgnCC = sgnC = 'y';
    if (CF1 == 'y') sgnCF = sgnC = 'y';
    if (CD1 == 'y') sgnCD = sgnC = 'y';
  } else if ((R2z * R1L < 0.0 || R2z * R1H < 0.0) && CF1 == 'y') {
    sgnCF = sgnC = 'y';  // apex and rim on opposite sides of the link plane
  }
  return sgnC;
}

int FingerConeContact(double q0, const Vec3& RWG, double hCone, double aCone, double alpha,
                      const Mat3& EWG, double& qc, Vec3& RC, Vec3& NF, Vec3& NW) {
  (void)q0;
  const int n = Mode.nFIN, m = Mode.mFIN;
  const bool tip = (Mode.sgnLT == 'T');
  const double qEntry = Ang.qqf[n][m];
  int S = 0;
  double L1 = 0.0;
  qc = PI2;
  RC = Vec3{};
  NF = {0.0, 0.0, 1.0};
  NW = {0.0, 0.0, -1.0};
  Cont.sgnCONTDraw[n][m] = 'n';
  Cont.CShape[n][m] = 'N';
  if (trcCone > 0)
    con_printf("\n▲▲==========FingerConeContact()始め [n,m]=[%d %d] sgnLT=%c===========▲▲", n, m,
               Mode.sgnLT);

  char sgnCF, sgnCP, sgnCC, sgnCD;
  const char sgnC = LinkConeContability(RWG, hCone, aCone, EWG, sgnCF, sgnCP, sgnCC, sgnCD);
  if (trcCone > 0) {
    con_printf("\n##--------LinkConeContability()解 sgnC=%c----------------##", sgnC);
    con_printf("    sgn[CP,CF,CC,CD] =[%c %c %c %c]", sgnCP, sgnCF, sgnCC, sgnCD);
  }
  if (sgnC == 'n') {
    if (trcCone > 0)
      con_printf("\n▲--------------- [n,m]=[%d %d]接触解なし end --------------------▲", n, m);
    return 0;
  }

  const Vec3 mW = MatCol(EWG, 2);
  const Vec3 RWGT = VecAdd(RWG, VecScale(hCone, mW));
  double qcc[7];  // candidate angle of each case, for the trace
  for (double& q : qcc) q = PI2;

  auto accept = [&](int k, double q, double L, const Vec3& rc, const Vec3& nf, const Vec3& nw,
                    char f, char w, char shape, const char* tag, const char* solName) {
    if (trcCone > 0) con_printf("\n▲%s後の解の置き換え sol=%d→%s=%d", tag, S, solName, k);
    S = k;
    Ang.qqf[n][m] = qc = q;
    L1 = L;
    RC = rc;
    NF = nf;
    NW = nw;
    Cont.CShape[n][m] = shape;
    Cont.ContPair[n][m][0] = f;
    Cont.ContPair[n][m][1] = w;
    Cont.ContPair[n][m][2] = 0;
    Cont.ContPair[n][m][3] = 1;
    Cont.sgnCONTDraw[n][m] = 'y';
    store_Contact(n, m, RC, NF, NW);
    redraw();
  };
  auto finish = [&]() {
    // The rim iterations leave their last trial in qqf: show the chosen angle, or
    // the angle of the link before the step when nothing was found.
    Ang.qqf[n][m] = (S != 0) ? qc : qEntry;
    if (trcCone > 0) {
      con_printf("\n▲------FingerConeContact()解 [n,m]=[%d %d] sol=%d ----------------------▲", n,
                 m, S);
      const int* cp = Cont.ContPair[n][m];
      con_printf("\n  qc=%7.4f L1=%7.4f ContPair[n][m]=[%c %c %d %d]", qc, L1, cp[0], cp[1], cp[2],
                 cp[3]);
      con_printf("\n▲-----------FingerConeContact() [n,m]=[%d %d] sol=%d end----------------▲\n", n,
                 m, S);
    }
    return S;
  };

  // Candidate of the case being tried; a solver that finds nothing may leave it.
  double q = PI2;
  Vec3 rc, nf, nw;

  // (1) link body against the apex
  int k1 = 0;
  if (sgnCP != 'n') {
    if (trcCone > 0)
      con_printf("\n▲(1)L-P-------指リンクと円錐頂点との接触計算始めsgnCP=%c-----------------▲",
                 sgnCP);
    double L;
    q = PI2;
    k1 = FinLinkPointContact(RWGT, q, L, rc, nf, nw);
    qcc[0] = q;
    if (trcCone > 0)
      con_printf("\n▲------(1)L-P:指リンクと円錐頂点との接触計算結果 solLTop=%d------▲", k1);
    if (k1 >= 1) {
      accept(k1, q, L, rc, nf, nw, 'L', 'P', 'L', "L-P", "solLTop");
      con_printf("\n〓描画L-P後");
    }
  }

  // (2) fingertip against an apex just beyond the link end
  if (tip && k1 == 2) {
    if (trcCone > 0) con_printf("\n▲(2)T-P-------指先と円錐頂点との接触計算始め-----------------▲");
    q = PI2;
    const int k2 = TipPointContact(RWGT, q, rc, nf, nw);
    qcc[1] = q;
    if (trcCone > 0)
      con_printf("\n▲------(2)T-P:指先と円錐頂点との接触計算結果 solTTop=%d------▲", k2);
    if (k2 == 1) {
      accept(1, q, lFin, rc, nf, nw, 'T', 'P', 'L', "T-P", "solTTop");
      con_printf("\n〓描画T-P後");
    }
  }

  // Steps 6 to 9 are reached by the rules of each case, not in sequence.
  enum Next { kFinish, kTipSurface, kLinkRim, kTipRim, kTipDisk };
  Next next = kLinkRim;

  // (3) link body against the conical surface
  if (sgnCF != 'n') {
    if (trcCone > 0)
      con_printf("\n▲(3)L-F-------指リンクと円錐面との接触計算始めsgnCF=%c-----------------▲",
                 sgnCF);
    const double Q = qc;
    double L1F;
    q = PI2;
    const int kF = FinLinkConeContact(RWG, hCone, aCone, alpha, EWG, q, L1F, rc, nf, nw);
    qcc[2] = q;
    if (trcCone > 0)
      con_printf("\n▲------(3)L-F:指リンクと円錐面との接触計算結果 solLCon=%d------▲", kF);
    const Next afterLink = tip ? kTipSurface : kLinkRim;
    if (kF <= 0) {
      next = afterLink;
    } else if (kF == 1) {
      if (S == 1 && q >= Q) {
        next = kFinish;
      } else if (q < Q) {
        accept(1, q, L1F, rc, nf, nw, 'L', 'F', 'F', "L-F", "solLCon");
        next = kFinish;
      } else {
        next = afterLink;
      }
    } else if (q < Q) {
      accept(kF, q, L1F, rc, nf, nw, 'L', 'F', 'F', "L-F", "solLCon");
      next = afterLink;
    } else if (tip && L1F > 0.0 && L1F <= lFin + aFin) {
      next = kTipSurface;
    } else {
      next = kLinkRim;
    }
  }

  // (4) fingertip against the conical surface
  if (next == kTipSurface) {
    if (trcCone > 0) con_printf("\n▲(4)T-F-------指先と円錐面との接触計算始め-----------------▲");
    double L2;
    q = PI2;
    const int k4 = FinTipConeContact(RWG, hCone, alpha, EWG, q, L2, rc, nf, nw);
    qcc[3] = q;
    if (trcCone > 0)
      con_printf("\n▲------(4)T-F:指先と円錐面との接触計算結果 solTCon=%d------▲", k4);
    if (k4 == 1) {
      accept(1, q, lFin, rc, nf, nw, 'T', 'F', 'F', "T-F", "solTCon");
      next = kFinish;
    } else {
      next = kLinkRim;
    }
  }

  // (5) link body against the base rim
  double rec[2][4];
  if (next == kLinkRim) {
    if (sgnCC == 'n') {
      next = tip ? kTipDisk : kFinish;
    } else {
      if (trcCone > 0)
        con_printf("\n▲(5)L-C-------指リンクと底面円環との接触計算始めsgnCC=%c-----------------▲",
                   sgnCC);
      const double Q = qc;
      LinkCircleContability(RWG, aCone, VecNeg(mW), PIH - alpha, rec);
      double LL1, pm[4];
      q = PI2;
      int kC = FinLinkCircleContact1(rec, RWG, aCone, EWG, q, LL1, rc, nf, nw, pm);
      // A rim that crosses none of the slab planes leaves the start groups at
      // 1000, and the iteration then converges some 159 turns away: bring the
      // angle back by whole turns, and drop it if it then turns the link back.
      if (kC >= 1 && std::fabs(q) > PI) {
        q = WrapTurns(q);
        if (q < -PIH) kC = 0;
      }
      qcc[4] = q;
      if (trcCone > 0)
        con_printf("\n▲------(5)L-C:指リンクと底面円環との接触計算結果 solLCir=%d------▲", kC);
      if (kC == 1 || (kC > 1 && q < Q))
        accept(kC, q, LL1, rc, nf, nw, 'L', 'C', 'L', "L-C", "solLCir");
      if ((kC >= 1 && S == 1) || !tip)
        next = kFinish;
      else if (kC >= 1 && LL1 > lFin && LL1 <= lFin + aFin)
        next = kTipRim;
      else
        next = kTipDisk;
    }
  }

  // (6) fingertip against the base rim
  if (next == kTipRim) {
    if (trcCone > 0) con_printf("\n▲(6)T-C-------指先と底面円環との接触計算始め-----------------▲");
    const double start[2][2] = {{rec[0][0], rec[0][3]}, {rec[1][0], rec[1][3]}};
    double pm[2];
    q = PI2;
    const int k6 = FinTipCircleContact1('L', start, RWG, aCone, EWG, q, rc, nf, nw, pm);
    qcc[5] = q;
    if (trcCone > 0)
      con_printf("\n▲------(6)T-C:指先と底面円環との接触計算結果 solTCir=%d------▲", k6);
    if (k6 == 1) {
      accept(1, q, lFin, rc, nf, nw, 'T', 'C', 'L', "T-C", "solTCir");
      con_printf("\n〓描画T-C後");
      next = kFinish;
    } else {
      next = kTipDisk;
    }
  }

  // (7) fingertip against the base disk
  if (next == kTipDisk && sgnCD != 'n') {
    if (trcCone > 0)
      con_printf("\n▲(7)T-D-------指先と底面円板との接触計算始めsgnCD=%c-----------------▲", sgnCD);
    q = PI2;
    const int k7 = TipDiskCont('L', RWG, aCone, EWG, q, rc, nf, nw);
    qcc[6] = q;
    if (trcCone > 0)
      con_printf("\n▲------(7)T-D:指先と底面円板との接触計算結果 solTDis=%d------▲", k7);
    if (k7 == 1) {
      accept(1, q, lFin, rc, nf, nw, 'T', 'D', 'D', "T-D", "solTDis");
      con_printf("\n〓描画T-D後");
      if (sgnTrace > 0) {
        con_printf("\n(7)T-D後 sol=%d qcc[6]=%6.3f→%c-%c *qc=%6.3f", S, qcc[6],
                   Cont.ContPair[n][m][0], Cont.ContPair[n][m][1], qc);
        pause();
      }
    }
  }
  return finish();
}

}  // namespace gs

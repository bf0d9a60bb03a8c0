#include "contact/cone.h"

#include <cmath>

#include "base/console.h"
#include "base/hooks.h"
#include "base/state.h"
#include "grasp/records.h"
#include "hand/hand.h"
#include "work/work.h"
#include "circle/circle.h"
#include "contact/ball_sweep.h"
#include "contact/first_touch.h"
#include "contact/point.h"
#include "hand/foot.h"

namespace gs {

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
  const int n = Mode.nFIN, m = Mode.mFIN;
  const bool tip = (Mode.sgnLT == 'T');
  const double qEntry = Ang.qqf[n][m];
  TouchPick pick;
  int& S = pick.sol;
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

  const Vec3 mW = MatCol(EWG, 2), xW = MatCol(EWG, 0), yW = MatCol(EWG, 1);
  const Vec3 RWGT = VecAdd(RWG, VecScale(hCone, mW));
  double qcc[7];  // candidate angle of each case, for the trace
  for (double& q : qcc) q = PI2;

  // What the link can reach at all, from the slab |z| <= aFin alone: the solvers decide the
  // rest (no side of the base plane hides the surface or the apex).
  const double sz = std::sqrt(xW.z * xW.z + yW.z * yW.z);
  const double R1L = RWG.z - aCone * sz, R1H = RWG.z + aCone * sz;
  const bool rimInSlab = R1L <= aFin && R1H >= -aFin;
  const bool apexInSlab = RWGT.z >= -aFin && RWGT.z <= aFin;
  const bool reachApex = apexInSlab;
  const bool reachSurface = rimInSlab || apexInSlab || RWGT.z * R1L < 0.0 || RWGT.z * R1H < 0.0;
  const bool reachRim = rimInSlab;

  auto accept = [&](int k, double q, double L, const Vec3& rc, const Vec3& nf, const Vec3& nw,
                    char f, char w, char shape, const char* tag, const char* solName) {
    if (trcCone > 0) con_printf("\n▲%s後の解の置き換え sol=%d→%s=%d", tag, S, solName, k);
    S = k;
    Ang.qqf[n][m] = qc = pick.qc = q;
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
  // A touch of the element: a contact on the link or the fingertip's. On a link that is not
  // the last, the straight finger beyond it (up to 2 lFin from the joint) turns along: its
  // touches are positions beyond the link that stop the link as well.
  auto exactLink = [&](int k, double foot) { return k == 1 || (!tip && foot <= 2.0 * lFin); };
  // Offers a candidate to the first-touch rule; taken, it is accepted (and its line printed).
  auto offer = [&](int k, double q, bool exact, double L, const Vec3& rc, const Vec3& nf,
                   const Vec3& nw, char f, char w, char shape, const char* tag, const char* solName,
                   const char* line) {
    if (!FirstTouchAdmit(pick, k, q, exact, q0)) return false;
    pick.exact = exact;
    accept(k, q, L, rc, nf, nw, f, w, shape, tag, solName);
    if (line) con_printf("%s", line);
    return true;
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

  // Searches that can only add a later touch are skipped: up to where the current pick, a
  // touch met closing, lies.
  auto before = [&]() { return pick.exact && pick.qc >= q0 - kOpeningTol ? pick.qc : PI; };
  // Candidate of the case being tried; a solver that finds nothing may leave it.
  double q = PI2;
  Vec3 rc, nf, nw;
  const RimFaces rim{RWG, aCone, EWG, -1.0, alpha};  // base disk and conical surface meet there
  bool ran[7] = {false, false, false, false, false, false, false};

  // ---- the cases: each computes its candidate (k, q, foot, rc, nf, nw); put() offers it.
  double Lc = 0.0;          // foot of the candidate on the link axis
  bool fromOutside = true;  // a rim candidate touches the rim from outside
  auto linkApex = [&]() {
    q = PI2;
    const int k1 = FinLinkPointContact(RWGT, q, Lc, rc, nf, nw);
    qcc[0] = q;
    ran[0] = true;
    return k1;
  };
  auto putLinkApex = [&](int k1) {
    if (k1 >= 1)
      offer(k1, q, exactLink(k1, Lc), Lc, rc, nf, nw, 'L', 'P', 'L', "L-P", "solLTop",
            "\n〓描画L-P後");
  };
  auto tipApex = [&]() {
    q = PI2;
    const int k2 = TipPointContact(RWGT, q, rc, nf, nw);
    qcc[1] = q;
    ran[1] = true;
    return k2;
  };
  auto putTipApex = [&](int k2) {
    if (k2 == 1)
      offer(1, q, true, lFin, rc, nf, nw, 'T', 'P', 'L', "T-P", "solTTop", "\n〓描画T-P後");
  };
  auto linkSurface = [&]() {
    q = PI2;
    const int kF = FinLinkConeContact(RWG, hCone, aCone, alpha, EWG, q, Lc, rc, nf, nw);
    qcc[2] = q;
    ran[2] = true;
    return kF;
  };
  auto putLinkSurface = [&](int kF) {
    if (kF >= 1)
      offer(kF, q, exactLink(kF, Lc), Lc, rc, nf, nw, 'L', 'F', 'F', "L-F", "solLCon", nullptr);
  };
  auto tipSurface = [&]() {
    double L2;
    q = PI2;
    const int k4 = FinTipConeContact(RWG, hCone, alpha, EWG, q, L2, rc, nf, nw);
    qcc[3] = q;
    ran[3] = true;
    return k4;
  };
  auto putTipSurface = [&](int k4) {
    if (k4 == 1) offer(1, q, true, lFin, rc, nf, nw, 'T', 'F', 'F', "T-F", "solTCon", nullptr);
  };
  double rec[2][4];
  auto linkRim = [&]() {
    LinkCircleContability(RWG, aCone, VecNeg(mW), PIH - alpha, rec);
    double pm[4];
    q = PI2;
    int kC = FinLinkCircleContact1(rec, RWG, aCone, EWG, q, Lc, rc, nf, nw, pm);
    // A rim that crosses none of the slab planes leaves the start groups at 1000, and the
    // iteration may converge whole turns away: the same direction in (-pi, pi].
    q = WrapAngle(q);
    if (kC >= 1 && q < -PIH) kC = 0;
    fromOutside = kC >= 1 && RimFromOutside(rim, pm[3], nw);
    qcc[4] = q;
    ran[4] = true;
    return kC;
  };
  auto putLinkRim = [&](int kC) {
    if (kC >= 1 && fromOutside)
      offer(kC, q, exactLink(kC, Lc), Lc, rc, nf, nw, 'L', 'C', 'L', "L-C", "solLCir", nullptr);
  };
  auto tipRim = [&]() {
    const double start[2][2] = {{rec[0][0], rec[0][3]}, {rec[1][0], rec[1][3]}};
    double pm[2];
    q = PI2;
    const int k6 = FinTipCircleContact1('L', start, RWG, aCone, EWG, q, rc, nf, nw, pm);
    fromOutside = k6 == 1 && RimFromOutside(rim, pm[1], nw);
    qcc[5] = q;
    ran[5] = true;
    return k6;
  };
  auto putTipRim = [&](int k6) {
    if (k6 == 1 && fromOutside)
      offer(1, q, true, lFin, rc, nf, nw, 'T', 'C', 'L', "T-C", "solTCir", "\n〓描画T-C後");
  };
  auto tipDisk = [&]() {
    q = PI2;
    const int k7 = TipDiskCont('L', RWG, aCone, EWG, q, rc, nf, nw);
    qcc[6] = q;
    ran[6] = true;
    return k7;
  };
  auto putTipDisk = [&](int k7) {
    if (k7 == 1 &&
        offer(1, q, true, lFin, rc, nf, nw, 'T', 'D', 'D', "T-D", "solTDis", "\n〓描画T-D後") &&
        sgnTrace > 0) {
      con_printf("\n(7)T-D後 sol=%d qcc[6]=%6.3f→%c-%c *qc=%6.3f", S, qcc[6],
                 Cont.ContPair[n][m][0], Cont.ContPair[n][m][1], qc);
      pause();
    }
  };

  // ---- the fixed order of the cases, with the steps between them as they always were:
  // sS and sQ follow what that order used to take (a rim on the link whatever its angle, an
  // end after the first fingertip contact), only to try the same cases in the same order.
  if (sgnC == 'n') {
    if (trcCone > 0)
      con_printf("\n▲--------------- [n,m]=[%d %d]接触解なし end --------------------▲", n, m);
  } else {
    int sS = 0;
    double sQ = PI2;
    auto took = [&](int k) { sS = k, sQ = q; };

    // (1) link body against the apex
    int k1 = 0;
    if (sgnCP != 'n') {
      if (trcCone > 0)
        con_printf("\n▲(1)L-P-------指リンクと円錐頂点との接触計算始めsgnCP=%c-----------------▲",
                   sgnCP);
      k1 = linkApex();
      if (trcCone > 0)
        con_printf("\n▲------(1)L-P:指リンクと円錐頂点との接触計算結果 solLTop=%d------▲", k1);
      putLinkApex(k1);
      if (k1 >= 1) took(k1);
    }
    // (2) fingertip against an apex just beyond the link end
    if (tip && k1 == 2) {
      if (trcCone > 0)
        con_printf("\n▲(2)T-P-------指先と円錐頂点との接触計算始め-----------------▲");
      const int k2 = tipApex();
      if (trcCone > 0)
        con_printf("\n▲------(2)T-P:指先と円錐頂点との接触計算結果 solTTop=%d------▲", k2);
      putTipApex(k2);
      if (k2 == 1) took(1);
    }

    enum Next { kFinish, kTipSurface, kLinkRim, kTipRim, kTipDisk };
    Next next = kLinkRim;

    // (3) link body against the conical surface
    if (sgnCF != 'n') {
      if (trcCone > 0)
        con_printf("\n▲(3)L-F-------指リンクと円錐面との接触計算始めsgnCF=%c-----------------▲",
                   sgnCF);
      const double Q = sQ;
      const int kF = linkSurface();
      const double L1F = Lc;
      if (trcCone > 0)
        con_printf("\n▲------(3)L-F:指リンクと円錐面との接触計算結果 solLCon=%d------▲", kF);
      putLinkSurface(kF);
      const Next afterLink = tip ? kTipSurface : kLinkRim;
      if (kF <= 0) {
        next = afterLink;
      } else if (kF == 1) {
        if (sS == 1 && q >= Q) {
          next = kFinish;
        } else if (q < Q) {
          took(1);
          next = kFinish;
        } else {
          next = afterLink;
        }
      } else if (q < Q) {
        took(kF);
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
      const int k4 = tipSurface();
      if (trcCone > 0)
        con_printf("\n▲------(4)T-F:指先と円錐面との接触計算結果 solTCon=%d------▲", k4);
      putTipSurface(k4);
      if (k4 == 1) {
        took(1);
        next = kFinish;
      } else {
        next = kLinkRim;
      }
    }
    // (5) link body against the base rim
    if (next == kLinkRim) {
      if (sgnCC == 'n') {
        next = tip ? kTipDisk : kFinish;
      } else {
        if (trcCone > 0)
          con_printf("\n▲(5)L-C-------指リンクと底面円環との接触計算始めsgnCC=%c-----------------▲",
                     sgnCC);
        const double Q = sQ;
        const int kC = linkRim();
        const double LL1 = Lc;
        if (trcCone > 0)
          con_printf("\n▲------(5)L-C:指リンクと底面円環との接触計算結果 solLCir=%d------▲", kC);
        putLinkRim(kC);
        if (kC == 1 || (kC > 1 && q < Q)) took(kC);
        if ((kC >= 1 && sS == 1) || !tip)
          next = kFinish;
        else if (kC >= 1 && LL1 > lFin && LL1 <= lFin + aFin)
          next = kTipRim;
        else
          next = kTipDisk;
      }
    }
    // (6) fingertip against the base rim
    if (next == kTipRim) {
      if (trcCone > 0)
        con_printf("\n▲(6)T-C-------指先と底面円環との接触計算始め-----------------▲");
      const int k6 = tipRim();
      if (trcCone > 0)
        con_printf("\n▲------(6)T-C:指先と底面円環との接触計算結果 solTCir=%d------▲", k6);
      putTipRim(k6);
      next = (k6 == 1) ? kFinish : kTipDisk;
    }
    // (7) fingertip against the base disk
    if (next == kTipDisk && sgnCD != 'n') {
      if (trcCone > 0)
        con_printf("\n▲(7)T-D-------指先と底面円板との接触計算始めsgnCD=%c-----------------▲",
                   sgnCD);
      const int k7 = tipDisk();
      if (trcCone > 0)
        con_printf("\n▲------(7)T-D:指先と底面円板との接触計算結果 solTDis=%d------▲", k7);
      putTipDisk(k7);
    }
  }

  // ---- what the fixed order leaves out, quietly: every case the
  // element can reach, the rim from its first touch closing from the link's own angle, and on
  // a link that is not the last the tip of the straight finger beyond it.
  // Not shown, and the fingertip's rim search leaves the trace switch as it was.
  const bool show = trial_Show();
  const int trace = sgnTrace;
  set_TrialShow(false);
  if (!ran[0] && reachApex) putLinkApex(linkApex());
  if (!ran[2] && reachSurface) putLinkSurface(linkSurface());
  const double reach = tip ? lFin : 2.0 * lFin;  // how far from the joint the body turns
  double st[4];
  if (reachRim && RimLinkStart(rim, q0, reach, before(), st)) {
    double pm[4], L = 0.0;
    Vec3 PW, TW;
    if (FinCircleNewton4(st, RWG, aCone, EWG, q, L, rc, nf, PW, TW, pm) != 0 && L >= 0.0 &&
        L <= reach) {
      q = WrapAngle(q);
      nw = VecNeg(nf);
      const int k = FootClass(L, kFootLink4);
      if (RimFromOutside(rim, pm[3], nw))
        offer(k, q, true, L, rc, nf, nw, 'L', 'C', 'L', "L-C", "solLCir", nullptr);
    }
  }
  if (tip) {
    if (!ran[1] && reachApex) putTipApex(tipApex());
    if (!ran[3] && reachSurface) putTipSurface(tipSurface());
    if (reachRim) {
      double st2[2], pm2[2];
      Vec3 TW;
      if (RimTipStart(rim, q0, before(), st2) &&
          FinTipCircleNewtonAt(st2, RWG, aCone, EWG, q, rc, nf, nw, TW, pm2) == 1) {
        q = WrapAngle(q);
        nw = VecNeg(nf);
        if (RimFromOutside(rim, pm2[1], nw))
          offer(1, q, true, lFin, rc, nf, nw, 'T', 'C', 'L', "T-C", "solTCir", "\n〓描画T-C後");
      }
    }
    if (!ran[6] && reachRim) putTipDisk(tipDisk());
  } else {
    const SweptSolid solid{RWG, EWG, aCone, hCone, true};
    char element = 'F';
    if (BallSweep(solid, reach, q0, before(), q, rc, nf, nw, element) == 1)
      offer(3, q, true, reach, rc, nf, nw, 'l', element, element == 'F' ? 'F' : 'L', "L-F",
            "solLCon", nullptr);
  }
  set_TrialShow(show);
  sgnTrace = trace;
  if (sgnC == 'n' && S == 0) return 0;  // its trace ended with the line above
  return finish();
}

}  // namespace gs

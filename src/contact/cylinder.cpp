#include "contact/cylinder.h"

#include <cmath>
#include <initializer_list>
#include <limits>

#include "base/console.h"
#include "base/state.h"
#include "circle/circle.h"
#include "contact/ball_sweep.h"
#include "contact/first_touch.h"
#include "contact/tip_edge_face.h"
#include "contact/tolerances.h"
#include "equations/equations.h"
#include "equations/tolerances.h"
#include "geom/geom.h"
#include "grasp/records.h"
#include "hand/foot.h"
#include "hand/hand.h"
#include "work/work.h"

namespace gs {

namespace {
Vec3 Axis(double q) {
  return {std::cos(q), std::sin(q), 0.0};
}

// Trace stops wait for 'f' (or return at once without a terminal).
void TracePause() {
  if (trcCylinder > 0) pauseUntil('f');
}
}  // namespace

bool CylAdmit(int sol, double qc, int code, double q) {
  if (code == 1) return sol == 0 || sol > 1 || (sol == 1 && q < qc);
  if (code > 1) return sol == 0 || (sol > 1 && q < qc);
  return false;
}

char CylRimChoice(char solL, char solU, double qL, double qU) {
  if (solL == 'Y' && solU == 'Y') return qL > qU ? 'U' : 'L';
  if (solL == 'Y') return 'L';
  if (solU == 'Y') return 'U';
  return 'N';
}

// ---- side surface

int FinLinkCylinderContact(const Vec3& RWG, const Mat3& EWG, double& qc, double& L1, double& L2,
                           Vec3& RC, Vec3& NF, Vec3& NW) {
  const Vec3 m2 = MatCol(EWG, 2);
  const double d = aFin + Work.aCyl;
  // Axis parallel to the link plane: the axes' distance does not depend on q.
  if (std::fabs(m2.z) < kCylFlat) return 0;

  // (RWG . (e x m2))^2 = d^2 |e x m2|^2 with e = (cos q, sin q, 0).
  const Vec3 Q = VecCross(m2, RWG);
  const double dd = d * d;
  const double A = Q.x * Q.x - dd * m2.y * m2.y;
  const double B = Q.x * Q.y + dd * m2.x * m2.y;
  const double C = Q.y * Q.y - dd * m2.x * m2.x;
  const double D = -dd * m2.z * m2.z;
  if (trcCylinder > 0)
    con_printf("\n□A(%7.4f)*cq^2 + 2*B(%7.4f)*cq*sq + C(%7.4f)*sq^2 + D(%7.4f)=0", A, B, C, D);
  double qq[4];
  const int nq = TRI2(A, C, B, 0.0, 0.0, D, qq);
  if (nq <= 0) return 0;

  int best = -1;
  double qb = 100.0;
  double Lk1[4], Lk2[4];
  Vec3 ek[4];
  for (int k = 0; k < nq; k++) {
    double q = qq[k];
    if (q > PI) q -= PI2;
    if (q < -PI) q += PI2;
    const Vec3 e = Axis(q);
    const double a = VecDot(RWG, e), b = VecDot(RWG, m2), c = VecDot(e, m2);
    double l1 = kNoFoot, l2 = kNoFoot;  // axes parallel: no foot
    if (std::fabs(c * c - 1.0) > eps1e4) {
      l1 = (c * b - a) / (c * c - 1.0);
      l2 = (b - c * a) / (c * c - 1.0);
    }
    // A root just below 0 is a link touching at its start: it touches at 0. A root just
    // above 0 stays: moved to 0 its contact point would leave both surfaces.
    if (q < 0.0 && q > -kCylZeroQ) q = 0.0;
    if (trcCylinder > 0)
      con_printf("\n□k=%d q=%7.4f L1=%7.4f L2=%7.4f hCyl=%7.4f", k, q, l1, l2, Work.hCyl);
    // A foot at the joint by rounding (-1e-15) is at the joint.
    if (l1 < 0.0 && l1 > -kContactAccuracy) l1 = 0.0;
    if (q < 0.0 || l1 < 0.0) continue;
    ek[k] = e, Lk1[k] = l1, Lk2[k] = l2;
    if (q > -PIH && q < qb) qb = q, best = k;
  }
  if (best < 0) return 0;

  qc = qb;
  L1 = Lk1[best];
  L2 = Lk2[best];
  const int code = (L2 < 0.0 || L2 > Work.hCyl) ? 0 : FootClass(L1, kFootLink4);
  const Vec3 P1 = VecScale(L1, ek[best]);         // foot on the link axis
  const Vec3 P2 = VecAdd(RWG, VecScale(L2, m2));  // foot on the work axis
  NF = VecScale(1.0 / d, VecSub(P2, P1));
  RC = VecAdd(P1, VecScale(aFin, NF));
  NW = VecNeg(NF);
  return code;
}

int TipCylinderCont(const Vec3& RWG, double aCyl, double hCyl, const Mat3& EWG, double& qc,
                    double& L2, Vec3& RC, Vec3& NF, Vec3& NW) {
  // The tip closes from its start: no angle below 0 once roots near it are snapped. Roots are
  // polished on the unsquared equation: the quartic's leave the tip up to 1e-7 mm off the side.
  constexpr TipLineRule kSide = {kCylZeroQ, 0.0, true};
  const Vec3 m2 = MatCol(EWG, 2);
  const double r = aFin + aCyl;
  const int sol = TipLineCont(RWG, m2, r, hCyl, -std::numeric_limits<double>::infinity(), kSide, qc,
                              L2, RC, NF, NW);
  if (sol == 1 && qc <= kCylZeroQ) return sol;
  // A tip grazing a side line at the start is a double root, which the quartic can lose to
  // rounding: it touches at the start all the same.
  const Vec3 T = VecScale(lFin, Axis(0.0));
  const double t = VecDot(VecSub(T, RWG), m2);
  const Vec3 P = VecAdd(RWG, VecScale(t, m2));
  const double d = VecNorm(VecSub(P, T));
  if (t < 0.0 || t > hCyl || std::fabs(d - r) > kTipGraze) return sol;
  // Only where closing does not take the tip off the line: one that leaves is met opening.
  const Vec3 n = VecScale(1.0 / d, VecSub(P, T));
  if (VecDot(VecScale(lFin, Axis(PIH)), n) * kCylZeroQ < -kTipGraze) return sol;
  qc = 0.0;
  L2 = t;
  NF = n;
  RC = VecAdd(T, VecScale(aFin, NF));
  NW = VecNeg(NF);
  return 1;
}

// ---- dispatcher

namespace {
// The cases of one step, choosing by the first-touch rule from the pick it starts with.
int CylinderCases(double q0, const Vec3& RWG, const Mat3& EWG, TouchPick pick, double& qc, Vec3& RC,
                  Vec3& NF, Vec3& NW) {
  const int n = Mode.nFIN, m = Mode.mFIN;
  if (const char lt = LinkOrTip(n, m)) Mode.sgnLT = lt;
  const double aCyl = Work.aCyl, hCyl = Work.hCyl;
  const Vec3 mW = MatCol(EWG, 2);
  const Vec3 RWG2 = VecAdd(RWG, VecScale(hCyl, mW));
  const bool tip = (Mode.sgnLT != 'L');
  // A link that starts in the work has no first touch: what the cases find there stands.
  const bool startsIn = Cont.sgnInWork0[n][m] == 'y';

  int& sol = pick.sol;
  qc = kNoAngleCurved;
  Cont.CShape[n][m] = 'N';
  if (trcCylinder > 0)
    con_printf("\n\n☆===============FingerCylinderContact()始め [n,m]=[%d %d]===============☆", n,
               m);

  auto mark = [&](char shape, char fin, char wrk, int code, char draw) {
    Cont.CShape[n][m] = shape;
    int* cp = Cont.ContPair[n][m];
    cp[0] = fin, cp[1] = wrk, cp[2] = 0, cp[3] = code;
    Cont.sgnCONTDraw[n][m] = draw;
  };
  // Offers a candidate; when the first-touch rule takes it, it becomes the current best
  // and is stored and shown (case (1/5) marks the record before storing, the others after).
  auto offer = [&](const char* stage, int code, double q, bool exact, const Vec3& rc,
                   const Vec3& nf, const Vec3& nw, char shape, char fin, char wrk, char draw) {
    if (!startsIn) q = TouchAngle(q, q0, rc, nw);
    if (!FirstTouchAdmit(pick, code, q, exact, q0)) return;
    if (trcCylinder > 0) con_printf("\n☆%s後 解を更新 sol=%d *qc=%6.3f →", stage, sol, qc);
    sol = code;
    pick.exact = exact;
    Ang.qqf[n][m] = qc = pick.qc = q;
    RC = rc, NF = nf, NW = nw;
    if (trcCylinder > 0) con_printf(" sol=%d *qc=%6.3f", sol, qc);
    const bool markFirst = (stage[1] == '1');
    if (markFirst) mark(shape, fin, wrk, code, draw);
    if (!pick.closingOnly) store_Contact(n, m, RC, NF, NW);  // the mirror pass: at its end
    if (!markFirst) mark(shape, fin, wrk, code, draw);
  };

  Vec3 rc, nf, nw;
  double q = 0.0;

  // The two rims, each with the faces that meet there: a rim contact counts only when the
  // element touches it from outside.
  const RimFaces rimL{RWG, aCyl, EWG, -1.0, 0.0}, rimU{RWG2, aCyl, EWG, 1.0, 0.0};
  // A touch of the element: a contact on the link, the fingertip's on the last link. On
  // another link the straight finger beyond it turns along (the next link and the tip, up to
  // 2 lFin from the joint): its touches are positions beyond the link that stop the link
  // as well, by the same first-touch rule.
  auto exactLink = [&](int code) { return code == 1 || (!tip && code <= 3); };
  bool ranTipSide = false;
  char diskTried = 'N';  // the end disk the fixed cases tried

  double L1 = 0.0, L2 = 0.0;  // feet of case (1/5), shown in the closing trace
  auto finish = [&]() {
    if (trcCylinder > 0) {
      con_printf("\n☆-----------FingerCylinderContact()解 sol=%d CShape[%d][%d]=%c----------☆", sol,
                 n, m, Cont.CShape[n][m]);
      con_printf("\n  qc=%6.3f L1=%6.3f", qc, L1);
      con_printf("\n☆--------CylinderContact()解 [n.m]=[%d %d] sol=%d end------------------☆\n", n,
                 m, sol);
      TracePause();
    }
    return sol;
  };

  // A candidate kept for offering later, with what offer needs.
  struct Held {
    const char* stage;
    int code;
    double q;
    Vec3 rc, nf, nw;
    char shape, fin, wrk, draw;
  };
  // Searches the fixed cases do not make: each rim from its first touch closing from the
  // link's own angle (the searches from the rims' slab crossings can converge on a far
  // tangency or on none), on a link that is not the last the tip of the straight finger
  // beyond it, and on the last link the tip cases the fixed ones left out. Quietly. They are
  // found against `sim`, the pick as the offers so far leave it (each search stops at what it
  // can no longer beat), and offered later in the same order.
  Held held[10];  // two rims (link, tip), the tip on the side, two disks with two touches each
  int nHeld = 0;
  bool extrasFound = false;
  // The rim and element (fingertip or not) of sim's pick when it is a rim's own first touch.
  const RimFaces* ownRim = nullptr;
  bool ownTip = false;
  int ownHeld = -1;
  TouchFound ownTouch;
  Vec3 simAt;  // where sim's pick touches
  auto hold = [&](TouchPick& sim, const Held& h, const RimFaces* rim = nullptr,
                  bool tipTouch = false, const TouchFound* t = nullptr) {
    if (FirstTouchAdmit(sim, h.code, h.q, true, q0)) {
      sim.sol = h.code, sim.qc = h.q, sim.exact = true;
      ownRim = rim, ownTip = tipTouch, ownHeld = nHeld, simAt = h.rc;
      if (t) ownTouch = *t;
    }
    held[nHeld++] = h;
  };
  // A fixed-case rim search left out as a tie with the rim's own touch gives that touch as its
  // candidate: the touch the search would have converged on, found to rounding by the search
  // from the first touch.
  auto ownCase = [&](double& foot) -> const Held& {
    foot = ownTouch.foot;
    return held[ownHeld];
  };
  auto findExtras = [&](TouchPick& sim) {
    extrasFound = true;
    const QuietSearch quiet = BeginQuiet();
    for (const RimFaces* rim : {&rimL, &rimU}) {
      TouchFound t;
      if (RimLinkFirstTouch(*rim, q0, TouchReach(tip), TouchBefore(sim, q0), t)) {
        if (t.code == 1)
          hold(sim, {"(2/5)", 1, t.q, t.rc, t.nf, t.nw, 'C', 'L', 'C', 'y'}, rim, false, &t);
        else
          hold(sim, {"(2/5)", t.code, t.q, t.rc, t.nf, t.nw, 'C', 'L', 'c', 'n'}, rim, false, &t);
      }
      if (tip && RimTipFirstTouch(*rim, q0, TouchBefore(sim, q0), t))
        hold(sim, {"(4/5)", 1, t.q, t.rc, t.nf, t.nw, 'C', 'T', 'C', 'y'}, rim, true, &t);
    }
    if (!tip) {
      const SweptSolid solid{RWG, EWG, aCyl, hCyl, false};
      TouchFound t;
      if (StraightFingerTouch(solid, q0, TouchBefore(sim, q0), t))
        hold(sim, {"(3/5)", t.code, t.q, t.rc, t.nf, t.nw, t.element, 'L',
                   t.element == 'C' ? 'c' : t.element, 'n'});
    } else {
      if (!ranTipSide) {
        double L2t = 0.0;
        if (TipCylinderCont(RWG, aCyl, hCyl, EWG, q, L2t, rc, nf, nw) == 1)
          hold(sim, {"(3/5)", 1, q, rc, nf, nw, 'F', 'T', 'F', 'y'});
      }
      // Both touches of each disk: the fixed case takes the smaller angle, which may be one
      // only opening reaches while closing meets the other.
      for (const char face : {'L', 'U'}) {
        if (startsIn) {
          if (face != diskTried && TipDiskCont(face, RWG, aCyl, EWG, q, rc, nf, nw) == 1)
            hold(sim, {"(5/5)", 1, q, rc, nf, nw, 'D', 'T', 'D', 'y'});
          continue;
        }
        double qd[2];
        bool on[2];
        Vec3 rcd[2];
        if (!TipDiskRoots(face, RWG, aCyl, EWG, qd, on, rcd, nf, nw)) continue;
        for (int k = 0; k < 2; k++)
          if (on[k]) hold(sim, {"(5/5)", 1, qd[k], rcd[k], nf, nw, 'D', 'T', 'D', 'y'});
      }
    }
    EndQuiet(quiet);
  };
  auto extra = [&]() {
    if (!extrasFound) {
      TouchPick sim = pick;
      findExtras(sim);
    }
    for (int i = 0; i < nHeld; i++) {
      const Held& h = held[i];
      offer(h.stage, h.code, h.q, true, h.rc, h.nf, h.nw, h.shape, h.fin, h.wrk, h.draw);
    }
  };

  // (1/5) link body on the side surface: a contact on the link, or a position beyond it
  // that stands in while nothing touches.
  const int sol1 = FinLinkCylinderContact(RWG, EWG, q, L1, L2, rc, nf, nw);
  if (trcCylinder > 0) con_printf("\n☆(1)指リンクとワーク円筒面との接触解 sol1=%d", sol1);
  if (sol1 >= 1) offer("(1/5)", sol1, q, exactLink(sol1), rc, nf, nw, 'F', 'L', 'F', 'y');
  TracePause();

  // (3/5) fingertip on the side surface.
  if (tip) {
    double L2t = 0.0;
    const int sol3 = TipCylinderCont(RWG, aCyl, hCyl, EWG, q, L2t, rc, nf, nw);
    ranTipSide = true;
    if (trcCylinder > 0) con_printf("\n☆(3/5)T-C 指先球とワーク円筒面との接触解 sol3=%d", sol3);
    if (sol3 == 1) offer("(3/5)", 1, q, true, rc, nf, nw, 'F', 'T', 'F', 'y');
    TracePause();
  }

  // Rim choice: the rim whose search starts at the smaller angle, the lower on a tie. Where
  // only one rim crosses the slab the choice needs no start angles, and most steps then run
  // no fixed rim search: its start values wait until one does.
  double recL[2][4], recU[2][4];
  char solL = LinkCircleCrosses(RWG, aCyl) ? 'Y' : 'N';
  char solU = LinkCircleCrosses(RWG2, aCyl) ? 'Y' : 'N';
  bool filledL = false, filledU = false;
  auto fillRec = [&](bool upper) {
    bool& filled = upper ? filledU : filledL;
    if (filled) return;
    filled = true;
    if (upper)
      solU = LinkCircleContability(RWG2, aCyl, mW, PIH, recU);
    else
      solL = LinkCircleContability(RWG, aCyl, VecNeg(mW), PIH, recL);
  };
  if ((solL == 'Y' && solU == 'Y') || trcCylinder > 0) fillRec(false), fillRec(true);
  const double qL = filledL ? recL[0][0] : kNoAngle, qU = filledU ? recU[0][0] : kNoAngle;
  const char sgnUL = CylRimChoice(solL, solU, qL, qU);
  if (trcCylinder > 0)
    con_printf("\n☆solL=%c solU=%c qL=%6.3f qU=%6.3f→sgnUL=%c", solL, solU, qL, qU, sgnUL);
  if (sgnUL == 'N') {
    if (trcCylinder > 0) con_printf("\n☆円環はZ=[-af,af]内にない．次へ");
    extra();
    return finish();
  }
  const bool upper = (sgnUL == 'U');
  double(&rec)[2][4] = upper ? recU : recL;
  const Vec3& RWc = upper ? RWG2 : RWG;
  const RimFaces& rim = upper ? rimU : rimL;

  // What the rim searches of cases (2/5) and (4/5) would have to beat: the end disk of case
  // (5/5) and the added searches, found first (they do not depend on the rim searches).
  int sol5 = 0;
  double q5 = 0.0;
  Vec3 rc5, nf5, nw5;
  bool linkMatters = true, tipMatters = tip, own = false;
  if (rim_Pruning()) {
    TouchPick sim = pick;
    simAt = RC;
    if (tip) {
      sol5 = TipDiskCont(sgnUL, RWG, aCyl, EWG, q5, rc5, nf5, nw5);
      diskTried = sgnUL;
      if (sol5 == 1 && FirstTouchAdmit(sim, 1, q5, true, q0))
        sim.sol = 1, sim.qc = q5, sim.exact = true, simAt = rc5;
    }
    findExtras(sim);
    own = ownRim == &rim;
    linkMatters = RimRunMatters(sim, q0, rim, false, TouchReach(tip), &simAt, own && !ownTip);
    tipMatters = tip && RimRunMatters(sim, q0, rim, true, lFin, &simAt, own && ownTip);
    // While the trace switch is up the link run decides whether the tip run clears it.
    if (tip && sgnTrace != 0) linkMatters = true;
  }

  // (2/5) link body on the rim, from outside only; the tip case needs its answer.
  double LL1 = 0.0, pm4[4];
  int sol2 = 0;
  if (linkMatters || tipMatters) {
    fillRec(upper);
    sol2 = FinLinkCircleContact1(rec, RWc, aCyl, EWG, q, LL1, rc, nf, nw, pm4);
    if (trcCylinder > 0)
      con_printf(
          upper ? "\n☆(2/5)T-CU 指リンクとワーク円筒上面円環との接触解 sol2=%d sol=%d *qc=%6.3f"
                : "\n☆(2/5)T-CL 指リンクとワーク円筒下面円環との接触解 sol2=%d sol=%d *qc=%6.3f",
          sol2, sol, qc);
    q = WrapAngle(q);  // the search turns freely: the same direction in (-pi, pi]
    if (sol2 >= 1 && RimFromOutside(rim, pm4[3], nw)) {
      if (sol2 == 1)
        offer("(2/5)", 1, q, true, rc, nf, nw, 'C', 'L', 'C', 'y');
      else
        offer("(2/5)", sol2, q, exactLink(sol2), rc, nf, nw, 'C', 'L', 'c', 'n');
    }
    TracePause();
  } else if (own && !ownTip) {
    const Held& h = ownCase(LL1);
    sol2 = h.code;
    offer("(2/5)", h.code, h.q, exactLink(h.code), h.rc, h.nf, h.nw, 'C', 'L', h.wrk, h.draw);
  }
  if (!tip) {
    extra();
    return finish();
  }

  // (4/5) fingertip on the rim, unless the link already meets it beyond the fingertip.
  if (sol2 > 0 && LL1 > lFin + aFin) {
    if (trcCylinder > 0)
      con_printf("\n☆リンク－円環接触計算で接触点は指先より先にある．指先接触なし");
  } else if (!tipMatters) {
    sgnTrace = 0;  // as the search would have left it
    if (own && ownTip) {
      double foot;
      const Held& h = ownCase(foot);
      offer("(4/5)", 1, h.q, true, h.rc, h.nf, h.nw, 'C', 'T', 'C', 'y');
    }
  } else {
    fillRec(upper);
    const double start[2] = {rec[0][0], rec[0][3]};
    double pm2[2];
    Vec3 TW;
    const int sol4 = FinTipCircleNewton2(sgnUL, start, RWc, aCyl, EWG, q, rc, nf, nw, TW, pm2);
    nw = VecNeg(nf);
    q = WrapAngle(q);
    if (trcCylinder > 0)
      con_printf(upper ? "\n☆----(4/5)T-CU 指先球とワーク円筒上面円環との接触解 sol4=%d----"
                       : "\n☆----(4/5)T-CL 指先球とワーク円筒下面円環との接触解 sol4=%d----",
                 sol4);
    if (sol4 == 1 && RimFromOutside(rim, pm2[1], nw))
      offer("(4/5)", 1, q, true, rc, nf, nw, 'C', 'T', 'C', 'y');
    TracePause();
  }

  // (5/5) fingertip on the end disk of the chosen rim.
  if (diskTried != sgnUL) {
    sol5 = TipDiskCont(sgnUL, RWG, aCyl, EWG, q5, rc5, nf5, nw5);
    diskTried = sgnUL;
  }
  if (trcCylinder > 0) con_printf("\n☆(5)T-D 指先球とワーク円筒端面の円板との接触解 sol5=%d", sol5);
  if (sol5 == 1) offer("(5/5)", 1, q5, true, rc5, nf5, nw5, 'D', 'T', 'D', 'y');

  extra();
  return finish();
}

// Closing met nothing: what opening meets first is what the same cases meet first closing in
// the mirror image of the link frame; nothing there, nothing at all.
int OpeningFirst(double q0, const Vec3& RWG, const Mat3& EWG, char drawBefore, double& qc, Vec3& RC,
                 Vec3& NF, Vec3& NW) {
  double q;
  Vec3 rc, nf, nw;
  const MirrorPass pass = MirrorBegin();
  const int sol =
      CylinderCases(-q0, MirrorLink(RWG), MirrorLink(EWG), OpeningPick(), q, rc, nf, nw);
  return MirrorEnd(pass, Mode.nFIN, Mode.mFIN, sol, q, rc, nf, nw, drawBefore, q0, qc, RC, NF, NW);
}

}  // namespace

int FingerCylinderContact(double q0, const Vec3& RWG, const Mat3& EWG, double& qc, Vec3& RC,
                          Vec3& NF, Vec3& NW) {
  const char drawBefore = Cont.sgnCONTDraw[Mode.nFIN][Mode.mFIN];
  const int sol = CylinderCases(q0, RWG, EWG, TouchPick{}, qc, RC, NF, NW);
  if (!ClosingMetNothing(sol, qc, q0)) return sol;
  return OpeningFirst(q0, RWG, EWG, drawBefore, qc, RC, NF, NW);
}

}  // namespace gs

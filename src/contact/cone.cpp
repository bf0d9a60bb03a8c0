#include "contact/cone.h"

#include <algorithm>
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

namespace {

// Where the apex and the base rim lie against the finger's slab |z| <= aFin: the gate and the
// added searches both read it.
struct ConeSlab {
  Vec3 apex;
  double R1L, R1H;  // z-range of the base rim
  bool apexIn, rimIn;
};

ConeSlab SlabOf(const Vec3& RWG, double hCone, double aCone, const Mat3& EWG) {
  const Vec3 xW = MatCol(EWG, 0), yW = MatCol(EWG, 1), mW = MatCol(EWG, 2);
  ConeSlab s;
  s.apex = VecAdd(RWG, VecScale(hCone, mW));
  const double sz = std::sqrt(xW.z * xW.z + yW.z * yW.z);
  s.R1L = RWG.z - aCone * sz;
  s.R1H = RWG.z + aCone * sz;
  s.apexIn = s.apex.z >= -aFin && s.apex.z <= aFin;
  s.rimIn = s.R1L <= aFin && s.R1H >= -aFin;
  return s;
}

// Apex and rim on opposite sides of the link plane: the surface crosses it.
bool SurfaceCrosses(const ConeSlab& s) {
  return s.apex.z * s.R1L < 0.0 || s.apex.z * s.R1H < 0.0;
}

char Contability(const ConeSlab& slab, const Vec3& RWG, double hCone, double aCone, const Mat3& EWG,
                 char& sgnCF, char& sgnCP, char& sgnCC, char& sgnCD) {
  char sgnC = 'n';
  sgnCF = sgnCP = sgnCC = sgnCD = 'n';
  const Vec3 mW = MatCol(EWG, 2);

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

  if (slab.apexIn) sgnCP = sgnCF = CP1;
  if (slab.rimIn) {
    if (CC1 == 'y') sgnCC = sgnC = 'y';
    if (CF1 == 'y') sgnCF = sgnC = 'y';
    if (CD1 == 'y') sgnCD = sgnC = 'y';
  } else if (SurfaceCrosses(slab) && CF1 == 'y') {
    sgnCF = sgnC = 'y';
  }
  return sgnC;
}

// The candidate of one case.
struct ConeFound {
  double q = kNoAngleCurved;
  double foot = 0.0;  // on the link axis
  Vec3 rc, nf, nw;
  bool outside = true;  // a rim candidate touches the rim from outside
};

// The added searches from the first touch that do not depend on the pick, and the straight
// finger's, found once: the rim cases' bound takes them first, then they are offered.
struct ConeAdded {
  bool linkDone = false, tipDone = false, fingerDone = false, fingerFound = false;
  int linkK = 0, tipK = 0;
  ConeFound link, tip;
  TouchFound finger;
};

// One step of the cone: the work, the pick so far and the outputs.
struct ConeStep {
  int n, m;
  bool tip;       // the last link: the fingertip cases are tried
  double q0;      // the link's start angle
  double qEntry;  // qqf[n][m] on entry, shown again when nothing is found
  const Vec3& RWG;
  double hCone, aCone, alpha;
  const Mat3& EWG;
  ConeSlab slab;
  RimFaces rim;  // the base rim, where the base disk and the conical surface meet
  double& qc;
  Vec3 &RC, &NF, &NW;
  TouchPick pick;
  double L1 = 0.0;   // foot of the pick, for the trace
  double qcc[7];     // candidate angle of each case, for the trace
  bool ran[7];       // the case has been tried
  double rec[2][4];  // the rim's start groups: case (5) fills them, case (6) starts there
  // The added rim searches from the first touch, once found (see RimSearchesMatter).
  bool linkTouchDone = false, linkTouchFound = false;
  bool tipTouchDone = false, tipTouchFound = false;
  TouchFound linkTouch, tipTouch;
  // The closed-form cases the check of the rim searches solved ahead (see RimSearchesMatter):
  // their results, for when the case itself comes.
  bool probed[7];
  int probeK[7];
  ConeFound probeF[7];
  ConeAdded added;
};

int solve_LinkApex(ConeStep& s, ConeFound& f) {
  return FinLinkPointContact(s.slab.apex, f.q, f.foot, f.rc, f.nf, f.nw);
}
int solve_TipApex(ConeStep& s, ConeFound& f) {
  return TipPointContact(s.slab.apex, f.q, f.rc, f.nf, f.nw);
}
int solve_LinkSurface(ConeStep& s, ConeFound& f) {
  return FinLinkConeContact(s.RWG, s.hCone, s.aCone, s.alpha, s.EWG, f.q, f.foot, f.rc, f.nf, f.nw);
}
int solve_TipSurface(ConeStep& s, ConeFound& f) {
  double L2;
  return FinTipConeContact(s.RWG, s.hCone, s.alpha, s.EWG, f.q, L2, f.rc, f.nf, f.nw);
}
int solve_LinkRim(ConeStep& s, ConeFound& f) {
  LinkCircleContability(s.RWG, s.aCone, VecNeg(MatCol(s.EWG, 2)), PIH - s.alpha, s.rec);
  double pm[4];
  int kC = FinLinkCircleContact1(s.rec, s.RWG, s.aCone, s.EWG, f.q, f.foot, f.rc, f.nf, f.nw, pm);
  // A rim that crosses none of the slab planes leaves the start groups at 1000, and the
  // iteration may converge whole turns away: the same direction in (-pi, pi].
  f.q = WrapAngle(f.q);
  if (kC >= 1 && f.q < -PIH) kC = 0;
  f.outside = kC >= 1 && RimFromOutside(s.rim, pm[3], f.nw);
  return kC;
}
int solve_TipRim(ConeStep& s, ConeFound& f) {
  const double start[2][2] = {{s.rec[0][0], s.rec[0][3]}, {s.rec[1][0], s.rec[1][3]}};
  double pm[2];
  const int k6 = FinTipCircleContact1('L', start, s.RWG, s.aCone, s.EWG, f.q, f.rc, f.nf, f.nw, pm);
  f.outside = k6 == 1 && RimFromOutside(s.rim, pm[1], f.nw);
  return k6;
}
int solve_TipDisk(ConeStep& s, ConeFound& f) {
  return TipDiskCont('L', s.RWG, s.aCone, s.EWG, f.q, f.rc, f.nf, f.nw);
}

// The seven cases, in the order they are tried.
enum ConeCase { caseLP, caseTP, caseLF, caseTF, caseLC, caseTC, caseTD, caseNone };

struct ConeCaseRow {
  int (*solve)(ConeStep& s, ConeFound& f);
  bool link;             // the link body (code by its foot), else the fingertip (code 1 only)
  char fin, wrk, shape;  // ContPair[0], ContPair[1] and CShape of an accepted candidate
  const char* tag;       // trace tag
  const char* solName;   // trace name of the case's result
  const char* drawn;     // printed whenever a candidate of the case is accepted
  const char* start;     // trace lines before and after the solver
  const char* result;
};

const ConeCaseRow kConeCases[] = {
    {solve_LinkApex, true, 'L', 'P', 'L', "L-P", "solLTop", "\n〓描画L-P後",
     "\n▲(1)L-P-------指リンクと円錐頂点との接触計算始めsgnCP=%c-----------------▲",
     "\n▲------(1)L-P:指リンクと円錐頂点との接触計算結果 solLTop=%d------▲"},
    {solve_TipApex, false, 'T', 'P', 'L', "T-P", "solTTop", "\n〓描画T-P後",
     "\n▲(2)T-P-------指先と円錐頂点との接触計算始め-----------------▲",
     "\n▲------(2)T-P:指先と円錐頂点との接触計算結果 solTTop=%d------▲"},
    {solve_LinkSurface, true, 'L', 'F', 'F', "L-F", "solLCon", nullptr,
     "\n▲(3)L-F-------指リンクと円錐面との接触計算始めsgnCF=%c-----------------▲",
     "\n▲------(3)L-F:指リンクと円錐面との接触計算結果 solLCon=%d------▲"},
    {solve_TipSurface, false, 'T', 'F', 'F', "T-F", "solTCon", nullptr,
     "\n▲(4)T-F-------指先と円錐面との接触計算始め-----------------▲",
     "\n▲------(4)T-F:指先と円錐面との接触計算結果 solTCon=%d------▲"},
    {solve_LinkRim, true, 'L', 'C', 'L', "L-C", "solLCir", nullptr,
     "\n▲(5)L-C-------指リンクと底面円環との接触計算始めsgnCC=%c-----------------▲",
     "\n▲------(5)L-C:指リンクと底面円環との接触計算結果 solLCir=%d------▲"},
    {solve_TipRim, false, 'T', 'C', 'L', "T-C", "solTCir", "\n〓描画T-C後",
     "\n▲(6)T-C-------指先と底面円環との接触計算始め-----------------▲",
     "\n▲------(6)T-C:指先と底面円環との接触計算結果 solTCir=%d------▲"},
    {solve_TipDisk, false, 'T', 'D', 'D', "T-D", "solTDis", "\n〓描画T-D後",
     "\n▲(7)T-D-------指先と底面円板との接触計算始めsgnCD=%c-----------------▲",
     "\n▲------(7)T-D:指先と底面円板との接触計算結果 solTDis=%d------▲"},
};

// Runs the solver of case c; its angle is kept for the trace.
int run_Case(ConeStep& s, ConeCase c, ConeFound& f) {
  f = ConeFound{};
  // Solved ahead: the same result, unless the trace is to show the solve again.
  const bool ahead = s.probed[c] && trcCone == 0;
  const int k = ahead ? s.probeK[c] : kConeCases[c].solve(s, f);
  if (ahead) f = s.probeF[c];
  s.qcc[c] = f.q;
  s.ran[c] = true;
  return k;
}

// The same between its trace lines; gate is the flag the start line shows, if any.
int traced_Case(ConeStep& s, ConeCase c, char gate, ConeFound& f) {
  const ConeCaseRow& r = kConeCases[c];
  if (trcCone > 0) con_printf(r.start, gate);
  const int k = run_Case(s, c, f);
  if (trcCone > 0) con_printf(r.result, k);
  return k;
}

// Offers a candidate to the first-touch rule; taken, it becomes the step's result at once:
// recorded, stored and shown.
bool offer(ConeStep& s, const ConeCaseRow& r, int k, double q, bool exact, double foot,
           const Vec3& rc, const Vec3& nf, const Vec3& nw, char fin, char wrk, char shape,
           bool searched = true) {
  const int n = s.n, m = s.m;
  if (Cont.sgnInWork0[n][m] != 'y' && !s.pick.closingOnly) {
    const double qa = TouchAngle(q, s.q0, rc, nw);
    // A touch a hair below the start that closing leaves is reached only by opening: the
    // mirror pass finds it, and it does not come before a touch at the start itself.
    if (qa == q && q < s.q0 - kStartRounding && q >= s.q0 - kOpeningTol) return false;
    q = qa;
  }
  if (!FirstTouchAdmit(s.pick, k, q, exact, s.q0, searched)) return false;
  if (trcCone > 0)
    con_printf("\n▲%s後の解の置き換え sol=%d→%s=%d", r.tag, s.pick.sol, r.solName, k);
  s.pick.exact = exact;
  s.pick.searched = searched;
  s.pick.sol = k;
  Ang.qqf[n][m] = s.qc = s.pick.qc = q;
  s.L1 = foot;
  s.RC = rc;
  s.NF = nf;
  s.NW = nw;
  Cont.CShape[n][m] = shape;
  int* cp = Cont.ContPair[n][m];
  cp[0] = fin, cp[1] = wrk, cp[2] = 0, cp[3] = 1;
  Cont.sgnCONTDraw[n][m] = 'y';
  if (!s.pick.closingOnly) {  // the mirror pass is not shown: its result is stored at its end
    store_Contact(n, m, s.RC, s.NF, s.NW);
    redraw();
  }
  if (r.drawn && !s.pick.closingOnly) con_printf("%s", r.drawn);  // not in the mirror pass
  return true;
}

// Offers the candidate of case c with its code k: a link-body touch counts as the element's
// own when on the link or, on a link that is not the last, on the straight finger beyond it
// (up to 2 lFin from the joint); a fingertip candidate only as a contact.
void put(ConeStep& s, ConeCase c, int k, const ConeFound& f) {
  const ConeCaseRow& r = kConeCases[c];
  if ((r.link ? k < 1 : k != 1) || !f.outside) return;
  const bool exact = !r.link || k == 1 || (!s.tip && f.foot <= 2.0 * lFin);
  // The rims are found by Newton's method, the other cases in closed form.
  const bool searched = c == caseLC || c == caseTC;
  const bool taken = offer(s, r, k, f.q, exact, r.link ? f.foot : lFin, f.rc, f.nf, f.nw, r.fin,
                           r.wrk, r.shape, searched);
  if (taken && c == caseTD && sgnTrace > 0 && !s.pick.closingOnly) {
    const int* cp = Cont.ContPair[s.n][s.m];
    con_printf("\n(7)T-D後 sol=%d qcc[6]=%6.3f→%c-%c *qc=%6.3f", s.pick.sol, s.qcc[caseTD], cp[0],
               cp[1], s.qc);
    pause();
  }
}

void RimSearchesMatter(ConeStep& s, bool& link, bool& tip, int& own);

// The cases in their fixed order, with the steps between them as they always were. sS and sQ
// follow what that order takes (a rim on the link whatever its angle, an end after the first
// fingertip contact) only to choose the next case; the step's result is the first-touch pick.
void FixedOrder(ConeStep& s, char sgnCF, char sgnCP, char sgnCC, char sgnCD) {
  int sS = 0;
  double sQ = kNoAngleCurved;
  ConeFound f;

  // (1) link body against the apex
  int k1 = 0;
  if (sgnCP != 'n') {
    k1 = traced_Case(s, caseLP, sgnCP, f);
    put(s, caseLP, k1, f);
    if (k1 >= 1) sS = k1, sQ = f.q;
  }
  // (2) fingertip against an apex just beyond the link end
  if (s.tip && k1 == 2) {
    const int k2 = traced_Case(s, caseTP, 0, f);
    put(s, caseTP, k2, f);
    if (k2 == 1) sS = 1, sQ = f.q;
  }

  ConeCase next = caseLC;
  // (3) link body against the conical surface
  if (sgnCF != 'n') {
    const double Q = sQ;
    const int kF = traced_Case(s, caseLF, sgnCF, f);
    put(s, caseLF, kF, f);
    const ConeCase afterLink = s.tip ? caseTF : caseLC;
    if (kF <= 0) {
      next = afterLink;
    } else if (kF == 1) {
      if (sS == 1 && f.q >= Q) {
        next = caseNone;
      } else if (f.q < Q) {
        sS = 1, sQ = f.q;
        next = caseNone;
      } else {
        next = afterLink;
      }
    } else if (f.q < Q) {
      sS = kF, sQ = f.q;
      next = afterLink;
    } else if (s.tip && f.foot > 0.0 && f.foot <= lFin + aFin) {
      next = caseTF;
    } else {
      next = caseLC;
    }
  }
  // (4) fingertip against the conical surface
  if (next == caseTF) {
    const int k4 = traced_Case(s, caseTF, 0, f);
    put(s, caseTF, k4, f);
    if (k4 == 1) {
      sS = 1, sQ = f.q;
      next = caseNone;
    } else {
      next = caseLC;
    }
  }
  // (5) link body against the base rim
  bool linkMatters = true, tipMatters = s.tip;
  int own = 0;
  if (next == caseLC && sgnCC != 'n') RimSearchesMatter(s, linkMatters, tipMatters, own);
  // A fixed rim case left out as a tie with the rim's own touch (own: 1 the link's, 2 the tip's)
  // gives that touch as its candidate: the touch its search would have converged on, found to
  // rounding by the search from the first touch; the cases go on as then.
  auto ownCase = [&](ConeCase c, const TouchFound& t) {
    f = ConeFound{};
    f.q = t.q, f.foot = t.foot, f.rc = t.rc, f.nf = t.nf, f.nw = t.nw;
    s.qcc[c] = f.q;
    s.ran[c] = true;
    return t.code;
  };
  if (next == caseLC) {
    const bool ownLink = !linkMatters && !tipMatters && own == 1;
    if (sgnCC == 'n' || (!linkMatters && !tipMatters && !ownLink)) {
      next = s.tip ? caseTD : caseNone;
    } else {
      const double Q = sQ;
      const int kC = ownLink ? ownCase(caseLC, s.linkTouch) : traced_Case(s, caseLC, sgnCC, f);
      put(s, caseLC, kC, f);
      if (kC == 1 || (kC > 1 && f.q < Q)) sS = kC, sQ = f.q;
      if ((kC >= 1 && sS == 1) || !s.tip)
        next = caseNone;
      else if (kC >= 1 && f.foot > lFin && f.foot <= lFin + aFin)
        next = caseTC;
      else
        next = caseTD;
    }
  }
  // (6) fingertip against the base rim
  if (next == caseTC && !tipMatters) {
    sgnTrace = 0;  // as the search would have left it
    if (own == 2) {
      put(s, caseTC, ownCase(caseTC, s.tipTouch), f);
      next = caseNone;
    } else {
      next = caseTD;
    }
  }
  if (next == caseTC) {
    const int k6 = traced_Case(s, caseTC, 0, f);
    put(s, caseTC, k6, f);
    next = (k6 == 1) ? caseNone : caseTD;
  }
  // (7) fingertip against the base disk
  if (next == caseTD && sgnCD != 'n') put(s, caseTD, traced_Case(s, caseTD, sgnCD, f), f);
}

// The added searches' rim touches, found once against the pick as it stands.
bool LinkRimTouch(ConeStep& s, const TouchPick& at) {
  if (!s.linkTouchDone) {
    s.linkTouchDone = true;
    s.linkTouchFound =
        RimLinkFirstTouch(s.rim, s.q0, TouchReach(s.tip), TouchBefore(at, s.q0), s.linkTouch);
  }
  return s.linkTouchFound;
}
bool TipRimTouch(ConeStep& s, const TouchPick& at) {
  if (!s.tipTouchDone) {
    s.tipTouchDone = true;
    s.tipTouchFound = RimTipFirstTouch(s.rim, s.q0, TouchBefore(at, s.q0), s.tipTouch);
  }
  return s.tipTouchFound;
}

// The link body on the conical surface from its first touch.
const ConeFound& LinkConeTouch(ConeStep& s, int& k) {
  ConeAdded& a = s.added;
  if (!a.linkDone) {
    a.linkDone = true;
    ConeFound& f = a.link;
    a.linkK = LinkConeFirstTouch(s.RWG, s.hCone, s.aCone, s.alpha, s.EWG, s.q0, TouchReach(s.tip),
                                 f.q, f.foot, f.rc, f.nf, f.nw);
  }
  k = a.linkK;
  return a.link;
}
// The fingertip on it likewise.
const ConeFound& TipConeTouch(ConeStep& s, int& k) {
  ConeAdded& a = s.added;
  if (!a.tipDone) {
    a.tipDone = true;
    ConeFound& f = a.tip;
    double L2;
    a.tipK = TipConeFirstTouch(s.RWG, s.hCone, s.alpha, s.EWG, s.q0, f.q, L2, f.rc, f.nf, f.nw);
  }
  k = a.tipK;
  return a.tip;
}
// The straight finger beyond a link that is not the last, against the pick as it stands.
bool FingerTouch(ConeStep& s, const TouchPick& at) {
  ConeAdded& a = s.added;
  if (!a.fingerDone) {
    a.fingerDone = true;
    const SweptSolid solid{s.RWG, s.EWG, s.aCone, s.hCone, true};
    a.fingerFound = StraightFingerTouch(solid, s.q0, TouchBefore(at, s.q0), a.finger);
  }
  return a.fingerFound;
}

// Would the pick take the candidate of case c (as put offers it)?
bool SimPut(const ConeStep& s, TouchPick& sim, ConeCase c, int k, const ConeFound& f) {
  const ConeCaseRow& r = kConeCases[c];
  if ((r.link ? k < 1 : k != 1) || !f.outside) return false;
  const bool exact = !r.link || k == 1 || (!s.tip && f.foot <= 2.0 * lFin);
  const bool searched = c == caseLC || c == caseTC;
  if (!FirstTouchAdmit(sim, k, f.q, exact, s.q0, searched)) return false;
  sim.sol = k, sim.qc = f.q, sim.exact = exact, sim.searched = searched;
  return true;
}

// Can the fixed rim cases (5) and (6) still change the pick? Against every candidate offered
// later whatever they give: the closed-form cases the added searches run, the rim touches
// from the first touch (kept for them) and the base disk, taken in the order they come.
void RimSearchesMatter(ConeStep& s, bool& link, bool& tip, int& own) {
  link = true, tip = s.tip, own = 0;
  if (!rim_Pruning()) return;
  TouchPick sim = s.pick;
  const bool reachSurface = s.slab.rimIn || s.slab.apexIn || SurfaceCrosses(s.slab);
  ConeFound f;
  // Which of the rim's own first touches sim's pick is, if any: 0 none, 1 the link's, 2 the tip's.
  Vec3 at = s.RC;  // where sim's pick touches
  auto probe = [&](ConeCase c) {
    f = ConeFound{};
    const int k = kConeCases[c].solve(s, f);
    s.probed[c] = true, s.probeK[c] = k, s.probeF[c] = f;
    // The added searches offer touches of the element only.
    const bool touch = k == 1 || (!s.tip && k >= 1 && f.foot <= 2.0 * lFin);
    if (touch && SimPut(s, sim, c, k, f)) own = 0, at = f.rc;
  };
  const QuietSearch quiet = BeginQuiet();
  if (!s.ran[caseLP] && s.slab.apexIn) probe(caseLP);
  if (!s.ran[caseLF] && reachSurface) probe(caseLF);
  // The added searches' own candidates, in the order they are offered.
  auto simPut = [&](ConeCase c, int k, const ConeFound& g) {
    const bool touch = !kConeCases[c].link || k == 1 || (!s.tip && k >= 1 && g.foot <= 2.0 * lFin);
    if (touch && SimPut(s, sim, c, k, g)) own = 0, at = g.rc;
  };
  int kAdded = 0;
  if (reachSurface) {
    const ConeFound& g = LinkConeTouch(s, kAdded);
    simPut(caseLF, kAdded, g);
  }
  auto take = [&](const TouchFound& t, int from) {
    if (!FirstTouchAdmit(sim, t.code, t.q, true, s.q0)) return;
    sim.sol = t.code, sim.qc = t.q, sim.exact = true, sim.searched = true;
    own = from, at = t.rc;
  };
  if (s.slab.rimIn && LinkRimTouch(s, sim)) take(s.linkTouch, 1);
  if (s.tip) {
    if (!s.ran[caseTP] && s.slab.apexIn) probe(caseTP);
    if (!s.ran[caseTF] && reachSurface) probe(caseTF);
    if (s.slab.rimIn && TipRimTouch(s, sim)) take(s.tipTouch, 2);
    if (s.slab.rimIn) probe(caseTD);
    double qd[2];
    bool on[2];
    Vec3 rcd[2];
    ConeFound g;
    if (s.slab.rimIn && TipDiskRoots('L', s.RWG, s.aCone, s.EWG, qd, on, rcd, g.nf, g.nw))
      for (int k = 0; k < 2; k++)
        if (on[k]) {
          g.q = qd[k], g.rc = rcd[k], g.outside = true;
          simPut(caseTD, 1, g);
        }
    if (reachSurface) {
      const ConeFound& h = TipConeTouch(s, kAdded);
      if (!(s.ran[caseTF] && s.qcc[caseTF] == h.q)) simPut(caseTF, kAdded, h);
    }
  } else if (FingerTouch(s, sim)) {
    take(s.added.finger, 0);
  }
  EndQuiet(quiet);
  link = RimRunMatters(sim, s.q0, s.rim, false, TouchReach(s.tip), &at, own == 1);
  tip = s.tip && RimRunMatters(sim, s.q0, s.rim, true, lFin, &at, own == 2);
  // While the trace switch is up the link case decides whether the tip case clears it; and
  // whether the tip case comes, where it stands in for it with the rim's own tip touch.
  if (s.tip && (sgnTrace != 0 || own == 2)) link = true;
}

// What the fixed order leaves out: every case the element can reach, the rim from its first
// touch closing from the link's own angle, and on a link that is not the last the tip of the
// straight finger beyond it. Quietly.
void AddedSearches(ConeStep& s) {
  const QuietSearch quiet = BeginQuiet();
  // From the slab alone: no side of the base plane hides the surface or the apex.
  const bool reachSurface = s.slab.rimIn || s.slab.apexIn || SurfaceCrosses(s.slab);
  ConeFound f;
  TouchFound t;
  // Only touches of the element: where nothing of the finger touches, the fixed order's
  // answer stands (a position further out, or none).
  auto putTouch = [&](ConeCase c, int k) {
    if (k == 1 || (!s.tip && k >= 1 && f.foot <= 2.0 * lFin)) put(s, c, k, f);
  };
  if (!s.ran[caseLP] && s.slab.apexIn) putTouch(caseLP, run_Case(s, caseLP, f));
  if (!s.ran[caseLF] && reachSurface) putTouch(caseLF, run_Case(s, caseLF, f));
  // The fixed case takes the smallest angle, which may be one reached only by opening.
  if (reachSurface) {
    int k;
    f = LinkConeTouch(s, k);
    putTouch(caseLF, k);
  }
  if (s.slab.rimIn && LinkRimTouch(s, s.pick)) {
    t = s.linkTouch;
    offer(s, kConeCases[caseLC], t.code, t.q, true, t.foot, t.rc, t.nf, t.nw, 'L', 'C', 'L');
  }
  if (s.tip) {
    if (!s.ran[caseTP] && s.slab.apexIn) put(s, caseTP, run_Case(s, caseTP, f), f);
    if (!s.ran[caseTF] && reachSurface) put(s, caseTF, run_Case(s, caseTF, f), f);
    if (s.slab.rimIn && TipRimTouch(s, s.pick)) {
      t = s.tipTouch;
      offer(s, kConeCases[caseTC], 1, t.q, true, lFin, t.rc, t.nf, t.nw, 'T', 'C', 'L');
    }
    if (!s.ran[caseTD] && s.slab.rimIn) put(s, caseTD, run_Case(s, caseTD, f), f);
    // The fixed case takes the smaller of the disk's two roots: the other may be met first.
    double qd[2];
    bool on[2];
    Vec3 rcd[2];
    if (s.slab.rimIn && TipDiskRoots('L', s.RWG, s.aCone, s.EWG, qd, on, rcd, f.nf, f.nw))
      for (int k = 0; k < 2; k++)
        if (on[k]) {
          f.q = qd[k], f.rc = rcd[k], f.outside = true;
          put(s, caseTD, 1, f);
        }
    // The fixed case takes the smallest root of its window, on the surface or not.
    if (reachSurface) {
      int k;
      f = TipConeTouch(s, k);
      // The same root as the fixed case's was offered already.
      if (!(s.ran[caseTF] && s.qcc[caseTF] == f.q)) put(s, caseTF, k, f);
    }
  } else {
    if (FingerTouch(s, s.pick)) {
      t = s.added.finger;
      offer(s, kConeCases[caseLF], t.code, t.q, true, t.foot, t.rc, t.nf, t.nw, 'L', t.element,
            (t.element == 'F' || t.element == 'D') ? t.element : 'L');
    }
  }
  EndQuiet(quiet);
}

}  // namespace

char LinkConeContability(const Vec3& RWG, double hCone, double aCone, const Mat3& EWG, char& sgnCF,
                         char& sgnCP, char& sgnCC, char& sgnCD) {
  return Contability(SlabOf(RWG, hCone, aCone, EWG), RWG, hCone, aCone, EWG, sgnCF, sgnCP, sgnCC,
                     sgnCD);
}

namespace {
// The cases of one step, choosing by the first-touch rule from the pick it starts with.
int ConeCases(double q0, const Vec3& RWG, double hCone, double aCone, double alpha, const Mat3& EWG,
              const TouchPick& pick, double& qc, Vec3& RC, Vec3& NF, Vec3& NW) {
  const int n = Mode.nFIN, m = Mode.mFIN;
  ConeStep s{n,
             m,
             Mode.sgnLT == 'T',
             q0,
             Ang.qqf[n][m],
             RWG,
             hCone,
             aCone,
             alpha,
             EWG,
             SlabOf(RWG, hCone, aCone, EWG),
             RimFaces{RWG, aCone, EWG, -1.0, alpha},
             qc,
             RC,
             NF,
             NW,
             pick,
             0.0,
             {},
             {},
             {},
             false,
             false,
             false,
             false,
             {},
             {},
             {},
             {},
             {},
             {}};
  for (double& q : s.qcc) q = kNoAngleCurved;
  qc = kNoAngleCurved;
  RC = Vec3{};
  NF = {0.0, 0.0, 1.0};
  NW = {0.0, 0.0, -1.0};
  Cont.sgnCONTDraw[n][m] = 'n';
  Cont.CShape[n][m] = 'N';
  if (trcCone > 0)
    con_printf("\n▲▲==========FingerConeContact()始め [n,m]=[%d %d] sgnLT=%c===========▲▲", n, m,
               Mode.sgnLT);

  char sgnCF, sgnCP, sgnCC, sgnCD;
  const char sgnC = Contability(s.slab, RWG, hCone, aCone, EWG, sgnCF, sgnCP, sgnCC, sgnCD);
  if (trcCone > 0) {
    con_printf("\n##--------LinkConeContability()解 sgnC=%c----------------##", sgnC);
    con_printf("    sgn[CP,CF,CC,CD] =[%c %c %c %c]", sgnCP, sgnCF, sgnCC, sgnCD);
  }
  if (sgnC == 'n') {
    if (trcCone > 0)
      con_printf("\n▲--------------- [n,m]=[%d %d]接触解なし end --------------------▲", n, m);
  } else {
    FixedOrder(s, sgnCF, sgnCP, sgnCC, sgnCD);
  }
  AddedSearches(s);
  const int S = s.pick.sol;
  if (sgnC == 'n' && S == 0) return 0;  // its trace ended with the line above

  // The rim iterations leave their last trial in qqf: show the chosen angle, or the angle of
  // the link before the step when nothing was found.
  Ang.qqf[n][m] = (S != 0) ? qc : s.qEntry;
  if (trcCone > 0) {
    con_printf("\n▲------FingerConeContact()解 [n,m]=[%d %d] sol=%d ----------------------▲", n, m,
               S);
    const int* cp = Cont.ContPair[n][m];
    con_printf("\n  qc=%7.4f L1=%7.4f ContPair[n][m]=[%c %c %d %d]", qc, s.L1, cp[0], cp[1], cp[2],
               cp[3]);
    con_printf("\n▲-----------FingerConeContact() [n,m]=[%d %d] sol=%d end----------------▲\n", n,
               m, S);
  }
  return S;
}

// The ball around the joint on the cone, as a touch of the link before at its end can leave
// it: the nearest point of the cone to the joint and what of the cone it lies on ('F' surface,
// 'C' rim, 'D' base disk, 'P' apex). False when the ball does not touch.
bool JointOnCone(const Vec3& RWG, double hCone, double aCone, const Mat3& EWG, Vec3& RC, Vec3& NW,
                 char& element) {
  const Vec3 l = MatTVec(EWG, VecNeg(RWG));  // the joint in the cone's frame
  const double rho = std::hypot(l.x, l.y), z = l.z, R = aCone, H = hCone;
  // In the half plane through the axis and the joint: the base segment and the slant side.
  double pr = std::min(rho, R), pz = 0.0;
  element = rho <= R ? 'D' : 'C';
  const double t = std::min(1.0, std::max(0.0, ((R - rho) * R + z * H) / (R * R + H * H)));
  const double sr = R * (1.0 - t), sz = H * t;
  if (std::hypot(rho - sr, z - sz) < std::hypot(rho - pr, z - pz))
    pr = sr, pz = sz, element = t >= 1.0 ? 'P' : t <= 0.0 ? 'C' : 'F';
  const double d = std::hypot(rho - pr, z - pz);
  const bool inside = z > 0.0 && z < H && rho < R * (1.0 - z / H);
  if (inside || std::fabs(d - aFin) > kTouchAtStart) return false;
  const double cx = rho > 0.0 ? l.x / rho : 1.0, cy = rho > 0.0 ? l.y / rho : 0.0;
  RC = VecAdd(RWG, MatVec(EWG, Vec3{pr * cx, pr * cy, pz}));
  NW = VecUnit(VecNeg(RC));  // from the cone towards the joint
  return true;
}

// A touch at the start angle q0 on the element of the cone ('F', 'C', 'D', 'P') at RC with the
// work's normal NW: recorded, stored and shown as a contact of the link body.
int TouchAtStart(double q0, char element, double& qc, const Vec3& RC, Vec3& NF, const Vec3& NW) {
  const int n = Mode.nFIN, m = Mode.mFIN;
  Ang.qqf[n][m] = qc = q0;
  NF = VecNeg(NW);
  Cont.CShape[n][m] = (element == 'F' || element == 'D') ? element : 'L';
  int* cp = Cont.ContPair[n][m];
  cp[0] = 'L', cp[1] = element, cp[2] = 0, cp[3] = 1;
  Cont.sgnCONTDraw[n][m] = 'y';
  store_Contact(n, m, RC, NF, NW);
  redraw();
  return 1;
}

}  // namespace

int FingerConeContact(double q0, const Vec3& RWG, double hCone, double aCone, double alpha,
                      const Mat3& EWG, double& qc, Vec3& RC, Vec3& NF, Vec3& NW) {
  const int sol = ConeCases(q0, RWG, hCone, aCone, alpha, EWG, TouchPick{}, qc, RC, NF, NW);
  if (!ClosingMetNothing(sol, qc, q0)) return sol;
  // Closing met nothing, but the joint's ball touches the cone: it does at every angle, so the
  // link touches at its start.
  char element;
  if (JointOnCone(RWG, hCone, aCone, EWG, RC, NW, element))
    return TouchAtStart(q0, element, qc, RC, NF, NW);
  // What opening meets first is what the same cases meet first closing in the mirror image of
  // the link frame.
  double q;
  Vec3 rc, nf, nw;
  const MirrorPass pass = MirrorBegin();
  const int solM = ConeCases(-q0, MirrorLink(RWG), hCone, aCone, alpha, MirrorLink(EWG),
                             OpeningPick(), q, rc, nf, nw);
  const int solO =
      MirrorEnd(pass, Mode.nFIN, Mode.mFIN, solM, q, rc, nf, nw, 'n', q0, qc, RC, NF, NW);
  // Nor opening: a link body on the rim at its start (next to the joint, where the rim's samples
  // pass over it) touches there.
  TouchFound t;
  if (solO == 0 && SlabOf(RWG, hCone, aCone, EWG).rimIn &&
      RimLinkAtStart(RimFaces{RWG, aCone, EWG, -1.0, alpha}, q0, lFin, t)) {
    RC = t.rc, NW = t.nw;
    return TouchAtStart(q0, 'C', qc, RC, NF, NW);
  }
  return solO;
}

}  // namespace gs

#include "contact/first_touch.h"

#include <cmath>

#include "base/console.h"
#include "base/state.h"
#include "grasp/records.h"
#include "hand/foot.h"
#include "hand/hand.h"

namespace gs {

double TouchOrder(double q, double q0) {
  // Closing from q0 first, in the order met; then, only when closing meets nothing, the
  // angles reached by opening, the nearest first.
  if (q >= q0 - kOpeningTol) return q - q0;
  return PI2 + (q0 - q);
}

bool FirstTouchAdmit(const TouchPick& pick, int code, double q, bool exact, double q0,
                     bool searched) {
  if (code <= 0) return false;
  if (!(q > -PIH && q <= pick.qMax)) return false;
  // The mirror pass looks for touches only: where nothing touches, no stand-in further out.
  if (pick.closingOnly && (q < q0 - kOpeningTol || !exact)) return false;
  if (pick.sol == 0) return true;
  const double same = (searched || pick.searched) ? kSameTouch : kSameRoot;
  const bool earlier = TouchOrder(q, q0) < TouchOrder(pick.qc, q0) - same;
  if (exact) return !pick.exact || earlier;
  return !pick.exact && earlier;
}

double TouchAngle(double q, double q0, const Vec3& rc, const Vec3& nw) {
  if (!(q < q0 - kStartRounding && q >= q0 - kOpeningTol)) return q;
  // Closing moves the contact point along (-y, x); nw points out of the work.
  const double out = nw.y * rc.x - nw.x * rc.y;
  return out <= 1e-9 * VecNorm(rc) ? q0 : q;
}

double TouchBefore(const TouchPick& pick, double q0) {
  return pick.exact && pick.qc >= q0 - kOpeningTol ? pick.qc : pick.qMax;
}

double TouchReach(bool tip) {
  return tip ? lFin : 2.0 * lFin;
}

namespace {
thread_local bool g_pruning = true;
thread_local bool g_tieSkip = true;

// Can the element touch the rim before the touch already found (at or before `before`, met
// closing from q0)? Only such a touch is admitted.
bool MayBeat(const RimFaces& rim, bool tip, double reach, double q0, double before) {
  if (!g_pruning || before >= PI) return true;
  return RimMayTouch(rim, tip, reach, std::fmax(q0 - kOpeningTol, -PIH), before);
}
}  // namespace

bool RimLinkFirstTouch(const RimFaces& rim, double q0, double reach, double before, TouchFound& t) {
  double st[4], pm[4], L = 0.0;
  Vec3 PW, TW;
  // The cheap gates first: the ball bound costs more.
  if (!RimMayStart(rim, false, q0, reach, before) || !MayBeat(rim, false, reach, q0, before) ||
      !RimLinkStart(rim, q0, reach, before, st) ||
      FinCircleNewton4(st, rim.C, rim.a, rim.E, t.q, L, t.rc, t.nf, PW, TW, pm) == 0)
    return false;
  t.code = FootClass(L, kFootLink4);
  t.q = WrapAngle(t.q);  // the search turns freely: the same direction in (-pi, pi]
  t.nw = VecNeg(t.nf);
  t.foot = L;
  t.element = 'C';
  // A foot at the joint by rounding is at the joint.
  return L >= -kContactAccuracy && L <= reach && RimFromOutside(rim, pm[3], t.nw);
}

namespace {
// The fingertip's centre at q and its distance from the rim circle, with the rim's nearest
// point and its angle on the rim.
double TipRimDistance(const RimFaces& rim, double q, Vec3& T, Vec3& P, double& theta) {
  T = Vec3{lFin * std::cos(q), lFin * std::sin(q), 0.0};
  const Vec3 d = VecSub(T, rim.C);
  const Vec3 u = MatCol(rim.E, 0), v = MatCol(rim.E, 1);
  theta = std::atan2(VecDot(d, v), VecDot(d, u));
  P = VecAdd(rim.C,
             VecAdd(VecScale(rim.a * std::cos(theta), u), VecScale(rim.a * std::sin(theta), v)));
  return VecDist(T, P);
}

// A fingertip that already touches the rim at its start angle and closes into it: the touch
// is at q0 (the search from the first touch, when it finds nothing, started past it).
bool RimTipAtStart(const RimFaces& rim, double q0, TouchFound& t) {
  Vec3 T, P, T1, P1;
  double theta, theta1;
  const double d0 = TipRimDistance(rim, q0, T, P, theta);
  if (std::fabs(d0 - aFin) > kContactAccuracy) return false;
  constexpr double kProbe = 1e-4;  // rad: closing this far moves the tip 5e-3 mm
  if (TipRimDistance(rim, q0 + kProbe, T1, P1, theta1) >= d0) return false;
  t.q = q0;
  t.nw = VecUnit(VecSub(T, P));
  t.nf = VecNeg(t.nw);
  t.rc = P;
  return RimFromOutside(rim, theta, t.nw);
}
}  // namespace

namespace {
// The rim point at angle theta and its distance from the link axis segment [0, reach] at q.
double RimSegmentDistance(const RimFaces& rim, double q, double reach, double theta, Vec3& P,
                          double& foot) {
  const Vec3 u = MatCol(rim.E, 0), v = MatCol(rim.E, 1);
  P = VecAdd(rim.C,
             VecAdd(VecScale(rim.a * std::cos(theta), u), VecScale(rim.a * std::sin(theta), v)));
  const Vec3 e{std::cos(q), std::sin(q), 0.0};
  foot = std::fmin(std::fmax(VecDot(P, e), 0.0), reach);
  return VecDist(P, VecScale(foot, e));
}
}  // namespace

bool RimLinkAtStart(const RimFaces& rim, double q0, double reach, TouchFound& t) {
  // The rim's nearest point to the link: samples round the rim, then a golden-section search
  // around the best one.
  if (VecNorm(rim.C) - rim.a > reach + aFin) return false;  // out of the link's reach
  constexpr int kSamples = 64;
  constexpr double h = PI2 / kSamples;
  Vec3 P;
  double foot, best = 1e300, th0 = 0.0;
  for (int k = 0; k < kSamples; k++) {
    const double d = RimSegmentDistance(rim, q0, reach, k * h, P, foot);
    if (d < best) best = d, th0 = k * h;
  }
  if (best > aFin + 0.1 * rim.a) return false;  // far from touching anywhere
  constexpr double g = 0.6180339887498949;
  double a = th0 - h, b = th0 + h;
  double x1 = b - g * (b - a), x2 = a + g * (b - a);
  double f1 = RimSegmentDistance(rim, q0, reach, x1, P, foot);
  double f2 = RimSegmentDistance(rim, q0, reach, x2, P, foot);
  for (int i = 0; i < 60 && b - a > 1e-13; i++) {
    if (f1 < f2) {
      b = x2, x2 = x1, f2 = f1;
      x1 = b - g * (b - a), f1 = RimSegmentDistance(rim, q0, reach, x1, P, foot);
    } else {
      a = x1, x1 = x2, f1 = f2;
      x2 = a + g * (b - a), f2 = RimSegmentDistance(rim, q0, reach, x2, P, foot);
    }
  }
  const double theta = 0.5 * (a + b);
  const double d = RimSegmentDistance(rim, q0, reach, theta, P, foot);
  // A foot at the joint is the joint's ball, which its own test takes.
  if (std::fabs(d - aFin) > kTouchAtStart || foot <= 0.0) return false;
  const Vec3 F = VecScale(foot, Vec3{std::cos(q0), std::sin(q0), 0.0});
  t.code = FootClass(foot, kFootLink4);
  t.q = q0;
  t.foot = foot;
  t.rc = P;
  t.nw = VecUnit(VecSub(F, P));
  t.nf = VecNeg(t.nw);
  t.element = 'C';
  return RimFromOutside(rim, theta, t.nw);
}

bool RimTipFirstTouch(const RimFaces& rim, double q0, double before, TouchFound& t) {
  double st[2], pm[2];
  Vec3 TW;
  if (!MayBeat(rim, true, lFin, q0, before)) return false;
  const bool found =
      RimTipStart(rim, q0, before, st) &&
      FinTipCircleNewtonAt(st, rim.C, rim.a, rim.E, t.q, t.rc, t.nf, t.nw, TW, pm) == 1;
  t.code = 1;
  t.foot = lFin;
  t.element = 'C';
  if (found) {
    t.q = WrapAngle(t.q);
    t.nw = VecNeg(t.nf);
    // The search found the touch at the start, or one that is met first.
    if (std::fabs(t.q - q0) <= kSameTouch && RimFromOutside(rim, pm[1], t.nw)) return true;
    const TouchFound searched = t;
    if (RimTipAtStart(rim, q0, t)) return true;
    t = searched;
    return RimFromOutside(rim, pm[1], t.nw);
  }
  return RimTipAtStart(rim, q0, t);
}

bool StraightFingerTouch(const SweptSolid& solid, double q0, double before, TouchFound& t) {
  const double reach = TouchReach(false);
  t.element = 'F';
  if (BallSweep(solid, reach, q0, before, t.q, t.rc, t.nf, t.nw, t.element) != 1) return false;
  t.code = 3;  // the foot lies on the next link
  t.foot = reach;
  return true;
}

Vec3 MirrorLink(const Vec3& v) {
  return {v.x, -v.y, v.z};
}

Mat3 MirrorLink(const Mat3& E) {
  Mat3 M = E;
  for (int j = 0; j < 3; j++) M(1, j) = -E(1, j);
  return M;
}

MirrorFrame BeginMirrorFrame() {
  const MirrorFrame f{Link, WLink.RWG, WLink.EWG};
  // The frame's y axis turned round: the solids see the same finger.
  for (int i = 0; i < 3; i++) Link.Efm(i, 1) = -f.link.Efm(i, 1);
  Link.IEfm = MatTrans(Link.Efm);
  WLink.RWG = MirrorLink(f.RWG);
  WLink.EWG = MirrorLink(f.EWG);
  return f;
}

void EndMirrorFrame(const MirrorFrame& f) {
  Link = f.link;
  WLink.RWG = f.RWG;
  WLink.EWG = f.EWG;
}

TouchPick OpeningPick() {
  TouchPick p;
  p.qMax = std::nextafter(PIH, 0.0);
  p.closingOnly = true;
  return p;
}

bool ClosingMetNothing(int sol, double qc, double q0) {
  return sol == 0 || qc < q0 - kOpeningTol;
}

MirrorPass MirrorBegin() {
  const MirrorPass p{trcCone, trcCylinder, BeginQuiet()};
  trcCone = trcCylinder = 0;
  return p;
}

int MirrorEnd(const MirrorPass& p, int n, int m, int sol, double q, const Vec3& rc, const Vec3& nf,
              const Vec3& nw, char drawBefore, double q0, double& qc, Vec3& RC, Vec3& NF,
              Vec3& NW) {
  trcCone = p.trcCone;
  trcCylinder = p.trcCylinder;
  EndQuiet(p.quiet);
  if (sol == 0) {
    qc = kNoAngleCurved;
    Cont.sgnCONTDraw[n][m] = drawBefore;
    Ang.qqf[n][m] = q0;
    Cont.CShape[n][m] = 'N';
    return 0;
  }
  qc = -q;
  RC = MirrorLink(rc), NF = MirrorLink(nf), NW = MirrorLink(nw);
  Ang.qqf[n][m] = qc;
  store_Contact(n, m, RC, NF, NW);
  return sol;
}

void set_RimPruning(bool on) {
  g_pruning = on;
}
bool rim_Pruning() {
  return g_pruning;
}

void set_RimTieSkip(bool on) {
  g_tieSkip = on;
}
bool rim_TieSkip() {
  return g_tieSkip;
}

namespace {
// mm: a foot beyond the link stands in however far out it lies.
constexpr double kAnyFoot = 1e6;

// Without an exact touch met closing to beat, the run's answer is taken when it is exact
// anywhere it would be admitted, or a position beyond the link met before the one standing in
// (offered before the run). Its rim point then lies within reach of the element at an angle of
// that window.
bool RimRunMattersLoose(const TouchPick& best, double q0, const RimFaces& rim, bool tip,
                        double reach) {
  const double closing = std::fmax(q0 - kOpeningTol, -PIH);
  if (best.closingOnly) return RimMayTouch(rim, tip, reach, closing, best.qMax);
  // Met only opening: what comes closing or nearer beats it, and a run offered before it keeps
  // a tie.
  if (best.sol != 0 && best.exact)
    return RimMayTouch(rim, tip, reach, std::fmax(best.qc - kSameTouch, -PIH), best.qMax);
  if (RimMayTouch(rim, tip, reach, -PIH, best.qMax)) return true;
  if (tip) return false;  // the fingertip's touches are all exact
  if (best.sol == 0) return RimMayTouch(rim, false, kAnyFoot, -PIH, best.qMax);
  if (best.qc >= q0 - kOpeningTol) return RimMayTouch(rim, false, kAnyFoot, closing, best.qc);
  return RimMayTouch(rim, false, kAnyFoot, std::fmax(best.qc, -PIH), best.qMax);
}
}  // namespace

bool RimRunMatters(const TouchPick& best, double q0, const RimFaces& rim, bool tip, double reach,
                   const Vec3* at, bool own) {
  if (!g_pruning) return true;
  if (best.sol == 0 || !best.exact || best.qc < q0 - kOpeningTol)
    return RimRunMattersLoose(best, q0, rim, tip, reach);
  // A run's angle is admitted only above -pi/2; met closing, it lies at q0 - kOpeningTol or later.
  const double qa = std::fmax(q0 - kOpeningTol, -PIH);
  // Within kSameTouch of the rim's own touch the run finds that touch again, less exactly.
  if (at && own && g_tieSkip)
    return RimMayTouchSharp(rim, tip, reach, qa, best.qc - kSameTouch, *at);
  if (own) return true;  // the balls never clear a rim touched at best.qc itself
  // The run is offered before the added searches: one within kSameTouch after best.qc keeps
  // the tie.
  const double qb = best.qc + kSameTouch;
  return RimMayTouch(rim, tip, reach, qa, qb) &&
         (!at || RimMayTouchSharp(rim, tip, reach, qa, qb, *at));
}

QuietSearch BeginQuiet() {
  const QuietSearch q{trial_Show(), sgnTrace};
  set_TrialShow(false);
  return q;
}

void EndQuiet(const QuietSearch& q) {
  set_TrialShow(q.show);
  sgnTrace = q.trace;
}

}  // namespace gs

#include "contact/first_touch.h"

#include "base/console.h"
#include "hand/foot.h"
#include "hand/hand.h"

namespace gs {

double TouchOrder(double q, double q0) {
  // Closing from q0 first, in the order met; then, only when closing meets nothing, the
  // angles reached by opening, the nearest first.
  if (q >= q0 - kOpeningTol) return q - q0;
  return PI2 + (q0 - q);
}

bool FirstTouchAdmit(const TouchPick& pick, int code, double q, bool exact, double q0) {
  if (code <= 0) return false;
  if (!(q > -PIH && q <= PI)) return false;
  if (pick.sol == 0) return true;
  const bool earlier = TouchOrder(q, q0) < TouchOrder(pick.qc, q0);
  if (exact) return !pick.exact || earlier;
  return !pick.exact && earlier;
}

double TouchBefore(const TouchPick& pick, double q0) {
  return pick.exact && pick.qc >= q0 - kOpeningTol ? pick.qc : PI;
}

double TouchReach(bool tip) {
  return tip ? lFin : 2.0 * lFin;
}

bool RimLinkFirstTouch(const RimFaces& rim, double q0, double reach, double before, TouchFound& t) {
  double st[4], pm[4], L = 0.0;
  Vec3 PW, TW;
  if (!RimLinkStart(rim, q0, reach, before, st) ||
      FinCircleNewton4(st, rim.C, rim.a, rim.E, t.q, L, t.rc, t.nf, PW, TW, pm) == 0)
    return false;
  t.code = FootClass(L, kFootLink4);
  t.q = WrapAngle(t.q);  // the search turns freely: the same direction in (-pi, pi]
  t.nw = VecNeg(t.nf);
  t.foot = L;
  t.element = 'C';
  return L >= 0.0 && L <= reach && RimFromOutside(rim, pm[3], t.nw);
}

bool RimTipFirstTouch(const RimFaces& rim, double q0, double before, TouchFound& t) {
  double st[2], pm[2];
  Vec3 TW;
  if (!RimTipStart(rim, q0, before, st) ||
      FinTipCircleNewtonAt(st, rim.C, rim.a, rim.E, t.q, t.rc, t.nf, t.nw, TW, pm) != 1)
    return false;
  t.code = 1;
  t.q = WrapAngle(t.q);
  t.nw = VecNeg(t.nf);
  t.foot = lFin;
  t.element = 'C';
  return RimFromOutside(rim, pm[1], t.nw);
}

bool StraightFingerTouch(const SweptSolid& solid, double q0, double before, TouchFound& t) {
  const double reach = TouchReach(false);
  t.element = 'F';
  if (BallSweep(solid, reach, q0, before, t.q, t.rc, t.nf, t.nw, t.element) != 1) return false;
  t.code = 3;  // the foot lies on the next link
  t.foot = reach;
  return true;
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

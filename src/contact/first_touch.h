// The rule that chooses among the cases of one step of the cylinder and the cone (the
// element's first touch wins), and the searches both add to their fixed cases: a rim from its
// first touch, and the straight finger beyond a link that is not the last.
#pragma once
#include "circle/circle.h"
#include "contact/ball_sweep.h"
#include "equations/tolerances.h"
#include "geom/geom.h"
#include "grasp/records.h"

namespace gs {

// rad: a candidate this far below the start angle is still a touch at the start, met first
// when closing.
constexpr double kOpeningTol = 1e-5;

// rad: two touches this close in angle are one touch found twice (a search that re-finds a
// contact an earlier case found lands up to about 1e-6 rad off it): the earlier case keeps it,
// and at a tie a contact of the link itself wins over a position beyond it.
constexpr double kSameTouch = 2e-6;
// rad: the same between two closed-form roots, good to rounding: a different touch of a small
// work (the cone's surface just below its apex, met before the apex) lies farther apart.
constexpr double kSameRoot = 1e-10;

// The current choice of a step.
struct TouchPick {
  int sol = 0;                 // 0 nothing yet, 1 a contact, 2+ a position beyond the link
  double qc = kNoAngleCurved;  // its angle
  bool exact = false;          // a touch of the element itself (see FirstTouchAdmit)
  // The angles taken: up to qMax, and with closingOnly none below the start angle (the
  // search for what opening meets first, in the mirror image, see MirrorLink).
  double qMax = PI;
  bool closingOnly = false;
  bool searched = true;  // the pick came from an iterative search, not a closed form
};

// Where the angle q comes in the order the link meets things from its start angle q0:
// closing first (q - q0), then what only opening reaches, the nearest first.
double TouchOrder(double q, double q0);

// Does a candidate (code, q) replace the pick? exact: the candidate is a touch of what the
// joint turns (the link body with its foot on the link, the fingertip on the last link, the
// straight finger beyond any other link). Such touches compete by TouchOrder: the first met
// wins, angles within kSameTouch keep the earlier case. Other positions beyond the link stand in
// only while no exact touch is found, again the first met. Angles at or below -pi/2 or above
// pick.qMax are never taken. Between two closed-form roots (searched false here and in the
// pick) kSameRoot stands for kSameTouch.
bool FirstTouchAdmit(const TouchPick& pick, int code, double q, bool exact, double q0,
                     bool searched = true);

// rad: a touch found closer than this below the start angle stays where the search found it
// (its own accuracy).
constexpr double kStartRounding = 1e-6;
// The angle a touch found at q (contact point rc, work normal nw) is reported at: one from
// kStartRounding to kOpeningTol below the start angle that closing presses into the work, or
// slides along it, is met at the start (the link touches there already and does not open), so
// q0; one that closing leaves is reached only by opening and stays.
double TouchAngle(double q, double q0, const Vec3& rc, const Vec3& nw);

// Searches that can only add a later touch stop here: at the current pick when it is a touch
// met closing, else at pick.qMax.
double TouchBefore(const TouchPick& pick, double q0);

// How far from the joint the body of a step turns: the link itself on a finger's last link
// (tip), the straight finger beyond it (next link and fingertip) on the others.
double TouchReach(bool tip);

// A touch found by one of the searches below, in the link frame.
struct TouchFound {
  int code = 0;        // 1 on the element, 2+ the foot beyond the link
  double q = 0.0;      // in (-pi, pi]
  double foot = 0.0;   // the contact's foot on the link axis (mm)
  Vec3 rc, nf, nw;     // contact point, finger normal, work normal (-nf)
  char element = 'C';  // what of the work: 'C' the rim; the straight finger's as BallSweep says
};

// The link body on the rim from its first touch closing from q0, with the foot within reach
// of the joint and the rim met from outside.
bool RimLinkFirstTouch(const RimFaces& rim, double q0, double reach, double before, TouchFound& t);
// mm: an element this close to the work at its start angle already touches it there (as a
// touch of the link before at its end leaves it, to rounding): far below the contact accuracy.
constexpr double kTouchAtStart = 1e-6;
// The link body (its foot in (0, reach]) touching the rim at q0 from outside: the touch at
// the start that the search from the first touch can pass over next to the joint.
bool RimLinkAtStart(const RimFaces& rim, double q0, double reach, TouchFound& t);
// The fingertip on the rim likewise.
bool RimTipFirstTouch(const RimFaces& rim, double q0, double before, TouchFound& t);
// The ball at the end of the straight finger beyond a link that is not the last (code 3).
bool StraightFingerTouch(const SweptSolid& solid, double q0, double before, TouchFound& t);

// The mirror image y -> -y of the link frame: a joint turning by q there turns by -q here, so
// that a search for the first touch closing, run there, finds what opening meets first here.
Vec3 MirrorLink(const Vec3& v);
Mat3 MirrorLink(const Mat3& E);
// A search that reads the link frame from the records (Link, WLink.RWG and WLink.EWG) runs in
// the mirror image between these two; the work's own tables in the link frame are the caller's.
struct MirrorFrame {
  LinkFrame link;
  Vec3 RWG;
  Mat3 EWG;
};
MirrorFrame BeginMirrorFrame();
void EndMirrorFrame(const MirrorFrame& f);
// The pick of a step that looks at opening: the first touch closing in the mirror image, below
// pi/2 there (above -pi/2 here).
TouchPick OpeningPick();
// Did the closing search meet nothing? No pick, or one only opening reaches.
bool ClosingMetNothing(int sol, double qc, double q0);

// Could a fixed case's rim search on `rim` still change the step's pick, were every other
// candidate offered? Only a touch of the element met closing before (or at) the best of them
// can: non-exact positions beyond the link and angles reached by opening lose to it. So the
// search is needed unless `best` is such a touch and the element surely cannot touch the rim
// from the start angle up to it. tip: the fingertip, else the link body with its foot within
// reach. Always true while the pruning is off.
// at: where `best` touches, when known: the rim is then searched closely near it where the balls
// leave the answer open. own: `best` is this element's own first touch of this rim (from the
// search from the first touch). A fixed-case search that finds the same tangency lands up to
// kSameTouch off it and, offered first, would keep its angle by the tie rule; with the tie skip
// on it is needed only when it can come before best by more than kSameTouch.
bool RimRunMatters(const TouchPick& best, double q0, const RimFaces& rim, bool tip, double reach,
                   const Vec3* at = nullptr, bool own = false);
// The dispatchers leave out the fixed-case rim searches that cannot matter (on at start); off,
// they run every search as they come (the benchmarks' and the tests' reference).
void set_RimPruning(bool on);
bool rim_Pruning();
// With the pruning on, also leave out the fixed-case rim searches that can only tie with the
// rim's own first touch (on at start); off, those run and their answers stand, every answer as
// with every search run.
void set_RimTieSkip(bool on);
bool rim_TieSkip();

// The added searches run quietly: no trial is shown, and the trace switch is as it was.
struct QuietSearch {
  bool show;
  int trace;
};
QuietSearch BeginQuiet();
void EndQuiet(const QuietSearch& q);

// The mirrored search runs unseen: no trace, no trial shown (MirrorEnd puts them back).
struct MirrorPass {
  int trcCone, trcCylinder;
  QuietSearch quiet;
};
MirrorPass MirrorBegin();
// Ends it and brings its result sol (angle q, vectors rc, nf, nw) back into the step (n, m):
// angle, vectors, qqf and the stored contact; none puts back the draw flag the step started
// with (drawBefore), the shape 'N' and the link at q0, whatever the closing search left.
// Returns sol.
int MirrorEnd(const MirrorPass& p, int n, int m, int sol, double q, const Vec3& rc, const Vec3& nf,
              const Vec3& nw, char drawBefore, double q0, double& qc, Vec3& RC, Vec3& NF, Vec3& NW);

}  // namespace gs

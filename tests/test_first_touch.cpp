// Every reported contact is the finger element's first touch of the work, checked
// over random scenes against the independent reference (tests/reference/): all
// hands, all works moved and turned by any amount, first joints changed, six 's'.
// Half the scenes are continuous poses, half key strings (integer moves and 1.8 degree
// turns, as a user types them). On a link that is not the last, a position beyond the link
// must be where the straight finger beyond it (the next links straight and the fingertip)
// touches first.
//
// GS_FIRST_TOUCH_SCENES raises the number of scenes per work for a large run;
// GS_FIRST_TOUCH_VERBOSE lists every faulty step with its scene; GS_FIRST_TOUCH_KEYS judges
// the steps of the key strings it lists (separated by spaces) and prints each;
// GS_FIRST_TOUCH_SCENE replays one continuous scene as a fault's description gives it;
// GS_FIRST_TOUCH_SIZES=LO:HI draws the sizes of the sized cases from another range (mm), to
// probe the solvers' limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/keyboard.h"
#include "app/model_state.h"
#include "base/console.h"
#include "base/hooks.h"
#include "contact/first_touch.h"
#include "fixture.h"
#include "plan/stepping.h"
#include "reference/reference.h"

using gs::Mat3;
using gs::Vec3;

namespace {

constexpr double kFirstTol = gstest::kAngleSearchTol;  // contact angle against the first touch
constexpr double kSurfaceTol = gstest::kContactTol;    // contact point on both surfaces
constexpr double kInsideTol = gstest::kInsideTol;      // deeper than this lies in the work
constexpr double kLowest = -gs::PIH;  // contacts at or below this angle turn through the palm
// Closing is judged short of pi: there a link lies folded back along the one before it and
// meets what that one touches, not a position it turns to.
constexpr double kTravelEnd = gs::PI - 0.01;
constexpr int kDefaultScenes = 300;  // per work in the normal test run

// ---- random scenes

struct Scene {
  char hand, work;
  int nsize = 0;  // 0: the start-up dimensions
  double size[3] = {};
  Vec3 move;         // added to the work's default position (mm)
  Mat3 turn;         // the work turned about its own origin, as the turn keys do
  double j2, j3;     // first-joint angles of fingers 2 and 3 (rad)
  std::string keys;  // not empty: the scene as typed, up to and with the A
};

Mat3 RandomTurn(std::mt19937& rng) {
  // A uniformly random rotation from a random unit quaternion.
  std::normal_distribution<double> N(0.0, 1.0);
  double w = N(rng), x = N(rng), y = N(rng), z = N(rng);
  const double n = std::sqrt(w * w + x * x + y * y + z * z);
  w /= n, x /= n, y /= n, z /= n;
  return gs::MatRows(Vec3{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                     Vec3{2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                     Vec3{2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)});
}

// Sizes of the sized cases: from far smaller than the finger to far larger than the hand.
void SizeRange(double& lo, double& hi) {
  lo = gs::kWorkSizeMin, hi = gs::kWorkSizeMax;
  if (const char* v = std::getenv("GS_FIRST_TOUCH_SIZES")) std::sscanf(v, "%lf:%lf", &lo, &hi);
}

Scene RandomScene(std::mt19937& rng, char work, bool sized) {
  std::uniform_int_distribution<int> hand(1, 4);
  std::uniform_real_distribution<double> joint(-0.6, 0.6), kind(0.0, 1.0);
  Scene s;
  s.hand = static_cast<char>('0' + hand(rng));
  s.work = work;
  double reach = 50.0;
  if (sized) {
    double lo, hi;
    SizeRange(lo, hi);
    // Evenly over the scale: as many works below 10 mm as between 50 and 500.
    std::uniform_real_distribution<double> scale(std::log(lo), std::log(hi));
    s.nsize = gs::WorkSizeCount(work);
    const char* why;
    do
      for (int k = 0; k < s.nsize; k++) s.size[k] = std::exp(scale(rng));
    while (!std::getenv("GS_FIRST_TOUCH_ANY_SHAPE") && !gs::WorkShapeFits(work, s.size, why));
    for (int k = 0; k < s.nsize; k++) reach = std::max(reach, 0.5 * s.size[k]);
  }
  // Towards the palm by at most a fifth of the work's depth in front of it (10 mm for the
  // start-up sizes), so that a small work stays in front of the palm as a large one does.
  double depth[3], start[3];
  gs::StartWorkSize(work, start);
  for (int k = 0; k < 3; k++) depth[k] = s.nsize ? s.size[k] : start[k];
  const double front = work == '4' ? depth[1] : depth[0];  // the cuboid's b lies along y
  double back = 10.0 * std::min(1.0, front / (work == '4' ? 75.0 : 50.0));
  // and with its centre in front of the fingers' faces: a ball smaller than the finger that
  // lies beside it, in the palm, is reached only by turning the joint half a turn.
  if (s.nsize) {
    gs::set_WorkSize(work, s.size);
    Vec3 r;
    Mat3 E;
    gs::DefaultWorkPose(work, r, E);
    back = std::min(back, r.y - gs::aFin);
  }
  std::uniform_real_distribution<double> move(-reach, reach), lift(-back, 60.0);
  s.move = Vec3{move(rng), lift(rng), move(rng)};  // y: away from the palm
  const double k = kind(rng);
  if (k < 0.3) {
    s.turn = gs::MatIdentity();  // moved only
  } else if (k < 0.6) {          // a few turns about one work axis, as with the keys
    std::uniform_int_distribution<int> axis(0, 2), presses(-25, 25);
    const double a = presses(rng) * (gs::PI / 100);
    const int ax = axis(rng);
    s.turn = ax == 0 ? gs::Rx(a) : ax == 1 ? gs::Ry(a) : gs::Rz(a);
  } else {
    s.turn = RandomTurn(rng);
  }
  s.j2 = kind(rng) < 0.5 ? 0.0 : joint(rng);
  s.j3 = kind(rng) < 0.5 ? 0.0 : joint(rng);
  return s;
}

// A scene as a user types it: hand, work, whole-millimetre moves, 1.8 degree turns of the
// work about its own axes, first joints in steps of 0.01 rad.
// behind: the work behind the palm (95 to 130 presses of y), reached only by opening.
Scene RandomKeyScene(std::mt19937& rng, char work, bool behind = false) {
  std::uniform_int_distribution<int> hand(1, 4), move(-50, 50), turn(-100, 100), joint(-60, 60),
      coin(0, 1);
  std::uniform_int_distribution<int> lift = behind ? std::uniform_int_distribution<int>(-130, -95)
                                                   : std::uniform_int_distribution<int>(-10, 60);
  Scene s{};
  s.hand = static_cast<char>('0' + hand(rng));
  s.work = work;
  s.turn = gs::MatIdentity();
  std::string k = std::string("H") + s.hand + "W" + work + "M";
  auto press = [&](int count, char less, char more) {
    k.append(static_cast<size_t>(std::abs(count)), count < 0 ? less : more);
  };
  press(move(rng), 'x', 'X');
  press(lift(rng), 'y', 'Y');
  press(move(rng), 'z', 'Z');
  if (coin(rng)) {
    press(turn(rng), 'p', 'P');
    press(turn(rng), 'q', 'Q');
    press(turn(rng), 'r', 'R');
  }
  for (const char f : {'2', '3'})
    if (coin(rng)) {
      k += std::string("J") + f;
      press(joint(rng), 'm', 'p');
    }
  s.keys = k + "A";
  return s;
}

// Sets the scene up as the keys do: hand, work at its default pose, the pose
// change, the first joints. Returns false when a first joint lies inside the work.
bool SetScene(const Scene& s) {
  if (!s.keys.empty()) {
    gs::start_Model();
    gs::sgnTrace = 0;
    for (unsigned char c : s.keys) gs::keyboard(c, 0, 0);
    return gs::Mode.sgnInter0 == 'Y';
  }
  if (s.nsize) gs::set_WorkSize(s.work, s.size);
  gs::keyboard('H', 0, 0);
  gs::keyboard(static_cast<unsigned char>(s.hand), 0, 0);
  gs::keyboard('W', 0, 0);
  gs::keyboard(static_cast<unsigned char>(s.work), 0, 0);
  gs::Work.rwG = gs::VecAdd(gs::Work.rwG, s.move);
  gs::Work.EwG = gs::MatMul(gs::Work.EwG, s.turn);
  gs::set_Work(gs::Work.WORK1, gs::Work.rwG, gs::Work.EwG);
  if (gs::Work.WORK1 == '4') gs::set_CuboidA(gs::Work.rwG, gs::Work.EwG);
  gs::Ang.qq0[2][1] = s.j2;
  gs::Ang.qq0[3][1] = s.j3;
  gs::reset_Grasp();
  gs::keyboard('A', 0, 0);
  return gs::Mode.sgnInter0 == 'Y';
}

// True when an element of the open hand (every joint at its start angle) already
// lies in the work: a scene a user would not grasp from.
bool HandInWork() {
  struct Link {
    int n, m;
    char lt;
  };
  static const Link kLinks[] = {{1, 1, 'L'}, {1, 2, 'T'}, {2, 2, 'L'},
                                {2, 3, 'T'}, {3, 2, 'L'}, {3, 3, 'T'}};
  for (const Link& l : kLinks) {
    Vec3 JM;
    Mat3 Efm;
    gsref::LinkFrameOf(l.n, l.m, gs::Ang.qq0[l.n], JM, Efm);
    const gsref::WorkSolid w =
        gsref::ToFrame(gsref::WorkFromModel(gs::Work.WORK1, gs::Work.rwG, gs::Work.EwG), JM, Efm);
    if (gsref::ElementInside(gsref::ElementOf(l.n, l.m), gs::Ang.qq0[l.n][l.m], w, kInsideTol))
      return true;
  }
  return false;
}

// ---- what each step reported, with the frame rebuilt from the joint angles

struct Step {
  int n, m;
  char lt;
  double q0, qc;
  int sol;
  Vec3 RC;
  double q[4];   // the finger's joint angles at the step (q[m] = q0)
  bool flagged;  // the step said it started in the work
  int pair[4];   // what touched what (finger element, work element, index, code)
  char shape;
};

thread_local std::vector<Step>* g_steps = nullptr;

void RecordStep(const gs::StepResult& r) {
  Step s{r.n, r.m, r.sgnLT, r.q0, r.qc, r.sol, r.RC, {}, r.start_overlap, {}, r.CShape};
  for (int k = 0; k < 4; k++) s.pair[k] = r.ContPair[k];
  for (int k = 0; k <= 3; k++) s.q[k] = gs::Ang.qqf[r.n][k];
  s.q[r.m] = r.q0;
  g_steps->push_back(s);
}

struct Tally {
  int scenes = 0, steps = 0, contacts = 0;
  int inside = 0, notFirst = 0, low = 0, missed = 0, offSurface = 0;
  int sol0 = 0, startOverlap = 0, opening = 0, undecided = 0;
  // The straight finger beyond a link that is not the last: missed, a position beyond the
  // link reached through the work or short of it in the air, a start in the work not
  // flagged, and a flag on a step that did not start in the work.
  int fingerMissed = 0, through = 0, inAir = 0, unflagged = 0, wronglyFlagged = 0;
  int handInWork = 0;  // scenes with the open hand in the work
  int late = 0;        // contacts more than kFirstTol after the first touch, for information
  double sizeMin = 0.0, sizeMax = 0.0;  // the dimensions drawn (sized cases)
  std::string firstFault;               // the first faulty step, to reproduce it
};

std::string Describe(const Scene& s, const Step& st, const char* what, double ref) {
  char buf[1024];
  if (!s.keys.empty()) {
    std::snprintf(buf, sizeof buf, "%s: step (%d,%d) %c sol %d qc %.7f first %.7f; keys %sssssss",
                  what, st.n, st.m, st.lt, st.sol, st.qc, ref, s.keys.c_str());
    return buf;
  }
  const Mat3& T = s.turn;
  std::snprintf(buf, sizeof buf,
                "%s: step (%d,%d) %c sol %d qc %.7f first %.7f; scene: hand %c work %c "
                "size %.17g %.17g %.17g move %.17g %.17g %.17g turn %.17g %.17g %.17g %.17g "
                "%.17g %.17g %.17g %.17g %.17g J %.17g %.17g",
                what, st.n, st.m, st.lt, st.sol, st.qc, ref, s.hand, s.work, s.size[0], s.size[1],
                s.size[2], s.move.x, s.move.y, s.move.z, T(0, 0), T(0, 1), T(0, 2), T(1, 0),
                T(1, 1), T(1, 2), T(2, 0), T(2, 1), T(2, 2), s.j2, s.j3);
  return buf;
}

// Where the reference's search runs out of steps (a joint a few 1e-9 mm off a rim, the link
// sliding along a disk), the separation along the link's axis decides a contact: touching at
// qc, apart on the way from the start, and, reached by opening, apart all the way closing.
bool AxisAgrees(const gsref::Element& e, const gsref::WorkSolid& w, double q0, double qc) {
  if (gsref::AxisSeparation(e, qc, w) > gsref::kTouchTol) return false;
  constexpr int kSamples = 4000;
  for (int i = 0; i < kSamples; i++) {
    const double q = q0 + (qc - q0) * i / kSamples;
    if (std::fabs(q - qc) > kFirstTol && gsref::AxisSeparation(e, q, w) <= 0.0) return false;
  }
  if (qc >= q0) return true;
  for (int i = 0; i <= kSamples; i++)
    if (gsref::AxisSeparation(e, q0 + (kTravelEnd - q0) * i / kSamples, w) <= 0.0) return false;
  return true;
}

void Judge(const Scene& sc, const Step& st, Tally& t) {
  Vec3 JM;
  Mat3 Efm;
  gsref::LinkFrameOf(st.n, st.m, st.q, JM, Efm);
  const gsref::WorkSolid w =
      gsref::ToFrame(gsref::WorkFromModel(gs::Work.WORK1, gs::Work.rwG, gs::Work.EwG), JM, Efm);
  const gsref::Element e = gsref::ElementOf(st.n, st.m);
  static const bool verbose = std::getenv("GS_FIRST_TOUCH_VERBOSE") != nullptr;
  auto fault = [&](int& counter, const char* what, double ref) {
    counter++;
    if (t.firstFault.empty()) t.firstFault = Describe(sc, st, what, ref);
    if (verbose) std::printf("  %s\n", Describe(sc, st, what, ref).c_str());
  };

  t.steps++;
  if (st.sol != 0 && st.qc <= kLowest) fault(t.low, "at or below -pi/2", 0.0);
  // On a link that is not the last, the straight finger beyond it turns along.
  const bool beyond = st.lt == 'L';
  const gsref::Element finger = beyond ? gsref::StraightFingerOf(st.n, st.m) : e;
  // Touching at the start is fine (the last link often leaves the next one so); lying
  // in the work is not, and the step says so.
  const bool startsIn = gsref::ElementInside(e, st.q0, w, kInsideTol) ||
                        (beyond && gsref::ElementInside(finger, st.q0, w, kInsideTol));
  if (startsIn != st.flagged)
    fault(startsIn ? t.unflagged : t.wronglyFlagged,
          startsIn ? "start in the work not flagged" : "flagged, not in the work", 0.0);
  if (startsIn) {
    t.startOverlap++;
    if (st.sol == 1) t.contacts++;
    return;  // counted apart: the element was in the work before it moved
  }
  // Where the straight finger first touches closing (beyond: else as the element).
  const gsref::Touch fin =
      beyond ? gsref::FirstTouch(finger, w, st.q0, kTravelEnd) : gsref::Touch{};
  if (fin.undecided) t.undecided++;
  if (st.sol == 0) {
    t.sol0++;
    const gsref::Touch ref = gsref::FirstTouch(e, w, st.q0, kTravelEnd);
    if (ref.undecided) t.undecided++;
    if (ref.found) {
      fault(t.missed, "missed", ref.q);
    } else if (fin.found) {
      fault(t.fingerMissed, "straight finger missed", fin.q);
    } else {
      // Closing meets nothing: what opening meets first is the result.
      const gsref::Touch down = gsref::FirstTouch(beyond ? finger : e, w, st.q0, kLowest);
      if (down.undecided) t.undecided++;
      if (down.found && down.q > kLowest + kFirstTol) fault(t.missed, "missed (opening)", down.q);
    }
    return;
  }
  if (st.sol != 1) {
    // A position beyond the link: where the straight finger touches first, if it touches.
    if (!beyond || !fin.found || st.qc < st.q0 - kFirstTol) return;
    // Short of it only when the straight finger is clear of the work there by more than the
    // contact accuracy (a rim search stops within a few 1e-6 mm of its touch).
    if (st.qc < fin.q - kFirstTol && gsref::ElementWorkDistance(finger, st.qc, w) >= kSurfaceTol)
      fault(t.inAir, "beyond the link, in the air", fin.q);
    if (st.qc > fin.q + kFirstTol &&
        gsref::ElementInside(finger, 0.5 * (fin.q + st.qc), w, kInsideTol))
      fault(t.through, "beyond the link, through the work", fin.q);
    return;
  }
  t.contacts++;
  if (gsref::ElementInside(e, st.qc, w, kInsideTol)) fault(t.inside, "inside", 0.0);
  const double dw = gsref::PointWorkDistance(w, st.RC);
  const double de = gsref::PointElementDistance(e, st.qc, st.RC);
  if (std::fabs(dw) > kSurfaceTol || std::fabs(de) > kSurfaceTol)
    fault(t.offSurface, "off surface", dw);
  // A contact folded back to pi is judged up to pi.
  const gsref::Touch up = gsref::FirstTouch(e, w, st.q0, st.qc >= kTravelEnd ? gs::PI : kTravelEnd);
  if (up.undecided) {
    t.undecided++;
    if (AxisAgrees(e, w, st.q0, st.qc)) return;
  }
  // Where closing meets nothing, a contact within rounding of the start is judged as opening.
  if (st.qc >= st.q0 - kFirstTol && (up.found || st.qc > st.q0 + kFirstTol)) {
    if (up.found && std::fabs(st.qc - up.q) > kFirstTol) t.late++;
    // Later than the first touch counts when the element went through the work on its
    // way (near the joint axis a contact angle is ill-conditioned: a touch there moves
    // by far less than 1e-6 rad's worth of arc between the two angles).
    const bool through = up.found && st.qc > up.q + kFirstTol &&
                         gsref::ElementInside(e, 0.5 * (up.q + st.qc), w, kInsideTol);
    // Folded back to pi, a link may graze the work there and only there (along what the
    // link before it touches): too fine a touch for the reference's search to see.
    const bool graze = !up.found && st.qc >= kTravelEnd &&
                       gsref::ElementWorkDistance(e, st.qc, w) < gsref::kTouchTol;
    // Touching at the start on the side that opening meets, closing away from it: that is
    // the first touch opening, at the start angle.
    const bool startOpening = !up.found && std::fabs(st.qc - st.q0) <= kFirstTol && [&] {
      const gsref::Touch down = gsref::FirstTouch(e, w, st.q0, kLowest);
      return down.found && std::fabs(down.q - st.q0) <= kFirstTol;
    }();
    if ((!up.found && !graze && !startOpening) || (up.found && st.qc < up.q - kFirstTol) || through)
      fault(t.notFirst, "not first", up.found ? up.q : NAN);
    // The straight finger beyond met the work first: the link stopped there.
    else if (fin.found && fin.q < st.qc - kFirstTol &&
             gsref::ElementInside(finger, 0.5 * (fin.q + st.qc), w, kInsideTol))
      fault(t.through, "a contact after the straight finger went through the work", fin.q);
    return;
  }
  // Reached by opening the joint: first only when closing reaches nothing and no
  // touch lies between the start and the contact.
  t.opening++;
  const gsref::Touch down = gsref::FirstTouch(e, w, st.q0, kLowest);
  if (down.undecided) {
    t.undecided++;
    if (AxisAgrees(e, w, st.q0, st.qc)) return;
  }
  // As closing: not before the first touch opening, and not through the work after it.
  const bool through = down.found && st.qc < down.q - kFirstTol &&
                       gsref::ElementInside(e, 0.5 * (down.q + st.qc), w, kInsideTol);
  // Touching at the start: a touch found a hair below it (within the solvers' own tolerance for
  // a touch at the start) is that touch, where the start is ill-conditioned (a joint on the
  // surface), unless the element went into the work on the way.
  const bool atStart = up.found && up.q == st.q0 && st.qc >= st.q0 - gs::kOpeningTol;
  if ((up.found && !atStart) || !down.found || st.qc > down.q + kFirstTol || through)
    fault(t.notFirst, "not first (opening)", up.found ? up.q : (down.found ? down.q : NAN));
}

// What the reference sees at a step: the element's first touch closing and opening, the
// straight finger's closing, and how far the element lies from the work at the reported angle.
void PrintReference(const Step& st) {
  Vec3 JM;
  Mat3 Efm;
  gsref::LinkFrameOf(st.n, st.m, st.q, JM, Efm);
  const gsref::WorkSolid w =
      gsref::ToFrame(gsref::WorkFromModel(gs::Work.WORK1, gs::Work.rwG, gs::Work.EwG), JM, Efm);
  const gsref::Element e = gsref::ElementOf(st.n, st.m);
  const gsref::Touch up = gsref::FirstTouch(e, w, st.q0, kTravelEnd);
  const gsref::Touch down = gsref::FirstTouch(e, w, st.q0, kLowest);
  const auto ch = [](int c) { return static_cast<char>(c > 32 ? c : '.'); };
  std::printf("      pair %c %c %d %d shape %c; reference: closing %s %.9f, opening %s %.9f",
              ch(st.pair[0]), ch(st.pair[1]), st.pair[2], st.pair[3], ch(st.shape),
              up.found ? "at" : "none", up.q, down.found ? "at" : "none", down.q);
  if (st.lt == 'L') {
    const gsref::Touch fin =
        gsref::FirstTouch(gsref::StraightFingerOf(st.n, st.m), w, st.q0, kTravelEnd);
    std::printf(", straight finger %s %.9f", fin.found ? "at" : "none", fin.q);
  }
  if (st.sol != 0) {
    double lower = 0.0;
    const double d = gsref::ElementWorkDistance(e, st.qc, w, &lower);
    std::printf("; at qc apart %.3g (>= %.3g)", d, lower);
  }
  std::printf("\n");
}

int ScenesPerWork() {
  const char* v = std::getenv("GS_FIRST_TOUCH_SCENES");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : kDefaultScenes;
}

Tally RunWork(char work, int scenes, unsigned seed, bool sized, bool behind = false) {
  gs::set_RedrawHook(nullptr);
  gs::start_Model();
  gs::sgnTrace = 0;  // the cone's pause would wait for a key in a terminal
  std::vector<Step> steps;
  g_steps = &steps;
  gs::set_StepHook(RecordStep);
  std::mt19937 rng(seed);
  Tally t;
  while (t.scenes < scenes) {
    const Scene sc = behind                       ? RandomKeyScene(rng, work, true)
                     : (!sized && (t.scenes % 2)) ? RandomKeyScene(rng, work)
                                                  : RandomScene(rng, work, sized);
    if (!SetScene(sc)) continue;
    // A hand that already lies in the work is judged too: its steps that start there are
    // flagged, the others still touch first.
    if (HandInWork()) t.handInWork++;
    t.scenes++;
    for (int k = 0; k < sc.nsize; k++) {
      if (t.sizeMin == 0.0 || sc.size[k] < t.sizeMin) t.sizeMin = sc.size[k];
      t.sizeMax = std::max(t.sizeMax, sc.size[k]);
    }
    steps.clear();
    for (int i = 0; i < 6; i++) gs::keyboard('s', 0, 0);
    for (const Step& st : steps) Judge(sc, st, t);
  }
  gs::set_StepHook(nullptr);
  g_steps = nullptr;
  return t;
}

void PrintRow(const char* name, const Tally& t) {
  const double missedShare = t.sol0 ? 100.0 * t.missed / t.sol0 : 0.0;
  std::printf("%-9s %7d %8d %7d %9d %6d %7d %6.2f%% %8d %8d %7d %9d\n", name, t.scenes, t.contacts,
              t.inside, t.notFirst, t.low, t.missed, missedShare, t.offSurface, t.startOverlap,
              t.opening, t.undecided);
  std::printf("%-9s finger-missed %d through %d in-air %d unflagged %d wrongly-flagged %d\n", "",
              t.fingerMissed, t.through, t.inAir, t.unflagged, t.wronglyFlagged);
}

struct WorkCase {
  const char* name;
  char work;
  unsigned seed;
  bool strict;                // every fix of this work is in: the checks must hold
  bool sized;                 // random sizes over the whole allowed range
  bool allFound = false;      // not a touch missed, link or straight finger
  bool behindStrict = false;  // behind the palm, every opening result first and none missed
};

class FirstTouch : public ::testing::TestWithParam<WorkCase> {};

TEST_P(FirstTouch, OverRandomScenes) {
  const WorkCase& c = GetParam();
  const Tally t = RunWork(c.work, ScenesPerWork(), c.seed, c.sized);
  std::printf("%-9s %7s %8s %7s %9s %6s %7s %7s %8s %8s %7s %9s\n", "work", "scenes", "contacts",
              "inside", "not-first", "<=-pi/2", "missed", "of-sol0", "off-surf", "start-ov",
              "opening", "undecided");
  PrintRow(c.name, t);
  std::printf(
      "  (%d scenes with the open hand in the work; %d contacts later than "
      "the first touch by more than %g rad)\n",
      t.handInWork, t.late, kFirstTol);
  std::printf("  (%d start overlaps not flagged)\n", t.unflagged);
  if (c.sized) std::printf("  (dimensions drawn from %.3g to %.4g mm)\n", t.sizeMin, t.sizeMax);
  if (!t.firstFault.empty()) std::printf("  first fault: %s\n", t.firstFault.c_str());
  EXPECT_EQ(t.scenes, ScenesPerWork());
  EXPECT_GT(t.contacts, t.scenes);  // the scenes do reach the work
  if (!c.strict) return;
  EXPECT_EQ(t.inside, 0);
  EXPECT_EQ(t.notFirst, 0);
  EXPECT_EQ(t.low, 0);
  EXPECT_EQ(t.offSurface, 0);
  EXPECT_EQ(t.unflagged, 0);
  // At most one in a thousand; the sized cases, with fewer steps that find nothing, round up.
  EXPECT_LE(t.missed, c.allFound ? 0 : c.sized ? (t.sol0 + 999) / 1000 : t.sol0 / 1000);
  if (c.allFound) {
    EXPECT_EQ(t.fingerMissed, 0);
  }
}

// Works behind the palm: what the joints reach by opening is the first touch opening from the
// start, above -pi/2, or there is none.
TEST_P(FirstTouch, BehindThePalm) {
  const WorkCase& c = GetParam();
  if (c.sized) GTEST_SKIP() << "behind the palm at the start-up sizes only";
  const Tally t = RunWork(c.work, ScenesPerWork(), c.seed + 100, false, true);
  PrintRow(c.name, t);
  if (!t.firstFault.empty()) std::printf("  first fault: %s\n", t.firstFault.c_str());
  EXPECT_EQ(t.low, 0);
  EXPECT_EQ(t.offSurface, 0);
  // Left: a few in ten thousand scenes, where a rim search converges 1e-5 rad off a graze at
  // the start, or closing meets the work only just short of folding back.
  EXPECT_LE(t.inside + t.notFirst, c.behindStrict ? 0 : t.opening / 100);
  if (c.behindStrict) {
    EXPECT_EQ(t.missed, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Works, FirstTouch,
                         ::testing::Values(WorkCase{"sphere", '1', 11, true, false, true, true},
                                           WorkCase{"cylinder", '2', 12, true, false, true, true},
                                           WorkCase{"cone", '3', 13, true, false, true, true},
                                           WorkCase{"cuboid", '4', 14, true, false, true, true},
                                           WorkCase{"sized_sphere", '1', 21, true, true, true},
                                           WorkCase{"sized_cylinder", '2', 22, true, true, true},
                                           WorkCase{"sized_cone", '3', 23, true, true, true},
                                           WorkCase{"sized_cuboid", '4', 24, true, true, true}),
                         [](const ::testing::TestParamInfo<WorkCase>& i) {
                           return std::string(i.param.name);
                         });

// ---- the scenes in which the faults were found, typed as keys

std::vector<Step> RunKeys(const char* keys) {
  gs::set_RedrawHook(nullptr);
  gs::start_Model();
  gs::sgnTrace = 0;
  std::vector<Step> steps;
  g_steps = &steps;
  gs::set_StepHook(RecordStep);
  for (const char* k = keys; *k; k++) gs::keyboard(static_cast<unsigned char>(*k), 0, 0);
  gs::set_StepHook(nullptr);
  g_steps = nullptr;
  return steps;
}

// The steps of a continuous scene, as RunKeys gives those of a key string (empty when a first
// joint lies in the work).
std::vector<Step> RunScene(const Scene& sc) {
  gs::set_RedrawHook(nullptr);
  gs::start_Model();
  gs::sgnTrace = 0;
  std::vector<Step> steps;
  if (!SetScene(sc)) return steps;
  g_steps = &steps;
  gs::set_StepHook(RecordStep);
  for (int i = 0; i < 6; i++) gs::keyboard('s', 0, 0);
  gs::set_StepHook(nullptr);
  g_steps = nullptr;
  return steps;
}

struct KeyScene {
  const char* name;
  const char* keys;
  int n, m;       // the step that went wrong
  double before;  // its wrong angle (rad), for the record
};

// Each step of these scenes now ends at the element's first touch: a contact there, or a
// position where the straight finger beyond the link (next link and tip) touches first.
TEST(FirstTouchScenes, TheFaultsAreMended) {
  const KeyScene scenes[] = {
      {"cone: the link meets the rim from inside", "H4W3MQQQQQAssssss", 3, 2, 1.1333},
      {"cylinder: the link meets the rim from inside",
       "H3W2MQQQQQQQQQQQQQQQQQQQYYYYYYYYYYYYYYYYYYYYAssssss", 3, 2, 1.3189},
      {"cone: a rim taken at a larger angle than the surface", "H3W3MQQQAssssss", 3, 2, 1.2733},
      {"cone: the fingertip's surface ended the search", "H4W3MQQQQQQQQAssssss", 3, 3, 0.5580},
      {"cylinder: a fingertip-disk angle below -pi", "H3W2MQQQQQQQQQQQXXXXXXXXXXXXXXXXXAssssss", 3,
       3, -3.6063},
  };
  for (const KeyScene& k : scenes) {
    SCOPED_TRACE(k.name);
    const std::vector<Step> steps = RunKeys(k.keys);
    ASSERT_EQ(steps.size(), 6u);
    Scene sc{};
    Tally t;
    for (const Step& st : steps) Judge(sc, st, t);
    EXPECT_EQ(t.inside + t.notFirst + t.low + t.missed + t.offSurface, 0) << t.firstFault;
    EXPECT_EQ(t.startOverlap, 0);
    for (const Step& st : steps) {
      if (st.n != k.n || st.m != k.m) continue;
      EXPECT_GT(std::fabs(st.qc - k.before), gstest::kMilliTol);
      Vec3 JM;
      Mat3 Efm;
      gsref::LinkFrameOf(st.n, st.m, st.q, JM, Efm);
      const gsref::WorkSolid w =
          gsref::ToFrame(gsref::WorkFromModel(gs::Work.WORK1, gs::Work.rwG, gs::Work.EwG), JM, Efm);
      const gsref::Touch first = gsref::FirstTouch(gsref::ElementOf(st.n, st.m), w, st.q0, gs::PI);
      ASSERT_TRUE(first.found);
      ASSERT_GE(st.sol, 1);
      if (st.sol == 1) {
        EXPECT_NEAR(st.qc, first.q, kFirstTol);
      } else {
        // Beyond the link: the straight finger touches there, before the link itself does.
        gsref::Element finger;
        finger.length = 2.0 * gs::lFin;
        EXPECT_LE(st.qc, first.q + kFirstTol);
        EXPECT_LT(gsref::ElementWorkDistance(finger, st.qc, w), gsref::kTouchTol);
        EXPECT_FALSE(gsref::ElementInside(finger, st.qc, w, kInsideTol));
      }
    }
  }
}
}  // namespace

// ---- leaving out the fixed rim searches that cannot matter changes no answer

// Each step with the work in its link frame, for the reference.
struct PrunedStep {
  gs::StepResult r;
  gsref::WorkSolid w;
};

std::vector<PrunedStep> RunScenesWith(const WorkCase& c, int scenes, bool pruning,
                                      bool tieSkip = false) {
  static thread_local std::vector<PrunedStep>* out = nullptr;
  std::vector<PrunedStep> steps;
  out = &steps;
  gs::set_RedrawHook(nullptr);
  gs::start_Model();
  gs::sgnTrace = 0;
  gs::set_RimPruning(pruning);
  gs::set_RimTieSkip(tieSkip);
  gs::set_StepHook([](const gs::StepResult& r) {
    out->push_back(
        {r, gsref::ToFrame(gsref::WorkFromModel(gs::Work.WORK1, gs::Work.rwG, gs::Work.EwG), r.JM,
                           r.Efm)});
  });
  std::mt19937 rng(c.seed);
  for (int done = 0; done < scenes;) {
    if (!SetScene(RandomScene(rng, c.work, c.sized))) continue;
    done++;
    for (int i = 0; i < 6; i++) gs::keyboard('s', 0, 0);
  }
  gs::set_StepHook(nullptr);
  gs::set_RimPruning(true);
  gs::set_RimTieSkip(true);
  out = nullptr;
  return steps;
}

class RimPruning : public ::testing::TestWithParam<WorkCase> {};

TEST_P(RimPruning, SameStepsAsEverySearch) {
  const WorkCase& c = GetParam();
  const int scenes = 4 * ScenesPerWork();
  const std::vector<PrunedStep> all = RunScenesWith(c, scenes, false);
  const std::vector<PrunedStep> lean = RunScenesWith(c, scenes, true);
  ASSERT_EQ(all.size(), lean.size());
  for (size_t i = 0; i < all.size(); i++) {
    const gs::StepResult &a = all[i].r, &b = lean[i].r;
    SCOPED_TRACE(testing::Message() << "step " << i << " [" << a.n << " " << a.m << "]");
    ASSERT_EQ(a.sol, b.sol);
    ASSERT_EQ(a.CShape, b.CShape);
    for (int k = 0; k < 4; k++) ASSERT_EQ(a.ContPair[k], b.ContPair[k]);
    ASSERT_EQ(a.sgnCONTDraw, b.sgnCONTDraw);
    if (a.sol == 0) continue;
    ASSERT_NEAR(a.qc, b.qc, 1e-12);
    ASSERT_LE(gs::VecDist(a.RC, b.RC), 1e-9);
    ASSERT_LE(gs::VecDist(a.NW, b.NW), 1e-9);
  }
}

// Leaving out also the searches that can only tie with the rim's own first touch moves an angle
// by at most the tie width, no farther from the exact first touch than the reference can tell,
// and changes nothing else.
TEST_P(RimPruning, TiesMoveOnlyTowardsTheFirstTouch) {
  const WorkCase& c = GetParam();
  const int scenes = 4 * ScenesPerWork();
  const std::vector<PrunedStep> all = RunScenesWith(c, scenes, false);
  const std::vector<PrunedStep> lean = RunScenesWith(c, scenes, true, true);
  ASSERT_EQ(all.size(), lean.size());
  // Moved angles: all of them, those moved only as the frame moved (an earlier link of the
  // finger moved), those whose old angle was the reference's touch (within kExactTouch) in the
  // same frame, and of those the ones the move brought nearer, or left as near.
  constexpr double kExactTouch = 1e-8;
  int moved = 0, carried = 0, exact = 0, nearer = 0, asNear = 0;
  double most = 0.0, worst = -1.0;  // the largest move; the largest step away from an exact touch
  for (size_t i = 0; i < all.size(); i++) {
    const gs::StepResult &a = all[i].r, &b = lean[i].r;
    SCOPED_TRACE(testing::Message() << "step " << i << " [" << a.n << " " << a.m << "]");
    ASSERT_EQ(a.sol, b.sol);
    ASSERT_EQ(a.CShape, b.CShape);
    for (int k = 0; k < 4; k++) ASSERT_EQ(a.ContPair[k], b.ContPair[k]);
    ASSERT_EQ(a.sgnCONTDraw, b.sgnCONTDraw);
    if (a.sol == 0) continue;
    const double d = std::fabs(a.qc - b.qc);
    if (d <= 1e-12) continue;
    moved++;
    most = std::max(most, d);
    // Against the exact first touch of what touched: the link with the straight finger beyond it
    // for a position beyond a link that is not the last.
    const gsref::Element e = a.sgnLT == 'L' && a.sol > 1 ? gsref::StraightFingerOf(a.n, a.m)
                                                         : gsref::ElementOf(a.n, a.m);
    if (std::memcmp(&a.JM, &b.JM, sizeof a.JM) != 0 ||
        std::memcmp(&a.Efm, &b.Efm, sizeof a.Efm) != 0 || a.q0 != b.q0) {
      carried++;
      // An earlier link's tie moved the frame: a link that grazes the work there may touch it a
      // little earlier or later, and must still touch it first.
      if (d > gs::kSameTouch) {
        const gsref::Touch refB = gsref::FirstTouch(
            e, lean[i].w, b.q0, b.qc >= b.q0 - gs::kOpeningTol ? gs::PI : kLowest);
        ASSERT_TRUE(refB.found);
        ASSERT_LE(std::fabs(b.qc - refB.q), gs::kSameTouch);
      }
      continue;
    }
    ASSERT_LE(d, gs::kSameTouch);
    const gsref::Touch ref =
        gsref::FirstTouch(e, all[i].w, a.q0, a.qc >= a.q0 - gs::kOpeningTol ? gs::PI : kLowest);
    ASSERT_TRUE(ref.found);
    const double da = std::fabs(a.qc - ref.q), db = std::fabs(b.qc - ref.q);
    // Elsewhere the reference's element touches first (its ends are balls, the solvers' rim
    // touches are of the link's side): both angles lie later by about the same.
    if (da > kExactTouch) continue;
    exact++;
    if (db < da) nearer++;
    if (db == da) asNear++;
    worst = std::max(worst, db - da);
  }
  std::printf(
      "  %d of %zu angles moved (at most %.3g rad), %d of them with the frame; of the %d at "
      "the reference's touch %d nearer, %d as near, farther by at most %.3g rad\n",
      moved, all.size(), most, carried, exact, nearer, asNear, std::max(worst, 0.0));
  // The reference decides a touch to kTouchTol (mm), about this far in angle at the link's end;
  // the rim touch that stands for a tie lands on the tangency to rounding, the search it stands
  // for stopped within 1e-7 mm of it.
  EXPECT_LE(worst, gsref::kTouchTol / gs::lFin);
}

INSTANTIATE_TEST_SUITE_P(Works, RimPruning,
                         ::testing::Values(WorkCase{"cylinder", '2', 31, true, false},
                                           WorkCase{"cone", '3', 32, true, false},
                                           WorkCase{"sized_cylinder", '2', 33, true, true},
                                           WorkCase{"sized_cone", '3', 34, true, true}),
                         [](const ::testing::TestParamInfo<WorkCase>& i) {
                           return std::string(i.param.name);
                         });

// The fingertip reaches a short stretch of a rim, which its samples missed: on large rims, and
// on a rim level with the link whose plane lies nearly a finger radius from the tip's centre.
TEST(FirstTouchScenes, LargeRimsAreSearchedAlongTheirWholeLength) {
  struct SizedScene {
    const char* name;
    Scene scene;
    int n, m;  // the fingertip that missed the rim
  } const cases[] = {
      {"cylinder of radius 327",
       {'2',
        '2',
        2,
        {327.0116550949424, 230.57958577024689, 0},
        {-128.9438124188683, 36.006388678856624, -37.825203845395038},
        gs::MatIdentity(),
        0,
        0,
        {}},
       3,
       3},
      {"cone of radius 197",
       {'3',
        '3',
        2,
        {196.61355538607256, 372.08504074801664, 0},
        {127.13756080095291, 9.3827559186824097, 38.169691604024081},
        gs::MatIdentity(),
        0,
        0.43303069017823048,
        {}},
       1,
       2},
      {"cylinder rim 4.9 mm below the tip",
       {'3',
        '2',
        2,
        {45.805507573276522, 41.833378182770801, 0},
        {-25.831775226431319, -7.8005042402001781, -23.858062124820169},
        gs::MatIdentity(),
        0,
        0.27969742607482495,
        {}},
       1,
       2},
  };
  for (const SizedScene& c : cases) {
    SCOPED_TRACE(c.name);
    gs::set_RedrawHook(nullptr);
    gs::start_Model();
    gs::sgnTrace = 0;
    std::vector<Step> steps;
    g_steps = &steps;
    gs::set_StepHook(RecordStep);
    const Scene& sc = c.scene;
    ASSERT_TRUE(SetScene(sc));
    for (int i = 0; i < 6; i++) gs::keyboard('s', 0, 0);
    gs::set_StepHook(nullptr);
    g_steps = nullptr;
    ASSERT_EQ(steps.size(), 6u);
    Tally t;
    for (const Step& st : steps) Judge(sc, st, t);
    EXPECT_EQ(t.inside + t.notFirst + t.low + t.missed + t.offSurface, 0) << t.firstFault;
    for (const Step& st : steps)
      if (st.n == c.n && st.m == c.m) {
        EXPECT_EQ(st.sol, 1);
      }
  }
}

namespace {
// Every step of the scene judged right by the reference: first touches, start flags,
// positions beyond the link.
void ExpectJudgedRight(const Scene& sc) {
  const std::vector<Step> steps = RunScene(sc);
  ASSERT_EQ(steps.size(), 6u);
  Tally t;
  for (const Step& st : steps) Judge(sc, st, t);
  EXPECT_EQ(t.inside + t.notFirst + t.low + t.missed + t.offSurface, 0) << t.firstFault;
  EXPECT_EQ(t.fingerMissed + t.through + t.inAir + t.unflagged + t.wronglyFlagged, 0)
      << t.firstFault;
}
}  // namespace

// Cone scenes that the solvers got wrong, each judged whole by the reference.
TEST(FirstTouchScenes, ConeFaultsAreMended) {
  struct Case {
    const char* name;
    Scene scene;
  } const cases[] = {
      // The surface just below a small cone's apex is met a little before the apex itself
      // (the link stopped at the apex, 1e-4 mm in the cone, or went through it beyond the link).
      {"small cone, link below the apex",
       {'3',
        '3',
        2,
        {2.4295560583295117, 9.4361054206579844, 0},
        {-32.514118577223279, 5.9881808480103667, -2.3978760428226877},
        gs::MatIdentity(),
        0.064795624773027694,
        0,
        {}}},
      {"small cone, straight finger below the apex",
       {'2',
        '3',
        2,
        {17.692783610184211, 73.388040857570587, 0},
        {-40.067155703770162, 47.27241806508016, -10.122057463887565},
        gs::MatIdentity(),
        0,
        -0.060543788971141321,
        {}}},
      {"smaller cone, straight finger below the apex",
       {'2',
        '3',
        2,
        {9.7899188750163457, 13.420996293309949, 0},
        {-47.844871999824186, 54.184478546608382, -7.1234663994710132},
        gs::MatIdentity(),
        0,
        0.29506610865842364,
        {}}},
      // The fingertip's surface root at its start angle lost to a smaller one off the surface
      // (the tip then went on into the cone, or to a later touch).
      {"fingertip touching the surface at its start",
       {'2',
        '3',
        2,
        {125.27343745374671, 129.50416903894657, 0},
        {-19.670712211337829, 6.6308171968870546, -32.763550722376308},
        gs::MatRows({0.44872563164971369, 0.53421781919196643, -0.71641931098927314},
                    {-0.85337820000955666, 0.018148412354261456, -0.52097627861301787},
                    {-0.26531293833700353, 0.84515203175925646, 0.46403349875217659}),
        -0.19776889314514434,
        0.19155702386940998,
        {}}},
      // The straight finger beyond the link before stopped on the base rim next to this link's
      // joint: the link starts on the rim, which the rim's samples passed over.
      {"small cone, a link starting on the rim",
       {'1',
        '3',
        2,
        {21.950905903334174, 40.173762243404717, 0},
        {28.100819805539032, 30.479082095509149, 14.979821226564866},
        gs::MatIdentity(),
        -0.40158603809534876,
        0,
        {}}},
      {"fingertip meeting the surface before a later root",
       {'1',
        '3',
        0,
        {},
        {49.412780971162725, -17.568690926993071, 36.754638288654988},
        gs::MatRows({-0.63020879244058114, 0.663659655299771, -0.40297982562154855},
                    {0.36353838110582509, -0.20639093687012128, -0.90842865798081762},
                    {-0.6860588337697725, -0.71899836098927428, -0.11119637359732928}),
        0,
        0,
        {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectJudgedRight(c.scene);
  }
}

// Cylinder scenes that the solvers got wrong, each judged whole by the reference.
TEST(FirstTouchScenes, CylinderFaultsAreMended) {
  struct Case {
    const char* name;
    Scene scene;
  } const cases[] = {
      // The fingertip's side root 2.8e-6 rad below the start, which closing leaves, was moved
      // to the start: the contact lay 1.4e-4 mm off the work.
      {"a tip root just below the start that closing leaves",
       {'2',
        '2',
        2,
        {34.908083922249382, 461.94568263610728, 0},
        {45.911718705973243, -2.8725085151417042, -116.2041450334914},
        gs::MatRows({0.9408807689538452, 0.33873792024634775, 0},
                    {-0.33873792024634775, 0.9408807689538452, 0}, {0, 0, 1}),
        -0.28820627146756955,
        0,
        {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectJudgedRight(c.scene);
  }
}

// Sized cuboid scenes that the solvers got wrong, each judged whole by the reference.
TEST(FirstTouchScenes, SizedCuboidFaultsAreMended) {
  // A thin cuboid: the link before's straight tip touched an edge, and the fingertip starting
  // there met it again 0.055 rad on; its equation lost the root at the start between the two,
  // and the tip went through the edge.
  const Scene thin{'3',
                   '4',
                   3,
                   {95.960385436862069, 133.87764612251641, 3.4569847531190181},
                   {47.820164214841014, 18.627433623193578, -3.1242535867446648},
                   gs::MatRows({0.9805786414397164, 0.064260978663293056, -0.18529990440762728},
                               {-0.13830653291057057, -0.44330952407493518, -0.885634218410011},
                               {-0.13905693404680425, 0.89406218602829268, -0.42581213769432713}),
                   0,
                   0,
                   {}};
  const std::vector<Step> steps = RunScene(thin);
  ASSERT_EQ(steps.size(), 6u);
  Tally t;
  for (const Step& st : steps) Judge(thin, st, t);
  EXPECT_EQ(t.inside + t.notFirst + t.low + t.missed + t.offSurface + t.through, 0) << t.firstFault;
  EXPECT_EQ(steps[1].sol, 1);
  EXPECT_NEAR(steps[1].qc, steps[1].q0, kFirstTol);  // not 0.0549
}

namespace {
// Judges and prints every step of the key strings in GS_FIRST_TOUCH_KEYS (space separated),
// or of the continuous scene in GS_FIRST_TOUCH_SCENE (hand, work, move, turn by rows, J, as a
// fault's description gives them).
TEST(FirstTouchScenes, Listed) {
  if (const char* sv = std::getenv("GS_FIRST_TOUCH_SCENE")) {
    Scene sc{};
    double t[9];
    char h, w;
    // Either the numbers alone or a fault's description after "scene:" (with its size).
    if (std::strstr(sv, "hand")) {
      ASSERT_EQ(
          std::sscanf(sv,
                      " hand %c work %c size %lf %lf %lf move %lf %lf %lf turn %lf %lf %lf %lf "
                      "%lf %lf %lf %lf %lf J %lf %lf",
                      &h, &w, &sc.size[0], &sc.size[1], &sc.size[2], &sc.move.x, &sc.move.y,
                      &sc.move.z, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6], &t[7], &t[8],
                      &sc.j2, &sc.j3),
          19);
      sc.nsize = sc.size[0] > 0.0 ? gs::WorkSizeCount(w) : 0;
    } else {
      ASSERT_EQ(std::sscanf(sv, " %c %c %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf",
                            &h, &w, &sc.move.x, &sc.move.y, &sc.move.z, &t[0], &t[1], &t[2], &t[3],
                            &t[4], &t[5], &t[6], &t[7], &t[8], &sc.j2, &sc.j3),
                16);
    }
    sc.hand = h, sc.work = w;
    sc.turn = gs::MatRows({t[0], t[1], t[2]}, {t[3], t[4], t[5]}, {t[6], t[7], t[8]});
    gs::set_RedrawHook(nullptr);
    gs::start_Model();
    gs::sgnTrace = 0;
    ASSERT_TRUE(SetScene(sc));
    std::vector<Step> steps;
    g_steps = &steps;
    gs::set_StepHook(RecordStep);
    for (int i = 0; i < 6; i++) gs::keyboard('s', 0, 0);
    gs::set_StepHook(nullptr);
    g_steps = nullptr;
    for (const Step& st : steps) {
      Tally tl;
      Judge(sc, st, tl);
      std::printf("  (%d,%d) %c sol %d q0 %.10f qc %.10f flagged %d: %s\n", st.n, st.m, st.lt,
                  st.sol, st.q0, st.qc, st.flagged,
                  tl.firstFault.empty() ? "ok" : tl.firstFault.c_str());
      PrintReference(st);
    }
  }
  const char* v = std::getenv("GS_FIRST_TOUCH_KEYS");
  if (!v) GTEST_SKIP() << "GS_FIRST_TOUCH_KEYS lists no key strings";
  std::string all(v);
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find(' ', at);
    if (end == std::string::npos) end = all.size();
    const std::string keys = all.substr(at, end - at);
    at = end + 1;
    if (keys.empty()) continue;
    const std::vector<Step> steps = RunKeys(keys.c_str());
    Scene sc{};
    sc.keys = keys;
    std::printf("%s\n", keys.c_str());
    for (const Step& st : steps) {
      Tally t;
      Judge(sc, st, t);
      std::printf("  (%d,%d) %c sol %d q0 %.10f qc %.10f flagged %d: %s\n", st.n, st.m, st.lt,
                  st.sol, st.q0, st.qc, st.flagged,
                  t.firstFault.empty() ? "ok" : t.firstFault.c_str());
      PrintReference(st);
    }
  }
}
}  // namespace

namespace {
std::string Keys(const char* head, int count, char key, const char* tail) {
  return std::string(head) + std::string(static_cast<size_t>(count), key) + tail;
}

// Key strings written as runs: "H4W1M 30X 100y A 6s" is H4W1M, 30 X, 100 y, A, 6 s (a word
// that starts with a digit repeats its last key).
std::string KeyRuns(const char* runs) {
  std::string keys;
  const std::string all(runs);
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find(' ', at);
    if (end == std::string::npos) end = all.size();
    const std::string word = all.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (word[0] >= '0' && word[0] <= '9')
      keys.append(static_cast<size_t>(std::atoi(word.c_str())), word.back());
    else
      keys += word;
  }
  return keys;
}

// The last wrong classes, each in the scene it was found in: every step of the scene is now
// judged right by the reference (first touch, start flags, positions beyond the link), and
// the step that went wrong gives the result stated.
TEST(FirstTouchScenes, TheLastClassesAreMended) {
  struct Case {
    const char* name;
    std::string keys;
    int n, m;
    int sol;        // now
    double before;  // its wrong angle (rad), NAN when it had none
  };
  const Case cases[] = {
      {"cone: a code-1 root outside the window hid the touch beyond the link",
       "H3W3MqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqAssssss", 1, 1, 3, 1.6050713},
      {"cone: the same, the finger went 29 mm through the cone",
       "H1W3MzzzzzzzzzzzzzzzzzzzzXXXXXqqqqqqqqqqqqqqqqqzzzzzzzzzzzzzzyyyyyyyyyyyyyyyyyyyyAssssss",
       3, 2, 2, 2.0025732},
      {"sphere: a joint ball that touches exactly",
       "H2W1MxxxxxxxxxxxxxxxxxxxxYYYYYYYYYYYYYYYYYYYYrrrrrrrrrrrrrrrrrrrrAssssss", 1, 2, 1, NAN},
      {"cylinder: a root at the start with its foot at -0.0",
       "H1W2MRRRZZZZZZZZZZXXXXXXXXXXXXXXXXXJ3mmmmmmmmmmmmmAssssss", 3, 2, 1, 1.1345967},
      {"the straight finger beyond the link starts in the work: flagged",
       "H2W2MYYYYYYYYYYYYpppppppppppppppppRRRRRRRRRRRRRpppppppppppppAssssss", 3, 2, 3, NAN},
      {"cuboid: the straight finger's tip against a face",
       "H1W4MPPPPPPPPPPPPPPPPPPPPYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYqJ2"
       "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmAssssss",
       2, 2, 3, 1.0350090},
      {"cuboid: a tie with the straight finger, the link's own contact wins",
       "H3W4MyyyyyZZZZZZZZZZZZZZZxxxxxxxxxxxAssssss", 1, 1, 1, NAN},
      {"sphere behind the palm: the fingertip took the wrong root",
       Keys("H3W1M", 110, 'y', (std::string(80, 'Z') + "Assssss").c_str()), 1, 2, 0, -1.4127077},
      // Whole-millimetre poses where the fingertip touches the base rim at its start angle: the
      // rim search from the first touch started past it, and nothing was reported.
      {"cylinder: a fingertip on the rim at its start angle",
       Keys("H1W2M", 44, 'X', (std::string(57, 'Y') + std::string(9, 'z') + "Assssss").c_str()), 3,
       3, 1, NAN},
      {"cone: a fingertip on the rim at its start angle",
       Keys("H2W3M", 48, 'X', (std::string(50, 'Y') + std::string(15, 'z') + "Assssss").c_str()), 2,
       3, 1, NAN},
      // The link lies on the base disk's plane: every angle near the start touches the rim,
      // and the rim search ended 1e-5 rad below the start, an opening the link never makes.
      {"cylinder behind the palm: a rim touch just below the start is met at the start",
       Keys("H1W2M", 45, 'X', (std::string(98, 'y') + std::string(33, 'Z') + "Assssss").c_str()), 3,
       2, 1, NAN},
      // Of the two angles at which the fingertip meets a disk's plane the smaller was taken,
      // one only opening reaches, while closing met the disk at the other.
      {"cylinder behind the palm: the fingertip's disk touch met closing",
       "H2W2M" + std::string(48, 'x') + std::string(110, 'y') + std::string(23, 'z') +
           std::string(12, 'P') + std::string(14, 'Q') + std::string(93, 'r') + "J3ppppp" +
           "Assssss",
       1, 2, 1, -1.2456692},
      {"cone behind the palm: a trailing-side test wrapped near pi",
       Keys("H3W3M", 105, 'y', (std::string(40, 'z') + "Assssss").c_str()), 1, 2, 1, 3.0888600},
      {"cone behind the palm: the fingertip meets the disk closing at its other root",
       KeyRuns("H3W3M 19X 103y 48Z 65P 23q 83R J2 33p A 6s"), 3, 3, 1, -1.5174413},
      // The link before reached the surface by opening: this link starts on it, on its trailing
      // side, and the fingertip's root a hair below the start angle lay with the link in the cone.
      {"cone behind the palm: a link starting on the surface touches at its start",
       KeyRuns("H3W3M 2X 118y 20Z 60p 74q 19R J2 17m A 6s"), 1, 2, 1, NAN},
      // The base rim parallel to the link plane: the short stretch the fingertip reaches fell
      // between the rim's samples, and nothing was reported.
      {"cone behind the palm: the fingertip meets a rim lying in the link's slab",
       KeyRuns("H4W3M 13X 114y 4Z A 6s"), 3, 3, 1, NAN},
      // The same where the stretch lies off the points at which the rim crosses the tip's circle.
      {"cone behind the palm: the fingertip meets a rim in the slab away from its crossings",
       KeyRuns("H4W3M 36X 105y 10Z A 6s"), 1, 2, 1, NAN},
      // The link before reached the surface by opening, with its contact just short of its end:
      // this link's joint ball touches, and closing met nothing.
      {"cone behind the palm: a joint ball on the surface is a touch at the start",
       KeyRuns("H3W3M 27x 125y 41z J2 50p A 6s"), 1, 2, 1, NAN},
      // The straight finger beyond the link before stopped with this link's joint on the surface:
      // the joint's ball touches at every angle, and the tangency came out 1.1e-6 rad below
      // the start.
      {"cone behind the palm: a link whose joint lies on the surface touches at its start",
       KeyRuns("H4W3M 20x 96y 34z J2 2m J3 58m A 6s"), 3, 3, 1, NAN},
      // The link grazes the sphere at its start angle only (the sphere's centre lies straight
      // below its line): rounding split the graze into two roots 1e-6 rad either side.
      {"sphere behind the palm: a graze at the start angle",
       KeyRuns("H4W1M 30X 100y 31Z p 95Q 15R A 6s"), 3, 3, 1, NAN},
      // The straight tip of the link before touched a face and an edge at once: the next link
      // starts touching both, and the one's verdict hid the other's touch at the same angle.
      {"cuboid: a face and an edge touched at the start angle",
       KeyRuns("H1W4M 2x 55Y 30Z J3 25p A 6s"), 1, 2, 1, NAN},
      // The link before touched an edge at its end: the next link's foot at the joint came out
      // -4e-16, and the touch at the start angle was dropped.
      {"cuboid: an edge at the joint", KeyRuns("H4W4M 17X 33Y 16z J3 6p A 6s"), 1, 2, 1, NAN},
      // Opening, the link comes to lie along an edge exactly at -pi/2 (the reference's search
      // crawled towards that touch and gave up).
      {"cuboid behind the palm: an edge met at -pi/2", KeyRuns("H3W4M 25X 112y 20z J3 3p A 6s"), 2,
       2, 1, NAN},
      // The link before touched an edge at its end: the next link's root at its start came out
      // 2e-8 rad below it, and was taken for one reached by opening.
      {"cuboid: a touch at the start angle 2e-8 rad below it",
       KeyRuns("H1W4M 37X 27Y 9z J3 2m A 6s"), 1, 2, 1, NAN},
      // A turned cuboid's face lies flat against the side of the finger, 1e-10 mm beyond the
      // slab the body sweeps: its vertices were left out, the straight finger went through one.
      {"cuboid behind the palm: a face flat against the finger, turned",
       KeyRuns("H1W4M 45X 119y 25z 57P 50q 36r A 6s"), 1, 1, 3, -0.9372403},
      // The same, moved only: the fingertip touches the face's edge straight below it, a double
      // root the fingertip's equation lost.
      {"cuboid behind the palm: a fingertip passing under an edge",
       KeyRuns("H3W4M 30x 122y 15Z A 6s"), 2, 3, 1, NAN},
      // The link starts touching an edge on its opening side and closes away from it: the
      // touch at the start is the first touch opening. (Here the reference's distance iteration
      // stalled 3e-4 mm off, the link's flat end near an edge, and called it a touch.)
      {"cuboid behind the palm: a touch at the start, opening", KeyRuns("H4W4M 50X 124y 29z A 6s"),
       1, 2, 1, NAN},
      // The link starts touching a vertex that lies on the slab's face to rounding: its root
      // came out 2e-6 rad below the start.
      {"cuboid behind the palm: a vertex on the slab's face at the start",
       KeyRuns("H3W4M 45x 122y 10z 3p 50q 74r A 6s"), 1, 2, 1, NAN},
      // The link starts touching two edges at once: each one's axis verdict called the other
      // an interference.
      {"cuboid behind the palm: two edges at the start",
       KeyRuns("H4W4M 20X 106y 18Z 32p 50q 72r J3 52p A 6s"), 3, 2, 1, NAN},
      // The link lies on the base disk's plane with its joint 4e-9 mm off the rim: the
      // reference's search crawls and gives up both ways, the separation along the link's axis
      // finds the link apart closing and meeting the disk at -0.0056078 opening, as reported.
      {"cylinder behind the palm: a link sliding on a disk from the rim",
       KeyRuns("H1W2M 45X 124y 25Z A 6s"), 3, 3, 1, NAN},
      // The work's axis lies parallel to the link's plane, its side line crossing under the
      // fingertip at the start: a double root of the fingertip's equation, lost to rounding.
      {"cylinder behind the palm: a fingertip on a side line at its start angle",
       KeyRuns("H2W2M 5X 111y 22z 50P 92q 81r J3 53p A 6s"), 2, 3, 1, NAN},
      // The straight finger slides flat on the base disk from 1.1582375 on (the separation
      // along its axis is 0 there): the reference's iteration kept it a few 1e-9 mm apart and
      // found the touch 2e-5 rad later, calling the position beyond the link one in the air.
      {"cylinder: the straight finger sliding flat on a disk",
       KeyRuns("H3W2M 30x 40Y 12Z J3 23p A 6s"), 2, 2, 3, NAN},
      {"cuboid behind the palm: an edge by the joint, opening",
       KeyRuns("H3W4M 36X 112y 24z 57p 57Q 28R J3 42p A 6s"), 1, 2, 1, NAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Step> steps = RunKeys(c.keys.c_str());
    ASSERT_EQ(steps.size(), 6u);
    Scene sc{};
    sc.keys = c.keys;
    Tally t;
    for (const Step& st : steps) Judge(sc, st, t);
    EXPECT_EQ(t.inside + t.notFirst + t.low + t.missed + t.offSurface, 0) << t.firstFault;
    EXPECT_EQ(t.fingerMissed + t.through + t.inAir + t.unflagged + t.wronglyFlagged, 0)
        << t.firstFault;
    for (const Step& st : steps) {
      if (st.n != c.n || st.m != c.m) continue;
      EXPECT_EQ(st.sol, c.sol);
      if (!std::isnan(c.before) && st.sol != 0) {
        EXPECT_GT(std::fabs(st.qc - c.before), gstest::kMilliTol);
      }
    }
  }
}
}  // namespace

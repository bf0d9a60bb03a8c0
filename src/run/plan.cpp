#include "run/plan.h"

#include <nlopt.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

#include "base/console.h"
#include "base/hooks.h"
#include "mesh/mesh.h"
#include "run/rows.h"
#include "work/overlap.h"
#include "work/work.h"

namespace gs {

namespace {

const char* const kOption[kPlanDims] = {"--x",  "--y",  "--z",    "--rx",
                                        "--ry", "--rz", "--init", "--init"};
constexpr double kTurn = 360.0;  // degrees: an attitude range this wide wraps round
constexpr double kDeg = 3.14159265358979323846 / 180.0;

// The search (run_Start): rounds of random points and local searches (NLopt's Sbplx) from
// the round's best points and from the start's best so far, until the budget is spent.
// Measured on this problem at 20,000 evaluations (see the README), it matched or beat NLopt's
// global methods and pagmo's at the same budget, and its starts run side by side.
// Sbplx's first step is a share of the range, at most kStepMax of each unit; it stops below
// kStepStop, small against a grid of 0.1 mm or 0.1 degree.
constexpr double kStepShare = 0.1;
constexpr double kStepMax[kPlanDims] = {5.0, 5.0, 5.0, 20.0, 20.0, 20.0, 0.2, 0.2};
constexpr double kStepStop[kPlanDims] = {1e-3, 1e-3, 1e-3, 1e-3, 1e-3, 1e-3, 1e-5, 1e-5};
// Each round also searches from kPerturbed points about the start's best, within a share of
// the first step (a near one and a far one in turn).
constexpr int kPerturbed = 4;
constexpr double kPerturbShare[2] = {0.3, 1.0};
// Half of a round's random attitudes of the cuboid and the cylinder are square (a multiple of
// a quarter turn), and its local searches from them keep those attitudes: their best grasps
// lie along faces square to the hand, ridges too narrow for random points to meet. The cone's
// sides slope, and square attitudes only cost it.
constexpr double kSquareShare = 0.5;
// Of the cuboid's random attitudes (all three turns searched) this share lies in the start's
// own class: one turn free and the others square, which sets one of the cuboid's axes along
// one of the hand's; start k takes class k mod 9 of the nine. So each class gets searches
// of its own: spread thinly over every start, the small cuboid's best class was met too
// rarely.
constexpr double kClassShare = 0.8;
// Half of the random points with x free lie on the hand's plane of symmetry (x = 0: the thumb
// on it, fingers 2 and 3 either side), held there by the local searches from them: symmetric
// grasps lie on a ridge of zero width in x.
constexpr double kMirrorShare = 0.5;
// A random point with closure slides towards the palm (y down to its lower bound), in steps
// halved kSlideSteps times that stay where a hand can be; the best point on the way stands for
// it among the round's points. The best grasps lie where the work touches the palm.
constexpr int kSlideSteps = 4;
// The last tenth of each start's evaluations polishes its best: Sbplx from there with a
// tenth of the usual first step, up to kPolishRuns times.
constexpr double kPolishShare = 0.1;
constexpr double kPolishStep = 0.1;
constexpr int kPolishRuns = 4;
constexpr std::size_t kPoolMax = 1 << 16;  // finds a start keeps before thinning them

std::string num(double v) {
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::uint64_t mix(std::uint64_t z) {
  z += 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// The bounds of one searched coordinate.
struct Dim {
  double lo, hi;
  bool periodic;  // an attitude over a whole turn: lo .. lo + 360, wrapping
};

void plan_Dims(const PlanOptions& o, Dim d[kPlanDims]) {
  double dflt[6];
  if (o.work == 5 && o.mesh)
    MeshPose(*o.mesh, dflt);
  else
    DefaultPose(o.work, o.size_count ? o.size : nullptr, dflt);
  for (int k = 0; k < kPlanDims; k++) {
    const SweepAxis& a = k < 6 ? o.axis[k] : o.init[k - 6];
    const double v = k < 6 ? dflt[k] : 0.0;
    d[k].lo = a.set ? a.from : v;
    d[k].hi = a.set ? a.to : v;
    d[k].periodic = k >= 3 && k < 6 && d[k].hi - d[k].lo >= kTurn;
    if (d[k].periodic) d[k].hi = d[k].lo + kTurn;
  }
}

double wrap(const Dim& d, double v) {
  if (!d.periodic) return std::min(d.hi, std::max(d.lo, v));
  double r = std::fmod(v - d.lo, kTurn);
  if (r < 0.0) r += kTurn;
  const double w = d.lo + r;
  return w >= d.hi ? d.lo : w;
}

double clamped_Acos(double c) {
  return std::acos(std::min(1.0, std::max(-1.0, c)));
}

// Angle between the attitudes of two poses of the work (radians), up to the turns that leave
// the solid as it is: none matter for the sphere, the cylinder and the cone are the same
// turned about their axis, the cuboid after a half turn about any of its axes.
double turn_Between(int work, const Mat3& a, const Mat3& b) {
  if (work == 1) return 0.0;
  if (work == 2 || work == 3) return clamped_Acos(VecDot(MatCol(a, 2), MatCol(b, 2)));
  const Mat3 r = MatTMul(a, b);
  // trace of r * S for S the identity and the half turns about x, y and z
  const double t[4] = {r(0, 0) + r(1, 1) + r(2, 2), r(0, 0) - r(1, 1) - r(2, 2),
                       -r(0, 0) + r(1, 1) - r(2, 2), -r(0, 0) - r(1, 1) + r(2, 2)};
  return clamped_Acos((*std::max_element(t, t + 4) - 1.0) / 2.0);
}

// Does the attitude angle k (3..5: rx, ry, rz) leave the grasp as it is, whatever its value:
// any turn of the sphere, and rz of the cylinder and the cone (the last turn, about their
// axis). The rounds keep such an angle at 0, in a space of fewer dimensions that loses
// nothing; the other methods search the bounds as given, as a sweep would.
bool turn_Leaves(int work, int k) {
  return (work == 1 && k >= 3 && k < 6) || ((work == 2 || work == 3) && k == 5);
}

// Works with square attitudes among their random points (kSquareShare): not the sphere, whose
// turns are not searched, nor the cone.
bool square_Turns(int work) {
  return work != 1 && work != 3;
}

// The cuboid's nine classes of attitudes with one turn free (3..5: rx, ry, rz) and the
// others square (degrees): the hand's axis x, y or z, and which of the cuboid's lies along it.
constexpr int kClasses = 9;
constexpr int kClass[kClasses][4] = {{3, 0, 0, 0},  {3, 0, 0, 90},  {3, 0, 90, 0},
                                     {4, 0, 0, 0},  {4, 0, 0, 90},  {5, -90, 0, 0},
                                     {4, 90, 0, 0}, {4, 90, 0, 90}, {5, 0, 0, 0}};

bool better(const PlanFind& a, const PlanFind& b) {
  if (a.score != b.score) return a.score > b.score;
  return a.evaluation < b.evaluation;
}

// Keeps the best finds, at most keep of them, none closer than the distinct bounds to a
// better one.
void keep_Distinct(const PlanOptions& o, std::vector<PlanFind>& v, std::size_t keep) {
  std::sort(v.begin(), v.end(), better);
  std::vector<PlanFind> out;
  std::vector<Mat3> att;
  const double lim = o.distinct_deg * kDeg;
  for (const PlanFind& f : v) {
    if (out.size() >= keep) break;
    const Mat3 m = PoseAttitude(f.pose[3], f.pose[4], f.pose[5]);
    bool near = false;
    for (std::size_t i = 0; i < out.size() && !near; i++) {
      const double dx = f.pose[0] - out[i].pose[0], dy = f.pose[1] - out[i].pose[1],
                   dz = f.pose[2] - out[i].pose[2];
      near = std::sqrt(dx * dx + dy * dy + dz * dz) < o.distinct_mm &&
             turn_Between(o.work, m, att[i]) < lim;
    }
    if (near) continue;
    out.push_back(f);
    att.push_back(m);
  }
  v.swap(out);
}

using Clock = std::chrono::steady_clock;

// One start's search state, seen by NLopt's objective.
struct Search {
  const PlanOptions* o;
  SweepOptions so;
  Dim dim[kPlanDims];
  double at[kPlanDims];  // the coordinates not searched
  int free[kPlanDims];   // searched coordinates
  int nfree = 0;
  int start = 0;
  std::uint64_t budget = 0, used = 0;
  bool timed = false;
  Clock::time_point deadline;
  double best = -HUGE_VAL;
  std::vector<double> best_u;  // where the best score was found
  PlanStart* out;
  std::atomic<std::uint64_t>* done;
  std::vector<PlanFind> pool;
  std::mt19937_64 rng;
  SweepRow row;

  bool spent() {
    if (used >= budget) return true;
    return timed && (used & 15) == 0 && Clock::now() >= deadline;
  }

  double uniform() { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

  void full(const double* u, double x[kPlanDims]) const {
    for (int k = 0; k < kPlanDims; k++) x[k] = at[k];
    for (int i = 0; i < nfree; i++) x[free[i]] = u[i];
  }

  double evaluate(const double* u) {
    double x[kPlanDims];
    full(u, x);
    const SweepScene s = plan_Scene(*o, x);
    compute_Row(so, s, row);
    const double score = plan_Score(row);
    PlanFind f{score, plan_Evaluation(*o, start, used), {}, {}};
    for (int k = 0; k < 6; k++) f.pose[k] = s.pose[k];
    f.init[0] = s.init[0];
    f.init[1] = s.init[1];
    used++;
    done->fetch_add(1, std::memory_order_relaxed);
    if (score > best) {
      best = score;
      best_u.assign(u, u + nfree);
      out->progress.push_back(f);
    }
    if (score > 0.0) {
      pool.push_back(f);
      if (pool.size() >= kPoolMax) keep_Distinct(*o, pool, kPoolMax / 2);
    }
    return score;
  }
};

double objective(unsigned, const double* u, double*, void* data) {
  Search& s = *static_cast<Search*>(data);
  if (s.spent()) return HUGE_VAL;  // NLopt is told to stop below; this is never taken
  return -s.evaluate(u);
}

// A search of NLopt's from u with at most maxeval evaluations: Sbplx, or a global one of the
// comparison methods.
void nlopt_Search(Search& s, std::vector<double>& u, std::uint64_t maxeval,
                  nlopt_algorithm alg = NLOPT_LN_SBPLX, unsigned held = 0, double scale = 1.0) {
  const bool global = alg != NLOPT_LN_SBPLX;
  nlopt_opt opt = nlopt_create(alg, static_cast<unsigned>(s.nfree));
  std::vector<double> lo(s.nfree), hi(s.nfree), step(s.nfree), tol(s.nfree);
  for (int i = 0; i < s.nfree; i++) {
    const int k = s.free[i];
    const Dim& d = s.dim[k];
    lo[i] = d.periodic && !global ? -HUGE_VAL : d.lo;
    hi[i] = d.periodic && !global ? HUGE_VAL : d.hi;
    step[i] = std::min(kStepMax[k], kStepShare * (d.hi - d.lo)) * scale;
    tol[i] = kStepStop[k];
    if (held >> i & 1) lo[i] = hi[i] = u[i];
  }
  nlopt_set_lower_bounds(opt, lo.data());
  nlopt_set_upper_bounds(opt, hi.data());
  nlopt_set_initial_step(opt, step.data());
  nlopt_set_xtol_abs(opt, tol.data());
  nlopt_set_maxeval(opt, static_cast<int>(std::min<std::uint64_t>(maxeval, 1 << 30)));
  if (s.timed) {
    const double left = std::chrono::duration<double>(s.deadline - Clock::now()).count();
    nlopt_set_maxtime(opt, std::max(left, 1e-3));
  }
  nlopt_opt local = nullptr;
  if (alg == NLOPT_G_MLSL_LDS) {
    local = nlopt_create(NLOPT_LN_SBPLX, static_cast<unsigned>(s.nfree));
    nlopt_set_initial_step(local, step.data());
    nlopt_set_xtol_abs(local, tol.data());
    nlopt_set_local_optimizer(opt, local);
  }
  if (global) nlopt_srand(s.rng());
  nlopt_set_min_objective(opt, objective, &s);
  double f = 0.0;
  nlopt_optimize(opt, u.data(), &f);
  nlopt_destroy(opt);
  if (local) nlopt_destroy(local);
}

void run_Start(const PlanOptions& o, int start, PlanStart& out, std::atomic<std::uint64_t>& done) {
  Search s;
  s.done = &done;
  s.o = &o;
  s.so = plan_SweepOptions(o);
  plan_Dims(o, s.dim);
  for (int k = 0; k < kPlanDims; k++) {
    s.at[k] = s.dim[k].lo;
    if (o.method == PlanMethod::rounds && turn_Leaves(o.work, k))
      s.at[k] = wrap(s.dim[k], 0.0);
    else if (s.dim[k].hi > s.dim[k].lo)
      s.free[s.nfree++] = k;
  }
  int turns = 0;  // periodic attitude angles searched
  for (int i = 0; i < s.nfree; i++) turns += s.dim[s.free[i]].periodic;
  const bool classes = o.work == 4 && turns == 3;
  const int* own = kClass[start % kClasses];
  int slide = -1;  // y among the searched coordinates
  for (int i = 0; i < s.nfree; i++)
    if (s.free[i] == 1) slide = i;
  s.start = start;
  s.budget = plan_Budget(o, start);
  s.timed = o.seconds > 0.0;
  if (s.timed)
    s.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(o.seconds));
  s.out = &out;
  out = PlanStart{};
  s.rng.seed(mix(mix(o.seed) ^ static_cast<std::uint64_t>(start)));

  std::vector<double> u(s.nfree);
  if (s.nfree == 0) {
    s.evaluate(u.data());  // a fixed scene: the one grasp
  } else if (o.method == PlanMethod::crs2 || o.method == PlanMethod::mlsl) {
    for (int j = 0; j < s.nfree; j++) {
      const Dim& d = s.dim[s.free[j]];
      u[j] = d.lo + (d.hi - d.lo) * s.uniform();
    }
    // Restarts when it converged early; a call that evaluated nothing would never end.
    for (std::uint64_t before = ~std::uint64_t{0}; !s.spent() && s.used != before;) {
      before = s.used;
      nlopt_Search(s, u, s.budget - s.used,
                   o.method == PlanMethod::crs2 ? NLOPT_GN_CRS2_LM : NLOPT_G_MLSL_LDS);
    }
  } else {
    const bool random = o.method == PlanMethod::random;
    struct Point {
      double score;
      std::vector<double> u;
      unsigned held = 0;
    };
    // The last share of a counted budget polishes the start's best.
    const std::uint64_t full = s.budget;
    if (!random && full != ~std::uint64_t{0})
      s.budget -= static_cast<std::uint64_t>(static_cast<double>(full) * kPolishShare);
    while (!s.spent()) {
      const std::uint64_t left = s.budget - s.used;
      const std::uint64_t round = std::min(left, std::max<std::uint64_t>(1, o.round));
      const std::uint64_t global =
          random ? left
                 : std::max<std::uint64_t>(1, static_cast<std::uint64_t>(round * o.global_share));
      std::vector<Point> seen;
      for (std::uint64_t i = 0; i < global && !s.spent(); i++) {
        unsigned held = 0;
        const bool in_class = !random && classes && s.uniform() < kClassShare;
        for (int j = 0; j < s.nfree; j++) {
          const int k = s.free[j];
          const Dim& d = s.dim[k];
          u[j] = d.lo + (d.hi - d.lo) * s.uniform();
          if (random) continue;
          if (in_class && d.periodic) {
            if (k != own[0]) {
              u[j] = wrap(d, own[k - 2]);
              held |= 1u << j;
            }
          } else if (k == 0 && d.lo <= 0.0 && d.hi >= 0.0 && s.uniform() < kMirrorShare) {
            u[j] = 0.0;
            held |= 1u << j;
          } else if (d.periodic && square_Turns(o.work) && s.uniform() < kSquareShare) {
            u[j] = d.lo + kTurn / 4 * std::floor(4.0 * s.uniform());
            held |= 1u << j;
          }
        }
        double score = s.evaluate(u.data());
        if (!random && score > 0.0 && slide >= 0) {
          std::vector<double> v = u;
          double real = u[slide], not_real = s.dim[1].lo;  // y of a real scene, of none
          for (int t = 0; t < kSlideSteps && !s.spent(); t++) {
            v[slide] = 0.5 * (real + not_real);
            const double vs = s.evaluate(v.data());
            (vs > kPlanScoreInvalid ? real : not_real) = v[slide];
            if (vs > score) {
              score = vs;
              u[slide] = v[slide];
            }
          }
        }
        if (!random && score > kPlanScoreInvalid) seen.push_back({score, u, held});
      }
      if (random) continue;
      // The best points of the round, earlier first among equals.
      std::stable_sort(seen.begin(), seen.end(),
                       [](const Point& a, const Point& b) { return a.score > b.score; });
      const std::uint64_t local_total = round - std::min(round, global);
      // The start's best so far is searched again first: a new round's first steps often
      // lead on from where the last one stopped.
      if (!s.best_u.empty() && s.best > 0.0) seen.insert(seen.begin(), Point{s.best, s.best_u});
      const int pert = s.best > 0.0 ? kPerturbed : 0;
      const int from = std::min<int>(std::max(1, o.local_from), static_cast<int>(seen.size()));
      const std::uint64_t each = std::max<std::uint64_t>(1, local_total / (from + pert));
      for (int i = 0; i < from && !s.spent(); i++)
        nlopt_Search(s, seen[i].u, std::min(each, s.budget - s.used), NLOPT_LN_SBPLX, seen[i].held);
      // Sbplx again from points near the start's best: its best grasps lie in narrow
      // regions that one local search from there leaves half explored.
      for (int i = 0; i < pert && !s.spent(); i++) {
        std::vector<double> p = s.best_u;
        for (int j = 0; j < s.nfree; j++) {
          const int k = s.free[j];
          const Dim& d = s.dim[k];
          const double r = std::min(kStepMax[k], kStepShare * (d.hi - d.lo)) * kPerturbShare[i % 2];
          p[j] = wrap(d, p[j] + r * (2.0 * s.uniform() - 1.0));
        }
        nlopt_Search(s, p, std::min(each, s.budget - s.used));
      }
    }
    s.budget = full;
    // Sbplx with small first steps from the best, again from the best it then has.
    for (int i = 0; i < kPolishRuns && !random && !s.spent() && !s.best_u.empty(); i++) {
      std::vector<double> b = s.best_u;
      const std::uint64_t before = s.used;
      nlopt_Search(s, b, s.budget - s.used, NLOPT_LN_SBPLX, 0, kPolishStep);
      if (s.used == before) break;  // converged at once: nothing more to find there
    }
  }
  keep_Distinct(o, s.pool, static_cast<std::size_t>(o.top));
  out.best = std::move(s.pool);
  out.evaluations = s.used;
}

bool check_Axis(const SweepAxis& a, const char* name, double limit, std::string& error) {
  if (!a.set) return true;
  for (double v : {a.from, a.to})
    if (!(std::fabs(v) <= limit)) {
      error = std::string(name) + ": " + num(v) + " is out of range (" + num(-limit) + " to " +
              num(limit) + ")";
      return false;
    }
  if (a.from > a.to) {
    error = std::string(name) + ": the range " + num(a.from) + ":" + num(a.to) + " is empty";
    return false;
  }
  return true;
}

}  // namespace

bool check_Plan(const PlanOptions& o, std::string& error) {
  if (o.hand < 1 || o.hand > 4) {
    error = "--hand: " + std::to_string(o.hand) + " is out of range (1 to 4)";
    return false;
  }
  if (o.work == 5 && !o.mesh) {
    error = "--work: mesh needs --mesh FILE";
    return false;
  }
  if (o.work < 1 || o.work > 5) {
    error = "--work: " + std::to_string(o.work) + " is no work (1 to 4)";
    return false;
  }
  for (int k = 0; k < kPlanDims; k++) {
    const double limit = k < 3 ? kPoseLengthMax : k < 6 ? kPoseAngleMax : kInitAngleMax;
    if (!check_Axis(k < 6 ? o.axis[k] : o.init[k - 6], kOption[k], limit, error)) return false;
  }
  if (o.size_count != 0 && !check_Size("--size", o.work, o.size_count, o.size, error)) return false;
  if (!check_Quality(o.quality, error)) return false;
  if (!(o.seconds >= 0.0 && std::isfinite(o.seconds))) {
    error = "--seconds: " + num(o.seconds) + " is not a time";
    return false;
  }
  if (o.starts < 0 || o.starts > kPlanStartsMax) {
    error = "--starts: " + std::to_string(o.starts) + " is out of range (1 to " +
            std::to_string(kPlanStartsMax) + ")";
    return false;
  }
  if (o.evaluations != 0 && o.evaluations < static_cast<std::uint64_t>(plan_Starts(o))) {
    error = "--evaluations: " + std::to_string(o.evaluations) + " is fewer than the " +
            std::to_string(plan_Starts(o)) + " starts";
    return false;
  }
  if (o.top < 1 || o.top > kPlanTopMax) {
    error = "--top: " + std::to_string(o.top) + " is out of range (1 to " +
            std::to_string(kPlanTopMax) + ")";
    return false;
  }
  if (!(o.distinct_mm >= 0.0 && o.distinct_mm <= kPoseLengthMax && o.distinct_deg >= 0.0 &&
        o.distinct_deg <= 180.0)) {
    error = "--distinct: " + num(o.distinct_mm) + "," + num(o.distinct_deg) +
            " is out of range (0 to " + num(kPoseLengthMax) + " mm, 0 to 180 degrees)";
    return false;
  }
  return true;
}

int plan_Starts(const PlanOptions& o) {
  return o.starts > 0 ? o.starts : kPlanStartsDefault;
}

std::uint64_t plan_Budget(const PlanOptions& o, int start) {
  std::uint64_t total = o.evaluations;
  if (total == 0) {
    if (o.seconds > 0.0) return ~std::uint64_t{0};
    total = kPlanEvaluationsDefault;
  }
  const std::uint64_t k = static_cast<std::uint64_t>(plan_Starts(o));
  return total / k + (static_cast<std::uint64_t>(start) < total % k ? 1 : 0);
}

std::uint64_t plan_Evaluation(const PlanOptions& o, int start, std::uint64_t i) {
  return i * static_cast<std::uint64_t>(plan_Starts(o)) + static_cast<std::uint64_t>(start) + 1;
}

bool plan_Valid(const SweepRow& row) {
  // A scene no hand can be in: a first joint or a link that starts in the work, the work in
  // the palm or through the open hand.
  return row_Allowed(row) && row_Overlaps(row) == 0 && row.exit_status == 0 &&
         !row.grasp.palm_overlap && !row.grasp.hand_overlap;
}

double plan_Score(const SweepRow& row) {
  if (!plan_Valid(row)) return kPlanScoreInvalid;
  const double eps = row.grasp.quality.epsilon;
  if (row.grasp.quality_done && row_Closure(row) == 1 && eps > 0.0) return eps;
  return -1.0 + row.grasp.cntCONTACT / 7.0;
}

SweepScene plan_Scene(const PlanOptions& o, const double x[kPlanDims]) {
  Dim d[kPlanDims];
  plan_Dims(o, d);
  SweepScene s{};
  s.hand = o.hand;
  s.work = o.work;
  StartWorkSize(static_cast<char>('0' + o.work), s.size);
  for (int i = 0; i < o.size_count; i++) s.size[i] = o.size[i];
  for (int k = 0; k < 6; k++) s.pose[k] = wrap(d[k], x[k]);
  for (int k = 0; k < 2; k++) s.init[k] = wrap(d[6 + k], x[6 + k]);
  for (double& v : s.pose)
    if (v == 0.0) v = 0.0;  // no -0 in the rows
  for (double& v : s.init)
    if (v == 0.0) v = 0.0;
  return s;
}

SweepOptions plan_SweepOptions(const PlanOptions& o) {
  SweepOptions so;
  so.hands = {o.hand};
  so.works = {o.work};
  so.mesh = o.mesh;
  so.quality = {true, o.quality};
  so.size_count = o.size_count;
  for (int i = 0; i < o.size_count; i++) so.size[i] = fixed_Axis(o.size[i]);
  return so;
}

void run_Plan(const PlanOptions& o, int first, int count, int threads, PlanStart* out,
              const PlanProgress& progress, double period) {
  if (count <= 0) return;
  std::atomic<std::uint64_t> done{0};
  std::atomic<int> running{0};
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threads = std::min(threads, count);
  std::atomic<int> next{0};
  auto work = [&] {
    set_ConsoleStream(nullptr);
    set_RedrawHook(nullptr);
    for (int i; (i = next.fetch_add(1)) < count;) run_Start(o, first + i, out[i], done);
    running.fetch_sub(1);
  };
  running = threads;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++) pool.emplace_back(work);
  if (progress) {
    const auto nap = std::chrono::duration<double>(period > 0.0 ? period : 0.25);
    auto last = Clock::now();
    while (running.load() > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (Clock::now() - last < nap) continue;
      last = Clock::now();
      progress(done.load(std::memory_order_relaxed));
    }
  }
  for (std::thread& t : pool) t.join();
}

namespace {

// A path as one word of a POSIX shell: as it is when it holds only plain characters,
// else in single quotes, so that a blank or a quote in a file name stays in the name.
std::string shell_Word(const std::string& w) {
  bool plain = !w.empty();
  for (char c : w)
    if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("/._-+=:,@%^", c))
      plain = false;
  if (plain) return w;
  std::string q = "'";
  for (char c : w) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

std::string plan_SceneOptions(const SweepScene& s, int size_count) {
  std::string t = "--hand " + std::to_string(s.hand) + " --work " + work_Name(s.work) + " --pose ";
  for (int k = 0; k < 6; k++) t += (k ? "," : "") + num(s.pose[k]);
  t += " --init " + num(s.init[0]) + "," + num(s.init[1]);
  for (int i = 0; i < size_count; i++) t += (i ? "," : " --size ") + num(s.size[i]);
  // The mesh of this thread, which computed the row.
  if (s.work == 5 && WorkMesh)
    t += " --mesh " + shell_Word(WorkMesh->path) + " --scale " + num(WorkMesh->scale);
  return t;
}

void plan_Merge(const PlanOptions& o, const PlanStart* starts, int count,
                std::vector<PlanGrasp>& top) {
  std::vector<PlanFind> all;
  for (int i = 0; i < count; i++)
    all.insert(all.end(), starts[i].best.begin(), starts[i].best.end());
  keep_Distinct(o, all, static_cast<std::size_t>(o.top));
  const SweepOptions so = plan_SweepOptions(o);
  set_ConsoleStream(nullptr);  // the start-up texts of each grasp are not the caller's
  top.clear();
  for (const PlanFind& f : all) {
    PlanGrasp g;
    g.rank = static_cast<int>(top.size()) + 1;
    g.find = f;
    double x[kPlanDims];
    for (int k = 0; k < 6; k++) x[k] = f.pose[k];
    x[6] = f.init[0];
    x[7] = f.init[1];
    SweepScene s = plan_Scene(o, x);  // the find's scene, already within the bounds
    s.index = static_cast<std::uint64_t>(g.rank - 1);
    compute_Row(so, s, g.row);
    g.options = plan_SceneOptions(s, o.size_count);
    top.push_back(std::move(g));
  }
}

void plan_Trace(const PlanOptions& o, const PlanStart* starts, int count, std::string& text) {
  std::vector<PlanFind> all;
  for (int i = 0; i < count; i++)
    all.insert(all.end(), starts[i].progress.begin(), starts[i].progress.end());
  std::sort(all.begin(), all.end(),
            [](const PlanFind& a, const PlanFind& b) { return a.evaluation < b.evaluation; });
  // The last evaluation of any start: the total, unless a time limit made the starts uneven.
  std::uint64_t last = 0;
  for (int i = 0; i < count; i++)
    if (starts[i].evaluations > 0)
      last = std::max(last, plan_Evaluation(o, i, starts[i].evaluations - 1));
  text += "evaluations\tbest\n";
  double best = -HUGE_VAL;
  std::uint64_t at = 0;
  for (const PlanFind& f : all) {
    if (f.score <= best) continue;
    best = f.score;
    at = f.evaluation;
    text += std::to_string(at) + "\t" + num(best) + "\n";
  }
  if (best > -HUGE_VAL && last > at) text += std::to_string(last) + "\t" + num(best) + "\n";
}

namespace {
void plan_Fields(const PlanGrasp& g, std::string& t) {
  t += std::to_string(g.rank);
  t += ',';
  t += std::to_string(g.find.evaluation);
  t += ',';
  t += num(g.find.score);
}
}  // namespace

std::string plan_CsvHeader(const PlanOptions& o) {
  return "rank,evaluations,score,options," + csv_Header(plan_SweepOptions(o));
}

void plan_Jsonl(const PlanOptions& o, const PlanGrasp& g, std::string& t) {
  t += "{\"rank\":" + std::to_string(g.rank) +
       ",\"evaluations\":" + std::to_string(g.find.evaluation) + ",\"score\":" + num(g.find.score) +
       ",\"options\":";
  put_String(t, g.options.c_str());
  t += ',';
  std::string row;
  row_Jsonl(plan_SweepOptions(o), g.row, row);
  t.append(row, 1, std::string::npos);  // the row's own fields, after its opening brace
}

void plan_Csv(const PlanOptions& o, const PlanGrasp& g, std::string& t) {
  plan_Fields(g, t);
  t += ',';
  put_CsvText(t, g.options.c_str());
  t += ',';
  row_Csv(plan_SweepOptions(o), g.row, t);
}

}  // namespace gs

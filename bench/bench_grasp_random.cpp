// Whole six-step grasps over a fixed set of random scenes per work: every hand, the
// work moved and turned, first joints changed. The default poses run no rim search
// for the cylinder and the cone; these scenes do. Each grasp is timed on its own (the
// thread's CPU time, which a shared machine disturbs less than the wall clock), and the
// counters give the mean and the 99th percentile per grasp.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <random>
#include <vector>

#include "app/keyboard.h"
#include "app/model_state.h"
#include "base/console.h"
#include "base/hooks.h"
#include "contact/ball_sweep.h"
#include "contact/first_touch.h"

namespace {

constexpr int kScenes = 1000;
constexpr unsigned kSeed = 4242;

double ThreadMicros() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return 1e6 * t.tv_sec + 1e-3 * t.tv_nsec;
}

struct Scene {
  char hand;
  gs::Vec3 move;
  gs::Mat3 turn;
  double j2, j3;
};

gs::Mat3 RandomTurn(std::mt19937& rng) {
  std::normal_distribution<double> N(0.0, 1.0);
  double w = N(rng), x = N(rng), y = N(rng), z = N(rng);
  const double n = std::sqrt(w * w + x * x + y * y + z * z);
  w /= n, x /= n, y /= n, z /= n;
  return gs::MatRows(gs::Vec3{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                     gs::Vec3{2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                     gs::Vec3{2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)});
}

// Hand, work at its default pose, then the scene's pose and first joints, mode 'A'.
bool SetScene(char work, const Scene& s) {
  gs::keyboard('H', 0, 0);
  gs::keyboard(static_cast<unsigned char>(s.hand), 0, 0);
  gs::keyboard('W', 0, 0);
  gs::keyboard(static_cast<unsigned char>(work), 0, 0);
  gs::Work.rwG = gs::VecAdd(gs::Work.rwG, s.move);
  gs::Work.EwG = gs::MatMul(gs::Work.EwG, s.turn);
  gs::set_Work(gs::Work.WORK1, gs::Work.rwG, gs::Work.EwG);
  if (work == '4') gs::set_CuboidA(gs::Work.rwG, gs::Work.EwG);
  gs::Ang.qq0[2][1] = s.j2;
  gs::Ang.qq0[3][1] = s.j3;
  gs::reset_Grasp();
  gs::keyboard('A', 0, 0);
  return gs::Mode.sgnInter0 == 'Y';
}

// The same scenes on every run: those whose first joints lie outside the work.
std::vector<Scene> MakeScenes(char work) {
  std::mt19937 rng(kSeed + static_cast<unsigned>(work));
  std::uniform_int_distribution<int> hand(1, 4);
  std::uniform_real_distribution<double> move(-50.0, 50.0), lift(-10.0, 60.0), joint(-0.6, 0.6);
  std::vector<Scene> out;
  while (static_cast<int>(out.size()) < kScenes) {
    Scene s;
    s.hand = static_cast<char>('0' + hand(rng));
    s.move = gs::Vec3{move(rng), lift(rng), move(rng)};
    s.turn = RandomTurn(rng);
    s.j2 = joint(rng);
    s.j3 = joint(rng);
    if (SetScene(work, s)) out.push_back(s);
  }
  return out;
}

void Grasps(benchmark::State& state, char work, bool pruning, bool tieSkip = true,
            bool ballClosed = true) {
  gs::set_ConsoleStream(nullptr);
  gs::set_BallClosedForm(ballClosed);
  gs::set_RimPruning(pruning);
  gs::set_RimTieSkip(tieSkip);
  gs::set_RedrawHook(nullptr);
  gs::start_Model();
  gs::sgnTrace = 0;  // the cone's pause would wait for a key in a terminal
  const std::vector<Scene> scenes = MakeScenes(work);
  std::vector<double> us;
  us.reserve(scenes.size() * 8);
  long contacts = 0;
  for (auto _ : state) {
    for (const Scene& s : scenes) {
      SetScene(work, s);
      const double t0 = ThreadMicros();
      for (int i = 0; i < 6; i++) gs::keyboard('s', 0, 0);
      us.push_back(ThreadMicros() - t0);
      contacts += gs::Mode.cntCONTACT;
      benchmark::DoNotOptimize(gs::Ang.qqf);
    }
  }
  std::sort(us.begin(), us.end());
  double sum = 0.0;
  for (double v : us) sum += v;
  state.counters["mean_us"] = sum / us.size();
  state.counters["p99_us"] = us[static_cast<size_t>(0.99 * (us.size() - 1))];
  state.counters["contacts_per_grasp"] = static_cast<double>(contacts) / us.size();
  gs::set_RimPruning(true);
  gs::set_RimTieSkip(true);
  gs::set_BallClosedForm(true);
}

void BM_GraspRandom(benchmark::State& state, char work) {
  Grasps(state, work, true);
}
// Every fixed-case rim search run, as before they were left out where they cannot matter:
// the baseline the ratios are taken against, in the same run.
void BM_GraspRandomBefore(benchmark::State& state, char work) {
  Grasps(state, work, false);
}
// The searches left out only where they cannot change the answer at all, every answer as with
// every search run: the tie skip alone against it.
void BM_GraspRandomNoTieSkip(benchmark::State& state, char work) {
  Grasps(state, work, true, false);
}
// The straight finger's ball swept by the search on the distance everywhere, as before its
// closed forms: the baseline of those, in the same run.
void BM_GraspRandomBallSearch(benchmark::State& state, char work) {
  Grasps(state, work, true, true, false);
}

}  // namespace

BENCHMARK_CAPTURE(BM_GraspRandomBefore, sphere, '1')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraspRandomNoTieSkip, sphere, '1')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraspRandomBallSearch, sphere, '1')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraspRandom, sphere, '1')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraspRandomBefore, cylinder, '2')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraspRandomNoTieSkip, cylinder, '2')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraspRandomBallSearch, cylinder, '2')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraspRandom, cylinder, '2')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraspRandomBefore, cone, '3')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraspRandomNoTieSkip, cone, '3')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraspRandomBallSearch, cone, '3')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraspRandom, cone, '3')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraspRandomBefore, cuboid, '4')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraspRandomNoTieSkip, cuboid, '4')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraspRandomBallSearch, cuboid, '4')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraspRandom, cuboid, '4')->Unit(benchmark::kMillisecond);

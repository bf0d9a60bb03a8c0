// The planner against random sampling of the same budget and against a large random
// sample (the reference), hand 3, every work at its start-up size and at 0.6 of it, poses
// within 30 mm of the default position and every attitude, mu 0.5, 8 cone edges, on every
// core. The counter "best" is the mean best epsilon found over the seeds, "worst" the
// lowest; the time is wall time. The reference's size comes from
// GRASPSIM_BENCH_REFERENCE (default 100000; the README's figures use 1000000).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "run/plan.h"
#include "work/work.h"

namespace {

constexpr std::uint64_t kBudget = 20000;
constexpr std::uint64_t kReferenceDefault = 100000;
constexpr int kSeeds = 10;  // seeds vary a lot on the cone and the cuboid: a mean over several

// The work's size: its start-up dimensions times scale.
gs::PlanOptions Options(int work, double scale, gs::PlanMethod method, std::uint64_t evaluations) {
  gs::PlanOptions o;
  o.hand = 3;
  o.work = work;
  if (scale != 1.0) {
    const char w = static_cast<char>('0' + work);
    gs::StartWorkSize(w, o.size);
    o.size_count = gs::WorkSizeCount(w);
    for (int i = 0; i < o.size_count; i++) o.size[i] *= scale;
  }
  double p[6];
  gs::DefaultPose(work, o.size_count ? o.size : nullptr, p);
  for (int k = 0; k < 3; k++) o.axis[k] = gs::random_Axis(p[k] - 30, p[k] + 30);
  for (int k = 3; k < 6; k++) o.axis[k] = gs::random_Axis(-180, 180);
  o.method = method;
  o.evaluations = evaluations;
  o.top = 1;
  return o;
}

void Plan(benchmark::State& state, int work, double scale, gs::PlanMethod method,
          std::uint64_t evaluations) {
  gs::PlanOptions o = Options(work, scale, method, evaluations);
  double best = 0.0, runs = 0.0, worst = HUGE_VAL;
  for (auto _ : state) {
    o.seed++;  // each run its own seed: the counter is the mean over them
    std::vector<gs::PlanStart> s(gs::plan_Starts(o));
    gs::run_Plan(o, 0, static_cast<int>(s.size()), 0, s.data());
    double b = 0.0;
    for (const gs::PlanStart& r : s)
      if (!r.best.empty() && r.best[0].score > b) b = r.best[0].score;
    best += b;
    worst = std::min(worst, b);
    runs++;
  }
  state.counters["best"] = best / runs;
  state.counters["worst"] =
      worst;  // the seeds' spread: a mean above the reference by luck shows here
  state.counters["evaluations"] = static_cast<double>(evaluations);
}

std::uint64_t ReferenceSize() {
  const char* v = std::getenv("GRASPSIM_BENCH_REFERENCE");
  const long long n = v ? std::atoll(v) : 0;
  return n > 0 ? static_cast<std::uint64_t>(n) : kReferenceDefault;
}

const char* const kWorks[4] = {"sphere", "cylinder", "cone", "cuboid"};

constexpr double kOtherScale = 0.6;

int Register() {
  for (double scale : {1.0, kOtherScale})
    for (int w = 1; w <= 4; w++) {
      const std::string name =
          std::string("BM_Plan/") + kWorks[w - 1] + (scale == 1.0 ? "" : "_0.6");
      benchmark::RegisterBenchmark((name + "/planner").c_str(), Plan, w, scale,
                                   gs::PlanMethod::rounds, kBudget)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(kSeeds);
      benchmark::RegisterBenchmark((name + "/random").c_str(), Plan, w, scale,
                                   gs::PlanMethod::random, kBudget)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(kSeeds);
      benchmark::RegisterBenchmark((name + "/reference").c_str(), Plan, w, scale,
                                   gs::PlanMethod::random, ReferenceSize())
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(1);
    }
  return 0;
}

const int kRegistered = Register();

}  // namespace

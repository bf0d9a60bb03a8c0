// The planner against random sampling of the same budget and against a large random
// sample (the reference), hand 3, every work, poses within 30 mm of the default position and
// every attitude, mu 0.5, 8 cone edges, on every core. The counter "best" is the best
// epsilon found; the time is wall time. The reference's size comes from
// GRASPSIM_BENCH_REFERENCE (default 100000; the README's figures use 1000000).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run/plan.h"

namespace {

constexpr std::uint64_t kBudget = 20000;
constexpr std::uint64_t kReferenceDefault = 100000;

gs::PlanOptions Options(int work, gs::PlanMethod method, std::uint64_t evaluations) {
  gs::PlanOptions o;
  o.hand = 3;
  o.work = work;
  double p[6];
  gs::DefaultPose(work, nullptr, p);
  for (int k = 0; k < 3; k++) o.axis[k] = gs::random_Axis(p[k] - 30, p[k] + 30);
  for (int k = 3; k < 6; k++) o.axis[k] = gs::random_Axis(-180, 180);
  o.method = method;
  o.evaluations = evaluations;
  o.top = 1;
  return o;
}

void Plan(benchmark::State& state, int work, gs::PlanMethod method, std::uint64_t evaluations) {
  gs::PlanOptions o = Options(work, method, evaluations);
  double best = 0.0, runs = 0.0;
  for (auto _ : state) {
    o.seed++;  // each run its own seed: the counter is the mean over them
    std::vector<gs::PlanStart> s(gs::plan_Starts(o));
    gs::run_Plan(o, 0, static_cast<int>(s.size()), 0, s.data());
    double b = 0.0;
    for (const gs::PlanStart& r : s)
      if (!r.best.empty() && r.best[0].score > b) b = r.best[0].score;
    best += b;
    runs++;
  }
  state.counters["best"] = best / runs;
  state.counters["evaluations"] = static_cast<double>(evaluations);
}

std::uint64_t ReferenceSize() {
  const char* v = std::getenv("GRASPSIM_BENCH_REFERENCE");
  const long long n = v ? std::atoll(v) : 0;
  return n > 0 ? static_cast<std::uint64_t>(n) : kReferenceDefault;
}

const char* const kWorks[4] = {"sphere", "cylinder", "cone", "cuboid"};

int Register() {
  for (int w = 1; w <= 4; w++) {
    const std::string name = std::string("BM_Plan/") + kWorks[w - 1];
    benchmark::RegisterBenchmark((name + "/planner").c_str(), Plan, w, gs::PlanMethod::rounds,
                                 kBudget)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark((name + "/random").c_str(), Plan, w, gs::PlanMethod::random,
                                 kBudget)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark((name + "/reference").c_str(), Plan, w, gs::PlanMethod::random,
                                 ReferenceSize())
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  }
  return 0;
}

const int kRegistered = Register();

}  // namespace

// Grasp quality over a fixed set of grasps of each work: the default scene and random
// poses near it. BM_Quality decides by the lean nearest-facet expansion, BM_QualityQhull
// by Qhull's (the previous decider, the baseline) on the same grasps, BM_QualityFullHull
// by the whole hull (the reference) on the first ten of them; per_grasp is the time for
// one grasp of the set and fallbacks the grasps the lean expansion handed to Qhull.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "app/keyboard.h"
#include "app/model_state.h"
#include "base/console.h"
#include "base/hooks.h"
#include "quality/quality.h"
#include "random_grasps.h"

namespace {

constexpr int kRandomGrasps = 99;      // besides the default scene
constexpr int kFullHullGrasps = 10;    // the whole hull costs up to 0.1 s a grasp
constexpr unsigned kSeed = 2025;       // of the random poses
const int kEdges[] = {8, 16, 32, 64};  // edges per friction cone
constexpr int kFullHullMaxEdges = 16;  // and seconds beyond this
const char kWorks[] = {'1', '2', '3', '4'};
const char* const kWorkNames[] = {"sphere", "cylinder", "cone", "cuboid"};

// The default scene of a work after six 's'.
void DefaultGrasp(char work) {
  gs::set_ConsoleStream(nullptr);
  gs::set_RedrawHook(nullptr);
  gs::start_Model();
  gs::sgnTrace = 0;
  if (work != '3') {  // the start-up work is the cone
    gs::keyboard('W', 0, 0);
    gs::keyboard(static_cast<unsigned char>(work), 0, 0);
  }
  gs::keyboard('A', 0, 0);
  for (int i = 0; i < 6; i++) gs::keyboard('s', 0, 0);
}

// Drawn once per work: the planner's grasps cost more than the hulls of a short run.
const std::vector<gstest::SampledGrasp>& GraspSet(char work) {
  static std::map<char, std::vector<gstest::SampledGrasp>> sets;
  std::vector<gstest::SampledGrasp>& set = sets[work];
  if (set.empty()) {
    DefaultGrasp(work);
    set.push_back(gstest::HeldGrasp());
    std::vector<gstest::SampledGrasp> more = gstest::RandomGrasps(work, kRandomGrasps, kSeed);
    set.insert(set.end(), more.begin(), more.end());
  }
  return set;
}

void Run(benchmark::State& state, const std::vector<gstest::SampledGrasp>& set,
         const gs::QualityOptions& o) {
  const size_t count = o.full_hull && set.size() > kFullHullGrasps ? kFullHullGrasps : set.size();
  int closures = 0, points = 0, fallbacks = 0;
  for (auto _ : state) {
    closures = points = fallbacks = 0;
    for (size_t i = 0; i < count; i++) {
      gs::GraspQuality q = gstest::Evaluate(set[i], o);
      benchmark::DoNotOptimize(q);
      closures += q.force_closure;
      points += q.hull_points;
      fallbacks += q.hull_fallback;
    }
  }
  const double n = static_cast<double>(count);
  state.counters["grasps"] = n;
  state.counters["closures"] = closures;
  state.counters["hull_points"] = points / n;  // mean wrenches the hull was built from
  state.counters["fallbacks"] = fallbacks;
  state.counters["per_grasp"] = benchmark::Counter(
      n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

enum Decider { kLean, kQhull, kFull };
const char* const kDeciderNames[] = {"BM_Quality", "BM_QualityQhull", "BM_QualityFullHull"};

// Registered side by side so that the routines on one set read next to each other.
bool RegisterSets() {
  for (int i = 0; i < 4; i++) {
    const char work = kWorks[i];
    for (int k : kEdges) {
      std::string tail = std::string("/") + kWorkNames[i] + "/" + std::to_string(k);
      for (Decider d : {kLean, kQhull, kFull}) {
        if (d == kFull && k > kFullHullMaxEdges) continue;
        std::string name = kDeciderNames[d] + tail;
        benchmark::RegisterBenchmark(name.c_str(), [work, k, d](benchmark::State& state) {
          gs::QualityOptions o;
          o.cone_edges = k;
          o.qhull_nearest = d == kQhull;
          o.full_hull = d == kFull;
          Run(state, GraspSet(work), o);
        })->Unit(benchmark::kMillisecond);
      }
    }
  }
  return true;
}
const bool registered = RegisterSets();

// The cost in the edges per cone, on the default sphere grasp.
void BM_QualityEdges(benchmark::State& state) {
  DefaultGrasp('1');
  gs::QualityOptions o;
  o.cone_edges = static_cast<int>(state.range(0));
  gs::GraspQuality q;
  for (auto _ : state) {
    q = gs::GraspQualityOf(o);
    benchmark::DoNotOptimize(q);
  }
  state.counters["closure"] = q.force_closure;
  state.counters["epsilon"] = q.epsilon;
  state.counters["hull_points"] = q.hull_points;
}

}  // namespace

BENCHMARK(BM_QualityEdges)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond);

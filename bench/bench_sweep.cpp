// Scenes of a sweep on one thread: the whole grasp of a random pose from the start-up state
// (what one worker does per scene), with and without the quality, and the text of a row.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/console.h"
#include "run/rows.h"
#include "run/sweep.h"

namespace {

// Random poses about the works' default places, every attitude.
gs::SweepOptions Poses(int work, bool quality) {
  gs::SweepOptions o;
  o.random = true;
  o.random_count = 1000;
  o.seed = 1;
  o.axis[0] = gs::random_Axis(-30, 30);
  o.axis[1] = gs::random_Axis(45, 80);
  o.axis[2] = gs::random_Axis(-30, 30);
  for (int k = 3; k < 6; k++) o.axis[k] = gs::random_Axis(-180, 180);
  o.hands = {3};
  o.works = {work};
  o.quality.on = quality;
  return o;
}

void Scenes(benchmark::State& state, int work, bool quality) {
  gs::set_ConsoleStream(nullptr);
  const gs::SweepOptions o = Poses(work, quality);
  gs::SweepRow row;
  std::uint64_t j = 0, contacts = 0;
  for (auto _ : state) {
    gs::compute_Row(o, gs::sweep_Scene(o, j), row);
    contacts += row.grasp.cntCONTACT;
    j = (j + 1) % o.random_count;
  }
  state.counters["contacts"] = benchmark::Counter(contacts, benchmark::Counter::kAvgIterations);
}

void BM_SweepScene(benchmark::State& state, int work) {
  Scenes(state, work, false);
}
void BM_SweepSceneQuality(benchmark::State& state, int work) {
  Scenes(state, work, true);
}

// The text of a row with six contacts, as the workers write it.
void Row(benchmark::State& state, bool csv) {
  gs::set_ConsoleStream(nullptr);
  gs::SweepOptions o = Poses(1, true);
  for (gs::SweepAxis& a : o.axis) a = gs::SweepAxis{};  // the sphere's default pose
  gs::SweepRow row;
  gs::compute_Row(o, gs::sweep_Scene(o, 0), row);
  std::string text;
  for (auto _ : state) {
    text.clear();
    if (csv)
      gs::row_Csv(o, row, text);
    else
      gs::row_Jsonl(o, row, text);
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_SweepRowJsonl(benchmark::State& state) {
  Row(state, false);
}
void BM_SweepRowCsv(benchmark::State& state) {
  Row(state, true);
}

}  // namespace

BENCHMARK_CAPTURE(BM_SweepScene, sphere, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SweepScene, cylinder, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SweepScene, cone, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SweepScene, cuboid, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SweepSceneQuality, sphere, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SweepSceneQuality, cylinder, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SweepSceneQuality, cone, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SweepSceneQuality, cuboid, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepRowJsonl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SweepRowCsv)->Unit(benchmark::kMicrosecond);

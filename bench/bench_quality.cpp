// Quality of one computed grasp: wrenches, 6-D hull, epsilon and volume.
#include <benchmark/benchmark.h>

#include "base/console.h"
#include "base/hooks.h"
#include "app/keyboard.h"
#include "app/model_state.h"
#include "quality/quality.h"

namespace {

// The default scene of a work after six 's'.
void Grasp(char work) {
  gs::set_ConsoleStream(nullptr);
  gs::set_RedrawHook(nullptr);
  gs::start_Model();
  if (work != '3') {  // the start-up work is the cone
    gs::keyboard('W', 0, 0);
    gs::keyboard(static_cast<unsigned char>(work), 0, 0);
  }
  gs::keyboard('A', 0, 0);
  for (int i = 0; i < 6; i++) gs::keyboard('s', 0, 0);
}

void Run(benchmark::State& state, int nEdge) {
  gs::GraspQuality q;
  for (auto _ : state) {
    q = gs::GraspQualityOf(gs::kQualityMuDefault, nEdge);
    benchmark::DoNotOptimize(q);
  }
  state.counters["contacts"] = q.contacts;
  state.counters["closure"] = q.force_closure;
  state.counters["epsilon"] = q.epsilon;
}

void BM_Quality(benchmark::State& state, char work) {
  Grasp(work);
  Run(state, gs::kQualityEdgesDefault);
}

// The cost grows quickly with the edges per cone: more points and facets in 6-D.
void BM_QualityEdges(benchmark::State& state) {
  Grasp('1');
  Run(state, static_cast<int>(state.range(0)));
}

}  // namespace

BENCHMARK_CAPTURE(BM_Quality, sphere, '1')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Quality, cylinder, '2')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Quality, cone, '3')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Quality, cuboid, '4')->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QualityEdges)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

// Whole six-step grasps, headless: start-up state, choose the work at its default
// pose, six 's'. bench_cone and bench_cylinder add turned poses.
#include <benchmark/benchmark.h>

#include "base/console.h"
#include "base/hooks.h"
#include "app/keyboard.h"
#include "app/model_state.h"

namespace {

void Prepare(char work) {
  gs::set_ConsoleStream(nullptr);
  gs::set_RedrawHook(nullptr);
  gs::start_Model();
  gs::sgnTrace = 0;  // the cone's console pause would wait for a key in a terminal
  if (work != '3') {  // the start-up work is the cone, at its start-up pose
    gs::keyboard('W', 0, 0);
    gs::keyboard(static_cast<unsigned char>(work), 0, 0);
  }
  gs::keyboard('A', 0, 0);
}

void BM_Grasp(benchmark::State& state, char work) {
  Prepare(work);
  int contacts = 0;
  for (auto _ : state) {
    gs::reset_Grasp();
    for (int i = 0; i < 6; i++) gs::keyboard('s', 0, 0);
    contacts = gs::Mode.cntCONTACT;
    benchmark::DoNotOptimize(gs::Ang.qqf);
  }
  state.counters["contacts"] = contacts;
}

}  // namespace

BENCHMARK_CAPTURE(BM_Grasp, sphere, '1')->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Grasp, cylinder, '2')->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Grasp, cone, '3')->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Grasp, cuboid, '4')->Unit(benchmark::kMicrosecond);

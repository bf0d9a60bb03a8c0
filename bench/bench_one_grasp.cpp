// One whole grasp as the tools and the Python module ask for it: start-up state, the
// scene's keys, six steps (compute_Grasp with the console discarded). The C++ side of the
// Python module's call overhead.
#include <benchmark/benchmark.h>

#include "base/console.h"
#include "base/state.h"
#include "run/scene.h"
#include "work/overlap.h"
#include "work/work.h"

namespace {

void BM_ComputeGrasp(benchmark::State& state, int work) {
  gs::set_ConsoleStream(nullptr);
  gs::GraspRequest req;
  req.scene.hand = 3;
  req.scene.work = work;
  req.grasp = true;
  int contacts = 0;
  for (auto _ : state) {
    gs::GraspResult r;
    gs::compute_Grasp(req, r);
    contacts = r.cntCONTACT;
    benchmark::DoNotOptimize(r.steps.data());
  }
  state.counters["contacts"] = contacts;
}

}  // namespace

BENCHMARK_CAPTURE(BM_ComputeGrasp, sphere, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ComputeGrasp, cylinder, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ComputeGrasp, cone, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ComputeGrasp, cuboid, 4)->Unit(benchmark::kMicrosecond);

namespace {

// The whole-scene checks that every grasp result carries (and the quality and the window's
// notice repeat): the palm and every finger element of the open hand against the work.
void BM_SceneOverlap(benchmark::State& state, int work) {
  gs::set_ConsoleStream(nullptr);
  gs::GraspRequest req;
  req.scene.hand = 3;
  req.scene.work = work;
  gs::GraspResult r;
  gs::compute_Grasp(req, r);  // the scene, no steps
  for (auto _ : state) {
    const gs::SceneOverlap o = gs::SceneOverlapOf(gs::Work, gs::Ang.qq0);
    benchmark::DoNotOptimize(o);
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_SceneOverlap, sphere, 1);
BENCHMARK_CAPTURE(BM_SceneOverlap, cylinder, 2);
BENCHMARK_CAPTURE(BM_SceneOverlap, cone, 3);
BENCHMARK_CAPTURE(BM_SceneOverlap, cuboid, 4);

// The cuboid grasp headless, and one cuboid search on its own.
#include <benchmark/benchmark.h>

#include "base/console.h"
#include "base/hooks.h"
#include "app/model_state.h"
#include "cuboid/cuboid.h"

namespace {

// 'W', '4' from the start-up state: the cuboid in its default pose, grasp mode.
void Prepare() {
  gs::set_ConsoleStream(nullptr);
  gs::set_RedrawHook(nullptr);
  gs::start_Model();
  gs::Work.WORK1 = '4';
  gs::DefaultWorkPose('4', gs::Work.rwG, gs::Work.EwG);
  gs::set_Work('4', gs::Work.rwG, gs::Work.EwG);
  gs::reset_Grasp();
  gs::Mode.sgnCAL = 'A';
}

// The whole grasp is BM_Grasp/cuboid. The search of the thumb's fingertip link, in the frame the first step leaves it.
void BM_CuboidSearch(benchmark::State& state) {
  Prepare();
  gs::step_Grasp('s');
  gs::Mode.nFIN = 1;
  gs::Mode.mFIN = 2;
  gs::set_WorkG(1, 2, '4', gs::Ang.qqf[1], gs::Work.rwG, gs::Work.EwG, gs::WLink.RWG,
                gs::WLink.EWG);
  int sol = 0;
  for (auto _ : state) {
    double qc = 0.0;
    gs::Vec3 RC, NF, NW;
    int ContSol2 = 0;
    sol = gs::FingerCuboidContact2(1, 2, qc, RC, NF, NW, ContSol2);
    benchmark::DoNotOptimize(qc);
  }
  state.counters["sol"] = sol;
}

}  // namespace

BENCHMARK(BM_CuboidSearch)->Unit(benchmark::kMicrosecond);

// The cuboid grasp headless, one cuboid search on its own, and the straight finger's ball swept
// against random boxes, cylinders and cones.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "base/console.h"
#include "base/hooks.h"
#include "app/model_state.h"
#include "contact/ball_sweep.h"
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

// The whole grasp is BM_Grasp/cuboid. The search of the thumb's fingertip link, in the frame the
// first step leaves it.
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

// The ball at 2 lFin swept from a random start against random boxes (0), cylinders (1) or
// cones (2) near its circle: closed form (second argument 1) against the search on the distance
// (0), the same solids in the same run.
void BM_BallSweep(benchmark::State& state) {
  std::mt19937 g(77);
  std::uniform_real_distribution<double> U(-1.0, 1.0), H(1.0, 40.0);
  std::vector<gs::SweptSolid> solids;
  const double reach = 2.0 * gs::lFin;
  const bool box = state.range(0) == 0, cone = state.range(0) == 2;
  for (int k = 0; k < 1000; k++) {
    const double at = 1.5 * U(g);
    const gs::Vec3 RWG{(reach + 40.0 * U(g)) * std::cos(at), (reach + 40.0 * U(g)) * std::sin(at),
                       30.0 * U(g)};
    const gs::Vec3 u = gs::VecUnit({U(g), U(g), U(g)});
    const gs::Vec3 v = gs::VecUnit(gs::VecCross(u, {U(g), U(g), U(g)}));
    const gs::Mat3 E = gs::MatRows(u, v, gs::VecCross(u, v));
    const double a = H(g), b = H(g), c = H(g);
    solids.push_back({RWG, E, a, 2.0 * b, cone, box, {a, b, c}});
  }
  gs::set_BallClosedForm(state.range(1) == 1);
  long hits = 0;
  for (auto _ : state) {
    for (const gs::SweptSolid& s : solids) {
      double qc;
      gs::Vec3 RC, NF, NW;
      char element;
      hits += gs::BallSweep(s, reach, -0.3, gs::PI, qc, RC, NF, NW, element);
      benchmark::DoNotOptimize(qc);
    }
  }
  gs::set_BallClosedForm(true);
  state.counters["ns_per_sweep"] = benchmark::Counter(
      1e-9 * static_cast<double>(state.iterations()) * static_cast<double>(solids.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["hits"] = static_cast<double>(hits) / state.iterations();
}

}  // namespace

BENCHMARK(BM_CuboidSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BallSweep)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMicrosecond);

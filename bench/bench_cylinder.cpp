// The cylinder grasp headless, with the Newton work it costs: error evaluations per grasp.
#include <benchmark/benchmark.h>

#include <cmath>

#include "base/console.h"
#include "base/hooks.h"
#include "app/keyboard.h"
#include "app/model_state.h"
#include "circle/circle.h"

namespace {

// 'W', '2', 'A' from the start-up state; turned > 0 then turns the cylinder about the
// base z axis and moves it 30 mm along x, so that its rims cross the finger planes.
void Prepare(double turned) {
  gs::set_ConsoleStream(nullptr);
  gs::set_RedrawHook(nullptr);
  gs::start_Model();
  gs::keyboard('W', 0, 0);
  gs::keyboard('2', 0, 0);
  if (turned > 0) {
    gs::Work.rwG = gs::VecAdd(gs::Work.rwG, {30, 0, 0});
    gs::Work.EwG = gs::MatMul(gs::Rz(turned * gs::DEG), gs::Work.EwG);
    gs::set_Work('2', gs::Work.rwG, gs::Work.EwG);
  }
  gs::keyboard('A', 0, 0);
}

void BM_GraspCylinder(benchmark::State& state, double turned) {
  Prepare(turned);
  long evals = 0;
  for (auto _ : state) {
    gs::reset_Grasp();
    const long before = gs::cntCircleErr;
    for (int i = 0; i < 6; i++) gs::keyboard('s', 0, 0);
    evals += gs::cntCircleErr - before;
    benchmark::DoNotOptimize(gs::Ang.qqf);
  }
  state.counters["contacts"] = gs::Mode.cntCONTACT;
  state.counters["evals/grasp"] =
      benchmark::Counter(double(evals), benchmark::Counter::kAvgIterations);
}

// A rim the fingertip first touches at q = 0.3 (the tangent plane of the tip sphere).
void BM_FinTipCircleNewton2(benchmark::State& state) {
  gs::set_ConsoleStream(nullptr);
  gs::set_RedrawHook(nullptr);
  const double q = 0.3, aw = 30.0;
  const gs::Vec3 e{std::cos(q), std::sin(q), 0}, t{-std::sin(q), std::cos(q), 0}, z{0, 0, 1};
  const gs::Vec3 NF = gs::VecUnit(gs::VecAdd(t, gs::VecScale(0.3, z)));
  const gs::Vec3 TW = gs::VecUnit(gs::VecCross(z, NF)), PW = gs::VecCross(NF, TW);
  const gs::Vec3 W = gs::VecCross(PW, TW);
  gs::Mat3 EWG;
  for (int i = 0; i < 3; i++) EWG(i, 0) = PW[i], EWG(i, 1) = TW[i], EWG(i, 2) = W[i];
  const gs::Vec3 RW = gs::VecAdd(gs::VecScale(gs::lFin, e), gs::VecScale(gs::aFin, NF));
  const gs::Vec3 RWG = gs::VecSub(RW, gs::VecScale(aw, PW));
  const double pm0[2] = {0.0, -0.1};
  long evals = 0;
  for (auto _ : state) {
    double qc, pm[2];
    gs::Vec3 RC, nf, nw, tw;
    const long before = gs::cntCircleErr;
    benchmark::DoNotOptimize(
        gs::FinTipCircleNewton2('L', pm0, RWG, aw, EWG, qc, RC, nf, nw, tw, pm));
    evals += gs::cntCircleErr - before;
  }
  state.counters["evals"] = benchmark::Counter(double(evals), benchmark::Counter::kAvgIterations);
}

// The link's +y side on the lowest point of a small circle, from a nearby start.
void BM_FinCircleNewton4(benchmark::State& state) {
  gs::set_ConsoleStream(nullptr);
  gs::set_RedrawHook(nullptr);
  const double pm0[4] = {0.1, 27.0, 0.05, -1.4};
  long evals = 0;
  for (auto _ : state) {
    double qc, L, pm[4];
    gs::Vec3 RC, NF, PW, TW;
    const long before = gs::cntCircleErr;
    benchmark::DoNotOptimize(
        gs::FinCircleNewton4(pm0, {30, 10, 0}, 5.0, gs::MatIdentity(), qc, L, RC, NF, PW, TW, pm));
    evals += gs::cntCircleErr - before;
  }
  state.counters["evals"] = benchmark::Counter(double(evals), benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK_CAPTURE(BM_GraspCylinder, turned_45deg, 45.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FinTipCircleNewton2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FinCircleNewton4)->Unit(benchmark::kMicrosecond);

// The cone grasp headless, at the start-up pose and turned so that rims and the base
// disk are touched too, and the two conical-surface solvers on their own.
#include <benchmark/benchmark.h>

#include <cmath>

#include "base/console.h"
#include "base/hooks.h"
#include "app/keyboard.h"
#include "app/model_state.h"
#include "contact/cone.h"

namespace {

// Start-up state (the cone is the start-up work), the cone turned by deg about the
// base axis 'y' or 'z', then mode 'A'.
void Prepare(char axis, double deg) {
  gs::set_ConsoleStream(nullptr);
  gs::set_RedrawHook(nullptr);
  gs::start_Model();
  gs::sgnTrace = 0;  // its pause would wait for a key when run from a terminal
  if (deg != 0.0) {
    const gs::Mat3 R = axis == 'y' ? gs::Ry(deg * gs::DEG) : gs::Rz(deg * gs::DEG);
    gs::Work.EwG = gs::MatMul(R, gs::Work.EwG);
    gs::set_Work('3', gs::Work.rwG, gs::Work.EwG);
    gs::Mode.sgnInter0 = gs::Inter('3', gs::Work.rwG, gs::Work.EwG);
  }
  gs::keyboard('A', 0, 0);
}

void BM_GraspCone(benchmark::State& state, char axis, double deg) {
  Prepare(axis, deg);
  for (auto _ : state) {
    gs::reset_Grasp();
    for (int i = 0; i < 6; i++) gs::keyboard('s', 0, 0);
    benchmark::DoNotOptimize(gs::Ang.qqf);
  }
  state.counters["contacts"] = gs::Mode.cntCONTACT;
}

gs::Mat3 Attitude(double a, double b, double c) {  // Rz(a) Ry(b) Rx(c), degrees
  return gs::MatMul(gs::Rz(a * gs::DEG), gs::MatMul(gs::Ry(b * gs::DEG), gs::Rx(c * gs::DEG)));
}

// A cone whose surface the link body touches on the link.
void BM_FinLinkConeContact(benchmark::State& state) {
  gs::set_ConsoleStream(nullptr);
  const gs::Vec3 RWG{-14, 53, 56};
  const gs::Mat3 EWG = Attitude(45, -165, 15);
  const double alpha = std::atan2(50.0, 100.0);
  for (auto _ : state) {
    double qc, L1;
    gs::Vec3 RC, NF, NW;
    benchmark::DoNotOptimize(
        gs::FinLinkConeContact(RWG, 100.0, 50.0, alpha, EWG, qc, L1, RC, NF, NW));
  }
}

// A cone whose surface the fingertip touches.
void BM_FinTipConeContact(benchmark::State& state) {
  gs::set_ConsoleStream(nullptr);
  const gs::Vec3 RWG{23, 22, -41};
  const gs::Mat3 EWG = Attitude(-45, -30, 75);
  const double alpha = std::atan2(50.0, 100.0);
  for (auto _ : state) {
    double qc, L2;
    gs::Vec3 RC, NF, NW;
    benchmark::DoNotOptimize(gs::FinTipConeContact(RWG, 100.0, alpha, EWG, qc, L2, RC, NF, NW));
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_GraspCone, turned_y30deg, 'y', 30.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GraspCone, turned_z45deg, 'z', 45.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FinLinkConeContact);
BENCHMARK(BM_FinTipConeContact);

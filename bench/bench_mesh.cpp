// Whole six-step grasps on meshes of about 1,000, 10,000 and 100,000 triangles (a torus and an
// icosphere), headless, at the mesh's default pose; and the mesh's build from arrays.
#include <benchmark/benchmark.h>

#include <string>

#include "app/keyboard.h"
#include "app/model_state.h"
#include "base/console.h"
#include "base/hooks.h"
#include "mesh/mesh.h"
#include "mesh_shapes.h"
#include "work/work.h"

namespace {

// Torus segments (nu, nv) and icosphere levels for the three sizes.
struct Size {
  int nu, nv, level;
};
const Size kSizes[] = {{25, 20, 3}, {100, 50, 5}, {250, 200, 7}};

gstest::Shape ShapeOf(int kind, int size) {
  const Size& s = kSizes[size];
  return kind == 0 ? gstest::TorusShape(45.0, 18.0, s.nu, s.nv) : gstest::IcoShape(50.0, s.level);
}

void BM_MeshGrasp(benchmark::State& state) {
  const gstest::Shape shape = ShapeOf(static_cast<int>(state.range(0)), state.range(1));
  gs::MeshWork mesh;
  std::string msg;
  if (gs::build_Mesh(shape.V, shape.T, 1.0, mesh, msg) != gs::meshOK) {
    state.SkipWithError(msg.c_str());
    return;
  }
  gs::set_ConsoleStream(nullptr);
  gs::set_RedrawHook(nullptr);
  gs::start_Model();
  gs::sgnTrace = 0;
  gs::set_WorkMesh(&mesh);
  gs::Work.WORK1 = '5';
  gs::MeshDefaultPose(mesh, gs::Work.rwG, gs::Work.EwG);
  gs::set_Work('5', gs::Work.rwG, gs::Work.EwG);
  gs::keyboard('A', 0, 0);
  int contacts = 0;
  for (auto _ : state) {
    gs::reset_Grasp();
    for (int i = 0; i < 6; i++) gs::keyboard('s', 0, 0);
    contacts = gs::Mode.cntCONTACT;
    benchmark::DoNotOptimize(gs::Ang.qqf);
  }
  gs::set_WorkMesh(nullptr);
  state.counters["triangles"] = static_cast<double>(mesh.T.size());
  state.counters["contacts"] = contacts;
}

void BM_MeshBuild(benchmark::State& state) {
  const gstest::Shape shape = ShapeOf(0, state.range(0));
  for (auto _ : state) {
    gs::MeshWork mesh;
    std::string msg;
    benchmark::DoNotOptimize(gs::build_Mesh(shape.V, shape.T, 1.0, mesh, msg));
  }
  state.counters["triangles"] = static_cast<double>(shape.T.size());
}

}  // namespace

// Arguments: shape (0 torus, 1 icosphere), size (0 about 1k, 1 about 10k, 2 about 100k).
BENCHMARK(BM_MeshGrasp)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"icosphere", "size"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshBuild)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

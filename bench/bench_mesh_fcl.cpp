// The mesh work's first touch against the way general collision libraries find it: FCL's
// exact collision query on the same mesh, the link as a capsule (its rounded ends are the
// fingertip), the joint stepped from the link's start angle until it collides and the angle then
// bisected. Both close the six links of one grasp, from the start angles and in the link frames
// that the grasp itself went through.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fcl/fcl.h>
#include <memory>
#include <string>
#include <vector>

#include "app/keyboard.h"
#include "app/model_state.h"
#include "base/console.h"
#include "base/hooks.h"
#include "hand/hand.h"
#include "mesh/mesh.h"
#include "mesh_shapes.h"
#include "grasp/records.h"
#include "plan/stepping.h"
#include "base/state.h"
#include "work/work.h"

namespace {

// Stepping of the peer: a step well below the angle that a 5 mm link turns through to cross a
// thin wall, and the bisection down to the exact solver's own accuracy.
constexpr double kPeerStep = 0.01;   // rad
constexpr double kPeerTol = 1e-9;    // rad
constexpr double kPeerEnd = gs::PI;  // as far as the exact search closes

std::vector<gs::StepResult>* g_steps = nullptr;
void Record(const gs::StepResult& r) {
  g_steps->push_back(r);
}

struct Scene {
  gs::MeshWork mesh;
  std::vector<gs::StepResult> steps;  // the six links as the grasp closed them
  bool ok = false;
};

// One grasp on the mesh at its default pose; the model stays set up for more.
void SetUp(Scene& sc, const gstest::Shape& shape) {
  std::string msg;
  if (gs::build_Mesh(shape.V, shape.T, 1.0, sc.mesh, msg) != gs::meshOK) return;
  gs::set_ConsoleStream(nullptr);
  gs::set_RedrawHook(nullptr);
  gs::start_Model();
  gs::sgnTrace = 0;
  gs::set_WorkMesh(&sc.mesh);
  gs::Work.WORK1 = '5';
  gs::MeshDefaultPose(sc.mesh, gs::Work.rwG, gs::Work.EwG);
  gs::set_Work('5', gs::Work.rwG, gs::Work.EwG);
  gs::keyboard('A', 0, 0);
  g_steps = &sc.steps;
  gs::set_StepHook(Record);
  for (int i = 0; i < 6; i++) gs::keyboard('s', 0, 0);
  gs::set_StepHook(nullptr);
  g_steps = nullptr;
  sc.ok = sc.steps.size() == 6;
}

fcl::Vector3d ToEigen(const gs::Vec3& v) {
  return {v.x, v.y, v.z};
}

struct Peer {
  std::shared_ptr<fcl::BVHModel<fcl::OBBRSSd>> model;
  std::unique_ptr<fcl::CollisionObjectd> work;
};

void BuildPeer(const gs::MeshWork& m, Peer& p) {
  std::vector<fcl::Vector3d> V;
  std::vector<fcl::Triangle> T;
  for (const gs::Vec3& v : m.V) V.push_back(ToEigen(v));
  for (const auto& t : m.T) T.emplace_back(t[0], t[1], t[2]);
  p.model = std::make_shared<fcl::BVHModel<fcl::OBBRSSd>>();
  p.model->beginModel();
  p.model->addSubModel(V, T);
  p.model->endModel();
  fcl::Transform3d X = fcl::Transform3d::Identity();
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) X.linear()(i, j) = gs::Work.EwG.m[i][j];
  X.translation() = ToEigen(gs::Work.rwG);
  p.work = std::make_unique<fcl::CollisionObjectd>(p.model, X);
}

// Does the link (a capsule from the joint along its direction at q) meet the mesh?
bool Collides(const Peer& p, fcl::CollisionObjectd& link, const gs::StepResult& s, double len,
              double q) {
  const gs::Vec3 d = gs::MatVec(s.Efm, {std::cos(q), std::sin(q), 0.0});
  const fcl::Vector3d z = ToEigen(d);
  fcl::Transform3d X = fcl::Transform3d::Identity();
  X.linear() = fcl::Quaterniond::FromTwoVectors(fcl::Vector3d::UnitZ(), z).toRotationMatrix();
  X.translation() = ToEigen(s.JM) + 0.5 * len * z;
  link.setTransform(X);
  fcl::CollisionRequestd req;
  fcl::CollisionResultd res;
  return fcl::collide(&link, p.work.get(), req, res) > 0;
}

// The first angle from q0 up at which the link collides, kNoAngle if none before kPeerEnd.
double PeerClose(const Peer& p, const gs::StepResult& s) {
  const bool tip = s.sgnLT != 'L';
  const double len = tip ? gs::lFin : 2.0 * gs::lFin;  // beyond a link the straight next one
  fcl::CollisionObjectd link(std::make_shared<fcl::Capsuled>(gs::aFin, len));
  double lo = s.q0;
  if (Collides(p, link, s, len, lo)) return lo;
  double hi = lo;
  for (;;) {
    if (hi >= kPeerEnd) return gs::kNoAngle;
    hi = std::min(lo + kPeerStep, kPeerEnd);
    if (Collides(p, link, s, len, hi)) break;
    lo = hi;
  }
  while (hi - lo > kPeerTol) {
    const double mid = 0.5 * (lo + hi);
    (Collides(p, link, s, len, mid) ? hi : lo) = mid;
  }
  return hi;
}

gstest::Shape ShapeOf(int kind, int size) {
  static const int nu[] = {25, 100, 250}, nv[] = {20, 50, 200}, level[] = {3, 5, 7};
  return kind == 0 ? gstest::TorusShape(45.0, 18.0, nu[size], nv[size])
                   : gstest::IcoShape(50.0, level[size]);
}

// The six links of the grasp by the exact search, without the keyboard around it.
void BM_MeshLinks(benchmark::State& state) {
  Scene sc;
  SetUp(sc, ShapeOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  if (!sc.ok) {
    state.SkipWithError("no grasp");
    return;
  }
  for (auto _ : state) {
    for (const gs::StepResult& s : sc.steps) {
      gs::Ang.qqf[s.n][s.m] = s.q0;
      gs::Mode.sgnLT = s.sgnLT;
      gs::set_WorkG(s.n, s.m, '5', gs::Ang.qqf[s.n], gs::Work.rwG, gs::Work.EwG, gs::WLink.RWG,
                    gs::WLink.EWG);
      double qc;
      gs::Vec3 RC, NF, NW;
      int sol2;
      benchmark::DoNotOptimize(gs::FingerMeshContact(s.n, s.m, qc, RC, NF, NW, sol2));
    }
  }
  gs::set_WorkMesh(nullptr);
  state.counters["triangles"] = static_cast<double>(sc.mesh.T.size());
}

// The same six links by FCL's stepping and bisection.
void BM_FclLinks(benchmark::State& state) {
  Scene sc;
  SetUp(sc, ShapeOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  if (!sc.ok) {
    state.SkipWithError("no grasp");
    return;
  }
  Peer p;
  BuildPeer(sc.mesh, p);
  int touched = 0;
  for (auto _ : state) {
    touched = 0;
    for (const gs::StepResult& s : sc.steps) touched += PeerClose(p, s) < gs::kNoAngle;
  }
  gs::set_WorkMesh(nullptr);
  state.counters["triangles"] = static_cast<double>(sc.mesh.T.size());
  state.counters["touched"] = touched;
}

}  // namespace

// Arguments: shape (0 torus, 1 icosphere), size (0 about 1k, 1 about 10k, 2 about 100k).
BENCHMARK(BM_MeshLinks)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"icosphere", "size"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FclLinks)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"icosphere", "size"})
    ->Unit(benchmark::kMicrosecond);

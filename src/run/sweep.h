// The sweep engine: many scenes (poses x works x hands), each the whole six-link grasp and
// its quality, computed on worker threads and delivered in scene order.
//
//   SweepOptions o;                      // poses, hands, works, quality, shard
//   std::string err;
//   if (!check_Sweep(o, err)) ...        // one-line message
//   uint64_t n = sweep_Count(o);         // scenes of this shard
//   SweepScene s = sweep_Scene(o, j);    // its j-th scene (0 <= j < n)
//   SweepRow r; compute_Row(o, s, r);    // one scene on the calling thread's model
//   run_Sweep(o, first, count, threads, deliver);  // scenes [first, first+count) in order
//
// Scenes are numbered in the whole sweep (before sharding) as
//   index = (pose * works.size() + work) * hands.size() + hand
// with the pose index running over the grid with the size's dimensions slowest, then x, and
// rz fastest (or over the random poses 0..N-1). A shard K/N keeps the indices K, K+N, K+2N, ...;
// its j-th scene is index K + j*N. The results of a scene depend on nothing but the scene: any
// thread count, shard or range gives the same rows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geom/geom.h"
#include "run/scene.h"

namespace gs {

// One pose coordinate: x, y, z (mm), rx, ry, rz (degrees, see PoseAttitude).
struct SweepAxis {
  bool set = false;   // false: each work's default value (its 'W' key pose)
  double from = 0.0;  // grid: from, from+step, ... up to `to`; random: uniform in [from, to]
  double to = 0.0;
  double step = 0.0;  // grid only; 0 for a single value (from == to)
  // Grid values as exact decimals when the three numbers were short decimals: value i is
  // (dec_from + i * dec_step) / 10^dec_scale, so 0:1:0.1 gives 0.3 and not 0.30000000000000004.
  bool decimal = false;
  long long dec_from = 0, dec_to = 0, dec_step = 0;
  int dec_scale = 0;
};

struct SweepOptions {
  bool random = false;             // random poses instead of a grid
  std::uint64_t random_count = 0;  // N random poses
  std::uint64_t seed = 1;
  SweepAxis axis[6];  // x, y, z, rx, ry, rz
  // The works' size, one axis per dimension (every work of the sweep takes size_count
  // numbers, see WorkSizeCount); 0: each work at its start-up dimensions. The unset pose
  // axes follow the size (the default pose of the work of that size).
  int size_count = 0;
  SweepAxis size[3];
  std::vector<int> hands{1, 2, 3, 4};
  std::vector<int> works{1, 2, 3, 4};  // 1 sphere, 2 cylinder, 3 cone, 4 cuboid, 5 mesh
  const MeshWork* mesh = nullptr;      // work 5; every worker thread is given it
  double init[2] = {0.0, 0.0};         // first-joint angles of fingers 2 and 3 (rad), every scene
  QualityRequest quality{true, {}};    // options.volume: also the hull volume (the whole hull)
  std::uint64_t shard_k = 0, shard_n = 1;  // keep index k when k % shard_n == shard_k
};

// Axis makers. A grid axis keeps its values exact decimals when the three numbers are
// short decimals (shortest forms of at most 15 digits): 0:1:0.1 gives 0.3, not
// 0.30000000000000004.
SweepAxis grid_Axis(double from, double to, double step);
SweepAxis random_Axis(double from, double to);  // random poses: uniform in [from, to]
SweepAxis fixed_Axis(double value);             // one value, grid or random
// Grid points of an axis (1 when not set or a single value); 0 when the range is malformed
// or has more points than a 64-bit count.
std::uint64_t axis_Points(const SweepAxis& a);

// true when the options describe a sweep, else false with a one-line message naming the
// tool's option ("--x: ...").
bool check_Sweep(const SweepOptions& o, std::string& error);
std::uint64_t sweep_Total(const SweepOptions& o);  // scenes of the whole sweep
std::uint64_t sweep_Count(const SweepOptions& o);  // scenes of this shard

struct SweepScene {
  std::uint64_t index;  // in the whole sweep
  int hand, work;       // 1..4
  double pose[6];       // x, y, z (mm), rx, ry, rz (degrees)
  double init[2];       // rad
  double size[3];       // the work's dimensions (WorkSizeCount of them), mm
};
// The j-th scene of the shard (0 <= j < sweep_Count).
SweepScene sweep_Scene(const SweepOptions& o, std::uint64_t j);

// One scene's grasp: its steps in the grasp's order (finger, link) = (1,1) (1,2) (2,2) (2,3)
// (3,2) (3,3), each the link body or the fingertip in turn, and its quality.
struct SweepRow {
  SweepScene scene;
  GraspResult grasp;
  const char* mesh_sha256 = nullptr;  // the sweep's mesh file (SHA-256, hex), none without one
  int nsteps;       // 6, or 0 when a first joint lies inside the work (no step ran)
  int exit_status;  // 0; else the model ended itself during the scene (memory overflow: 1)
};
// What a row shows of its grasp.
inline bool row_Allowed(const SweepRow& r) {
  return r.grasp.sgnInter0 == 'Y';
}
int row_Overlaps(const SweepRow& r);  // steps whose element already lay in the work at q0
// Force closure as three values: 1 yes, 0 no, -1 not decided (a failure is never a no).
int row_Closure(const SweepRow& r);

// The whole grasp of one scene on the calling thread's model (it silences nothing: a worker
// thread sets its console to nullptr first, see run_Sweep).
void compute_Row(const SweepOptions& o, const SweepScene& s, SweepRow& row);

// Formats a row on the worker thread that computed it (optional): the text handed to deliver.
using SweepFormat = std::function<void(const SweepRow& row, std::string& text)>;
// Receives the rows on the calling thread in scene order; false stops the sweep.
using SweepDeliver = std::function<bool(const SweepRow& row, const std::string& text)>;

// Computes the shard's scenes first .. first+count-1 on `threads` worker threads (0: one per
// core) and delivers each row in order. Each worker has a model of its own, with its
// console silenced and no redraw hook; the calling thread's model is not touched. Memory
// stays bounded: at most a few chunks of rows per thread are held at any time. Returns the
// number of rows delivered. An exception thrown by deliver stops the workers and is passed
// on to the caller, and so is one of a worker (std::bad_alloc); a worker thread that cannot
// be started throws std::runtime_error. Each time the other workers have left first.
std::uint64_t run_Sweep(const SweepOptions& o, std::uint64_t first, std::uint64_t count,
                        int threads, const SweepDeliver& deliver,
                        const SweepFormat& format = nullptr);

}  // namespace gs

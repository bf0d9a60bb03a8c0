#include "run/sweep.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "base/console.h"
#include "base/hooks.h"
#include "mesh/mesh.h"
#include "work/work.h"

namespace gs {

namespace {

const char* const kAxisOption[6] = {"--x", "--y", "--z", "--rx", "--ry", "--rz"};

// Rounding room when counting the points of a binary grid: from + i*step may land a hair
// beyond `to` for the last point that was meant.
constexpr double kGridCountSlack = 1e-9;
// 2^64 as a double: a binary grid with this many steps no longer has a 64-bit count.
constexpr double kTwo64 = 18446744073709551616.0;

// Largest integer that doubles hold exactly; decimal grids stay within it.
constexpr long long kExactInteger = 9007199254740992LL;  // 2^53
constexpr int kMaxScale = 15;
const long long kPow10[kMaxScale + 1] = {1LL,
                                         10LL,
                                         100LL,
                                         1000LL,
                                         10000LL,
                                         100000LL,
                                         1000000LL,
                                         10000000LL,
                                         100000000LL,
                                         1000000000LL,
                                         10000000000LL,
                                         100000000000LL,
                                         1000000000000LL,
                                         10000000000000LL,
                                         100000000000000LL,
                                         1000000000000000LL};

// The shortest decimal form of v as an integer and a count of decimals: 0.25 is 25 and 2.
// false when that form has an exponent or more than 15 digits.
bool short_Decimal(double v, long long& value, int& scale) {
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc()) return false;
  long long x = 0;
  int digits = 0, decimals = 0;
  bool point = false, neg = false;
  for (const char* p = buf; p < r.ptr; p++) {
    if (*p == '-') {
      neg = true;
    } else if (*p == '.') {
      point = true;
    } else {
      if (x != 0 || *p != '0') digits++;
      if (digits > kMaxScale) return false;
      x = x * 10 + (*p - '0');
      if (point) decimals++;
    }
  }
  if (decimals > kMaxScale) return false;
  value = neg ? -x : x;
  scale = decimals;
  return true;
}

// The pose's random number for one axis, uniform in [0, 1): counter based (SplitMix64 of
// seed, pose and axis), so that any pose can be computed alone, on any thread.
double uniform(std::uint64_t seed, std::uint64_t pose, int axis) {
  auto mix = [](std::uint64_t z) {
    z += 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  };
  std::uint64_t z = mix(mix(mix(seed) ^ pose) ^ static_cast<std::uint64_t>(axis));
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

double grid_Value(const SweepAxis& a, std::uint64_t i) {
  if (a.decimal) {
    long long v = a.dec_from + static_cast<long long>(i) * a.dec_step;
    return static_cast<double>(v) / static_cast<double>(kPow10[a.dec_scale]);
  }
  return a.from + static_cast<double>(i) * a.step;
}

bool mul(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
  return !__builtin_mul_overflow(a, b, &out);
}

// Poses of the sweep; 0 when malformed or too many.
std::uint64_t pose_Count(const SweepOptions& o) {
  if (o.random) return o.random_count;
  std::uint64_t n = 1;
  for (const SweepAxis& a : o.axis) {
    std::uint64_t k = axis_Points(a);
    if (k == 0 || !mul(n, k, n)) return 0;
  }
  for (int i = 0; i < o.size_count; i++) {
    std::uint64_t k = axis_Points(o.size[i]);
    if (k == 0 || !mul(n, k, n)) return 0;
  }
  return n;
}

std::string num(double v) {
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

bool valid_Item(const std::vector<int>& list, int last = 4) {
  if (list.empty()) return false;
  for (size_t i = 0; i < list.size(); i++) {
    if (list[i] < 1 || list[i] > last) return false;
    for (size_t j = 0; j < i; j++)
      if (list[j] == list[i]) return false;
  }
  return true;
}

}  // namespace

SweepAxis grid_Axis(double from, double to, double step) {
  SweepAxis a;
  a.set = true;
  a.from = from;
  a.to = to;
  a.step = step;
  long long f, t, s;
  int sf, st, ss;
  if (short_Decimal(from, f, sf) && short_Decimal(to, t, st) && short_Decimal(step, s, ss)) {
    const int scale = std::max(sf, std::max(st, ss));
    auto up = [&](long long& v, int own) {
      long long k = kPow10[scale - own];
      if (__builtin_mul_overflow(v, k, &v)) return false;
      return v > -kExactInteger && v < kExactInteger;
    };
    if (up(f, sf) && up(t, st) && up(s, ss)) {
      a.decimal = true;
      a.dec_from = f, a.dec_to = t, a.dec_step = s, a.dec_scale = scale;
    }
  }
  return a;
}

SweepAxis random_Axis(double from, double to) {
  SweepAxis a;
  a.set = true;
  a.from = from;
  a.to = to;
  return a;
}

SweepAxis fixed_Axis(double value) {
  return random_Axis(value, value);
}

std::uint64_t axis_Points(const SweepAxis& a) {
  if (!a.set || a.from == a.to) return 1;
  if (!std::isfinite(a.from) || !std::isfinite(a.to) || !std::isfinite(a.step) || a.step == 0.0)
    return 0;
  if (a.decimal) {
    const long long span = a.dec_to - a.dec_from;  // both below 2^53: no overflow
    if ((span < 0) != (a.dec_step < 0)) return 0;
    return static_cast<std::uint64_t>(span / a.dec_step) + 1;
  }
  const double ratio = (a.to - a.from) / a.step;
  if (!(ratio >= 0.0)) return 0;
  const double steps = std::floor(ratio + kGridCountSlack);
  if (!(steps < kTwo64 - 1.0)) return 0;
  return static_cast<std::uint64_t>(steps) + 1;
}

namespace {
// One axis of the sweep within lo..hi, as a grid or a random range.
bool check_Axis(const SweepAxis& a, const std::string& name, bool random, double lo, double hi,
                std::string& error) {
  for (double v : {a.from, a.to})
    if (!(v >= lo && v <= hi)) {
      error = name + ": " + num(v) + " is out of range (" + num(lo) + " to " + num(hi) + ")";
      return false;
    }
  if (random) {
    if (a.step != 0.0) {
      error = name + ": random poses take a range FROM:TO without a step";
      return false;
    }
    if (a.from > a.to) {
      error = name + ": the range " + num(a.from) + ":" + num(a.to) + " is empty";
      return false;
    }
    return true;
  }
  if (a.from == a.to) return true;
  if (a.step == 0.0 || !std::isfinite(a.step)) {
    error = name + ": the step of " + num(a.from) + ":" + num(a.to) + " must not be 0";
    return false;
  }
  if ((a.to - a.from < 0) != (a.step < 0)) {
    error = name + ": the step " + num(a.step) + " leads away from " + num(a.to);
    return false;
  }
  if (axis_Points(a) == 0) {
    error = name + ": the grid has more points than a 64-bit count";
    return false;
  }
  return true;
}
}  // namespace

bool check_Sweep(const SweepOptions& o, std::string& error) {
  const double limit[6] = {kPoseLengthMax, kPoseLengthMax, kPoseLengthMax,
                           kPoseAngleMax,  kPoseAngleMax,  kPoseAngleMax};
  for (int k = 0; k < 6; k++)
    if (o.axis[k].set &&
        !check_Axis(o.axis[k], kAxisOption[k], o.random, -limit[k], limit[k], error))
      return false;
  if (o.size_count != 0) {
    if (o.size_count < 0 || o.size_count > 3) {
      error = "--size: 1 to 3 numbers";
      return false;
    }
    for (int i = 0; i < o.size_count; i++)
      if (!o.size[i].set ||
          !check_Axis(o.size[i], "--size", o.random, kWorkSizeMin, kWorkSizeMax, error))
        return false;
  }
  if (o.random && o.random_count == 0) {
    error = "--random: the number of poses must be at least 1";
    return false;
  }
  if (!valid_Item(o.hands)) {
    error = "--hands: hands 1..4, each at most once";
    return false;
  }
  if (!valid_Item(o.works, 5)) {
    error = "--works: works 1..4, each at most once";
    return false;
  }
  if (!o.mesh && std::find(o.works.begin(), o.works.end(), 5) != o.works.end()) {
    error = "--works: mesh needs --mesh FILE";
    return false;
  }
  if (o.size_count != 0)
    for (int w : o.works) {
      // The corners of the ranges hold the extreme proportions.
      auto lo = [](const SweepAxis& a) { return std::min(a.from, a.to); };
      auto hi = [](const SweepAxis& a) { return std::max(a.from, a.to); };
      double wide[3], tall[3];
      for (int i = 0; i < o.size_count; i++) {
        wide[i] = i == 0 ? hi(o.size[i]) : lo(o.size[i]);
        tall[i] = i == 0 ? lo(o.size[i]) : hi(o.size[i]);
      }
      if (!check_Size("--size", w, o.size_count, wide, error) ||
          !check_Size("--size", w, o.size_count, tall, error))
        return false;
    }
  for (double j : o.init)
    if (!(std::fabs(j) <= kInitAngleMax)) {
      error = "--init: " + num(j) + " is out of range (" + num(-kInitAngleMax) + " to " +
              num(kInitAngleMax) + ")";
      return false;
    }
  if (!check_Quality(o.quality.options, error)) return false;
  if (o.shard_n == 0 || o.shard_k >= o.shard_n) {
    error = "--shard: K/N needs 0 <= K < N, not " + std::to_string(o.shard_k) + "/" +
            std::to_string(o.shard_n);
    return false;
  }
  std::uint64_t n = pose_Count(o), total = 0;
  if (n == 0 || !mul(n, o.hands.size(), total) || !mul(total, o.works.size(), total)) {
    error = "the sweep has more scenes than a 64-bit count";
    return false;
  }
  return true;
}

std::uint64_t sweep_Total(const SweepOptions& o) {
  return pose_Count(o) * o.hands.size() * o.works.size();
}

std::uint64_t sweep_Count(const SweepOptions& o) {
  const std::uint64_t total = sweep_Total(o);
  if (total <= o.shard_k) return 0;
  return (total - o.shard_k - 1) / o.shard_n + 1;
}

SweepScene sweep_Scene(const SweepOptions& o, std::uint64_t j) {
  SweepScene s{};
  s.index = o.shard_k + j * o.shard_n;
  const std::uint64_t nh = o.hands.size(), nw = o.works.size();
  s.hand = o.hands[s.index % nh];
  s.work = o.works[(s.index / nh) % nw];
  std::uint64_t pose = s.index / nh / nw;

  StartWorkSize(static_cast<char>('0' + s.work), s.size);
  if (o.random) {
    for (int i = 0; i < o.size_count; i++) {
      const SweepAxis& a = o.size[i];
      s.size[i] = a.from == a.to ? a.from : a.from + (a.to - a.from) * uniform(o.seed, pose, 6 + i);
    }
  } else {
    std::uint64_t grid = pose;  // the size's dimensions run slowest
    for (int k = 0; k < 6; k++) grid /= axis_Points(o.axis[k]);
    for (int i = o.size_count - 1; i >= 0; i--) {
      const SweepAxis& a = o.size[i];
      const std::uint64_t n = axis_Points(a);
      s.size[i] = n == 1 ? a.from : grid_Value(a, grid % n);
      grid /= n;
    }
  }
  double dflt[6];
  if (s.work == 5 && o.mesh)
    MeshPose(*o.mesh, dflt);
  else
    DefaultPose(s.work, s.size, dflt);
  if (o.random) {
    for (int k = 0; k < 6; k++) {
      const SweepAxis& a = o.axis[k];
      if (!a.set)
        s.pose[k] = dflt[k];
      else if (a.from == a.to)
        s.pose[k] = a.from;
      else
        s.pose[k] = a.from + (a.to - a.from) * uniform(o.seed, pose, k);
    }
  } else {
    for (int k = 5; k >= 0; k--) {  // rz runs fastest
      const SweepAxis& a = o.axis[k];
      const std::uint64_t n = axis_Points(a);
      const std::uint64_t i = pose % n;
      pose /= n;
      if (!a.set)
        s.pose[k] = dflt[k];
      else if (n == 1)
        s.pose[k] = a.from;
      else
        s.pose[k] = grid_Value(a, i);
    }
  }
  for (double& v : s.pose)
    if (v == 0.0) v = 0.0;  // no -0 in the rows
  s.init[0] = o.init[0];
  s.init[1] = o.init[1];
  return s;
}

void compute_Row(const SweepOptions& o, const SweepScene& s, SweepRow& row) {
  row.mesh_sha256 = o.mesh ? o.mesh->sha256.c_str() : nullptr;
  GraspRequest req;
  req.scene.hand = s.hand;
  req.scene.work = s.work;
  req.scene.mesh = o.mesh;
  req.scene.pose_set = true;
  for (int k = 0; k < 6; k++) req.scene.pose[k] = s.pose[k];
  req.scene.init_set = true;
  req.scene.init[0] = s.init[0];
  req.scene.init[1] = s.init[1];
  req.scene.size_count = WorkSizeCount(static_cast<char>('0' + s.work));
  for (int k = 0; k < 3; k++) req.scene.size[k] = s.size[k];
  req.grasp = true;
  req.quality = o.quality;
  req.pauses = false;
  req.finger_points = false;
  row.scene = s;
  compute_Grasp(req, row.grasp);
  row.nsteps = static_cast<int>(std::min<size_t>(row.grasp.steps.size(), 6));
  row.exit_status = row.grasp.exited ? row.grasp.exit_status : 0;
}

int row_Overlaps(const SweepRow& r) {
  int k = 0;
  for (int i = 0; i < r.nsteps; i++)
    if (r.grasp.steps[i].start_overlap) k++;
  return k;
}

int row_Closure(const SweepRow& r) {
  const GraspQuality& q = r.grasp.quality;
  return !q.decided ? -1 : (q.force_closure ? 1 : 0);
}

namespace {

// Work is handed out in chunks of consecutive scenes sized to take about kChunkTarget each,
// from the measured time per scene: long enough that a worker rarely waits for the
// deliverer on a loaded machine, short enough that the rows stay few. The reorder window
// holds at most kWindowPerThread chunks per thread, and no chunk has more than kChunkMax
// scenes, so memory stays bounded whatever the count.
constexpr double kChunkTarget = 0.002;    // seconds
constexpr std::uint64_t kChunkFirst = 4;  // before any scene has been timed
constexpr std::uint64_t kChunkMax = 128;
constexpr std::uint64_t kWindowPerThread = 8;
constexpr double kTimeSmoothing = 0.2;  // weight of the newest chunk in the time per scene

struct Chunk {
  std::uint64_t from = 0, n = 0;
  std::vector<SweepRow> rows;
  std::vector<std::string> texts;
  bool ready = false;
};

struct Shared {
  const SweepOptions* o;
  const SweepFormat* format;
  std::uint64_t end = 0;     // one past the last scene
  std::uint64_t window = 0;  // slots
  std::vector<Chunk> slots;
  std::mutex mu;
  std::condition_variable space, ready;
  std::uint64_t next_scene = 0;              // first scene not handed out
  std::uint64_t handed = 0;                  // chunks handed out
  std::uint64_t delivered = 0;               // chunks delivered
  std::uint64_t wanted = ~std::uint64_t{0};  // the chunk the deliverer sleeps for
  double scene_seconds = 0.0;                // smoothed time of one scene, 0 before the first chunk
  bool stop = false;
  std::exception_ptr failed;  // what ended a worker (memory running out), for the caller
};

std::uint64_t chunk_Size(const Shared& sh) {
  if (sh.scene_seconds <= 0.0) return kChunkFirst;
  const double n = kChunkTarget / sh.scene_seconds;
  return n >= kChunkMax ? kChunkMax : std::max<std::uint64_t>(1, static_cast<std::uint64_t>(n));
}

void work_Chunks(Shared& sh) {
  for (;;) {
    std::uint64_t c;
    Chunk* slot;
    {
      std::unique_lock<std::mutex> lock(sh.mu);
      sh.space.wait(lock, [&] {
        return sh.stop || sh.next_scene >= sh.end || sh.handed < sh.delivered + sh.window;
      });
      if (sh.stop || sh.next_scene >= sh.end) return;
      c = sh.handed++;
      slot = &sh.slots[c % sh.window];
      slot->from = sh.next_scene;
      slot->n = std::min(chunk_Size(sh), sh.end - sh.next_scene);
      sh.next_scene += slot->n;
      if (sh.next_scene >= sh.end) sh.space.notify_all();  // the others may leave
    }
    const auto t0 = std::chrono::steady_clock::now();
    // Never shrunk: the rows and texts keep their storage from chunk to chunk, so that no
    // worker frees what another one allocated (a lock of the allocator's).
    if (slot->rows.size() < slot->n) slot->rows.resize(slot->n);
    if (slot->texts.size() < slot->n) slot->texts.resize(slot->n);
    for (std::uint64_t i = 0; i < slot->n; i++) {
      compute_Row(*sh.o, sweep_Scene(*sh.o, slot->from + i), slot->rows[i]);
      slot->texts[i].clear();
      if (*sh.format) (*sh.format)(slot->rows[i], slot->texts[i]);
    }
    const double per_scene =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / slot->n;
    bool wake;
    {
      std::lock_guard<std::mutex> lock(sh.mu);
      slot->ready = true;
      sh.scene_seconds = sh.scene_seconds <= 0.0 ? per_scene
                                                 : (1.0 - kTimeSmoothing) * sh.scene_seconds +
                                                       kTimeSmoothing * per_scene;
      wake = c == sh.wanted;
    }
    if (wake) sh.ready.notify_one();
  }
}

void worker(Shared& sh) {
  set_ConsoleStream(nullptr);
  set_RedrawHook(nullptr);
  set_WorkMesh(sh.o->mesh);
  try {
    work_Chunks(sh);
  } catch (...) {
    // Passed to the caller: an exception leaving a thread would end the process.
    {
      std::lock_guard<std::mutex> lock(sh.mu);
      if (!sh.failed) sh.failed = std::current_exception();
      sh.stop = true;
    }
    sh.space.notify_all();
    sh.ready.notify_all();
  }
}

}  // namespace

std::uint64_t run_Sweep(const SweepOptions& o, std::uint64_t first, std::uint64_t count,
                        int threads, const SweepDeliver& deliver, const SweepFormat& format) {
  const std::uint64_t total = sweep_Count(o);
  if (first >= total || count == 0) return 0;
  count = std::min(count, total - first);
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threads = static_cast<int>(std::min<std::uint64_t>(threads, count));

  Shared sh;
  sh.o = &o;
  sh.format = &format;
  sh.next_scene = first;
  sh.end = first + count;
  sh.window = kWindowPerThread * threads;
  sh.slots.resize(sh.window);

  std::vector<std::thread> pool;
  auto stop_All = [&] {
    {
      std::lock_guard<std::mutex> lock(sh.mu);
      sh.stop = true;
    }
    sh.space.notify_all();
    for (std::thread& t : pool) t.join();
  };
  for (int t = 0; t < threads; t++) {
    try {
      pool.emplace_back(worker, std::ref(sh));
    } catch (const std::system_error& e) {
      // Leaving joinable threads behind would end the process in std::terminate.
      stop_All();
      throw std::runtime_error("cannot start worker thread " + std::to_string(t + 1) + " of " +
                               std::to_string(threads) + ": " + e.code().message());
    }
  }

  std::uint64_t rows = 0;
  bool go = true;
  for (std::uint64_t c = 0; go && rows < count; c++) {
    Chunk& slot = sh.slots[c % sh.window];
    std::exception_ptr failed;
    {
      std::unique_lock<std::mutex> lock(sh.mu);
      while (!sh.failed && !(c < sh.handed && slot.ready)) {
        sh.wanted = c;
        sh.ready.wait(lock);
      }
      sh.wanted = ~std::uint64_t{0};
      failed = sh.failed;
    }
    if (failed) {
      stop_All();
      std::rethrow_exception(failed);
    }
    try {
      for (std::uint64_t i = 0; i < slot.n && go; i++) {
        go = deliver(slot.rows[i], slot.texts[i]);
        rows++;
      }
    } catch (...) {
      // The caller's exception ends the sweep; the workers leave before it goes on.
      stop_All();
      throw;
    }
    {
      std::lock_guard<std::mutex> lock(sh.mu);
      slot.ready = false;
      sh.delivered++;
      if (!go) sh.stop = true;
    }
    if (go)
      sh.space.notify_one();
    else
      sh.space.notify_all();
  }
  for (std::thread& t : pool) t.join();
  return rows;
}

}  // namespace gs

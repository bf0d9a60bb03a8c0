// graspsim._graspsim: the planner from Python. Each call runs the model of the calling
// thread (a sweep: of its worker threads) with the interpreter lock released.
#include <pybind11/pybind11.h>

#include <Python.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/console.h"
#include "binding.h"
#include "mesh/mesh.h"
#include "run/rows.h"

namespace gspy {

[[noreturn]] void fail(const std::string& msg) {
  throw py::value_error(msg);
}

// The scene parts of an engine check, worded as the tools word them.
namespace {
void check(const gs::SweepOptions& o) {
  std::string err;
  if (!gs::check_Sweep(o, err)) fail(python_Message(err));
}

void check(const gs::SceneSetup& s) {
  std::string err;
  if (!gs::check_Scene(s, err)) fail(python_Message(err));
}
}  // namespace

// A value in a message: a str as it is (as a tool shows what was typed), others by repr.
std::string shown(const py::handle& v) {
  return (py::isinstance<py::str>(v) ? py::str(v) : py::repr(v)).cast<std::string>();
}

// Python counts True as 1 and NumPy's bool as a number: neither is meant as one here.
bool is_Bool(const py::handle& v) {
  if (PyBool_Check(v.ptr())) return true;
  static PyObject* const numpy_bool =
      py::object(py::module_::import("numpy").attr("bool_")).release().ptr();
  return PyObject_TypeCheck(v.ptr(), reinterpret_cast<PyTypeObject*>(numpy_bool)) != 0;
}

// A real number of any type that converts to float (NumPy's, Fraction, Decimal, ...).
double real(const py::handle& v, const char* name) {
  if (PyFloat_Check(v.ptr())) return PyFloat_AS_DOUBLE(v.ptr());
  const PyNumberMethods* nb = Py_TYPE(v.ptr())->tp_as_number;
  if (is_Bool(v) || py::isinstance<py::str>(v) || !nb || !(nb->nb_float || nb->nb_index))
    throw py::type_error(std::string(name) + ": " + shown(v) + " is not a number");
  const double x = PyFloat_AsDouble(v.ptr());
  if (x == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  return x;
}

// An integer of any integral type (operator.index): NumPy's integers too, not 3.0.
py::int_ integer(const py::handle& v, const char* name) {
  if (is_Bool(v) || !PyIndex_Check(v.ptr()))
    throw py::type_error(std::string(name) + ": " + shown(v) + " is not a whole number");
  PyObject* i = PyNumber_Index(v.ptr());
  if (!i) throw py::error_already_set();
  return py::reinterpret_steal<py::int_>(i);
}

long long whole(const py::handle& v, const char* name) {
  const py::int_ i = integer(v, name);
  int overflow = 0;
  const long long x = PyLong_AsLongLongAndOverflow(i.ptr(), &overflow);
  if (overflow) fail(std::string(name) + ": " + shown(i) + " is out of range");
  return x;
}

// A count or seed: lo up to 2^64-1, as the tools take it.
std::uint64_t whole_U64(const py::handle& v, const char* name, std::uint64_t lo) {
  const py::int_ i = integer(v, name);
  const unsigned long long x = PyLong_AsUnsignedLongLong(i.ptr());
  if (PyErr_Occurred() || x < lo) {
    PyErr_Clear();
    fail(std::string(name) + ": " + shown(i) + " is out of range (" + std::to_string(lo) + " to " +
         std::to_string(~std::uint64_t{0}) + ")");
  }
  return x;
}

// Text as the tools read a count: decimal digits, no sign, no leading zero.
std::uint64_t decimal_U64(const std::string& t, const char* name, std::uint64_t lo) {
  const bool minus = !t.empty() && t[0] == '-';
  const std::string digits = minus ? t.substr(1) : t;
  bool ok = !digits.empty() && (digits[0] != '0' || digits.size() == 1);
  for (char c : digits) ok = ok && c >= '0' && c <= '9';
  if (!ok) fail(std::string(name) + ": " + t + " is not a decimal integer");
  return whole_U64(py::int_(py::str(t)), name, lo);
}

// count numbers from a sequence: the pose, the initial angles.
void reals(const py::handle& v, int count, const char* name, const char* parts, double* out) {
  if (!PySequence_Check(v.ptr()) || py::isinstance<py::str>(v))
    throw py::type_error(std::string(name) + ": expected " + std::to_string(count) + " numbers (" +
                         parts + ")");
  const py::sequence s = py::reinterpret_borrow<py::sequence>(v);
  if (static_cast<int>(s.size()) != count)
    fail(std::string(name) + ": " + shown(v) + " has " + std::to_string(s.size()) + " numbers, " +
         std::to_string(count) + " expected (" + parts + ")");
  for (int i = 0; i < count; i++) out[i] = real(s[i], name);
}

int hand_Of(const py::handle& v, const char* name) {
  const long long h = whole(v, name);
  if (h < 1 || h > 4)
    fail(std::string(name) + ": " + std::to_string(h) + " is out of range (1 to 4)");
  return static_cast<int>(h);
}

// A work by name or number 1..4.
int work_Of(const py::handle& v, const char* name) {
  if (py::isinstance<py::str>(v)) {
    const std::string s = v.cast<std::string>();
    for (int w = 1; w <= 5; w++)
      if (s == gs::work_Name(w)) return w;
  } else {
    const long long w = whole(v, name);
    if (w >= 1 && w <= 5) return static_cast<int>(w);
  }
  fail(std::string(name) + ": " + shown(v) +
       " is no work (sphere, cylinder, cone, cuboid or 1..4)");
}

// Meshes read so far, kept for the life of the module: a result's run and every sweep worker
// read them, and a notebook asks for the same file again and again. A file changed on disk
// (another size or time) is read afresh.
const gs::MeshWork* mesh_Of(const py::handle& path_arg, const py::handle& scale_arg) {
  if (path_arg.is_none()) {
    if (!scale_arg.is_none()) fail("scale requires mesh");
    return nullptr;
  }
  const std::string path =
      py::str(py::module_::import("os").attr("fspath")(path_arg)).cast<std::string>();
  const double scale = scale_arg.is_none() ? 1.0 : real(scale_arg, "scale");
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  const auto time = std::filesystem::last_write_time(path, ec).time_since_epoch().count();
  using Key = std::tuple<std::string, double, std::uintmax_t, long long>;
  // Guarded by the interpreter lock, held throughout: released during the read, it would let
  // a second caller in on the same map.
  static std::map<Key, std::unique_ptr<gs::MeshWork>> cache;
  const Key key{path, scale, ec ? 0 : size, ec ? 0 : static_cast<long long>(time)};
  auto it = cache.find(key);
  if (it != cache.end()) return it->second.get();
  auto m = std::make_unique<gs::MeshWork>();
  std::string err;
  if (!gs::load_SceneMesh(path, scale, *m, err)) fail(python_Message(err));
  return cache.emplace(key, std::move(m)).first->second.get();
}

namespace {
void quality_Check(const gs::QualityOptions& o) {
  std::string error;
  if (!gs::check_Quality(o, error)) fail(python_Message(error));
}
}  // namespace

int edges_Of(const py::handle& v) {
  const long long k = whole(v, "cone_edges");
  if (k < gs::kQualityEdgesMin || k > gs::kQualityEdgesMax)
    fail("cone_edges: " + std::to_string(k) + " is out of range (" +
         std::to_string(gs::kQualityEdgesMin) + " to " + std::to_string(gs::kQualityEdgesMax) +
         ")");
  return static_cast<int>(k);
}

namespace {

// Keys as a str of ASCII characters or as bytes: one keystroke each.
std::string key_Bytes(const py::handle& keys) {
  if (py::isinstance<py::bytes>(keys)) return keys.cast<std::string>();
  if (!py::isinstance<py::str>(keys)) throw py::type_error("keys: expected str or bytes");
  PyObject* u = keys.ptr();
  const Py_ssize_t len = PyUnicode_GET_LENGTH(u);
  std::string out(static_cast<size_t>(len), '\0');
  for (Py_ssize_t i = 0; i < len; i++) {
    const Py_UCS4 c = PyUnicode_READ_CHAR(u, i);
    if (c >= 0x80) {
      char msg[96];
      std::snprintf(msg, sizeof msg, "keys: U+%04X at %zd is not a key (keys are ASCII)",
                    static_cast<unsigned>(c), static_cast<ssize_t>(i));
      fail(msg);
    }
    out[static_cast<size_t>(i)] = static_cast<char>(c);
  }
  return out;
}

// The quality arguments checked into the request, then the run with the lock released. No
// console pause may wait for a key here: Python's console is not the model's.
Outcome released_Grasp(gs::GraspRequest& req, bool quality, const py::handle& mu,
                       const py::handle& cone_edges, bool volume) {
  req.quality.on = quality;
  if (!mu.is_none()) req.quality.options.mu = real(mu, "mu");
  if (!cone_edges.is_none()) req.quality.options.cone_edges = edges_Of(cone_edges);
  req.quality.options.volume = volume;
  // As the batch tool's options: friction, edges and volume belong to the quality.
  const struct {
    const char* name;
    bool given;
  } needs[] = {{"mu", !mu.is_none()}, {"cone_edges", !cone_edges.is_none()}, {"volume", volume}};
  for (const auto& n : needs)
    if (n.given && !quality) fail(std::string(n.name) + " requires quality=True");
  quality_Check(req.quality.options);
  req.pauses = false;
  py::gil_scoped_release free;
  return run_Grasp(req);
}

// A work's size: one number (the sphere's R) or a sequence of one to three numbers.
void size_Of(const py::handle& v, gs::SceneSetup& s) {
  if (v.is_none()) return;
  if (PySequence_Check(v.ptr()) && !py::isinstance<py::str>(v)) {
    const py::sequence seq = py::reinterpret_borrow<py::sequence>(v);
    if (seq.size() < 1 || seq.size() > 3)
      fail("size: " + shown(v) + " has " + std::to_string(seq.size()) +
           " numbers, 1 to 3 expected");
    s.size_count = static_cast<int>(seq.size());
    for (int i = 0; i < s.size_count; i++) s.size[i] = real(seq[i], "size");
  } else {
    s.size_count = 1;
    s.size[0] = real(v, "size");
  }
}

Outcome grasp(const py::handle& hand, const py::handle& work, const py::handle& pose,
              const py::handle& init, const py::handle& size, bool quality, const py::handle& mu,
              const py::handle& cone_edges, bool volume, const py::handle& mesh,
              const py::handle& scale) {
  gs::GraspRequest req;
  req.scene.hand = hand_Of(hand, "hand");
  if (!work.is_none()) req.scene.work = work_Of(work, "work");
  req.scene.mesh = mesh_Of(mesh, scale);
  if (req.scene.work == 5 && !req.scene.mesh) fail("work: mesh needs mesh=FILE");
  if (!pose.is_none()) {
    reals(pose, 6, "pose", "x, y, z, rx, ry, rz", req.scene.pose);
    req.scene.pose_set = true;
  }
  if (!init.is_none()) {
    reals(init, 2, "init", "J2, J3", req.scene.init);
    req.scene.init_set = true;
  }
  size_Of(size, req.scene);
  check(req.scene);
  req.grasp = true;
  return released_Grasp(req, quality, mu, cone_edges, volume);
}

Outcome replay(const py::handle& keys, const py::handle& size, const py::handle& work, bool quality,
               const py::handle& mu, const py::handle& cone_edges, bool volume,
               const py::handle& mesh, const py::handle& scale) {
  gs::GraspRequest req;
  req.keys = key_Bytes(keys);
  if (!work.is_none()) req.scene.work = work_Of(work, "work");
  req.scene.mesh = mesh_Of(mesh, scale);  // without work, W then 5 selects it
  if (req.scene.work == 5 && !req.scene.mesh) fail("work: mesh needs mesh=FILE");
  size_Of(size, req.scene);
  check(req.scene);
  return released_Grasp(req, quality, mu, cone_edges, volume);
}

// An axis of the sweep: None (each work's default), a number, (from, to) for random
// poses or (from, to, step) for a grid.
gs::SweepAxis axis_Of(const py::handle& v, const char* name, bool random) {
  if (PyRange_Check(v.ptr())) {  // the grid it lists
    const py::sequence r = py::reinterpret_borrow<py::sequence>(v);
    const size_t k = r.size();
    if (k == 0) fail(std::string(name) + ": " + shown(v) + " is empty");
    if (k == 1) return gs::fixed_Axis(real(r[0], name));
    if (random) fail(std::string(name) + ": " + shown(v) + ": random poses take (from, to)");
    return gs::grid_Axis(real(r[0], name), real(r[k - 1], name), real(v.attr("step"), name));
  }
  if (PySequence_Check(v.ptr()) && !py::isinstance<py::str>(v) && !py::isinstance<py::tuple>(v))
    fail(std::string(name) + ": " + shown(v) +
         " is a list of values, not a range: give a number, (from, to, step) for a grid or "
         "(from, to) with random=N");
  if (py::isinstance<py::tuple>(v)) {
    const py::sequence s = py::reinterpret_borrow<py::sequence>(v);
    const size_t k = s.size();
    if (k == 2 && random) return gs::random_Axis(real(s[0], name), real(s[1], name));
    if (k == 3 && !random)
      return gs::grid_Axis(real(s[0], name), real(s[1], name), real(s[2], name));
    if (random && k == 3)
      fail(std::string(name) + ": " + shown(v) + ": random poses take (from, to), without a step");
    if (random) fail(std::string(name) + ": " + shown(v) + ": random poses take (from, to)");
    fail(std::string(name) + ": " + shown(v) + ": a grid takes (from, to, step) (or random=N)");
  }
  return gs::fixed_Axis(real(v, name));
}

template <class Of>
std::vector<int> list_Of(const py::handle& v, const char* name, Of of) {
  std::vector<int> out;
  if (PySequence_Check(v.ptr()) && !py::isinstance<py::str>(v)) {
    for (const py::handle& item : py::reinterpret_borrow<py::sequence>(v)) out.push_back(of(item));
  } else {
    out.push_back(of(v));
  }
  for (size_t i = 0; i < out.size(); i++)
    for (size_t j = 0; j < i; j++)
      if (out[i] == out[j])
        fail(std::string(name) + ": " + shown(v) + " names " + std::to_string(out[i]) + " twice");
  return out;
}

void shard_Of(const py::handle& v, std::uint64_t& k, std::uint64_t& n) {
  if (py::isinstance<py::str>(v)) {
    const std::string s = v.cast<std::string>();
    const size_t at = s.find('/');
    if (at == std::string::npos || at == 0 || at + 1 == s.size())
      fail("shard: " + shown(v) + " is not K/N");
    k = decimal_U64(s.substr(0, at), "shard", 0);
    n = decimal_U64(s.substr(at + 1), "shard", 1);
  } else {
    if (!PySequence_Check(v.ptr()) || py::len(v) != 2)
      throw py::type_error("shard: expected (K, N) or 'K/N', not " + shown(v));
    const py::sequence s = py::reinterpret_borrow<py::sequence>(v);
    k = whole_U64(s[0], "shard", 0);
    n = whole_U64(s[1], "shard", 1);
  }
  if (k >= n) fail("shard: " + std::to_string(k) + "/" + std::to_string(n) + ": K must be below N");
}

// The sweep's size: a number (the sphere's R) or one axis per dimension, each as a pose axis.
void size_Axes(const py::handle& v, bool random, gs::SweepOptions& o) {
  if (PySequence_Check(v.ptr()) && !py::isinstance<py::str>(v)) {
    const py::sequence seq = py::reinterpret_borrow<py::sequence>(v);
    if (seq.size() < 1 || seq.size() > 3)
      fail("size: " + shown(v) + " has " + std::to_string(seq.size()) +
           " dimensions, 1 to 3 expected");
    o.size_count = static_cast<int>(seq.size());
    for (int i = 0; i < o.size_count; i++) o.size[i] = axis_Of(seq[i], "size", random);
  } else {
    o.size_count = 1;
    o.size[0] = gs::fixed_Axis(real(v, "size"));
  }
}

// The sweep tool's options from Python's arguments, checked.
gs::SweepOptions sweep_Options(const py::args& axes, const py::kwargs& kw, int& nthreads) {
  static const char* const axis_name[6] = {"x", "y", "z", "rx", "ry", "rz"};
  if (axes.size() > 6) throw py::type_error("sweep: at most six pose axes (x, y, z, rx, ry, rz)");
  py::object given[6];
  for (size_t k = 0; k < axes.size(); k++) given[k] = axes[k];
  gs::SweepOptions o;
  py::object random = py::none(), seed, hands, works, init, shard, mu, edges, threads;
  py::object quality_arg, volume_arg, size, mesh = py::none(), scale = py::none();
  struct Named {
    const char* name;
    py::object* slot;
  } const named[] = {{"random", &random},     {"seed", &seed},       {"hands", &hands},
                     {"works", &works},       {"init", &init},       {"quality", &quality_arg},
                     {"volume", &volume_arg}, {"mu", &mu},           {"cone_edges", &edges},
                     {"shard", &shard},       {"threads", &threads}, {"size", &size},
                     {"mesh", &mesh},         {"scale", &scale}};
  for (const auto& item : kw) {
    const std::string key = item.first.cast<std::string>();
    const py::handle v = item.second;
    int axis = -1;
    for (int k = 0; k < 6; k++)
      if (key == axis_name[k]) axis = k;
    if (axis >= 0) {
      if (given[axis]) throw py::type_error("sweep: " + key + " given twice");
      given[axis] = py::reinterpret_borrow<py::object>(v);
    } else {
      py::object* slot = nullptr;
      for (const Named& n : named)
        if (key == n.name) slot = n.slot;
      if (!slot) throw py::type_error("sweep: unexpected argument '" + key + "'");
      *slot = py::reinterpret_borrow<py::object>(v);
    }
  }
  const bool quality = !quality_arg || py::bool_(quality_arg);
  const bool volume = volume_arg && py::bool_(volume_arg);
  if (!random.is_none()) {
    o.random = true;
    o.random_count = whole_U64(random, "random", 1);
  }
  for (int k = 0; k < 6; k++)
    if (given[k] && !given[k].is_none()) o.axis[k] = axis_Of(given[k], axis_name[k], o.random);
  if (size && !size.is_none()) size_Axes(size, o.random, o);
  if (seed && !seed.is_none()) o.seed = whole_U64(seed, "seed", 0);
  if (hands && !hands.is_none())
    o.hands = list_Of(hands, "hands", [](const py::handle& h) { return hand_Of(h, "hands"); });
  if (works && !works.is_none())
    o.works = list_Of(works, "works", [](const py::handle& w) { return work_Of(w, "works"); });
  o.mesh = mesh_Of(mesh, scale);
  for (int w : o.works)
    if (w == 5 && !o.mesh) fail("works: mesh needs mesh=FILE");
  if (init && !init.is_none()) reals(init, 2, "init", "J2, J3", o.init);
  o.quality.on = quality;
  o.quality.options.volume = quality && volume;
  if (mu && !mu.is_none()) o.quality.options.mu = real(mu, "mu");
  if (edges && !edges.is_none()) o.quality.options.cone_edges = edges_Of(edges);
  if (shard && !shard.is_none()) shard_Of(shard, o.shard_k, o.shard_n);
  // As the sweep tool's options: friction, edges and volume belong to the quality.
  const struct {
    const char* name;
    bool given;
  } needs[] = {
      {"mu", mu && !mu.is_none()}, {"cone_edges", edges && !edges.is_none()}, {"volume", volume}};
  for (const auto& n : needs)
    if (n.given && !quality) fail(std::string("quality=False excludes ") + n.name);
  nthreads = 0;
  if (threads && !threads.is_none()) {
    const long long t = whole(threads, "threads");
    if (t < 0 || t > kThreadsMax)
      fail("threads: " + std::to_string(t) + " is out of range (0 to " +
           std::to_string(kThreadsMax) + ")");
    nthreads = static_cast<int>(t);
  }
  check(o);
  return o;
}

// first and count (scenes of the shard) take one part of it, for a sweep in chunks.
py::dict sweep(const py::args& axes, const py::kwargs& kw) {
  std::uint64_t part[2] = {0, ~std::uint64_t{0}};
  const char* const part_name[2] = {"first", "count"};
  py::kwargs rest;
  for (const auto& item : kw) {
    const std::string key = item.first.cast<std::string>();
    int j = key == part_name[0] ? 0 : key == part_name[1] ? 1 : -1;
    if (j >= 0)
      part[j] = whole_U64(item.second, part_name[j], 0);
    else
      rest[item.first] = item.second;
  }
  int threads = 0;
  const gs::SweepOptions o = sweep_Options(axes, rest, threads);
  return sweep_Columns(o, threads, part[0], part[1]);
}

// Scenes of this shard, after the same checks.
std::uint64_t scenes(const py::args& axes, const py::kwargs& kw) {
  int threads = 0;
  return gs::sweep_Count(sweep_Options(axes, kw, threads));
}

// Scenes of the whole sweep (before any shard), after the same checks.
std::uint64_t count(const py::args& axes, const py::kwargs& kw) {
  int threads = 0;
  return gs::sweep_Total(sweep_Options(axes, kw, threads));
}

// Seconds per grasp of n grasps of one scene inside the module, for measuring what a call
// from Python adds.
double grasp_Loop(int n, int hand, int work) {
  gs::GraspRequest req;
  req.scene.hand = hand;
  req.scene.work = work;
  req.grasp = true;
  req.pauses = false;
  py::gil_scoped_release free;
  gs::set_ConsoleStream(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; i++) {
    gs::GraspResult r;
    gs::compute_Grasp(req, r);
  }
  const std::chrono::duration<double> t = std::chrono::steady_clock::now() - t0;
  return t.count() / n;
}

}  // namespace

}  // namespace gspy

PYBIND11_MODULE(_graspsim, m) {
  namespace py = pybind11;
  m.doc() = "The grasp planner of a three-fingered robot hand";
  m.attr("__version__") = GS_VERSION;
  gspy::bind_Result(m);
  gspy::bind_Plan(m);

  m.def("grasp", &gspy::grasp, py::arg("hand") = 3, py::arg("work") = "cone",
        py::arg("pose") = py::none(), py::arg("init") = py::none(), py::arg("size") = py::none(),
        py::arg("quality") = false, py::arg("mu") = py::none(), py::arg("cone_edges") = py::none(),
        py::arg("volume") = false, py::arg("mesh") = py::none(), py::arg("scale") = py::none(),
        "The whole six-link grasp of one scene: hand 1..4, work by name or 1..5 (None: the\n"
        "start-up cone at its start-up pose), pose (x, y, z, rx, ry, rz) in mm and degrees\n"
        "(None: the work's default pose), init (J2, J3) first-joint angles in rad, size the\n"
        "work's dimensions in mm (R; R, H; A, B, C; None: its start-up size; the default pose\n"
        "follows it). With quality, the grasp quality after it: mu (None: 0.5), cone_edges (None: "
        "8), with\n"
        "volume the wrench hull's volume too; these three only with quality. The\n"
        "same as graspsim-batch --hand --work --pose --init --size --grasp [--quality --volume].\n"
        "mesh a file (STL, OBJ, PLY, OFF) for work 'mesh' (5), scale its units to mm (None: 1),\n"
        "as --mesh and --scale.");
  m.def("replay", &gspy::replay, py::arg("keys"), py::arg("size") = py::none(),
        py::arg("work") = py::none(), py::arg("quality") = false, py::arg("mu") = py::none(),
        py::arg("cone_edges") = py::none(), py::arg("volume") = false, py::arg("mesh") = py::none(),
        py::arg("scale") = py::none(),
        "Start-up state, then each character of keys through the window's keyboard handler\n"
        "(a raw keystroke each: '\\x1b' is ESC). size gives the dimensions of work (None:\n"
        "the start-up cone), which is then selected at its default pose before the keys, as\n"
        "graspsim-batch --work --size --keys does. With quality, the grasp quality after it\n"
        "(mu, cone_edges and volume as for grasp, only with quality). mesh and scale as for\n"
        "grasp: without work, W then 5 selects the mesh.");
  m.def("_sweep", &gspy::sweep, "The sweep's rows as a dict of NumPy arrays (see graspsim.sweep)");
  m.def("_count", &gspy::count, "Scenes of the whole sweep of these arguments, checked");
  m.def("_scenes", &gspy::scenes, "Scenes of this shard of the sweep, checked");
  m.def("_grasp_loop", &gspy::grasp_Loop, py::arg("n"), py::arg("hand"), py::arg("work"),
        "Seconds per grasp of n compute_Grasp calls inside the module (a measurement aid)");
}

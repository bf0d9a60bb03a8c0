#include <pybind11/numpy.h>

#include <Python.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binding.h"
#include "mesh/mesh.h"
#include "run/rows.h"
#include "work/work.h"

namespace gspy {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Ctrl-C is looked for with the interpreter lock, which another Python thread may hold for
// its switch interval: at most every kSignalSeconds, the clock read every kClockRows rows.
constexpr std::uint64_t kClockRows = 64;
constexpr double kSignalSeconds = 0.1;

// A column written in place into its NumPy array, made for all rows before the sweep (with
// the interpreter lock) and filled without the lock: no second copy of the rows.
template <class T>
struct Col {
  py::array_t<T> a;
  T* p = nullptr;
  void reserve(std::uint64_t n) {
    a = py::array_t<T>(static_cast<py::ssize_t>(n));
    p = a.mutable_data();
  }
  void push_back(T v) { *p++ = v; }
};

// One-character codes as a str array ('' where there is none), written directly: NumPy's
// own bytes-to-str conversion decodes element by element and took longer than the sweep.
template <int Width>
struct TextCol {
  py::array a;
  Py_UCS4* p = nullptr;
  void reserve(std::uint64_t n) {
    a = py::array(py::dtype("U" + std::to_string(Width)),
                  std::vector<py::ssize_t>{static_cast<py::ssize_t>(n)});
    p = static_cast<Py_UCS4*>(a.mutable_data());
  }
  // A character code (0: none) in one-character columns, a work's number in the work column.
  void push_back(int v) {
    if (Width == 1) {
      *p++ = static_cast<unsigned char>(v);
      return;
    }
    const char* text = gs::work_Name(v);
    for (int i = 0; i < Width; i++) p[i] = *text ? static_cast<unsigned char>(*text++) : 0;
    p += Width;
  }
};

// One column per field of the sweep tool's rows, filled on the delivering thread.
struct Columns {
  Col<std::uint64_t> scene;
  Col<std::int8_t> hand, contacts, overlaps, force_closure;
  TextCol<8> work;
  Col<double> pose[6], init[2], epsilon, volume;
  Col<bool> allowed;
  // Every work's dimensions in record order; a column for those of the sweep's works only.
  Col<double> dims[8];
  bool dim_on[8] = {};
  std::vector<const char*> reason;
  struct Step {
    Col<std::int32_t> sol, pair_index, pair_code;
    Col<double> q, point[3], normal[3];
    Col<bool> drawn;
    TextCol<1> pair_finger, pair_work, shape;
  } step[6];

  void reserve(std::uint64_t n, const std::vector<int>& works) {
    int d = 0;
    for (int w = 1; w <= 4; w++)
      for (int k = 0; k < gs::WorkSizeCount(static_cast<char>('0' + w)); k++, d++) {
        dim_on[d] = std::find(works.begin(), works.end(), w) != works.end();
        if (dim_on[d]) dims[d].reserve(n);
      }
    scene.reserve(n), hand.reserve(n), work.reserve(n), contacts.reserve(n), overlaps.reserve(n);
    for (auto& v : pose) v.reserve(n);
    for (auto& v : init) v.reserve(n);
    allowed.reserve(n), force_closure.reserve(n), epsilon.reserve(n), volume.reserve(n);
    reason.reserve(n);
    for (Step& s : step) {
      s.sol.reserve(n), s.pair_index.reserve(n), s.pair_code.reserve(n), s.q.reserve(n);
      for (auto& v : s.point) v.reserve(n);
      for (auto& v : s.normal) v.reserve(n);
      s.drawn.reserve(n), s.pair_finger.reserve(n), s.pair_work.reserve(n), s.shape.reserve(n);
    }
  }

  void add(const gs::SweepRow& r) {
    const gs::SweepScene& c = r.scene;
    scene.push_back(c.index);
    hand.push_back(static_cast<std::int8_t>(c.hand));
    work.push_back(static_cast<std::int8_t>(c.work));
    for (int k = 0; k < 6; k++) pose[k].push_back(c.pose[k]);
    for (int k = 0; k < 2; k++) init[k].push_back(c.init[k]);
    int d = 0;  // the row's own work's dimensions, NaN in the other works' columns
    for (int w = 1; w <= 4; w++)
      for (int k = 0; k < gs::WorkSizeCount(static_cast<char>('0' + w)); k++, d++)
        if (dim_on[d]) dims[d].push_back(w == c.work ? c.size[k] : kNaN);
    const gs::GraspResult& g = r.grasp;
    allowed.push_back(gs::row_Allowed(r));
    contacts.push_back(static_cast<std::int8_t>(g.cntCONTACT));
    overlaps.push_back(static_cast<std::int8_t>(gs::row_Overlaps(r)));
    force_closure.push_back(static_cast<std::int8_t>(g.quality_done ? gs::row_Closure(r) : 0));
    epsilon.push_back(g.quality.epsilon);
    volume.push_back(g.quality.volume);
    reason.push_back(g.quality.reason);
    for (int k = 0; k < 6; k++) {
      Step& s = step[k];
      const bool ran = k < r.nsteps;
      static const gs::GraspStep kNone{};
      const gs::GraspStep& p = ran ? g.steps[k] : kNone;
      const bool found = ran && p.sol != 0;  // the tool writes no point without an angle
      s.sol.push_back(ran ? p.sol : -1);
      s.q.push_back(ran ? gs::step_Angle(p) : kNaN);
      s.drawn.push_back(ran && p.sgnCONTDraw == 'y');
      for (int i = 0; i < 3; i++) {
        s.point[i].push_back(found ? p.CPNTA[i] : kNaN);
        s.normal[i].push_back(found ? p.NWA[i] : kNaN);
      }
      s.pair_finger.push_back(ran ? static_cast<char>(p.ContPair[0]) : 0);
      s.pair_work.push_back(ran ? static_cast<char>(p.ContPair[1]) : 0);
      s.pair_index.push_back(ran ? p.ContPair[2] : -1);
      s.pair_code.push_back(ran ? p.ContPair[3] : -1);
      s.shape.push_back(ran ? p.CShape : 0);
    }
  }
};

// The filled columns' arrays.
template <class T>
py::array own_Array(Col<T>&& c) {
  return std::move(c.a);
}
py::array bool_Array(Col<bool>& c) {
  return std::move(c.a);
}
template <int Width>
py::array char_Array(TextCol<Width>& c) {
  return std::move(c.a);
}
py::array work_Array(TextCol<8>& c) {
  return std::move(c.a);
}

// Texts of the engine are static: one Python str each.
py::array reason_Array(const std::vector<const char*>& v) {
  py::array a(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(v.size())});
  auto* p = static_cast<PyObject**>(a.mutable_data());
  const char* last = nullptr;
  py::object text = py::none();
  for (const char* r : v) {
    if (r != last) {
      text = r ? py::object(py::str(r)) : py::object(py::none());
      last = r;
    }
    *p++ = text.inc_ref().ptr();
  }
  return a;
}

// The columns as NumPy arrays (their storage moves into the arrays).
py::dict columns_Dict(const gs::SweepOptions& o, Columns& c) {
  py::dict d;
  const py::ssize_t rows = c.scene.a.size();
  d["scene"] = own_Array(std::move(c.scene));
  d["hand"] = own_Array(std::move(c.hand));
  d["work"] = work_Array(c.work);
  if (o.mesh)  // where the CSV has it, after the work
    d["mesh_sha256"] = py::module_::import("numpy").attr("full")(rows, o.mesh->sha256, "U64");
  int di = 0;
  for (char w = '1'; w <= '4'; w++)
    for (int k = 0; k < gs::WorkSizeCount(w); k++, di++)
      if (c.dim_on[di]) d[gs::WorkSizeName(w, k)] = own_Array(std::move(c.dims[di]));
  const char* const axis[6] = {"x", "y", "z", "rx", "ry", "rz"};
  for (int k = 0; k < 6; k++) d[axis[k]] = own_Array(std::move(c.pose[k]));
  d["j2"] = own_Array(std::move(c.init[0]));
  d["j3"] = own_Array(std::move(c.init[1]));
  d["allowed"] = bool_Array(c.allowed);
  d["contacts"] = own_Array(std::move(c.contacts));
  d["overlaps"] = own_Array(std::move(c.overlaps));
  if (o.quality.on) {
    d["force_closure"] = own_Array(std::move(c.force_closure));
    d["epsilon"] = own_Array(std::move(c.epsilon));
    if (o.quality.options.volume) d["volume"] = own_Array(std::move(c.volume));
    d["reason"] = reason_Array(c.reason);
  }
  const char* const xyz[3] = {"x", "y", "z"};
  for (int k = 0; k < 6; k++) {
    Columns::Step& s = c.step[k];
    const std::string i = std::to_string(k + 1);
    d[py::str("sol" + i)] = own_Array(std::move(s.sol));
    d[py::str("q" + i)] = own_Array(std::move(s.q));
    d[py::str("drawn" + i)] = bool_Array(s.drawn);
    for (int j = 0; j < 3; j++)
      d[py::str("point" + i + "_" + xyz[j])] = own_Array(std::move(s.point[j]));
    for (int j = 0; j < 3; j++)
      d[py::str("normal" + i + "_" + xyz[j])] = own_Array(std::move(s.normal[j]));
    d[py::str("pair" + i + "_finger")] = char_Array(s.pair_finger);
    d[py::str("pair" + i + "_work")] = char_Array(s.pair_work);
    d[py::str("pair" + i + "_index")] = own_Array(std::move(s.pair_index));
    d[py::str("pair" + i + "_code")] = own_Array(std::move(s.pair_code));
    d[py::str("shape" + i)] = char_Array(s.shape);
  }
  return d;
}

}  // namespace

py::dict sweep_Columns(const gs::SweepOptions& o, int threads, std::uint64_t first,
                       std::uint64_t count) {
  const std::uint64_t total = gs::sweep_Count(o);
  first = std::min(first, total);
  const std::uint64_t n = std::min(count, total - first);
  auto cols = std::make_unique<Columns>();
  cols->reserve(n, o.works);
  bool interrupted = false;
  {
    py::gil_scoped_release free;
    std::uint64_t seen = 0;
    auto last = std::chrono::steady_clock::now();
    gs::run_Sweep(o, first, n, threads, [&](const gs::SweepRow& r, const std::string&) {
      cols->add(r);
      if (++seen % kClockRows != 0) return true;
      const auto now = std::chrono::steady_clock::now();
      if (std::chrono::duration<double>(now - last).count() >= kSignalSeconds) {
        last = now;
        py::gil_scoped_acquire lock;
        if (PyErr_CheckSignals() != 0) {
          interrupted = true;
          return false;
        }
      }
      return true;
    });
  }
  if (interrupted) throw py::error_already_set();

  return columns_Dict(o, *cols);
}

py::dict row_Columns(const gs::SweepOptions& o, const std::vector<gs::SweepRow>& rows) {
  Columns c;
  c.reserve(rows.size(), o.works);
  for (const gs::SweepRow& r : rows) c.add(r);
  return columns_Dict(o, c);
}

}  // namespace gspy

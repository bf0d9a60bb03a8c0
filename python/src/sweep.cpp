#include <pybind11/numpy.h>

#include <Python.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binding.h"
#include "run/rows.h"

namespace gspy {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Rows between two looks for Ctrl-C: short against a second, long against a lock round trip.
constexpr std::uint64_t kSignalPeriod = 4096;

// One column per field of the sweep tool's rows, filled on the delivering thread.
struct Columns {
  std::vector<std::uint64_t> scene;
  std::vector<std::int8_t> hand, work, contacts, overlaps, force_closure;
  std::vector<double> pose[6], init[2], epsilon, volume;
  std::vector<bool> allowed, palm_overlap, hand_overlap;
  std::vector<const char*> reason;
  struct Step {
    std::vector<std::int32_t> sol, pair_index, pair_code;
    std::vector<double> q, point[3], normal[3];
    std::vector<bool> drawn;
    std::vector<char> pair_finger, pair_work, shape;
  } step[6];

  void reserve(std::uint64_t n) {
    scene.reserve(n), hand.reserve(n), work.reserve(n), contacts.reserve(n), overlaps.reserve(n);
    for (auto& v : pose) v.reserve(n);
    for (auto& v : init) v.reserve(n);
    allowed.reserve(n), palm_overlap.reserve(n), hand_overlap.reserve(n);
    force_closure.reserve(n), epsilon.reserve(n), volume.reserve(n);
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
    const gs::GraspResult& g = r.grasp;
    allowed.push_back(gs::row_Allowed(r));
    palm_overlap.push_back(g.palm_overlap);
    hand_overlap.push_back(g.hand_overlap);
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

// The vector's storage becomes the array's, without a copy.
template <class T>
py::array own_Array(std::vector<T>&& v) {
  auto* keep = new std::vector<T>(std::move(v));
  py::capsule free(keep, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  return py::array_t<T>(static_cast<py::ssize_t>(keep->size()), keep->data(), free);
}

py::array bool_Array(const std::vector<bool>& v) {
  py::array_t<bool> a(static_cast<py::ssize_t>(v.size()));
  bool* p = a.mutable_data();
  for (bool b : v) *p++ = b;
  return a;
}

// One-character codes as a str array ('' where there is none), written directly: NumPy's
// own bytes-to-str conversion decodes element by element and took longer than the sweep.
py::array char_Array(const std::vector<char>& v) {
  py::array a(py::dtype("U1"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(v.size())});
  auto* p = static_cast<Py_UCS4*>(a.mutable_data());
  for (char c : v) *p++ = static_cast<unsigned char>(c);
  return a;
}

py::array work_Array(const std::vector<std::int8_t>& v) {
  py::array a(py::dtype("U8"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(v.size())});
  const py::ssize_t width = 8;
  auto* p = static_cast<Py_UCS4*>(a.mutable_data());
  for (std::int8_t w : v) {
    const char* name = gs::work_Name(w);
    for (py::ssize_t i = 0; i < width; i++) p[i] = *name ? static_cast<Py_UCS4>(*name++) : 0;
    p += width;
  }
  return a;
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

}  // namespace

py::dict sweep_Columns(const gs::SweepOptions& o, int threads) {
  const std::uint64_t n = gs::sweep_Count(o);
  auto cols = std::make_unique<Columns>();
  bool interrupted = false;
  {
    py::gil_scoped_release free;
    cols->reserve(n);
    std::uint64_t seen = 0;
    gs::run_Sweep(o, 0, n, threads, [&](const gs::SweepRow& r, const std::string&) {
      cols->add(r);
      if (++seen % kSignalPeriod == 0) {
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

  Columns& c = *cols;
  py::dict d;
  d["scene"] = own_Array(std::move(c.scene));
  d["hand"] = own_Array(std::move(c.hand));
  d["work"] = work_Array(c.work);
  const char* const axis[6] = {"x", "y", "z", "rx", "ry", "rz"};
  for (int k = 0; k < 6; k++) d[axis[k]] = own_Array(std::move(c.pose[k]));
  d["j2"] = own_Array(std::move(c.init[0]));
  d["j3"] = own_Array(std::move(c.init[1]));
  d["allowed"] = bool_Array(c.allowed);
  d["contacts"] = own_Array(std::move(c.contacts));
  d["overlaps"] = own_Array(std::move(c.overlaps));
  d["palm_overlap"] = bool_Array(c.palm_overlap);
  d["hand_overlap"] = bool_Array(c.hand_overlap);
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

}  // namespace gspy

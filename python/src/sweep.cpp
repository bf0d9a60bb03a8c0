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

// Python's type of each column, from the field's kind (and, for a pair, its part).
enum class Dtype { u64, i8, i32, f64, boolean, u1, u8, object };

Dtype dtype_Of(gs::FieldKind kind, int part) {
  switch (kind) {
    case gs::FieldKind::count:
      return Dtype::u64;
    case gs::FieldKind::small:
    case gs::FieldKind::verdict:
      return Dtype::i8;
    case gs::FieldKind::integer:
      return Dtype::i32;
    case gs::FieldKind::real:
    case gs::FieldKind::vector:
      return Dtype::f64;
    case gs::FieldKind::boolean:
      return Dtype::boolean;
    case gs::FieldKind::word:
      return Dtype::u8;
    case gs::FieldKind::text:
      return Dtype::object;
    case gs::FieldKind::character:
      return Dtype::u1;
    case gs::FieldKind::pair:
      return part < 2 ? Dtype::u1 : Dtype::i32;
  }
  return Dtype::f64;
}

// One column of the sweep tool's CSV rows, named and ordered as there, filled on the
// delivering thread. A step that did not run gives -1, NaN, False or '' by the column's type.
struct Column {
  std::string name;
  Dtype type;
  gs::FieldKind kind;
  const gs::RowField* row = nullptr;    // a field of the scene, or
  const gs::StepField* step = nullptr;  // a field of step k, its part-th column
  int k = 0, part = 0;
  std::vector<std::uint64_t> u64;
  std::vector<std::int8_t> i8;
  std::vector<std::int32_t> i32;
  std::vector<double> f64;
  std::vector<bool> b;
  std::vector<char> c;
  std::vector<const char*> s;

  void reserve(std::uint64_t n) {
    switch (type) {
      case Dtype::u64:
        u64.reserve(n);
        break;
      case Dtype::i8:
        i8.reserve(n);
        break;
      case Dtype::i32:
        i32.reserve(n);
        break;
      case Dtype::f64:
        f64.reserve(n);
        break;
      case Dtype::boolean:
        b.reserve(n);
        break;
      case Dtype::u1:
        c.reserve(n);
        break;
      case Dtype::u8:
      case Dtype::object:
        s.reserve(n);
        break;
    }
  }

  void add(const gs::SweepRow& r) {
    gs::FieldValue v;
    const bool ran = !step || k < r.nsteps;
    if (row)
      v = row->get(r);
    else if (ran)
      v = step->get(r.grasp.steps[k]);
    switch (type) {
      case Dtype::u64:
        u64.push_back(static_cast<std::uint64_t>(v.i));
        return;
      case Dtype::i8:
        i8.push_back(static_cast<std::int8_t>(v.i));
        return;
      case Dtype::i32:
        i32.push_back(
            !ran ? -1
                 : static_cast<std::int32_t>(kind == gs::FieldKind::pair ? v.pi[part - 2] : v.i));
        return;
      case Dtype::f64:
        if (!ran || v.none)
          f64.push_back(kNaN);  // the tool writes no point without an angle
        else
          f64.push_back(kind == gs::FieldKind::vector ? v.v[part] : v.d);
        return;
      case Dtype::boolean:
        b.push_back(ran && v.i != 0);
        return;
      case Dtype::u1:
        c.push_back(!ran ? 0 : kind == gs::FieldKind::pair ? v.pc[part] : v.c);
        return;
      case Dtype::u8:
      case Dtype::object:
        s.push_back(v.s);
        return;
    }
  }
};

std::vector<Column> columns_Of(const gs::SweepOptions& o) {
  std::vector<Column> cols;
  for (const gs::RowField* f = gs::kRowFields; f->name; f++) {
    if (!gs::field_Wanted(o, f->when)) continue;
    Column c;
    c.name = f->name;
    c.kind = f->kind;
    c.type = dtype_Of(f->kind, 0);
    c.row = f;
    cols.push_back(std::move(c));
  }
  for (int k = 0; k < 6; k++)
    for (const gs::StepField* f = gs::kStepFields; f->name; f++) {
      int part = 0;
      for (const char* const* p = gs::csv_Parts(f->kind); *p; p++, part++) {
        Column c;
        c.name = std::string(f->name) + std::to_string(k + 1) + (**p ? "_" : "") + *p;
        c.kind = f->kind;
        c.type = dtype_Of(f->kind, part);
        c.step = f;
        c.k = k;
        c.part = part;
        cols.push_back(std::move(c));
      }
    }
  return cols;
}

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

// Work names, at most eight letters.
py::array word_Array(const std::vector<const char*>& v) {
  py::array a(py::dtype("U8"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(v.size())});
  const py::ssize_t width = 8;
  auto* p = static_cast<Py_UCS4*>(a.mutable_data());
  for (const char* name : v) {
    for (py::ssize_t i = 0; i < width; i++)
      p[i] = name && *name ? static_cast<Py_UCS4>(*name++) : 0;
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

py::array column_Array(Column& c) {
  switch (c.type) {
    case Dtype::u64:
      return own_Array(std::move(c.u64));
    case Dtype::i8:
      return own_Array(std::move(c.i8));
    case Dtype::i32:
      return own_Array(std::move(c.i32));
    case Dtype::f64:
      return own_Array(std::move(c.f64));
    case Dtype::boolean:
      return bool_Array(c.b);
    case Dtype::u1:
      return char_Array(c.c);
    case Dtype::u8:
      return word_Array(c.s);
    case Dtype::object:
      return reason_Array(c.s);
  }
  return py::array();
}

}  // namespace

py::dict sweep_Columns(const gs::SweepOptions& o, int threads) {
  const std::uint64_t n = gs::sweep_Count(o);
  std::vector<Column> cols = columns_Of(o);
  bool interrupted = false;
  {
    py::gil_scoped_release free;
    for (Column& c : cols) c.reserve(n);
    std::uint64_t seen = 0;
    gs::run_Sweep(o, 0, n, threads, [&](const gs::SweepRow& r, const std::string&) {
      for (Column& c : cols) c.add(r);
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

  py::dict d;
  for (Column& c : cols) d[py::str(c.name)] = column_Array(c);
  return d;
}

}  // namespace gspy

#include <pybind11/numpy.h>

#include <Python.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "binding.h"
#include "run/rows.h"

namespace gspy {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Ctrl-C is looked for with the interpreter lock, which another Python thread may hold for
// its switch interval: at most every kSignalSeconds, the clock read every kClockRows rows.
constexpr std::uint64_t kClockRows = 64;
constexpr double kSignalSeconds = 0.1;
// The work column holds the longest work name.
constexpr int kWordWidth = 8;

// Python's type of each column, from the field's kind (and, for a pair, its part).
enum class Dtype { u64, i8, i32, f64, boolean, u1, word, object };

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
      return Dtype::word;
    case gs::FieldKind::text:
      return Dtype::object;
    case gs::FieldKind::character:
      return Dtype::u1;
    case gs::FieldKind::pair:
      return part < 2 ? Dtype::u1 : Dtype::i32;
  }
  return Dtype::f64;
}

// One column of the sweep tool's CSV rows, named and ordered as there. Its NumPy array is
// made for all rows before the sweep (with the interpreter lock) and written in place without
// it: no second copy of the rows. A step that did not run gives -1, NaN, False or '' by the
// column's type.
struct Column {
  std::string name;
  Dtype type = Dtype::f64;
  gs::FieldKind kind = gs::FieldKind::real;
  const gs::RowField* row = nullptr;    // a field of the scene, or
  const gs::StepField* step = nullptr;  // a field of step k, its part-th column
  int k = 0, part = 0;
  py::array a;
  char* p = nullptr;               // the next element
  std::vector<const char*> texts;  // object columns: made into str at the end

  void reserve(std::uint64_t n) {
    const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(n)};
    switch (type) {
      case Dtype::u64:
        a = py::array_t<std::uint64_t>(shape);
        break;
      case Dtype::i8:
        a = py::array_t<std::int8_t>(shape);
        break;
      case Dtype::i32:
        a = py::array_t<std::int32_t>(shape);
        break;
      case Dtype::f64:
        a = py::array_t<double>(shape);
        break;
      case Dtype::boolean:
        a = py::array_t<bool>(shape);
        break;
      case Dtype::u1:
        a = py::array(py::dtype("U1"), shape);
        break;
      case Dtype::word:
        a = py::array(py::dtype("U" + std::to_string(kWordWidth)), shape);
        break;
      case Dtype::object:
        texts.reserve(n);
        return;
    }
    p = static_cast<char*>(a.mutable_data());
  }

  template <class T>
  void put(T v) {
    *reinterpret_cast<T*>(p) = v;
    p += sizeof(T);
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
        put(static_cast<std::uint64_t>(v.i));
        return;
      case Dtype::i8:
        put(static_cast<std::int8_t>(v.i));
        return;
      case Dtype::i32:
        put(!ran ? -1
                 : static_cast<std::int32_t>(kind == gs::FieldKind::pair ? v.pi[part - 2] : v.i));
        return;
      case Dtype::f64:
        if (!ran || v.none)
          put(kNaN);  // the tool writes no point without an angle
        else
          put(kind == gs::FieldKind::vector ? v.v[part] : v.d);
        return;
      case Dtype::boolean:
        put(ran && v.i != 0);
        return;
      case Dtype::u1: {
        const char c = !ran ? 0 : kind == gs::FieldKind::pair ? v.pc[part] : v.c;
        put(static_cast<Py_UCS4>(static_cast<unsigned char>(c)));
        return;
      }
      case Dtype::word: {
        const char* s = v.s ? v.s : "";
        for (int i = 0; i < kWordWidth; i++)
          put(static_cast<Py_UCS4>(*s ? static_cast<unsigned char>(*s++) : 0));
        return;
      }
      case Dtype::object:
        texts.push_back(v.s);
        return;
    }
  }
};

std::vector<Column> columns_Of(const gs::SweepOptions& o) {
  std::vector<Column> cols;
  for (const gs::RowField* f = gs::kRowFields; f->name; f++) {
    if (!gs::field_Wanted(o, *f)) continue;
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

// Texts of the engine are static: one Python str each.
py::array text_Array(const std::vector<const char*>& v) {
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
py::dict columns_Dict(std::vector<Column>& cols) {
  py::dict d;
  for (Column& c : cols)
    d[py::str(c.name)] = c.type == Dtype::object ? text_Array(c.texts) : std::move(c.a);
  return d;
}

}  // namespace

py::dict sweep_Columns(const gs::SweepOptions& o, int threads, std::uint64_t first,
                       std::uint64_t count) {
  const std::uint64_t total = gs::sweep_Count(o);
  first = std::min(first, total);
  const std::uint64_t n = std::min(count, total - first);
  std::vector<Column> cols = columns_Of(o);
  for (Column& c : cols) c.reserve(n);
  bool interrupted = false;
  {
    py::gil_scoped_release free;
    std::uint64_t seen = 0;
    auto last = std::chrono::steady_clock::now();
    gs::run_Sweep(o, first, n, threads, [&](const gs::SweepRow& r, const std::string&) {
      for (Column& c : cols) c.add(r);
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

  return columns_Dict(cols);
}

py::dict row_Columns(const gs::SweepOptions& o, const std::vector<gs::SweepRow>& rows) {
  std::vector<Column> cols = columns_Of(o);
  for (Column& c : cols) c.reserve(rows.size());
  for (const gs::SweepRow& r : rows)
    for (Column& c : cols) c.add(r);
  return columns_Dict(cols);
}

}  // namespace gspy

// The plan from Python: its starts, which may run anywhere, and their merge into the top
// grasps. A start's result is a tuple of plain values, so that it pickles between machines.
#include <pybind11/stl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "binding.h"
#include "run/plan.h"

namespace gspy {

namespace {

// The position in this table is also the index into o.axis, so ry=30 matches entry 4 and fills
// axis[4]. Reordering the names would move values to other axes.
const char* const kAxisName[6] = {"x", "y", "z", "rx", "ry", "rz"};

// None (the default), a number (fixed) or (from, to) bounds.
gs::SweepAxis bounds_Of(const py::handle& v, const char* name) {
  // Python counts a string as a sequence, so strings are kept out here and go on to real() as one
  // value. x=(10, 20) gives an axis bounded by 10 and 20, x=10 a fixed one.
  if (PySequence_Check(v.ptr()) && !py::isinstance<py::str>(v)) {
    const py::sequence s = py::reinterpret_borrow<py::sequence>(v);
    if (s.size() != 2) fail(std::string(name) + ": " + shown(v) + " is not (from, to)");
    return gs::random_Axis(real(s[0], name), real(s[1], name));
  }
  return gs::fixed_Axis(real(v, name));
}

// Reads a whole number that is at least lo: with lo 1 a zero is refused, with lo 0 it is accepted.
// The callers here pass 0 or 1, so n is not negative at the cast and keeps its value as unsigned.
std::uint64_t count_Of(const py::handle& v, const char* name, long long lo) {
  const long long n = whole(v, name);
  if (n < lo)
    fail(std::string(name) + ": " + std::to_string(n) + " is out of range (" + std::to_string(lo) +
         " and up)");
  return static_cast<std::uint64_t>(n);
}

// The plan's options from Python's keyword arguments, checked as the tool checks them.
gs::PlanOptions plan_Options(const py::kwargs& kw, int& threads) {
  gs::PlanOptions o;
  threads = 0;
  // Both are held back until the loop is over, because keyword arguments come in the caller's
  // order and mesh_Of takes the two together.
  py::object mesh = py::none(), scale = py::none();
  for (const auto& item : kw) {
    const std::string key = item.first.cast<std::string>();
    const py::handle v = item.second;
    // None means not given: the default already in o stays as it is.
    if (v.is_none()) continue;
    int axis = -1;
    for (int k = 0; k < 6; k++)
      if (key == kAxisName[k]) axis = k;
    if (axis >= 0) {
      o.axis[axis] = bounds_Of(v, kAxisName[axis]);
    } else if (key == "hand") {
      o.hand = hand_Of(v, "hand");
    } else if (key == "work") {
      o.work = work_Of(v, "work");
    } else if (key == "init") {
      // The sequence test comes first because a plain number has no length. A two-character string
      // would pass the length test, so strings are excluded by type.
      if (!PySequence_Check(v.ptr()) || py::isinstance<py::str>(v) || py::len(v) != 2)
        fail("init: " + shown(v) + " is not (J2, J3), each a number or (from, to)");
      const py::sequence s = py::reinterpret_borrow<py::sequence>(v);
      // Each value is read on its own, so init=(30, (0, 60)) fixes the first at 30 and gives the
      // second the bounds 0 and 60.
      for (int k = 0; k < 2; k++) o.init[k] = bounds_Of(s[k], "init");
    } else if (key == "size") {
      if (PySequence_Check(v.ptr()) && !py::isinstance<py::str>(v)) {
        const py::sequence q = py::reinterpret_borrow<py::sequence>(v);
        // The length is checked before the copy below, which uses it as its loop bound. size=(40,
        // 25) sets size_count to 2 and fills size[0] and size[1]; a lone number counts as one.
        if (q.size() < 1 || q.size() > 3) fail("size: " + shown(v) + " has not 1 to 3 numbers");
        o.size_count = static_cast<int>(q.size());
        for (int i = 0; i < o.size_count; i++) o.size[i] = real(q[i], "size");
      } else {
        o.size_count = 1;
        o.size[0] = real(v, "size");
      }
    } else if (key == "mu") {
      o.quality.mu = real(v, "mu");
    } else if (key == "cone_edges") {
      o.quality.cone_edges = edges_Of(v);
    } else if (key == "evaluations") {
      o.evaluations = count_Of(v, "evaluations", 1);
    } else if (key == "seconds") {
      o.seconds = real(v, "seconds");
      // Written as a negated comparison so that NaN fails along with zero and negative values.
      if (!(o.seconds > 0.0)) fail("seconds: " + shown(v) + " is not above 0");
    } else if (key == "starts") {
      // The count is capped one above the limit before it is narrowed to int. Without the cap
      // 4294967297 would wrap to 1 and pass for a small count; capped, it still lies above the
      // maximum.
      o.starts = static_cast<int>(
          std::min<std::uint64_t>(count_Of(v, "starts", 1), gs::kPlanStartsMax + 1ULL));
    } else if (key == "seed") {
      o.seed = count_Of(v, "seed", 0);
    } else if (key == "top") {
      // Capped one above its limit before narrowing, for the same reason as starts.
      o.top =
          static_cast<int>(std::min<std::uint64_t>(count_Of(v, "top", 1), gs::kPlanTopMax + 1ULL));
    } else if (key == "distinct") {
      if (!PySequence_Check(v.ptr()) || py::isinstance<py::str>(v) || py::len(v) != 2)
        fail("distinct: " + shown(v) + " is not (mm, degrees)");
      const py::sequence s = py::reinterpret_borrow<py::sequence>(v);
      o.distinct_mm = real(s[0], "distinct");
      o.distinct_deg = real(s[1], "distinct");
    } else if (key == "method") {
      // str() accepts any object, so the loop below also asks that v itself is a string; an object
      // that merely prints as crs2 is refused.
      const std::string m = py::str(v).cast<std::string>();
      // The position found here is cast to gs::PlanMethod, so the order of these names has to
      // follow the values of that enum.
      static const char* const names[] = {"rounds", "crs2", "mlsl", "random"};
      int found = -1;
      for (int i = 0; i < 4; i++)
        if (m == names[i] && py::isinstance<py::str>(v)) found = i;
      if (found < 0) fail("method: " + shown(v) + " is not rounds, crs2, mlsl or random");
      o.method = static_cast<gs::PlanMethod>(found);
    } else if (key == "mesh") {
      mesh = py::reinterpret_borrow<py::object>(v);
    } else if (key == "scale") {
      scale = py::reinterpret_borrow<py::object>(v);
    } else if (key == "threads") {
      const long long t = whole(v, "threads");
      if (t < 0 || t > kThreadsMax)
        fail("threads: " + std::to_string(t) + " is out of range (0 to " +
             std::to_string(kThreadsMax) + ")");
      // Handed back beside the options, since the caller passes it to run_Starts separately from
      // them.
      threads = static_cast<int>(t);
    } else {
      throw py::type_error("plan: unexpected argument '" + key + "'");
    }
  }
  // Runs after the loop, when both mesh and scale are known, and before the test below, which
  // needs o.mesh.
  o.mesh = mesh_Of(mesh, scale);
  if (o.work == 5 && !o.mesh) fail("work: mesh needs mesh=FILE");
  std::string err;
  // The messages of check_Plan may name an option in command-line form; python_Message turns that
  // into the keyword's spelling.
  if (!gs::check_Plan(o, err)) fail(python_Message(err));
  return o;
}

// The layout is (score, evaluation, six pose values, two init values). find_Of reads it back by
// position, so the two functions have to change together.
py::tuple find_Tuple(const gs::PlanFind& f) {
  return py::make_tuple(
      f.score, f.evaluation,
      py::make_tuple(f.pose[0], f.pose[1], f.pose[2], f.pose[3], f.pose[4], f.pose[5]),
      py::make_tuple(f.init[0], f.init[1]));
}

// Inverse of find_Tuple. Each cast raises a Python error if an element has an unsuitable type.
gs::PlanFind find_Of(const py::handle& t) {
  gs::PlanFind f{};
  const py::tuple s = py::reinterpret_borrow<py::tuple>(t);
  f.score = s[0].cast<double>();
  f.evaluation = s[1].cast<std::uint64_t>();
  const py::tuple p = s[2], j = s[3];
  for (int k = 0; k < 6; k++) f.pose[k] = p[k].cast<double>();
  for (int k = 0; k < 2; k++) f.init[k] = j[k].cast<double>();
  return f;
}

// The counterpart of start_Of: evaluations, then the best and progress finds, each list in its
// stored order.
py::tuple start_Tuple(const gs::PlanStart& s) {
  py::list best, progress;
  for (const gs::PlanFind& f : s.best) best.append(find_Tuple(f));
  for (const gs::PlanFind& f : s.progress) progress.append(find_Tuple(f));
  return py::make_tuple(s.evaluations, best, progress);
}

gs::PlanStart start_Of(const py::handle& t) {
  // The outer shape is tested before any element is read, since the borrow below does no type
  // check of its own.
  if (!py::isinstance<py::tuple>(t) || py::len(t) != 3)
    throw py::type_error("plan: a start's result is (evaluations, best, progress)");
  const py::tuple s = py::reinterpret_borrow<py::tuple>(t);
  gs::PlanStart r;
  r.evaluations = s[0].cast<std::uint64_t>();
  for (const py::handle& f : s[1].cast<py::list>()) r.best.push_back(find_Of(f));
  for (const py::handle& f : s[2].cast<py::list>()) r.progress.push_back(find_Of(f));
  return r;
}

std::vector<gs::PlanStart> run_Starts(const gs::PlanOptions& o, int first, int count, int threads) {
  // A negative count would turn into a huge vector size, so it becomes an empty vector. The slots
  // must exist beforehand because run_Plan gets only a raw pointer to them.
  std::vector<gs::PlanStart> out(count > 0 ? count : 0);
  // Other Python threads may run during the computation. No Python object may be touched while
  // this guard lives, which is why the results are plain C++ values here and become tuples in the
  // caller.
  py::gil_scoped_release free;
  gs::run_Plan(o, first, count, threads, out.data());
  return out;
}

// The top grasps as the sweep's columns with rank, evaluations, score and options in
// front, and the trace text.
py::tuple merged(const gs::PlanOptions& o, const std::vector<gs::PlanStart>& starts) {
  std::vector<gs::PlanGrasp> top;
  std::string trace;
  {
    // The block ends the release before the lists below are built, as those need the interpreter
    // lock again.
    py::gil_scoped_release free;
    gs::plan_Merge(o, starts.data(), static_cast<int>(starts.size()), top);
    gs::plan_Trace(o, starts.data(), static_cast<int>(starts.size()), trace);
  }
  std::vector<gs::SweepRow> rows;
  py::list rank, evaluations, score, options;
  // One pass fills the rows and the four lists, so index i means the same grasp in every column.
  for (const gs::PlanGrasp& g : top) {
    rows.push_back(g.row);
    rank.append(g.rank);
    evaluations.append(g.find.evaluation);
    score.append(g.find.score);
    options.append(g.options);
  }
  py::dict d;
  d["rank"] = rank;
  d["evaluations"] = evaluations;
  d["score"] = score;
  d["options"] = options;
  // Added last, so the sweep's columns follow the four above: a Python dict keeps insertion order.
  for (const auto& item : row_Columns(gs::plan_SweepOptions(o), rows)) d[item.first] = item.second;
  return py::make_tuple(d, trace);
}

// All the starts here, then their merge.
py::tuple plan(const py::kwargs& kw) {
  int threads = 0;
  const gs::PlanOptions o = plan_Options(kw, threads);
  return merged(o, run_Starts(o, 0, gs::plan_Starts(o), threads));
}

// Starts first .. first+count-1, each as a tuple.
py::list plan_Starts(int first, int count, const py::kwargs& kw) {
  int threads = 0;
  const gs::PlanOptions o = plan_Options(kw, threads);
  const int n = gs::plan_Starts(o);
  // Comparing count with n - first avoids adding two large numbers. With n = 8, first = 6 and
  // count = 3, 3 exceeds 2 and the call fails; first = 8 with count 0 passes and gives an empty
  // list.
  if (first < 0 || count < 0 || first > n || count > n - first)
    fail("plan: starts " + std::to_string(first) + " .. " + std::to_string(first + count - 1) +
         " are not within the " + std::to_string(n) + " starts");
  py::list out;
  for (const gs::PlanStart& s : run_Starts(o, first, count, threads)) out.append(start_Tuple(s));
  return out;
}

// Builds the options anew from its own keywords, so the caller passes the same arguments as for
// the starts, with the results in start order. The length check requires one result for each start
// of the plan.
py::tuple plan_Merge(const py::list& starts, const py::kwargs& kw) {
  int threads = 0;
  const gs::PlanOptions o = plan_Options(kw, threads);
  if (static_cast<int>(py::len(starts)) != gs::plan_Starts(o))
    fail("plan: " + std::to_string(py::len(starts)) + " start results for " +
         std::to_string(gs::plan_Starts(o)) + " starts");
  std::vector<gs::PlanStart> s;
  for (const py::handle& t : starts) s.push_back(start_Of(t));
  return merged(o, s);
}

// Goes through the full option parsing, so a bad argument is reported here before any start is
// run.
int plan_Count(const py::kwargs& kw) {
  int threads = 0;
  return gs::plan_Starts(plan_Options(kw, threads));
}

}  // namespace

void bind_Plan(py::module_& m) {
  m.def("_plan", &plan, "(columns, trace) of the plan of these arguments (see graspsim.plan)");
  m.def("_plan_starts", &plan_Starts, py::arg("first"), py::arg("count"),
        "The results of starts first .. first+count-1 of the plan, as tuples");
  m.def("_plan_merge", &plan_Merge, py::arg("results"),
        "(columns, trace) of the plan from the results of all its starts, in start order");
  m.def("_plan_count", &plan_Count, "Starts of the plan of these arguments, checked");
}

}  // namespace gspy

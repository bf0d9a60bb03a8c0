// Pieces of the extension module graspsim._graspsim, one file each:
//   result.cpp  a grasp's outcome and its Python classes Result and Quality
//   sweep.cpp   a sweep's rows as NumPy columns
//   plan.cpp    a plan's starts and their merge
//   module.cpp  the functions grasp, replay and sweep and their argument checks
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "run/document.h"
#include "geom/geom.h"
#include "quality/quality.h"
#include "run/scene.h"
#include "run/sweep.h"

namespace gspy {

namespace py = pybind11;

// The model's state after one run, as the batch document carries it: a copy, so that a
// result outlives the next run.
using Outcome = gs::GraspResult;

// compute_Grasp on this thread's model with its console discarded; the caller may have
// released the interpreter lock. Memory overflow, the model's one fatal end, throws
// std::bad_alloc (MemoryError in Python).
Outcome run_Grasp(const gs::GraspRequest& req);

// A tool's message "--cone-edges: ..." as Python names the argument: "cone_edges: ...".
std::string python_Message(const std::string& tool_message);

void bind_Result(py::module_& m);
void bind_Plan(py::module_& m);  // plan.cpp: the plan's starts and their merge

// Argument checks of module.cpp, worded as the tools word them (ValueError, TypeError).
constexpr int kThreadsMax = 1024;  // as the tools' --threads
[[noreturn]] void fail(const std::string& msg);
std::string shown(const py::handle& v);  // a value in a message
double real(const py::handle& v, const char* name);
long long whole(const py::handle& v, const char* name);
int hand_Of(const py::handle& v, const char* name);
int work_Of(const py::handle& v, const char* name);  // by name or 1..5
// mesh= and scale=: the mesh read once and kept for the module's life; nullptr for None.
const gs::MeshWork* mesh_Of(const py::handle& path, const py::handle& scale);
int edges_Of(const py::handle& v);

// The rows of a sweep (its scenes first .. first+count-1 of the shard) as a dict of NumPy
// arrays named as the sweep tool's CSV columns. Runs with the interpreter lock released;
// Ctrl-C stops it.
py::dict sweep_Columns(const gs::SweepOptions& o, int threads, std::uint64_t first = 0,
                       std::uint64_t count = ~std::uint64_t{0});
// Rows already computed, as the same columns.
py::dict row_Columns(const gs::SweepOptions& o, const std::vector<gs::SweepRow>& rows);

}  // namespace gspy

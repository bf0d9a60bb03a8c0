/*
 * Runs a grasp computation and presents its outcome to Python through two read-only classes, one
 * for the whole result and one for the grasp quality. run_Grasp produces the outcome; the small
 * converters in the middle turn its vectors, matrices, flag characters and steps into NumPy
 * arrays, strings and lists when a property is read. The per-step properties walk the same step
 * list in the same order, so row i of one belongs with row i of another. bind_Result has to run
 * before an outcome can be handed to Python, because pybind11 converts only registered classes.
 */
#include <pybind11/numpy.h>

#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "app/model_state.h"
#include "base/console.h"
#include "binding.h"
#include "work/work.h"

namespace gspy {

Outcome run_Grasp(const gs::GraspRequest& req) {
  // Set before the computation starts, so that the null stream is in place for the whole run.
  gs::set_ConsoleStream(nullptr);
  gs::GraspResult g;
  gs::compute_Grasp(req, g);
  // An exit with a nonzero status leaves no usable result and is raised as std::bad_alloc, which
  // pybind11 turns into Python's MemoryError. An exit with status 0 still returns the outcome.
  if (g.exited && g.exit_status != 0) throw std::bad_alloc();
  return g;
}

// Rewrites a leading command-line option as a Python keyword: "--cone-edges: -1" becomes
// "cone_edges: -1". A message that does not begin with two hyphens is returned unchanged.
std::string python_Message(const std::string& tool_message) {
  if (tool_message.compare(0, 2, "--") != 0) return tool_message;
  std::string s = tool_message.substr(2);
  const size_t colon = s.find(':');
  // Only hyphens before the first colon are replaced, so minus signs in the text after it survive.
  // Without a colon, find gives npos and the size test ends the loop, so the entire text is
  // converted.
  for (size_t i = 0; i < colon && i < s.size(); i++)
    if (s[i] == '-') s[i] = '_';
  return s;
}

namespace {

// ---- NumPy views of the outcome (copies: a result outlives the next run)

py::array_t<double> vec_Array(const gs::Vec3& v) {
  // The array owns its memory, so Python code may change it without touching the stored outcome.
  py::array_t<double> a(3);
  double* p = a.mutable_data();
  p[0] = v.x, p[1] = v.y, p[2] = v.z;
  return a;
}

// A new array_t is row-major, so M.m[1][2] goes to p[5] and Python reads it as [1, 2].
py::array_t<double> mat_Array(const gs::Mat3& M) {
  py::array_t<double> a({3, 3});
  double* p = a.mutable_data();
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) p[3 * i + j] = M.m[i][j];
  return a;
}

// Taking the table by reference to a 4 by 4 array lets the compiler reject other sizes. The unused
// slot 0 is copied too, so Python indexes with the same n and m as the C++ code: t[2][3] lands in
// p[11].
py::array_t<double> table_Array(const double (&t)[4][4]) {
  py::array_t<double> a({4, 4});
  double* p = a.mutable_data();
  for (int n = 0; n < 4; n++)
    for (int m = 0; m < 4; m++) p[4 * n + m] = t[n][m];
  return a;
}

// One row of three numbers for each step, with get choosing the vector. Without steps the shape is
// (0, 3), so code that takes columns still works.
template <class Get>
py::array_t<double> step_Vecs(const Outcome& o, Get get) {
  const py::ssize_t k = static_cast<py::ssize_t>(o.steps.size());
  py::array_t<double> a({k, py::ssize_t(3)});
  double* p = a.mutable_data();
  for (const gs::GraspStep& s : o.steps) {
    // get may return a temporary, as the lambdas below do; binding it to a const reference keeps
    // it alive until the end of the iteration.
    const gs::Vec3& v = get(s);
    *p++ = v.x, *p++ = v.y, *p++ = v.z;
  }
  return a;
}

// T sets the array's element type and is named by the caller, since it cannot be deduced from the
// arguments; get's value is converted to it.
template <class T, class Get>
py::array_t<T> step_Numbers(const Outcome& o, Get get) {
  py::array_t<T> a(static_cast<py::ssize_t>(o.steps.size()));
  T* p = a.mutable_data();
  for (const gs::GraspStep& s : o.steps) *p++ = get(s);
  return a;
}

// A flag character as the document writes it: one character, "" for none.
py::str chr_Str(char c) {
  // The zero character needs its own case: std::string(1, c) would otherwise make a string of
  // length one holding a NUL, not an empty one.
  return c ? py::str(std::string(1, c)) : py::str("");
}

template <class Get>
py::list step_Chars(const Outcome& o, Get get) {
  py::list l;
  for (const gs::GraspStep& s : o.steps) l.append(chr_Str(get(s)));
  return l;
}

// The first two entries are character codes and become one-character strings; the last two stay
// numbers.
py::tuple contact_Pair(const gs::GraspStep& s) {
  return py::make_tuple(chr_Str(static_cast<char>(s.ContPair[0])),
                        chr_Str(static_cast<char>(s.ContPair[1])), s.ContPair[2], s.ContPair[3]);
}

// ---- the batch document as Python values

// True held, False not held, None not decided (a numerical failure is never a no).
py::object verdict(const gs::GraspQuality& q) {
  // None is false in a Python condition just as False is, so callers who need to tell undecided
  // from not held have to test for None. Both branches are wrapped as py::object because the
  // conditional needs one common type.
  return q.decided ? py::object(py::bool_(q.force_closure)) : py::object(py::none());
}

py::object reason(const gs::GraspQuality& q) {
  // A null pointer stands for no reason; building a py::str from it is avoided.
  return q.reason ? py::object(py::str(q.reason)) : py::object(py::none());
}

// The batch tool's own document, read back as Python values (its numbers round-trip).
py::object document(const Outcome& o) {
  // The ordered JSON type keeps the fields in the order they were written, and json.loads carries
  // that order into the Python dict. Going through text also gives the caller plain values
  // independent of the outcome.
  const nlohmann::ordered_json doc = gs::document_Json(o);
  return py::module_::import("json").attr("loads")(doc.dump());
}

}  // namespace

void bind_Result(py::module_& m) {
  py::class_<gs::GraspQuality>(m, "Quality", "Grasp quality of the contacts of one grasp")
      .def_readonly("contacts", &gs::GraspQuality::contacts, "contacts evaluated")
      .def_readonly("mu", &gs::GraspQuality::mu, "friction coefficient used")
      .def_readonly("cone_edges", &gs::GraspQuality::cone_edges, "edges per friction cone")
      .def_property_readonly("force_closure", &verdict,
                             "True held, False not held, None undecided (see reason)")
      .def_readonly("epsilon", &gs::GraspQuality::epsilon,
                    "largest ball about the origin inside the wrench hull; 0 without closure")
      .def_property_readonly(
          "volume",
          [](const gs::GraspQuality& q) {
            // The flag decides, not the number, so a volume that was not computed shows as None
            // and cannot be mistaken for a real value.
            return q.has_volume ? py::object(py::float_(q.volume)) : py::object(py::none());
          },
          "wrench hull volume when asked for (volume=True), else None")
      .def_property_readonly(
          "volume_reason",
          [](const gs::GraspQuality& q) {
            return q.volume_reason ? py::object(py::str(q.volume_reason)) : py::object(py::none());
          },
          "why an asked-for volume is missing, else None")
      .def_property_readonly("reason", &reason, "why closure is not True; None when it is")
      .def_property_readonly(
          "point", [](const gs::GraspQuality& q) { return vec_Array(q.point); },
          "reference point of the torques, base frame (mm)")
      .def_readonly("length", &gs::GraspQuality::length, "length dividing the torques (mm)")
      .def("__repr__", [](const gs::GraspQuality& q) {
        // The same three states as the force_closure property; decided is tested first, because
        // force_closure has no meaning without it.
        std::string fc = !q.decided ? "None" : q.force_closure ? "True" : "False";
        // The fixed text takes 52 characters and the three values at most 29 more, so 160 leaves
        // ample room, and snprintf limits the write to the buffer in any case.
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "<graspsim.Quality force_closure=%s epsilon=%.6g contacts=%d>", fc.c_str(),
                      q.epsilon, q.contacts);
        return std::string(buf);
      });

  using O = Outcome;
  using S = gs::GraspStep;
  // The properties are read-only and those returning arrays, lists or dicts build a new one at
  // each access, so a caller reading one in a loop does better to keep it in a variable. The
  // quality property copies the stored quality into a new Python object, but only if quality_done
  // is set.
  py::class_<Outcome>(m, "Result",
                      "The model after a grasp: the batch document's fields, steps as arrays "
                      "with one row per computing step")
      .def_property_readonly("HandType", [](const O& o) { return chr_Str(o.HandType); })
      .def_property_readonly("WORK1", [](const O& o) { return chr_Str(o.WORK1); })
      .def_readonly("work", &O::work)
      .def_property_readonly(
          "mesh",
          [](const O& o) -> py::object {
            // The flag is tested first so that a result without a mesh gives None, not a dict of
            // unset fields. The lambda names py::object as its return type because the two paths
            // return different types.
            if (!o.mesh.on) return py::none();
            py::dict d;
            d["path"] = o.mesh.path;
            d["scale"] = o.mesh.scale;
            d["triangles"] = o.mesh.triangles;
            d["vertices"] = o.mesh.vertices;
            d["sha256"] = o.mesh.sha256;
            d["centroid"] = vec_Array(o.mesh.centroid);
            return std::move(d);
          },
          "the mesh given (path, scale, triangles, vertices, sha256, centroid), None without")
      .def_property_readonly(
          "rwG", [](const O& o) { return vec_Array(o.rwG); }, "work origin, base frame (mm)")
      .def_property_readonly(
          "EwG", [](const O& o) { return mat_Array(o.EwG); },
          "work attitude: columns are the work axes in the base frame")
      .def_property_readonly(
          "dimensions",
          [](const O& o) {
            py::dict d;
            // The counter runs on across the works and is not reset, as dims holds their sizes in
            // one flat sequence. If work 1 had three sizes, the first size of work 2 would be read
            // from dims[3]. The order of this loop therefore has to match the order in dims.
            int i = 0;
            for (char w = '1'; w <= '4'; w++)
              for (int k = 0; k < gs::WorkSizeCount(w); k++)
                d[gs::WorkSizeName(w, k)] = o.dims[i++];
            return d;
          },
          "every work's dimensions (mm), as the document's \"dimensions\"")
      .def_property_readonly("sgnCAL", [](const O& o) { return chr_Str(o.sgnCAL); })
      .def_property_readonly("sgnCALEnd", [](const O& o) { return chr_Str(o.sgnCALEnd); })
      .def_property_readonly("sgnInter0", [](const O& o) { return chr_Str(o.sgnInter0); })
      .def_readonly("palm_overlap", &O::palm_overlap, "the work bites into the palm")
      .def_readonly("hand_overlap", &O::hand_overlap,
                    "the work overlaps a finger of the hand at its initial angles")
      .def_readonly("nFIN", &O::nFIN)
      .def_readonly("mFIN", &O::mFIN)
      .def_readonly("cntCONTACT", &O::cntCONTACT)
      .def_property_readonly(
          "qq0", [](const O& o) { return table_Array(o.qq0); },
          "initial joint angles [n][m] (rad), slot 0 unused")
      .def_property_readonly(
          "qqf", [](const O& o) { return table_Array(o.qqf); },
          "final joint angles [n][m] (rad), slot 0 unused")
      .def_property_readonly(
          "fingers",
          [](const O& o) {
            py::list l;
            for (int n = 1; n <= 3; n++) {
              // The rows are the indices 0 to NJ[n] + 1, hence NJ[n] + 2 of them: a finger with
              // two joints gives four rows, the base, two joints and the tip. Each finger has its
              // own array because the number of joints may differ.
              py::array_t<double> a({py::ssize_t(o.NJ[n] + 2), py::ssize_t(3)});
              double* p = a.mutable_data();
              for (int k = 0; k <= o.NJ[n] + 1; k++)
                *p++ = o.J[n][k].x, *p++ = o.J[n][k].y, *p++ = o.J[n][k].z;
              l.append(a);
            }
            return l;
          },
          "for fingers 1..3: base, joints and fingertip at qqf, base frame (mm)")
      .def_property_readonly(
          "n", [](const O& o) { return step_Numbers<int>(o, [](const S& s) { return s.n; }); },
          "finger of each step")
      .def_property_readonly(
          "m", [](const O& o) { return step_Numbers<int>(o, [](const S& s) { return s.m; }); },
          "link of each step")
      .def_property_readonly(
          "sgnLT", [](const O& o) { return step_Chars(o, [](const S& s) { return s.sgnLT; }); },
          "'L' link body or 'T' fingertip, each step")
      .def_property_readonly(
          "q0", [](const O& o) { return step_Numbers<double>(o, [](const S& s) { return s.q0; }); },
          "the link's angle before each step (rad)")
      .def_property_readonly(
          "sol", [](const O& o) { return step_Numbers<int>(o, [](const S& s) { return s.sol; }); },
          "result code of each step: 0 none, 1 contact, 2.. beyond the link")
      .def_property_readonly(
          "qc",
          [](const O& o) {
            // Where sol is 0 the step has no resulting angle, so NaN is put in place of the stored
            // qc. The array keeps one entry per step and stays aligned with the others.
            return step_Numbers<double>(
                o, [](const S& s) { return s.sol == 0 ? std::nan("") : s.qc; });
          },
          "the link's angle after each step (rad); NaN where sol is 0")
      .def_property_readonly(
          "JM", [](const O& o) { return step_Vecs(o, [](const S& s) { return s.JM; }); },
          "origin of each step's link frame, base frame (mm)")
      .def_property_readonly(
          "Efm",
          [](const O& o) {
            const py::ssize_t k = static_cast<py::ssize_t>(o.steps.size());
            // Step first, then row and column: each step takes nine consecutive numbers, so
            // element [1, 0, 2] is at offset 9 + 2 = 11.
            py::array_t<double> a({k, py::ssize_t(3), py::ssize_t(3)});
            double* p = a.mutable_data();
            for (const S& s : o.steps)
              for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++) *p++ = s.Efm.m[i][j];
            return a;
          },
          "attitude of each step's link frame")
      .def_property_readonly(
          "RC", [](const O& o) { return step_Vecs(o, [](const S& s) { return s.RC; }); },
          "contact point, link frame of the step (mm)")
      .def_property_readonly(
          "NF", [](const O& o) { return step_Vecs(o, [](const S& s) { return s.NF; }); },
          "finger normal, link frame of the step")
      .def_property_readonly(
          "NW", [](const O& o) { return step_Vecs(o, [](const S& s) { return s.NW; }); },
          "work normal, link frame of the step")
      .def_property_readonly(
          "CPNTA", [](const O& o) { return step_Vecs(o, [](const S& s) { return s.CPNTA; }); },
          "contact point, base frame (mm)")
      .def_property_readonly(
          "NWA", [](const O& o) { return step_Vecs(o, [](const S& s) { return s.NWA; }); },
          "work normal at the contact, base frame")
      .def_property_readonly(
          "sgnCONTDraw",
          [](const O& o) { return step_Chars(o, [](const S& s) { return s.sgnCONTDraw; }); },
          "'y' the contact is drawn, 'n' not, each step")
      .def_property_readonly(
          "ContPair",
          [](const O& o) {
            // A list of tuples rather than an array, since each entry mixes strings and numbers.
            py::list l;
            for (const S& s : o.steps) l.append(contact_Pair(s));
            return l;
          },
          "finger element, work element and their indices, each step")
      .def_property_readonly(
          "CShape", [](const O& o) { return step_Chars(o, [](const S& s) { return s.CShape; }); },
          "shape of the touched work element, each step")
      .def_property_readonly(
          "start_overlap",
          [](const O& o) {
            // The explicit bool gives a NumPy boolean array, which can serve directly as a mask on
            // the other per-step arrays.
            return step_Numbers<bool>(o, [](const S& s) { return s.start_overlap; });
          },
          "the step's finger element already lay in the work at its start angle, each step")
      .def_readonly("ended_by_escape", &O::ended_by_escape,
                    "ESC in view mode ended the keystrokes early")
      .def_property_readonly(
          "quality",
          [](const O& o) { return o.quality_done ? py::cast(o.quality) : py::object(py::none()); },
          "the grasp quality, or None when it was not asked for")
      .def("document", &document, "the batch tool's JSON document as Python values")
      .def("__repr__", [](const O& o) {
        return "<graspsim.Result hand " + std::string(1, o.HandType) + " work " + o.work +
               " contacts " + std::to_string(o.cntCONTACT) + " steps " +
               std::to_string(o.steps.size()) + ">";
      });
}

}  // namespace gspy

/*
 * Runs a grasp request through compute_Grasp and turns the result into a JSON document or a plain
 * text summary. Both forms read the finished GraspResult alone, so either can be made from the
 * same result in any order. They share one convention: a value that was not settled is marked as
 * such, with null or a word, and not passed off as a number or a "no". The quality part has its
 * own pair of writers, which the two main ones call only when quality_done is set.
 */
#include "run/document.h"
#include "work/work.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace gs {

using json = nlohmann::ordered_json;

namespace {
json vec(const gs::Vec3& v) {
  return json::array({v.x, v.y, v.z});
}

json mat(const gs::Mat3& A) {
  json rows = json::array();
  for (int i = 0; i < 3; i++) rows.push_back(json::array({A.m[i][0], A.m[i][1], A.m[i][2]}));
  return rows;
}

// A zero character means "not set" and becomes an empty string; otherwise the document would hold
// a string with a NUL in it.
json chr(char c) {
  return c ? std::string(1, c) : std::string();
}

// Row 0 and column 0 are written too, so a reader can use the same indices n and m, from 1, as the
// code does.
json table(const double (&t)[4][4]) {
  json rows = json::array();
  for (int n = 0; n < 4; n++) rows.push_back(json::array({t[n][0], t[n][1], t[n][2], t[n][3]}));
  return rows;
}
}  // namespace

GraspResult replay(const gs::GraspRequest& req) {
  // Each call fills a fresh result, so nothing of an earlier one is carried over in it.
  GraspResult g;
  gs::compute_Grasp(req, g);
  return g;
}

GraspResult replay(const std::string& keys) {
  // Everything except the keys keeps the defaults of GraspRequest.
  gs::GraspRequest req;
  req.keys = keys;
  return replay(req);
}

json document_Json(const GraspResult& m) {
  // ordered_json keeps the order of insertion, so the order of these statements is the order of
  // the output.
  json doc;
  doc["version"] = 1;
  doc["HandType"] = chr(m.HandType);
  doc["WORK1"] = chr(m.WORK1);
  doc["work"] = m.work;
  // The key is absent, not null, when the work is not a mesh.
  if (m.mesh.on) {
    doc["mesh"] = {{"path", m.mesh.path},           {"scale", m.mesh.scale},
                   {"triangles", m.mesh.triangles}, {"vertices", m.mesh.vertices},
                   {"sha256", m.mesh.sha256},       {"centroid", vec(m.mesh.centroid)}};
  }
  doc["rwG"] = vec(m.rwG);
  doc["EwG"] = mat(m.EwG);
  json dims;
  // dims is one flat list: the sizes of work '1', then those of '2', and so on. d therefore runs
  // on across the types: if '1' had one size, the first of '2' would be dims[1]. All are written,
  // whichever work is selected, and their names must differ or one would overwrite another.
  int d = 0;
  for (char w = '1'; w <= '4'; w++)
    for (int k = 0; k < gs::WorkSizeCount(w); k++) dims[gs::WorkSizeName(w, k)] = m.dims[d++];
  doc["dimensions"] = dims;
  doc["sgnCAL"] = chr(m.sgnCAL);
  doc["sgnCALEnd"] = chr(m.sgnCALEnd);
  doc["sgnInter0"] = chr(m.sgnInter0);
  doc["palm_overlap"] = m.palm_overlap;
  doc["hand_overlap"] = m.hand_overlap;
  doc["nFIN"] = m.nFIN;
  doc["mFIN"] = m.mFIN;
  doc["cntCONTACT"] = m.cntCONTACT;
  doc["qq0"] = table(m.qq0);
  doc["qqf"] = table(m.qqf);

  json fingers = json::array();
  for (int n = 1; n <= 3; n++) {
    json J = json::array();
    // The bound is inclusive and one past the joints: two joints give four points, J[0] to J[3],
    // from the base to the fingertip.
    for (int k = 0; k <= m.NJ[n] + 1; k++) J.push_back(vec(m.J[n][k]));
    fingers.push_back({{"n", n}, {"J", J}});
  }
  doc["fingers"] = fingers;

  // Starting from array() makes a run without steps give [] and not null.
  json steps = json::array();
  for (size_t i = 0; i < m.steps.size(); i++) {
    const StepRecord& s = m.steps[i];
    json st;
    st["n"] = s.n;
    st["m"] = s.m;
    st["sgnLT"] = chr(s.sgnLT);
    st["q0"] = s.q0;
    st["sol"] = s.sol;
    // sol 0 means no contact angle was found, so qc is null; the remaining fields are still
    // written as the record holds them.
    st["qc"] = s.sol == 0 ? json(nullptr) : json(s.qc);
    st["JM"] = vec(s.JM);
    st["Efm"] = mat(s.Efm);
    st["RC"] = vec(s.RC);
    st["NF"] = vec(s.NF);
    st["NW"] = vec(s.NW);
    st["CPNTA"] = vec(s.CPNTA);
    st["NWA"] = vec(s.NWA);
    st["sgnCONTDraw"] = chr(s.sgnCONTDraw);
    // The first two entries are character codes kept as numbers, the last two plain numbers.
    st["ContPair"] =
        json::array({chr(static_cast<char>(s.ContPair[0])), chr(static_cast<char>(s.ContPair[1])),
                     s.ContPair[2], s.ContPair[3]});
    st["CShape"] = chr(s.CShape);
    if (s.start_overlap) st["start_overlap"] = true;
    // mesh_elements runs parallel to steps but may be shorter or empty, hence the bound check
    // before the index. A kind of zero means that the step has no element.
    if (i < m.mesh_elements.size() && m.mesh_elements[i].kind) {
      const MeshElement& e = m.mesh_elements[i];
      json el = {{"kind", chr(e.kind)}, {"index", e.index}};
      // An edge also names its two end vertices; other kinds are given by index alone.
      if (e.kind == 'E') el["vertices"] = json::array({e.v[0], e.v[1]});
      st["mesh_element"] = el;
    }
    steps.push_back(st);
  }
  doc["steps"] = steps;
  doc["ended_by_escape"] = m.ended_by_escape;
  if (m.quality_done) add_QualityJson(doc, m.quality);
  return doc;
}

namespace {
std::string fmt(const char* f, double a) {
  // f must take exactly one double. snprintf cuts whatever exceeds 63 characters, so an extreme
  // value is shortened and never overruns buf.
  char buf[64];
  std::snprintf(buf, sizeof buf, f, a);
  return buf;
}

std::string v3(const gs::Vec3& v) {
  return "(" + fmt("%.4f", v.x) + ", " + fmt("%.4f", v.y) + ", " + fmt("%.4f", v.z) + ")";
}
}  // namespace

std::string state_Text(const GraspResult& r) {
  std::ostringstream o;
  o << "hand " << r.HandType << "  work " << r.work << "  mode " << r.sgnCAL << "  end "
    << r.sgnCALEnd << "  inter " << r.sgnInter0 << "\n";
  if (r.palm_overlap) o << "scene: the work bites into the palm\n";
  if (r.hand_overlap) o << "scene: the work overlaps the open hand\n";
  o << "rwG " << v3(r.rwG) << "\n";
  o << "step (nFIN, mFIN) = (" << r.nFIN << ", " << r.mFIN << ")  contacts " << r.cntCONTACT
    << "\n";
  for (int n = 1; n <= 3; n++) {
    o << "qqf[" << n << "] =";
    // Only the real joints are listed, unlike the JSON table with its unused row and column.
    for (int m = 1; m <= r.NJ[n]; m++) o << " " << fmt("%.6f", r.qqf[n][m]);
    o << "\n";
  }
  for (const StepRecord& s : r.steps) {
    o << "step [" << s.n << " " << s.m << "] " << (s.sgnLT ? s.sgnLT : '-') << "  sol " << s.sol;
    // The same rule as in the JSON: without a solution there is no angle or contact to show.
    if (s.sol != 0) {
      o << "  qc " << fmt("%.6f", s.qc) << "  CPNTA " << v3(s.CPNTA) << "  NWA " << v3(s.NWA)
        << "  draw " << s.sgnCONTDraw;
    }
    if (s.start_overlap) o << "  start overlap";
    o << "\n";
  }
  if (r.ended_by_escape)
    o << "ended by ESC in view mode after key " << r.keys_done << " of " << r.keys_total << "\n";
  if (r.quality_done) o << quality_Text(r.quality);
  return o.str();
}

void add_QualityJson(json& doc, const gs::GraspQuality& q) {
  json o;
  o["contacts"] = q.contacts;
  o["mu"] = q.mu;
  o["cone_edges"] = q.cone_edges;
  // Three outcomes: true, false, or null when the numbers did not settle it. Writing force_closure
  // directly would turn "undecided" into false.
  o["force_closure"] = q.decided ? json(q.force_closure) : json(nullptr);
  o["epsilon"] = q.epsilon;
  o["volume"] = q.has_volume ? json(q.volume) : json(nullptr);
  // The pointer is tested first because a string cannot be built from a null one.
  o["reason"] = q.reason ? json(q.reason) : json(nullptr);
  if (q.volume_reason) o["volume_reason"] = q.volume_reason;
  // The result is added to the caller's document as three top-level keys; any already there under
  // those names are replaced.
  doc["quality"] = o;
  doc["quality_point"] = vec(q.point);
  doc["quality_length"] = q.length;
}

std::string quality_Text(const gs::GraspQuality& q) {
  std::ostringstream o;
  o << "quality: contacts " << q.contacts << "  mu " << fmt("%g", q.mu) << "  cone edges "
    << q.cone_edges << "\n";
  // decided is tested first, since force_closure is also false when nothing was settled.
  o << "quality: force closure " << (!q.decided ? "undecided" : q.force_closure ? "yes" : "no");
  if (q.reason) o << " (" << q.reason << ")";
  o << "  epsilon " << fmt("%.6g", q.epsilon);
  if (q.has_volume) o << "  volume " << fmt("%.6g", q.volume);
  if (q.volume_reason) o << "  volume unknown (" << q.volume_reason << ")";
  o << "\n";
  o << "quality: point " << v3(q.point) << "  length " << fmt("%.4f", q.length) << "\n";
  return o.str();
}

}  // namespace gs

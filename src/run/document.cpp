#include "run/document.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/model_state.h"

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

json chr(char c) {
  return c ? std::string(1, c) : std::string();
}

json table(const double (&t)[4][4]) {
  json rows = json::array();
  for (int n = 0; n < 4; n++) rows.push_back(json::array({t[n][0], t[n][1], t[n][2], t[n][3]}));
  return rows;
}
}  // namespace

ReplayResult replay(const gs::GraspRequest& req) {
  gs::GraspResult g;
  gs::compute_Grasp(req, g);
  ReplayResult run;
  run.steps = std::move(g.steps);
  run.exited = g.exited;
  run.status = g.exit_status;
  run.ended_by_escape = g.exited && g.exit_status == 0;
  run.keys_done = g.keys_done;
  run.keys_total = req.keys.size();
  run.quality_done = g.quality_done;
  run.quality = g.quality;
  return run;
}

ReplayResult replay(const std::string& keys) {
  gs::GraspRequest req;
  req.keys = keys;
  return replay(req);
}

ModelState capture_Model() {
  ModelState m;
  m.HandType = gs::Sel.HandType;
  m.WORK1 = gs::Work.WORK1;
  m.work = gs::Work.work;
  m.rwG = gs::Work.rwG;
  m.EwG = gs::Work.EwG;
  int d = 0;
  for (char w = '1'; w <= '4'; w++) {
    double size[3];
    gs::WorkSizeOf(w, size);
    for (int k = 0; k < gs::WorkSizeCount(w); k++) m.dims[d++] = size[k];
  }
  m.sgnCAL = gs::Mode.sgnCAL;
  m.sgnCALEnd = gs::Mode.sgnCALEnd;
  m.sgnInter0 = gs::Mode.sgnInter0;
  m.nFIN = gs::Mode.nFIN;
  m.mFIN = gs::Mode.mFIN;
  m.cntCONTACT = gs::Mode.cntCONTACT;
  for (int n = 0; n < 4; n++)
    for (int k = 0; k < 4; k++) {
      m.qq0[n][k] = gs::Ang.qq0[n][k];
      m.qqf[n][k] = gs::Ang.qqf[n][k];
    }
  for (int n = 1; n <= 3; n++) {
    gs::FinPoseF(n);
    m.NJ[n] = gs::Hand.NJ[n];
    for (int k = 0; k <= m.NJ[n] + 1; k++) m.J[n][k] = gs::Pose.J[k];
  }
  return m;
}

json document_Json(const ModelState& m, const std::vector<StepRecord>& steps_run,
                   bool ended_by_escape) {
  json doc;
  doc["version"] = 1;
  doc["HandType"] = chr(m.HandType);
  doc["WORK1"] = chr(m.WORK1);
  doc["work"] = m.work;
  doc["rwG"] = vec(m.rwG);
  doc["EwG"] = mat(m.EwG);
  json dims;
  int d = 0;
  for (char w = '1'; w <= '4'; w++)
    for (int k = 0; k < gs::WorkSizeCount(w); k++) dims[gs::WorkSizeName(w, k)] = m.dims[d++];
  doc["dimensions"] = dims;
  doc["sgnCAL"] = chr(m.sgnCAL);
  doc["sgnCALEnd"] = chr(m.sgnCALEnd);
  doc["sgnInter0"] = chr(m.sgnInter0);
  doc["nFIN"] = m.nFIN;
  doc["mFIN"] = m.mFIN;
  doc["cntCONTACT"] = m.cntCONTACT;
  doc["qq0"] = table(m.qq0);
  doc["qqf"] = table(m.qqf);

  json fingers = json::array();
  for (int n = 1; n <= 3; n++) {
    json J = json::array();
    for (int k = 0; k <= m.NJ[n] + 1; k++) J.push_back(vec(m.J[n][k]));
    fingers.push_back({{"n", n}, {"J", J}});
  }
  doc["fingers"] = fingers;

  json steps = json::array();
  for (const StepRecord& s : steps_run) {
    json st;
    st["n"] = s.n;
    st["m"] = s.m;
    st["sgnLT"] = chr(s.sgnLT);
    st["q0"] = s.q0;
    st["sol"] = s.sol;
    st["qc"] = s.sol == 0 ? json(nullptr) : json(s.qc);
    st["JM"] = vec(s.JM);
    st["Efm"] = mat(s.Efm);
    st["RC"] = vec(s.RC);
    st["NF"] = vec(s.NF);
    st["NW"] = vec(s.NW);
    st["CPNTA"] = vec(s.CPNTA);
    st["NWA"] = vec(s.NWA);
    st["sgnCONTDraw"] = chr(s.sgnCONTDraw);
    st["ContPair"] =
        json::array({chr(static_cast<char>(s.ContPair[0])), chr(static_cast<char>(s.ContPair[1])),
                     s.ContPair[2], s.ContPair[3]});
    st["CShape"] = chr(s.CShape);
    if (s.start_overlap) st["start_overlap"] = true;
    steps.push_back(st);
  }
  doc["steps"] = steps;
  doc["ended_by_escape"] = ended_by_escape;
  return doc;
}

json state_Json(const ReplayResult& r) {
  return document_Json(capture_Model(), r.steps, r.ended_by_escape);
}

namespace {
std::string fmt(const char* f, double a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, a);
  return buf;
}

std::string v3(const gs::Vec3& v) {
  return "(" + fmt("%.4f", v.x) + ", " + fmt("%.4f", v.y) + ", " + fmt("%.4f", v.z) + ")";
}
}  // namespace

std::string state_Text(const ReplayResult& r) {
  std::ostringstream o;
  o << "hand " << gs::Sel.HandType << "  work " << gs::Work.work << "  mode " << gs::Mode.sgnCAL
    << "  end " << gs::Mode.sgnCALEnd << "  inter " << gs::Mode.sgnInter0 << "\n";
  o << "rwG " << v3(gs::Work.rwG) << "\n";
  o << "step (nFIN, mFIN) = (" << gs::Mode.nFIN << ", " << gs::Mode.mFIN << ")  contacts "
    << gs::Mode.cntCONTACT << "\n";
  for (int n = 1; n <= 3; n++) {
    o << "qqf[" << n << "] =";
    for (int m = 1; m <= gs::Hand.NJ[n]; m++) o << " " << fmt("%.6f", gs::Ang.qqf[n][m]);
    o << "\n";
  }
  for (const StepRecord& s : r.steps) {
    o << "step [" << s.n << " " << s.m << "] " << (s.sgnLT ? s.sgnLT : '-') << "  sol " << s.sol;
    if (s.sol != 0) {
      o << "  qc " << fmt("%.6f", s.qc) << "  CPNTA " << v3(s.CPNTA) << "  NWA " << v3(s.NWA)
        << "  draw " << s.sgnCONTDraw;
    }
    if (s.start_overlap) o << "  start overlap";
    o << "\n";
  }
  if (r.ended_by_escape)
    o << "ended by ESC in view mode after key " << r.keys_done << " of " << r.keys_total << "\n";
  return o.str();
}

void add_QualityJson(json& doc, const gs::GraspQuality& q) {
  json o;
  o["contacts"] = q.contacts;
  o["mu"] = q.mu;
  o["cone_edges"] = q.cone_edges;
  o["force_closure"] = q.decided ? json(q.force_closure) : json(nullptr);
  o["epsilon"] = q.epsilon;
  o["volume"] = q.has_volume ? json(q.volume) : json(nullptr);
  o["reason"] = q.reason ? json(q.reason) : json(nullptr);
  if (q.volume_reason) o["volume_reason"] = q.volume_reason;
  doc["quality"] = o;
  doc["quality_point"] = vec(q.point);
  doc["quality_length"] = q.length;
}

std::string quality_Text(const gs::GraspQuality& q) {
  std::ostringstream o;
  o << "quality: contacts " << q.contacts << "  mu " << fmt("%g", q.mu) << "  cone edges "
    << q.cone_edges << "\n";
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

/*
 * Decodes a key string, feeds it to the model one key at a time, and reports the result as JSON or
 * text. While keys run, hooks called by the model append a record for each step to the current
 * ReplayResult. The end state itself stays in the gs globals, and the report functions combine
 * those globals with the recorded steps. A report therefore has to be made after its own replay
 * and before the next one starts. Grasp quality is passed in separately and added to either form.
 */
#include "batch.h"

#include <cstdio>
#include <sstream>

#include "base/hooks.h"
#include "app/keyboard.h"
#include "app/model_state.h"

namespace gsbatch {

using json = nlohmann::ordered_json;

bool decode_Keys(const std::string& text, std::string& keys, std::string& error) {
  keys.clear();
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\\') {
      keys += text[i];
      continue;
    }
    if (i + 1 >= text.size()) {
      error = "--keys: a lone backslash at the end (write \\\\ for a backslash)";
      return false;
    }
    char c = text[++i];
    if (c == 'e') {
      keys += '\x1b';
    } else if (c == '\\') {
      keys += '\\';
    } else {
      error = std::string("--keys: unknown escape \\") + c + " (only \\e and \\\\)";
      return false;
    }
  }
  return true;
}

namespace {
// The hooks are plain functions with no context argument, so they find their result here. It is
// non-null only inside replay, which means two replays cannot overlap.
ReplayResult* g_run = nullptr;

// Copies the contact tables at the moment of the step, so the record keeps its values if the same
// [n][m] entry is written again later.
void on_Step(const gs::StepResult& s) {
  StepRecord r{};
  r.n = s.n;
  r.m = s.m;
  r.sgnLT = s.sgnLT;
  r.q0 = s.q0;
  r.qc = s.qc;
  r.sol = s.sol;
  r.JM = s.JM;
  r.Efm = s.Efm;
  r.RC = s.RC;
  r.NF = s.NF;
  r.NW = s.NW;
  r.CPNTA = gs::Cont.CPNTA[s.n][s.m];
  r.NWA = gs::Cont.NWA[s.n][s.m];
  r.sgnCONTDraw = gs::Cont.sgnCONTDraw[s.n][s.m];
  for (int k = 0; k < 4; k++) r.ContPair[k] = gs::Cont.ContPair[s.n][s.m][k];
  r.CShape = gs::Cont.CShape[s.n][s.m];
  r.start_overlap = s.start_overlap;
  g_run->steps.push_back(r);
}

void on_Exit(int status) {
  g_run->exited = true;
  g_run->status = status;
}

json vec(const gs::Vec3& v) { return json::array({v.x, v.y, v.z}); }

json mat(const gs::Mat3& A) {
  json rows = json::array();
  for (int i = 0; i < 3; i++) rows.push_back(json::array({A.m[i][0], A.m[i][1], A.m[i][2]}));
  return rows;
}

// A zero char becomes an empty string, not a string holding a NUL byte.
json chr(char c) { return c ? std::string(1, c) : std::string(); }

// Row and column 0 are written too, so the indices in the JSON match those of the model, where
// fingers and joints count from 1.
json table(const double (&t)[4][4]) {
  json rows = json::array();
  for (int n = 0; n < 4; n++) rows.push_back(json::array({t[n][0], t[n][1], t[n][2], t[n][3]}));
  return rows;
}
}  // namespace

// Hooks go in before start_Model, so steps or an exit during start-up are recorded as well. Keys
// are passed as unsigned char, which keeps bytes above 127 from turning negative.
ReplayResult replay(const std::string& keys) {
  ReplayResult run;
  g_run = &run;
  gs::set_RedrawHook(nullptr);
  gs::set_ExitHook(on_Exit);
  gs::set_StepHook(on_Step);
  gs::start_Model();
  for (unsigned char k : keys) {
    gs::keyboard(k, 0, 0);
    // on_Exit only sets a flag and returns, so the loop has to stop here; the remaining keys are
    // dropped.
    if (run.exited) break;
  }
  // The hooks write through g_run into a local of this call, so they are detached before it
  // returns.
  gs::set_StepHook(nullptr);
  gs::set_ExitHook(nullptr);
  g_run = nullptr;
  return run;
}

// Not a pure read: FinPoseF refills gs::Pose for each finger in turn.
json state_Json(const ReplayResult& r) {
  json doc;
  doc["version"] = 1;
  doc["HandType"] = chr(gs::Sel.HandType);
  doc["WORK1"] = chr(gs::Work.WORK1);
  doc["work"] = std::string(gs::Work.work);
  doc["rwG"] = vec(gs::Work.rwG);
  doc["EwG"] = mat(gs::Work.EwG);
  doc["sgnCAL"] = chr(gs::Mode.sgnCAL);
  doc["sgnCALEnd"] = chr(gs::Mode.sgnCALEnd);
  doc["sgnInter0"] = chr(gs::Mode.sgnInter0);
  doc["nFIN"] = gs::Mode.nFIN;
  doc["mFIN"] = gs::Mode.mFIN;
  doc["cntCONTACT"] = gs::Mode.cntCONTACT;
  doc["qq0"] = table(gs::Ang.qq0);
  doc["qqf"] = table(gs::Ang.qqf);

  json fingers = json::array();
  for (int n = 1; n <= 3; n++) {
    gs::FinPoseF(n);
    json J = json::array();
    // Both ends are included: a finger with NJ = 3 gives five points, k = 0 to 4.
    for (int k = 0; k <= gs::Hand.NJ[n] + 1; k++) J.push_back(vec(gs::Pose.J[k]));
    fingers.push_back({{"n", n}, {"J", J}});
  }
  doc["fingers"] = fingers;

  json steps = json::array();
  for (const StepRecord& s : r.steps) {
    json st;
    st["n"] = s.n;
    st["m"] = s.m;
    st["sgnLT"] = chr(s.sgnLT);
    st["q0"] = s.q0;
    st["sol"] = s.sol;
    // With sol 0 the angle is written as null, so a reader cannot take a leftover number for a
    // solution.
    st["qc"] = s.sol == 0 ? json(nullptr) : json(s.qc);
    st["JM"] = vec(s.JM);
    st["Efm"] = mat(s.Efm);
    st["RC"] = vec(s.RC);
    st["NF"] = vec(s.NF);
    st["NW"] = vec(s.NW);
    st["CPNTA"] = vec(s.CPNTA);
    st["NWA"] = vec(s.NWA);
    st["sgnCONTDraw"] = chr(s.sgnCONTDraw);
    // The first two entries hold character codes and the last two plain numbers.
    st["ContPair"] = json::array({chr(static_cast<char>(s.ContPair[0])),
                                  chr(static_cast<char>(s.ContPair[1])), s.ContPair[2],
                                  s.ContPair[3]});
    st["CShape"] = chr(s.CShape);
    // The key appears only when true; its absence means false.
    if (s.start_overlap) st["start_overlap"] = true;
    steps.push_back(st);
  }
  doc["steps"] = steps;
  return doc;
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
  o << "step (nFIN, mFIN) = (" << gs::Mode.nFIN << ", " << gs::Mode.mFIN
    << ")  contacts " << gs::Mode.cntCONTACT << "\n";
  for (int n = 1; n <= 3; n++) {
    o << "qqf[" << n << "] =";
    for (int m = 1; m <= gs::Hand.NJ[n]; m++) o << " " << fmt("%.6f", gs::Ang.qqf[n][m]);
    o << "\n";
  }
  for (const StepRecord& s : r.steps) {
    // A zero sgnLT prints as a dash, keeping NUL bytes out of the text.
    o << "step [" << s.n << " " << s.m << "] " << (s.sgnLT ? s.sgnLT : '-') << "  sol "
      << s.sol;
    if (s.sol != 0) {
      o << "  qc " << fmt("%.6f", s.qc) << "  CPNTA " << v3(s.CPNTA) << "  NWA " << v3(s.NWA)
        << "  draw " << s.sgnCONTDraw;
    }
    if (s.start_overlap) o << "  start overlap";
    o << "\n";
  }
  return o.str();
}

void add_QualityJson(json& doc, const gs::GraspQuality& q) {
  json o;
  o["contacts"] = q.contacts;
  o["mu"] = q.mu;
  o["cone_edges"] = q.cone_edges;
  o["force_closure"] = q.force_closure;
  o["epsilon"] = q.epsilon;
  o["volume"] = q.volume;
  // reason may be a null pointer, which must not reach the string conversion.
  o["reason"] = q.reason ? json(q.reason) : json(nullptr);
  doc["quality"] = o;
  doc["quality_point"] = vec(q.point);
  doc["quality_length"] = q.length;
}

std::string quality_Text(const gs::GraspQuality& q) {
  std::ostringstream o;
  o << "quality: contacts " << q.contacts << "  mu " << fmt("%g", q.mu) << "  cone edges "
    << q.cone_edges << "\n";
  o << "quality: force closure " << (q.force_closure ? "yes" : "no");
  if (q.reason) o << " (" << q.reason << ")";
  o << "  epsilon " << fmt("%.6g", q.epsilon) << "  volume " << fmt("%.6g", q.volume) << "\n";
  o << "quality: point " << v3(q.point) << "  length " << fmt("%.4f", q.length) << "\n";
  return o.str();
}

}  // namespace gsbatch

// graspsim-batch: the model and planner without a window.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "geom/geom.h"
#include "quality/quality.h"

namespace gsbatch {

// One computing press of 's', as the planner reported it.
struct StepRecord {
  int n, m;
  char sgnLT;
  double q0, qc;
  int sol;
  gs::Vec3 JM;
  gs::Mat3 Efm;
  gs::Vec3 RC, NF, NW, CPNTA, NWA;
  char sgnCONTDraw;
  int ContPair[4];
  char CShape;
  bool start_overlap;  // the element lay in the work at q0
};

// Turns the KEYS argument into keystrokes: "\e" is ESC, "\\" a backslash.
// Returns false with a message for a malformed sequence.
bool decode_Keys(const std::string& text, std::string& keys, std::string& error);

struct ReplayResult {
  std::vector<StepRecord> steps;
  bool exited = false;  // the program ended itself (ESC in view mode)
  int status = 0;
};

// Start-up state, then every key through the keyboard handler.
ReplayResult replay(const std::string& keys);

nlohmann::ordered_json state_Json(const ReplayResult& r);
std::string state_Text(const ReplayResult& r);

// --quality: the "quality", "quality_point" and "quality_length" members, and the text lines.
void add_QualityJson(nlohmann::ordered_json& doc, const gs::GraspQuality& q);
std::string quality_Text(const gs::GraspQuality& q);

}  // namespace gsbatch

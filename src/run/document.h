// A whole run of the model without a window, and the batch document and text that show it.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "geom/geom.h"
#include "quality/quality.h"
#include "run/scene.h"

namespace gs {

// One computing press of 's', as the planner reported it.
using StepRecord = gs::GraspStep;

struct ReplayResult {
  std::vector<StepRecord> steps;
  bool exited = false;           // the program ended itself (ESC in view mode, memory overflow)
  int status = 0;                // its exit status
  bool ended_by_escape = false;  // ESC in view mode ended the replay
  size_t keys_done = 0;          // keys replayed, the ESC included
  size_t keys_total = 0;
  bool quality_done = false;
  gs::GraspQuality quality;
};

// Start-up state, every key through the keyboard handler.
ReplayResult replay(const std::string& keys);
// Start-up state, the scene options (as their keys), the whole grasp when asked, the keys,
// and the quality when asked: the tool's whole run, on this thread's model.
ReplayResult replay(const gs::GraspRequest& req);

// What the batch document shows of the model after a run.
struct ModelState {
  char HandType = 0, WORK1 = 0;
  std::string work;
  gs::Vec3 rwG;
  gs::Mat3 EwG;
  double dims[8] = {};  // aSph, aCyl, hCyl, aCone, hCone, aCub, bCub, cCub (mm)
  char sgnCAL = 0, sgnCALEnd = 0, sgnInter0 = 0;
  int nFIN = 0, mFIN = 0, cntCONTACT = 0;
  double qq0[4][4] = {}, qqf[4][4] = {};
  int NJ[4] = {};
  gs::Vec3 J[4][5];  // finger n at qqf: base, joints, fingertip (J[n][0..NJ[n]+1])
};
// Taken from this thread's records (it poses each finger at qqf to get J).
ModelState capture_Model();

// The batch document: the one writer of it, for the tool and the Python module.
nlohmann::ordered_json document_Json(const ModelState& m, const std::vector<StepRecord>& steps,
                                     bool ended_by_escape);
// The document of this thread's model after the run r.
nlohmann::ordered_json state_Json(const ReplayResult& r);
std::string state_Text(const ReplayResult& r);

// --quality: the "quality", "quality_point" and "quality_length" members, and the text lines.
void add_QualityJson(nlohmann::ordered_json& doc, const gs::GraspQuality& q);
std::string quality_Text(const gs::GraspQuality& q);

}  // namespace gs

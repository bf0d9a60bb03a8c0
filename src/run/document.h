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

// Start-up state, every key through the keyboard handler.
GraspResult replay(const std::string& keys);
// Start-up state, the scene options (as their keys), the whole grasp when asked, the keys,
// and the quality when asked: the tool's whole run, on this thread's model.
GraspResult replay(const gs::GraspRequest& req);

// The batch document of a run, the quality members included when the run evaluated it: the
// one writer of it, for the tool and the Python module.
nlohmann::ordered_json document_Json(const GraspResult& r);
std::string state_Text(const GraspResult& r);  // with the quality lines when evaluated

// --quality: the "quality", "quality_point" and "quality_length" members, and the text lines.
void add_QualityJson(nlohmann::ordered_json& doc, const gs::GraspQuality& q);
std::string quality_Text(const gs::GraspQuality& q);

}  // namespace gs

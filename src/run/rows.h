// The text forms of a sweep row: one JSON object a line (JSON Lines), or CSV with a header.
// Numbers are written in their shortest form that reads back as the same double.
#pragma once

#include <string>

#include "run/sweep.h"

namespace gs {

enum class RowFormat { jsonl, csv };

// The CSV header line (with its line break) for rows of these options.
std::string csv_Header(const SweepOptions& o);
// Appends the row and its line break to text.
void row_Jsonl(const SweepOptions& o, const SweepRow& r, std::string& text);
void row_Csv(const SweepOptions& o, const SweepRow& r, std::string& text);

const char* work_Name(int work);  // 1..4: "sphere", "cylinder", "cone", "cuboid"

}  // namespace gs

// The text forms of a sweep row: one JSON object a line (JSON Lines), or CSV with a header.
// Numbers are written in their shortest form that reads back as the same double.
#pragma once

#include <string>
#include <vector>

#include "run/sweep.h"

namespace gs {

enum class RowFormat { jsonl, csv };

// ---- the row's fields: the one list that the header, the writers' tests, Python's columns
// and the schema's test go by. A new field goes here first.
enum class RowWhen { always, quality, volume };  // volume: with the quality's volume option
struct RowField {
  const char* name;
  RowWhen when;
  // Step fields: the CSV columns of one step, "" for the name alone (sol1), else the
  // suffixes after "name<k>_" (point1_x, point1_y, ...); nullptr ends the list.
  const char* const* parts;
};
extern const RowField kRowSceneFields[];  // scene, hand, ... reason; ended by a null name
extern const RowField kRowStepFields[];   // sol, q, ... shape: lists of six in JSONL
// The JSONL members of rows of these options, in order.
std::vector<std::string> row_Names(const SweepOptions& o);
// The CSV columns (and Python's sweep columns) of rows of these options, in order.
std::vector<std::string> csv_Names(const SweepOptions& o);

// The CSV header line (with its line break) for rows of these options.
std::string csv_Header(const SweepOptions& o);
// Appends the row and its line break to text.
void row_Jsonl(const SweepOptions& o, const SweepRow& r, std::string& text);
void row_Csv(const SweepOptions& o, const SweepRow& r, std::string& text);

const char* work_Name(int work);  // 1..4: "sphere", "cylinder", "cone", "cuboid"

}  // namespace gs

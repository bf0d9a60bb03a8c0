// The text forms of a sweep row: one JSON object a line (JSON Lines), or CSV with a header.
// Numbers are written in their shortest form that reads back as the same double.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/sweep.h"

namespace gs {

enum class RowFormat { jsonl, csv };

// ---- the row's fields: the one list from which the JSONL row, the CSV row and header and
// Python's columns are made. A new field is a new line here.
// volume: with the quality's volume option; size: a dimension of one work, a column when that
// work is in the sweep (empty in the other works' rows) and a JSONL member of its own rows;
// mesh: a sweep of a mesh work, every row.
enum class RowWhen { always, quality, volume, size, mesh };
// How a value is written: count, small and integer are whole numbers (small ones fit a
// byte in Python's columns); verdict is true, false or undecided (null, an empty CSV field);
// word and text are static texts, text may be none (null); character is a one-letter code,
// "" for none; vector is three numbers, or null where the step found no angle; pair is the
// ContPair (two codes and two whole numbers).
enum class FieldKind {
  count,
  small,
  integer,
  real,
  boolean,
  verdict,
  word,
  text,
  character,
  vector,
  pair
};

struct FieldValue {
  std::int64_t i = 0;           // count, small, integer; boolean and verdict: 1 yes, 0 no, -1 none
  double d = 0.0;               // real
  const char* s = nullptr;      // word, text
  char c = 0;                   // character
  Vec3 v;                       // vector
  bool none = false;            // vector: no value
  char pc[2] = {0, 0};          // pair: finger and work element
  std::int64_t pi[2] = {0, 0};  // pair: element index and code
};

struct RowField {
  const char* name;
  RowWhen when;
  FieldKind kind;
  FieldValue (*get)(const SweepRow& r);
  int work = 0;  // size: the work (1..4) and its dimension (WorkSizeName)
  int dim = 0;
};
struct StepField {
  const char* name;
  FieldKind kind;
  FieldValue (*get)(const GraspStep& s);
};
extern const RowField kRowFields[];    // scene, hand, ... reason; ended by a null name
extern const StepField kStepFields[];  // sol, q, ... shape: lists of six in JSONL; ended alike

// The field is a column of rows of these options; a JSONL member also asks the row.
bool field_Wanted(const SweepOptions& o, const RowField& f);
bool field_Wanted(const SweepOptions& o, const RowField& f, const SweepRow& r);
// The CSV columns of a step field of the given kind: "" for one column named as the field
// (sol1), else the suffixes after "name<k>_" (point1_x, ...); nullptr ends the list.
const char* const* csv_Parts(FieldKind kind);

// The JSONL members of rows of these options, in order (with the size members of every work
// of the sweep, each only in its own work's rows).
std::vector<std::string> row_Names(const SweepOptions& o);
// The CSV columns (and Python's sweep columns) of rows of these options, in order.
std::vector<std::string> csv_Names(const SweepOptions& o);

// The CSV header line (with its line break) for rows of these options.
std::string csv_Header(const SweepOptions& o);
// Appends the row and its line break to text.
void row_Jsonl(const SweepOptions& o, const SweepRow& r, std::string& text);
void row_Csv(const SweepOptions& o, const SweepRow& r, std::string& text);

// A JSON string of any bytes; a CSV field, quoted when it holds a comma, a quote or a
// line break.
void put_String(std::string& t, const char* s);
void put_CsvText(std::string& t, const char* s);

const char* work_Name(int work);  // 1..5: "sphere", "cylinder", "cone", "cuboid", "mesh"

}  // namespace gs

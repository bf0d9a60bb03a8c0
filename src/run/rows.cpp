/*
 * Turns a sweep row into one line of JSON or CSV by walking two tables, one of row fields and one
 * of step fields. Each table entry joins a name and a kind to a small reader function; the reader
 * fills a FieldValue, and the kind tells the writers which of its members to use, so the two must
 * agree. The header and the name lists walk the same tables through the same filter, which keeps
 * names and values in step. Text is only appended to the caller's string, and nothing is kept
 * between calls.
 */
#include "run/rows.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace gs {

// Works count from 1, hence the shift by one. A number outside 1..5 gives an empty string rather
// than null, so the result can go straight to the text writers.
const char* work_Name(int work) {
  static const char* const names[] = {"sphere", "cylinder", "cone", "cuboid", "mesh"};
  return work >= 1 && work <= 5 ? names[work - 1] : "";
}

namespace {

void put(std::string& t, const char* s) {
  t += s;
}

// JSON has no infinity or NaN, so both become null. The CSV writer shares this function and so
// writes the word null for them too, which differs from the empty field of an absent value.
void put(std::string& t, double v) {
  if (!std::isfinite(v)) {
    t += "null";
    return;
  }
  // The shortest form of a double takes at most 24 characters, so the conversion can't run out of
  // room and its error code needs no test.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  t.append(buf, r.ptr);
}

void put_Int(std::string& t, long long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  t.append(buf, r.ptr);
}

void put_Vec(std::string& t, const Vec3& v) {
  t += '[';
  put(t, v.x);
  t += ',';
  put(t, v.y);
  t += ',';
  put(t, v.z);
  t += ']';
}

// A one-character code as a JSON string; the codes are printable letters.
void put_Char(std::string& t, char c) {
  t += '"';
  // Code 0 means none and leaves an empty string "".
  if (c) t += c;
  t += '"';
}

}  // namespace

void put_String(std::string& t, const char* s) {
  static const char hex[] = "0123456789abcdef";
  t += '"';
  for (const char* p = s; *p; p++) {
    // Where char is signed, a byte of 0x80 or more would be negative, pass the test below 0x20 and
    // index the digit table out of its range.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20) {  // a file name may hold any byte but these need escapes in JSON
      t += "\\u00";
      t += hex[c >> 4];
      t += hex[c & 15];
      continue;
    }
    if (c == '"' || c == '\\') t += '\\';
    t += *p;
  }
  t += '"';
}

// Looks through the whole text first, because the opening quote has to be written before the
// character that calls for it. Inside quotes a quote is doubled: a"b becomes "a""b".
void put_CsvText(std::string& t, const char* s) {
  bool quote = false;
  for (const char* p = s; *p; p++)
    if (*p == ',' || *p == '"' || *p == '\n' || *p == '\r') quote = true;
  if (!quote) {
    t += s;
    return;
  }
  t += '"';
  for (const char* p = s; *p; p++) {
    if (*p == '"') t += '"';
    t += *p;
  }
  t += '"';
}

namespace {

// One empty suffix, not an empty list: loops over the suffixes must run once for a value that
// takes a single column.
const char* const kWhole[] = {"", nullptr};
const char* const kXyz[] = {"x", "y", "z", nullptr};
const char* const kPair[] = {"finger", "work", "index", "code", nullptr};

FieldValue whole(std::int64_t i) {
  FieldValue v;
  v.i = i;
  return v;
}
FieldValue real(double d) {
  FieldValue v;
  v.d = d;
  return v;
}
FieldValue flag(bool b) {
  return whole(b ? 1 : 0);
}
FieldValue text(const char* s) {
  FieldValue v;
  v.s = s;
  return v;
}
FieldValue letter(char c) {
  FieldValue v;
  v.c = c;
  return v;
}
// Dimension k of work w: none in the rows of the other works.
template <int w, int k>
FieldValue size_Of(const SweepRow& r) {
  FieldValue v;
  // The number is stored even when it belongs to another work. Only the CSV writer looks at none
  // for a real; the JSON writer would print the number, so row_Jsonl has to drop such fields
  // beforehand.
  v.d = r.scene.size[k];
  v.none = r.scene.work != w;
  return v;
}
// A step's stored point or normal: none where the step found no angle.
FieldValue found(const GraspStep& s, const Vec3& p) {
  FieldValue v;
  v.v = p;
  // A sol of 0 marks the step as without an angle, and its stored point is then not to be shown.
  v.none = s.sol == 0;
  return v;
}

// Writes exactly one JSON value for each kind, without a separator; the caller places commas,
// names and brackets.
void put_Json(std::string& t, FieldKind kind, const FieldValue& v) {
  switch (kind) {
    case FieldKind::count:
    case FieldKind::small:
    case FieldKind::integer:
      put_Int(t, v.i);
      return;
    case FieldKind::real:
      put(t, v.d);
      return;
    case FieldKind::boolean:
      put(t, v.i ? "true" : "false");
      return;
    case FieldKind::verdict:
      // Three states: above 0 is true, 0 is false, and below 0 is undecided, written as null.
      put(t, v.i > 0 ? "true" : (v.i == 0 ? "false" : "null"));
      return;
    case FieldKind::word:
    case FieldKind::text:
      if (v.s)
        put_String(t, v.s);
      else
        put(t, "null");
      return;
    case FieldKind::character:
      put_Char(t, v.c);
      return;
    case FieldKind::vector:
      if (v.none)
        put(t, "null");
      else
        put_Vec(t, v.v);
      return;
    case FieldKind::pair:
      t += '[';
      put_Char(t, v.pc[0]);
      t += ',';
      put_Char(t, v.pc[1]);
      t += ',';
      put_Int(t, v.pi[0]);
      t += ',';
      put_Int(t, v.pi[1]);
      t += ']';
      return;
  }
}

// The CSV columns of one value, each after a comma.
void put_Csv(std::string& t, FieldKind kind, const FieldValue& v) {
  // Every value brings its own leading comma, so no writer needs to know whether it is first;
  // row_Csv takes the surplus one away at the end.
  t += ',';
  switch (kind) {
    case FieldKind::count:
    case FieldKind::small:
    case FieldKind::integer:
      put_Int(t, v.i);
      return;
    case FieldKind::real:
      if (!v.none) put(t, v.d);
      return;
    case FieldKind::boolean:
      put(t, v.i ? "true" : "false");
      return;
    case FieldKind::verdict:
      if (v.i >= 0) put(t, v.i > 0 ? "true" : "false");
      return;
    case FieldKind::word:
    case FieldKind::text:
      if (v.s) put_CsvText(t, v.s);
      return;
    case FieldKind::character:
      if (v.c) t += v.c;
      return;
    case FieldKind::vector:
      // The two inner commas are written even when there is no value, so a missing vector still
      // fills its three columns and the later ones don't shift.
      for (int i = 0; i < 3; i++) {
        if (i) t += ',';
        if (!v.none) put(t, v.v[i]);
      }
      return;
    // Four columns in the order of kPair. A code of 0 leaves its column empty, while the two
    // numbers are written in any case.
    case FieldKind::pair:
      if (v.pc[0]) t += v.pc[0];
      t += ',';
      if (v.pc[1]) t += v.pc[1];
      t += ',';
      put_Int(t, v.pi[0]);
      t += ',';
      put_Int(t, v.pi[1]);
      return;
  }
}

}  // namespace

// The order here is the order of the members and columns. In the size entries the work and
// dimension stand twice: the template arguments choose the number that is read, the last two
// members tell the filter which work it belongs to, so both must be changed together. The entry
// with the null name ends every loop and its reader must not be called.
const RowField kRowFields[] = {
    {"scene", RowWhen::always, FieldKind::count,
     [](const SweepRow& r) { return whole(static_cast<std::int64_t>(r.scene.index)); }},
    {"hand", RowWhen::always, FieldKind::small,
     [](const SweepRow& r) { return whole(r.scene.hand); }},
    {"work", RowWhen::always, FieldKind::word,
     [](const SweepRow& r) { return text(work_Name(r.scene.work)); }},
    // matches the row to its mesh file later
    {"mesh_sha256", RowWhen::mesh, FieldKind::text,
     [](const SweepRow& r) { return text(r.mesh_sha256); }},
    {"aSph", RowWhen::size, FieldKind::real, size_Of<1, 0>, 1, 0},
    {"aCyl", RowWhen::size, FieldKind::real, size_Of<2, 0>, 2, 0},
    {"hCyl", RowWhen::size, FieldKind::real, size_Of<2, 1>, 2, 1},
    {"aCone", RowWhen::size, FieldKind::real, size_Of<3, 0>, 3, 0},
    {"hCone", RowWhen::size, FieldKind::real, size_Of<3, 1>, 3, 1},
    {"aCub", RowWhen::size, FieldKind::real, size_Of<4, 0>, 4, 0},
    {"bCub", RowWhen::size, FieldKind::real, size_Of<4, 1>, 4, 1},
    {"cCub", RowWhen::size, FieldKind::real, size_Of<4, 2>, 4, 2},
    {"x", RowWhen::always, FieldKind::real,
     [](const SweepRow& r) { return real(r.scene.pose[0]); }},
    {"y", RowWhen::always, FieldKind::real,
     [](const SweepRow& r) { return real(r.scene.pose[1]); }},
    {"z", RowWhen::always, FieldKind::real,
     [](const SweepRow& r) { return real(r.scene.pose[2]); }},
    {"rx", RowWhen::always, FieldKind::real,
     [](const SweepRow& r) { return real(r.scene.pose[3]); }},
    {"ry", RowWhen::always, FieldKind::real,
     [](const SweepRow& r) { return real(r.scene.pose[4]); }},
    {"rz", RowWhen::always, FieldKind::real,
     [](const SweepRow& r) { return real(r.scene.pose[5]); }},
    {"j2", RowWhen::always, FieldKind::real,
     [](const SweepRow& r) { return real(r.scene.init[0]); }},
    {"j3", RowWhen::always, FieldKind::real,
     [](const SweepRow& r) { return real(r.scene.init[1]); }},
    {"allowed", RowWhen::always, FieldKind::boolean,
     [](const SweepRow& r) { return flag(row_Allowed(r)); }},
    {"contacts", RowWhen::always, FieldKind::small,
     [](const SweepRow& r) { return whole(r.grasp.cntCONTACT); }},
    {"overlaps", RowWhen::always, FieldKind::small,
     [](const SweepRow& r) { return whole(row_Overlaps(r)); }},
    {"palm_overlap", RowWhen::always, FieldKind::boolean,
     [](const SweepRow& r) { return flag(r.grasp.palm_overlap); }},
    {"hand_overlap", RowWhen::always, FieldKind::boolean,
     [](const SweepRow& r) { return flag(r.grasp.hand_overlap); }},
    {"force_closure", RowWhen::quality, FieldKind::verdict,
     [](const SweepRow& r) { return whole(row_Closure(r)); }},
    {"epsilon", RowWhen::quality, FieldKind::real,
     [](const SweepRow& r) { return real(r.grasp.quality.epsilon); }},
    {"volume", RowWhen::volume, FieldKind::real,
     [](const SweepRow& r) { return real(r.grasp.quality.volume); }},
    {"reason", RowWhen::quality, FieldKind::text,
     [](const SweepRow& r) { return text(r.grasp.quality.reason); }},
    {nullptr, RowWhen::always, FieldKind::count, nullptr},
};

// In CSV one step takes 14 columns: one each for sol, q, drawn and shape, three each for point and
// normal, and four for pair. Six steps make 84.
const StepField kStepFields[] = {
    {"sol", FieldKind::integer, [](const GraspStep& s) { return whole(s.sol); }},
    {"q", FieldKind::real, [](const GraspStep& s) { return real(step_Angle(s)); }},
    {"drawn", FieldKind::boolean, [](const GraspStep& s) { return flag(s.sgnCONTDraw == 'y'); }},
    {"point", FieldKind::vector, [](const GraspStep& s) { return found(s, s.CPNTA); }},
    {"normal", FieldKind::vector, [](const GraspStep& s) { return found(s, s.NWA); }},
    {"pair", FieldKind::pair,
     [](const GraspStep& s) {
       // The first two entries of ContPair are character codes and the last two plain numbers, so
       // they go to separate members.
       FieldValue v;
       v.pc[0] = static_cast<char>(s.ContPair[0]);
       v.pc[1] = static_cast<char>(s.ContPair[1]);
       v.pi[0] = s.ContPair[2];
       v.pi[1] = s.ContPair[3];
       return v;
     }},
    {"shape", FieldKind::character, [](const GraspStep& s) { return letter(s.CShape); }},
    {nullptr, FieldKind::count, nullptr},
};

// Decides by the sweep's options alone, so that the answer is the same for all its rows, as CSV
// columns require.
bool field_Wanted(const SweepOptions& o, const RowField& f) {
  switch (f.when) {
    case RowWhen::always:
      return true;
    case RowWhen::quality:
      return o.quality.on;
    case RowWhen::volume:
      return o.quality.on && o.quality.options.volume;
    case RowWhen::size:
      return std::find(o.works.begin(), o.works.end(), f.work) != o.works.end();
    case RowWhen::mesh:
      return o.mesh != nullptr;
  }
  return false;
}

// Adds the row's own work to the test. In a sweep of works 1 and 4, a row of work 4 has no aSph
// member in JSON, though aSph remains an empty column in CSV.
bool field_Wanted(const SweepOptions& o, const RowField& f, const SweepRow& r) {
  return field_Wanted(o, f) && (f.when != RowWhen::size || r.scene.work == f.work);
}

const char* const* csv_Parts(FieldKind kind) {
  return kind == FieldKind::vector ? kXyz : kind == FieldKind::pair ? kPair : kWhole;
}

// Each step field appears once, without a number, since in JSON it is one list over the steps.
std::vector<std::string> row_Names(const SweepOptions& o) {
  std::vector<std::string> names;
  for (const RowField* f = kRowFields; f->name; f++)
    if (field_Wanted(o, *f)) names.push_back(f->name);
  for (const StepField* f = kStepFields; f->name; f++) names.push_back(f->name);
  return names;
}

std::vector<std::string> csv_Names(const SweepOptions& o) {
  std::vector<std::string> names;
  for (const RowField* f = kRowFields; f->name; f++)
    if (field_Wanted(o, *f)) names.push_back(f->name);
  // Steps are the outer loop and fields the inner one, exactly as in row_Csv; changing the order
  // in one place alone would put values under the wrong names. Step 1 gives sol1 for a single
  // column and point1_x for a part.
  for (int k = 1; k <= 6; k++)
    for (const StepField* f = kStepFields; f->name; f++)
      for (const char* const* p = csv_Parts(f->kind); *p; p++)
        names.push_back(std::string(f->name) + std::to_string(k) + (**p ? "_" : "") + *p);
  return names;
}

std::string csv_Header(const SweepOptions& o) {
  std::string h;
  // Names go in unquoted, so a name in the tables must hold no comma, quote or line break.
  for (const std::string& name : csv_Names(o)) {
    if (!h.empty()) h += ',';
    h += name;
  }
  h += '\n';
  return h;
}

void row_Jsonl(const SweepOptions& o, const SweepRow& r, std::string& t) {
  // The first field written opens the object and the later ones follow a comma. The step lists
  // start with a comma without asking, which relies on at least one row field before them; scene
  // is always there.
  char sep = '{';
  for (const RowField* f = kRowFields; f->name; f++) {
    if (!field_Wanted(o, *f, r)) continue;
    t += sep;
    sep = ',';
    put_String(t, f->name);
    t += ':';
    put_Json(t, f->kind, f->get(r));
  }
  for (const StepField* f = kStepFields; f->name; f++) {
    t += ',';
    put_String(t, f->name);
    t += ":[";
    // A list is as long as the number of steps that ran: with nsteps 4 it has four entries, not
    // six padded ones.
    for (int k = 0; k < r.nsteps; k++) {
      if (k) t += ',';
      put_Json(t, f->kind, f->get(r.grasp.steps[k]));
    }
    t += ']';
  }
  put(t, "}\n");
}

void row_Csv(const SweepOptions& o, const SweepRow& r, std::string& t) {
  // The string may already hold earlier rows, so the place where this row begins is kept for
  // removing its first comma.
  const size_t start = t.size();
  for (const RowField* f = kRowFields; f->name; f++)
    if (field_Wanted(o, *f)) put_Csv(t, f->kind, f->get(r));
  // Always six steps, whatever nsteps is, to match the header. With nsteps 4 the last two steps
  // add 2 * 14 = 28 empty columns.
  for (int k = 0; k < 6; k++)
    for (const StepField* f = kStepFields; f->name; f++) {
      if (k < r.nsteps) {
        put_Csv(t, f->kind, f->get(r.grasp.steps[k]));
        continue;
      }
      // The step did not run: its columns are empty.
      for (const char* const* p = csv_Parts(f->kind); *p; p++) t += ',';
    }
  t.erase(start, 1);  // the first column has no comma before it
  t += '\n';
}

}  // namespace gs

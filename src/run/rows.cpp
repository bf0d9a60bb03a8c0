#include "run/rows.h"

#include <charconv>
#include <cmath>

namespace gs {

const char* work_Name(int work) {
  static const char* const names[] = {"sphere", "cylinder", "cone", "cuboid"};
  return work >= 1 && work <= 4 ? names[work - 1] : "";
}

namespace {

void put(std::string& t, const char* s) {
  t += s;
}

void put(std::string& t, double v) {
  if (!std::isfinite(v)) {
    t += "null";
    return;
  }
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
  if (c) t += c;
  t += '"';
}

void put_String(std::string& t, const char* s) {
  t += '"';
  for (const char* p = s; *p; p++) {
    if (*p == '"' || *p == '\\') t += '\\';
    t += *p;
  }
  t += '"';
}

// Quoted when it holds a comma, a quote or a line break.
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

const char* const kAxis[6] = {"x", "y", "z", "rx", "ry", "rz"};

const char* const kWhole[] = {"", nullptr};
const char* const kXyz[] = {"x", "y", "z", nullptr};
const char* const kPair[] = {"finger", "work", "index", "code", nullptr};

bool wanted(const SweepOptions& o, RowWhen w) {
  return w == RowWhen::always ||
         (o.quality.on && (w == RowWhen::quality || o.quality.options.volume));
}

}  // namespace

const RowField kRowSceneFields[] = {
    {"scene", RowWhen::always, nullptr},
    {"hand", RowWhen::always, nullptr},
    {"work", RowWhen::always, nullptr},
    {"x", RowWhen::always, nullptr},
    {"y", RowWhen::always, nullptr},
    {"z", RowWhen::always, nullptr},
    {"rx", RowWhen::always, nullptr},
    {"ry", RowWhen::always, nullptr},
    {"rz", RowWhen::always, nullptr},
    {"j2", RowWhen::always, nullptr},
    {"j3", RowWhen::always, nullptr},
    {"allowed", RowWhen::always, nullptr},
    {"contacts", RowWhen::always, nullptr},
    {"overlaps", RowWhen::always, nullptr},
    {"palm_overlap", RowWhen::always, nullptr},
    {"hand_overlap", RowWhen::always, nullptr},
    {"force_closure", RowWhen::quality, nullptr},
    {"epsilon", RowWhen::quality, nullptr},
    {"volume", RowWhen::volume, nullptr},
    {"reason", RowWhen::quality, nullptr},
    {nullptr, RowWhen::always, nullptr},
};

const RowField kRowStepFields[] = {
    {"sol", RowWhen::always, kWhole},   {"q", RowWhen::always, kWhole},
    {"drawn", RowWhen::always, kWhole}, {"point", RowWhen::always, kXyz},
    {"normal", RowWhen::always, kXyz},  {"pair", RowWhen::always, kPair},
    {"shape", RowWhen::always, kWhole}, {nullptr, RowWhen::always, nullptr},
};

std::vector<std::string> row_Names(const SweepOptions& o) {
  std::vector<std::string> names;
  for (const RowField* f = kRowSceneFields; f->name; f++)
    if (wanted(o, f->when)) names.push_back(f->name);
  for (const RowField* f = kRowStepFields; f->name; f++) names.push_back(f->name);
  return names;
}

std::vector<std::string> csv_Names(const SweepOptions& o) {
  std::vector<std::string> names;
  for (const RowField* f = kRowSceneFields; f->name; f++)
    if (wanted(o, f->when)) names.push_back(f->name);
  for (int k = 1; k <= 6; k++)
    for (const RowField* f = kRowStepFields; f->name; f++)
      for (const char* const* p = f->parts; *p; p++)
        names.push_back(std::string(f->name) + std::to_string(k) + (**p ? "_" : "") + *p);
  return names;
}

void row_Jsonl(const SweepOptions& o, const SweepRow& r, std::string& t) {
  const SweepScene& s = r.scene;
  put(t, "{\"scene\":");
  put_Int(t, static_cast<long long>(s.index));
  put(t, ",\"hand\":");
  put_Int(t, s.hand);
  put(t, ",\"work\":\"");
  put(t, work_Name(s.work));
  put(t, "\"");
  for (int k = 0; k < 6; k++) {
    put(t, ",\"");
    put(t, kAxis[k]);
    put(t, "\":");
    put(t, s.pose[k]);
  }
  put(t, ",\"j2\":");
  put(t, s.init[0]);
  put(t, ",\"j3\":");
  put(t, s.init[1]);
  const GraspResult& g = r.grasp;
  put(t, row_Allowed(r) ? ",\"allowed\":true" : ",\"allowed\":false");
  put(t, ",\"contacts\":");
  put_Int(t, g.cntCONTACT);
  put(t, ",\"overlaps\":");
  put_Int(t, row_Overlaps(r));
  put(t, g.palm_overlap ? ",\"palm_overlap\":true" : ",\"palm_overlap\":false");
  put(t, g.hand_overlap ? ",\"hand_overlap\":true" : ",\"hand_overlap\":false");
  if (g.quality_done) {
    const int fc = row_Closure(r);
    put(t, ",\"force_closure\":");
    put(t, fc > 0 ? "true" : (fc == 0 ? "false" : "null"));
    put(t, ",\"epsilon\":");
    put(t, g.quality.epsilon);
    if (o.quality.options.volume) {
      put(t, ",\"volume\":");
      put(t, g.quality.volume);
    }
    put(t, ",\"reason\":");
    if (g.quality.reason)
      put_String(t, g.quality.reason);
    else
      put(t, "null");
  }
  auto list = [&](const char* name, auto item) {
    put(t, ",\"");
    put(t, name);
    put(t, "\":[");
    for (int k = 0; k < r.nsteps; k++) {
      if (k) t += ',';
      item(g.steps[k]);
    }
    t += ']';
  };
  list("sol", [&](const GraspStep& p) { put_Int(t, p.sol); });
  list("q", [&](const GraspStep& p) { put(t, step_Angle(p)); });
  list("drawn", [&](const GraspStep& p) { put(t, p.sgnCONTDraw == 'y' ? "true" : "false"); });
  list("point", [&](const GraspStep& p) {
    if (p.sol == 0)
      put(t, "null");
    else
      put_Vec(t, p.CPNTA);
  });
  list("normal", [&](const GraspStep& p) {
    if (p.sol == 0)
      put(t, "null");
    else
      put_Vec(t, p.NWA);
  });
  list("pair", [&](const GraspStep& p) {
    t += '[';
    put_Char(t, static_cast<char>(p.ContPair[0]));
    t += ',';
    put_Char(t, static_cast<char>(p.ContPair[1]));
    t += ',';
    put_Int(t, p.ContPair[2]);
    t += ',';
    put_Int(t, p.ContPair[3]);
    t += ']';
  });
  list("shape", [&](const GraspStep& p) { put_Char(t, p.CShape); });
  put(t, "}\n");
}

std::string csv_Header(const SweepOptions& o) {
  std::string h;
  for (const std::string& name : csv_Names(o)) {
    if (!h.empty()) h += ',';
    h += name;
  }
  h += '\n';
  return h;
}

void row_Csv(const SweepOptions& o, const SweepRow& r, std::string& t) {
  const SweepScene& s = r.scene;
  put_Int(t, static_cast<long long>(s.index));
  t += ',';
  put_Int(t, s.hand);
  t += ',';
  put(t, work_Name(s.work));
  for (int k = 0; k < 6; k++) {
    t += ',';
    put(t, s.pose[k]);
  }
  for (double j : s.init) {
    t += ',';
    put(t, j);
  }
  const GraspResult& g = r.grasp;
  put(t, row_Allowed(r) ? ",true," : ",false,");
  put_Int(t, g.cntCONTACT);
  t += ',';
  put_Int(t, row_Overlaps(r));
  put(t, g.palm_overlap ? ",true" : ",false");
  put(t, g.hand_overlap ? ",true" : ",false");
  if (o.quality.on) {
    const int fc = row_Closure(r);
    put(t, fc > 0 ? ",true," : (fc == 0 ? ",false," : ",,"));
    put(t, g.quality.epsilon);
    if (o.quality.options.volume) {
      t += ',';
      put(t, g.quality.volume);
    }
    t += ',';
    if (g.quality.reason) put_CsvText(t, g.quality.reason);
  }
  for (int k = 0; k < 6; k++) {
    if (k >= r.nsteps) {
      t += ",,,,,,,,,,,,,,";  // fourteen empty fields: the step did not run
      continue;
    }
    const GraspStep& p = g.steps[k];
    t += ',';
    put_Int(t, p.sol);
    t += ',';
    put(t, step_Angle(p));
    put(t, p.sgnCONTDraw == 'y' ? ",true" : ",false");
    for (const Vec3* v : {&p.CPNTA, &p.NWA})
      for (int i = 0; i < 3; i++) {
        t += ',';
        if (p.sol != 0) put(t, (*v)[i]);
      }
    t += ',';
    if (p.ContPair[0]) t += static_cast<char>(p.ContPair[0]);
    t += ',';
    if (p.ContPair[1]) t += static_cast<char>(p.ContPair[1]);
    t += ',';
    put_Int(t, p.ContPair[2]);
    t += ',';
    put_Int(t, p.ContPair[3]);
    t += ',';
    if (p.CShape) t += p.CShape;
  }
  t += '\n';
}

}  // namespace gs

#include "run/rows.h"

#include <charconv>
#include <cmath>

#include "mesh/mesh.h"
#include "work/work.h"

namespace gs {

const char* work_Name(int work) {
  static const char* const names[] = {"sphere", "cylinder", "cone", "cuboid", "mesh"};
  return work >= 1 && work <= 5 ? names[work - 1] : "";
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

}  // namespace

void row_Jsonl(const SweepOptions& o, const SweepRow& r, std::string& t) {
  const SweepScene& s = r.scene;
  put(t, "{\"scene\":");
  put_Int(t, static_cast<long long>(s.index));
  put(t, ",\"hand\":");
  put_Int(t, s.hand);
  put(t, ",\"work\":\"");
  put(t, work_Name(s.work));
  put(t, "\"");
  if (o.mesh) {  // matches the row to its file later
    put(t, ",\"mesh_sha256\":");
    put_String(t, o.mesh->sha256.c_str());
  }
  const char w = static_cast<char>('0' + s.work);
  for (int k = 0; k < WorkSizeCount(w); k++) {
    put(t, ",\"");
    put(t, WorkSizeName(w, k));
    put(t, "\":");
    put(t, s.size[k]);
  }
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

namespace {
// Works of the sweep in record order, so that the size columns come out in one order.
bool in_Sweep(const SweepOptions& o, int work) {
  for (int w : o.works)
    if (w == work) return true;
  return false;
}
}  // namespace

std::string csv_Header(const SweepOptions& o) {
  std::string h = o.mesh ? "scene,hand,work,mesh_sha256" : "scene,hand,work";
  for (int w = 1; w <= 4; w++)
    if (in_Sweep(o, w))
      for (int k = 0; k < WorkSizeCount(static_cast<char>('0' + w)); k++)
        h += std::string(",") + WorkSizeName(static_cast<char>('0' + w), k);
  h += ",x,y,z,rx,ry,rz,j2,j3,allowed,contacts,overlaps";
  if (o.quality.on)
    h += o.quality.options.volume ? ",force_closure,epsilon,volume,reason"
                                  : ",force_closure,epsilon,reason";
  for (int k = 1; k <= 6; k++) {
    const std::string i = std::to_string(k);
    h += ",sol" + i + ",q" + i + ",drawn" + i;
    for (const char* c : {"x", "y", "z"}) h += std::string(",point") + i + "_" + c;
    for (const char* c : {"x", "y", "z"}) h += std::string(",normal") + i + "_" + c;
    h += ",pair" + i + "_finger,pair" + i + "_work,pair" + i + "_index,pair" + i + "_code";
    h += ",shape" + i;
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
  if (o.mesh) {
    t += ',';
    t += o.mesh->sha256;
  }
  for (int w = 1; w <= 4; w++)  // the row's own work's columns filled, the others empty
    if (in_Sweep(o, w))
      for (int k = 0; k < WorkSizeCount(static_cast<char>('0' + w)); k++) {
        t += ',';
        if (w == s.work) put(t, s.size[k]);
      }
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

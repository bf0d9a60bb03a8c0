/*
 * Checks the settings of a scene, sets it up by pressing the program's own keys with direct writes
 * to the model between them, and computes its grasp. The checks are separate calls that give a
 * one-line message; applying a scene doesn't repeat them, so they have to come first. A
 * computation restarts the model, applies the scene, presses the step keys and then the requested
 * ones, and copies the model's state into the result. Meanwhile two hooks record each step and the
 * first exit through a pointer held for each thread.
 */
#include "run/scene.h"

#include <charconv>
#include <cstdio>
#include <cmath>
#include <string>

#include "app/keyboard.h"
#include "app/model_state.h"
#include "base/console.h"
#include "base/hooks.h"
#include "hand/hand.h"
#include "mesh/mesh.h"
#include "work/overlap.h"
#include "work/work.h"

namespace gs {

namespace {

// sin and cos of an angle in degrees; exact at multiples of 90 degrees, so that the axis
// attitudes come out as exact permutation matrices.
void SinCosDeg(double deg, double& s, double& c) {
  double r = std::fmod(deg, 360.0);  // exact
  // Brings negative angles into the same turn: -90 becomes 270 and so meets the exact case below.
  if (r < 0) r += 360.0;
  if (r == 0.0) {
    s = 0.0, c = 1.0;
  } else if (r == 90.0) {
    s = 1.0, c = 0.0;
  } else if (r == 180.0) {
    s = 0.0, c = -1.0;
  } else if (r == 270.0) {
    s = -1.0, c = 0.0;
  } else {
    s = std::sin(deg * DEG);
    c = std::cos(deg * DEG);
  }
}

Mat3 RotX(double deg) {
  double s, c;
  SinCosDeg(deg, s, c);
  return MatRows({1, 0, 0}, {0, c, -s}, {0, s, c});
}
Mat3 RotY(double deg) {
  double s, c;
  SinCosDeg(deg, s, c);
  return MatRows({c, 0, s}, {0, 1, 0}, {-s, 0, c});
}
Mat3 RotZ(double deg) {
  double s, c;
  SinCosDeg(deg, s, c);
  return MatRows({c, -s, 0}, {s, c, 0}, {0, 0, 1});
}

}  // namespace

// With column vectors the rotation about Z acts first, then Y, then X. For angles 0, 90, 90 the
// work's x axis goes to Y, its y axis to Z and its z axis to X, which is the attitude DefaultPose
// gives the cylinder and cone.
Mat3 PoseAttitude(double rx, double ry, double rz) {
  return MatMul(MatMul(RotX(rx), RotY(ry)), RotZ(rz));
}

void DefaultPose(int work, const double* size, double pose[6]) {
  for (int k = 0; k < 6; k++) pose[k] = 0.0;
  if (work < 1 || work > 4) return;
  // Taken from the work model itself; the calling thread's dimensions are left as they were.
  const char w = static_cast<char>('0' + work);
  double keep[3], start[3];
  // The default pose depends on the dimensions in the model, so these are replaced for the call
  // and put back afterwards. An early return added in between would leave the thread with the
  // wrong size.
  WorkSizeOf(w, keep);
  if (!size) {
    StartWorkSize(w, start);
    size = start;
  }
  set_WorkSize(w, size);
  Vec3 r;
  Mat3 E;
  DefaultWorkPose(w, r, E);
  set_WorkSize(w, keep);
  const bool axisX = work == 2 || work == 3;  // cylinder and cone lie along +X
  // Only the position is taken from the model; the attitude is given here as angles, since the
  // pose is wanted in degrees and not as a matrix.
  const double p[6] = {r.x, r.y, r.z, 0.0, axisX ? 90.0 : 0.0, axisX ? 90.0 : 0.0};
  for (int k = 0; k < 6; k++) pose[k] = p[k];
}

void MeshPose(const MeshWork& m, double pose[6]) {
  Vec3 r;
  Mat3 E;
  MeshDefaultPose(m, r, E);
  const double p[6] = {r.x, r.y, r.z, 0.0, 0.0, 0.0};
  for (int k = 0; k < 6; k++) pose[k] = p[k];
}

bool load_SceneMesh(const std::string& path, double scale, MeshWork& m, std::string& error) {
  // Written as a negated range test so that NaN, which fails every comparison, is refused too.
  if (!(scale >= kMeshScaleMin && scale <= kMeshScaleMax)) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "--scale: %g is out of range (%g to %g)", scale, kMeshScaleMin,
                  kMeshScaleMax);
    error = buf;
    return false;
  }
  std::string message;
  if (load_Mesh(path.c_str(), scale, m, message) == meshOK) return true;
  error = "--mesh: " + message;
  return false;
}

// Zero means not given for the hand, the work and the size count. The mesh isn't asked about here,
// which is why apply_Scene handles it before this test.
bool scene_Given(const SceneSetup& s) {
  return s.hand != 0 || s.work != 0 || s.pose_set || s.init_set || s.size_count != 0;
}

namespace {
std::string num(double v) {
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The limits themselves are allowed. NaN and infinity fail the comparison and are refused.
bool within(const char* option, double v, double limit, std::string& error) {
  if (std::fabs(v) <= limit) return true;
  error = std::string(option) + ": " + num(v) + " is out of range (" + num(-limit) + " to " +
          num(limit) + ")";
  return false;
}
}  // namespace

// Stops at the first fault, so error holds one message; when all is well error is left as it was.
// A hand or work of 0 passes as not given.
bool check_Scene(const SceneSetup& s, std::string& error) {
  if (s.hand < 0 || s.hand > 4) {
    error = "--hand: " + std::to_string(s.hand) + " is out of range (1 to 4)";
    return false;
  }
  if (s.work == 5 && !s.mesh) {
    error = "--work: mesh needs --mesh FILE";
    return false;
  }
  if (s.work < 0 || s.work > 5) {
    error = "--work: " + std::to_string(s.work) +
            " is no work (sphere, cylinder, cone, cuboid or 1..4)";
    return false;
  }
  // A size without a work is checked as that of work 3, the same choice apply_Scene makes; the two
  // must stay alike.
  if (s.size_count != 0 && !check_Size("--size", s.work ? s.work : 3, s.size_count, s.size, error))
    return false;
  // The first three numbers are lengths and the last three angles, each with its own limit.
  if (s.pose_set)
    for (int k = 0; k < 6; k++)
      if (!within("--pose", s.pose[k], k < 3 ? kPoseLengthMax : kPoseAngleMax, error)) return false;
  if (s.init_set)
    for (double j : s.init)
      if (!within("--init", j, kInitAngleMax, error)) return false;
  return true;
}

bool check_Quality(const QualityOptions& o, std::string& error) {
  if (!(o.mu >= 0.0 && o.mu <= kQualityMuMax)) {
    error = "--mu: " + num(o.mu) + " is out of range (0 to " + num(kQualityMuMax) + ")";
    return false;
  }
  if (o.cone_edges < kQualityEdgesMin || o.cone_edges > kQualityEdgesMax) {
    error = "--cone-edges: " + std::to_string(o.cone_edges) + " is out of range (" +
            std::to_string(kQualityEdgesMin) + " to " + std::to_string(kQualityEdgesMax) + ")";
    return false;
  }
  return true;
}

namespace {
std::string size_Text(int count, const double* size) {
  std::string t;
  for (int k = 0; k < count; k++) t += (k ? "," : "") + num(size[k]);
  return t;
}
}  // namespace

bool check_Size(const char* option, int work, int count, const double* size, std::string& error) {
  if (work < 1 || work > 4) {
    error = std::string(option) + ": only the sphere, cylinder, cone and cuboid take a size";
    return false;
  }
  static const char* const kForm[5] = {"", "R", "R,H", "R,H", "A,B,C"};
  const char w = static_cast<char>('0' + work);
  const int want = WorkSizeCount(w);
  // The count is settled before any number is read, because the shape test further down gets the
  // bare pointer and can't tell how many numbers it holds.
  if (count != want) {
    static const char* const kName[5] = {"", "sphere", "cylinder", "cone", "cuboid"};
    error = std::string(option) + ": the " + kName[work] + " takes " + std::to_string(want) +
            " number" + (want == 1 ? "" : "s") + " (" + kForm[work] + "), not " +
            std::to_string(count);
    return false;
  }
  for (int k = 0; k < count; k++)
    if (!(size[k] >= kWorkSizeMin && size[k] <= kWorkSizeMax)) {
      error = std::string(option) + ": " + num(size[k]) + " is out of range (" + num(kWorkSizeMin) +
              " to " + num(kWorkSizeMax) + ")";
      return false;
    }
  const char* why;
  // Each number may be in range and the shape still not fit, for example a cylinder too low for
  // its radius. The message has a text for work 2 and gives all others the cone's, so a shape rule
  // for another work needs its own text here.
  if (!WorkShapeFits(w, size, why)) {
    error = std::string(option) + ": " + size_Text(count, size) + ": " + why + " (" +
            (work == 2
                 ? "H at least " + num(kCylinderHeightMin) + " R"
                 : "half angle " + num(kConeAngleMin) + " to " + num(kConeAngleMax) + " degrees") +
            ")";
    return false;
  }
  return true;
}

namespace {
// A key that each mode handles without an effect of its own.
constexpr unsigned char kNoEffectKey = '0';

void key(unsigned char k) {
  keyboard(k, 0, 0);
}
}  // namespace

// The order matters: the size is in place before the work key is pressed, and the pose and angles
// are written after the hand and work keys, so that the given values are the last ones set.
void apply_Scene(const SceneSetup& s) {
  if (s.mesh) set_WorkMesh(s.mesh);  // a mesh alone presses no key: W then 5 selects it
  if (!scene_Given(s)) return;
  if (s.size_count != 0) {
    const char w = static_cast<char>('0' + (s.work ? s.work : 3));
    set_WorkSize(w, s.size);
    // With no work key to come and no pose given, nothing later here would place the work for its
    // new size, so its starting pose is written now.
    if (s.work == 0 && !s.pose_set) {
      key('M');
      StartWorkPose(Work.rwG, Work.EwG);
      key(kNoEffectKey);
    }
  }
  if (s.hand != 0) {
    key('H');
    key(static_cast<unsigned char>('0' + s.hand));
  }
  if (s.work != 0) {
    key('W');
    key(static_cast<unsigned char>('0' + s.work));
  }
  if (s.pose_set) {
    key('M');
    Work.rwG = {s.pose[0], s.pose[1], s.pose[2]};
    Work.EwG = PoseAttitude(s.pose[3], s.pose[4], s.pose[5]);
    key(kNoEffectKey);  // set_Work, set_CuboidA, reset_Grasp as after any pose key
  }
  // The two angles belong to fingers 2 and 3, hence 2 + k. Both the start and the final angle get
  // the value, so the two sets agree before the first step.
  if (s.init_set) {
    key('J');
    for (int k = 0; k < 2; k++) {
      Ang.qq0[2 + k][1] = s.init[k];
      Ang.qqf[2 + k][1] = s.init[k];
    }
    key(kNoEffectKey);  // reset_Grasp as after any other key of the mode
  }
  key('A');
}

namespace {

struct Run {
  GraspResult* out = nullptr;
};
// The hooks take no pointer of the caller's, so the result is reached through this one. Each
// thread has its own, which lets threads compute side by side, but one thread can't run two
// computations nested.
thread_local Run t_run;

void on_Step(const StepResult& s) {
  t_run.out->steps.push_back(s);
  // An element is added for every step, left at its defaults when the work is no mesh or the step
  // found no angle, so that entry k of mesh_elements always belongs to entry k of steps.
  MeshElement e;
  if (Work.WORK1 == '5' && WorkMesh && s.sol != 0) {
    e.kind = static_cast<char>(s.ContPair[1]);
    e.index = s.ContPair[2];
    if (e.kind == 'E') {
      e.v[0] = WorkMesh->E[e.index].v[0];
      e.v[1] = WorkMesh->E[e.index].v[1];
    }
  }
  t_run.out->mesh_elements.push_back(e);
}

// Only notes the exit; the loops in compute_Grasp test the flag and press no further keys.
void on_Exit(int status) {
  if (t_run.out->exited) return;  // the first reason stands
  t_run.out->exited = true;
  t_run.out->exit_status = status;
}

void clear_Traces() {
  trcKey = trcWork = trcSphere = trcCylinder = trcCone = trcCuboid = 0;
  sgnTrace = 0;
}

}  // namespace

void compute_Grasp(const GraspRequest& req, GraspResult& out) {
  // The result may be one used before, so the lists and flags that a run adds to or tests are
  // reset first.
  out.steps.clear();
  out.mesh_elements.clear();
  out.mesh = MeshSummary{};
  if (const MeshWork* m = req.scene.mesh) {
    out.mesh = {
        true,      m->path, m->scale, static_cast<int>(m->T.size()), static_cast<int>(m->V.size()),
        m->sha256, m->shift};
  }
  out.exited = false;
  out.exit_status = 0;
  out.keys_done = 0;
  out.keys_total = req.keys.size();
  out.quality_done = false;
  out.quality = GraspQuality{};
  // Must be set before the hooks, which use it without a null test. At the end the hooks are
  // removed first and the pointer last for the same reason.
  t_run.out = &out;
  set_ExitHook(on_Exit);
  set_StepHook(on_Step);

  set_WorkMesh(req.scene.mesh);  // none left over from an earlier run of the thread
  start_Model();
  if (!req.pauses) clear_Traces();
  apply_Scene(req.scene);
  // One key press for each of the six steps, cut short as soon as one of them, or the scene before
  // them, asks to exit.
  if (req.grasp && !out.exited)
    for (int k = 0; k < 6 && !out.exited; k++) key('s');
  for (unsigned char k : req.keys) {
    // Tested before each press, so the key that causes the exit still counts: if the third of five
    // keys exits, keys_done is 3 and keys_total 5.
    if (out.exited) break;
    key(k);
    out.keys_done++;
  }
  // Taken once after the last key, so the quality and the two overlap flags rest on the same state
  // of the scene.
  const SceneOverlap scene = SceneOverlapOf(Work, Ang.qq0);
  if (req.quality.on) {
    out.quality = GraspQualityOf(req.quality.options, scene);
    out.quality_done = true;
  }
  // Exit status 0 is the mark of the escape key; any other status leaves this false although
  // exited is true.
  out.ended_by_escape = out.exited && out.exit_status == 0;
  out.HandType = Sel.HandType;
  out.WORK1 = Work.WORK1;
  out.work = Work.work;
  out.rwG = Work.rwG;
  out.EwG = Work.EwG;
  // The dimensions of the four works are packed one after another, whichever work is chosen. With
  // 1, 2, 2 and 3 numbers they start at 0, 1, 3 and 5 and fill eight places.
  int d = 0;
  for (char w = '1'; w <= '4'; w++) {
    double size[3];
    WorkSizeOf(w, size);
    for (int k = 0; k < WorkSizeCount(w); k++) out.dims[d++] = size[k];
  }
  out.sgnCAL = Mode.sgnCAL;
  out.sgnCALEnd = Mode.sgnCALEnd;
  out.sgnInter0 = Mode.sgnInter0;
  out.palm_overlap = scene.palm;
  out.hand_overlap = scene.hand;
  out.nFIN = Mode.nFIN;
  out.mFIN = Mode.mFIN;
  out.cntCONTACT = Mode.cntCONTACT;
  for (int n = 0; n < 4; n++)
    for (int m = 0; m < 4; m++) {
      out.qq0[n][m] = Ang.qq0[n][m];
      out.qqf[n][m] = Ang.qqf[n][m];
    }
  for (int n = 1; n <= 3; n++) {
    out.NJ[n] = Hand.NJ[n];
    // Without this request the joint counts are still filled, but J keeps whatever the result held
    // before.
    if (!req.finger_points) continue;
    // The points are left in the shared Pose.J, so they are copied before the next finger's call.
    // A finger has NJ + 2 of them, from 0 to NJ + 1.
    FinPoseF(n);
    for (int k = 0; k <= out.NJ[n] + 1; k++) out.J[n][k] = Pose.J[k];
  }

  set_StepHook(nullptr);
  set_ExitHook(nullptr);
  t_run.out = nullptr;
}

}  // namespace gs

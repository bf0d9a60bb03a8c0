// One grasp from a scene description: the shorthands of the tools for the keys that choose
// the hand, the work, its pose and the initial angles, then the six steps and the quality.
// Everything here runs on the calling thread's model (the records are thread_local): a
// thread that computes a grasp here loses whatever its model held before.
#pragma once

#include <string>
#include <vector>

#include "geom/geom.h"
#include "plan/stepping.h"
#include "quality/quality.h"

namespace gs {

struct MeshWork;

// ---- pose convention
// A work's attitude from three turns about its own axes, in degrees: first rx about its x
// axis, then ry about its y axis as turned, then rz about its z axis as turned:
//   EwG = Rx(rx) * Ry(ry) * Rz(rz),
// which is what the 'M' keys give from the identity attitude when P/p are pressed first,
// then Q/q, then R/r (each key turns by 1.8 degrees about the work's own axis). Multiples
// of 90 degrees give exact matrices. The cylinder's and the cone's default attitude
// (axis along +X) is (0, 90, 90).
Mat3 PoseAttitude(double rx, double ry, double rz);
// The position and angles of the pose that the 'W' key gives work 1..4 of this size
// (WorkSizeCount numbers; nullptr: the start-up dimensions).
void DefaultPose(int work, const double* size, double pose[6]);
// The same for the mesh m as work 5 (its attitude is the file's own).
void MeshPose(const MeshWork& m, double pose[6]);

// ---- mesh work
// --scale: file units to mm, from a micrometre file unit up to a kilometre one and beyond.
constexpr double kMeshScaleMin = 1e-6, kMeshScaleMax = 1e6;
// --mesh FILE --scale S of the tools: loads and checks the mesh; false with the one-line
// message ("--mesh: part.stl: 12 open edges") in error.
bool load_SceneMesh(const std::string& path, double scale, MeshWork& m, std::string& error);

// Accepted ranges of the scene's numbers: far beyond the hand's reach (about 150 mm) and a
// full turn; a first-joint angle beyond half a turn wraps.
constexpr double kPoseLengthMax = 1000.0;       // |x|, |y|, |z| (mm)
constexpr double kPoseAngleMax = 360.0;         // |rx|, |ry|, |rz| (degrees)
constexpr double kInitAngleMax = 3.1415926536;  // |J2|, |J3| (rad)

// ---- scene
// The options of the tools that set the scene. Unset parts keep the start-up state.
struct SceneSetup {
  int hand = 0;  // 1..4; 0: the start-up hand (3)
  int work = 0;  // 1..5 at its default pose; 0: the start-up cone at its start-up pose
  // Work 5: a loaded mesh that outlives the run (shared by threads); made the thread's mesh
  // work, so that 'W' '5' selects it also when work is not 5.
  const MeshWork* mesh = nullptr;
  bool pose_set = false;  // pose replaces the work's position and attitude
  double pose[6] = {};    // x, y, z (mm, base frame), rx, ry, rz (degrees, see PoseAttitude)
  bool init_set = false;  // init replaces the first-joint angles of fingers 2 and 3
  double init[2] = {};    // qq0[2][1], qq0[3][1] (rad)
  int size_count = 0;     // numbers in size; 0: every work keeps its start-up dimensions
  double size[3] = {};    // the dimensions of the scene's work (see WorkSizeCount), mm
};
bool scene_Given(const SceneSetup& s);  // any part set that presses keys (not the mesh alone)
// true when every set part is within its range, else false with a one-line message naming
// the tools' option ("--pose: 1200 is out of range (-1000 to 1000)").
bool check_Scene(const SceneSetup& s, std::string& error);

// true when count numbers are a size of work 1..4 within kWorkSizeMin..kWorkSizeMax, else
// false with a one-line message for the option (or argument) `option`.
bool check_Size(const char* option, int work, int count, const double* size, std::string& error);

// Applies the setup to the current model as its keys would, through the keyboard handler:
// the size first (it has no key: it is set in the work record, so that the 'W' key and the
// solvers see it; without a work, the start-up cone takes it and its start-up pose),
// 'H' and the hand digit, 'W' and the work digit, the pose and then 'M' with a key of no
// effect of its own (so the work set-up and the reset run as after a turn key), the initial
// angles and then 'J' with such a key, and last 'A'. Parts not set are skipped; with nothing
// set it does nothing at all.
void apply_Scene(const SceneSetup& s);

// ---- one grasp
// One computing press of 's', as the planner reported it (with the contact record's fields).
using GraspStep = StepResult;

// What a result says of the mesh it was computed on, so that it can be matched to the file.
struct MeshSummary {
  bool on = false;                  // a mesh was given
  std::string path;                 // as given
  double scale = 1.0;               // file units to mm
  int triangles = 0, vertices = 0;  // after welding
  std::string sha256;               // of the file's bytes
  Vec3 centroid;                    // volume centroid in the file's frame, scaled (mm): the origin
};
// The element of the mesh that a step touched: 'F' triangle, 'E' edge by its two vertices,
// 'P' vertex (kind 0: the step was on another work, or touched nothing).
struct MeshElement {
  char kind = 0;
  int index = -1;
  int v[2] = {-1, -1};
};

// Whether to evaluate the grasp after the keys, and how: the one record that every front end
// fills and passes whole.
struct QualityRequest {
  bool on = false;
  QualityOptions options;
};
// true when the options are within their ranges, else false with a one-line message naming
// the tools' option ("--mu: -1 is out of range (0 to 10)").
bool check_Quality(const QualityOptions& o, std::string& error);

struct GraspRequest {
  SceneSetup scene;
  bool grasp = false;  // six 's' after the scene (the whole grasp)
  std::string keys;    // then these keystrokes; ESC in view mode ends them
  QualityRequest quality;
  // false: after start-up every trace switch and sgnTrace are cleared, so that no console
  // pause can wait for a key (for worker threads); the console lines they gate are lost.
  bool pauses = true;
  // false: the result's finger points J are left out (the sweep's rows have none).
  bool finger_points = true;
};

// The one result record of a grasp: the model at the end, every step and the quality. The
// batch document, its text, the sweep rows and Python read this, not the model's records.
struct GraspResult {
  char HandType = 0, WORK1 = 0;  // '1'..'4'
  std::string work;              // the work's name as the model shows it
  Vec3 rwG;                      // work position (mm) and attitude, base frame
  Mat3 EwG;
  double dims[8] = {};  // every work's dimensions: aSph, aCyl, hCyl, aCone, hCone, aCub, bCub, cCub
  char sgnCAL = 0, sgnCALEnd = 0;  // mode, 'Y' when all six links are computed
  char sgnInter0 = 0;              // 'N': a first joint lies inside the work, no step computes
  bool palm_overlap = false;       // the work bites into the palm (a scene no hand can be in)
  bool hand_overlap = false;       // the work overlaps a finger at the initial angles qq0
  int nFIN = 0, mFIN = 0;          // the step reached
  int cntCONTACT = 0;              // steps with result 1
  double qq0[4][4] = {}, qqf[4][4] = {};  // initial and final joint angles [finger][joint] (rad)
  int NJ[4] = {};                         // joints per finger
  Vec3 J[4][5];                  // finger n at qqf: base, joints, fingertip (J[n][0..NJ[n]+1])
  std::vector<GraspStep> steps;  // every computing 's', in order
  MeshSummary mesh;
  std::vector<MeshElement> mesh_elements;  // one per step
  bool exited = false;           // the program ended itself: ESC in view mode, or memory overflow
  int exit_status = 0;           // 0 for ESC
  bool ended_by_escape = false;  // ESC in view mode ended the keys
  size_t keys_done = 0;          // keys of the request that ran (all of them unless it exited)
  size_t keys_total = 0;         // keys of the request
  bool quality_done = false;
  GraspQuality quality;
};

// Start-up state, the scene, the grasp, the keys, the quality: the whole batch run. The
// request is taken as it is (check_Scene first, and quality values in their ranges). Uses the
// thread's console as it is set (start-up prints the banner and the help text to it) and
// leaves the model in its final state for the caller to read. Sets the exit and step hooks
// of the thread for the call and clears them after; the redraw hook is left as it is.
void compute_Grasp(const GraspRequest& req, GraspResult& out);

}  // namespace gs

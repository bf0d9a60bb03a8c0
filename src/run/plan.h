// The plan engine: searches the work's pose (and the first-joint angles) within bounds for the
// grasps with the largest epsilon, and gives the best distinct ones as sweep rows.
//
//   PlanOptions o;                        // bounds, hand, work, quality, budget, seed
//   std::string err;
//   if (!check_Plan(o, err)) ...          // one-line message
//   std::vector<PlanStart> s(plan_Starts(o));
//   run_Plan(o, 0, s.size(), threads, s.data());   // each start one deterministic search
//   std::vector<PlanGrasp> top; plan_Merge(o, s.data(), s.size(), top);
//
// Each start is one search with its own random numbers (from the seed and its number); the
// starts may run on any thread or machine, and merging them in start order gives the same
// grasps whatever ran where. Only a time limit (seconds) makes the result depend on speed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "run/sweep.h"

namespace gs {

// The searched space: x, y, z (mm), rx, ry, rz (degrees), then J2, J3 (rad).
constexpr int kPlanDims = 8;

// How each start searches. rounds: the planner's own (random points, then NLopt's Sbplx
// from the best of them, again until the budget is spent); the others for comparison:
// NLopt's CRS2 or MLSL (with Sbplx) alone, or plain random sampling.
enum class PlanMethod { rounds, crs2, mlsl, random };

struct PlanOptions {
  int hand = 3;
  int work = 3;
  const MeshWork* mesh = nullptr;  // work 5: the mesh (shared by every worker thread)
  int size_count = 0;   // the work's dimensions (see WorkSizeCount); 0: its start-up size
  double size[3] = {};  // mm; the unset pose bounds follow the size's default pose
  // Pose bounds as random axes (from..to; from == to fixes it; not set: the work's default).
  // An attitude range of a whole turn or more is periodic: the search wraps round it.
  SweepAxis axis[6];
  SweepAxis init[2];              // first-joint angles; not set: 0
  QualityOptions quality;         // of each grasp (volume and full_hull off: not searched for)
  std::uint64_t evaluations = 0;  // total grasps over all starts; 0: none given
  double seconds = 0.0;           // wall-time limit of each start; 0: none
  int starts = 0;                 // independent searches; 0: kPlanStartsDefault
  std::uint64_t seed = 1;
  int top = 3;               // distinct grasps wanted
  double distinct_mm = 5.0;  // two grasps closer than both of these are one
  double distinct_deg = 10.0;
  PlanMethod method = PlanMethod::rounds;
  // The rounds' shape (see plan.cpp): evaluations of a round, the share of them at random
  // points, and the local searches from its best points.
  std::uint64_t round = 600;
  double global_share = 0.3;
  int local_from = 4;
};

constexpr std::uint64_t kPlanEvaluationsDefault = 20000;  // when neither budget is given
constexpr int kPlanStartsDefault = 16;
constexpr int kPlanStartsMax = 100000;
constexpr int kPlanTopMax = 10000;

// true when the options describe a plan, else false with a one-line message naming the
// tool's option ("--x: ...").
bool check_Plan(const PlanOptions& o, std::string& error);
int plan_Starts(const PlanOptions& o);                       // starts of the plan
std::uint64_t plan_Budget(const PlanOptions& o, int start);  // its evaluations (~0: no limit)

// ---- what the search sees
// The score of a scene: epsilon for a real scene with force closure; below 0 for anything
// else, so that the search is led towards closure: -1 + contacts/7 for a real scene without
// closure (more contacts score higher), kPlanScoreInvalid for a scene a hand cannot be in.
constexpr double kPlanScoreInvalid = -2.0;
// Is the scene one a real hand can be in: allowed, no start overlap, and the work neither
// in the palm nor in the open hand. The one place where the whole-scene check enters.
bool plan_Valid(const SweepRow& row);
double plan_Score(const SweepRow& row);

// A scene of the search space: its row scene (pose wrapped into the bounds).
SweepScene plan_Scene(const PlanOptions& o, const double x[kPlanDims]);
// The sweep options whose rows the plan's rows are (hand, work, quality of the plan).
SweepOptions plan_SweepOptions(const PlanOptions& o);

// ---- one start
struct PlanFind {
  double score;
  std::uint64_t evaluation;  // when it was found: the plan's evaluation number, from 1
  double pose[6];
  double init[2];
};

struct PlanStart {
  std::uint64_t evaluations = 0;   // evaluations made
  std::vector<PlanFind> best;      // its best distinct grasps with closure, best first
  std::vector<PlanFind> progress;  // every new best score of the start, in order
};

// Called on the calling thread every `period` seconds with the evaluations made so far.
using PlanProgress = std::function<void(std::uint64_t done)>;

// Runs starts first .. first+count-1 into out[0 .. count-1] on `threads` worker threads
// (0: one per core), one start a thread at a time; the calling thread's model is untouched.
void run_Plan(const PlanOptions& o, int first, int count, int threads, PlanStart* out,
              const PlanProgress& progress = nullptr, double period = 0.25);

// Evaluation e (from 1) of the whole plan is evaluation i (from 0) of start k with
// e = i * starts + k + 1: the starts interleaved, as they run side by side.
std::uint64_t plan_Evaluation(const PlanOptions& o, int start, std::uint64_t i);

// ---- the merge
struct PlanGrasp {
  int rank;  // from 1
  PlanFind find;
  SweepRow row;         // the grasp as the sweep computes it
  std::string options;  // scene options that reproduce it in the batch tool
};
// The top distinct grasps over all starts, in start order, each recomputed on the calling
// thread's model (it loses what it held) with its console silenced.
void plan_Merge(const PlanOptions& o, const PlanStart* starts, int count,
                std::vector<PlanGrasp>& top);
// The best score so far against the plan's evaluations: one pair a line.
void plan_Trace(const PlanOptions& o, const PlanStart* starts, int count, std::string& text);
// The scene options of a scene: "--hand 3 --work cone --pose X,Y,Z,RX,RY,RZ --init J2,J3",
// and "--size R,H" (size_count numbers) after them for a plan of a given size.
std::string plan_SceneOptions(const SweepScene& s, int size_count);

// The text forms of the plan's grasps: the sweep row with rank, evaluations, score and
// options in front.
std::string plan_CsvHeader(const PlanOptions& o);
void plan_Jsonl(const PlanOptions& o, const PlanGrasp& g, std::string& text);
void plan_Csv(const PlanOptions& o, const PlanGrasp& g, std::string& text);

}  // namespace gs

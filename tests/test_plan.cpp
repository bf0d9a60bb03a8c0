/*
 * Tests the grasp search in two layers: the engine tests call it in process, the tool tests run
 * the built program and read its exit status, output and error text. In the engine tests that
 * search, PlanOptions go to run_Plan, which fills one PlanStart per start, and plan_Merge then
 * turns these into the ranked list of grasps. Other tests score single scenes or hand-made rows
 * without a search. The runs bounded by a number of evaluations must repeat exactly, so many
 * checks compare doubles or whole texts for equality; the run bounded by time gets a lower bound
 * instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/console.h"
#include "fixture.h"
#include "row_check.h"
#include "run/plan.h"
#include "run/rows.h"
#include "run/sweep.h"
#include "tool_run.h"

using namespace gs;
using json = nlohmann::json;
using gstest::Batch;
using gstest::RunTool;
using gstest::SplitLines;
using gstest::ToolOutput;

namespace {

std::string Plan(const std::string& args) {
  return std::string(GS_PLAN_BIN) + " " + args;
}
// The cone about its default place, every attitude: the benchmark's question, smaller.
PlanOptions ConeOptions(std::uint64_t evaluations, int starts) {
  PlanOptions o;
  o.work = 3;
  double p[6];
  DefaultPose(3, nullptr, p);
  // A window 60 wide about each default coordinate, the same width as the position ranges in
  // kConeArgs.
  for (int k = 0; k < 3; k++) o.axis[k] = random_Axis(p[k] - 30, p[k] + 30);
  for (int k = 3; k < 6; k++) o.axis[k] = random_Axis(-180, 180);
  o.evaluations = evaluations;
  o.starts = starts;
  o.seed = 7;
  // Each contact adds one wrench per cone edge, so 4 edges keep the hulls small and the test
  // quick.
  o.quality.cone_edges = 4;
  return o;
}

// Puts the merged grasps and the trace into one string, so that a single comparison of two runs
// covers the ranking, the rows and the course of the search.
std::string Text(const PlanOptions& o, const std::vector<PlanStart>& s) {
  std::vector<PlanGrasp> top;
  plan_Merge(o, s.data(), static_cast<int>(s.size()), top);
  std::string t;
  for (const PlanGrasp& g : top) plan_Jsonl(o, g, t);
  plan_Trace(o, s.data(), static_cast<int>(s.size()), t);
  return t;
}

// A directory of the test's own, removed with what it holds: two suites may run at once.
struct TestDir {
  // Stays empty when the directory could not be made; a test must assert that it is not empty
  // before building file names from it.
  std::string path;
  TestDir() {
    // A writable array, because mkdtemp puts the name it chose over the X's in place.
    char t[] = "/tmp/gs-plan-XXXXXX";
    if (mkdtemp(t)) path = t;
  }
  ~TestDir() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
};

// Tests below depend on these values: the trace and the progress line must show 3000, and the
// batch tool is given the same mu and cone edges.
const std::string kConeArgs =
    "--work cone --x -63.3:-3.3 --y 40:100 --z -30:30 --rx -180:180 --ry -180:180 --rz -180:180 "
    "--cone-edges 6 --mu 0.6 --seed 5 --evaluations 3000 --starts 5";

}  // namespace

// ---- the engine

TEST(PlanEngine, FindsTheBestOfADenseGrid) {
  // The sphere over x and z: the best of a 1 mm grid lies where closure ends (z = -7) on the
  // hand's plane of symmetry (x = 0).
  set_ConsoleStream(nullptr);
  PlanOptions o;
  o.work = 1;
  // Two axes are opened; the other coordinates keep their defaults, which the check of pose[1]
  // against 50 relies on.
  o.axis[0] = random_Axis(-12, 12);
  o.axis[2] = random_Axis(-12, 12);
  SweepOptions so = plan_SweepOptions(o);
  double best = -HUGE_VAL, bx = 0, bz = 0;
  SweepRow row;
  for (int i = -12; i <= 12; i++)
    for (int j = -12; j <= 12; j++) {
      // The grid visits 25 x 25 = 625 scenes, with y at its default of 50 so that grid and search
      // look at the same plane.
      const double x[kPlanDims] = {double(i), 50, double(j), 0, 0, 0, 0, 0};
      compute_Row(so, plan_Scene(o, x), row);
      const double s = plan_Score(row);
      // The strict comparison keeps the first of equal scores, the one with the lowest x, then the
      // lowest z.
      if (s > best) best = s, bx = i, bz = j;
    }
  ASSERT_GT(best, 0.0);
  o.evaluations = 1000;
  o.starts = 2;
  std::vector<PlanStart> s(2);
  // After the options come the first start, the number of starts and the number of threads; each
  // start has its own slot in the array.
  run_Plan(o, 0, 2, 2, s.data());
  std::vector<PlanGrasp> top;
  plan_Merge(o, s.data(), 2, top);
  ASSERT_FALSE(top.empty());
  const PlanGrasp& g = top[0];
  // The search is not tied to whole millimetres, so it may beat the grid but must not fall behind
  // it.
  EXPECT_GE(g.find.score, best);
  EXPECT_LE(std::fabs(g.row.scene.pose[0] - bx), 1.0);
  EXPECT_LE(std::fabs(g.row.scene.pose[2] - bz), 1.0);
  EXPECT_EQ(g.row.scene.pose[1], 50.0);  // fixed coordinates stay at the default
  // With closure the score is epsilon itself, hence the exact comparison.
  EXPECT_EQ(g.row.grasp.quality.epsilon, g.find.score);
}

TEST(PlanEngine, TurnsTheSearchKeepsFixedLeaveTheScore) {
  // The sphere turned any way, the cylinder and the cone about their axis (rz, the last
  // turn): the same solid, so the same grasp; the search keeps those turns at 0.
  set_ConsoleStream(nullptr);
  std::mt19937 g(11);
  std::uniform_real_distribution<double> turn(-180, 180), off(-25, 25);
  // The flags name the turns redrawn besides rz: a sphere may turn about all three axes, a
  // cylinder or cone about its own axis alone.
  const struct {
    int work;
    bool rx, ry;  // turned as well
  } cases[] = {{1, true, true}, {2, false, false}, {3, false, false}};
  int closure = 0;
  for (const auto& c : cases) {
    PlanOptions o;
    o.work = c.work;
    double p[6];
    DefaultPose(c.work, nullptr, p);
    const SweepOptions so = plan_SweepOptions(o);
    SweepRow a, b;
    for (int i = 0; i < 60; i++) {
      // A braced list is evaluated from left to right, so the six draws come in a fixed order and
      // the scenes repeat from run to run.
      double x[kPlanDims] = {
          p[0] + off(g), p[1] + off(g), p[2] + off(g), turn(g), turn(g), turn(g), 0, 0};
      compute_Row(so, plan_Scene(o, x), a);
      // Position stays as drawn, and so do rx and ry for the cylinder and the cone, since those
      // tilt the solid.
      if (c.rx) x[3] = turn(g);
      if (c.ry) x[4] = turn(g);
      x[5] = turn(g);
      compute_Row(so, plan_Scene(o, x), b);
      const double sa = plan_Score(a), sb = plan_Score(b);
      // The two attitudes round differently on the way to the same solid, so the scores agree
      // closely and not to the bit.
      EXPECT_NEAR(sa, sb, 1e-7) << "work " << c.work << " scene " << i;
      // Counts the scenes with closure; without this the test could pass on scenes that never held
      // the work.
      closure += sa > 0.0;
    }
  }
  EXPECT_GE(closure, 10);  // enough grasps with closure to say something
  // and the plan's grasps have them at 0
  for (const auto& c : cases) {
    PlanOptions o;
    o.work = c.work;
    // All three turns are opened here, yet those that leave the solid the same must come back as
    // exactly 0.
    for (int k = 3; k < 6; k++) o.axis[k] = random_Axis(-180, 180);
    o.evaluations = 600;
    o.starts = 2;
    std::vector<PlanStart> s(2);
    run_Plan(o, 0, 2, 2, s.data());
    std::vector<PlanGrasp> top;
    plan_Merge(o, s.data(), 2, top);
    ASSERT_FALSE(top.empty()) << c.work;
    const double* pose = top[0].row.scene.pose;
    EXPECT_EQ(pose[5], 0.0) << c.work;
    if (c.rx) {
      EXPECT_EQ(pose[3], 0.0);
      EXPECT_EQ(pose[4], 0.0);
    }
  }
}

TEST(PlanEngine, SameGraspsForAnyThreadCountAndSplitOfTheStarts) {
  const PlanOptions o = ConeOptions(2400, 6);
  std::vector<PlanStart> one(6), many(6), split(6);
  run_Plan(o, 0, 6, 1, one.data());
  run_Plan(o, 0, 6, 4, many.data());
  run_Plan(o, 0, 2, 2, split.data());  // as two machines would
  // Starts 2 to 5 go to slots 2 to 5, next to starts 0 and 1 from the call before. A start must
  // therefore depend on its own number and not on its place in a call.
  run_Plan(o, 2, 4, 3, split.data() + 2);
  const std::string t = Text(o, one);
  EXPECT_EQ(Text(o, many), t);
  EXPECT_EQ(Text(o, split), t);
  std::uint64_t used = 0;
  // The 2400 evaluations are the budget of all six starts together, and it must be spent to the
  // last one.
  for (const PlanStart& s : one) used += s.evaluations;
  EXPECT_EQ(used, 2400u);
}

TEST(PlanEngine, TopGraspsAreDistinctRealGraspsWithClosure) {
  PlanOptions o = ConeOptions(3000, 4);
  o.top = 5;
  o.distinct_mm = 3;
  o.distinct_deg = 15;
  std::vector<PlanStart> s(4);
  run_Plan(o, 0, 4, 4, s.data());
  std::vector<PlanGrasp> top;
  plan_Merge(o, s.data(), 4, top);
  ASSERT_EQ(top.size(), 5u);
  for (size_t i = 0; i < top.size(); i++) {
    const SweepRow& r = top[i].row;
    EXPECT_EQ(top[i].rank, static_cast<int>(i) + 1);
    EXPECT_TRUE(plan_Valid(r));
    EXPECT_EQ(row_Closure(r), 1);
    EXPECT_EQ(r.grasp.quality.epsilon, top[i].find.score);
    if (i) {
      EXPECT_LE(r.grasp.quality.epsilon, top[i - 1].row.grasp.quality.epsilon);
    }
    for (size_t j = 0; j < i; j++) {
      const SweepRow& q = top[j].row;
      double d = 0;
      // Sums squares; the root is taken where the distance is compared with 3 mm.
      for (int k = 0; k < 3; k++) d += std::pow(r.scene.pose[k] - q.scene.pose[k], 2);
      // the cone's axis: turns about it leave the same solid
      const Mat3 a = PoseAttitude(r.scene.pose[3], r.scene.pose[4], r.scene.pose[5]);
      const Mat3 b = PoseAttitude(q.scene.pose[3], q.scene.pose[4], q.scene.pose[5]);
      // Rounding can lift the product of two unit vectors just above 1, where acos gives NaN and
      // the comparison below would fail for two equal axes.
      const double turn = std::acos(std::min(1.0, VecDot(MatCol(a, 2), MatCol(b, 2))));
      // One difference is enough: two grasps 1 mm apart are distinct if their axes are 15 degrees
      // apart.
      EXPECT_TRUE(std::sqrt(d) >= 3 || turn >= 15 * M_PI / 180) << i << " " << j;
    }
    for (int k = 3; k < 6; k++) {  // wrapped into the bounds
      EXPECT_GE(r.scene.pose[k], -180.0);
      // The range is half open, so a half turn appears as -180 and never as 180.
      EXPECT_LT(r.scene.pose[k], 180.0);
    }
  }
}

TEST(PlanEngine, AWorkInThePalmIsNoRealScene) {
  set_ConsoleStream(nullptr);
  PlanOptions o;
  o.work = 1;
  o.axis[1] = random_Axis(0, 100);
  SweepRow row;
  // The default sphere has radius 50, so its lowest point lies at y = 0, -5 and 30 in turn.
  // Touching 0 is still valid, reaching below it is not.
  const struct {
    double y;
    bool valid;
  } cases[] = {{50.0, true}, {45.0, false}, {80.0, true}};
  for (const auto& c : cases) {
    const double x[kPlanDims] = {0, c.y, 0, 0, 0, 0, 0, 0};
    compute_Row(plan_SweepOptions(o), plan_Scene(o, x), row);
    EXPECT_EQ(plan_Valid(row), c.valid) << c.y;
    if (!c.valid) {
      EXPECT_EQ(plan_Score(row), kPlanScoreInvalid);
    }
  }
}

TEST(PlanEngine, ScenesWithoutClosureScoreByTheirContacts) {
  // The row is filled by hand, so the score is tested without the planner or a hull.
  SweepRow r{};
  r.grasp.sgnInter0 = 'Y';
  r.scene.work = 1;
  r.scene.pose[1] = 1000;  // far from the palm
  r.grasp.quality_done = true;
  r.grasp.quality.decided = true;
  r.grasp.quality.force_closure = false;
  // Starting from the invalid score makes the first round show that even a scene with no contact
  // ranks above an invalid one.
  double last = kPlanScoreInvalid;
  for (int c = 0; c <= 6; c++) {
    r.grasp.cntCONTACT = c;
    const double s = plan_Score(r);
    EXPECT_GT(s, last) << c;
    // Below 0 means below any grasp with closure, however many contacts there are.
    EXPECT_LT(s, 0.0) << c;
    last = s;
  }
  GraspStep in{};
  // One overlapping step among six makes the whole scene invalid, although the contact count still
  // stands at 6 from the loop.
  in.start_overlap = true;
  r.grasp.steps.assign(6, GraspStep{});
  r.grasp.steps[2] = in;
  // Must match the length of steps set above.
  r.nsteps = 6;
  EXPECT_EQ(plan_Score(r), kPlanScoreInvalid);
}

// ---- the tool

TEST(PlanTool, RowsEqualTheBatchToolForTheirOptions) {
  // A cuboid of its own size shows that a row's options carry the size too; without it the batch
  // tool would compute another solid.
  const std::string sized =
      "--work cuboid --size 30,40,50 --x -20:20 --y 10:60 --rz -180:180 --rx -180:180 "
      "--cone-edges 6 --mu 0.6 --evaluations 1200 --starts 3";
  for (const std::string& args : {kConeArgs, sized}) {
    ToolOutput r = RunTool(Plan(args + " --top 3"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = SplitLines(r.out);
    ASSERT_EQ(lines.size(), 3u) << args;
    for (const std::string& line : lines) {
      const json row = json::parse(line);
      const std::string options = row["options"];
      // The scene comes from the row, while mu and the cone edges are written out again and must
      // equal those in both argument strings, or epsilon would differ.
      ToolOutput b =
          RunTool(Batch("--json --quiet --grasp --quality --mu 0.6 --cone-edges 6 " + options));
      ASSERT_EQ(b.status, 0) << options << ": " << b.err;
      const json doc = json::parse(b.out);
      gstest::ExpectRowEqualsBatch(row, doc, "rank " + row["rank"].dump());
      EXPECT_EQ(row["force_closure"], true);
      EXPECT_EQ(row["score"], row["epsilon"]);
      EXPECT_GE(row["evaluations"].get<long>(), 1);
      if (args == sized) {
        EXPECT_EQ(doc["dimensions"]["aCub"], 30.0);
        EXPECT_EQ(row["aCub"], 30.0);
        EXPECT_NE(options.find(" --size 30,40,50"), std::string::npos) << options;
      }
    }
  }
}

TEST(PlanTool, SameBytesForAnyThreadCount) {
  const TestDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string t1 = dir.path + "/trace-1", t7 = dir.path + "/trace-7";
  ToolOutput a = RunTool(Plan(kConeArgs + " --threads 1 --trace " + t1));
  // Seven threads are more than the 5 starts, so this run also covers threads left without a start
  // of their own.
  ToolOutput b = RunTool(Plan(kConeArgs + " --threads 7 --trace " + t7));
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  const std::string trace = gstest::ReadFile(t1);
  EXPECT_EQ(trace, gstest::ReadFile(t7));
  const std::vector<std::string> lines = SplitLines(trace);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "evaluations\tbest");
  // The last line of the trace must stand at the full budget; the tab keeps a longer number such
  // as 30000 from matching.
  EXPECT_EQ(lines.back().substr(0, 5), "3000\t");
}

TEST(PlanTool, CsvHasOneColumnPerHeaderField) {
  ToolOutput r = RunTool(Plan(kConeArgs + " --format csv --top 2"));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("rank,evaluations,score,options,scene,", 0), 0u);
  auto fields = [](const std::string& l) {  // commas outside quotes
    long n = 0;
    bool q = false;
    // The quote state changes before the comma is counted, so 1,"a,b",2 gives 2. A doubled quote
    // inside a field flips the state twice and changes nothing.
    for (char c : l) q = c == '"' ? !q : q, n += !q && c == ',';
    return n;
  };
  for (const std::string& l : lines) EXPECT_EQ(fields(l), fields(lines[0])) << l;
}

TEST(PlanTool, BadInputGivesOneLineStatusTwoAndNoOutput) {
  const TestDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string trace = dir.path + "/bad-trace";
  struct Case {
    const char* name;
    const char* args;
    const char* message;
  } cases[] = {
      {"unknown work", "--work ball", "--work: ball is no work"},
      {"hand 5", "--hand 5", "--hand: 5 is out of range (1 to 4)"},
      {"empty range", "--x 10:-10", "--x: the range 10:-10 is empty"},
      {"grid step", "--x 0:10:1", "without a step"},
      {"range out of reach", "--z 0:1001", "--z: 1001 is out of range"},
      {"range with junk", "--ry 0:1x", "--ry: 1x is not a decimal number"},
      {"init with three angles", "--init 0,0,0", "--init: 0,0,0 is not J2,J3"},
      {"init range empty", "--init 0.2:0.1,0", "--init: the range 0.2:0.1 is empty"},
      {"init out of range", "--init 0:4,0", "--init: 4 is out of range"},
      {"no evaluations", "--evaluations 0", "--evaluations: 0 is out of range"},
      {"fewer evaluations than starts", "--evaluations 3 --starts 4",
       "--evaluations: 3 is fewer than the 4 starts"},
      {"seconds 0", "--seconds 0", "--seconds: 0 is out of range"},
      {"starts 0", "--starts 0", "--starts: 0 is out of range"},
      {"threads in hex", "--threads 0x4", "--threads: 0x4 is not a decimal integer"},
      {"top 0", "--top 0", "--top: 0 is out of range"},
      {"distinct one number", "--distinct 5", "--distinct: 5 has 1 number, 2 expected"},
      {"distinct beyond a half turn", "--distinct 5,181", "--distinct: 181 is out of range"},
      {"method", "--method anneal", "--method: anneal is not rounds, crs2, mlsl or random"},
      {"format", "--format xml", "--format: xml is neither jsonl nor csv"},
      {"mu", "--mu -1", "--mu: -1 is out of range"},
      {"edges", "--cone-edges 2", "--cone-edges: 2 is out of range"},
      {"seed empty after =", "--seed=", "--seed: empty value"},
      {"trace nowhere", "--trace /nonexistent/dir/t", "--trace: cannot write"},
      {"unknown option", "--bogus", "--bogus"},
  };
  for (const Case& c : cases) {
    // Clears what an earlier case may have left, so that a file found afterwards belongs to this
    // case.
    std::remove(trace.c_str());
    // The case that tests --trace brings its own path; the others get one added, to show that a
    // refused command line leaves no trace file.
    const bool own_trace = std::string(c.args).find("--trace") == std::string::npos;
    ToolOutput r =
        RunTool(Plan(std::string(c.args) + (own_trace ? " --trace " + trace : std::string())));
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(gstest::Lines(r.err), 1) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    // rfind from position 0 can match at the start alone, so this checks the prefix.
    EXPECT_EQ(r.err.rfind("graspsim-plan: ", 0), 0u) << c.name << ": " << r.err;
    if (own_trace) {
      EXPECT_NE(access(trace.c_str(), F_OK), 0) << c.name << ": trace written";
    }
  }
}

#ifdef GS_WINDOW_BIN
// The window takes the rows' scene options; bad ones stop it before it opens a window.
TEST(PlanTool, TheWindowProgramTakesTheSceneOptions) {
  // These messages include the program's name because they are matched from the start of the error
  // text, not searched for within it.
  const struct {
    const char* args;
    const char* message;
  } cases[] = {{"--hand 7", "graspsim: --hand: 7 is out of range (1 to 4)"},
               {"--work=ball", "graspsim: --work: ball is no work"},
               {"--pose 1,2", "graspsim: --pose: 1,2 has 2 numbers, 6 expected"},
               {"--size 0", "graspsim: --size: 0 is out of range"}};
  for (const auto& c : cases) {
    ToolOutput r = RunTool(std::string(GS_WINDOW_BIN) + " " + c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(gstest::Lines(r.err), 1) << c.args << ": " << r.err;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.args << ": " << r.err;
  }
}
#endif

TEST(PlanTool, ProgressOnlyOnATerminal) {
  const std::string plan = Plan(kConeArgs + " --threads 2");
  ToolOutput quiet = RunTool(plan);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");  // standard error is no terminal here
  const std::string seen = gstest::StderrOnTerminal(plan);
  EXPECT_NE(seen.find("\r\x1b[K"), std::string::npos) << seen;  // the line, cleared at the end
  // A run may end before a count is shown, so its form is checked when there is one, and its
  // absence is no failure.
  if (seen.find("evaluations") != std::string::npos) {
    EXPECT_NE(seen.find("/3000 evaluations"), std::string::npos) << seen;
  }
}

TEST(PlanTool, ATimeLimitAloneEndsTheSearch) {
  ToolOutput r = RunTool(Plan("--work sphere --x -10:10 --seconds 0.2 --starts 2 --top 1"));
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(SplitLines(r.out).size(), 1u);
  // How many evaluations fit into 0.2 s depends on the machine, so the bound lies a little under
  // the default pose's value and asks for no exact result.
  EXPECT_GT(json::parse(r.out)["epsilon"].get<double>(), 0.24);  // the default pose has 0.2495
}

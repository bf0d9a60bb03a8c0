/*
 * Tests parameter sweeps over grasp scenes, first through the library and then by running the
 * command-line tool. A set of options is checked, each scene is derived from the options and its
 * index, the grasp is computed into a row, and the row is written as JSONL or CSV. Most
 * comparisons rest on one rule: a row depends on its scene alone, so threads, shards, resumed runs
 * and the batch tool must agree with it. Tests that compute in this process silence the console
 * stream first. Tests of the tool compare its bytes, exit status and messages, and some stop it by
 * a signal or starve it of memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/model_state.h"
#include "base/version.h"
#include "fixture.h"
#include "run/rows.h"
#include "run/scene.h"
#include "run/sweep.h"
#include "row_check.h"
#include "tool_run.h"

using namespace gs;
using json = nlohmann::json;
using gstest::Batch;
using gstest::ExpectRowEqualsBatch;
using gstest::Num;
using gstest::RunTool;
using gstest::SplitLines;
using gstest::ToolOutput;

namespace {

// The result is a shell command line, so callers can add quoting, redirections and further options
// as plain text.
std::string Sweep(const std::string& args) {
  return std::string(GS_SWEEP_BIN) + " " + args;
}
}  // namespace

// ---- pose convention

TEST(SweepPose, TurnsOfQuarterTurnsAreExact) {
  // The cylinder's and the cone's default attitude is (0, 90, 90).
  const Mat3 P = PoseAttitude(0, 90, 90), W = WorkAxisX();
  // Compared for exact equality: a cosine of 90 degrees computed from a rounded pi is about 6e-17
  // and would fail here, so quarter turns must give true zeros and ones.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(P(i, j), W(i, j));
  // Whole turns in either direction have to give the exact identity, not one with rounding left in
  // it.
  const Mat3 I = PoseAttitude(-360, 360, 0);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(I(i, j), i == j ? 1.0 : 0.0);
}

// The keys turn by pi/100 with the program's ten-digit pi, so 50 presses make 90 degrees
// only to 5e-12, and up to 180 rounded products add their own rounding.
constexpr double kKeyTurnTol = 1e-10;

TEST(SweepPose, AnglesAreTheTurnKeysAboutTheWorksOwnAxes) {
  // Random key counts: k presses of P (or p) then of Q, then of R, from the identity.
  const double step = 0.031415926536;  // the M keys' turn (rad)
  std::mt19937 g(11);
  std::uniform_int_distribution<int> count(-60, 60);
  for (int trial = 0; trial < 50; trial++) {
    const int k[3] = {count(g), count(g), count(g)};
    Mat3 E = MatIdentity();
    // Multiplying on the right turns about the work's own, already turned axes. The order x, y, z
    // matters, since turns about different axes do not commute.
    for (int i = 0; i < std::abs(k[0]); i++) E = MatMul(E, Rx(k[0] > 0 ? step : -step));
    for (int i = 0; i < std::abs(k[1]); i++) E = MatMul(E, Ry(k[1] > 0 ? step : -step));
    for (int i = 0; i < std::abs(k[2]); i++) E = MatMul(E, Rz(k[2] > 0 ? step : -step));
    const Mat3 A = PoseAttitude(1.8 * k[0], 1.8 * k[1], 1.8 * k[2]);
    gstest::ExpectMat(A, E, kKeyTurnTol);
  }
}

// ---- one grasp

TEST(SweepGrasp, CheckSceneNamesTheOption) {
  // The setters are lambdas without captures, so they fit a plain function pointer and each case
  // starts from a default SceneSetup.
  struct Case {
    const char* name;
    void (*set)(SceneSetup&);
    const char* message;  // "" when fine
  } cases[] = {
      {"nothing set", [](SceneSetup&) {}, ""},
      {"all at their bounds",
       [](SceneSetup& s) {
         s.hand = 4, s.work = 1, s.pose_set = true, s.init_set = true;
         // The limits themselves are allowed, which the values at both ends of the ranges check.
         const double p[6] = {-1000, 1000, 0, 360, -360, 0};
         for (int k = 0; k < 6; k++) s.pose[k] = p[k];
         s.init[0] = -kInitAngleMax, s.init[1] = kInitAngleMax;
       },
       ""},
      {"hand 5", [](SceneSetup& s) { s.hand = 5; }, "--hand: 5 is out of range (1 to 4)"},
      {"work -1", [](SceneSetup& s) { s.work = -1; }, "--work: -1 is no work"},
      {"far away",
       [](SceneSetup& s) {
         s.pose_set = true;
         s.pose[2] = 1000.5;
       },
       "--pose: 1000.5 is out of range (-1000 to 1000)"},
      {"not a number",
       [](SceneSetup& s) {
         s.pose_set = true;
         // Every ordered comparison with a NaN is false, so a check that only looks for values
         // below or above the range would let it through.
         s.pose[4] = std::nan("");
       },
       "--pose: nan is out of range"},
      {"an unset pose is not looked at", [](SceneSetup& s) { s.pose[0] = 1e300; }, ""},
      {"init", [](SceneSetup& s) { s.init_set = true, s.init[0] = 3.5; }, "--init: 3.5 is out"},
  };
  for (const Case& c : cases) {
    SceneSetup s;
    c.set(s);
    std::string err;
    // An empty message stands for a valid scene, so the expected result is true exactly when the
    // text is empty.
    EXPECT_EQ(check_Scene(s, err), *c.message == 0) << c.name;
    if (*c.message) {
      EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    }
  }
}

TEST(SweepGrasp, ResultHoldsTheFinalModel) {
  GraspRequest req;
  req.scene.hand = 4;
  req.scene.work = 2;
  req.scene.pose_set = true;
  const double pose[6] = {-45, 58, 3, 10, 80, 95};
  for (int k = 0; k < 6; k++) req.scene.pose[k] = pose[k];
  req.scene.init_set = true;
  req.scene.init[0] = 0.04;
  req.grasp = true;
  // 'I' is itself a key, so both keys count as done below, even though the second one has no
  // effect.
  req.keys = "Is";  // in view mode 's' changes nothing
  req.quality.on = true;
  set_ConsoleStream(nullptr);
  GraspResult g;
  compute_Grasp(req, g);
  EXPECT_EQ(g.HandType, '4');
  EXPECT_EQ(g.WORK1, '2');
  EXPECT_EQ(g.rwG.x, -45.0);
  gstest::ExpectMat(g.EwG, PoseAttitude(10, 80, 95), 0.0);
  EXPECT_EQ(g.sgnCAL, 'I');
  // The grasp ran on this thread's model, so the result can be compared with the globals it leaves
  // behind.
  EXPECT_EQ(g.sgnInter0, Mode.sgnInter0);
  EXPECT_EQ(g.cntCONTACT, Mode.cntCONTACT);
  // The first initial angle given in the request ends up at [2][1].
  EXPECT_EQ(g.qq0[2][1], 0.04);
  for (int n = 0; n < 4; n++)
    for (int m = 0; m < 4; m++) EXPECT_EQ(g.qqf[n][m], Ang.qqf[n][m]);
  // A start that is not allowed makes no steps; an allowed one makes six.
  EXPECT_EQ(g.steps.size(), g.sgnInter0 == 'Y' ? 6u : 0u);
  EXPECT_EQ(g.keys_done, 2u);
  EXPECT_FALSE(g.exited);
  EXPECT_TRUE(g.quality_done);
  EXPECT_EQ(g.quality.contacts, g.cntCONTACT);
}

// ---- scenes

TEST(SweepScenes, GridOrderCountAndExactDecimals) {
  SweepOptions o;
  o.axis[0] = grid_Axis(0.0, 1.0, 0.1);      // 11 points
  o.axis[5] = grid_Axis(10.0, -10.0, -5.0);  // 5 points, descending
  // The hands are given out of numerical order to check that the scenes follow the list as
  // written.
  o.hands = {3, 1};
  o.works = {4};
  std::string err;
  ASSERT_TRUE(check_Sweep(o, err)) << err;
  ASSERT_EQ(sweep_Total(o), 11u * 5u * 2u);
  for (std::uint64_t j = 0; j < sweep_Total(o); j++) {
    SweepScene s = sweep_Scene(o, j);
    EXPECT_EQ(s.index, j);
    EXPECT_EQ(s.hand, j % 2 == 0 ? 3 : 1);
    EXPECT_EQ(s.work, 4);
    // The hand changes fastest, then rz, then x. Scene 23 is therefore hand 1, rz point 23 / 2 % 5
    // = 1 (5 degrees) and x point 23 / 10 = 2 (0.2).
    const int ix = static_cast<int>(j / 10), irz = static_cast<int>(j / 2 % 5);
    char text[16];
    // The expected value is the double nearest to the decimal text. Adding up or multiplying
    // binary steps of 0.1 can miss it in the last digit.
    std::snprintf(text, sizeof text, "%d.%d", ix / 10, ix % 10);
    EXPECT_EQ(s.pose[0], std::strtod(text, nullptr)) << "x point " << ix;  // 0.3, not 0.30..04
    EXPECT_EQ(s.pose[5], 10.0 - 5.0 * irz);
    // Axes that were not set take the default of the scene's work, so they need no entry in the
    // options.
    EXPECT_EQ(s.pose[1], 47.5);  // y, z, rx, ry at the cuboid's default pose
    EXPECT_EQ(s.pose[4], 0.0);
  }
  // A grid of binary numbers still reaches its end point.
  EXPECT_EQ(axis_Points(grid_Axis(0.0, 1.0 / 3.0, 1.0 / 30.0)), 11u);
}

TEST(SweepScenes, RandomPosesStayInRangeAndRepeat) {
  SweepOptions o;
  o.random = true;
  o.random_count = 500;
  o.seed = 42;
  o.axis[0] = random_Axis(-20, 20);
  o.axis[3] = random_Axis(0, 90);
  o.axis[4] = fixed_Axis(12.5);
  o.hands = {2};
  o.works = {1, 3};
  std::string err;
  ASSERT_TRUE(check_Sweep(o, err)) << err;
  SweepOptions other = o;
  other.seed = 43;
  int same = 0;
  double lo = 1e9, hi = -1e9;
  for (std::uint64_t j = 0; j < sweep_Total(o); j++) {
    // s and t ask for the same scene twice, while u takes it from a sweep that differs only in the
    // seed.
    SweepScene s = sweep_Scene(o, j), t = sweep_Scene(o, j), u = sweep_Scene(other, j);
    EXPECT_GE(s.pose[0], -20.0);
    EXPECT_LE(s.pose[0], 20.0);
    EXPECT_GE(s.pose[3], 0.0);
    EXPECT_LE(s.pose[3], 90.0);
    EXPECT_EQ(s.pose[4], 12.5);
    EXPECT_EQ(s.pose[1], s.work == 1 ? 50.0 : 70.0);  // the default y of sphere and cone
    for (int k = 0; k < 6; k++) EXPECT_EQ(s.pose[k], t.pose[k]);
    // Counts the poses whose x agrees under both seeds; none should among these draws.
    same += s.pose[0] == u.pose[0];
    lo = std::min(lo, s.pose[0]);
    hi = std::max(hi, s.pose[0]);
    // Both works of one pose share its random numbers.
    if (s.work == 3) {
      // With one hand and two works, scenes 2i and 2i + 1 share pose i, so the row before a cone
      // holds the same pose with the sphere.
      EXPECT_EQ(s.pose[0], sweep_Scene(o, j - 1).pose[0]);
    }
  }
  EXPECT_EQ(same, 0);
  // An interval of 1 out of 40 is missed by 500 even draws with a chance of about 3 in a million,
  // so a failure points to a poor spread.
  EXPECT_LT(lo, -19.0);  // 500 draws spread over the range
  EXPECT_GT(hi, 19.0);
}

TEST(SweepScenes, ShardsPartitionTheSweep) {
  std::mt19937 g(5);
  for (int trial = 0; trial < 40; trial++) {
    SweepOptions o;
    o.random = true;
    // Totals run from 3 to 150 and the shards from 1 to 12, so some trials have more shards than
    // scenes and leave a few shards empty.
    o.random_count = 1 + g() % 50;
    o.hands = {1, 2, 3};
    o.works = {2};
    const std::uint64_t total = sweep_Total(o), n = 1 + g() % 12;
    std::vector<int> seen(total, 0);
    std::uint64_t counted = 0;
    for (std::uint64_t k = 0; k < n; k++) {
      o.shard_k = k;
      o.shard_n = n;
      std::uint64_t prev = 0;
      // j counts within the shard, whereas s.index is the number in the whole sweep. With n = 3
      // and k = 1 the scenes are 1, 4, 7 and so on.
      for (std::uint64_t j = 0; j < sweep_Count(o); j++) {
        SweepScene s = sweep_Scene(o, j);
        // Has to be fatal, because the index is used below to address seen.
        ASSERT_LT(s.index, total);
        EXPECT_EQ(s.index % n, k);
        if (j) {
          EXPECT_GT(s.index, prev);
        }
        prev = s.index;
        seen[s.index]++;
      }
      counted += sweep_Count(o);
    }
    EXPECT_EQ(counted, total);
    // A count of 1 for each scene rules out both gaps and scenes handed out twice, which the sum
    // alone would not.
    for (int c : seen) EXPECT_EQ(c, 1);
  }
}

TEST(SweepCheck, BadOptionsAreNamed) {
  struct Case {
    const char* name;
    void (*set)(SweepOptions&);
    const char* message;
  } cases[] = {
      {"no hands", [](SweepOptions& o) { o.hands.clear(); }, "--hands"},
      {"hand twice",
       [](SweepOptions& o) {
         o.hands = {2, 2};
       },
       "--hands"},
      {"work 5", [](SweepOptions& o) { o.works = {5}; }, "--works"},
      {"step 0", [](SweepOptions& o) { o.axis[1] = grid_Axis(0, 10, 0); }, "--y: the step"},
      {"step of the wrong sign", [](SweepOptions& o) { o.axis[2] = grid_Axis(0, 10, -1); },
       "--z: the step -1 leads away from 10"},
      {"out of reach", [](SweepOptions& o) { o.axis[0] = grid_Axis(0, 2000, 100); },
       "--x: 2000 is out of range"},
      {"empty random range",
       [](SweepOptions& o) {
         o.random = true, o.random_count = 3;
         o.axis[3] = random_Axis(5, 1);
       },
       "--rx: the range 5:1 is empty"},
      {"no random poses", [](SweepOptions& o) { o.random = true, o.random_count = 0; }, "--random"},
      {"shard K not below N", [](SweepOptions& o) { o.shard_k = 3, o.shard_n = 3; },
       "--shard: K/N needs 0 <= K < N, not 3/3"},
      {"shard N 0", [](SweepOptions& o) { o.shard_k = 0, o.shard_n = 0; }, "--shard"},
      {"more scenes than a 64-bit count",
       [](SweepOptions& o) {
         // Each axis has about 6e8 points, so six of them make some 5e52 scenes, far above the
         // 1.8e19 that 64 bits hold. The product has to be checked before it wraps round.
         for (int k = 0; k < 6; k++) o.axis[k] = grid_Axis(-300, 300, 1e-6);
       },
       "more scenes than a 64-bit count"},
      {"init", [](SweepOptions& o) { o.init[1] = 4.0; }, "--init: 4 is out of range"},
      {"mu", [](SweepOptions& o) { o.quality.options.mu = -1; }, "--mu"},
      {"cone edges", [](SweepOptions& o) { o.quality.options.cone_edges = 2; }, "--cone-edges"},
  };
  for (const Case& c : cases) {
    SweepOptions o;
    c.set(o);
    std::string err;
    EXPECT_FALSE(check_Sweep(o, err)) << c.name;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    // Messages must stay on one line, as the tool promises one line of error output for bad input.
    EXPECT_EQ(err.find('\n'), std::string::npos) << c.name;
  }
  SweepOptions fine;
  std::string err;
  EXPECT_TRUE(check_Sweep(fine, err)) << err;
  EXPECT_EQ(sweep_Total(fine), 16u);  // the four default poses, each work with each hand
}

// ---- rows

TEST(SweepRows, SceneResultsDependOnNothingButTheScene) {
  SweepOptions o;
  o.random = true;
  o.random_count = 30;
  o.seed = 9;
  o.axis[0] = random_Axis(-30, 30);
  o.axis[1] = random_Axis(30, 90);
  o.axis[3] = random_Axis(-45, 45);
  o.axis[5] = random_Axis(-180, 180);
  o.hands = {3};
  o.quality.options.cone_edges = 4;  // few wrenches: the quality is part of the row but quick
  set_ConsoleStream(nullptr);
  // 30 poses with the four default works and one hand give 120 scenes.
  const std::uint64_t n = sweep_Count(o);
  std::vector<std::string> first(n), again(n);
  for (std::uint64_t j = 0; j < n; j++) {
    SweepRow r;
    compute_Row(o, sweep_Scene(o, j), r);
    row_Jsonl(o, r, first[j]);
  }
  // In reverse order, on another thread: the same rows.
  std::thread t([&] {
    set_ConsoleStream(nullptr);
    // The test comes before the decrement, so the loop visits n - 1 down to 0 and ends without
    // relying on an unsigned value below zero.
    for (std::uint64_t j = n; j-- > 0;) {
      SweepRow r;
      compute_Row(o, sweep_Scene(o, j), r);
      row_Jsonl(o, r, again[j]);
    }
  });
  // The other thread writes into again, so it must have finished before the comparison.
  t.join();
  // Comparing the written text checks every field of the row at once, down to the last printed
  // digit.
  for (std::uint64_t j = 0; j < n; j++) EXPECT_EQ(first[j], again[j]) << "scene " << j;
}

TEST(SweepRows, DefaultScenesGiveTheKnownGrasps) {
  SweepOptions o;
  o.hands = {3};
  set_ConsoleStream(nullptr);
  // Indexed by the work's number, so entry 0 is a filler. The cone, number 3, has three contacts
  // and a quality of 0, and is the one grasp without force closure.
  const double eps[5] = {0, 0.249513, 0.215721, 0.0, 0.168675};  // as the batch tool prints
  for (std::uint64_t j = 0; j < 4; j++) {
    SweepRow r;
    compute_Row(o, sweep_Scene(o, j), r);
    EXPECT_TRUE(row_Allowed(r));
    EXPECT_EQ(r.nsteps, 6);
    EXPECT_EQ(r.grasp.cntCONTACT, r.scene.work == 3 ? 3 : 6) << r.scene.work;
    // The known values are rounded as printed, so the tolerance is that of the printed digits.
    EXPECT_NEAR(r.grasp.quality.epsilon, eps[r.scene.work], gstest::kPrintedTol) << r.scene.work;
    EXPECT_EQ(row_Closure(r), r.scene.work == 3 ? 0 : 1);
  }
}

TEST(SweepEngine, RowsArriveInOrderAndTheCallerKeepsItsModel) {
  SweepOptions o;
  o.random = true;
  o.random_count = 300;
  o.axis[0] = random_Axis(-40, 40);
  o.axis[4] = random_Axis(-90, 90);
  o.quality.on = false;
  start_Model();
  // An odd value that no scene of this sweep sets on the caller's model; if the caller's thread
  // computed scenes, it would be lost.
  Work.rwG.x = 12.25;  // the caller's own model
  const std::thread::id caller = std::this_thread::get_id();
  std::uint64_t expect = 7;
  bool formatted_elsewhere = true;
  // The arguments are the first scene, the number of scenes and the number of threads, then the
  // function that receives rows and the one that writes their text.
  std::uint64_t got = run_Sweep(
      o, 7, 500, 5,
      [&](const SweepRow& r, const std::string& text) {
        // The plain counter is enough only because rows are delivered one at a time and in index
        // order, whichever worker finishes first.
        EXPECT_EQ(r.scene.index, expect++);
        EXPECT_EQ(text, std::to_string(r.scene.index));
        return true;
      },
      [&](const SweepRow& r, std::string& text) {
        // The flag is written only when the caller's thread formats a row. In the expected case no
        // thread writes it, so it needs no lock.
        if (std::this_thread::get_id() == caller) formatted_elsewhere = false;
        text = std::to_string(r.scene.index);
      });
  EXPECT_EQ(got, 500u);
  EXPECT_TRUE(formatted_elsewhere);
  EXPECT_EQ(Work.rwG.x, 12.25);
  EXPECT_EQ(Work.WORK1, '3');
  // A deliver that says stop ends the sweep.
  std::uint64_t seen = 0;
  // The 40th delivery returns false. It still counts as delivered, so the result is 40 and not 39.
  got = run_Sweep(o, 0, sweep_Count(o), 3,
                  [&](const SweepRow&, const std::string&) { return ++seen < 40; });
  EXPECT_EQ(got, 40u);
  // An exception of the caller's ends the sweep and reaches the caller.
  seen = 0;
  EXPECT_THROW(run_Sweep(o, 0, sweep_Count(o), 4,
                         [&](const SweepRow&, const std::string&) -> bool {
                           // The count must stay at 25 afterwards: once deliver has thrown, it may
                           // not be called again, even though workers have further rows under way.
                           if (++seen == 25) throw std::runtime_error("enough");
                           return true;
                         }),
               std::runtime_error);
  EXPECT_EQ(seen, 25u);
  // So does one of a worker's (here the format's, on a worker thread).
  EXPECT_THROW(
      run_Sweep(
          o, 0, sweep_Count(o), 4, [](const SweepRow&, const std::string&) { return true; },
          [](const SweepRow& r, std::string&) {
            // Thrown on a worker, where an exception that leaves the thread would end the process;
            // the engine has to carry it to the caller with its type kept.
            if (r.scene.index == 77) throw std::bad_alloc();
          }),
      std::bad_alloc);
  // A range beyond the end delivers what there is.
  EXPECT_EQ(run_Sweep(o, sweep_Count(o) - 5, 100, 2,
                      [](const SweepRow&, const std::string&) { return true; }),
            5u);
}

// Address space for little more than what is mapped now: thread stacks soon find none.
void LimitAddressSpace() {
  // The first number in statm is the process's total mapped size in pages.
  long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  rlimit r{};
  getrlimit(RLIMIT_AS, &r);
  // Leaves 64 MiB above the present size. Thread stacks of several megabytes each use that up
  // after a few workers, long before 1024. Only the soft limit is lowered.
  r.rlim_cur = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (64 << 20);
  setrlimit(RLIMIT_AS, &r);
}

TEST(SweepEngine, AWorkerThatCannotStartIsAnError) {
  // Sanitizers reserve very large address ranges for themselves, so an address-space limit would
  // not act on the thread stacks alone.
  if (gstest::kSanitized) GTEST_SKIP() << "sanitized build";
  SweepOptions o;
  o.random = true;
  o.random_count = 4096;
  o.quality.on = false;
  // The block runs in a child process, so the memory limit and the allocator setting cannot affect
  // the tests that follow.
  EXPECT_EXIT(
      {
        set_ConsoleStream(nullptr);
        mallopt(M_ARENA_MAX, 1);  // no arena of its own for each thread: only stacks fail
        LimitAddressSpace();
        try {
          run_Sweep(o, 0, sweep_Count(o), 1024,
                    [](const SweepRow&, const std::string&) { return true; });
        } catch (const std::runtime_error& e) {
          std::fprintf(stderr, "%s\n", e.what());
          // Status 3 marks the expected exception and 0 a sweep that ran through, so the two
          // cannot be confused. _Exit leaves at once, without static destructors or exit handlers.
          std::_Exit(3);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(3), "cannot start worker thread [0-9]+ of 1024: ");
}

// ---- the tool

TEST(SweepTool, AWorkerThatCannotStartEndsWithStatusOne) {
  if (gstest::kSanitized) GTEST_SKIP() << "sanitized build";
  // The shell's limit is in KiB, about 1 GB here, and it holds only for this shell and the tool it
  // starts.
  ToolOutput r = RunTool("ulimit -v 1000000 && MALLOC_ARENA_MAX=1 " +
                         Sweep("--random 4096 --no-quality --threads 1024 >/dev/null"));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(gstest::Lines(r.err), 1) << r.err;
  // rfind with position 0 can match only at the start, so this is a test for a prefix.
  EXPECT_EQ(r.err.rfind("graspsim-sweep: cannot start worker thread ", 0), 0u) << r.err;
}

TEST(SweepTool, SameBytesForAnyThreadCount) {
  const std::string poses =
      " --seed 3 --x -30:30 --y 30:90 --z -20:20 --rx -90:90 --ry -90:90 --rz -180:180";
  // With the quality (of few cone edges, to keep the test short).
  const std::string q = "--random 30 --hands 2,3 --cone-edges 4" + poses;
  const std::string one = RunTool(Sweep(q + " --threads 1")).out;
  // 30 poses, the four default works and two hands.
  EXPECT_EQ(gstest::Lines(one), 30 * 4 * 2);
  EXPECT_EQ(RunTool(Sweep(q + " --threads 8")).out, one);
  EXPECT_EQ(RunTool(Sweep(q + " --threads 3")).out, one);
  // Grasps only, many more scenes than the reorder window holds.
  const std::string g = "--random 1000 --no-quality" + poses;
  const std::string csv = RunTool(Sweep(g + " --format csv --threads 1")).out;
  // One header line, then 1000 poses with each of the 4 works and 4 hands.
  EXPECT_EQ(gstest::Lines(csv), 1 + 1000 * 16);
  EXPECT_EQ(RunTool(Sweep(g + " --format csv --threads 8")).out, csv);
  EXPECT_EQ(RunTool(Sweep(g + " --threads 16")).out, RunTool(Sweep(g + " --threads 1")).out);
}

TEST(SweepTool, ShardsConcatenateToTheWhole) {
  const std::string scenes = "--x -10:10:5 --rz 0:90:30 --hands 3,4 --no-quality";
  const std::vector<std::string> whole = SplitLines(RunTool(Sweep(scenes)).out);
  // Five x points, four rz points, two hands and four works make 160 rows.
  ASSERT_EQ(whole.size(), 5u * 4u * 2u * 4u);
  std::vector<std::pair<long, std::string>> parts;
  for (int k = 0; k < 3; k++) {
    ToolOutput r = RunTool(Sweep(scenes + " --shard " + std::to_string(k) + "/3"));
    ASSERT_EQ(r.status, 0) << r.err;
    long prev = -1;
    for (const std::string& line : SplitLines(r.out)) {
      long scene = json::parse(line)["scene"];
      EXPECT_EQ(scene % 3, k);
      EXPECT_GT(scene, prev);
      prev = scene;
      parts.emplace_back(scene, line);
    }
    // Shard k of 3 holds (160 - k + 2) / 3 scenes: 54, 53 and 53, which add up to 160.
    EXPECT_EQ(RunTool(Sweep(scenes + " --count --shard " + std::to_string(k) + "/3")).out,
              std::to_string((whole.size() - k + 2) / 3) + "\n");
  }
  // Ordering by scene number interleaves the three shards again; each line must then equal the one
  // of the undivided run byte for byte.
  std::sort(parts.begin(), parts.end());
  ASSERT_EQ(parts.size(), whole.size());
  for (size_t i = 0; i < whole.size(); i++) EXPECT_EQ(parts[i].second, whole[i]) << i;
}

TEST(SweepTool, RowsEqualTheBatchToolForTheSameScenes) {
  ToolOutput r = RunTool(
      Sweep("--random 6 --seed 2024 --x -25:25 --y 35:80 --z -15:15 --rx -60:60 --ry -60:60 --rz "
            "-180:180 --hands 1,3 --init 0.03,-0.02 --mu 0.6 --cone-edges 6 --volume"));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 6u * 4u * 2u);
  int allowed = 0;
  for (const std::string& line : lines) {
    json row = json::parse(line);
    std::string pose;
    for (const char* k : {"x", "y", "z", "rx", "ry", "rz"})
      pose += (pose.empty() ? "" : ",") + Num(row[k].get<double>());
    const std::string args =
        "--json --quiet --grasp --quality --mu 0.6 --cone-edges 6 --volume --hand " +
        std::to_string(row["hand"].get<int>()) + " --work " + row["work"].get<std::string>() +
        " --pose " + pose + " --init " + Num(row["j2"].get<double>()) + "," +
        Num(row["j3"].get<double>());
    ToolOutput b = RunTool(Batch(args));
    ASSERT_EQ(b.status, 0) << args << ": " << b.err;
    // The scene number is passed along so that a mismatch names the scene.
    ExpectRowEqualsBatch(row, json::parse(b.out), "scene " + row["scene"].dump());
    allowed += row["allowed"].get<bool>();
  }
  EXPECT_GT(allowed, 10);  // the sample has real grasps in it
}

// The volume is asked for as the batch tool asks for it: the row carries the same number.
TEST(SweepTool, VolumeOfTheDefaultSphereEqualsTheBatchTool) {
  ToolOutput r = RunTool(Sweep("--works sphere --hands 3 --volume"));
  ASSERT_EQ(r.status, 0) << r.err;
  ToolOutput b = RunTool(Batch("--json --quiet --hand 3 --work sphere --grasp --quality --volume"));
  ASSERT_EQ(b.status, 0) << b.err;
  const json row = json::parse(r.out), doc = json::parse(b.out);
  // Equality alone would also hold for two zeros, so a positive volume is asked for first.
  EXPECT_GT(row["volume"].get<double>(), 0.0);
  EXPECT_EQ(row["volume"].get<double>(), doc["quality"]["volume"].get<double>());
}

TEST(SweepTool, BadInputGivesOneLineStatusTwoAndNoOutput) {
  struct Case {
    const char* name;
    // The text passes through a shell: '' hands over an empty value, and the printf case puts a
    // real escape character into the argument, which the message must show as \x1b instead of
    // sending it to the terminal.
    const char* args;
    const char* message;
  } cases[] = {
      {"unknown work", "--works sphere,ball", "--works: ball is no work"},
      {"work twice", "--works cone,3", "names 3 twice"},
      {"empty work list", "--works ''", "--works: empty value"},
      {"hand 5", "--hands 1,5", "--hands: 5 is out of range (1 to 4)"},
      {"empty random range", "--random 5 --x 10:-10", "--x: the range 10:-10 is empty"},
      {"step 0", "--y 0:10:0", "--y: the step of 0:10:0 is 0"},
      {"step of the wrong sign", "--rz 0:90:-10", "--rz: the step of 0:90:-10 leads away from 90"},
      {"grid without a step", "--x 0:10", "a grid takes FROM:TO:STEP"},
      {"random with a step", "--random 3 --x 0:10:1", "without a step"},
      {"range with junk", "--x 0:10:1x", "--x: 1x is not a decimal number"},
      {"range out of reach", "--z 0:1001:1", "--z: 1001 is out of range"},
      {"no random poses", "--random 0", "--random: 0 is out of range"},
      {"random count in hex", "--random 0x10", "--random: 0x10 is not a decimal integer"},
      {"seed without random", "--seed 4", "--seed requires --random"},
      {"K not below N", "--shard 3/3", "--shard: 3/3: K must be below N"},
      {"N of 0", "--shard 0/0", "--shard: 0 is out of range"},
      {"shard without a slash", "--shard 2", "--shard: 2 is not K/N"},
      {"more scenes than a 64-bit count",
       "--x -1000:1000:1e-9 --y -1000:1000:1e-9 --z -1000:1000:1e-9", "64-bit count"},
      {"threads 0", "--threads 0", "--threads: 0 is out of range"},
      {"format", "--format xml", "--format: xml is neither jsonl nor csv"},
      {"quality options without quality", "--no-quality --mu 0.3", "excludes"},
      {"mu just above its range", "--mu 10.0000001", "--mu: 10.0000001 is out of range (0 to 10)"},
      {"edges octal form", "--cone-edges 010", "--cone-edges: 010 is not a decimal integer"},
      {"init empty after =", "--init=", "--init: empty value"},
      {"unknown option", "--bogus", "--bogus"},
      {"a stray argument with a terminal escape", "\"$(printf 'x\\033[2Jy')\"",
       "The following argument was not expected: 'x\\x1b[2Jy'"},
      {"size 0", "--works sphere --size 0:10:1", "--size: 0 is out of range (1 to 500)"},
      {"size too large", "--works sphere --size 10:600:10", "--size: 600 is out of range"},
      {"size not finite", "--works sphere --size nan", "--size: nan is not a decimal number"},
      {"size of the wrong count", "--size 10:50:10",
       "--size: the cylinder takes 2 numbers (R,H), not 1"},
      {"size of four ranges", "--size 1,2,3,4", "has 4 ranges, 1 to 3 expected"},
      {"size range empty", "--works sphere --random 3 --size 50:10", "the range 50:10 is empty"},
      {"size corner too flat", "--works cone --size 10:80:10,40", "the cone is too flat"},
      {"size empty range", "--works cuboid --size 10,,10", "has an empty range"},
  };
  for (const Case& c : cases) {
    ToolOutput r = RunTool(Sweep(c.args));
    // Bad input ends with status 2, apart from the status 1 of a failure while running, and
    // nothing may have reached standard output by then.
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(gstest::Lines(r.err), 1) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(r.err.rfind("graspsim-sweep: ", 0), 0u) << c.name << ": " << r.err;
  }
}

namespace {

// Runs the tool with its rows into a pipe that is read only up to `before` bytes until `sig`
// has been sent, so that the signal always finds the sweep running.
ToolOutput StoppedBySignal(const std::string& args, int sig, size_t before) {
  int out[2];
  char errpath[] = "/tmp/gs-sweep-err-XXXXXX";
  ToolOutput r;
  const int errfd = mkstemp(errpath);
  // Without a file or pipe the result is returned empty, and the caller's checks fail on it.
  if (errfd < 0 || pipe(out) != 0) return r;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(errfd, 2);
    close(out[0]);
    // The inner exec makes the tool take the shell's place, so pid is the sweep itself and the
    // signal reaches it directly.
    execl("/bin/sh", "sh", "-c", ("exec " + Sweep(args)).c_str(), nullptr);
    _exit(127);
  }
  // The parent's copy of the write end must be closed, or read would wait for ever instead of
  // reporting the end once the tool is gone.
  close(out[1]);
  close(errfd);
  char buf[65536];
  bool sent = false;
  for (;;) {
    // The signal goes out once, as soon as enough rows have arrived to show that the sweep is
    // under way.
    if (!sent && r.out.size() >= before) {
      kill(pid, sig);
      sent = true;
    }
    // Until the signal is sent the reads stay small, so the rest of the output fills the pipe and
    // holds the tool back. Afterwards the pipe is emptied to its end in large pieces.
    const ssize_t k = read(out[0], buf, sent ? sizeof buf : std::min(sizeof buf, before));
    if (k <= 0) break;
    r.out.append(buf, k);
  }
  close(out[0]);
  int st = 0;
  // Comes after the pipe has been drained: a tool still blocked on a full pipe would never exit,
  // and this wait would not return.
  waitpid(pid, &st, 0);
  // A process killed by a signal gives -1, so a status of 128 + sig is met only by a tool that
  // caught the signal and exited by itself.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.err = gstest::ReadFile(errpath);
  std::remove(errpath);
  return r;
}

}  // namespace

TEST(SweepTool, AStopSignalEndsOnAWholeRowAndSaysWhereToResume) {
  const std::string scenes =
      "--random 20000 --seed 8 --y 40:90 --rz 0:180 --hands 3 "
      "--works cone --no-quality --threads 2";
  const std::string whole = RunTool(Sweep(scenes)).out;
  ASSERT_EQ(gstest::Lines(whole), 20000);
  struct Case {
    const char* name;
    int sig;
    const char* format;
  } cases[] = {
      {"SIGINT", SIGINT, ""}, {"SIGTERM", SIGTERM, ""}, {"SIGHUP", SIGHUP, " --format csv"}};
  for (const Case& c : cases) {
    const std::string args = scenes + c.format;
    const std::string all = c.format[0] ? RunTool(Sweep(args)).out : whole;
    ToolOutput r = StoppedBySignal(args, c.sig, 100000);
    // The usual shell convention: SIGINT, number 2, gives 130.
    EXPECT_EQ(r.status, 128 + c.sig) << c.name << ": " << r.err;
    ASSERT_FALSE(r.out.empty()) << c.name;
    EXPECT_EQ(r.out.back(), '\n') << c.name;
    // A strictly shorter output shows that the sweep was really cut off and did not just finish
    // before the signal.
    ASSERT_LT(r.out.size(), all.size()) << c.name;
    EXPECT_EQ(all.compare(0, r.out.size(), r.out), 0) << c.name;  // whole rows, the first ones
    // The CSV header is a line but not a scene, so it is left out of the number to skip.
    const int rows = gstest::Lines(r.out) - (c.format[0] ? 1 : 0);
    const std::string resume =
        "--skip " + std::to_string(rows) + (c.format[0] ? " --no-header" : "");
    EXPECT_EQ(r.err, "graspsim-sweep: stopped by " + std::string(c.name) + " after " +
                         std::to_string(rows) + " of 20000 scenes; resume with " + resume + "\n");
    // The interrupted output followed by the resumed run must give the full output. With CSV this
    // works only with --no-header, or the header would stand a second time in the middle.
    EXPECT_EQ(r.out + RunTool(Sweep(args + " " + resume)).out, all) << c.name;
  }
}

TEST(SweepTool, OutputFileAppearsOnlyWhenWhole) {
  char dir[] = "/tmp/gs-sweep-out-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/rows.jsonl";
  const std::string scenes = "--random 5 --seed 3 --y 40:90 --hands 3";
  auto listing = [&] { return RunTool(std::string("ls -A ") + dir).out; };
  // A fixed umask makes the permission check below independent of the user's settings: 0666 less
  // 022 is 0644.
  ToolOutput done = RunTool("umask 022 && " + Sweep(scenes + " --output " + path));
  ASSERT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.out, "");
  EXPECT_EQ(gstest::ReadFile(path), RunTool(Sweep(scenes)).out);
  EXPECT_EQ(listing(), "rows.jsonl\n");  // no temporary file left
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  std::remove(path.c_str());
  // Stopped (or killed outright): no file of that name; a stop leaves its whole rows beside.
  for (int sig : {SIGTERM, SIGKILL}) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      // Run without a shell, so the signal goes to the tool. The scene count is far too large for
      // the sweep to end before it.
      execl(GS_SWEEP_BIN, GS_SWEEP_BIN, "--random", "100000000", "--no-quality", "--threads", "2",
            "--output", path.c_str(), nullptr);
      _exit(127);
    }
    std::string temp;
    // Polls for up to 2000 x 5 ms = 10 s until the directory's file holds over 100000 bytes, so
    // rows are on disk when the signal comes.
    for (int i = 0; i < 2000 && temp.empty(); i++) {
      usleep(5000);
      const std::string l = listing();
      if (l.size() > 1 &&
          gstest::ReadFile(std::string(dir) + "/" + l.substr(0, l.size() - 1)).size() > 100000)
        temp = l.substr(0, l.size() - 1);
    }
    ASSERT_FALSE(temp.empty());
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    // The final name may not exist after either signal; the rows written so far are under the
    // temporary name only.
    EXPECT_EQ(access(path.c_str(), F_OK), -1) << sig;
    EXPECT_EQ(temp.rfind("rows.jsonl.part-", 0), 0u) << temp;
    const std::string rows = gstest::ReadFile(std::string(dir) + "/" + temp);
    // SIGKILL cannot be caught, so a file left by it may end in the middle of a row. Only the
    // orderly stop is held to whole rows.
    if (sig == SIGTERM) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM);
      ASSERT_FALSE(rows.empty());
      EXPECT_EQ(rows.back(), '\n');
    }
    // The next round expects a single name in the listing, and rmdir at the end needs an empty
    // directory.
    std::remove((std::string(dir) + "/" + temp).c_str());
  }
  ToolOutput nowhere = RunTool(Sweep(scenes + " --output " + dir + "/no/such/rows.jsonl"));
  EXPECT_EQ(nowhere.status, 2);
  EXPECT_EQ(gstest::Lines(nowhere.err), 1) << nowhere.err;
  rmdir(dir);
}

TEST(SweepSize, RowsCarryTheSizeAndTheDefaultPoseFollowsIt) {
  ToolOutput r =
      RunTool(Sweep("--works sphere --hands 3 --size 10:100:45 --x -5:5:5 --no-quality"));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 9u);  // the size runs slowest
  for (size_t i = 0; i < lines.size(); i++) {
    json row = json::parse(lines[i]);
    // Three sizes (10, 55, 100) with three x values each: row 5 has i / 3 = 1, so R = 55, and i %
    // 3 = 2, so x = 5.
    const double R = 10.0 + 45.0 * static_cast<double>(i / 3);
    EXPECT_EQ(row["aSph"], R) << lines[i];
    EXPECT_EQ(row["y"], R) << lines[i];  // the default pose of that sphere
    EXPECT_EQ(row["x"], -5.0 + 5.0 * static_cast<double>(i % 3)) << lines[i];
  }
  // CSV: a column for each dimension of the sweep's works, empty for the other works.
  ToolOutput c = RunTool(Sweep("--works cuboid,sphere --hands 1 --no-quality --format csv"));
  const std::vector<std::string> rows = SplitLines(c.out);
  ASSERT_EQ(rows.size(), 3u);
  // The rows follow the order of --works, cuboid first, but the dimension columns keep an order of
  // their own with the sphere's in front.
  EXPECT_EQ(rows[0].rfind("scene,hand,work,aSph,aCub,bCub,cCub,x,", 0), 0u) << rows[0];
  // The cuboid leaves the sphere's column empty and fills its three; the sphere's row does the
  // reverse, with three empty fields after 50.
  EXPECT_EQ(rows[1].rfind("0,1,cuboid,,100,75,80,0,47.5,", 0), 0u) << rows[1];
  EXPECT_EQ(rows[2].rfind("1,1,sphere,50,,,,0,50,", 0), 0u) << rows[2];
}

TEST(SweepSize, SizedRowsEqualTheBatchTool) {
  ToolOutput r = RunTool(
      Sweep("--random 3 --seed 5 --works cylinder,cone --hands 2 --size 20:40,60:100 --x -10:10"));
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& line : SplitLines(r.out)) {
    json row = json::parse(line);
    const bool cyl = row["work"] == "cylinder";
    std::string pose;
    for (const char* k : {"x", "y", "z", "rx", "ry", "rz"})
      pose += (pose.empty() ? "" : ",") + Num(row[k].get<double>());
    // One --size gives both works a radius and a height, but the row names them differently, so
    // the fields are picked by the kind of work.
    const std::string size = Num(row[cyl ? "aCyl" : "aCone"].get<double>()) + "," +
                             Num(row[cyl ? "hCyl" : "hCone"].get<double>());
    const std::string args = "--json --quiet --grasp --quality --hand 2 --work " +
                             row["work"].get<std::string>() + " --size " + size + " --pose " + pose;
    ToolOutput b = RunTool(Batch(args));
    ASSERT_EQ(b.status, 0) << args << ": " << b.err;
    ExpectRowEqualsBatch(row, json::parse(b.out), args);
  }
}

TEST(SweepTool, CsvHasOneColumnPerHeaderField) {
  // These options change the set of columns, so header and rows are compared anew for each of
  // them.
  for (const char* q : {"", " --no-quality", " --volume"}) {
    ToolOutput r = RunTool(Sweep(std::string("--rx 0:90:45 --format csv") + q));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = SplitLines(r.out);
    ASSERT_EQ(lines.size(), 1u + 3u * 16u);
    // Counting commas equals counting columns only because no field contains a comma of its own.
    const long fields = std::count(lines[0].begin(), lines[0].end(), ',');
    for (const std::string& l : lines) EXPECT_EQ(std::count(l.begin(), l.end(), ','), fields) << l;
    EXPECT_EQ(
        SplitLines(RunTool(Sweep(std::string("--rx 0:90:45 --format csv --no-header") + q)).out)
            .size(),
        3u * 16u);
  }
}

TEST(SweepTool, ProgressOnlyOnATerminal) {
  const std::string sweep = Sweep("--random 2000 --no-quality --threads 2");
  ToolOutput quiet = RunTool(sweep);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");  // standard error is no terminal here
  const std::string seen = gstest::StderrOnTerminal(sweep);
  EXPECT_NE(seen.find("\r\x1b[K"), std::string::npos) << seen;  // the line, cleared at the end
  // A short run may end before the first progress line is drawn, so its text is checked only if it
  // appeared; the clearing sequence is required either way.
  if (seen.find("scenes") != std::string::npos) {
    EXPECT_NE(seen.find("/32000 scenes"), std::string::npos) << seen;  // 2000 x 16
    EXPECT_NE(seen.find(" left"), std::string::npos) << seen;
  }
}

TEST(SweepTool, FailedWriteIsAnError) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (const char* a : {"", "--format csv", "--version", "--count", "--help"}) {
    // Every write to /dev/full fails for lack of space. Short outputs such as the version may sit
    // in a buffer until the end, so the tool must also check the final flush.
    ToolOutput r = RunTool(Sweep(a) + " >/dev/full");
    EXPECT_EQ(r.status, 1) << a;
    EXPECT_EQ(gstest::Lines(r.err), 1) << a << ": " << r.err;
    EXPECT_NE(r.err.find("cannot write the output"), std::string::npos) << a << ": " << r.err;
  }
}

TEST(Tools, VersionOfEveryProgram) {
  std::vector<std::pair<std::string, std::string>> tools = {{GS_BATCH_BIN, "graspsim-batch"},
                                                            {GS_SWEEP_BIN, "graspsim-sweep"}};
#ifdef GS_WINDOW_BIN
  tools.emplace_back(GS_WINDOW_BIN, "graspsim");  // answers before any window opens
#endif
  for (const auto& [bin, name] : tools) {
    ToolOutput r = RunTool(bin + " --version");
    EXPECT_EQ(r.status, 0) << name;
    // The whole output is compared, so nothing may be printed beside the name and the version.
    EXPECT_EQ(r.out, name + " " + version_String() + "\n");
    EXPECT_EQ(r.err, "") << name;
  }
}

// The narrow-palm hand against a cuboid turned 9 degrees about x: the straight fingers 2 and
// 3 start inside the cuboid although their first joints lie outside it.
TEST(SweepRows, StartOverlapsAreCountedAndLeaveTheQualityUndecided) {
  SweepOptions o;
  o.hands = {1};
  o.works = {4};
  // Start and end are equal, so a step of 0 still gives exactly one point.
  o.axis[3] = grid_Axis(9.0, 9.0, 0.0);
  set_ConsoleStream(nullptr);
  ASSERT_EQ(sweep_Count(o), 1u);
  SweepRow r;
  compute_Row(o, sweep_Scene(o, 0), r);
  EXPECT_TRUE(row_Allowed(r));
  EXPECT_EQ(row_Overlaps(r), 2);
  // -1 stands for undecided, which the JSON row writes as null, distinct from a false for a grasp
  // without force closure.
  EXPECT_EQ(row_Closure(r), -1);
  std::string line;
  row_Jsonl(o, r, line);
  EXPECT_NE(line.find("\"overlaps\":2,\"palm_overlap\":false,\"hand_overlap\":true,"
                      "\"force_closure\":null"),
            std::string::npos)
      << line;
}

// The whole-scene checks as columns: a sphere into the palm, a cuboid through the open hand,
// the clean default sphere; the quality of a scene that cannot be is undecided.
TEST(SweepRows, ScenesThatCannotBeHaveTheirColumns) {
  struct Case {
    const char* name;
    int work;
    double y, z;
    bool palm, hand;
  } const cases[] = {
      {"sphere into the palm", 1, 41, 0, true, true},
      {"cuboid through the open hand", 4, 39.5, 70, false, true},
      {"clean scene", 1, 50, 0, false, false},
  };
  set_ConsoleStream(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SweepOptions o;
    o.hands = {3};
    o.works = {c.work};
    // All six axes are fixed, so nothing depends on the work's default pose and the sweep has a
    // single scene.
    o.axis[0] = fixed_Axis(0);
    o.axis[1] = fixed_Axis(c.y);
    o.axis[2] = fixed_Axis(c.z);
    for (int k = 3; k < 6; k++) o.axis[k] = fixed_Axis(0);
    ASSERT_EQ(sweep_Count(o), 1u);
    SweepRow r;
    compute_Row(o, sweep_Scene(o, 0), r);
    EXPECT_EQ(r.grasp.palm_overlap, c.palm);
    EXPECT_EQ(r.grasp.hand_overlap, c.hand);
    // Either overlap makes the closure undecided, and a scene without one must get a definite
    // answer.
    EXPECT_EQ(row_Closure(r) == -1, c.palm || c.hand);
    std::string line, csv;
    row_Jsonl(o, r, line);
    const json row = json::parse(line);
    EXPECT_EQ(row["palm_overlap"], c.palm);
    EXPECT_EQ(row["hand_overlap"], c.hand);
    row_Csv(o, r, csv);
    // The two columns where the field list puts them.
    const std::vector<std::string> names = csv_Names(o);
    const size_t column = std::find(names.begin(), names.end(), "palm_overlap") - names.begin();
    // Stops here if the name was not found or is the last one, since the next line reads the
    // element after it.
    ASSERT_LT(column + 1, names.size());
    EXPECT_EQ(names[column + 1], "hand_overlap");
    size_t at = 0;
    // Steps over one comma for each column in front, which leaves at on the first character of the
    // wanted field.
    for (size_t k = 0; k < column; k++) at = csv.find(',', at) + 1;
    // The trailing commas are part of the comparison, so each flag must fill its field completely.
    const std::string flags =
        std::string(c.palm ? "true," : "false,") + (c.hand ? "true," : "false,");
    EXPECT_EQ(csv.compare(at, flags.size(), flags), 0) << csv;
  }
}

// The one list of row fields: the JSONL writer writes its members in its order, the CSV row
// has its columns, and the schema names the same members.
TEST(SweepRows, TheFieldListIsWhatTheWritersAndTheSchemaName) {
  set_ConsoleStream(nullptr);
  struct Case {
    const char* name;
    bool quality, volume;
  } const cases[] = {
      {"no quality", false, false}, {"quality", true, false}, {"volume", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SweepOptions o;
    o.hands = {3};
    o.works = {1};
    o.quality.on = c.quality;
    o.quality.options.volume = c.volume;
    o.quality.options.cone_edges = 4;
    SweepRow r;
    compute_Row(o, sweep_Scene(o, 0), r);
    std::string line, csv;
    row_Jsonl(o, r, line);
    std::vector<std::string> keys;
    // The ordered type keeps the members as they stand in the text. The plain json type sorts its
    // keys and would hide a wrong order.
    const nlohmann::ordered_json row = nlohmann::ordered_json::parse(line);
    for (const auto& item : row.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, row_Names(o));
    row_Csv(o, r, csv);
    // A row with n fields has n - 1 commas.
    EXPECT_EQ(static_cast<size_t>(std::count(csv.begin(), csv.end(), ',')) + 1,
              csv_Names(o).size());
  }
  std::ifstream in(std::string(GS_SOURCE_DIR) + "/docs/sweep-row.schema.json");
  ASSERT_TRUE(in.good());
  const json schema = json::parse(in);
  std::vector<std::string> named;
  for (const auto& item : schema["properties"].items()) named.push_back(item.key());
  std::vector<std::string> listed;  // every field a row can have
  // Both tables end with an entry whose name is null, so a new field has to go in before that
  // entry.
  for (const RowField* f = kRowFields; f->name; f++) listed.push_back(f->name);
  for (const StepField* f = kStepFields; f->name; f++) listed.push_back(f->name);
  // The parsed schema gives its names in sorted order, so only the set of names is compared here,
  // not the order. A name listed twice would still show up.
  std::sort(named.begin(), named.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(named, listed);
}

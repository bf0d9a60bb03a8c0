// The batch tool: key escapes, the JSON document against the kinematics, standard output and
// status, long random key sequences, and the grasp quality members and options.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <sys/wait.h>

#include "app/model_state.h"
#include "batch.h"
#include "fixture.h"

using namespace gs;
using json = nlohmann::ordered_json;

namespace {

struct ToolRun {
  int status;
  std::string out;
};

// Runs the tool with the given arguments; stderr is discarded.
ToolRun RunBatch(const std::string& args) {
  std::string cmd = std::string(GS_BATCH_BIN) + " " + args + " 2>/dev/null </dev/null";
  ToolRun r{-1, ""};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t k;
  while ((k = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), k);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

bool AllFinite() {
  auto fin = [](const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
  };
  if (!fin(Work.rwG)) return false;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      if (!std::isfinite(Work.EwG(i, j))) return false;
  for (int n = 0; n < 4; n++)
    for (int m = 0; m < 4; m++) {
      if (!std::isfinite(Ang.qqf[n][m]) || !std::isfinite(Ang.qq0[n][m])) return false;
      if (!fin(Cont.CPNTA[n][m]) || !fin(Cont.NWA[n][m])) return false;
    }
  return std::isfinite(View.p) && std::isfinite(View.tZ);
}

}  // namespace

TEST(BatchKeys, Escapes) {
  struct Case {
    const char* name;
    const char* in;
    bool ok;
    std::string keys;
  } cases[] = {
      {"plain keys", "W1Ass", true, "W1Ass"}, {"escape", "I\\e", true, "I\x1b"},
      {"backslash", "a\\\\b", true, "a\\b"},  {"lone backslash at the end", "abc\\", false, ""},
      {"unknown escape", "\\n", false, ""},
  };
  for (const Case& c : cases) {
    std::string keys, err;
    EXPECT_EQ(gsbatch::decode_Keys(c.in, keys, err), c.ok) << c.name;
    if (c.ok)
      EXPECT_EQ(keys, c.keys) << c.name;
    else
      EXPECT_FALSE(err.empty()) << c.name;
  }
}

TEST(BatchJson, FingersMatchTheKinematicsAtQqf) {
  gsbatch::ReplayResult run = gsbatch::replay("J2pppppAssss");
  json doc = gsbatch::state_Json(run);
  ASSERT_EQ(doc["version"], 1);
  EXPECT_EQ(doc["work"], "W3");
  ASSERT_EQ(doc["fingers"].size(), 3u);
  EXPECT_NEAR(doc["qqf"][2][1].get<double>(), 0.05, 1e-12);
  for (int n = 1; n <= 3; n++) {
    FinPoseF(n);
    const json& J = doc["fingers"][n - 1]["J"];
    ASSERT_EQ(J.size(), static_cast<size_t>(Hand.NJ[n] + 2));
    for (int k = 0; k <= Hand.NJ[n] + 1; k++)
      for (int i = 0; i < 3; i++) EXPECT_NEAR(J[k][i].get<double>(), Pose.J[k][i], 1e-12);
  }
  EXPECT_EQ(doc["steps"].size(), 4u);
  EXPECT_EQ(doc["steps"][0]["n"], 1);
  EXPECT_EQ(doc["steps"][3]["sgnLT"], "T");
}

TEST(BatchTool, JsonIsTheOnlyStandardOutput) {
  ToolRun r = RunBatch("--keys W1Assssss --json");
  ASSERT_EQ(r.status, 0);
  json doc = json::parse(r.out);  // throws, failing the test, on anything else
  EXPECT_EQ(doc["WORK1"], "1");
  EXPECT_EQ(doc["steps"].size(), 6u);
  EXPECT_EQ(doc["sgnCALEnd"], "Y");
}

TEST(BatchTool, TextOutputStartsWithTheConsole) {
  ToolRun r = RunBatch("");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("\nmain0---", 0), 0u);
  EXPECT_NE(r.out.find("work W3"), std::string::npos);
  ToolRun q = RunBatch("--quiet");
  EXPECT_EQ(q.out.rfind("hand 3", 0), 0u);
}

TEST(BatchTool, BadArgumentsExitWithStatusTwo) {
  for (const char* a : {"--bogus", "--keys", "--keys 'ab\\'", "extra", "--keys '\\x'"})
    EXPECT_EQ(RunBatch(a).status, 2) << a;
}

TEST(BatchTool, EscapeInViewModeEndsTheReplay) {
  ToolRun r = RunBatch("--json --keys 'I\\eW1'");
  ASSERT_EQ(r.status, 0);
  json doc = json::parse(r.out);
  EXPECT_EQ(doc["sgnCAL"], "I");
  EXPECT_EQ(doc["WORK1"], "3");  // the keys after ESC never ran
}

TEST(BatchRandom, LongKeySequencesKeepEveryRecordFinite) {
  std::mt19937 g(2024);
  const std::string common = "IHWMJAssssss0123456789xXyYzZpPqQrRmM";
  std::uniform_int_distribution<int> any(0, 255), pick(0, static_cast<int>(common.size()) - 1);
  std::uniform_int_distribution<int> coin(0, 3);
  for (int seq = 0; seq < 150; seq++) {
    std::string keys;
    for (int k = 0; k < 150; k++) {
      int c = coin(g) == 0 ? any(g) : common[pick(g)];
      if (c == 27) c = 's';  // ESC would end the replay; covered elsewhere
      keys += static_cast<char>(c);
    }
    gsbatch::replay(keys);
    ASSERT_TRUE(AllFinite()) << "sequence " << seq;
    EXPECT_TRUE(Mode.sgnCAL == 'A' || Mode.sgnCAL == 'H' || Mode.sgnCAL == 'W' ||
                Mode.sgnCAL == 'M' || Mode.sgnCAL == 'J' || Mode.sgnCAL == 'I');
    EXPECT_GE(Mode.cntCONTACT, 0);
    EXPECT_LE(Mode.cntCONTACT, 6);
  }
}

namespace {
// Runs the tool and returns what it wrote to standard error.
std::string BatchStderr(const std::string& args) {
  std::string cmd = std::string(GS_BATCH_BIN) + " " + args + " 2>&1 >/dev/null </dev/null";
  std::string err;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return err;
  std::array<char, 4096> buf;
  size_t k;
  while ((k = fread(buf.data(), 1, buf.size(), p)) > 0) err.append(buf.data(), k);
  pclose(p);
  return err;
}
}  // namespace

TEST(BatchQuality, JsonMembersMatchTheModuleAfterTheSameReplay) {
  struct Case {
    const char* name;
    const char* keys;
    const char* options;
    double mu;
    int k;
  } cases[] = {
      {"sphere, default friction", "W1Assssss", "", 0.5, 8},
      {"cuboid, options given", "W4Assssss", "--mu 0.3 --cone-edges 12", 0.3, 12},
      {"cone half done, no friction", "Assss", "--mu 0", 0.0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string args = std::string("--json --quality --keys ") + c.keys + " " + c.options;
    ToolRun r = RunBatch(args);
    ASSERT_EQ(r.status, 0) << args;
    json doc = json::parse(r.out);
    gsbatch::replay(c.keys);
    GraspQuality q = GraspQualityOf(c.mu, c.k);
    const json& Q = doc["quality"];
    EXPECT_EQ(Q["contacts"], q.contacts) << args;
    EXPECT_EQ(Q["contacts"], doc["cntCONTACT"]) << args;
    EXPECT_EQ(Q["mu"].get<double>(), c.mu) << args;
    EXPECT_EQ(Q["cone_edges"], c.k) << args;
    EXPECT_EQ(Q["force_closure"], q.force_closure) << args;
    EXPECT_NEAR(Q["epsilon"].get<double>(), q.epsilon, 1e-12) << args;
    EXPECT_NEAR(Q["volume"].get<double>(), q.volume, 1e-12) << args;
    EXPECT_EQ(Q["reason"].is_null(), q.force_closure) << args;
    for (int i = 0; i < 3; i++) EXPECT_EQ(doc["quality_point"][i].get<double>(), q.point[i]);
    EXPECT_EQ(doc["quality_length"].get<double>(), q.length) << args;
  }
  EXPECT_FALSE(json::parse(RunBatch("--json").out).contains("quality"));
}

TEST(BatchQuality, TextLinesAfterTheState) {
  ToolRun r = RunBatch("--quiet --quality --mu 0.25");
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(
      r.out.find("\nquality: contacts 0  mu 0.25  cone edges 8\n"
                 "quality: force closure no (fewer than two contacts)  epsilon 0  volume 0\n"),
      std::string::npos)
      << r.out;
  EXPECT_EQ(RunBatch("--quiet").out.find("quality"), std::string::npos);
}

TEST(BatchStartOverlap, FlaggedInJsonAndTextAndNotScored) {
  // The straight index and middle fingers start in the turned cuboid.
  const std::string keys = "H1W4MPPPPPAssssss";
  const json doc = json::parse(RunBatch("--json --quality --keys " + keys).out);
  const bool expected[6] = {false, false, true, false, true, false};
  ASSERT_EQ(doc["steps"].size(), 6u);
  for (int i = 0; i < 6; i++) {
    const json& st = doc["steps"][i];
    EXPECT_EQ(st.contains("start_overlap"), expected[i]) << i;
    if (expected[i]) {
      EXPECT_EQ(st["start_overlap"], true) << i;
    }
  }
  EXPECT_EQ(doc["quality"]["force_closure"], false);
  EXPECT_EQ(doc["quality"]["reason"], "a finger element lay in the work at its start angle");
  EXPECT_EQ(doc["quality"]["epsilon"].get<double>(), 0.0);

  const std::string text = RunBatch("--quiet --quality --keys " + keys).out;
  size_t flagged = 0;
  for (size_t at = text.find("  start overlap\n"); at != std::string::npos;
       at = text.find("  start overlap\n", at + 1))
    flagged++;
  EXPECT_EQ(flagged, 2u) << text;
  EXPECT_NE(text.find("step [2 2] L  sol 1"), std::string::npos) << text;
  EXPECT_NE(text.find("quality: force closure no (a finger element lay in the work at its start "
                      "angle)"),
            std::string::npos)
      << text;

  // A grasp that starts clear carries no such member or words.
  const json clear = json::parse(RunBatch("--json --keys W4Assssss").out);
  for (const json& st : clear["steps"]) EXPECT_FALSE(st.contains("start_overlap"));
  EXPECT_EQ(RunBatch("--quiet --keys W4Assssss").out.find("start overlap"), std::string::npos);
}

TEST(BatchQuality, OutOfRangeOptionsGiveOneLineAndStatusTwo) {
  for (const char* a :
       {"--quality --mu -0.1", "--quality --mu abc", "--quality --mu nan", "--quality --mu inf",
        "--quality --cone-edges 2", "--quality --cone-edges 2.5", "--quality --cone-edges x",
        "--mu 0.3", "--cone-edges 4"}) {
    EXPECT_EQ(RunBatch(a).status, 2) << a;
    std::string err = BatchStderr(a);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << a << ": " << err;
  }
}

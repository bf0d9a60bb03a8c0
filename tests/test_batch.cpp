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
    const char* in;
    bool ok;
    std::string keys;
  } cases[] = {
      {"W1Ass", true, "W1Ass"},
      {"I\\e", true, "I\x1b"},
      {"a\\\\b", true, "a\\b"},
      {"abc\\", false, ""},
      {"\\n", false, ""},
  };
  for (const Case& c : cases) {
    std::string keys, err;
    EXPECT_EQ(gsbatch::decode_Keys(c.in, keys, err), c.ok) << c.in;
    if (c.ok) EXPECT_EQ(keys, c.keys) << c.in;
    else EXPECT_FALSE(err.empty()) << c.in;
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
    const char* keys;
    const char* options;
    double mu;
    int k;
    bool volume;
  } cases[] = {
      {"W1Assssss", "", 0.5, 8, false},
      {"W1Assssss", "--volume", 0.5, 8, true},
      {"W4Assssss", "--mu 0.3 --cone-edges 12 --volume", 0.3, 12, true},
      {"Assss", "--mu 0", 0.0, 8, false},
  };
  for (const Case& c : cases) {
    std::string args = std::string("--json --quality --keys ") + c.keys + " " + c.options;
    ToolRun r = RunBatch(args);
    ASSERT_EQ(r.status, 0) << args;
    json doc = json::parse(r.out);
    gsbatch::replay(c.keys);
    QualityOptions o;
    o.mu = c.mu;
    o.cone_edges = c.k;
    o.volume = c.volume;
    GraspQuality q = GraspQualityOf(o);
    ASSERT_TRUE(q.decided) << args;
    const json& Q = doc["quality"];
    EXPECT_EQ(Q["contacts"], q.contacts) << args;
    EXPECT_EQ(Q["contacts"], doc["cntCONTACT"]) << args;
    EXPECT_EQ(Q["mu"].get<double>(), c.mu) << args;
    EXPECT_EQ(Q["cone_edges"], c.k) << args;
    EXPECT_EQ(Q["force_closure"], q.force_closure) << args;
    EXPECT_NEAR(Q["epsilon"].get<double>(), q.epsilon, 1e-12) << args;
    if (c.volume)
      EXPECT_NEAR(Q["volume"].get<double>(), q.volume, 1e-12) << args;
    else
      EXPECT_TRUE(Q["volume"].is_null()) << args;
    EXPECT_FALSE(Q.contains("volume_reason")) << args;
    EXPECT_EQ(Q["reason"].is_null(), q.force_closure) << args;
    for (int i = 0; i < 3; i++) EXPECT_EQ(doc["quality_point"][i].get<double>(), q.point[i]);
    EXPECT_EQ(doc["quality_length"].get<double>(), q.length) << args;
  }
  EXPECT_FALSE(json::parse(RunBatch("--json").out).contains("quality"));
}

TEST(BatchQuality, TextLinesAfterTheState) {
  struct Case {
    const char* args;
    const char* lines;
  } cases[] = {
      {"--quiet --quality --mu 0.25",
       "\nquality: contacts 0  mu 0.25  cone edges 8\n"
       "quality: force closure no (fewer than two contacts)  epsilon 0\n"},
      {"--quiet --quality --mu 0.25 --volume",
       "\nquality: contacts 0  mu 0.25  cone edges 8\n"
       "quality: force closure no (fewer than two contacts)  epsilon 0  volume 0\n"},
      {"--quiet --quality --keys W1Assssss --volume",
       "\nquality: contacts 6  mu 0.5  cone edges 8\n"
       "quality: force closure yes  epsilon 0.249513  volume 0.325553\n"},
  };
  for (const Case& c : cases) {
    ToolRun r = RunBatch(c.args);
    ASSERT_EQ(r.status, 0) << c.args;
    EXPECT_NE(r.out.find(c.lines), std::string::npos) << c.args << "\n" << r.out;
  }
  EXPECT_EQ(RunBatch("--quiet").out.find("quality"), std::string::npos);
}

TEST(BatchQuality, AnUndecidedVerdictIsNeitherYesNorNo) {
  GraspQuality q;
  q.contacts = 6;
  q.mu = 0.1;
  q.cone_edges = 64;
  q.reason = "Qhull precision error on the wrench set";
  EXPECT_NE(gsbatch::quality_Text(q).find(
                "quality: force closure undecided (Qhull precision error on the wrench set)"
                "  epsilon 0\n"),
            std::string::npos);
  json doc;
  gsbatch::add_QualityJson(doc, q);
  EXPECT_TRUE(doc["quality"]["force_closure"].is_null());
  EXPECT_EQ(doc["quality"]["reason"], "Qhull precision error on the wrench set");
  EXPECT_TRUE(doc["quality"]["volume"].is_null());

  q.decided = true;  // and a volume that was asked for but could not be had
  q.volume_reason = "Qhull ran out of memory";
  EXPECT_NE(gsbatch::quality_Text(q).find("force closure no (Qhull precision error on the "
                                          "wrench set)  epsilon 0  volume unknown (Qhull ran "
                                          "out of memory)\n"),
            std::string::npos);
  gsbatch::add_QualityJson(doc, q);
  EXPECT_EQ(doc["quality"]["force_closure"], false);
  EXPECT_EQ(doc["quality"]["volume_reason"], "Qhull ran out of memory");
}

TEST(BatchQuality, SixtyFourEdgesAnswerInsteadOfFailing) {
  // The whole hull of these 384 wrenches fails on precision; the answer is yes, as it
  // is for every edge count from 8 up.
  ToolRun r = RunBatch("--keys W2Assssss --quality --mu 0.1 --cone-edges 64 --quiet");
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("quality: force closure yes  epsilon 0.0706681\n"), std::string::npos)
      << r.out;
  json doc = json::parse(
      RunBatch("--json --keys W2Assssss --quality --mu 0.1 --cone-edges 64 --quiet").out);
  EXPECT_EQ(doc["quality"]["force_closure"], true);
  EXPECT_TRUE(doc["quality"]["reason"].is_null());
}

TEST(BatchQuality, OutOfRangeOptionsGiveOneLineAndStatusTwo) {
  for (const char* a :
       {"--quality --mu -0.1", "--quality --mu abc", "--quality --mu nan", "--quality --mu inf",
        "--quality --cone-edges 2", "--quality --cone-edges 2.5", "--quality --cone-edges x",
        "--mu 0.3", "--cone-edges 4", "--volume"}) {
    EXPECT_EQ(RunBatch(a).status, 2) << a;
    std::string err = BatchStderr(a);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << a << ": " << err;
  }
}

// The batch tool: key escapes, the JSON document against the kinematics, standard output and
// status, long random key sequences, and the grasp quality members and options.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "app/model_state.h"
#include "batch/keys.h"
#include "run/document.h"
#include "fixture.h"
#include "run/sweep.h"
#include "tool_run.h"

using namespace gs;
using json = nlohmann::ordered_json;

namespace {

// Result of one run of the tool. It holds standard output only, because RunBatch sends standard
// error to /dev/null.
struct ToolRun {
  // Exit code of the command, or -1 when popen failed or the command did not exit normally, so a
  // crash cannot pass for status 0 or 2.
  int status;
  std::string out;
};

// Runs the tool with the given arguments; stderr is discarded.
ToolRun RunBatch(const std::string& args) {
  // The string goes through the shell, so quotes inside args are shell quoting: --keys 'ab\'
  // reaches the tool as ab and one backslash. Standard input is /dev/null, which is no terminal,
  // so a run cannot sit waiting for a key.
  std::string cmd = std::string(GS_BATCH_BIN) + " " + args + " 2>/dev/null </dev/null";
  ToolRun r{-1, ""};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  // The loop drains the pipe until fread returns 0 before pclose is called; closing earlier could
  // cut off a tool that is still writing.
  size_t k;
  while ((k = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), k);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Checks the global records Work, Ang, Cont and View as the last replay in this process left them,
// so it must run right after the replay it judges. One NaN or infinity in the members it reads
// makes it false.
bool AllFinite() {
  auto fin = [](const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
  };
  if (!fin(Work.rwG)) return false;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      if (!std::isfinite(Work.EwG(i, j))) return false;
  // Both indices start at 0, so the unused-looking row and column 0 must stay finite too, beside
  // fingers 1 to 3.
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
    // Expected keys, compared only when ok is true; the refused rows leave it empty.
    std::string keys;
  } cases[] = {
      {"plain keys", "W1Ass", true, "W1Ass"}, {"escape", "I\\e", true, "I\x1b"},
      {"backslash", "a\\\\b", true, "a\\b"},  {"lone backslash at the end", "abc\\", false, ""},
      {"unknown escape", "\\n", false, ""},
  };
  for (const Case& c : cases) {
    std::string keys, err;
    EXPECT_EQ(gsbatch::decode_Keys(c.in, keys, err), c.ok) << c.name;
    // A refused input has to come with an error text, while the content of keys after a failure is
    // left open.
    if (c.ok)
      EXPECT_EQ(keys, c.keys) << c.name;
    else
      EXPECT_FALSE(err.empty()) << c.name;
  }
}

// Replays in this process, so that the globals still hold the final scene, then recomputes each
// finger pose from them and compares it with the points in the document.
TEST(BatchJson, FingersMatchTheKinematicsAtQqf) {
  const gs::GraspResult run = gs::replay("J2pppppAssss");
  json doc = gs::document_Json(run);
  ASSERT_EQ(doc["version"], 1);
  EXPECT_EQ(doc["work"], "W3");
  ASSERT_EQ(doc["fingers"].size(), 3u);
  // Five p presses of 0.01 rad on finger 2 give 0.05, and the four grasp steps that follow leave
  // that joint angle alone.
  EXPECT_NEAR(doc["qqf"][2][1].get<double>(), 0.05, gstest::kExact);
  for (int n = 1; n <= 3; n++) {
    // Pose has no finger index, so FinPoseF(n) has to run inside the loop, just before Pose.J is
    // read; otherwise the points of another finger would be compared.
    FinPoseF(n);
    // Fingers count from 1 in the globals and from 0 in the JSON array, hence n - 1.
    const json& J = doc["fingers"][n - 1]["J"];
    // A finger has NJ[n] + 2 points, index 0 to NJ[n] + 1; with NJ[n] = 3 that is five. The size
    // is asserted first because the loop below indexes the array.
    ASSERT_EQ(J.size(), static_cast<size_t>(Hand.NJ[n] + 2));
    for (int k = 0; k <= Hand.NJ[n] + 1; k++)
      for (int i = 0; i < 3; i++) EXPECT_NEAR(J[k][i].get<double>(), Pose.J[k][i], gstest::kExact);
  }
  EXPECT_EQ(doc["steps"].size(), 4u);
  EXPECT_EQ(doc["steps"][0]["n"], 1);
  EXPECT_EQ(doc["steps"][3]["sgnLT"], "T");
}

// Runs without --quiet on purpose: the console text that a plain run prints first has to stay off
// standard output when --json is given, or the parse fails.
TEST(BatchTool, JsonIsTheOnlyStandardOutput) {
  ToolRun r = RunBatch("--keys W1Assssss --json");
  ASSERT_EQ(r.status, 0);
  json doc = json::parse(r.out);  // throws, failing the test, on anything else
  EXPECT_EQ(doc["WORK1"], "1");
  // One step for each of the six s presses.
  EXPECT_EQ(doc["steps"].size(), 6u);
  EXPECT_EQ(doc["sgnCALEnd"], "Y");
}

// Tells the two text forms apart by their first characters: a plain run opens with the console,
// and --quiet drops it so that the state comes first.
TEST(BatchTool, TextOutputStartsWithTheConsole) {
  ToolRun r = RunBatch("");
  ASSERT_EQ(r.status, 0);
  // rfind with start position 0 can match only at position 0, so this is a "starts with" test; a
  // match further on gives npos.
  EXPECT_EQ(r.out.rfind("\nmain0---", 0), 0u);
  EXPECT_NE(r.out.find("work W3"), std::string::npos);
  ToolRun q = RunBatch("--quiet");
  EXPECT_EQ(q.out.rfind("hand 3", 0), 0u);
}

// Covers an unknown option, an option without its value, a lone backslash, a stray argument and an
// unknown escape. Status 2 stands for bad usage, apart from status 1 for a failed write further
// down.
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

// Feeds 150 sequences of 150 keys each, 22500 in all, to the replay in this process and checks
// after each sequence that the state is finite and within its ranges.
TEST(BatchRandom, LongKeySequencesKeepEveryRecordFinite) {
  // The fixed seed makes a failure repeatable with the same standard library. The distributions
  // are not fixed by the C++ standard, so another library may draw other sequences.
  std::mt19937 g(2024);
  // The letter s stands here six times among 36 characters, so about one common key in six is a
  // grasp step and sequences get beyond mere mode changes.
  const std::string common = "IHWMJAssssss0123456789xXyYzZpPqQrRmM";
  std::uniform_int_distribution<int> any(0, 255), pick(0, static_cast<int>(common.size()) - 1);
  std::uniform_int_distribution<int> coin(0, 3);
  for (int seq = 0; seq < 150; seq++) {
    std::string keys;
    for (int k = 0; k < 150; k++) {
      // One key in four is a random byte from 0 to 255, including NUL and values above 127; the
      // other three come from the common keys. std::string carries the NUL like other bytes.
      int c = coin(g) == 0 ? any(g) : common[pick(g)];
      if (c == 27) c = 's';  // ESC would end the replay; covered elsewhere
      keys += static_cast<char>(c);
    }
    gs::replay(keys);
    ASSERT_TRUE(AllFinite()) << "sequence " << seq;
    EXPECT_TRUE(Mode.sgnCAL == 'A' || Mode.sgnCAL == 'H' || Mode.sgnCAL == 'W' ||
                Mode.sgnCAL == 'M' || Mode.sgnCAL == 'J' || Mode.sgnCAL == 'I');
    // Six is the upper bound because a complete grasp ends with at most six contacts, the number
    // reached by the full sphere grasp.
    EXPECT_GE(Mode.cntCONTACT, 0);
    EXPECT_LE(Mode.cntCONTACT, 6);
  }
}

namespace {
// Runs the tool and returns what it wrote to standard error.
std::string BatchStderr(const std::string& args) {
  // The order of the redirections matters: 2>&1 first points standard error at the pipe, then
  // >/dev/null moves standard output alone. The other way round both would go to /dev/null and the
  // result would be empty.
  std::string cmd = std::string(GS_BATCH_BIN) + " " + args + " 2>&1 >/dev/null </dev/null";
  std::string err;
  FILE* p = popen(cmd.c_str(), "r");
  // A failed popen gives an empty string, which the callers notice because they expect exactly one
  // line.
  if (!p) return err;
  std::array<char, 4096> buf;
  size_t k;
  while ((k = fread(buf.data(), 1, buf.size(), p)) > 0) err.append(buf.data(), k);
  pclose(p);
  return err;
}
}  // namespace

// Each row is computed twice, by the tool in its own process and by replay plus GraspQualityOf in
// this one, and the two must agree. The rows with no option for friction or edges also pin the
// defaults, 0.5 and 8.
TEST(BatchQuality, JsonMembersMatchTheModuleAfterTheSameReplay) {
  struct Case {
    const char* name;
    const char* keys;
    const char* options;
    double mu;
    int k;
    bool volume;
  } cases[] = {
      {"sphere, default friction", "W1Assssss", "", 0.5, 8, false},
      {"sphere, with the volume", "W1Assssss", "--volume", 0.5, 8, true},
      {"cuboid, options given", "W4Assssss", "--mu 0.3 --cone-edges 12 --volume", 0.3, 12, true},
      {"cone half done, no friction", "Assss", "--mu 0", 0.0, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string args = std::string("--json --quality --keys ") + c.keys + " " + c.options;
    ToolRun r = RunBatch(args);
    ASSERT_EQ(r.status, 0) << args;
    json doc = json::parse(r.out);
    // Has to come before GraspQualityOf, which is given only options and so takes the grasp from
    // the state that the replay leaves behind.
    gs::replay(c.keys);
    QualityOptions o;
    o.mu = c.mu;
    o.cone_edges = c.k;
    o.volume = c.volume;
    GraspQuality q = GraspQualityOf(o);
    // An undecided result would have null for force_closure in the document, so the comparisons
    // below hold only for a decided one.
    ASSERT_TRUE(q.decided) << args;
    const json& Q = doc["quality"];
    EXPECT_EQ(Q["contacts"], q.contacts) << args;
    EXPECT_EQ(Q["contacts"], doc["cntCONTACT"]) << args;
    EXPECT_EQ(Q["mu"].get<double>(), c.mu) << args;
    EXPECT_EQ(Q["cone_edges"], c.k) << args;
    EXPECT_EQ(Q["force_closure"], q.force_closure) << args;
    EXPECT_NEAR(Q["epsilon"].get<double>(), q.epsilon, gstest::kExact) << args;
    // The volume member is there in both cases; it is null when --volume was not given.
    if (c.volume)
      EXPECT_NEAR(Q["volume"].get<double>(), q.volume, gstest::kExact) << args;
    else
      EXPECT_TRUE(Q["volume"].is_null()) << args;
    // volume_reason appears only when a requested volume could not be computed, so neither kind of
    // row here may have it.
    EXPECT_FALSE(Q.contains("volume_reason")) << args;
    // The reason is null exactly when the grasp has force closure; a "no" has to say why.
    EXPECT_EQ(Q["reason"].is_null(), q.force_closure) << args;
    // Exact equality works through the text because the JSON library writes doubles with enough
    // digits to read back the same value.
    for (int i = 0; i < 3; i++) EXPECT_EQ(doc["quality_point"][i].get<double>(), q.point[i]);
    EXPECT_EQ(doc["quality_length"].get<double>(), q.length) << args;
  }
  // Without --quality the member is absent, not null.
  EXPECT_FALSE(json::parse(RunBatch("--json").out).contains("quality"));
}

// Pins the wording of the two quality lines. The leading line break ties the first to the start of
// a line, and as the two are searched as one string they must follow each other directly.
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
  // Looks for the bare word, so a run without --quality may not mention it anywhere in its text.
  EXPECT_EQ(RunBatch("--quiet").out.find("quality"), std::string::npos);
}

// Builds the result by hand instead of provoking a Qhull failure. decided keeps its default here,
// and both output forms must then report undecided: a word in the text, null in the JSON.
TEST(BatchQuality, AnUndecidedVerdictIsNeitherYesNorNo) {
  GraspQuality q;
  q.contacts = 6;
  q.mu = 0.1;
  q.cone_edges = 64;
  q.reason = "Qhull precision error on the wrench set";
  EXPECT_NE(gs::quality_Text(q).find(
                "quality: force closure undecided (Qhull precision error on the wrench set)"
                "  epsilon 0\n"),
            std::string::npos);
  json doc;
  // Adds the quality members to the document it is given; the checks use an otherwise empty one.
  gs::add_QualityJson(doc, q);
  EXPECT_TRUE(doc["quality"]["force_closure"].is_null());
  EXPECT_EQ(doc["quality"]["reason"], "Qhull precision error on the wrench set");
  EXPECT_TRUE(doc["quality"]["volume"].is_null());

  q.decided = true;  // and a volume that was asked for but could not be had
  // A filled volume_reason is enough to make the text print "volume unknown" with the reason,
  // where the first half of the test printed no volume at all.
  q.volume_reason = "Qhull ran out of memory";
  EXPECT_NE(gs::quality_Text(q).find("force closure no (Qhull precision error on the "
                                     "wrench set)  epsilon 0  volume unknown (Qhull ran "
                                     "out of memory)\n"),
            std::string::npos);
  // The second call on the same document replaces the earlier values: force_closure goes from null
  // to false.
  gs::add_QualityJson(doc, q);
  EXPECT_EQ(doc["quality"]["force_closure"], false);
  EXPECT_EQ(doc["quality"]["volume_reason"], "Qhull ran out of memory");
}

// Six contacts with 64 cone edges each make the 384 wrenches. Text and JSON are both checked for a
// plain yes with no reason, so a numerical failure on the way may not reach the user.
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

// H1W4M picks hand 1 and the cuboid, and five P presses of 1.8 degrees turn it by 9 degrees. The
// two flagged steps must appear in both output forms and leave the quality undecided.
TEST(BatchStartOverlap, FlaggedInJsonAndTextAndNotScored) {
  // The straight index and middle fingers start in the turned cuboid.
  const std::string keys = "H1W4MPPPPPAssssss";
  const json doc = json::parse(RunBatch("--json --quality --keys " + keys).out);
  // Indexed by step from 0, so the third and the fifth step are the flagged ones.
  const bool expected[6] = {false, false, true, false, true, false};
  ASSERT_EQ(doc["steps"].size(), 6u);
  for (int i = 0; i < 6; i++) {
    const json& st = doc["steps"][i];
    // The member exists only on flagged steps; it is not written as false on the others.
    EXPECT_EQ(st.contains("start_overlap"), expected[i]) << i;
    if (expected[i]) {
      EXPECT_EQ(st["start_overlap"], true) << i;
    }
  }
  EXPECT_TRUE(doc["quality"]["force_closure"].is_null());  // not scored
  EXPECT_EQ(doc["quality"]["reason"], "a finger element lay in the work at its start angle");
  EXPECT_EQ(doc["quality"]["epsilon"].get<double>(), 0.0);

  const std::string text = RunBatch("--quiet --quality --keys " + keys).out;
  // Counts the matches, restarting one character after each. The line break in the pattern means
  // the words must end their line.
  size_t flagged = 0;
  for (size_t at = text.find("  start overlap\n"); at != std::string::npos;
       at = text.find("  start overlap\n", at + 1))
    flagged++;
  EXPECT_EQ(flagged, 2u) << text;
  EXPECT_NE(text.find("step [2 2] L  sol 1"), std::string::npos) << text;
  EXPECT_NE(text.find("quality: force closure undecided (a finger element lay in the work at its "
                      "start angle)"),
            std::string::npos)
      << text;

  // A grasp that starts clear carries no such member or words.
  const json clear = json::parse(RunBatch("--json --keys W4Assssss").out);
  for (const json& st : clear["steps"]) EXPECT_FALSE(st.contains("start_overlap"));
  EXPECT_EQ(RunBatch("--quiet --keys W4Assssss").out.find("start overlap"), std::string::npos);
}

// The first seven rows have values that are refused; the last three are quality options given
// without --quality.
TEST(BatchQuality, OutOfRangeOptionsGiveOneLineAndStatusTwo) {
  for (const char* a :
       {"--quality --mu -0.1", "--quality --mu abc", "--quality --mu nan", "--quality --mu inf",
        "--quality --cone-edges 2", "--quality --cone-edges 2.5", "--quality --cone-edges x",
        "--mu 0.3", "--cone-edges 4", "--volume"}) {
    EXPECT_EQ(RunBatch(a).status, 2) << a;
    // Runs the tool a second time, since RunBatch keeps the status but drops standard error and
    // BatchStderr does the reverse.
    std::string err = BatchStderr(a);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << a << ": " << err;
  }
}

// ---- scene options, strict values, the edges of the run

namespace {

using gstest::Batch;
using gstest::RunTool;
using gstest::ToolOutput;

// Difference of two documents: "" when equal, numbers within tol; else the path of the first
// difference.
std::string JsonDiff(const json& a, const json& b, double tol, const std::string& path = "") {
  // Numbers come before the type check so that 5 and 5.0, an integer and a float in JSON, compare
  // by value. Two integers are compared exactly, whatever tol is.
  if (a.is_number() && b.is_number()) {
    if (a.is_number_float() || b.is_number_float()) {
      const double x = a.get<double>(), y = b.get<double>();
      return std::fabs(x - y) <= tol ? "" : path + ": " + a.dump() + " vs " + b.dump();
    }
    return a == b ? "" : path + ": " + a.dump() + " vs " + b.dump();
  }
  // From here on a difference in type is a difference, for example null against false.
  if (a.type() != b.type()) return path + ": " + a.dump() + " vs " + b.dump();
  if (a.is_array()) {
    if (a.size() != b.size())
      return path + ": sizes " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
    // Stops at the first difference, and the path grows on the way down, so a result reads like
    // ".fingers[1].J[0][2]: 1.5 vs 1.6".
    for (size_t i = 0; i < a.size(); i++) {
      std::string d = JsonDiff(a[i], b[i], tol, path + "[" + std::to_string(i) + "]");
      if (!d.empty()) return d;
    }
    return "";
  }
  if (a.is_object()) {
    // Equal sizes plus each key of a being found in b mean the same set of members. Their order is
    // not compared.
    if (a.size() != b.size()) return path + ": members differ";
    for (auto it = a.begin(); it != a.end(); ++it) {
      // Has to precede b[it.key()]: on a const document that operator requires the key to exist.
      if (!b.contains(it.key())) return path + "." + it.key() + ": missing";
      std::string d = JsonDiff(it.value(), b[it.key()], tol, path + "." + it.key());
      if (!d.empty()) return d;
    }
    return "";
  }
  // Strings, booleans and null end up here and must be equal.
  return a == b ? "" : path + ": " + a.dump() + " vs " + b.dump();
}

// A turn of k steps of 1.8 degrees by k key presses against one turn of k * 1.8 degrees, and
// 0.01 rad steps of the J keys against one angle: both differ by rounding only.
constexpr double kKeyStepRounding = 1e-9;

}  // namespace

// Each row describes one scene twice, by options and by the keys a user would press, and compares
// the two documents. The letters show the steps: a capital X, Y or Z moves by +1, a small one by
// -1.
TEST(BatchScene, OptionsGiveTheDocumentOfTheirKeys) {
  // At 1.8 degrees a press these give 18, 9 and -36 degrees, the last three pose numbers of the
  // row "turns of the sphere".
  const std::string P10 = "PPPPPPPPPP", Q5 = "QQQQQ", r20 = "rrrrrrrrrrrrrrrrrrrr";
  struct Case {
    const char* name;
    std::string options;
    std::string keys;
    // Zero where both ways reach the same bits, as with whole moves: the sphere starts at y = 50
    // and yyy takes it to 47. Repeated fractional steps add up rounding, so those rows get
    // kKeyStepRounding.
    double tol;
  } cases[] = {
      {"hand", "--hand 1 --grasp", "H1Assssss", 0.0},
      {"work by name", "--work cylinder --grasp", "W2Assssss", 0.0},
      {"work by digit", "--work 4 --grasp", "W4Assssss", 0.0},
      {"hand and work", "--hand 2 --work sphere --grasp", "H2W1Assssss", 0.0},
      {"moves", "--work 1 --pose 5,47,-3,0,0,0 --grasp", "W1MXXXXXyyyzzzAssssss", 0.0},
      {"moves of the start-up cone", "--pose -30.333333333333336,66,0,0,90,90 --grasp",
       "MXXXYAssssss", 0.0},
      {"turns of the sphere", "--work 1 --pose 0,50,0,18,9,-36 --grasp",
       "W1M" + P10 + Q5 + r20 + "Assssss", kKeyStepRounding},
      {"turns of the cuboid", "--work 4 --pose 0,47.5,0,-9,5.4,18 --grasp",
       "W4MpppppQQQRRRRRRRRRRAssssss", kKeyStepRounding},
      {"cone about its axis", "--work cone --pose -33.333333333333336,70,0,0,90,99 --grasp",
       "W3MRRRRRAssssss", kKeyStepRounding},
      {"cylinder moved and turned", "--work 2 --pose -48,55,2,0,90,84.6 --grasp",
       "W2MXXZZrrrAssssss", kKeyStepRounding},
      {"initial angles", "--init 0.05,-0.03 --grasp", "J2pppppJ3mmmAssssss", kKeyStepRounding},
      {"initial angles after the hand", "--hand 4 --init 0.02,0 --grasp", "H4J2ppAssssss",
       kKeyStepRounding},
      {"no grasp: the scene alone", "--work 4 --pose 3,50.5,0,0,0,0", "W4MXXXYYYA", 0.0},
  };
  for (const Case& c : cases) {
    ToolOutput a = RunTool(Batch("--json --quiet " + c.options));
    ToolOutput b = RunTool(Batch("--json --quiet --keys '" + c.keys + "'"));
    ASSERT_EQ(a.status, 0) << c.name << ": " << a.err;
    ASSERT_EQ(b.status, 0) << c.name << ": " << b.err;
    json da = json::parse(a.out), db = json::parse(b.out);
    EXPECT_EQ(JsonDiff(da, db, c.tol), "") << c.name;
    if (c.options.find("--grasp") != std::string::npos) {
      // A grasp has six steps when sgnInter0 is Y and none otherwise; the step count has to agree
      // with that flag.
      EXPECT_EQ(da["steps"].size(), da["sgnInter0"] == "Y" ? 6u : 0u) << c.name;
    }
  }
}

// Both sides take the size from --size; only the choice of work, the moves and the grasp change
// from options to keys. In the row moved off the palm, 20 Y presses take y from 400 to 420.
TEST(BatchSize, OptionsAndKeysGiveTheSameSizedDocument) {
  struct Case {
    const char* name;
    std::string a, b;  // the same sized scene, by options and by keys
  } cases[] = {
      {"small sphere", "--work 1 --size 12 --grasp", "--work 1 --size 12 --keys W1Assssss"},
      {"large sphere", "--work sphere --size 80 --grasp", "--work 1 --size 80 --keys W1Assssss"},
      {"sphere larger than the hand, moved off the palm",
       "--work 1 --size 400 --pose 0,420,0,0,0,0 --grasp",
       "--work 1 --size 400 --keys W1M" + std::string(20, 'Y') + "Assssss"},
      {"cylinder", "--work 2 --size 20,140 --grasp", "--work 2 --size 20,140 --keys W2Assssss"},
      {"cone by keys alone", "--work 3 --size 30,45 --grasp", "--size 30,45 --keys W3Assssss"},
      {"start-up cone", "--size 30,45 --grasp", "--size 30,45 --keys MAssssss"},
      {"cuboid moved", "--work 4 --size 30,20,150 --pose 2,20,0,0,0,0 --grasp",
       "--work 4 --size 30,20,150 --keys W4MXXAssssss"},
  };
  for (const Case& c : cases) {
    ToolOutput a = RunTool(Batch("--json --quiet --quality " + c.a));
    ToolOutput b = RunTool(Batch("--json --quiet --quality " + c.b));
    ASSERT_EQ(a.status, 0) << c.name << ": " << a.err;
    ASSERT_EQ(b.status, 0) << c.name << ": " << b.err;
    // Compares the raw output, not parsed values, so the documents must agree byte for byte,
    // quality included.
    EXPECT_EQ(a.out, b.out) << c.name;
    EXPECT_EQ(json::parse(a.out)["steps"].size(), 6u) << c.name;
  }
}

// Checks that --size reaches the dimensions, the default position computed from them and the
// quality length, while the sizes of the other works stay as they were.
TEST(BatchSize, DocumentTellsTheSizeAndTheDefaultPoseFollowsIt) {
  json d = json::parse(RunTool(Batch("--json --quiet --quality --work 1 --size 30 --grasp")).out);
  EXPECT_EQ(d["dimensions"]["aSph"], 30.0);
  EXPECT_EQ(d["dimensions"]["aCone"], 50.0);  // the other works keep theirs
  EXPECT_EQ(d["rwG"][1], 30.0);               // (0, aSph, 0)
  EXPECT_EQ(d["quality_length"], 30.0);
  json c = json::parse(RunTool(Batch("--json --quiet --work cone --size 25,60")).out);
  EXPECT_EQ(c["rwG"][0], -20.0);  // (-hCone/3, aCone + 20, 0)
  EXPECT_EQ(c["rwG"][1], 45.0);
  json s = json::parse(RunTool(Batch("--json --quiet --size 25,60")).out);
  EXPECT_EQ(s["rwG"][1], 40.0);  // the start-up pose: 10/2 + aCone + 10
  json k = json::parse(RunTool(Batch("--json --quiet --work 4 --size 40,30,20")).out);
  const char* names[] = {"aSph", "aCyl", "hCyl", "aCone", "hCone", "aCub", "bCub", "cCub"};
  // Only the last three differ from the start-up sizes, because --work 4 sends the three numbers
  // to the cuboid.
  const double want[] = {50, 50, 100, 50, 100, 40, 30, 20};
  // Asserted before the loop, which uses i to index two arrays of eight.
  ASSERT_EQ(k["dimensions"].size(), 8u);
  int i = 0;
  // The ordered document keeps its members in the order they were written, so the loop checks the
  // order of the names too.
  for (auto it = k["dimensions"].begin(); it != k["dimensions"].end(); ++it, ++i) {
    EXPECT_EQ(it.key(), names[i]);
    EXPECT_EQ(it.value(), want[i]) << names[i];
  }
}

// Giving the start-up sizes explicitly must yield the same bytes as giving none. In the first loop
// --size applies to the start-up cone, even where the keys then switch to another work.
TEST(BatchSize, TheStartUpSizesChangeNothing) {
  for (const char* keys : {"Assssss", "W1Assssss", "H2W4MPPYYAssssss", "W2MqqAssssss"}) {
    const std::string plain = "--json --quiet --quality --keys " + std::string(keys);
    const std::string out = RunTool(Batch(plain)).out;
    EXPECT_EQ(RunTool(Batch(plain + " --size 50,100")).out, out) << keys;
  }
  const struct {
    const char* work;
    const char* size;
  } works[] = {{"1", "50"}, {"2", "50,100"}, {"3", "50,100"}, {"4", "100,75,80"}};
  for (const auto& w : works) {
    const std::string plain = std::string("--json --quiet --grasp --work ") + w.work;
    EXPECT_EQ(RunTool(Batch(plain + " --size " + w.size)).out, RunTool(Batch(plain)).out) << w.work;
  }
}

// Shows the order of application: hand, then initial angles, then pose and grasp, then the keys.
TEST(BatchScene, ScenePartsApplyBeforeTheKeys) {
  // The grasp of --grasp is done before the keys: a seventh 's' computes nothing, and a
  // pose key afterwards starts the grasp anew.
  json a = json::parse(RunTool(Batch("--json --quiet --work 1 --grasp --keys s")).out);
  EXPECT_EQ(a["steps"].size(), 6u);
  EXPECT_EQ(a["cntCONTACT"], 6);
  // The M comes first because x moves the work only in that mode. One press takes x from 0 to -1
  // and clears the six contacts.
  json b = json::parse(RunTool(Batch("--json --quiet --work 1 --grasp --keys Mx")).out);
  EXPECT_EQ(b["cntCONTACT"], 0);
  EXPECT_EQ(b["rwG"][0].get<double>(), -1.0);
  // The hand resets the initial angles; --init is applied after it.
  json c = json::parse(RunTool(Batch("--json --quiet --hand 1 --init 0.25,-0.5")).out);
  EXPECT_EQ(c["qq0"][2][1].get<double>(), 0.25);
  EXPECT_EQ(c["qq0"][3][1].get<double>(), -0.5);
  EXPECT_EQ(c["HandType"], "1");
  EXPECT_EQ(c["sgnCAL"], "A");
}

// Each row must be refused in the same way: status 2, nothing on standard output and a single line
// on standard error that names the tool and the problem.
TEST(BatchStrict, BadValuesGiveOneLineStatusTwoAndNoOutput) {
  struct Case {
    const char* name;
    const char* args;
    const char* message;          // part of the one line
    // Null for most rows. When set, the text is piped into the tool, as the row with --keys-file -
    // needs.
    const char* input = nullptr;  // standard input, when it matters
  } cases[] = {
      {"mu just above its range", "--quality --mu 10.0000001",
       "--mu: 10.0000001 is out of range (0 to 10)"},
      {"mu above its range by less than a double's step", "--quality --mu 10.000000000000000000001",
       "10.000000000000000000001 is out of range"},
      {"mu below 0", "--quality --mu -0.1", "--mu: -0.1 is out of range"},
      {"mu empty", "--quality --mu ''", "--mu: empty value"},
      {"mu empty after =", "--quality --mu=", "--mu: empty value"},
      {"mu trailing junk", "--quality --mu 0.5x", "--mu: 0.5x is not a decimal number"},
      {"mu trailing blank", "--quality --mu '0.5 '", "--mu: '0.5 ' is not a decimal number"},
      {"mu hex float", "--quality --mu 0x1p-1", "is not a decimal number"},
      {"mu nan", "--quality --mu nan", "is not a decimal number"},
      {"mu overflowing", "--quality --mu 1e999", "1e999 is out of range"},
      {"edges octal form", "--quality --cone-edges 010", "--cone-edges: 010 is not a decimal"},
      {"edges hex form", "--quality --cone-edges 0x10", "--cone-edges: 0x10 is not a decimal"},
      {"edges with a fraction", "--quality --cone-edges 8.0", "8.0 is not a decimal integer"},
      {"edges out of range", "--quality --cone-edges 65", "65 is out of range (3 to 64)"},
      {"hand 0", "--hand 0", "--hand: 0 is out of range (1 to 4)"},
      {"hand with a sign", "--hand +", "--hand: + is not a decimal integer"},
      {"unknown work", "--work ball", "--work: ball is no work"},
      {"work 6", "--work 6", "--work: 6 is no work"},
      {"work 5 without a mesh", "--work 5", "--work: mesh needs --mesh FILE"},
      {"scale without a mesh", "--scale 2", "--scale requires --mesh"},
      {"scale 0", "--mesh a.stl --scale 0", "--scale: 0 is out of range (1e-06 to 1e+06)"},
      {"pose too short", "--pose 1,2,3", "--pose: 1,2,3 has 3 numbers, 6 expected"},
      {"pose with an empty number", "--pose 1,,3,4,5,6", "has an empty number"},
      {"pose far away", "--pose 1000.5,0,0,0,0,0", "--pose: 1000.5 is out of range"},
      {"pose turned beyond a turn", "--pose 0,0,0,0,361,0", "--pose: 361 is out of range"},
      {"init of one finger", "--init 0.1", "--init: 0.1 has 1 number, 2 expected"},
      {"init beyond half a turn", "--init 0,3.2", "--init: 3.2 is out of range"},
      {"keys empty", "--keys ''", "--keys: empty value"},
      {"keys with an unknown escape", "--keys '\\q'", "--keys: unknown escape"},
      {"keys and a keys file", "--keys s --keys-file x", "excludes"},
      {"missing keys file", "--keys-file /nonexistent/keys", "--keys-file: cannot open"},
      {"keys file with a lone backslash", "--keys-file -", "--keys-file: a lone", "abc\\"},
      {"cone edges without quality", "--cone-edges 8", "requires --quality"},
      {"stray arguments, one with a line break", "a \"$(printf 'b\\nc')\"",
       "The following arguments were not expected: a 'b\\x0ac'"},
      {"size 0", "--work 1 --size 0", "--size: 0 is out of range (1 to 500)"},
      {"size negative", "--work 1 --size -30", "--size: -30 is out of range (1 to 500)"},
      {"size not finite", "--work 1 --size inf", "--size: inf is not a decimal number"},
      {"size too large", "--work 4 --size 100,501,80", "--size: 501 is out of range (1 to 500)"},
      {"size too small", "--work 2 --size 0.5,10", "--size: 0.5 is out of range (1 to 500)"},
      {"size of the wrong count", "--work sphere --size 30,60",
       "--size: the sphere takes 1 number (R), not 2"},
      {"size of the start-up cone", "--size 30", "--size: the cone takes 2 numbers (R,H), not 1"},
      {"size of four numbers", "--work 4 --size 1,2,3,4", "has 4 numbers, 1 to 3 expected"},
      {"size empty", "--size=", "--size: empty value"},
      {"size a flat cylinder", "--work 2 --size 100,40", "the cylinder is too flat"},
      {"size a flat cone", "--work cone --size 60,50", "the cone is too flat"},
      {"size a needle", "--work cone --size 5,100", "the cone is too slender"},
  };
  for (const Case& c : cases) {
    std::string cmd = Batch(c.args);
    // Single quotes keep the backslash for the tool, and printf '%s' adds no line break and
    // interprets nothing in the text.
    if (c.input) cmd = std::string("printf '%s' '") + c.input + "' | " + cmd;
    ToolOutput r = RunTool(cmd);
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    // Holds even for the argument that contains a line break: the message shows it as \x0a instead
    // of breaking the line.
    EXPECT_EQ(gstest::Lines(r.err), 1) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(r.err.rfind("graspsim-batch: ", 0), 0u) << c.name << ": " << r.err;
  }
}

// The ends of the ranges belong to them. -3.1415926536 lies about 1e-11 beyond half a turn, so the
// limit of --init has to leave room for a rounded pi.
TEST(BatchStrict, GoodValuesOnTheirBounds) {
  for (const char* a :
       {"--quality --mu 10", "--quality --mu 0", "--quality --mu 1e-1", "--quality --mu .5",
        "--quality --cone-edges 64", "--hand 4", "--pose -1000,1000,0,-360,360,0.5",
        "--init -3.1415926536,0", "--work 0 --help"}) {
    ToolOutput r = RunTool(Batch(std::string(a) + " --quiet"));
    if (std::string(a).find("--help") != std::string::npos) continue;
    EXPECT_EQ(r.status, 0) << a << ": " << r.err;
  }
}

TEST(BatchTool, FailedWriteIsAnError) {
  // /dev/full is a Linux device on which each write fails as if the disk were full; elsewhere the
  // test is skipped.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // Covers each kind of output. Buffered text may fail only when it is flushed, so an error at the
  // very end of a run counts as well.
  for (const char* a : {"--json --quiet", "--quiet", "", "--version", "--help"}) {
    ToolOutput r = RunTool(Batch(a) + " >/dev/full");
    // Status 1 marks a failure while running, as opposed to 2 for bad arguments.
    EXPECT_EQ(r.status, 1) << a;
    EXPECT_EQ(gstest::Lines(r.err), 1) << a << ": " << r.err;
    EXPECT_NE(r.err.find("cannot write the output"), std::string::npos) << a << ": " << r.err;
  }
}

// A replay cut short by ESC still succeeds with status 0, so the output itself has to tell it from
// a whole one.
TEST(BatchTool, EscapeThatEndsTheReplayIsVisible) {
  json ended = json::parse(RunTool(Batch("--json --quiet --keys 'I\\eW1'")).out);
  EXPECT_EQ(ended["ended_by_escape"], true);
  json whole = json::parse(RunTool(Batch("--json --quiet --keys 'IxW1'")).out);
  EXPECT_EQ(whole["ended_by_escape"], false);
  ToolOutput text = RunTool(Batch("--quiet --keys 'I\\eW1'"));
  EXPECT_EQ(text.status, 0);
  // I\eW1 decodes to four keys, I, ESC, W and 1, and ESC is the second of them. The count is of
  // decoded keys, not typed characters.
  EXPECT_NE(text.out.find("\nended by ESC in view mode after key 2 of 4\n"), std::string::npos)
      << text.out;
  EXPECT_EQ(RunTool(Batch("--quiet --keys 'IxW1'")).out.find("ended by ESC"), std::string::npos);
}

// Gives the same keys on the command line, in a file and on standard input, and expects identical
// documents.
TEST(BatchTool, KeysFileAndStandardInputGiveTheKeys) {
  const std::string keys = "W4AsssMXAssssss";
  // A writable array, because mkstemp replaces the X characters with the name it picked.
  char path[] = "/tmp/gs-keys-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Mixes LF and CR LF endings; with both removed the text is exactly the string in keys.
  const std::string laid = "W4Asss\nMX\r\nAsss\nsss\n";  // line breaks only lay the keys out
  ASSERT_EQ(write(fd, laid.data(), laid.size()), static_cast<ssize_t>(laid.size()));
  close(fd);
  const std::string want = RunTool(Batch("--json --quiet --keys " + keys)).out;
  EXPECT_EQ(RunTool(Batch(std::string("--json --quiet --keys-file ") + path)).out, want);
  EXPECT_EQ(RunTool(Batch(std::string("--json --quiet --keys-file - <") + path)).out, want);
  std::remove(path);
  // A long sequence, beyond any argument length limit, through standard input.
  std::string many;
  for (int i = 0; i < 40000; i++) many += "MxX";
  ToolOutput big = RunTool("printf '%s' '" + many + "' | " + Batch("--json --quiet --keys-file -"));
  ASSERT_EQ(big.status, 0) << big.err;
  // Each round of MxX moves the cone by -1 and back by +1, so 40000 rounds must end on the
  // starting x of -100/3 exactly.
  EXPECT_EQ(json::parse(big.out)["rwG"][0].get<double>(), -100.0 / 3.0);
}

namespace {
// A file of n line breaks, which lay out no keys at all.
std::string LineBreaksFile(size_t n) {
  char path[] = "/tmp/gs-keys-XXXXXX";
  const int fd = mkstemp(path);
  const std::string text(n, '\n');
  // An empty name reports the failure. On success the file stays behind and the caller has to
  // remove it.
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "";
  close(fd);
  return path;
}

// The tool's peak memory (KB) and the size of what it wrote, its output into a file.
std::pair<long, size_t> PeakAndOutput(const std::string& args) {
  char out[] = "/tmp/gs-doc-XXXXXX";
  const int fd = mkstemp(out);
  const pid_t pid = fork();
  if (pid == 0) {
    // The child writes straight into the file, so the size of the document does not count towards
    // the memory of the test program or wait on a pipe.
    dup2(fd, 1);
    // The exec inside the command replaces the shell with the tool, so the process measured below
    // is the tool itself.
    execl("/bin/sh", "sh", "-c", ("exec " + Batch(args)).c_str(), nullptr);
    // Reached only if the shell could not be started. _exit skips the exit handlers and stdio
    // buffers that the child inherited from the test program.
    _exit(127);
  }
  close(fd);
  int st = 0;
  rusage ru{};
  // Returns the resource use of this one child, not a maximum over earlier children. ru_maxrss is
  // in kilobytes on Linux.
  wait4(pid, &st, 0, &ru);
  const size_t size = gstest::ReadFile(out).size();
  std::remove(out);
  return {ru.ru_maxrss, size};
}
}  // namespace

// The limit is 1 << 20 = 1048576 bytes of raw file. Both files hold only line breaks, which yield
// no keys, yet the one with a byte more is refused: the bytes count before the breaks are dropped.
TEST(BatchTool, AKeysFileHasALimit) {
  const std::string at = LineBreaksFile(1 << 20), over = LineBreaksFile((1 << 20) + 1);
  ASSERT_FALSE(at.empty() || over.empty());
  struct Case {
    const char* name;
    std::string command;
    int status;
  } cases[] = {
      {"endless zeros", Batch("--quiet --keys-file /dev/zero"), 2},
      {"endless lines on standard input", "yes | " + Batch("--quiet --keys-file -"), 2},
      {"one byte beyond", Batch("--quiet --keys-file " + over), 2},
      {"exactly the limit", Batch("--quiet --keys-file " + at), 0},
  };
  for (const Case& c : cases) {
    ToolOutput r = RunTool(c.command);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    if (c.status == 0) continue;
    EXPECT_EQ(gstest::Lines(r.err), 1) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("is longer than 1048576 bytes, the limit of a keys file"),
              std::string::npos)
        << c.name << ": " << r.err;
  }
  std::remove(at.c_str());
  std::remove(over.c_str());
}

// The tool writes its document step by step, and this compares the bytes with a document built
// whole in this process from the same keys.
TEST(BatchTool, DocumentWrittenStepByStepHasTheDocumentsBytes) {
  struct Case {
    const char* name;
    const char* keys;
    bool quality;
  } cases[] = {
      {"no step", "W2", false},
      {"one grasp with its quality", "W1Assssss", true},
      {"two grasps, start overlaps", "W3AssssssH1W4MPPPPPAssssss", false},
      {"ended by ESC", "W1AssI\\eW1", false},
  };
  for (const Case& c : cases) {
    ToolOutput r = RunTool(Batch(std::string("--json --quiet --keys '") + c.keys + "'" +
                                 (c.quality ? " --quality" : "")));
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    // Repeats the settings of the command line for the in-process run: the decoded keys, the
    // quality switch and, as with --quiet, no pauses.
    GraspRequest req;
    gsbatch::decode_Keys(c.keys, req.keys, r.err);
    req.quality.on = c.quality;
    req.pauses = false;
    set_ConsoleStream(nullptr);
    const GraspResult run = replay(req);
    json doc = document_Json(run);
    // The quality is a separate addition to the document, made only when the replay computed it.
    if (run.quality_done) add_QualityJson(doc, run.quality);
    // The tool's format is an indent of two spaces and one final line break.
    EXPECT_EQ(r.out, doc.dump(2) + "\n") << c.name;
  }
  // The memory grows with the steps far less than the document does.
  if (gstest::kSanitized) return;
  // The two runs have 100 and 1000 rounds of two grasps, which is 1200 and 12000 s presses.
  // Comparing two runs cancels the fixed memory that the program needs anyway.
  std::string few, many;
  for (int i = 0; i < 100; i++) few += "W1AssssssW3Assssss";
  for (int i = 0; i < 1000; i++) many += "W1AssssssW3Assssss";
  const auto small = PeakAndOutput("--json --quiet --keys " + few);
  const auto large = PeakAndOutput("--json --quiet --keys " + many);
  // Makes sure the documents differ by more than 10 MB; with a small difference the memory bound
  // below would say little.
  ASSERT_GT(large.second, small.second + 10000000);
  // Peaks are in KB, hence the 1024. If the larger document has 20 MB more, its run may use less
  // than 10 MB more memory.
  EXPECT_LT((large.first - small.first) * 1024, static_cast<long>(large.second - small.second) / 2)
      << "peak " << small.first << " KB, " << large.first << " KB";
}

namespace {
// Runs the tool with a terminal of its own on standard input that nobody types into; true when
// it ended within the time.
bool EndsWithTerminalInput(const std::string& args, int seconds) {
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test program.
  // grantpt and unlockpt must succeed before the other end can be opened.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
  // Copied into a string because ptsname returns a buffer that a later call may overwrite.
  const std::string slave = ptsname(master);
  pid_t pid = fork();
  if (pid == 0) {
    // Starts a new session, and with it a process group numbered pid, so that the kill below can
    // reach the shell and the tool together.
    setsid();
    int fd = open(slave.c_str(), O_RDWR);
    dup2(fd, 0);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl("/bin/sh", "sh", "-c", (std::string(GS_BATCH_BIN) + " " + args).c_str(), nullptr);
    _exit(127);
  }
  bool ended = false;
  // Polls every 50 ms, 20 times a second: 2 seconds mean 40 polls. A tool that ends early is
  // noticed at the next poll, so a generous limit costs no time.
  for (int i = 0; i < seconds * 20 && !ended; i++) {
    int st;
    ended = waitpid(pid, &st, WNOHANG) == pid;
    if (!ended) usleep(50000);
  }
  if (!ended) {
    // The negative number addresses the whole group. The second kill covers a child that has not
    // got as far as setsid, and the waitpid then clears away the ended process.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  // Kept open until now, because closing this end hangs up the terminal and would end the wait
  // that the function is meant to detect.
  close(master);
  return ended;
}
}  // namespace

// Searches random scenes in this process for one that reaches the pause, then runs the tool on it
// with a terminal as standard input, once without and once with --quiet.
TEST(BatchTool, QuietRunNeverWaitsAtAConsolePause) {
  // A cone scene whose fingertip reaches the base disk: the console pauses there for a key
  // when standard input is a terminal, as in the window program. Found among random poses.
  gs::SweepOptions o;
  // Up to 2000 random poses of work 3 with hand 3; the first three axes are the position and the
  // last three the turns. The fixed seed repeats the search.
  o.random = true;
  o.random_count = 2000;
  o.seed = 3;
  o.axis[0] = gs::random_Axis(-30, 30);
  o.axis[1] = gs::random_Axis(45, 80);
  o.axis[2] = gs::random_Axis(-30, 30);
  for (int k = 3; k < 6; k++) o.axis[k] = gs::random_Axis(-180, 180);
  o.works = {3};
  o.hands = {3};
  o.quality.on = false;
  std::string pose;
  // Ends at the first scene that qualifies, since pose is then no longer empty.
  for (std::uint64_t j = 0; j < gs::sweep_Count(o) && pose.empty(); j++) {
    gs::SweepRow r;
    gs::compute_Row(o, gs::sweep_Scene(o, j), r);
    for (int k = 0; k < r.nsteps; k++)
      if (r.grasp.steps[k].ContPair[1] == 'D' && r.grasp.steps[k].ContPair[0] == 'T' &&
          r.grasp.steps[k].sol == 1) {
        for (double v : r.scene.pose) {
          char buf[32];
          // Seventeen significant digits bring a double back unchanged, so the tool gets the very
          // pose that the search found.
          std::snprintf(buf, sizeof buf, "%.17g", v);
          pose += (pose.empty() ? "" : ",") + std::string(buf);
        }
        // Leaves the loop over steps, so a second matching step cannot append another six numbers
        // to pose.
        break;
      }
  }
  ASSERT_FALSE(pose.empty()) << "no fingertip reached the cone's disk";
  const std::string scene = "--work cone --pose " + pose + " --grasp";
  // The counterpart that gives the next check its meaning: without --quiet the run must still be
  // waiting after 2 seconds, which shows that the scene does reach the pause.
  EXPECT_FALSE(EndsWithTerminalInput("--json " + scene, 2));  // the pause waits
  EXPECT_TRUE(EndsWithTerminalInput("--json --quiet " + scene, 20));
}

// ---- scenes that cannot be

// The whole-scene checks in the document, the text form and the quality: a sphere 9 mm into
// the broad palm, a cuboid through the open fingers, and the clean default sphere.
TEST(BatchTool, ScenesThatCannotBeAreFlaggedAndLeaveTheQualityUndecided) {
  // The sphere has radius 50 and by default its centre is at y = 50, so at y = 41 it is 50 - 41 =
  // 9 mm into the palm. That row sets both flags, while the cuboid sets only the one for the hand.
  struct Case {
    const char* name;
    const char* scene;
    bool palm, hand;
    const char* reason;  // nullptr: the quality is decided
  } const cases[] = {
      {"sphere into the palm", "--work sphere --pose 0,41,0,0,0,0", true, true, kPalmOverlapReason},
      {"cuboid through the open hand", "--work cuboid --pose 0,39.5,70,0,0,0", false, true,
       kHandOverlapReason},
      {"clean scene", "--work sphere", false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the grasp no step starts in the work, so the scene's own reason shows.
    const std::string args = std::string("--hand 3 --quality --quiet ") + c.scene;
    ToolRun d = RunBatch("--json " + args);
    ASSERT_EQ(d.status, 0);
    const json doc = json::parse(d.out);
    EXPECT_EQ(doc["palm_overlap"], c.palm);
    EXPECT_EQ(doc["hand_overlap"], c.hand);
    const json& q = doc["quality"];
    if (c.reason) {
      EXPECT_TRUE(q["force_closure"].is_null());
      EXPECT_EQ(q["reason"], c.reason);
    } else {
      EXPECT_FALSE(q["force_closure"].is_null());
    }
    ToolRun t = RunBatch(args);
    ASSERT_EQ(t.status, 0);
    // Comparing the search result with the flag checks both ways: the line must be there when the
    // flag is set and absent when it is not.
    EXPECT_EQ(t.out.find("scene: the work bites into the palm\n") != std::string::npos, c.palm);
    EXPECT_EQ(t.out.find("scene: the work overlaps the open hand\n") != std::string::npos, c.hand);
    if (c.reason) {
      EXPECT_NE(t.out.find(std::string("force closure undecided (") + c.reason + ")"),
                std::string::npos);
    }
  }
}

// graspsim-plan: searches the work's pose (and the first-joint angles) within bounds for the
// grasps with the largest epsilon, and prints the best distinct ones, one a line.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "base/version.h"
#include "common/options.h"
#include "run/plan.h"

namespace {

using gs::cli::shown;

constexpr int kThreadsMax = 1024;
constexpr double kSecondsMax = 1e6;
constexpr double kProgressPeriod = 0.25;  // seconds between progress line updates

// --init: "J2,J3" fixed or "J2a:J2b,J3a:J3b" bounds (either may be a single value).
std::string parse_InitRange(const std::string& text, gs::SweepAxis out[2]) {
  // Nothing in out is promised unless the result is empty: a fault in the second part is found
  // after out[0] has been set.
  if (text.empty()) return "empty value";
  const size_t comma = text.find(',');
  // Exactly one comma is accepted: the second search starts just past the first comma, so
  // "0.1,0.2,0.3" is refused like "0.1".
  if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos)
    return shown(text) + " is not J2,J3 (each A or A:B)";
  const std::string part[2] = {text.substr(0, comma), text.substr(comma + 1)};
  for (int i = 0; i < 2; i++) {
    const size_t colon = part[i].find(':');
    double v[2];
    // Without a colon, substr(0, npos) is the whole part and num[1] repeats it, so "0.5" gives v =
    // {0.5, 0.5}, a range of zero width. "0.1:0.4" gives {0.1, 0.4}.
    const std::string num[2] = {part[i].substr(0, colon),
                                colon == std::string::npos ? part[i] : part[i].substr(colon + 1)};
    for (int j = 0; j < 2; j++) {
      std::string e = gs::cli::parse_Real(num[j], -gs::kInitAngleMax, gs::kInitAngleMax, v[j]);
      // The whole text is known not to be empty here, so a bare "empty value" would mislead for
      // input such as "0.1:,0.2"; the message shows the full text instead.
      if (!e.empty()) return e == "empty value" ? shown(text) + " has an empty number" : e;
    }
    if (colon != std::string::npos && num[1].find(':') != std::string::npos)
      return shown(text) + " is not J2,J3 (each A or A:B)";
    // Equal bounds pass, which is what lets a fixed value through; "0.4:0.1" is refused rather
    // than swapped.
    if (v[0] > v[1]) return "the range " + shown(part[i]) + " is empty";
    out[i] = gs::random_Axis(v[0], v[1]);
  }
  return "";
}

// --distinct MM,DEG
std::string parse_Distinct(const std::string& text, double& mm, double& deg) {
  // 180 degrees is the largest angle that can lie between two attitudes, so a larger limit would
  // mean nothing more.
  const double lo[2] = {0.0, 0.0}, hi[2] = {gs::kPoseLengthMax, 180.0};
  double v[2];
  std::string e = gs::cli::parse_Reals(text, 2, lo, hi, v);
  // Both results are written together and only on success, so a refused text leaves the caller's
  // values as they were.
  if (e.empty()) mm = v[0], deg = v[1];
  return e;
}

std::string parse_Method(const std::string& text, gs::PlanMethod& m) {
  // The index of the matching name is cast to gs::PlanMethod, so this order must stay that of the
  // enumerators, and a new name also needs the loop bound and the message below changed.
  static const char* const names[] = {"rounds", "crs2", "mlsl", "random"};
  for (int i = 0; i < 4; i++)
    if (text == names[i]) {
      m = static_cast<gs::PlanMethod>(i);
      return "";
    }
  return text.empty() ? "empty value" : shown(text) + " is not rounds, crs2, mlsl or random";
}

// Hands the status back so that a caller can print and leave main in one statement, "return
// fail(...)".
int fail(const std::string& msg, int status) {
  std::fprintf(stderr, "graspsim-plan: %s\n", msg.c_str());
  return status;
}

// Turns any callable parser into a CLI11 check, where an empty result means accepted and other
// text is the error. Being a template it also takes lambdas with captures, such as the axis check
// that holds k; the plain function pointer of gs::cli::check could not.
template <typename Parse>
CLI::Validator valid(Parse parse) {
  return CLI::Validator([parse](std::string& s) { return parse(s); }, "");
}

}  // namespace

// Each option is first kept as text and checked by its parser while CLI11 reads the command line;
// the same parsers then fill PlanOptions. An empty text means the option was not given, so the
// default in PlanOptions stays. After that the plan is checked as a whole, run, merged and
// printed. Status 2 stands for options or files that cannot be used at the start, 1 for output
// that could not be written.
int main(int argc, char** argv) {
  std::string axis_text[6], hand_text, work_text, init_text, mu_text, edges_text, mesh_path,
      scale_text;
  std::string evals_text, seconds_text, starts_text, threads_text, seed_text, top_text;
  std::string distinct_text, trace_path, method_text, size_text, format_text = "jsonl";
  bool no_header = false, version = false;

  CLI::App app{"graspsim-plan: the best grasps of one work and hand over poses within bounds"};
  const char* axis_name[6] = {"--x", "--y", "--z", "--rx", "--ry", "--rz"};
  const char* axis_help[6] = {
      "work position x (mm): A:B bounds or A fixed; default: the work's default pose",
      "work position y (mm), as --x",
      "work position z (mm), as --x",
      "first turn, about the work's x axis (degrees), as --x; a whole turn wraps round",
      "second turn, about its y axis (degrees), as --rx",
      "third turn, about its z axis (degrees), as --rx"};
  for (int k = 0; k < 6; k++)
    app.add_option(axis_name[k], axis_text[k], axis_help[k])
        ->check(valid([k](const std::string& s) {
          // The parsed axis is thrown away; only the message counts. The random argument is true
          // here and in the conversion below, so that A:B is read as bounds both times.
          gs::SweepAxis a;
          return gs::cli::parse_Axis(s, k, true, a);
        }))
        ->type_name("RANGE");
  app.add_option("--hand", hand_text, "hand 1..4 (default 3)")
      ->check(valid([](const std::string& s) {
        int v;
        return gs::cli::parse_Hand(s, v);
      }))
      ->type_name("N");
  app.add_option("--work", work_text,
                 "sphere, cylinder, cone (default), cuboid or mesh, or 1..5 (with --mesh: mesh)")
      ->check(valid([](const std::string& s) {
        int v;
        return gs::cli::parse_Work(s, v);
      }))
      ->type_name("NAME");
  gs::cli::add_Mesh(app, mesh_path, scale_text);
  app.add_option("--init", init_text,
                 "first-joint angles of fingers 2 and 3 (rad): J2,J3 fixed or J2a:J2b,J3a:J3b")
      ->check(valid([](const std::string& s) {
        gs::SweepAxis a[2];
        return parse_InitRange(s, a);
      }))
      ->type_name("J2,J3");
  gs::cli::add_Size(app, size_text);
  gs::cli::add_Mu(app, mu_text);
  gs::cli::add_ConeEdges(app, edges_text);
  app.add_option("--evaluations", evals_text, "grasps computed over all starts (default 20000)")
      ->check(valid([](const std::string& s) {
        std::uint64_t v;
        // The upper bound is 2^63 - 1, all bits set and shifted right by one. The conversion below
        // repeats the same limits, and the two must be changed together.
        return gs::cli::parse_UInt64(s, 1, ~std::uint64_t{0} >> 1, v);
      }))
      ->type_name("N");
  app.add_option("--seconds", seconds_text, "wall-time limit of each start (not reproducible)")
      ->check(valid([](const std::string& s) {
        double v;
        return gs::cli::parse_Real(s, 0.001, kSecondsMax, v);
      }))
      ->type_name("S");
  app.add_option("--starts", starts_text, "independent searches (default 16)")
      ->check(valid([](const std::string& s) {
        long long v;
        return gs::cli::parse_Int(s, 1, gs::kPlanStartsMax, v);
      }))
      ->type_name("K");
  app.add_option("--threads", threads_text, "worker threads (default: one per core)")
      ->check(valid([](const std::string& s) {
        long long v;
        return gs::cli::parse_Int(s, 1, kThreadsMax, v);
      }))
      ->type_name("T");
  app.add_option("--seed", seed_text, "seed of the searches (default 1)")
      ->check(valid([](const std::string& s) {
        std::uint64_t v;
        return gs::cli::parse_UInt64(s, 0, ~std::uint64_t{0}, v);
      }))
      ->type_name("S");
  app.add_option("--top", top_text, "distinct grasps to print (default 3)")
      ->check(valid([](const std::string& s) {
        long long v;
        return gs::cli::parse_Int(s, 1, gs::kPlanTopMax, v);
      }))
      ->type_name("K");
  app.add_option("--distinct", distinct_text,
                 "two grasps closer than MM in position and DEG in attitude are one (default 5,10)")
      ->check(valid([](const std::string& s) {
        double a, b;
        return parse_Distinct(s, a, b);
      }))
      ->type_name("MM,DEG");
  app.add_option("--method", method_text,
                 "rounds (default), or for comparison crs2, mlsl, random (sampling)")
      ->check(valid([](const std::string& s) {
        gs::PlanMethod m;
        return parse_Method(s, m);
      }))
      ->type_name("NAME");
  app.add_option("--trace", trace_path, "write the best score against evaluations to FILE")
      ->check(
          valid([](const std::string& s) -> std::string { return s.empty() ? "empty value" : ""; }))
      ->type_name("FILE");
  app.add_option("--format", format_text, "jsonl (default) or csv")
      ->check(valid([](const std::string& s) -> std::string {
        if (s == "jsonl" || s == "csv") return "";
        return s.empty() ? "empty value" : shown(s) + " is neither jsonl nor csv";
      }))
      ->type_name("FORMAT");
  app.add_flag("--no-header", no_header, "CSV without its header line");
  app.add_flag("--version", version, "print the version and stop");
  // -1 means go on; 0 already ends the program, because the help text has then been printed.
  if (int status = gs::cli::parse_Args(app, argc, argv, "graspsim-plan"); status >= 0)
    return status;
  // Looked at only after the whole command line has parsed, so a wrong option beside --version is
  // still refused.
  if (version) {
    std::printf("graspsim-plan %s\n", gs::version_String());
    std::string err;
    return gs::cli::flush_Stdout(err) ? 0 : fail(err, 1);
  }

  // Every value passed its check above; this only converts.
  gs::PlanOptions o;
  for (int k = 0; k < 6; k++)
    if (!axis_text[k].empty()) gs::cli::parse_Axis(axis_text[k], k, true, o.axis[k]);
  if (!hand_text.empty()) gs::cli::parse_Hand(hand_text, o.hand);
  // A work named by the user is kept even beside --mesh; only without --work does --mesh by itself
  // choose work 5, the mesh.
  if (!work_text.empty())
    gs::cli::parse_Work(work_text, o.work);
  else if (!mesh_path.empty())
    o.work = 5;
  if (!init_text.empty()) parse_InitRange(init_text, o.init);
  if (!size_text.empty()) gs::cli::parse_Size(size_text, o.size, o.size_count);
  if (!mu_text.empty()) gs::cli::parse_Mu(mu_text, o.quality.mu);
  if (!edges_text.empty()) gs::cli::parse_ConeEdges(edges_text, o.quality.cone_edges);
  if (!evals_text.empty())
    gs::cli::parse_UInt64(evals_text, 1, ~std::uint64_t{0} >> 1, o.evaluations);
  if (!seconds_text.empty()) gs::cli::parse_Real(seconds_text, 0.001, kSecondsMax, o.seconds);
  // Scratch for --starts, --top and --threads, whose parser writes a long long. Each copy follows
  // a comma inside the same if, so an option that was not given never picks up the number of the
  // one before.
  long long v = 0;
  if (!starts_text.empty()) gs::cli::parse_Int(starts_text, 1, gs::kPlanStartsMax, v), o.starts = v;
  if (!seed_text.empty()) gs::cli::parse_UInt64(seed_text, 0, ~std::uint64_t{0}, o.seed);
  if (!top_text.empty()) gs::cli::parse_Int(top_text, 1, gs::kPlanTopMax, v), o.top = v;
  if (!distinct_text.empty()) parse_Distinct(distinct_text, o.distinct_mm, o.distinct_deg);
  if (!method_text.empty()) parse_Method(method_text, o.method);
  // hardware_concurrency() may return 0 when the number of cores is not known; the plan then runs
  // on one thread.
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (!threads_text.empty()) gs::cli::parse_Int(threads_text, 1, kThreadsMax, v), threads = v;
  const bool csv = format_text == "csv";

  std::string err;
  gs::MeshWork mesh;  // every worker thread's work, for the whole plan
  if (!mesh_path.empty()) {
    if (int status = gs::cli::load_MeshOption(mesh_path, scale_text, mesh, "graspsim-plan");
        status >= 0)
      return status;
    // Only a pointer is stored, so mesh must stay in scope for as long as o is used, the trace at
    // the end included.
    o.mesh = &mesh;
  }
  // Comes after the mesh is set, so the options are judged together, and before the trace is
  // opened, so a refused plan does not empty an existing trace file.
  if (!gs::check_Plan(o, err)) return fail(err, 2);
  FILE* trace = nullptr;
  // Opened before the search, so a path that cannot be written is reported at once and not after a
  // long run.
  if (!trace_path.empty()) {
    trace = std::fopen(trace_path.c_str(), "w");
    if (!trace)
      return fail("--trace: cannot write " + shown(trace_path) + ": " + std::strerror(errno), 2);
  }

  // This count, not o.starts, sizes the result array and bounds the run, the merge and the trace;
  // they must all use the same one.
  const int starts = gs::plan_Starts(o);
  std::uint64_t total = 0;
  // The sum of the budgets of all starts is the number the progress line counts towards.
  for (int k = 0; k < starts; k++) total += gs::plan_Budget(o, k);
  // Progress is drawn only when standard error is a terminal, which keeps escape sequences out of
  // a redirected log.
  const bool progress = isatty(STDERR_FILENO);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point t0 = Clock::now();
  gs::PlanProgress show = [&](std::uint64_t done) {
    const double t = std::chrono::duration<double>(Clock::now() - t0).count();
    // A total is left out only when a time limit stands alone: evaluations 0 with seconds 5 shows
    // the count done, while evaluations 20000, or neither limit, shows done/total. The carriage
    // return and ESC[K wipe the old line, so a shorter text leaves no remains.
    if (o.evaluations || !o.seconds)
      std::fprintf(stderr, "\r\x1b[Kgraspsim-plan: %llu/%llu evaluations  %.1f s",
                   static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                   t);
    else
      std::fprintf(stderr, "\r\x1b[Kgraspsim-plan: %llu evaluations  %.1f s",
                   static_cast<unsigned long long>(done), t);
    std::fflush(stderr);
  };

  // One slot for each start, sized beforehand because run_Plan gets only the bare pointer to the
  // elements.
  std::vector<gs::PlanStart> result(starts);
  gs::run_Plan(o, 0, starts, threads, result.data(), progress ? show : nullptr, kProgressPeriod);
  // Wipes the last progress line before any result is printed, since both streams may share one
  // terminal.
  if (progress) std::fprintf(stderr, "\r\x1b[K");
  std::vector<gs::PlanGrasp> top;
  gs::plan_Merge(o, result.data(), starts, top);

  std::string text;
  // With no grasp in top, CSV output is just this header and JSON output is empty; the status is
  // still 0.
  if (csv && !no_header) text += gs::plan_CsvHeader(o);
  for (const gs::PlanGrasp& g : top) {
    if (csv)
      gs::plan_Csv(o, g, text);
    else
      gs::plan_Jsonl(o, g, text);
  }
  // The result is not looked at here: a failed write stays marked on the stream and flush_Stdout
  // reports it at the end.
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (trace) {
    std::string t;
    // Built from the results of every start, not from the merged list, so it does not depend on
    // --top or on the merge.
    gs::plan_Trace(o, result.data(), starts, t);
    std::fwrite(t.data(), 1, t.size(), trace);
    if (std::fclose(trace) != 0) return fail("--trace: cannot write " + shown(trace_path), 1);
  }
  return gs::cli::flush_Stdout(err) ? 0 : fail(err, 1);
}

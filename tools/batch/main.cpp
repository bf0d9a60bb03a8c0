// graspsim-batch: replays keystrokes through the keyboard handler from the
// start-up state and prints the resulting model state as text or JSON.
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include <CLI/CLI.hpp>

#include "base/console.h"
#include "batch.h"

int main(int argc, char** argv) {
  std::string keys_arg;
  bool json_out = false, quiet = false, quality = false, volume = false;
  double mu = gs::kQualityMuDefault;
  int cone_edges = gs::kQualityEdgesDefault;

  CLI::App app{"graspsim-batch: the grasp planner without a window"};
  app.add_option("--keys", keys_arg, "keystrokes to replay (\\e is ESC, \\\\ a backslash)");
  app.add_flag("--json", json_out, "print the final state as one JSON document");
  app.add_flag("--quiet", quiet, "discard the program's own console lines");
  CLI::Option* q_opt = app.add_flag("--quality", quality, "evaluate the grasp after the replay");
  app.add_option("--mu", mu, "friction coefficient (default 0.5)")->needs(q_opt);
  app.add_option("--cone-edges", cone_edges, "edges of each friction cone (default 8)")
      ->needs(q_opt);
  app.add_flag("--volume", volume, "also the wrench hull's volume (builds the whole hull)")
      ->needs(q_opt);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "graspsim-batch: %s\n", e.what());
    return 2;
  }

  if (!(std::isfinite(mu) && mu >= 0.0 && mu <= gs::kQualityMuMax)) {
    std::fprintf(stderr, "graspsim-batch: --mu: %g is out of range (0 to %g)\n", mu,
                 gs::kQualityMuMax);
    return 2;
  }
  if (cone_edges < gs::kQualityEdgesMin || cone_edges > gs::kQualityEdgesMax) {
    std::fprintf(stderr, "graspsim-batch: --cone-edges: %d is out of range (%d to %d)\n",
                 cone_edges, gs::kQualityEdgesMin, gs::kQualityEdgesMax);
    return 2;
  }

  std::string keys, error;
  if (!gsbatch::decode_Keys(keys_arg, keys, error)) {
    std::fprintf(stderr, "graspsim-batch: %s\n", error.c_str());
    return 2;
  }

  try {
    if (quiet)
      gs::set_ConsoleStream(nullptr);
    else
      gs::set_ConsoleStream(json_out ? stderr : stdout);

    gsbatch::ReplayResult run = gsbatch::replay(keys);
    gs::GraspQuality q;
    if (quality) {
      gs::QualityOptions o;
      o.mu = mu;
      o.cone_edges = cone_edges;
      o.volume = volume;
      q = gs::GraspQualityOf(o);
    }
    std::fflush(stderr);
    if (json_out) {
      nlohmann::ordered_json state = gsbatch::state_Json(run);
      if (quality) gsbatch::add_QualityJson(state, q);
      std::string doc = state.dump(2);
      std::fwrite(doc.data(), 1, doc.size(), stdout);
      std::fputc('\n', stdout);
    } else {
      if (!quiet) std::fputc('\n', stdout);
      std::string text = gsbatch::state_Text(run);
      if (quality) text += gsbatch::quality_Text(q);
      std::fwrite(text.data(), 1, text.size(), stdout);
    }
    std::fflush(stdout);
    return run.exited ? run.status : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "graspsim-batch: %s\n", e.what());
    return 1;
  }
}

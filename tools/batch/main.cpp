// graspsim-batch: replays keystrokes through the keyboard handler from the
// start-up state and prints the resulting model state as text or JSON.
#include <cstdio>
#include <exception>
#include <string>

#include <CLI/CLI.hpp>

#include "app/console.h"
#include "batch.h"

int main(int argc, char** argv) {
  std::string keys_arg;
  bool json_out = false, quiet = false;

  CLI::App app{"graspsim-batch: the grasp planner without a window"};
  app.add_option("--keys", keys_arg, "keystrokes to replay (\\e is ESC, \\\\ a backslash)");
  app.add_flag("--json", json_out, "print the final state as one JSON document");
  app.add_flag("--quiet", quiet, "discard the program's own console lines");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "graspsim-batch: %s\n", e.what());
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
    std::fflush(stderr);
    if (json_out) {
      std::string doc = gsbatch::state_Json(run).dump(2);
      std::fwrite(doc.data(), 1, doc.size(), stdout);
      std::fputc('\n', stdout);
    } else {
      if (!quiet) std::fputc('\n', stdout);
      std::string text = gsbatch::state_Text(run);
      std::fwrite(text.data(), 1, text.size(), stdout);
    }
    std::fflush(stdout);
    return run.exited ? run.status : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "graspsim-batch: %s\n", e.what());
    return 1;
  }
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/keyboard.h"
#include "app/model_state.h"
#include "base/console.h"
#include "base/hooks.h"
#include "base/version.h"
#include "batch/keys.h"
#include "common/options.h"
#include "run/scene.h"
#include "window/display.h"

namespace {

// The scene options of the batch tool, taken out of argv (the toolkit gets the rest, as
// before): "--name VALUE" or "--name=VALUE".
std::vector<std::string> take_SceneArgs(int& argc, char** argv) {
  static const char* const kNames[] = {"--hand", "--work", "--pose",  "--init",
                                       "--size", "--mesh", "--scale", "--keys"};
  std::vector<std::string> ours{"graspsim"};
  int out = 1;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    bool taken = false;
    for (const char* n : kNames) {
      const size_t len = std::strlen(n);
      if (a == n) {
        ours.push_back(a);
        if (i + 1 < argc) ours.push_back(argv[++i]);
        taken = true;
      } else if (a.compare(0, len + 1, std::string(n) + "=") == 0) {
        ours.push_back(a);
        taken = true;
      }
    }
    if (!taken) argv[out++] = argv[i];
  }
  argc = out;
  argv[argc] = nullptr;
  return ours;
}

// The scene and the keys, applied to the model before the window opens; false after the
// one-line message (the status is 2).
bool apply_SceneArgs(const std::vector<std::string>& args) {
  if (args.size() == 1) return true;
  CLI::App app{"graspsim: the scene options of graspsim-batch"};
  gs::cli::SceneText scene_text;
  std::string keys_arg;
  gs::cli::add_Scene(app, scene_text);
  app.add_option("--keys", keys_arg, "keystrokes typed after the scene (\\e is ESC)")
      ->check(gs::cli::check(gsbatch::check_Keys, "KEYS"));
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (gs::cli::parse_Args(app, static_cast<int>(args.size()), argv.data(), "graspsim") >= 0)
    return false;
  gs::SceneSetup scene;
  std::string err, keys;
  if (!gs::cli::scene_Of(scene_text, scene, err) || !gsbatch::decode_Keys(keys_arg, keys, err)) {
    std::fprintf(stderr, "graspsim: %s\n", err.c_str());
    return false;
  }
  gs::apply_Scene(scene);
  for (unsigned char k : keys) gs::keyboard(k, 0, 0);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before anything else runs; every other argument goes to the toolkit.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("graspsim %s\n", gs::version_String());
    return 0;
  }
  const std::vector<std::string> scene_args = take_SceneArgs(argc, argv);
  // The console runs beside the window: every line shows as soon as it is printed,
  // also when standard output is a file or a pipe.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  gs::default_RasterThreads();
  gs::start_Model();
  // Before the window exists: the keys of the scene redraw nothing.
  if (!apply_SceneArgs(scene_args)) return 2;
  gs::set_RedrawHook(gs::usrredraw);
  gs::set_PauseHook(gs::usrConsoleWait);
  gs::init_Window(argc, argv);
  gs::gs_exit(0);
  return 0;
}

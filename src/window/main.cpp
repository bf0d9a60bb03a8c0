#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "window/display.h"
#include "app/model_state.h"
#include "base/console.h"
#include "base/hooks.h"
#include "base/version.h"
#include "common/options.h"
#include "run/scene.h"

namespace {

// The batch tool's scene options, so that a scene it reports (a plan's best grasp) opens
// here as it was; every other argument goes to the toolkit. "" or the one-line message.
std::string scene_Options(int argc, char** argv, gs::SceneSetup& s, std::vector<char*>& rest) {
  rest.assign(argv, argv + 1);
  for (int i = 1; i < argc; i++) {
    std::string name = argv[i], value;
    const size_t eq = name.find('=');
    const bool joined = name.compare(0, 2, "--") == 0 && eq != std::string::npos;
    if (joined) value = name.substr(eq + 1), name = name.substr(0, eq);
    if (name != "--hand" && name != "--work" && name != "--pose" && name != "--init") {
      rest.push_back(argv[i]);
      continue;
    }
    if (!joined) {
      if (i + 1 >= argc) return name + " needs a value";
      value = argv[++i];
    }
    std::string e;
    if (name == "--hand") {
      e = gs::cli::parse_Hand(value, s.hand);
    } else if (name == "--work") {
      e = gs::cli::parse_Work(value, s.work);
    } else if (name == "--pose") {
      e = gs::cli::parse_Pose(value, s.pose);
      s.pose_set = true;
    } else {
      e = gs::cli::parse_Init(value, s.init);
      s.init_set = true;
    }
    if (!e.empty()) return name + ": " + e;
  }
  rest.push_back(nullptr);
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before anything else runs.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("graspsim %s\n", gs::version_String());
    return 0;
  }
  gs::SceneSetup scene;
  std::vector<char*> rest;
  const std::string err = scene_Options(argc, argv, scene, rest);
  if (!err.empty()) {
    std::fprintf(stderr, "graspsim: %s\n", err.c_str());
    return 2;
  }
  // The console runs beside the window: every line shows as soon as it is printed,
  // also when standard output is a file or a pipe.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  gs::default_RasterThreads();
  gs::start_Model();
  // As its keys would set it, before there is a window to redraw: the window opens on it,
  // ready for the grasp's 's' keys.
  gs::apply_Scene(scene);
  gs::set_RedrawHook(gs::usrredraw);
  gs::set_PauseHook(gs::usrConsoleWait);
  int n = static_cast<int>(rest.size()) - 1;
  gs::init_Window(n, rest.data());
  gs::gs_exit(0);
  return 0;
}

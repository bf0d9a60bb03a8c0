#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "window/display.h"
#include "app/model_state.h"
#include "base/console.h"
#include "base/hooks.h"
#include "base/version.h"
#include "mesh/mesh.h"
#include "run/scene.h"

namespace {

int fail(const std::string& msg) {
  std::fprintf(stderr, "graspsim: %s\n", msg.c_str());
  return 2;
}

// The scene options the window shares with the batch tool: --work NAME, --mesh FILE,
// --scale S. They are taken out of argv; everything else is the toolkit's.
struct WindowArgs {
  int work = 0;
  std::string mesh, scale;
  bool scale_set = false;
};

bool take_Args(int& argc, char** argv, WindowArgs& a, std::string& error) {
  static const char* const names[] = {"sphere", "cylinder", "cone", "cuboid", "mesh"};
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; i++) {
    const std::string opt = argv[i];
    if (opt != "--work" && opt != "--mesh" && opt != "--scale") {
      rest.push_back(argv[i]);
      continue;
    }
    if (i + 1 >= argc || !*argv[i + 1]) {
      error = opt + ": empty value";
      return false;
    }
    const std::string v = argv[++i];
    if (opt == "--mesh") {
      a.mesh = v;
    } else if (opt == "--scale") {
      a.scale = v;
      a.scale_set = true;
    } else {
      for (int w = 1; w <= 5; w++)
        if (v == names[w - 1] || v == std::to_string(w)) a.work = w;
      if (a.work == 0) {
        error = "--work: " + v + " is no work (sphere, cylinder, cone, cuboid, mesh or 1..5)";
        return false;
      }
    }
  }
  argc = static_cast<int>(rest.size());
  for (int i = 0; i < argc; i++) argv[i] = rest[i];
  argv[argc] = nullptr;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before anything else runs; every other argument goes to the toolkit.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("graspsim %s\n", gs::version_String());
    return 0;
  }
  WindowArgs args;
  std::string err;
  if (!take_Args(argc, argv, args, err)) return fail(err);
  static gs::MeshWork mesh;  // the window's whole life
  gs::SceneSetup scene;
  scene.work = args.work;
  if (args.scale_set && args.mesh.empty()) return fail("--scale requires --mesh");
  if (!args.mesh.empty()) {
    double scale = 1.0;
    if (args.scale_set) {
      char* end = nullptr;
      scale = std::strtod(args.scale.c_str(), &end);
      if (end == args.scale.c_str() || *end)
        return fail("--scale: " + args.scale + " is no number");
      if (!(scale >= gs::kMeshScaleMin && scale <= gs::kMeshScaleMax))
        return fail("--scale: " + args.scale + " is out of range (1e-06 to 1e+06)");
    }
    if (!gs::load_SceneMesh(args.mesh, scale, mesh, err)) return fail(err);
    scene.mesh = &mesh;
  }
  if (!gs::check_Scene(scene, err)) return fail(err);
  // The console runs beside the window: every line shows as soon as it is printed,
  // also when standard output is a file or a pipe.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  gs::default_RasterThreads();
  gs::start_Model();
  // A mesh alone leaves the start-up screen as it is; W then 5 selects it.
  gs::set_WorkMesh(scene.mesh);
  if (scene.work != 0) gs::apply_Scene(scene);
  gs::set_RedrawHook(gs::usrredraw);
  gs::set_PauseHook(gs::usrConsoleWait);
  gs::init_Window(argc, argv);
  gs::gs_exit(0);
  return 0;
}

#include <cstdio>
#include <cstring>

#include "window/display.h"
#include "app/model_state.h"
#include "base/console.h"
#include "base/hooks.h"
#include "base/version.h"

int main(int argc, char** argv) {
  // Answered before anything else runs; every other argument goes to the toolkit.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("graspsim %s\n", gs::version_String());
    return 0;
  }
  // The console runs beside the window: every line shows as soon as it is printed,
  // also when standard output is a file or a pipe.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  gs::default_RasterThreads();
  gs::start_Model();
  gs::set_RedrawHook(gs::usrredraw);
  gs::set_PauseHook(gs::usrConsoleWait);
  gs::init_Window(argc, argv);
  gs::gs_exit(0);
  return 0;
}

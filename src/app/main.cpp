#include <cstdio>

#include "app/display.h"
#include "base/hooks.h"
#include "app/model_state.h"

int main(int argc, char** argv) {
  // The console runs beside the window: every line shows as soon as it is printed,
  // also when standard output is a file or a pipe.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  gs::start_Model();
  gs::set_RedrawHook(gs::usrdisplay);
  gs::init_Window(argc, argv);
  gs::gs_exit(0);
  return 0;
}

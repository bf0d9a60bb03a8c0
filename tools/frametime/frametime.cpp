// Frame time of one usrdisplay with the default scene, in the program's own window.
//   graspsim-frametime [--frames N]     (needs a display; under Xvfb see tests/gui/with_xvfb.sh)
// Each sample is usrdisplay() followed by glFinish(), so the buffer swap and the
// copy to the X server are inside it.
#include <GL/freeglut.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/console.h"
#include "app/display.h"
#include "app/model_state.h"

namespace {
bool g_drawn = false;
void first_frame() {
  gs::usrdisplay();
  g_drawn = true;
}
}  // namespace

int main(int argc, char** argv) {
  int frames = 200;
  for (int i = 1; i + 1 < argc; i++)
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(1, std::atoi(argv[i + 1]));

  gs::set_ConsoleStream(nullptr);  // the start-up text is not the point here
  gs::start_Model();
  gs::open_Window(argc, argv);
  glutDisplayFunc(first_frame);
  for (int i = 0; i < 1000 && !g_drawn; i++) glutMainLoopEvent();

  std::vector<double> ms;
  ms.reserve(frames);
  for (int i = 0; i < frames; i++) {
    const auto t0 = std::chrono::steady_clock::now();
    gs::usrdisplay();
    glFinish();
    const auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  double sum = 0.0;
  for (double t : ms) sum += t;

  gs::set_ConsoleStream(stdout);
  gs::con_printf("usrdisplay, default scene, %d frames, %s\n", frames,
                 reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  gs::con_printf("  min %.3f ms  median %.3f ms  mean %.3f ms  p95 %.3f ms  max %.3f ms\n",
                 ms.front(), ms[ms.size() / 2], sum / frames, ms[(ms.size() * 95) / 100],
                 ms.back());
  return 0;
}

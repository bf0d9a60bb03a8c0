// Frame time of one usrdisplay in the program's own window.
//   graspsim-frametime [--frames N] [--keys KEYS] [--size WxH]
// (needs a display; under Xvfb see tests/gui/with_xvfb.sh). KEYS set up the scene
// through the keyboard handler first, with no redraws; --size resizes the window.
// Each sample is usrdisplay() followed by glFinish(), so the buffer swap and the
// copy to the X server are inside it. Mesa's LP_NUM_THREADS is taken as it is set.
#include <GL/freeglut.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "window/display.h"
#include "app/keyboard.h"
#include "app/model_state.h"
#include "base/console.h"
#include "render/render.h"

namespace {
bool g_drawn = false;
int g_w = 0, g_h = 0;

void frame() {
  gs::usrdisplay();
  g_drawn = true;
}
void reshape(int w, int h) {
  gs::usrreshape(w, h);
  g_w = w, g_h = h;
}
}  // namespace

int main(int argc, char** argv) {
  int frames = 200, w = 600, h = 600;
  const char* keys = "";
  for (int i = 1; i + 1 < argc; i++) {
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--keys") == 0) keys = argv[i + 1];
    if (std::strcmp(argv[i], "--size") == 0 && std::sscanf(argv[i + 1], "%dx%d", &w, &h) != 2) {
      std::fprintf(stderr, "graspsim-frametime: --size wants WxH\n");
      return 2;
    }
  }

  gs::set_ConsoleStream(nullptr);  // the start-up text is not the point here
  gs::start_Model();
  for (const char* k = keys; *k; k++) gs::keyboard(static_cast<unsigned char>(*k), 0, 0);
  gs::open_Window(argc, argv);
  glutDisplayFunc(frame);
  glutReshapeFunc(reshape);
  glutReshapeWindow(w, h);
  // Until drawn at the asked size, for at most 20 s (a loaded display is slow).
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(g_drawn && g_w == w && g_h == h) && std::chrono::steady_clock::now() < until) {
    glutMainLoopEvent();
    usleep(1000);
  }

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

  const char* threads = std::getenv("LP_NUM_THREADS");
  gs::set_ConsoleStream(stdout);
  gs::con_printf("usrdisplay, keys '%s', %dx%d, %d frames, %s, LP_NUM_THREADS=%s\n", keys, g_w, g_h,
                 frames, reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                 threads ? threads : "(unset)");
  gs::con_printf("  min %.3f ms  median %.3f ms  mean %.3f ms  p95 %.3f ms  max %.3f ms\n",
                 ms.front(), ms[ms.size() / 2], sum / frames, ms[(ms.size() * 95) / 100],
                 ms.back());
  return 0;
}

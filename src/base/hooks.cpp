/*
 * Passes redraw and exit requests to hooks kept per thread, so a hook set on one thread has no
 * effect on another.
 */
#include "base/hooks.h"

#include <cstdio>
#include <cstdlib>

namespace gs {

namespace {
thread_local RedrawHook g_redraw = nullptr;
thread_local ExitHook g_exit = nullptr;
}  // namespace

void set_RedrawHook(RedrawHook fn) { g_redraw = fn; }

void redraw() {
  if (g_redraw) g_redraw();
}

void set_ExitHook(ExitHook fn) { g_exit = fn; }

void gs_exit(int status) {
  if (g_exit) {
    g_exit(status);
    return;
  }
  std::fflush(stdout);
  std::exit(status);
}

}  // namespace gs

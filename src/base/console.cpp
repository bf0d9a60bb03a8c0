/*
 * Writes console text to a stream chosen per thread, or drops it, and reads single keys for the
 * pauses. A new thread starts with stdout and no pause hook, whatever other threads have set.
 */
#include "base/console.h"

#include <cstdarg>
#include <termios.h>
#include <unistd.h>

#ifndef GS_TRACE
#define GS_TRACE 0
#endif

namespace gs {

thread_local GS_CONSTINIT int trcKey = GS_TRACE, trcWork = GS_TRACE, trcSphere = GS_TRACE,
                              trcCylinder = GS_TRACE, trcCone = GS_TRACE, trcCuboid = GS_TRACE;
thread_local GS_CONSTINIT int sgnTrace = 1;

void init_TraceSwitches() {
  trcKey = trcWork = trcSphere = trcCylinder = trcCone = trcCuboid = GS_TRACE;
}

namespace {
thread_local std::FILE* g_out = stdout;
thread_local bool g_discard = false;
}  // namespace

void set_ConsoleStream(std::FILE* f) {
  g_discard = (f == nullptr);
  // g_out stays a valid stream even while text is discarded.
  g_out = f ? f : stdout;
}

std::FILE* console_stream() { return g_discard ? nullptr : g_out; }

void con_printf(const char* fmt, ...) {
  if (g_discard) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(g_out, fmt, ap);
  va_end(ap);
}

namespace {
thread_local PauseHook g_pauseHook = nullptr;

int getch_noecho() {
  if (!isatty(STDIN_FILENO)) return 0;
  // Shows the prompt before the read blocks.
  if (!g_discard) std::fflush(g_out);
  termios old{};
  // Leaves before the hook is told true, so each true is followed by a false.
  if (tcgetattr(STDIN_FILENO, &old) != 0) return 0;
  if (g_pauseHook) g_pauseHook(true);
  termios raw = old;
  // Without ICANON a key arrives without Enter; VMIN 1 and VTIME 0 wait for one byte with no time
  // limit.
  raw.c_lflag &= ~(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  unsigned char c = 0;
  ssize_t got = read(STDIN_FILENO, &c, 1);
  tcsetattr(STDIN_FILENO, TCSANOW, &old);
  if (g_pauseHook) g_pauseHook(false);
  return got == 1 ? c : 0;
}
}  // namespace

void set_PauseHook(PauseHook fn) {
  g_pauseHook = fn;
}

int pause() {
  con_printf("\ngetch()");
  return getch_noecho();
}

int pauseKey(char c) {
  con_printf("\nInput getch()=%c", c);
  return getch_noecho();
}

void pauseUntil(char c) {
  int k;
  // A 0 means no key could be read; without that test the loop would never end where there is no
  // terminal.
  do k = pauseKey(c);
  while (k != c && k != 0);
}

}  // namespace gs

// Console layer: the vector and matrix print formats, the pauses.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/console.h"
#include "fixture.h"
#include "geom/geom.h"

using namespace gs;

TEST(Console, PrintFormats) {
  gstest::ConsoleCapture cap;
  prtVec({1, 2, 3});
  const double row[4] = {9, 0.5, -0.25, 1};
  prtVec(1, 2, row);
  prtVec8(0, 1, row);
  prtVecE(3, 3, row);
  EXPECT_EQ(cap.text(),
            "(  1.0000  2.0000  3.0000)(  0.5000 -0.2500)(    9.000    0.500)(   1.000e+00)");
}

TEST(Console, MatrixRowsCarryTheIndent) {
  const Mat3 M = MatRows({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
  struct Case {
    const char* name;
    int indent;
    const char* text;
  } cases[] = {
      {"no indent", 0,
       "(  1.0000  2.0000  3.0000)\n(  4.0000  5.0000  6.0000)\n(  7.0000  8.0000  9.0000)"},
      {"one blank", 1,
       "(  1.0000  2.0000  3.0000)\n (  4.0000  5.0000  6.0000)\n (  7.0000  8.0000  9.0000)"},
      {"eight blanks", 8,
       "(  1.0000  2.0000  3.0000)\n        (  4.0000  5.0000  6.0000)\n        (  7.0000  8.0000 "
       " 9.0000)"},
  };
  for (const Case& c : cases) {
    gstest::ConsoleCapture cap;
    prtMat(c.indent, M);
    EXPECT_EQ(cap.text(), c.text) << c.name;
  }
}

namespace {
// In a child whose standard input is a terminal holding one typed key: the exit
// status is the pause's result, or 99 when the pause still waited after 5 s.
int PauseOnATerminal(bool discard) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return -1;
  std::fflush(stdout);  // the child must not write the parent's buffered lines again
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(slave, STDIN_FILENO);
    signal(SIGALRM, [](int) { _exit(99); });
    alarm(5);
    set_ConsoleStream(discard ? nullptr : stdout);
    _exit(gs::pause());
  }
  if (write(master, "k", 1) != 1) return -1;
  int st = 0;
  waitpid(pid, &st, 0);
  close(master);
  close(slave);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}
}  // namespace

TEST(Console, PauseWaitsForAKeyOnlyWhileTheConsoleIsShown) {
  EXPECT_EQ(PauseOnATerminal(false), 'k');
  EXPECT_EQ(PauseOnATerminal(true), 0);
}

// Runs one of the command-line tools through the shell and keeps what it printed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"  // ReadFile

namespace gstest {

// The sanitizers keep address space and freed memory of their own: no small limit of the
// address space holds, and peak memory says little.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct ToolOutput {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// `command` is a shell command line; standard input is empty unless it redirects it.
inline ToolOutput RunTool(const std::string& command) {
  char errpath[] = "/tmp/gs-tool-err-XXXXXX";
  int fd = mkstemp(errpath);
  if (fd >= 0) close(fd);
  std::string cmd = "( " + command + " ) 2>" + errpath + " </dev/null";
  ToolOutput r;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    std::array<char, 65536> buf;
    size_t k;
    while ((k = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), k);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  r.err = ReadFile(errpath);
  std::remove(errpath);
  return r;
}

// Runs `command` with its standard error on a terminal of its own (standard output to
// /dev/null) and returns what appeared on that terminal.
inline std::string StderrOnTerminal(const std::string& command) {
  std::string seen;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return seen;
  const std::string slave = ptsname(master);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int tty = open(slave.c_str(), O_RDWR);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(tty, 2);
    execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
    _exit(127);
  }
  // The test holds the terminal open too, so it never hangs up: everything written stays
  // readable until the command has ended and the last byte is read.
  int keep = open(slave.c_str(), O_RDWR | O_NOCTTY);
  char buf[4096];
  bool ended = false;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, ended ? 0 : 100) > 0) {
      ssize_t k = read(master, buf, sizeof buf);
      if (k > 0) {
        seen.append(buf, k);
        continue;
      }
    }
    if (ended) break;
    ended = waitpid(pid, nullptr, WNOHANG) == pid;
  }
  if (keep >= 0) close(keep);
  close(master);
  return seen;
}

inline int Lines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

// The lines of a tool's output, without their line breaks.
inline std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> lines;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

#ifdef GS_BATCH_BIN
// A command line of the batch tool of this build.
inline std::string Batch(const std::string& args) {
  return std::string(GS_BATCH_BIN) + " " + args;
}
#endif

}  // namespace gstest

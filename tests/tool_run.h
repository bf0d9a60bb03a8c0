// Runs one of the command-line tools through the shell and keeps what it printed.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "fixture.h"  // ReadFile

namespace gstest {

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

inline int Lines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

}  // namespace gstest

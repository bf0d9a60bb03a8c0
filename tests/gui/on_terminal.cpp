// Runs a program with its standard input on a terminal that nobody types on, so
// that a console pause waits as it does for a person who has not looked at the
// console. Standard output and error stay as they are. Ending this helper (TERM,
// INT) ends the program.
//   gs-onterminal PROGRAM [ARGS...]
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {
volatile sig_atomic_t g_child = 0;
void pass_on(int sig) {
  if (g_child > 0) kill(g_child, sig);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gs-onterminal PROGRAM [ARGS...]\n");
    return 2;
  }
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    std::perror("gs-onterminal: openpty");
    return 1;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("gs-onterminal: fork");
    return 1;
  }
  if (pid == 0) {
    dup2(slave, STDIN_FILENO);
    close(slave);
    close(master);
    execvp(argv[1], argv + 1);
    std::perror("gs-onterminal: exec");
    _exit(127);
  }
  close(slave);
  g_child = pid;
  signal(SIGTERM, pass_on);
  signal(SIGINT, pass_on);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  close(master);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

#pragma once
// Other stations in tests: child processes running a function.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace xbasetest {

// Runs f in a child process; its result is the child's exit status (anything thrown is 99).
inline pid_t spawn(const std::function<int()>& f) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int rc = 99;
    try {
      rc = f();
    } catch (...) {
    }
    ::_exit(rc);
  }
  return pid;
}

// The exit status; 200 + the signal number when a signal ended it.
inline int wait(pid_t pid) {
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : (WIFSIGNALED(st) ? 200 + WTERMSIG(st) : -1);
}

inline int inChild(const std::function<int()>& f) {
  return wait(spawn(f));
}

}  // namespace xbasetest

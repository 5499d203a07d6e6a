#pragma once
// Other stations in tests: child processes running a function.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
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

// A station in a child process that stays: each next() runs step(0), step(1), ... there and
// returns its result (0..255; 255 when the child is gone). Its files and mappings stay open
// between steps, so a store into a page it stored into before moves no file time.
class Station {
 public:
  explicit Station(const std::function<int(int)>& step) {
    int down[2], up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(down[1]);
      ::close(up[0]);
      char c;
      for (int i = 0; ::read(down[0], &c, 1) == 1; ++i) {
        int rc = 254;
        try {
          rc = step(i);
        } catch (...) {
        }
        const unsigned char r = static_cast<unsigned char>(rc);
        if (::write(up[1], &r, 1) != 1) break;
      }
      ::_exit(0);
    }
    ::close(down[0]);
    ::close(up[1]);
    to_ = down[1];
    from_ = up[0];
  }
  ~Station() {
    if (to_ >= 0) ::close(to_);
    if (from_ >= 0) ::close(from_);
    if (pid_ > 0) wait(pid_);
  }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;
  int next() {
    const char c = 1;
    unsigned char r = 255;
    if (::write(to_, &c, 1) != 1 || ::read(from_, &r, 1) != 1) return 255;
    return r;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
};

// Another program, in a process of its own, writes the deleted flag of row `recno` of a DBF
// with one plain write (it moves the file's time and nothing else); true when it did.
inline bool otherProgramWritesFlag(const std::filesystem::path& dbf, std::uint32_t recno,
                                   char flag) {
  return inChild([&] {
           const int fd = ::open(dbf.c_str(), O_RDWR | O_CLOEXEC);
           unsigned char h[12] = {};
           if (fd < 0 || ::pread(fd, h, sizeof h, 0) != ssize_t(sizeof h)) return 1;
           const off_t at = (h[8] | h[9] << 8) + off_t(recno - 1) * (h[10] | h[11] << 8);
           return ::pwrite(fd, &flag, 1, at) == 1 ? 0 : 2;
         }) == 0;
}

}  // namespace xbasetest

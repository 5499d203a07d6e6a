#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace qor::platform {
namespace {

void closeFrom(int first, int except) {
  // The new process inherits no handles but the three standard ones.
  long max = ::sysconf(_SC_OPEN_MAX);
  if (max < 0 || max > 65536) max = 65536;
  for (int fd = first; fd < max; ++fd) {
    if (fd != except) ::close(fd);
  }
}

// Runs in the child after fork: only async-signal-safe calls. Reports errno through `errFd`.
[[noreturn]] void execChild(const char* program, char* const argv[], const char* folder, int errFd,
                            bool detach) {
  int err = 0;
  if (detach) {
    ::setsid();
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) {
      ::dup2(devnull, 0);
      if (devnull > 2) ::close(devnull);
    }
  }
  closeFrom(3, errFd);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::chdir(folder) != 0) {
    err = errno;
  } else {
    ::execv(program, argv);
    err = errno;
  }
  ssize_t ignored = ::write(errFd, &err, sizeof err);
  (void)ignored;
  ::_exit(127);
}

struct Prepared {
  std::string program;
  std::string folder;
  std::vector<std::string> args;
  std::vector<char*> argv;
};

bool prepare(const std::filesystem::path& program, const std::vector<std::string>& args,
             const StartOptions& options, Prepared& p, std::string* error) {
  if (!program.is_absolute()) {
    if (error) *error = "not an absolute program path: " + program.string();
    return false;
  }
  p.program = program.string();
  p.folder = options.workingFolder.empty() ? program.parent_path().string()
                                           : options.workingFolder.string();
  p.args.push_back(p.program);
  p.args.insert(p.args.end(), args.begin(), args.end());
  for (auto& a : p.args) p.argv.push_back(a.data());
  p.argv.push_back(nullptr);
  return true;
}

// Reads the child's exec result: 0 bytes means exec succeeded (the pipe closed on exec).
bool execSucceeded(int readFd, const Prepared& p, std::string* error) {
  int err = 0;
  ssize_t n;
  do {
    n = ::read(readFd, &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  ::close(readFd);
  if (n == static_cast<ssize_t>(sizeof err)) {
    if (error) *error = "cannot start " + p.program + " in " + p.folder + ": " + std::strerror(err);
    return false;
  }
  return true;
}

pid_t waitFor(pid_t pid, int& status) {
  pid_t r;
  do {
    r = ::waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

bool startDetached(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const StartOptions& options, std::string* error) {
  Prepared p;
  if (!prepare(program, args, options, p, error)) return false;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    if (error) *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    if (error) *error = std::string("fork: ") + std::strerror(errno);
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    // The intermediate child exits at once, so the program is adopted by init and never
    // lingers as a zombie of ours.
    ::close(fds[0]);
    pid_t grandchild = ::fork();
    if (grandchild == 0)
      execChild(p.program.c_str(), p.argv.data(), p.folder.c_str(), fds[1], true);
    if (grandchild < 0) {
      int err = errno;
      ssize_t ignored = ::write(fds[1], &err, sizeof err);
      (void)ignored;
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  int status = 0;
  waitFor(pid, status);
  return execSucceeded(fds[0], p, error);
}

std::optional<int> runAndWait(const std::filesystem::path& program,
                              const std::vector<std::string>& args, const StartOptions& options,
                              std::string* error) {
  Prepared p;
  if (!prepare(program, args, options, p, error)) return std::nullopt;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    if (error) *error = std::string("pipe: ") + std::strerror(errno);
    return std::nullopt;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    if (error) *error = std::string("fork: ") + std::strerror(errno);
    ::close(fds[0]);
    ::close(fds[1]);
    return std::nullopt;
  }
  if (pid == 0) execChild(p.program.c_str(), p.argv.data(), p.folder.c_str(), fds[1], false);
  ::close(fds[1]);
  bool started = execSucceeded(fds[0], p, error);
  int status = 0;
  if (waitFor(pid, status) < 0 || !started) return std::nullopt;
  if (!WIFEXITED(status)) {
    if (error) *error = p.program + " ended by signal";
    return std::nullopt;
  }
  return WEXITSTATUS(status);
}

std::filesystem::path findInPath(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::stringstream ss(path);
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    if (dir.empty() || dir[0] != '/') continue;
    auto candidate = std::filesystem::path(dir) / name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

}  // namespace qor::platform

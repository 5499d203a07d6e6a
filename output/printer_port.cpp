#include "output/printer_port.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "platform/settings.h"

extern char** environ;

namespace qor::output {

namespace {

// lp is looked for in the absolute folders of PATH only: never the current folder.
std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    if (dir.empty() || dir[0] != '/') continue;
    const auto p = std::filesystem::path(dir) / name;
    if (::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return {};
}

}  // namespace

PrintSink::~PrintSink() {
  close();
}

int PrintSink::openFile(const std::string& path) {
  close();
  target_ = path;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd_ < 0 ? errno : 0;
}

int PrintSink::openPort() {
  return openPort(platform::setting(kPortSetting).value_or("lp"));
}

int PrintSink::openPort(std::string_view value) {
  if (value != "lp" && !value.starts_with("lp:")) return openFile(std::string(value));
  close();
  target_ = std::string(value);
  const std::string lp = findProgram("lp");
  if (lp.empty()) return ENOENT;
  std::vector<std::string> args{"lp", "-o", "raw"};
  if (value.size() > 3) {
    args.push_back("-d");
    args.emplace_back(value.substr(3));
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  const int rc = ::posix_spawn(&job_, lp.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    job_ = -1;
    return rc;
  }
  fd_ = fds[1];
  return 0;
}

int PrintSink::write(std::string_view bytes) {
  if (fd_ < 0) return EBADF;
  // A job that died must not take the program with it: SIGPIPE is held back while writing
  // and the failure becomes EPIPE.
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  int err = 0;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (err == EPIPE) {
    const timespec zero{0, 0};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return err;
}

int PrintSink::close() {
  int err = 0;
  if (fd_ >= 0 && ::close(fd_) != 0) err = errno;
  fd_ = -1;
  if (job_ > 0) {
    int status = 0;
    while (::waitpid(job_, &status, 0) < 0 && errno == EINTR) {
    }
    if (err == 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) err = EIO;
    job_ = -1;
  }
  return err;
}

}  // namespace qor::output

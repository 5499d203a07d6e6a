#pragma once
// Helpers shared by the test executables.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qortest {

// A fresh directory under the system temp folder, removed when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct RunResult {
  int status = -1;     // exit status, or -1 when the program could not run
  std::string output;  // stdout and stderr together
};

// Runs a program with an argument list (no shell) and collects its output.
RunResult run(const std::vector<std::string>& argv);

// True when an executable of this name is on PATH.
bool haveProgram(const std::string& name);

// Stations racing each other: `n` forked children each run `station(i, start)`, which prepares
// (opens what it needs), calls start() to wait until all are released together, then acts; the
// child exits with what it returns, or 9 when it throws. The exit status of each, or -1 for one
// that did not exit normally.
std::vector<int> raceStations(
    int n, const std::function<int(int i, const std::function<bool()>& start)>& station);

// Another station: a forked child runs `take` (which opens or locks what it holds), tells
// whether it got it, and keeps it until release() or the object's end.
class OtherStation {
 public:
  explicit OtherStation(const std::function<bool()>& take);
  ~OtherStation();
  OtherStation(const OtherStation&) = delete;
  OtherStation& operator=(const OtherStation&) = delete;
  bool holding() const { return holding_; }
  void release();

 private:
  int pid_ = -1;
  int down_ = -1;
  bool holding_ = false;
};

std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& bytes);

}  // namespace qortest

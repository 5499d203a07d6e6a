#pragma once
// The printer port "LPT1": the setting QORDENAN_LPT1 names a device or file path to write the
// print stream to, or "lp" / "lp:QUEUE" for a raw CUPS job (lp -o raw [-d QUEUE]) started with
// an argument list, never through a shell. Not set: "lp", the default queue.
#include <sys/types.h>
#include <string>
#include <string_view>

namespace qor::output {

inline constexpr const char* kPortSetting = "QORDENAN_LPT1";

// An open print destination: a file, a device or the standard input of an lp job.
class PrintSink {
 public:
  PrintSink() = default;
  ~PrintSink();
  PrintSink(const PrintSink&) = delete;
  PrintSink& operator=(const PrintSink&) = delete;

  // Each returns 0 or the operating-system error code.
  int openFile(const std::string& path);  // created or truncated
  int openPort();                         // as the setting says
  int openPort(std::string_view settingValue);
  int write(std::string_view bytes);
  int close();  // for a job: waits for lp and fails when it did not accept the job

  bool isOpen() const { return fd_ >= 0; }
  const std::string& target() const { return target_; }  // for messages

 private:
  int fd_ = -1;
  pid_t job_ = -1;
  std::string target_;
};

}  // namespace qor::output

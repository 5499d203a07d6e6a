#pragma once
// Run-time errors of the table engine. They carry what the error handler shows.
// Expected outcomes (a lock not taken, a seek not found, a file held by another station)
// are return values, never these.
#include <stdexcept>
#include <string>

namespace xbase {

struct ErrorInfo {
  std::string subsystem = "DBFCDX";  // "DBFCDX", "DBFFPT", "TERM" ...
  int genCode = 0;                   // general code (EG_OPEN 21, EG_CREATE 20, EG_READ 22, ...)
  int subCode = 0;                   // engine-specific subcode
  int osCode = 0;                    // errno, 0 when none
  std::string description;           // Spanish-neutral short text, e.g. "Open error"
  std::string operation;             // what was being done, e.g. "DBUSEAREA", "APPEND"
  std::string fileName;              // the file concerned, full path
  bool canRetry = false;
  bool canDefault = false;
};

// General codes used by the engine (the classic run-time numbering).
enum GenCode : int {
  EG_ARG = 1,
  EG_CREATE = 20,
  EG_OPEN = 21,
  EG_CLOSE = 22,
  EG_READ = 23,
  EG_WRITE = 24,
  EG_CORRUPTION = 32,
  EG_DATATYPE = 33,
  EG_DATAWIDTH = 34,
  EG_NOTABLE = 35,
  EG_NOORDER = 36,
  EG_SHARED = 37,
  EG_UNLOCKED = 38,
  EG_READONLY = 39,
  EG_APPENDLOCK = 40,
  EG_LOCK = 41,
  EG_NOVAR = 1003,   // unknown field name
  EG_SYNTAX = 1449,  // index expression the engine cannot evaluate
};

class Error : public std::runtime_error {
 public:
  explicit Error(ErrorInfo info)
      : std::runtime_error(info.description + (info.fileName.empty() ? "" : ": " + info.fileName)),
        info_(std::move(info)) {}
  const ErrorInfo& info() const { return info_; }

 private:
  ErrorInfo info_;
};

}  // namespace xbase

#pragma once
// The state of one running copy of the program: `Pub` and `Bas`, created once at start-up and
// handed by reference to every module entry procedure.
#include <optional>
#include <string>

#include "core/tinicia.h"
#include "core/tpublica.h"
#include "xbase/date.h"
#include "xbase/table.h"

namespace qor::core {

// The run-time environment fixed at start-up. The engine and the texts already behave this
// way; the values are kept so the windows and the help key read them from one place.
struct RunTime {
  std::string dateFormat = "dd/mm/yyyy";  // four-digit years shown and typed
  bool confirm = true;                    // a full field does not move on by itself
  bool deletedHidden = true;
  int epoch = 1920;
  xbase::OpenMode defaultOpen = xbase::OpenMode::Shared;
  int fileHandles = 99;
  int codePage = 1252;
  std::string helpFile = "\\qor32\\ayu\\ayuda.chm";
  int helpCommand = 2;  // the help index
};

class Session {
 public:
  TPUBLICA Pub;
  TINICIA Bas;
  std::string APAGS;  // page list of the text preview
  RunTime env;
};

// Steps 1 to 6 of the start-up (Q32MENU) up to the main window: the environment, Pub with its
// paths (from the configuration table), Bas, and the defaults that depend on `today`. An error
// is what the program shows before it ends with a non-zero status.
std::optional<ConfigError> startSession(Session& session, xbase::Date today = xbase::Date::today());

// Steps that do not read the configuration (used by startSession and by tools that already
// know the root prefix).
void startSession(Session& session, std::string_view HRUTA, xbase::Date today);

}  // namespace qor::core

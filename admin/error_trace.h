#pragma once
// The call stack of a run-time error: the frames of the thread at the moment the exception
// was thrown (taken by the throw itself, so they survive the unwinding to the handler), with
// demangled routine names and source lines where the program's debug information has them.
#include <exception>
#include <string>
#include <vector>

namespace qor::admin {

struct StackFrame {
  std::string routine;  // demangled, without its parameter list; empty when unknown
  int line = 0;         // 0 when unknown
};

// The frames of the throw that made `error`, innermost first; the latest throw of this thread
// when that one is no longer known. Frames without a routine name are left out.
std::vector<StackFrame> throwFrames(std::exception_ptr error);

// What the password fields held when `error` was thrown, and what they hold now: texts that
// must never be written.
std::vector<std::string> secretsOf(std::exception_ptr error);

// The frames of the calling thread here and now (for an error that was not thrown).
std::vector<StackFrame> currentFrames();

// "qor::x::f(int) const" -> "qor::x::f"; a name without a parameter list is kept.
std::string routineName(const std::string& demangled);

}  // namespace qor::admin

#include "admin/error_trace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <QApplication>
#include <QLineEdit>
#include <QThread>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "admin/error_throw_ring.h"
#include "platform/codepage.h"

#if defined(QOR_HAVE_LIBBACKTRACE) && __has_include(<backtrace.h>)
#include <backtrace.h>
#define QOR_USE_LIBBACKTRACE 1
#endif

namespace qor::admin {

namespace {

std::string demangle(const char* name) {
  if (!name || !*name) return {};
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                             std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

#ifdef QOR_USE_LIBBACKTRACE
backtrace_state* state() {
  static backtrace_state* s = nullptr;
  static std::once_flag once;
  std::call_once(once, [] { s = backtrace_create_state(nullptr, 1, nullptr, nullptr); });
  return s;
}

struct Lookup {
  std::vector<StackFrame>* out;
};

int onFrame(void* data, uintptr_t, const char*, int line, const char* function) {
  if (!function) return 0;
  static_cast<Lookup*>(data)->out->push_back({routineName(demangle(function)), line});
  return 0;
}

void onError(void*, const char*, int) {}
#endif

// One return address: its routine (and the routines inlined into it), outermost last.
void resolve(void* pc, std::vector<StackFrame>& out) {
  // A return address points after the call; the call itself is one byte before.
  const auto addr = reinterpret_cast<uintptr_t>(pc) - 1;
#ifdef QOR_USE_LIBBACKTRACE
  if (backtrace_state* s = state()) {
    const std::size_t before = out.size();
    Lookup lookup{&out};
    backtrace_pcinfo(s, addr, onFrame, onError, &lookup);
    if (out.size() != before) return;
  }
#endif
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(addr), &info) && info.dli_sname)
    out.push_back({routineName(demangle(info.dli_sname)), 0});
}

std::vector<StackFrame> framesOf(void* const* pcs, int count) {
  std::vector<StackFrame> out;
  for (int i = 0; i < count; ++i) resolve(pcs[i], out);
  std::erase_if(out, [](const StackFrame& f) { return f.routine.empty(); });
  return out;
}

const void* thrownObject(std::exception_ptr error) {
  if (!error) return nullptr;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return dynamic_cast<const void*>(&e);
  } catch (...) {
  }
  return nullptr;
}

}  // namespace

std::string routineName(const std::string& d) {
  std::string name = d;
  for (const char* suffix : {" const", " &&", " &", " noexcept"}) {
    const std::string s = suffix;
    if (name.size() > s.size() && name.ends_with(s)) name.resize(name.size() - s.size());
  }
  if (!name.ends_with(')')) return d;
  int depth = 0;
  for (std::size_t i = name.size(); i-- > 0;) {
    if (name[i] == ')') ++depth;
    if (name[i] == '(' && --depth == 0) {
      // "(anonymous namespace)" is part of a name, not a parameter list.
      if (i == 0) return d;
      return name.substr(0, i);
    }
  }
  return d;
}

namespace {

// The throw of `error`; the latest throw when that one is no longer kept; null before any.
const detail::ThrowRing::Slot* slotOf(std::exception_ptr error) {
  auto& ring = detail::throwRing();
  if (ring.next == 0) return nullptr;
  const void* object = thrownObject(error);
  const auto kSlots = static_cast<std::size_t>(detail::ThrowRing::kSlots);
  const std::size_t kept = std::min(ring.next, kSlots);
  for (std::size_t k = 1; object && k <= kept; ++k) {
    const auto& slot = ring.entries[(ring.next - k) % kSlots];
    if (slot.object == object) return &slot;
  }
  return &ring.entries[(ring.next - 1) % kSlots];
}

}  // namespace

namespace detail {

std::vector<std::string> typedSecrets() {
  std::vector<std::string> secrets;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app || QCoreApplication::closingDown() || QThread::currentThread() != app->thread())
    return secrets;
  for (QWidget* w : QApplication::allWidgets()) {
    auto* e = qobject_cast<QLineEdit*>(w);
    if (e && e->echoMode() != QLineEdit::Normal && !e->text().isEmpty())
      secrets.push_back(platform::toCp1252(e->text()));
  }
  return secrets;
}

}  // namespace detail

std::vector<std::string> secretsOf(std::exception_ptr error) {
  std::vector<std::string> secrets = detail::typedSecrets();
  if (const auto* slot = slotOf(error))
    secrets.insert(secrets.end(), slot->secrets.begin(), slot->secrets.end());
  return secrets;
}

std::vector<StackFrame> throwFrames(std::exception_ptr error) {
  const detail::ThrowRing::Slot* chosen = slotOf(error);
  if (!chosen) return currentFrames();
  // The first address is the throw hook itself.
  return chosen->count > 1 ? framesOf(chosen->pcs + 1, chosen->count - 1)
                           : std::vector<StackFrame>{};
}

std::vector<StackFrame> currentFrames() {
  void* pcs[detail::ThrowRing::kDepth];
  const int n = backtrace(pcs, detail::ThrowRing::kDepth);
  return n > 1 ? framesOf(pcs + 1, n - 1) : std::vector<StackFrame>{};
}

}  // namespace qor::admin

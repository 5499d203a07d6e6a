// Every throw of the program passes here first, so the error handler can list the frames of
// the failing thread after the exception has unwound them, and mask what the password fields
// held. Only raw return addresses are kept; names are looked up when an error is reported.
#include <dlfcn.h>
#include <execinfo.h>

#include <typeinfo>

#include "admin/error_throw_ring.h"

namespace qor::admin::detail {

thread_local ThrowRing tRing;

ThrowRing& throwRing() {
  return tRing;
}

}  // namespace qor::admin::detail

extern "C" {

[[noreturn]] void __cxa_throw(void* object, std::type_info* type, void (*destroy)(void*)) {
  using Real = void (*)(void*, std::type_info*, void (*)(void*));
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "__cxa_throw"));
  auto& ring = qor::admin::detail::tRing;
  auto& slot = ring.entries[ring.next % qor::admin::detail::ThrowRing::kSlots];
  ++ring.next;
  slot.object = object;
  slot.count = backtrace(slot.pcs, qor::admin::detail::ThrowRing::kDepth);
  // The fields may be gone by the time the error is reported (the unwinding closes them).
  slot.secrets = qor::admin::detail::typedSecrets();
  real(object, type, destroy);
  __builtin_unreachable();
}
}

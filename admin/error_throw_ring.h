#pragma once
// The last throws of a thread with their return addresses (error_throw_hook.cpp).
#include <cstddef>

namespace qor::admin::detail {

struct ThrowRing {
  static constexpr int kSlots = 8;
  static constexpr int kDepth = 80;
  struct Slot {
    const void* object = nullptr;
    void* pcs[kDepth] = {};
    int count = 0;
  };
  Slot slots[kSlots];
  std::size_t next = 0;  // the slot the next throw takes
};

ThrowRing& throwRing();

}  // namespace qor::admin::detail

#pragma once
// The last throws of a thread with their return addresses (error_throw_hook.cpp).
#include <cstddef>
#include <string>
#include <vector>

namespace qor::admin::detail {

struct ThrowRing {
  static constexpr int kSlots = 8;
  static constexpr int kDepth = 80;
  struct Slot {
    const void* object = nullptr;
    void* pcs[kDepth] = {};
    int count = 0;
    std::vector<std::string> secrets;  // typed into password fields when it was thrown
  };
  Slot entries[kSlots];
  std::size_t next = 0;  // the slot the next throw takes
};

ThrowRing& throwRing();
// What the password fields of the program's windows hold now (Windows-1252).
std::vector<std::string> typedSecrets();

}  // namespace qor::admin::detail

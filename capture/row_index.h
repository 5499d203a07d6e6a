#pragma once
// A small table from (table, record number) to a position in a list, for the few dozen rows one
// posted line reaches: found in a step or two where a walk through the list compared each.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qor::capture::detail {

class RowIndex {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // Forgets every row (in one step: slots of an older round read as empty).
  void clear() {
    used_ = 0;
    if (++round_ == 0) {  // wrapped: slots of round 0 would read as used
      slots_.assign(slots_.size(), Slot{});
      round_ = 1;
    }
  }
  std::uint32_t find(const void* table, std::uint32_t recno) const {
    if (slots_.empty()) return kNone;
    for (std::size_t i = home(table, recno);; i = (i + 1) & mask()) {
      const Slot& s = slots_[i];
      if (s.round != round_) return kNone;
      if (s.table == table && s.recno == recno) return s.value;
    }
  }
  // Keeps the first position given for a row.
  void add(const void* table, std::uint32_t recno, std::uint32_t value) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    for (std::size_t i = home(table, recno);; i = (i + 1) & mask()) {
      Slot& s = slots_[i];
      if (s.round != round_) {
        s = {table, recno, round_, value};
        ++used_;
        return;
      }
      if (s.table == table && s.recno == recno) return;
    }
  }

 private:
  struct Slot {
    const void* table = nullptr;
    std::uint32_t recno = 0;
    std::uint32_t round = 0;  // 0: never used
    std::uint32_t value = 0;
  };
  std::size_t mask() const { return slots_.size() - 1; }
  std::size_t home(const void* table, std::uint32_t recno) const {
    const std::uint64_t h =
        (reinterpret_cast<std::uintptr_t>(table) ^ (std::uint64_t{recno} << 32) ^ recno) *
        0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 32) & mask();
  }
  void grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    const std::uint32_t was = round_;
    round_ = 1;
    used_ = 0;
    for (const Slot& s : old)
      if (s.round == was) add(s.table, s.recno, s.value);
  }

  std::vector<Slot> slots_;
  std::uint32_t round_ = 1;
  std::size_t used_ = 0;
};

}  // namespace qor::capture::detail

#pragma once
// What posting works out for one line (the records it changes, its plan) and what it keeps
// for a set of tables across lines, so that a line allocates little (capture/posting.cpp).
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capture/posting.h"
#include "capture/posting_fields.h"
#include "capture/posting_recheck.h"
#include "capture/row_index.h"

namespace qor::capture::detail {

// A record the line changes. Fields by their number in the table (TableFields).
struct Change {
  struct Text {
    int field;
    std::size_t at, length;  // its bytes in the list's texts
  };
  xbase::Table* table = nullptr;
  TableFields* fields = nullptr;  // of `table`
  std::uint32_t recno = 0;        // 0: a row to append
  bool remove = false;            // mark deleted
  bool stamp = false;             // SELLAREG after writing
  std::vector<Text> texts;
  std::vector<std::pair<int, xbase::Date>> dates;
  std::vector<std::pair<int, xbase::Money>> amounts;  // written as given
  std::vector<std::pair<int, xbase::Money>> deltas;   // added to the stored value
  std::vector<std::pair<int, xbase::Money>> values;   // worked out under the locks
  std::string identity;  // code + class of a row to append, so one line never appends it twice
  bool keyed = true;     // a row found by its code: another station may create it meanwhile
  std::string* bytes = nullptr;  // the list's texts

  void add(int field, xbase::Money m);
  void text(int field, std::string_view value);
  std::string_view textOf(const Text& t) const {
    return std::string_view(*bytes).substr(t.at, t.length);
  }
  // Empty again, for another row, keeping what it allocated.
  void reset(xbase::Table& t, TableFields& f, std::uint32_t r, std::string* list);
};

// The records of one line, kept from line to line with what they allocated; references
// handed out stay valid as rows are added.
class ChangeList {
 public:
  void clear();
  Change& existing(xbase::Table& t, TableFields& fields, std::uint32_t recno);
  Change& created(xbase::Table& t, TableFields& fields, std::string_view identity);
  // The change of a row already there; none when the line leaves it alone.
  const Change* find(const xbase::Table& t, std::uint32_t recno) const;

  using iterator = std::deque<Change>::iterator;
  using const_iterator = std::deque<Change>::const_iterator;
  iterator begin() { return list_.begin(); }
  iterator end() { return list_.begin() + static_cast<std::ptrdiff_t>(used_); }
  const_iterator begin() const { return list_.begin(); }
  const_iterator end() const { return list_.begin() + static_cast<std::ptrdiff_t>(used_); }

 private:
  Change& fresh(xbase::Table& t, TableFields& fields, std::uint32_t recno);
  std::size_t at(const xbase::Table& t, std::uint32_t recno) const;  // used_ when none

  std::deque<Change> list_;  // the first used_ are this line's
  std::size_t used_ = 0;
  RowIndex rows_;      // the rows of list_ there, by table and number
  std::string texts_;  // the texts of every change, one after another
};

// The rows of one table that a line locks, with the table's place in the one order of every
// station (taken once per opened table), kept from line to line.
struct LockRun {
  xbase::Table* table = nullptr;
  std::uint64_t serial = 0;  // of `table` when `order` was taken
  std::string order;         // xbase::lockOrder
  std::vector<std::uint32_t> recnos;
};

struct Plan {
  LineRows next;                 // rows of the new line (add, modify)
  std::optional<LineRows> prev;  // rows of the stored line (modify, delete)
  std::optional<std::uint32_t> header;
  bool operator==(const Plan&) const = default;
};

}  // namespace qor::capture::detail

namespace qor::capture {

struct PostingState {
  detail::TableFields HMOV, HCOM, HCPD, HTER, HMAE, HCTO;
  // Each to its table (a cheap check once they are).
  void bind(const PostingTables& t);

  // Buffers of one line, kept for the next.
  detail::Recheck::Buffers lookups;
  detail::ChangeList changes;
  detail::Plan plan, again;
  std::array<detail::LockRun, 6> locks;  // one per table of the posting
};

}  // namespace qor::capture

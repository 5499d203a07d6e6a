#pragma once
// The fields posting reads and writes, looked up by name once per opened table instead of on
// every access of every line (capture/posting.cpp).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/table.h"

namespace qor::capture::detail {

// The number of a field posting writes; one the table does not have throws EG_NOVAR
// ("Unknown field NAME").
int fieldOrThrow(const xbase::Table& table, std::string_view name);

// The names posting uses, in any of its tables.
enum class F : std::uint8_t {
  HOCODIGO,
  HOCLASES,
  HOCTO,
  HOC1,
  HOC2,
  HOC3,
  HOC31,
  HOC32,
  HOC33,
  HORTE,
  HOC4,
  HORTEP,
  HOCOMPR,
  HODEBIT,
  HOCREDI,
  HOREGI,
  HOFECHA,
  HCDCTO,
  HNIT,
  HFEC,
  HCCODIGO,
  HCDCOULT,
  HCDCOFEC,
  HTCODIGO,
  HTNOMBRE,
  HMCODIGO,
  HMCLASES,
  HMCUENTA,
  HMC,
  HMN,
  HMX,
  HSCODIGO,
  HSCLASES,
  HSCUENTA,
  HSN,
  HSX,
  HUSUCOD,  // the stamp of SELLAREG
  HUSUFEC,
  HUSUTIM,
  Count
};

// The period columns: a family and the working period ("HMDEBI" + "03").
enum class Period : std::uint8_t { HMDEBI, HMCRED, HCDEBI, HCCRED, HCREGI, HTNUM, Count };

// The field numbers of one table. A name is looked up the first time it is asked for; one the
// table does not have throws as an access by that name would (EG_NOVAR).
class TableFields {
 public:
  // Forgets what was looked up when the fields are asked for another table.
  void bind(const xbase::Table& table);
  int operator[](F name);
  // The same, -1 when the table has no such field.
  int has(F name);
  int period(Period family, std::string_view Mes) {
    const int at = period_[static_cast<std::size_t>(family)];
    return at >= 0 && Mes == mes_ ? at : periodOf(family, Mes);
  }
  int named(std::string_view name) const { return find(name); }
  std::size_t offset(int field) const { return offsets_[static_cast<std::size_t>(field)]; }
  std::size_t length(int field) const { return lengths_[static_cast<std::size_t>(field)]; }
  // The field's bytes in a row of the table.
  std::string_view of(std::string_view row, int field) const {
    return row.substr(offset(field), length(field));
  }
  // The table's keys may read the field (Table::keysMention).
  bool inKeys(int field);

 private:
  int find(std::string_view name) const;
  int periodOf(Period family, std::string_view Mes);

  const xbase::Table* table_ = nullptr;
  std::uint64_t serial_ = 0;  // of table_: another table may come to the same address
  std::array<int, static_cast<std::size_t>(F::Count)> at_{};
  std::string mes_;
  std::array<int, static_cast<std::size_t>(Period::Count)> period_{};
  std::vector<std::size_t> offsets_, lengths_;
  std::vector<signed char> keyed_;  // -1: not asked yet
  int tags_ = -1;                   // the tag count keyed_ was worked out for
};

// The stamp SELLAREG writes.
inline constexpr F kStamp[] = {F::HUSUCOD, F::HUSUFEC, F::HUSUTIM};

}  // namespace qor::capture::detail

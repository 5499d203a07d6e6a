#include "capture/posting_fields.h"

#include "xbase/error.h"

namespace qor::capture::detail {

namespace {

constexpr std::string_view kNames[] = {
    "HOCODIGO", "HOCLASES", "HOCTO",    "HOC1",     "HOC2",     "HOC3",     "HOC31",    "HOC32",
    "HOC33",    "HORTE",    "HOC4",     "HORTEP",   "HOCOMPR",  "HODEBIT",  "HOCREDI",  "HOREGI",
    "HOFECHA",  "HCDCTO",   "HNIT",     "HFEC",     "HCCODIGO", "HCDCOULT", "HCDCOFEC", "HTCODIGO",
    "HTNOMBRE", "HMCODIGO", "HMCLASES", "HMCUENTA", "HMC",      "HMN",      "HMX",      "HSCODIGO",
    "HSCLASES", "HSCUENTA", "HSN",      "HSX",      "HUSUCOD",  "HUSUFEC",  "HUSUTIM"};
static_assert(std::size(kNames) == static_cast<std::size_t>(F::Count));

constexpr std::string_view kFamilies[] = {"HMDEBI", "HMCRED", "HCDEBI",
                                          "HCCRED", "HCREGI", "HTNUM"};
static_assert(std::size(kFamilies) == static_cast<std::size_t>(Period::Count));

constexpr int kNotAsked = -2;

}  // namespace

void TableFields::bind(const xbase::Table& table) {
  if (table_ == &table && serial_ == table.serial()) return;
  table_ = &table;
  serial_ = table.serial();
  at_.fill(kNotAsked);
  mes_.clear();
  period_.fill(kNotAsked);
  const xbase::Structure& fields = table.structure();
  offsets_.resize(fields.size());
  lengths_.resize(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    offsets_[i] = table.fieldOffset(static_cast<int>(i));
    lengths_[i] = static_cast<std::size_t>(fields[i].length);
  }
  keyed_.assign(fields.size(), -1);
  tags_ = table.tagCount();
}

int fieldOrThrow(const xbase::Table& table, std::string_view name) {
  const int i = table.fieldIndex(name);
  if (i < 0)
    throw xbase::Error({"DBFCDX", xbase::EG_NOVAR, 0, 0, "Unknown field " + std::string(name),
                        "PUT", table.path().string()});
  return i;
}

int TableFields::find(std::string_view name) const {
  return fieldOrThrow(*table_, name);
}

int TableFields::operator[](F name) {
  int& at = at_[static_cast<std::size_t>(name)];
  if (at == kNotAsked) at = find(kNames[static_cast<std::size_t>(name)]);
  return at;
}

int TableFields::has(F name) {
  int& at = at_[static_cast<std::size_t>(name)];
  if (at != kNotAsked) return at;
  const int i = table_->fieldIndex(kNames[static_cast<std::size_t>(name)]);
  if (i >= 0) at = i;  // a missing one stays unasked: operator[] throws for it
  return i;
}

int TableFields::periodOf(Period family, std::string_view Mes) {
  if (Mes != mes_) {
    mes_.assign(Mes);
    period_.fill(kNotAsked);
  }
  int& at = period_[static_cast<std::size_t>(family)];
  if (at == kNotAsked) {
    std::string name(kFamilies[static_cast<std::size_t>(family)]);
    name.append(Mes);
    at = find(name);
  }
  return at;
}

bool TableFields::inKeys(int field) {
  if (table_->tagCount() != tags_) {
    keyed_.assign(keyed_.size(), -1);
    tags_ = table_->tagCount();
  }
  signed char& k = keyed_[static_cast<std::size_t>(field)];
  if (k < 0)
    k = table_->keysMention(table_->structure()[static_cast<std::size_t>(field)].name) ? 1 : 0;
  return k == 1;
}

}  // namespace qor::capture::detail

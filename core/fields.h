#pragma once
// Field lists written as data: one short call per field, as the table catalogue reads.
#include <string>

#include "xbase/table.h"

namespace qor::core::fields {

inline xbase::FieldDef C(std::string name, int len) {
  return {std::move(name), 'C', len, 0};
}
inline xbase::FieldDef N(std::string name, int len, int dec = 0) {
  return {std::move(name), 'N', len, dec};
}
inline xbase::FieldDef L(std::string name) {
  return {std::move(name), 'L', 1, 0};
}
inline xbase::FieldDef D(std::string name) {
  return {std::move(name), 'D', 8, 0};
}

// The audit trio that SELLAREG fills.
inline void addAudit(xbase::Structure& s) {
  s.push_back(C("HUSUCOD", 2));
  s.push_back(D("HUSUFEC"));
  s.push_back(C("HUSUTIM", 8));
}

}  // namespace qor::core::fields

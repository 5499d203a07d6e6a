#include "capture/posting_state.h"

namespace qor::capture::detail {

void Change::add(int field, xbase::Money m) {
  for (auto& [f, v] : deltas)
    if (f == field) {
      v += m;
      return;
    }
  deltas.emplace_back(field, m);
}

void Change::text(int field, std::string_view value) {
  const Text t{field, bytes->size(), value.size()};
  bytes->append(value);
  for (Text& have : texts)
    if (have.field == field) {
      have = t;
      return;
    }
  texts.push_back(t);
}

void Change::reset(xbase::Table& t, TableFields& f, std::uint32_t r, std::string* list) {
  table = &t;
  fields = &f;
  recno = r;
  remove = stamp = false;
  texts.clear();
  dates.clear();
  amounts.clear();
  deltas.clear();
  values.clear();
  identity.clear();
  keyed = true;
  bytes = list;
}

void ChangeList::clear() {
  used_ = 0;
  rows_.clear();
  texts_.clear();
}

Change& ChangeList::fresh(xbase::Table& t, TableFields& fields, std::uint32_t recno) {
  if (used_ == list_.size()) list_.emplace_back();
  Change& c = list_[used_++];
  c.reset(t, fields, recno, &texts_);
  rows_.add(&t, recno, static_cast<std::uint32_t>(used_ - 1));
  return c;
}

std::size_t ChangeList::at(const xbase::Table& t, std::uint32_t recno) const {
  const std::uint32_t i = rows_.find(&t, recno);
  return i == RowIndex::kNone ? used_ : i;
}

const Change* ChangeList::find(const xbase::Table& t, std::uint32_t recno) const {
  const std::size_t i = at(t, recno);
  return i < used_ ? &list_[i] : nullptr;
}

Change& ChangeList::existing(xbase::Table& t, TableFields& fields, std::uint32_t recno) {
  const std::size_t i = at(t, recno);
  return i < used_ ? list_[i] : fresh(t, fields, recno);
}

Change& ChangeList::created(xbase::Table& t, TableFields& fields, std::string_view identity) {
  for (Change& c : *this)
    if (c.table == &t && c.recno == 0 && c.identity == identity) return c;
  Change& c = fresh(t, fields, 0);
  c.identity.assign(identity);
  return c;
}

}  // namespace qor::capture::detail

namespace qor::capture {

void PostingState::bind(const PostingTables& t) {
  HMOV.bind(t.HMOV);
  HCOM.bind(t.HCOM);
  HCPD.bind(t.HCPD);
  HTER.bind(t.HTER);
  HMAE.bind(t.HMAE);
  HCTO.bind(t.HCTO);
}

std::shared_ptr<PostingState> newPostingState() {
  return std::make_shared<PostingState>();
}

}  // namespace qor::capture

#pragma once
// The catalogue lookups of one posted line, asked before the locks and confirmed under them
// (capture/posting.cpp).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capture/posting.h"
#include "capture/posting_fields.h"
#include "capture/row_index.h"

namespace qor::capture::detail {

// The lookups of one line, asked twice: before the locks and again under them. Each row an
// earlier line found is read by its record number and checked to still have its code (and
// class); a row no longer there, or not found before, is sought again, since another station
// may have added or changed it meanwhile. What the last pass reads is what the next line starts
// from. The pass before the locks keeps what it read (the rows with their bytes, the lookups
// that found nothing), so that under the locks confirm() can show that nothing changed instead
// of asking everything again.
class Recheck : public CatalogueView {
 public:
  struct Seen {
    xbase::Table* table;
    std::uint32_t recno;
    std::size_t at, length;  // its bytes in `bytes`
  };
  struct Missing {
    char table;
    std::string code, cls;
  };
  // What one line's lookups keep, reused by the next line.
  struct Buffers {
    std::vector<Seen> seen;
    RowIndex seenAt;    // the rows of `seen`
    std::string bytes;  // the rows of `seen`, one after another
    std::vector<Missing> missing;
    std::string key;
    std::string row;  // a row read where it lies
  };
  Recheck(PostingTables& t, TableFields& HMAE, TableFields& HCTO, TableFields& HTER,
          TableFields& HCPD, TableFields& HCOM, Buffers& buffers);
  // `locked`: the pass under the locks; the pass before them keeps what it reads.
  void pass(bool locked);
  // Keeps a row the pass before the locks read outside the lookups (a row whose values are
  // worked out), as it reads now.
  void saw(xbase::Table& t, std::uint32_t r);
  void stopKeeping() { keeping_ = false; }
  // Under the locks: every row the pass before them read is locked and reads as it did then,
  // but for the bytes `written` names (the fields the line itself writes there, which the
  // lookups and checks never read), and every lookup that found nothing still finds nothing.
  // The plan and the checks worked out from those rows then stand as they are.
  using Spans = std::vector<std::pair<std::size_t, std::size_t>>;  // offset, length
  bool confirm(const std::function<void(const xbase::Table&, std::uint32_t, Spans&)>& written);
  // Every lookup of the pass before the locks that found nothing still finds nothing. With the
  // rows it found confirmed and locked, this is all that can change the plan.
  bool stillMissing();

  bool findChart(const std::string& code, std::string_view cls, ChartRow& row) override;
  std::optional<std::uint32_t> centreRow(const std::string& code, const std::string& cls) override;
  bool findParty(const std::string& nit, ThirdPartyRow& row) override;
  std::optional<std::uint32_t> voucherType(const std::string& code) override;
  // The document header of the line, by its key.
  std::optional<std::uint32_t> header(const std::string& key);

 private:
  using Row = KnownRows::Row;

  // The row's number, 0 when there is none: a row found before, still there, is read by
  // `read` (from its bytes); else `seek` looks for it.
  template <class Read, class Seek>
  std::uint32_t lookup(char table, const std::string& code, std::string_view cls, xbase::Table& t,
                       TableFields& f, int codeField, int classField, Read read, Seek seek);
  bool seen(const xbase::Table& t, std::uint32_t r) const;
  void keep(xbase::Table& t, std::uint32_t r, std::string_view row);
  // A lookup that found nothing, asked again.
  bool seekAgain(const Missing& m);

  PostingTables& t_;
  TableFields &HMAE_, &HCTO_, &HTER_, &HCPD_, &HCOM_;
  TableCatalogue seek_;
  KnownRows local_;  // when the tables keep none across lines
  KnownRows& known_;
  bool keeping_ = false;
  std::vector<Seen>& seen_;
  RowIndex& seenAt_;
  std::string& bytes_;
  std::vector<Missing>& missing_;
  std::string& key_;
  std::string& row_;
};

}  // namespace qor::capture::detail

#include "reports/journal_book.h"

#include <map>

#include "core/chart.h"
#include "core/fields.h"
#include "platform/xtext.h"
#include "reports/scratch.h"

namespace qor::reports {

namespace fs = std::filesystem;
using xbase::Money;
using xbase::Table;

namespace {

constexpr size_t kNameWidth = 35;

std::string squeezedUpper(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string name35(std::string_view text) {
  return std::string(text.substr(0, kNameWidth));
}

// The group of a line: the first two characters of HOCOMPR, two blanks read as "..".
std::string groupOf(const std::string& HOCOMPR) {
  std::string g = platform::PadR(HOCOMPR.substr(0, 2), 2);
  return g == "  " ? ".." : g;
}

}  // namespace

bool hasJournalOrder(const Table& HMOV) {
  for (const xbase::TagInfo& tag : HMOV.tags())
    if (squeezedUpper(tag.def.name) == kJournalOrderTag)
      return squeezedUpper(tag.def.keyExpr) == kJournalOrderKey && tag.def.forExpr.empty() &&
             !tag.def.descending;
  return false;
}

const JournalRow* JournalBook::difference() const {
  return !rows.empty() && rows.back().kind == JournalRow::Kind::Difference ? &rows.back() : nullptr;
}

std::string journalStored(const JournalRow& row, bool credit) {
  using Kind = JournalRow::Kind;
  switch (row.kind) {
    case Kind::Account:
    case Kind::NoMovement:
      return std::string(17, ' ');
    case Kind::Rule:
      return std::string(kRule17);
    case Kind::DoubleRule:
      return std::string(kDoubleRule17);
    default:
      return storedAmount(credit ? row.credit : row.debit);
  }
}

std::string journalCell(const JournalRow& row, bool credit) {
  if (!platform::AllTrim(row.HMCODIGO).empty()) return " ";
  return printedAmount(journalStored(row, credit));
}

xbase::Structure journalStructure() {
  using core::fields::C;
  return {C("HMCODIGO", 5), C("HMCUENTA", 35), C("HMSALDEB", 17), C("HMSALCRE", 17)};
}

JournalBook PROCOFI02(BookScratch& t, const fs::path& chart, Table& HMOV, Table& HCPD,
                      core::TPUBLICA& Pub) {
  Pub.HBAL = "OFICIAL";
  Table& HBAL = *t.HBAL;
  Table& HREP = *t.HREP;
  ClassTotals classes;
  LLAMACUENTAS(HBAL, chart, Pub, &classes);
  HBAL.setOrder("HBCOD");

  const int movesOrder = HMOV.order();
  HMOV.setOrder(kJournalOrderTag);
  HCPD.setOrder(1);
  // The labels of the groups met, one seek of the voucher types each.
  std::map<std::string, std::string> labels;
  auto labelOf = [&](const std::string& G) -> const std::string& {
    auto it = labels.find(G);
    if (it != labels.end()) return it->second;
    std::string label;
    if (G == "..")
      label = kBlankGroupLabel;
    else if (HCPD.seek(G, xbase::SeekMode::Prefix))
      label = HCPD.getString("HCNOMBRE");
    else
      label = kMissingTypeLabel;
    return labels.emplace(G, std::move(label)).first->second;
  };

  const int width = core::levelLength(kAccountLevel);
  const size_t n = static_cast<size_t>(width);
  using Kind = JournalRow::Kind;
  JournalBook book;
  Money GD, GC;
  std::string previous;
  for (HBAL.goTop(); !HBAL.eof(); HBAL.skip()) {
    const std::string A = core::levelCode(HBAL.getString("HMCODIGO"), width);
    if (A == previous) continue;
    previous = A;
    book.rows.push_back({Kind::Account, A, name35(HBAL.getString("HMCUENTA")), {}, {}});
    Money AD, AC;
    if (HMOV.seek(A, xbase::SeekMode::Prefix)) {
      std::string lineCode = HMOV.getString("HOCODIGO");
      while (!HMOV.eof() && lineCode.compare(0, n, A) == 0) {
        const std::string G = groupOf(HMOV.getString("HOCOMPR"));
        Money D, C;
        do {
          D += HMOV.getMoney("HODEBIT");
          C += HMOV.getMoney("HOCREDI");
          HMOV.skip();
          if (HMOV.eof()) break;
          lineCode = HMOV.getString("HOCODIGO");
        } while (lineCode.compare(0, n, A) == 0 && groupOf(HMOV.getString("HOCOMPR")) == G);
        AD += D;
        AC += C;
        book.rows.push_back({Kind::Group, "", name35("COMP.# " + G + "  " + labelOf(G)), D, C});
      }
    }
    GD += AD;
    GC += AC;
    if (AD.isZero() && AC.isZero()) {
      book.rows.push_back({Kind::NoMovement, "", name35(kNoMovementName), {}, {}});
    } else {
      book.rows.push_back({Kind::Rule, "", "", {}, {}});
      book.rows.push_back({Kind::SubTotal, "", std::string(kSubTotalName), AD, AC});
    }
  }
  HMOV.setOrder(movesOrder);
  book.rows.push_back({Kind::Rule, "", "", {}, {}});
  book.rows.push_back({Kind::GrandTotal, "", name35(kGrandTotalName), GD, GC});
  book.rows.push_back({Kind::DoubleRule, "", "", {}, {}});
  if (classes.debits != GD || classes.credits != GC)
    book.rows.push_back({Kind::Difference, "", std::string(kDifferenceName), classes.debits - GD,
                         classes.credits - GC});

  for (const JournalRow& r : book.rows) {
    HREP.append();
    putText(HREP, "HMCODIGO", r.HMCODIGO);
    putText(HREP, "HMCUENTA", r.HMCUENTA);
    putText(HREP, "HMSALDEB", journalStored(r, false));
    putText(HREP, "HMSALCRE", journalStored(r, true));
  }
  HBAL.commit();
  HREP.commit();
  HREP.goTop();
  return book;
}

}  // namespace qor::reports

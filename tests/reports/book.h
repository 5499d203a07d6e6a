#pragma once
// A company whose chart runs through classes 1 to 6 with lines posted in periods 01, 03 and 04,
// and the balances every chart row should show, worked out from the movement tables alone.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/company.h"
#include "platform/paths.h"
#include "read_back.h"
#include "reports/report_frame.h"
#include "support/support.h"
#include "ui/messages.h"
#include "xbase/money.h"

namespace qortest {

struct Figures {
  xbase::Money opening, debits, credits, closing;
  bool operator==(const Figures&) const = default;
};

class Book {
 public:
  Book();
  Company c;
  // A session standing on the working period, with no capture table open.
  qor::core::Session sessionFor(const std::string& Mes);
  // Figures of every code a movement reaches (each level of its account and its leaf row),
  // keyed by the code without trailing blanks, from the movement tables of periods 01 to 13.
  std::map<std::string, Figures> expected(const std::string& Mes) const;
};

struct Line {
  const char* account;
  const char* cls;
  const char* nit;
  std::int64_t units;  // debit when positive, credit when negative
};
// One balanced document of voucher type `type` posted through GRABA in period Mes.
void post(Company& c, const std::string& Mes, std::int64_t number, std::vector<Line> lines,
          const std::string& type = "01");

// The account code and NIT of a leaf row as the column "CTA" shows them at level 6.
std::string leaf(const std::string& account, const std::string& nit);

// A report test over the book: a session on period 03 with the header values, its output files
// in Pub:DirRep (`reports`), named `GARC` where one is given, a temporary current folder and
// scripted messages.
class BookReportTest : public ::testing::Test {
 protected:
  void openSession(const char* GARC = nullptr) {
    s = book.sessionFor("03");
    headerValues(s);
    if (GARC) s.Pub.GARC = GARC;
    ctx.currentFolder = current.path();
    reports = qor::platform::resolve(s.Pub.DirRep);
  }

  Book book;
  qor::core::Session s;
  qor::ui::ScriptedMessages msgs;
  TempDir current;
  qor::reports::ReportContext ctx{s, msgs};
  std::filesystem::path reports;
};

}  // namespace qortest

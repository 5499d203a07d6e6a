#pragma once
// A company whose chart runs through classes 1 to 6 with lines posted in periods 01, 03 and 04,
// and the balances every chart row should show, worked out from the movement tables alone.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "capture/company.h"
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

}  // namespace qortest

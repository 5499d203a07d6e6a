#pragma once
// A company made by company creation on a data root laid out by the installer, with a small
// chart, cost centres and third parties, and the capture tables opened as the voucher window
// opens them.
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "capture/posting.h"
#include "capture/totals_rebuild.h"
#include "core/core_fixture.h"
#include "xbase/table.h"

namespace qortest {

class Company {
 public:
  Company();

  qor::core::Session session;  // company 01, year 2026
  std::filesystem::path folder() const { return HMAE.parent_path(); }
  std::filesystem::path HMAE, HCTO, HTER, HCPD, HCOM, HCIU, HGRU;
  std::array<std::filesystem::path, 13> HMOV;

  // Catalogue rows (written exclusively, before anything is opened for posting).
  void account(const std::string& code, const std::string& cls, char HMC = 'N', char HMN = 'N',
               char HMX = 'N');
  void centre(const std::string& code, const std::string& cls, char HSN = 'N');
  void party(const std::string& nit, const std::string& name);

  // The voucher window of one period: its session (working period Mes) and its tables.
  struct Window : qor::capture::CaptureTables {
    qor::core::Session session;
  };
  std::unique_ptr<Window> open(const std::string& Mes, bool withWorkTable = true);
  // One line posted through a window of its own (document 1 of type 01, day 3).
  qor::capture::PostResult post(const std::string& Mes, const qor::capture::VoucherLine& line);

  qor::capture::RebuildPaths rebuildPaths() const;

  // Every total and counter of the four catalogues, by row code and class, period by period.
  std::map<std::string, std::string> totals() const;
  // Every DBF and CDX file of the company, byte for byte.
  std::map<std::string, std::string> files() const;

 private:
  InstalledRoot root_;
};

// The standard chart: 1 / 11 / 1105 (cost centres) / 110505 (with auxiliaries) / 11050501 (AA)
// and 11050502 (AA with sub-auxiliaries) / 1105050201 (AB) / 110510 (SU); 1110 / 111005;
// 2 / 22 / 2205 / 220505; centres 01 (with sub-centres 0102 and 0111, and lines of its own), 02 and
// 03 (lines only through its sub-centre 0301); third parties
// 800100 and 900200.
void standardChart(Company& c);

// One line posted through Company::post; a line not posted fails the test, naming its account.
void postLine(Company& c, const std::string& Mes, const qor::capture::VoucherLine& line);

// The line the totals tests post: 110510, class SU, third party 800100, centre 0102, "X", a
// debit of 40.
qor::capture::VoucherLine debit40();

// A table opened exclusively, to set up or corrupt what a test then checks.
std::unique_ptr<xbase::Table> openExclusive(const std::filesystem::path& path);

}  // namespace qortest

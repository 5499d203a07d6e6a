#pragma once
// Names of a company's tables. The login and the change of company or period (GENERA) and the
// company creation build them here, so both always agree.
#include <string>
#include <string_view>
#include <vector>

#include "core/tinicia.h"
#include "core/tpublica.h"
#include "xbase/table.h"

namespace qor::core {

// "01" to "13"; "" outside.
std::string periodCode(int period);

// True when the code can name a company: two characters of [0-9A-Z]. It becomes a folder and
// a file name, so nothing else may reach a path.
bool validCompanyCode(std::string_view code);

// The company folder, Pub:DirArcEmp + code (for example "C:\QORDENAn\QOR01").
std::string companyFolder(const TPUBLICA& Pub, std::string_view code);

// F\ + prefix + E + YY [+ MM]: "C:\QORDENAn\QOR01" "HO" "01" "07" "03" gives
// "C:\QORDENAn\QOR01\HO010703".
std::string companyTable(std::string_view folder, std::string_view prefix, std::string_view code,
                         std::string_view yy, std::string_view mm = {});

// Steps 1 to 3 of GENERA: the period from Pub:MesNom ("Cierre" is "13"), the year codes from
// Pub:AnoNom, and every company-year and period path, for Pub:CodEmp. False (nothing changed)
// when the month name, the year or the company code cannot give a safe file name.
bool buildPeriodPaths(TPUBLICA& Pub);

// One table made by company creation: its structure, its path and its tags in order.
struct CompanyTable {
  std::string structure;  // "HM", "HC01", ...
  std::string path;       // program path, without extension
  const xbase::Structure* fields = nullptr;
  std::vector<xbase::TagDef> tags;
};

// The 58 tables of a company's first year in the order of creation (bank tables A and B,
// voucher types and document headers, payment concepts, month locks, cheque layouts,
// opening-balance movements, chart of accounts, month movements, cost centres, third parties,
// balance check). `yy` is the two-digit year.
std::vector<CompanyTable> companyTables(const TPUBLICA& Pub, const TINICIA& Bas,
                                        std::string_view code, std::string_view yy);

}  // namespace qor::core

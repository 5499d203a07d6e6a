#pragma once
// The companies catalogue's decisions: the modify dialog's reading of a company row (MODEMP)
// and its write (GRAMODEMP). Creation is company creation (core/company.h).
#include <string>
#include <string_view>

#include "core/company.h"
#include "xbase/table.h"

namespace qor::catalogs {

// The combo texts of a stored setting, decided by the first letter only (Windows-1252).
std::string personText(std::string_view stored);  // "Natural" on "N", else "Jurídica"
std::string yesNoText(std::string_view stored);   // "SI" on "S", else "NO"
// "Común", "Simplificado", "Grandes Contribuyenntes" on "C", "S", "G"; else the stored text.
std::string regimeText(std::string_view stored);

// The current row as the modify dialog shows it. The password is never read back: the form's
// password stays empty.
core::NewCompany loadCompany(const xbase::Table& HEMP);

// Under the current row's lock: NIT (as 10-character right-aligned text), name, telephone, fax,
// address, manager, domicile, activity, check digit, security, plan, print, person and regime;
// the password only when one was typed (an empty one keeps the stored password). Code, years,
// period, start date and the audit stamp stay. False, with nothing written, when the row is
// held by another station.
bool GRAMODEMP(xbase::Table& HEMP, const core::NewCompany& form);

}  // namespace qor::catalogs

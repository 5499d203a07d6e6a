#include "catalogs/companies.h"

#include "catalogs/catalog.h"
#include "core/password.h"
#include "core/text.h"
#include "platform/xtext.h"

namespace qor::catalogs {

using core::W;

namespace {

char first(std::string_view stored) {
  const std::string t = platform::LTrim(stored);
  return t.empty() ? ' ' : t.front();
}

}  // namespace

std::string personText(std::string_view stored) {
  return first(stored) == 'N' ? "Natural" : W("Jurídica");
}

std::string yesNoText(std::string_view stored) {
  return first(stored) == 'S' ? "SI" : "NO";
}

std::string regimeText(std::string_view stored) {
  switch (first(stored)) {
    case 'C':
      return W("Común");
    case 'S':
      return "Simplificado";
    case 'G':
      return "Grandes Contribuyenntes";
  }
  return platform::RTrim(stored);
}

core::NewCompany loadCompany(const xbase::Table& HEMP) {
  core::NewCompany c;
  c.QORECODI = HEMP.getString("QORECODI");
  c.QORENITC = std::int64_t(platform::Val(HEMP.getString("QORENITC")));
  c.QOREDIGI = HEMP.getString("QOREDIGI");
  c.QOREEMPR = HEMP.getString("QOREEMPR");
  c.QORETELE = HEMP.getString("QORETELE");
  c.QORETFAX = HEMP.getString("QORETFAX");
  c.QOREDIRE = HEMP.getString("QOREDIRE");
  c.QOREGERE = HEMP.getString("QOREGERE");
  c.QOREDOMI = HEMP.getString("QOREDOMI");
  c.QOREACTI = HEMP.getString("QOREACTI");
  c.QORESINO = yesNoText(HEMP.getString("QORESINO"));
  c.QOREPUCS = platform::RTrim(HEMP.getString("QOREPUCS"));
  c.QOREIMPR = yesNoText(HEMP.getString("QOREIMPR"));
  c.QOREPERS = personText(HEMP.getString("QOREPERS"));
  c.QOREREGI = regimeText(HEMP.getString("QOREREGI"));
  c.year = int(platform::Val(HEMP.getString("QOREANOS").substr(0, 4)));
  c.QORPERIO = int(HEMP.getInt("QORPERIO"));
  return c;
}

bool GRAMODEMP(xbase::Table& HEMP, const core::NewCompany& f) {
  if (HEMP.eof() || !HEMP.lockRecord()) return false;
  HEMP.refresh();
  HEMP.putString("QORENITC", platform::PadL(std::to_string(f.QORENITC), 10));
  const std::pair<const char*, const std::string*> texts[] = {
      {"QOREEMPR", &f.QOREEMPR}, {"QORETELE", &f.QORETELE}, {"QORETFAX", &f.QORETFAX},
      {"QOREDIRE", &f.QOREDIRE}, {"QOREGERE", &f.QOREGERE}, {"QOREDOMI", &f.QOREDOMI},
      {"QOREACTI", &f.QOREACTI}, {"QOREDIGI", &f.QOREDIGI}, {"QORESINO", &f.QORESINO},
      {"QOREPUCS", &f.QOREPUCS}, {"QOREIMPR", &f.QOREIMPR}, {"QOREPERS", &f.QOREPERS},
      {"QOREREGI", &f.QOREREGI}};
  for (const auto& [field, value] : texts) putCut(HEMP, field, *value);
  if (!core::normalizePassword(f.password).empty()) core::setCompanyPassword(HEMP, f.password);
  HEMP.commit();
  HEMP.unlockAll();
  return true;
}

}  // namespace qor::catalogs

#include "core/company_files.h"

#include <array>

#include "core/text.h"
#include "platform/paths.h"
#include "platform/xtext.h"

namespace qor::core {

std::string periodCode(int period) {
  if (period < 1 || period > 13) return {};
  return twoDigits(period);
}

bool validCompanyCode(std::string_view code) {
  if (code.size() != 2) return false;
  for (char c : code)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

std::string companyFolder(const TPUBLICA& Pub, std::string_view code) {
  return Pub.DirArcEmp + std::string(code);
}

std::string companyTable(std::string_view folder, std::string_view prefix, std::string_view code,
                         std::string_view yy, std::string_view mm) {
  std::string p(folder);
  p += '\\';
  p += prefix;
  p += code;
  p += yy;
  p += mm;
  return p;
}

bool buildPeriodPaths(TPUBLICA& Pub) {
  static constexpr std::array<const char*, 13> names = {
      "Ene", "Feb", "Mar", "Abr", "May", "Jun", "Jul", "Ago", "Sep", "Oct", "Nov", "Dic", "Cie"};
  std::string mes;
  const std::string first3 = Pub.MesNom.substr(0, 3);
  for (int i = 0; i < 13; ++i)
    if (first3 == names[i]) mes = periodCode(i + 1);
  const std::string ano = platform::AllTrim(Pub.AnoNom);
  if (mes.empty() || ano.size() != 4 || !validCompanyCode(Pub.CodEmp)) return false;
  for (char c : ano)
    if (c < '0' || c > '9') return false;

  Pub.Ano = ano.substr(2, 2);
  Pub.AnoA = std::to_string(std::stoi(ano) - 1);
  Pub.Perio = Pub.Ano + mes;
  Pub.Mes = mes;

  const std::string F = companyFolder(Pub, Pub.CodEmp);
  const std::string& E = Pub.CodEmp;
  const std::string& YY = Pub.Ano;
  Pub.HCLA = companyTable(F, "HA", E, YY, mes);
  Pub.HCLC = companyTable(F, "HB", E, YY, mes);
  Pub.HCPD = companyTable(F, "HC", E, YY);
  std::string* headers[10] = {&Pub.HCP1, &Pub.HCP2, &Pub.HCP3, &Pub.HCP4, &Pub.HCP5,
                              &Pub.HCP6, &Pub.HCP7, &Pub.HCP8, &Pub.HCP9, &Pub.HCP0};
  for (int g = 1; g <= 10; ++g) *headers[g - 1] = companyTable(F, "HC", E, YY, periodCode(g));
  Pub.HPAG = companyTable(F, "HD", E, YY);
  Pub.HCII = companyTable(F, "HE", E, YY);
  Pub.HCHE = companyTable(F, "HH", E, YY);
  Pub.HINI = companyTable(F, "HI", E, YY);
  Pub.HMAE = companyTable(F, "HM", E, YY);
  Pub.HMOV = companyTable(F, "HO", E, YY, mes);
  Pub.HCTO = companyTable(F, "HS", E, YY);
  Pub.HTER = companyTable(F, "HT", E, YY);
  Pub.HVRF = companyTable(F, "HV", E, YY);
  Pub.HTEM = Pub.DirTem + "\\HTEMPMOV";
  return true;
}

namespace {

std::vector<xbase::TagDef> plainTags(std::initializer_list<std::pair<const char*, const char*>> l) {
  std::vector<xbase::TagDef> tags;
  for (const auto& [name, key] : l) tags.push_back({name, key, "", false, false});
  return tags;
}

}  // namespace

std::vector<CompanyTable> companyTables(const TPUBLICA& Pub, const TINICIA& Bas,
                                        std::string_view code, std::string_view yy) {
  const std::string F = companyFolder(Pub, code);
  std::vector<CompanyTable> out;
  auto add = [&](const char* structure, const xbase::Structure& fields, std::string_view mm,
                 std::vector<xbase::TagDef> tags) {
    std::string prefix(structure, 2);
    out.push_back({structure, companyTable(F, prefix, code, yy, mm), &fields, std::move(tags)});
  };
  for (int p = 1; p <= 13; ++p) add("HA", Bas.HA, periodCode(p), {});
  for (int p = 1; p <= 13; ++p) add("HB", Bas.HB, periodCode(p), {});
  add("HC", Bas.HC, {}, plainTags({{"HCCOD", "HCCODIGO"}}));
  const xbase::Structure* headers[6] = {&Bas.HC01, &Bas.HC02, &Bas.HC03,
                                        &Bas.HC04, &Bas.HC05, &Bas.HC06};
  for (int g = 1; g <= 6; ++g) {
    const std::string name = "HC" + periodCode(g);
    out.push_back({name, companyTable(F, "HC", code, yy, periodCode(g)), headers[g - 1],
                   plainTags({{name.c_str(), "HCDCTO"}})});
  }
  // Files 07 to 10: one DC tag per document-number field, HCDC08 to HCDC45.
  const xbase::Structure* numbers[4] = {&Bas.HC07, &Bas.HC08, &Bas.HC09, &Bas.HC10};
  const int firstTagged[4] = {8, 16, 26, 36};
  const int lastTagged[4] = {15, 25, 35, 45};
  for (int i = 0; i < 4; ++i) {
    std::vector<xbase::TagDef> tags;
    for (int n = firstTagged[i]; n <= lastTagged[i]; ++n) {
      const std::string nn = twoDigits(n);
      tags.push_back({"DC" + nn, "HCDC" + nn, "", false, false});
    }
    const std::string g = periodCode(7 + i);
    out.push_back({"HC" + g, companyTable(F, "HC", code, yy, g), numbers[i], std::move(tags)});
  }
  add("HD", Bas.HD, {}, plainTags({{"HDCOD", "HDCODIG"}, {"HDNOM", "HDNOMBR"}}));
  add("HE", Bas.HE, {}, {});
  add("HH", Bas.HH, {}, plainTags({{"HGCOD", "HGHCOD1"}}));
  add("HI", Bas.HI, {},
      plainTags(
          {{"HICOM", "HOCOMPR"}, {"HICOD", "HOCODIGO"}, {"HIC31", "HOC31"}, {"HIOC3", "HOC3"}}));
  add("HM", Bas.HM, {},
      plainTags({{"HMCOD", "HMCODIGO"}, {"HMCLASES", "HMCLASES"}, {"HMB", "HMB"}}));
  for (int p = 1; p <= 13; ++p)
    add("HO", Bas.HO, periodCode(p),
        plainTags({{"HOCOM", "HOCOMPR"},
                   {"HOC31", "HOC31"},
                   {"HOOC3", "HOC3"},
                   {"HOCOD", "HOCODIGO"},
                   {"HOOFI", "LEFT(HOCODIGO,4)+HOCOMPR"}}));
  add("HS", Bas.HS, {}, plainTags({{"HSCOD", "HSCODIGO"}}));
  add("HT", Bas.HT, {},
      plainTags({{"HTCOD", "HTCODIGO"}, {"HTNOM", "HTNOMBRE"}, {"HTSIG", "HTSIGLAC"}}));
  add("HV", Bas.HV, {}, plainTags({{"HVMES", "HMES"}}));
  return out;
}

}  // namespace qor::core

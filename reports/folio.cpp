#include "reports/folio.h"

#include "core/fields.h"
#include "platform/xtext.h"
#include "reports/report_frame.h"
#include "reports/scratch.h"

namespace qor::reports {

void VERNUME(FolioChoice& choice) {
  const int book = choice.book >= 1 && choice.book <= 5 ? choice.book : 1;
  const BookDefaults& d = kBooks[book - 1];
  choice.last = d.last;
  choice.code = d.code;
  choice.name = d.name;
}

FolioPrep PROCOFI04(const std::filesystem::path& folder, core::TPUBLICA& Pub,
                    const FolioChoice& choice) {
  using core::fields::C;
  ScratchOpen set = createScratchTables(
      folder, {{"OFICIAL", Pub.QORb01, {{"HBCOD", "HMCODIGO", "", false, false}}},
               {"REPORTE",
                {C("HMCODIGO", 5), C("HMCUENTA", 35), C("HMSALDEB", 17), C("HMSALCRE", 17)},
                {}}});
  if (!set.ok()) return {std::nullopt, set.heldName};
  Pub.HBAL = "OFICIAL";
  FolioTables t{std::move(set.tables[0]), std::move(set.tables[1])};
  for (int n = choice.first; n <= choice.last; ++n) {
    if (!t.HREP->append()) break;
    t.HREP->putString("HMCODIGO", platform::Str(std::int64_t{n}, 5));
  }
  t.HREP->commit();
  t.HREP->goTop();
  return {std::move(t), {}};
}

std::string folioLine(const core::TPUBLICA& Pub, const FolioChoice& choice, int n) {
  return companyText(Pub) + " " + taxText(Pub) + " " + choice.name + "  " +
         platform::AllTrim(choice.code) + "-" + std::to_string(n);
}

std::string folioHeader(const core::TPUBLICA& Pub, const FolioChoice& choice, int n) {
  return companyText(Pub) + " " + taxText(Pub) + " " + choice.name +
         "Pag: " + platform::Str(std::int64_t{n}, 4);
}

}  // namespace qor::reports

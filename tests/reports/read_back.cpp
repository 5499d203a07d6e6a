#include "read_back.h"

#include <gtest/gtest.h>
#include <QPrintPreviewWidget>
#include <regex>
#include <sstream>

#include "core/auth.h"
#include "platform/paths.h"
#include "support/support.h"
#include "ui/report_preview.h"

namespace qortest {

std::string squeeze(const std::string& s) {
  return std::regex_replace(s, std::regex("[ \\t]+"), " ");
}

std::vector<std::string> xlsRows(const std::filesystem::path& xls) {
  const char* script =
      "import sys, xlrd\n"
      "s = xlrd.open_workbook(sys.argv[1], encoding_override='cp1252').sheet_by_index(0)\n"
      "for r in range(s.nrows):\n"
      "  print('|'.join(str(c.value) for c in s.row(r)).rstrip('|'))\n";
  auto r = run({"/usr/bin/python3", "-c", script, xls.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  std::vector<std::string> rows;
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

void headerValues(qor::core::Session& s) {
  s.Pub.NomEmp = "COMERCIAL ANDINA LTDA   ";
  s.Pub.NitEmp = "860001234";
  s.Pub.DigEmp = "5";
  s.Pub.Gfec = *xbase::Date::fromYmd(2026, 3, 31);
}

void refuseEntry(qor::core::Session& s, const char* CtrMenu) {
  s.Pub.CtrMenu = CtrMenu;
  xbase::OpenOptions o;
  auto HUSB = xbase::Table::openOrThrow(qor::platform::resolve(s.Pub.HUSB, ".DBF"), o);
  ASSERT_TRUE(HUSB->append());
  HUSB->putString("DMMENU", qor::core::permissionKey(s.Pub.CodUsu, s.Pub.CtrMenu));
  for (const char* f : {"DMAU01", "DM1CREA", "DM1MODI", "DM1BORR", "DM1IMPR", "DM1CAMB"})
    HUSB->putString(f, "N");
  HUSB->commit();
  HUSB->unlockAll();
}

std::function<void(qor::ui::PrinterReport&, qor::ui::ReportPrinter&, QWidget*)> pdfPreview(
    std::filesystem::path pdf, int* pages) {
  return [pdf, pages](qor::ui::PrinterReport& r, qor::ui::ReportPrinter& p, QWidget* parent) {
    p.setPdfFile(QString::fromStdString(pdf.string()));
    qor::ui::ReportPreview preview(r, p, parent);
    preview.open();
    if (pages) *pages = preview.pageCount();
    preview.findChild<QPrintPreviewWidget*>()->print();
    preview.close();
  };
}

}  // namespace qortest

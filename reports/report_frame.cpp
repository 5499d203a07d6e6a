#include "reports/report_frame.h"

#include <QWidget>
#include <system_error>

#include "core/auth.h"
#include "core/chart.h"
#include "core/helpers.h"
#include "core/text.h"
#include "output/trepdos.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/xtext.h"
#include "ui/printer_report.h"

namespace qor::reports {

namespace fs = std::filesystem;
using platform::fromCp1252;

AreaState::AreaState(xbase::Table* area) : area_(area) {
  if (!area_) return;
  order_ = area_->order();
  filter_ = area_->filter();
  recno_ = area_->recno();
  eof_ = area_->eof();
}

AreaState::~AreaState() {
  if (!area_) return;
  area_->setOrder(order_);
  if (filter_)
    area_->setFilter(filter_);
  else
    area_->clearFilter();
  if (eof_ || !area_->go(recno_)) {
    area_->goBottom();
    if (!area_->eof()) area_->skip();
  }
}

namespace {

void showIds(QWidget* dialog, std::initializer_list<int> ids, bool visible) {
  if (!dialog) return;
  for (int id : ids)
    if (auto* w = dialog->findChild<QWidget*>(QString::number(id))) w->setVisible(visible);
}

// Text comparisons of the range filters: a field longer than the bound is compared on as
// many characters as the bound has.
bool atLeast(const std::string& field, const std::string& bound) {
  return field.compare(0, bound.size(), bound) >= 0;
}
bool atMost(const std::string& field, const std::string& bound) {
  return field.compare(0, bound.size(), bound) <= 0;
}

struct RangeFilter {
  const char* selector;
  const char* field;
  const char* classField;  // rows whose class begins with "T" are left out; null: none
  int rightAligned = 0;    // keys right aligned in this width: the bounds are aligned alike
};
constexpr RangeFilter kRanges[] = {
    {"ImpAce", "QORACTCOD", nullptr},
    {"ImpPla", "HMCODIGO", "HMCLASES"},
    {"ImpTer", "HTCODIGO", nullptr, core::kNitWidth},
    {"ImpCos", "HSCODIGO", "HSCLASES"},
    {"ImpCiu", "QORCIUCOD", nullptr},
    {"ImpGru", "QORGRUCOD", nullptr},
    {"ImpPag", "HDCODIG", nullptr},
};

bool notThirdParty(const xbase::Table& t, const char* classField) {
  return t.getString(classField).substr(0, 1) != "T";
}

}  // namespace

void VERSALI(QWidget* dialog, int Rsal) {
  showIds(dialog, {755}, Rsal == 0 || Rsal == 1);
  showIds(dialog, {756}, Rsal == 2);
  showIds(dialog, {754, 705}, Rsal == 3 || Rsal == 4);
}

void RADIOFIL(QWidget* dialog, int RFIL) {
  if (RFIL != 1 && RFIL != 2) return;
  showIds(dialog, {753}, RFIL == 1);
  showIds(dialog, {703, 751, 704, 752}, RFIL == 2);
}

void FILTROS(core::TPUBLICA& Pub, xbase::Table& area, int RFIL, std::string& NOMORD) {
  if (Pub.Rordcod) {
    area.setOrder(1);
    NOMORD = "Codigo";
  } else {
    area.setOrder(area.tagCount() >= 2 ? 2 : 1);
    NOMORD = "Nombre";
  }
  Pub.FILTMENS = "Del " + Pub.Gini + " al " + Pub.Gfin + "<--->Orden: " + NOMORD;
  const RangeFilter* range = nullptr;
  for (const RangeFilter& r : kRanges)
    if (Pub.BtoImpr == r.selector) range = &r;

  if (RFIL == 1) {
    area.clearFilter();
    if (range && range->classField) {
      const char* cls = range->classField;
      area.setFilter([cls](const xbase::Table& t) { return notThirdParty(t, cls); });
    }
    area.goTop();
    Pub.FILTMENS = "Total<--->Orden: " + NOMORD;
    return;
  }
  if (RFIL != 2 || !range) return;
  std::string lower = Pub.Gini, upper = Pub.Gfin;
  if (const size_t w = static_cast<size_t>(range->rightAligned)) {
    // A NIT range "1" to "900" means numbers, not texts.
    lower = core::padLeft(core::trimBoth(lower), w);
    upper = core::padLeft(core::trimBoth(upper), w);
  }
  const char* field = range->field;
  const char* cls = range->classField;
  area.setFilter([=](const xbase::Table& t) {
    if (cls && !notThirdParty(t, cls)) return false;
    std::string value = t.getString(field);
    if (cls) value = value.substr(0, 10);
    return atLeast(value, lower) && atMost(value, upper);
  });
  area.goTop();
}

bool checkFileName(const core::TPUBLICA& Pub, ui::Messages& msgs) {
  // On disk the name is UTF-8, with its extension, within the platform's limit of one name.
  const std::size_t onDisk = fromCp1252(platform::AllTrim(Pub.GARC)).toUtf8().size() + 4;
  if (platform::isSafeComponent(Pub.GARC) && onDisk <= std::size_t(kFileNameWidth) + 4) return true;
  msgs.alert(QString::fromLatin1(kMsgBadFileName), fromCp1252(Pub.MINFOR));
  return false;
}

std::string outputProgramPath(const core::TPUBLICA& Pub, const std::string& extension) {
  return Pub.DirRep + "\\" + platform::AllTrim(Pub.GARC) + extension;
}

fs::path outputFile(const core::TPUBLICA& Pub, const std::string& extension) {
  return platform::resolve(Pub.DirRep + "\\" + platform::AllTrim(Pub.GARC), extension);
}

void IMPR01(ReportContext& ctx, xbase::Table* area, const RendererTable& renderers) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  if (Pub.GARC.empty() || Pub.GARC[0] == ' ') Pub.GARC = "INFORME ";
  const auto found = renderers.find(Pub.BtoImpr);
  if (found == renderers.end()) return;
  const Renderer& r = found->second;
  if ((Pub.Rsal == 3 || Pub.Rsal == 4) && !checkFileName(Pub, ctx.msgs)) return;

  AreaState keep(area);
  if (Pub.Rsal == 1 || Pub.Rsal == 3 || Pub.Rsal == 4) {
    if (area) area->goTop();
    if (r.win) r.win();
    std::error_code ec;
    fs::remove(ctx.currentFolder / "DBFXLS.DBF", ec);
  } else if (Pub.Rsal == 2) {
    if (area) area->goTop();
    if (r.dos) r.dos();
  }
}

QString mensarcText(const core::TPUBLICA& Pub) {
  const fs::path file = outputFile(Pub, Pub.Rsal == 4 ? ".xls" : ".TXT");
  const std::string crlf(core::kCRLF);
  return fromCp1252(std::string(20, ' ') + "! A T E N C I O N !" + std::string(12, ' ') + crlf +
                    core::W("El archivo fué generado con éxito, está ubicado en ") + crlf +
                    "la carpeta ") +
         QString::fromStdString(file.string()) +
         fromCp1252(crlf + "Abrir archivo si es (.TXT)=Editor de texto o (.XLS)=Excell");
}

void MENSARC(const core::TPUBLICA& Pub, ui::Messages& msgs) {
  msgs.info(mensarcText(Pub), fromCp1252(Pub.MINFOR));
}

void reportFileWritten(const core::TPUBLICA& Pub, ui::Messages& msgs, bool written,
                       const fs::path& file, const QString& why) {
  if (written) {
    MENSARC(Pub, msgs);
    return;
  }
  QString text = QStringLiteral("EL ARCHIVO NO FUE GENERADO: ") + QString::fromStdString(file);
  if (!why.isEmpty()) text += QStringLiteral("\r\n") + why;
  msgs.stop(text, fromCp1252(Pub.MINFOR));
}

std::string companyText(const core::TPUBLICA& Pub) {
  return platform::AllTrim(Pub.NomEmp);
}

std::string taxText(const core::TPUBLICA& Pub) {
  // Wide enough for the ten digits of the NIT field; the blanks before the number are dropped.
  return "Nit: " +
         platform::AllTrim(platform::Transform(platform::ValMoney(Pub.NitEmp), "9,999,999,999")) +
         "-" + Pub.DigEmp;
}

std::string periodText(const core::TPUBLICA& Pub) {
  return platform::Upper(Pub.MesNom) + " DE " + Pub.AnoNom;
}

void reportDate(core::TPUBLICA& Pub) {
  Pub.FHEHA = Pub.Gfec;
  core::FECHALET(Pub);
}

void showPrinterReport(ReportContext& ctx, ui::PrinterReport& report) {
  ui::ReportPrinter local;
  ui::ReportPrinter& printer = ctx.printer ? *ctx.printer : local;
  if (ctx.showPreview)
    ctx.showPreview(report, printer, ctx.parent);
  else
    report.preview(ctx.parent, printer);
}

}  // namespace qor::reports

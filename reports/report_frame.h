#pragma once
// Q32REP01: the frame every report runs through: the output choice and its controls
// (VERSALI, RADIOFIL), the order and range filter of a listing (FILTROS), the dispatcher
// IMPR01, the file-written message MENSARC and the texts of the page headers.
#include <QString>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/session.h"
#include "ui/messages.h"
#include "xbase/table.h"

class QWidget;

namespace qor::output {
class TextPreviewHost;
struct TextReportContext;
}  // namespace qor::output
namespace qor::ui {
class PrinterReport;
class ReportPrinter;
}  // namespace qor::ui

namespace qor::reports {

// What a report needs besides Pub and Bas.
struct ReportContext {
  ReportContext(core::Session& s, ui::Messages& m) : session(s), msgs(m) {}
  core::Session& session;
  ui::Messages& msgs;
  output::TextPreviewHost* textPreview = nullptr;  // where text-printer reports are shown
  ui::ReportPrinter* printer = nullptr;            // the printer of the printer set-up
  std::filesystem::path currentFolder = ".";       // the report scratch tables
  // Shows a printed report in the preview, from which the user prints it. Empty: the modal
  // preview of the printer report.
  std::function<void(ui::PrinterReport&, ui::ReportPrinter&, QWidget* parent)> showPreview;
  QWidget* parent = nullptr;  // the report's dialog
  // The index rebuild of the administration menu, offered when a table lacks the order a
  // report is built in. Empty: the box only says where to find it.
  std::function<void(core::Session&)> rebuildIndexes;
};

// The renderers of one report selector: `win` serves output choices 1, 3 and 4, `dos` choice 2.
struct Renderer {
  std::function<void()> win;
  std::function<void()> dos;
};
using RendererTable = std::map<std::string, Renderer, std::less<>>;

// The table of a calling window as it stood: printing puts it back (order, filter, row).
class AreaState {
 public:
  explicit AreaState(xbase::Table* area);
  ~AreaState();
  AreaState(const AreaState&) = delete;
  AreaState& operator=(const AreaState&) = delete;

 private:
  xbase::Table* area_;
  int order_ = 0;
  xbase::Filter filter_;
  std::uint32_t recno_ = 0;
  bool eof_ = false;
};

// VERSALI: the labels 755 (Pub:Siny), 756 (Pub:Smat), 754 (Pub:SArc) and the entry 705
// (Pub:GARC) of the open dialog, shown or hidden by the output choice.
void VERSALI(QWidget* dialog, int Rsal);
// RADIOFIL: 1 shows 753 and hides the range controls 703, 751, 704, 752; 2 the reverse.
void RADIOFIL(QWidget* dialog, int RFIL);

// FILTROS: order, range filter and Pub:FILTMENS on the calling window's table, by
// Pub:BtoImpr. `NOMORD` receives the order's name.
void FILTROS(core::TPUBLICA& Pub, xbase::Table& area, int RFIL, std::string& NOMORD);

// The file name typed is one plain name inside the report folder: false, after a box that
// says so, when it holds a folder separator, ":" or "..".
bool checkFileName(const core::TPUBLICA& Pub, ui::Messages& msgs);
inline constexpr const char* kMsgBadFileName =
    "EL NOMBRE DEL ARCHIVO NO ES VALIDO: ESCRIBA SOLO UN NOMBRE, SIN CARPETAS, SIN \":\" NI \"..\"";

// The longest name the file-name entry takes: the platform's limit for one file name, less the
// extension (".TXT", ".xls"). checkFileName also counts the bytes the name takes on disk.
inline constexpr int kFileNameWidth = 251;

// Pub:DirRep + "\" + Pub:GARC trimmed + extension (".TXT", ".xls"): the program path and the
// file it stands for.
std::string outputProgramPath(const core::TPUBLICA& Pub, const std::string& extension);
std::filesystem::path outputFile(const core::TPUBLICA& Pub, const std::string& extension);

// IMPR01: the renderer of Pub:BtoImpr for Pub:Rsal. `area` is the calling window's table,
// which goes to its first row for the renderer and is put back as it stood afterwards.
void IMPR01(ReportContext& ctx, xbase::Table* area, const RendererTable& renderers);

// MENSARC: the box that says a text or spreadsheet file was written; it names the real folder
// and the file with its extension (".xls" for Pub:Rsal 4, ".TXT" otherwise).
QString mensarcText(const core::TPUBLICA& Pub);
void MENSARC(const core::TPUBLICA& Pub, ui::Messages& msgs);
// After a file report: MENSARC when the file was written, else a box that says it was not.
void reportFileWritten(const core::TPUBLICA& Pub, ui::Messages& msgs, bool written,
                       const std::filesystem::path& file, const QString& why = {});

// Page-header texts (Windows-1252): the company trimmed, "Nit: 9,999,999,999-D" (no leading
// blanks), and the period "MARZO DE 2026". FECHALET has run when `dateText` is called: "Fecha
// Reporte: " + Pub:HEHA.
std::string companyText(const core::TPUBLICA& Pub);
std::string taxText(const core::TPUBLICA& Pub);
std::string periodText(const core::TPUBLICA& Pub);
// Pub:FHEHA := Pub:Gfec, then FECHALET.
void reportDate(core::TPUBLICA& Pub);

// Shows a printer report in the preview as the context says.
void showPrinterReport(ReportContext& ctx, ui::PrinterReport& report);

}  // namespace qor::reports

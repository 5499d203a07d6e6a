#pragma once
// The printer report with columns: header lines, title lines, column titles between rules,
// one or more lines per row, totals, fonts and margins in inches, page numbers. The rows are
// read once (Activate); the pages are then laid out once and drawn on the printer, in the
// preview, into a PDF file, or written as a text file, all from the same layout.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "xbase/money.h"

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

namespace qor::ui {

enum class RptAlign { Left, Center, Right };
enum class RptLine { None, Single, Double };

struct RptFont {
  QString family = QStringLiteral("Courier New");
  double size = 10;  // points; the negative heights of the reports mean the same size
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

// A header or title line: its text for the page being printed.
using RptText = std::function<QString(int nPage)>;
RptText fixedText(const QString& text);

// A cell value; amounts are shown with the column's picture and can be totalled.
using RptValue = std::variant<QString, xbase::Money>;

struct RptColumn {
  QStringList titles{};                           // title lines
  std::vector<std::function<RptValue()>> data{};  // one per line of the row
  std::optional<RptAlign> align{};                // default: amounts right, texts left
  QString picture{};                              // for amounts, e.g. "999,999,999,999.99"
  bool total = false;
  int font = 0;   // index into the report's fonts
  int width = 0;  // characters; 0 = from the titles, the picture and every value
};

// Where the printed report goes: the printer chosen in the printer set-up, or, on a machine
// without printers, a PDF file.
class ReportPrinter {
 public:
  ReportPrinter();
  ~ReportPrinter();
  ReportPrinter(const ReportPrinter&) = delete;
  ReportPrinter& operator=(const ReportPrinter&) = delete;

  static bool havePrinters();
  // The printer set-up dialog; false when cancelled.
  bool setup(QWidget* parent);
  // Where the pages go when there is no printer.
  void setPdfFile(const QString& path);
  QPrinter& printer() { return *printer_; }

 private:
  std::unique_ptr<QPrinter> printer_;
};

class PrinterReport {
 public:
  // Header lines come first on every page, then the title lines, then the column titles.
  PrinterReport(std::vector<RptText> titles, RptAlign titleAlign, std::vector<RptText> headers,
                RptAlign headerAlign, std::vector<RptFont> fonts = {RptFont()},
                QString caption = {});
  ~PrinterReport();

  void addColumn(RptColumn column);
  void endColumns() {}
  // Rules above and below the column titles.
  void setTitleLines(RptLine up, RptLine down) {
    titleUp_ = up;
    titleDown_ = down;
  }
  void setMargins(double left, double right, double top, double bottom);  // inches
  void setLeftMargin(double in) { margins_[0] = in; }
  void setRightMargin(double in) { margins_[1] = in; }
  void setTopMargin(double in) { margins_[2] = in; }
  void setBottomMargin(double in) { margins_[3] = in; }

  // Reads the rows while `cond` holds, `skip` moving to the next, and lays out the pages.
  void Activate(const std::function<bool()>& cond, const std::function<void()>& skip);

  int pageCount() const;
  int nPage() const { return nPage_; }  // the page being printed

  // The same pages as text: Windows-1252, lines ending in CR LF, a form feed between pages.
  // False when the file cannot be written.
  bool writeText(const QString& path) const;
  // Draws every page; false when the device could not be painted on.
  bool print(QPagedPaintDevice& device);
  bool toPdf(const QString& path);
  // The modal preview, from which the user prints to `printer`.
  void preview(QWidget* parent, ReportPrinter& printer);

  const QString& caption() const { return caption_; }

  struct Line;

 private:
  void layout();
  int reportWidth() const;
  int linesPerPage() const;

  std::vector<RptText> titles_, headers_;
  RptAlign titleAlign_, headerAlign_;
  std::vector<RptFont> fonts_;
  QString caption_;
  std::vector<RptColumn> columns_;
  RptLine titleUp_ = RptLine::Single;
  RptLine titleDown_ = RptLine::Single;
  double margins_[4] = {0.2, 0.2, 0.2, 0.2};
  std::vector<std::vector<std::vector<QString>>> rows_;  // row, column, line
  std::vector<xbase::Money> totals_;
  std::vector<int> widths_;
  std::vector<std::vector<Line>> pages_;
  int nPage_ = 0;
};

}  // namespace qor::ui

#include "ui/printer_report.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <cmath>

#include "platform/codepage.h"
#include "platform/xtext.h"
#include "ui/report_preview.h"

namespace qor::ui {

struct PrinterReport::Line {
  enum Kind { Text, Rule, DoubleRule, Cells } kind = Text;
  QString text;
  RptAlign align = RptAlign::Left;
  std::vector<QString> cells;  // one per column, fitted to its width
};

namespace {

constexpr double kPageWidthIn = 8.5;  // letter paper ("carta"), portrait
constexpr double kPageHeightIn = 11;
// The printers' usual margins (10 mm on every side): the report's own margins are measured
// inside them, so nothing is printed where a printer cannot reach.
constexpr double kPrinterMarginIn = 10.0 / 25.4;
constexpr double kLinePitch = 1.2;  // line height as a multiple of the font size

QString fit(const QString& text, int width, RptAlign align) {
  const QString t = text.left(width);
  const int room = width - static_cast<int>(t.size());
  switch (align) {
    case RptAlign::Right:
      return QString(room, ' ') + t;
    case RptAlign::Center:
      return QString(room / 2, ' ') + t + QString(room - room / 2, ' ');
    default:
      return t + QString(room, ' ');
  }
}

// A header or title line in the width of the report; left-aligned lines keep their length.
QString aligned(const QString& text, int width, RptAlign align) {
  return text.size() >= width || align == RptAlign::Left ? text : fit(text, width, align);
}

QFont qfont(const RptFont& f) {
  QFont q(f.family);
  q.setPointSizeF(std::abs(f.size));
  q.setBold(f.bold);
  q.setItalic(f.italic);
  q.setUnderline(f.underline);
  q.setStyleHint(QFont::TypeWriter);  // keep columns straight where Courier New is missing
  return q;
}

}  // namespace

RptText fixedText(const QString& text) {
  return [text](int) { return text; };
}

// ---- ReportPrinter

ReportPrinter::ReportPrinter() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  printer_->setPageSize(QPageSize(QPageSize::Letter));
  if (!havePrinters()) printer_->setOutputFormat(QPrinter::PdfFormat);
}

ReportPrinter::~ReportPrinter() = default;

bool ReportPrinter::havePrinters() {
  return !QPrinterInfo::availablePrinterNames().isEmpty();
}

bool ReportPrinter::setup(QWidget* parent) {
  QPrintDialog dialog(printer_.get(), parent);
  return dialog.exec() == QDialog::Accepted;
}

void ReportPrinter::setPdfFile(const QString& path) {
  if (printer_->outputFormat() == QPrinter::PdfFormat) printer_->setOutputFileName(path);
}

// ---- PrinterReport

PrinterReport::PrinterReport(std::vector<RptText> titles, RptAlign titleAlign,
                             std::vector<RptText> headers, RptAlign headerAlign,
                             std::vector<RptFont> fonts, QString caption)
    : titles_(std::move(titles)),
      headers_(std::move(headers)),
      titleAlign_(titleAlign),
      headerAlign_(headerAlign),
      fonts_(fonts.empty() ? std::vector<RptFont>{RptFont()} : std::move(fonts)),
      caption_(std::move(caption)) {}

PrinterReport::~PrinterReport() = default;

void PrinterReport::addColumn(RptColumn column) {
  if (column.font < 0 || column.font >= static_cast<int>(fonts_.size())) column.font = 0;
  if (!column.align) column.align = column.picture.isEmpty() ? RptAlign::Left : RptAlign::Right;
  columns_.push_back(std::move(column));
}

void PrinterReport::setMargins(double left, double right, double top, double bottom) {
  margins_[0] = left;
  margins_[1] = right;
  margins_[2] = top;
  margins_[3] = bottom;
}

void PrinterReport::Activate(const std::function<bool()>& cond, const std::function<void()>& skip) {
  rows_.clear();
  totals_.assign(columns_.size(), xbase::Money());
  while (cond && cond()) {
    std::vector<std::vector<QString>> row;
    for (size_t c = 0; c < columns_.size(); ++c) {
      const auto& col = columns_[c];
      std::vector<QString> lines;
      for (const auto& d : col.data) {
        const RptValue v = d ? d() : RptValue(QString());
        if (auto* m = std::get_if<xbase::Money>(&v)) {
          if (col.total) totals_[c] += *m;
          lines.push_back(platform::fromCp1252(
              col.picture.isEmpty() ? m->toString()
                                    : platform::Transform(*m, platform::toCp1252(col.picture))));
        } else {
          lines.push_back(std::get<QString>(v));
        }
      }
      row.push_back(std::move(lines));
    }
    rows_.push_back(std::move(row));
    if (skip) skip();
  }

  widths_.assign(columns_.size(), 0);
  for (size_t c = 0; c < columns_.size(); ++c) {
    const auto& col = columns_[c];
    if (col.width > 0) {
      widths_[c] = col.width;
      continue;
    }
    int w = static_cast<int>(col.picture.size());
    for (const auto& t : col.titles) w = std::max(w, static_cast<int>(t.size()));
    for (const auto& r : rows_) {
      for (const auto& l : r[c]) w = std::max(w, static_cast<int>(l.size()));
    }
    widths_[c] = w;
  }
  layout();
}

int PrinterReport::reportWidth() const {
  if (widths_.empty()) return 80;
  int w = static_cast<int>(widths_.size()) - 1;
  for (int x : widths_) w += x;
  return w;
}

int PrinterReport::linesPerPage() const {
  double size = 0;
  for (const auto& f : fonts_) size = std::max(size, std::abs(f.size));
  const double usable = (kPageHeightIn - 2 * kPrinterMarginIn - margins_[2] - margins_[3]) * 72.0;
  return std::max(1, static_cast<int>(usable / (size * kLinePitch)));
}

void PrinterReport::layout() {
  pages_.clear();
  const int perPage = linesPerPage();
  bool anyTotal = false;
  for (const auto& c : columns_) anyTotal = anyTotal || c.total;
  auto ruleOf = [](RptLine l) { return l == RptLine::Double ? Line::DoubleRule : Line::Rule; };
  auto cells = [&](auto&& text) {
    Line l{Line::Cells, {}, RptAlign::Left, {}};
    for (size_t c = 0; c < columns_.size(); ++c) {
      l.cells.push_back(fit(text(c), widths_[c], *columns_[c].align));
    }
    return l;
  };
  auto startPage = [&] {
    pages_.emplace_back();
    nPage_ = static_cast<int>(pages_.size());
    auto& p = pages_.back();
    for (const auto& h : headers_)
      p.push_back({Line::Text, h ? h(nPage_) : QString(), headerAlign_, {}});
    for (const auto& t : titles_)
      p.push_back({Line::Text, t ? t(nPage_) : QString(), titleAlign_, {}});
    if (titleUp_ != RptLine::None) p.push_back({ruleOf(titleUp_), {}, RptAlign::Left, {}});
    int titleLines = 0;
    for (const auto& c : columns_)
      titleLines = std::max(titleLines, static_cast<int>(c.titles.size()));
    for (int i = 0; i < titleLines; ++i) {
      p.push_back(cells([&](size_t c) {
        return i < columns_[c].titles.size() ? columns_[c].titles[i] : QString();
      }));
    }
    if (titleDown_ != RptLine::None) p.push_back({ruleOf(titleDown_), {}, RptAlign::Left, {}});
  };
  auto room = [&](int lines) {
    const auto& p = pages_.back();
    return static_cast<int>(p.size()) + lines <= perPage;
  };

  startPage();
  const size_t headerSize = pages_.back().size();
  for (const auto& r : rows_) {
    int height = 1;
    for (const auto& lines : r) height = std::max(height, static_cast<int>(lines.size()));
    if (!room(height) && pages_.back().size() > headerSize) startPage();
    for (int i = 0; i < height; ++i) {
      pages_.back().push_back(
          cells([&](size_t c) { return i < static_cast<int>(r[c].size()) ? r[c][i] : QString(); }));
    }
  }
  if (anyTotal) {
    if (!room(2) && pages_.back().size() > headerSize) startPage();
    pages_.back().push_back({Line::Rule, {}, RptAlign::Left, {}});
    pages_.back().push_back(cells([&](size_t c) {
      const auto& col = columns_[c];
      if (!col.total) return QString();
      return platform::fromCp1252(
          col.picture.isEmpty() ? totals_[c].toString()
                                : platform::Transform(totals_[c], platform::toCp1252(col.picture)));
    }));
  }
  nPage_ = 0;
}

int PrinterReport::pageCount() const {
  return static_cast<int>(pages_.size());
}

bool PrinterReport::writeText(const QString& path) const {
  const int w = reportWidth();
  std::string out;
  for (size_t p = 0; p < pages_.size(); ++p) {
    if (p > 0) out += "\x0C";
    for (const auto& l : pages_[p]) {
      QString text;
      switch (l.kind) {
        case Line::Text:
          text = aligned(l.text, w, l.align);
          break;
        case Line::Rule:
          text = QString(w, '-');
          break;
        case Line::DoubleRule:
          text = QString(w, '=');
          break;
        case Line::Cells: {
          QStringList parts(l.cells.begin(), l.cells.end());
          text = parts.join(' ');
          break;
        }
      }
      out += platform::toCp1252(text);
      out += "\r\n";
    }
  }
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const bool ok =
      f.write(out.data(), static_cast<qint64>(out.size())) == static_cast<qint64>(out.size());
  f.close();
  return ok && f.error() == QFileDevice::NoError;
}

bool PrinterReport::print(QPagedPaintDevice& device) {
  device.setPageLayout(
      QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                  QMarginsF(kPrinterMarginIn, kPrinterMarginIn, kPrinterMarginIn, kPrinterMarginIn),
                  QPageLayout::Inch));
  QPainter painter;
  if (!painter.begin(&device)) return false;
  const double dpiX = device.logicalDpiX(), dpiY = device.logicalDpiY();
  const double left = margins_[0] * dpiX, top = margins_[2] * dpiY;
  const double printable = (kPageWidthIn - 2 * kPrinterMarginIn - margins_[0] - margins_[1]) * dpiX;
  double size = 0;
  for (const auto& f : fonts_) size = std::max(size, std::abs(f.size));
  const double lineH = size * kLinePitch * dpiY / 72.0;

  std::vector<QFont> fonts;
  for (const auto& f : fonts_) fonts.push_back(qfont(f));
  const QFontMetricsF base(fonts[0], &device);
  const double charW = base.horizontalAdvance(QLatin1Char('0'));
  const double gridW = reportWidth() * charW;
  const double sx = gridW > printable ? printable / gridW : 1.0;  // wide reports are narrowed
  const double width = std::max(gridW, printable / sx);

  for (size_t p = 0; p < pages_.size(); ++p) {
    nPage_ = static_cast<int>(p) + 1;
    if (p > 0 && !static_cast<QPagedPaintDevice&>(device).newPage()) return false;
    painter.save();
    painter.translate(left, top);
    painter.scale(sx, 1);
    double y = 0;
    for (const auto& l : pages_[p]) {
      const double baseline = y + base.ascent();
      switch (l.kind) {
        case Line::Text: {
          painter.setFont(fonts[0]);
          const double tw = base.horizontalAdvance(l.text);
          double x = 0;
          if (l.align == RptAlign::Center) x = (width - tw) / 2;
          if (l.align == RptAlign::Right) x = width - tw;
          painter.drawText(QPointF(std::max(0.0, x), baseline), l.text);
          break;
        }
        case Line::Rule:
        case Line::DoubleRule: {
          const double mid = y + lineH / 2;
          if (l.kind == Line::Rule) {
            painter.drawLine(QPointF(0, mid), QPointF(gridW, mid));
          } else {
            painter.drawLine(QPointF(0, mid - lineH / 8), QPointF(gridW, mid - lineH / 8));
            painter.drawLine(QPointF(0, mid + lineH / 8), QPointF(gridW, mid + lineH / 8));
          }
          break;
        }
        case Line::Cells: {
          double x = 0;
          for (size_t c = 0; c < l.cells.size(); ++c) {
            painter.setFont(fonts[static_cast<size_t>(columns_[c].font)]);
            painter.drawText(QPointF(x, baseline), l.cells[c]);
            x += (widths_[c] + 1) * charW;
          }
          break;
        }
      }
      y += lineH;
    }
    painter.restore();
  }
  nPage_ = 0;
  return painter.end();
}

bool PrinterReport::toPdf(const QString& path) {
  QPdfWriter pdf(path);
  pdf.setResolution(300);
  pdf.setTitle(caption_);
  return print(pdf) && QFile::exists(path);
}

void PrinterReport::preview(QWidget* parent, ReportPrinter& printer) {
  ReportPreview dialog(*this, printer, parent);
  dialog.exec();
}

}  // namespace qor::ui

#include "output/trepdos.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "output/tdosprn.h"
#include "output/text_pages.h"
#include "output/text_preview.h"
#include "platform/xtext.h"

namespace qor::output {

namespace {

int alignOf(const std::string& a) {
  return a == "LEFT" ? 0 : a == "RIGHT" ? 1 : 2;
}

// Cut to the width, then padded by the alignment (0 none, 1 right, 2 centred, 3 left).
std::string fit(const std::string& text, int width, int align) {
  std::string t = text.substr(0, static_cast<size_t>(width));
  const size_t room = static_cast<size_t>(width) - t.size();
  switch (align) {
    case 1:
      return std::string(room, ' ') + t;
    case 2:
      return std::string(room / 2, ' ') + t + std::string(room - room / 2, ' ');
    case 3:
      return t + std::string(room, ' ');
    default:
      return t;
  }
}

std::string format(const RepValue& v, const std::string& picture) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* m = std::get_if<xbase::Money>(&v)) {
    return picture.empty() ? m->toString() : platform::Transform(*m, picture);
  }
  if (auto* d = std::get_if<double>(&v)) {
    return picture.empty() ? platform::Str(*d) : platform::Transform(*d, picture);
  }
  const auto i = std::get<std::int64_t>(v);
  return picture.empty() ? platform::Str(i) : platform::Transform(i, picture);
}

}  // namespace

TRepDos::TRepDos(TextReportContext context, std::vector<TextBlock> header,
                 std::vector<TextBlock> footer, bool preview, bool condensed, std::string port,
                 std::string /*cFile: accepted, not kept*/, QString caption,
                 const std::string& headAlign, const std::string& footAlign,
                 std::function<bool()> whileBlock, std::function<bool()> forBlock)
    : nHa(alignOf(headAlign)),
      nFa(alignOf(footAlign)),
      lPreview(preview),
      lCondensed(condensed),
      aHeader(std::move(header)),
      aFooter(std::move(footer)),
      cPort(std::move(port)),
      cCaption(std::move(caption)),
      bWhile(std::move(whileBlock)),
      bFor(forBlock ? std::move(forBlock) : [] { return true; }),
      ctx_(std::move(context)) {}

bool TRepDos::RptDosAddCol(std::vector<TextBlock> aTitle,
                           std::vector<std::function<RepValue()>> aData, int nWidth,
                           TextBlock bPicture, bool lTotal, const std::string& cAlign) {
  if (nCols >= kMaxColumns) {
    showAlert(ctx_.alert, QStringLiteral("EL REPORTE ADMITE %1 COLUMNAS").arg(kMaxColumns));
    return false;
  }
  ++nCols;
  if (aTitle.empty()) {
    const std::string t = "Column" + platform::PadL(std::to_string(nCols), 2);
    aTitle.push_back([t] { return t; });
  }
  aColumns.push_back(
      {std::move(aTitle), std::move(aData), nWidth, std::move(bPicture), lTotal, alignOf(cAlign)});
  return true;
}

void TRepDos::line(int row, const std::string& text) {
  const std::string t = fit(text, width(), 2);
  if (lCondensed) {
    oPrn_->SayCmp(row, 0, t);
  } else {
    oPrn_->Say(row, 0, t);
  }
}

void TRepDos::Header() {
  ++nPage;
  if (ctx_.Pagina) *ctx_.Pagina = nPage;
  std::vector<std::string> texts;
  for (const auto& h : aHeader) texts.push_back(h ? h() : std::string());
  const int n = static_cast<int>(texts.size());
  for (int i = 0; i < n; ++i) {
    const std::string t = fit(texts[i], width(), nHa);
    if (lCondensed) {
      oPrn_->SayCmp(i + 1, 0, t);
    } else {
      oPrn_->Say(i + 1, 0, t);
    }
  }
  std::string dashes, titles;
  for (const auto& c : aColumns) {
    dashes += std::string(static_cast<size_t>(std::max(c.nWidth, 0)), '-') + " ";
    const std::string title = c.aTitle.empty() || !c.aTitle[0] ? "" : c.aTitle[0]();
    titles += fit(title, c.nWidth, c.nAlign == 0 ? 3 : c.nAlign) + " ";
  }
  line(n + 1, dashes);
  line(n + 2, titles);
  line(n + 3, dashes);
  nLin = n + 4;
}

void TRepDos::Say(const std::string& cText) {
  line(nLin, cText);
  ++nLin;
}

std::string TRepDos::rowText() const {
  std::string text;
  for (const auto& c : aColumns) {
    std::string v;
    if (!c.aData.empty() && c.aData[0]) v = format(c.aData[0](), c.bPicture ? c.bPicture() : "");
    text += v.substr(0, static_cast<size_t>(std::max(c.nWidth, 0))) + " ";
  }
  return text;
}

bool TRepDos::Activate(const std::function<void()>& bEnd) {
  if (bWhile && !bSkip) throw std::logic_error("TRepDos: rows without a skip (see overTable)");
  if (lPreview && !ctx_.preview) throw std::logic_error("TRepDos: a preview without its host");
  std::filesystem::path file;
  // The temporary text goes whatever happens while the rows are read.
  struct Erase {
    const std::filesystem::path& f;
    ~Erase() {
      std::error_code ec;
      if (!f.empty()) std::filesystem::remove(f, ec);
    }
  } erase{file};
  if (lPreview) {
    try {
      cFileTxt = RCREATXT(ctx_.folder);
    } catch (const std::system_error& e) {
      showAlert(ctx_.alert, QStringLiteral("NO SE PUDO CREAR EL ARCHIVO TEMPORAL DEL REPORTE: %1")
                                .arg(QString::fromLocal8Bit(e.what())));
      return false;
    }
    file = ctx_.folder / cFileTxt;
  }
  TDosPrn printer(lPreview ? file.string() : cPort, ctx_.TdosTopMar);
  oPrn_ = &printer;
  printer.StartPage();
  Header();
  bool more = bWhile && bWhile();
  while (more) {
    line(nLin, rowText());
    ++nLin;
    bSkip();
    more = bWhile();
    // A page breaks only when another row follows it.
    if (more && nLin > ctx_.Tdoslineas) {
      printer.EndPage();
      printer.StartPage();
      Header();
    }
  }
  if (bEnd) bEnd();
  printer.EndPage();
  printer.End();
  oPrn_ = nullptr;

  bool ok = !printer.failed();
  if (!ok) showAlert(ctx_.alert, printer.failureText());
  if (lPreview && ok) ok = ctx_.preview->MPREVIEW(file.string(), cCaption);
  return ok;
}

}  // namespace qor::output

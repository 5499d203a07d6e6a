#include "output/txls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/system_error.h"

namespace qor::output {

namespace {

// What the fields of the format hold.
constexpr int kMaxRows = 65536;  // 2-byte row number
constexpr int kMaxCols = 256;    // 1-byte column of COLWIDTH
constexpr int kMaxFonts = 4;     // 2 bits of the attribute byte
constexpr int kMaxFormats = 64;  // 6 bits of the attribute byte
constexpr int kMaxLabel = 255;   // 1-byte length
constexpr int kMaxNote = 2048;   // longest note one record carries

void put16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

std::int64_t roundHalfAway(double v) {
  return static_cast<std::int64_t>(std::llround(v));
}

}  // namespace

std::vector<XlsFont> TXls::defaultFonts() {
  return {{"Arial", 10, false, false, false, false},
          {"Arial", 10, true, false, false, false},
          {"Arial", 10, true, true, false, false},
          {"Arial", 10, false, false, true, false}};
}

bool TXls::ISINTEGER(double n) {
  return n >= 0 && n <= 65535 && std::floor(n) == n;
}

std::unique_ptr<TXls> TXls::New(const std::string& cName, const std::vector<std::string>& aPictures,
                                bool lCell, const std::vector<XlsFont>& aFonts, Alert alert) {
  if (cName.empty()) {
    showAlert(alert, QStringLiteral("Debe Asignar un numero al archivo a generar"));
    return nullptr;
  }
  if (aFonts.size() > kMaxFonts || aPictures.size() + 1 > kMaxFormats) {
    showAlert(alert, QStringLiteral("LA HOJA DE CALCULO ADMITE %1 FUENTES Y %2 FORMATOS")
                         .arg(kMaxFonts)
                         .arg(kMaxFormats - 1));
    return nullptr;
  }
  for (const auto& f : aFonts) {
    if (f.name.size() > 255 || f.size <= 0 || f.size * 20 > 0xFFFF) {
      showAlert(alert, QStringLiteral("FUENTE NO ADMITIDA EN LA HOJA DE CALCULO"));
      return nullptr;
    }
  }
  for (const auto& p : aPictures) {
    if (p.size() > 255) {
      showAlert(alert, QStringLiteral("FORMATO NO ADMITIDO EN LA HOJA DE CALCULO"));
      return nullptr;
    }
  }

  std::unique_ptr<TXls> x(new TXls());
  x->cName = cName;
  x->lCell = lCell;
  x->alert_ = std::move(alert);
  x->fonts_ = static_cast<int>(aFonts.size());
  x->formats_ = aPictures.empty() ? 0 : static_cast<int>(aPictures.size()) + 1;
  x->fd_ = ::open(cName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (x->fd_ < 0) {
    x->LastError = errno;
    return x;
  }
  x->hFile = x->fd_;

  x->record(0x0009, std::string("\x05\x00\x10\x00", 4));
  x->record(0x000D, std::string("\x00\x00", 2));
  x->record(0x000C, std::string("\x01\x00", 2));
  if (!aPictures.empty()) {
    x->record(0x0040, std::string("\x00\x00", 2));
    x->record(0x001F, std::string("\x01\x00", 2));
    std::vector<std::string> formats{"General"};
    formats.insert(formats.end(), aPictures.begin(), aPictures.end());
    for (const auto& f : formats) {
      std::string d(1, static_cast<char>(f.size()));
      x->record(0x001E, d + f);
    }
  }
  for (const auto& f : aFonts) {
    std::string d;
    put16(d, static_cast<unsigned>(roundHalfAway(f.size * 20)));
    d.push_back(static_cast<char>((f.bold ? 0x01 : 0) | (f.italic ? 0x02 : 0) |
                                  (f.underline ? 0x04 : 0) | (f.strikeOut ? 0x08 : 0)));
    d.push_back('\0');
    d.push_back(static_cast<char>(f.name.size()));
    x->record(0x0031, d + f.name);
  }
  return x;
}

TXls::~TXls() {
  if (fd_ >= 0) ::close(fd_);
}

void TXls::Write(const std::string& cBytes) {
  if (fd_ < 0) return;
  const char* p = cBytes.data();
  size_t left = cBytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (LastError == 0) LastError = n < 0 ? errno : EIO;
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void TXls::record(std::uint16_t type, const std::string& data) {
  std::string r;
  put16(r, type);
  put16(r, static_cast<unsigned>(data.size()));
  Write(r + data);
}

void TXls::setposa(std::string& out, int nRow, int nCol) {
  put16(out, static_cast<unsigned>(nRow - 1));
  put16(out, static_cast<unsigned>(nCol - 1));
}

void TXls::SetStyle(std::string& out, bool lBorder, bool lShaded, int nFormat, int nAlign,
                    int nFont) {
  out.push_back('\0');
  out.push_back(static_cast<char>(nFont * 64 + nFormat));
  out.push_back(static_cast<char>((lShaded ? 0x80 : 0) + (lBorder ? 0x78 : 0) + nAlign));
}

bool TXls::refuse(const QString& why) {
  if (!refused_) {
    refused_ = true;
    refusal_ = why;
    showAlert(alert_, why);
  }
  return false;
}

bool TXls::checkCell(int nRow, int nCol) {
  if (nRow < 1 || nRow > kMaxRows || nCol < 1 || nCol > kMaxCols) {
    return refuse(QStringLiteral("LA HOJA DE CALCULO ADMITE %1 FILAS Y %2 COLUMNAS")
                      .arg(kMaxRows)
                      .arg(kMaxCols));
  }
  return true;
}

void TXls::Say(int nRow, int nCol, const XlsValue& xValue, std::optional<bool> lBorder,
               bool lShaded, int nFormat, int nAlign, int nFont) {
  if (!checkCell(nRow, nCol)) return;
  if (nFont < 0 || nFont >= fonts_ || nFormat < 0 || nFormat >= std::max(formats_, 1) ||
      nAlign < 0 || nAlign > 7) {
    refuse(QStringLiteral("FUENTE O FORMATO NO DEFINIDO EN LA HOJA DE CALCULO"));
    return;
  }
  const bool border = lBorder.value_or(lCell);
  auto head = [&] {
    std::string d;
    setposa(d, nRow, nCol);
    SetStyle(d, border, lShaded, nFormat, nAlign, nFont);
    return d;
  };
  auto number = [&](double v) {
    std::string d = head();
    if (ISINTEGER(v)) {
      put16(d, static_cast<unsigned>(v));
      record(0x0002, d);
    } else {
      unsigned char b[8];
      std::memcpy(b, &v, 8);  // IEEE 754, little-endian on every machine we build for
      d.append(reinterpret_cast<const char*>(b), 8);
      record(0x0003, d);
    }
  };
  auto label = [&](std::string_view text) {
    if (text.size() > kMaxLabel) text = text.substr(0, kMaxLabel);
    std::string d = head();
    d.push_back(static_cast<char>(text.size()));
    d.append(text);
    record(0x0004, d);
  };

  if (auto* s = std::get_if<std::string>(&xValue)) {
    label(*s);
  } else if (auto* d = std::get_if<double>(&xValue)) {
    number(*d);
  } else if (auto* i = std::get_if<std::int64_t>(&xValue)) {
    number(static_cast<double>(*i));
  } else if (auto* m = std::get_if<xbase::Money>(&xValue)) {
    number(static_cast<double>(m->cents()) / 100.0);
  } else if (auto* dt = std::get_if<xbase::Date>(&xValue)) {
    label(dt->toText());
  } else if (auto* b = std::get_if<bool>(&xValue)) {
    std::string r = head();
    r.push_back(*b ? '\x01' : '\x00');
    r.push_back('\0');
    record(0x0005, r);
  }
}

void TXls::Notes(int nRow, int nCol, std::string_view cText) {
  if (!checkCell(nRow, nCol)) return;
  if (cText.size() > kMaxNote) {
    refuse(QStringLiteral("LA NOTA EXCEDE %1 CARACTERES").arg(kMaxNote));
    return;
  }
  std::string d;
  setposa(d, nRow, nCol);
  put16(d, static_cast<unsigned>(cText.size()));
  d.append(cText);
  record(0x001C, d);
}

void TXls::Height(int nRow, std::optional<double> nHeight) {
  if (!nHeight) return;
  if (!checkCell(nRow, 1)) return;
  const auto twips = roundHalfAway(*nHeight * 20);
  if (twips < 0 || twips > 0x7FFF) {
    refuse(QStringLiteral("ALTO DE FILA NO ADMITIDO EN LA HOJA DE CALCULO"));
    return;
  }
  std::string d;
  put16(d, static_cast<unsigned>(nRow - 1));
  d.append(4, '\0');
  put16(d, static_cast<unsigned>(twips));
  d.append(8, '\0');
  record(0x0008, d);
}

void TXls::colWidth(int nFrom, int nTo, double nWidth) {
  if (!checkCell(1, nFrom) || !checkCell(1, nTo)) return;
  const auto w = roundHalfAway((nWidth + 0.72) * 256);
  if (nFrom > nTo || w < 0 || w > 0xFFFF) {
    refuse(QStringLiteral("ANCHO DE COLUMNA NO ADMITIDO EN LA HOJA DE CALCULO"));
    return;
  }
  std::string d;
  d.push_back(static_cast<char>(nFrom - 1));
  d.push_back(static_cast<char>(nTo - 1));
  put16(d, static_cast<unsigned>(w));
  record(0x0024, d);
}

void TXls::Width(int nCol, std::optional<double> nWidth) {
  if (nWidth) colWidth(nCol, nCol, *nWidth);
}

void TXls::WidthTo(int nFrom, int nTo, std::optional<double> nWidth) {
  if (nWidth) colWidth(nFrom, nTo, *nWidth);
}

int TXls::Array(const std::vector<std::vector<XlsValue>>& aData,
                const std::vector<XlsValue>& aHeader, const std::string& cTitle, bool lAutoWidth,
                int nRow) {
  if (!cTitle.empty()) Say(++nRow, 1, cTitle);
  if (!aHeader.empty()) {
    ++nRow;
    for (size_t i = 0; i < aHeader.size(); ++i) Say(nRow, static_cast<int>(i) + 1, aHeader[i]);
  }
  bool first = true;
  for (const auto& row : aData) {
    ++nRow;
    for (size_t i = 0; i < row.size(); ++i) {
      const int col = static_cast<int>(i) + 1;
      Say(nRow, col, row[i]);
      if (lAutoWidth && first) {
        double len = 10;  // dates, logicals and the default text form of a number
        if (auto* s = std::get_if<std::string>(&row[i])) len = static_cast<double>(s->size());
        Width(col, 1.2 * len);
      }
    }
    first = false;
  }
  return nRow;
}

bool TXls::End() {
  if (fd_ >= 0) {
    record(0x001B, std::string("\x00\x00", 2));
    record(0x001A, std::string("\x00\x00", 2));
    record(0x0012, std::string("\x00\x00", 2));
    record(0x000A, std::string());
    if (::close(fd_) != 0 && LastError == 0) LastError = errno;
    fd_ = -1;
  }
  hFile = 0;
  return ok();
}

QString TXls::failureText() const {
  if (refused_)
    return QStringLiteral("EL ARCHIVO %1 QUEDO INCOMPLETO: %2")
        .arg(QString::fromLocal8Bit(cName.c_str()), refusal_);
  if (LastError != 0) {
    return QStringLiteral("NO SE PUDO GRABAR EL ARCHIVO %1: %2")
        .arg(QString::fromLocal8Bit(cName.c_str()), platform::systemErrorText(LastError));
  }
  return {};
}

}  // namespace qor::output

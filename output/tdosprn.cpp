#include "output/tdosprn.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/codepage.h"
#include "platform/system_error.h"
#include "platform/xtext.h"

namespace qor::output {

TDosPrn::TDosPrn(std::string_view port, int topMargin) : nTopMargin(topMargin) {
  // Only the file name is upper-cased: the folders of a path keep their case.
  const auto slash = port.find_last_of('/');
  const std::string folder(slash == std::string_view::npos ? "" : port.substr(0, slash + 1));
  std::string name =
      platform::Upper(slash == std::string_view::npos ? port : port.substr(slash + 1));
  if (name.find('.') == std::string::npos) name += ".PRN";
  cPort = folder + name;
  // A reserved device name keeps its meaning whatever extension follows it.
  isPort_ = folder.empty() && name.substr(0, name.find('.')) == "LPT1";
  note(isPort_ ? sink_.openPort() : sink_.openFile(cPort));
}

TDosPrn::~TDosPrn() {
  if (!ended_) End();
}

void TDosPrn::note(int err) {
  LastError = err;
  if (err != 0 && firstError_ == 0) firstError_ = err;
}

std::string TDosPrn::convert(std::string_view text, bool ansiToOem) const {
  return ansiToOem ? platform::cp1252ToCp850(text) : std::string(text);
}

void TDosPrn::Command(std::initializer_list<std::string_view> codes) {
  std::string joined;
  for (auto c : codes) {
    if (!joined.empty()) joined += ',';
    joined += c;
  }
  size_t start = 0;
  while (start <= joined.size()) {
    size_t comma = joined.find(',', start);
    if (comma == std::string::npos) comma = joined.size();
    const std::string piece = joined.substr(start, comma - start);
    if (piece.empty()) break;
    cBuffer.push_back(static_cast<char>(std::atoi(piece.c_str()) & 0xFF));
    start = comma + 1;
  }
}

void TDosPrn::NewLine() {
  cBuffer += "\r\n";
  ++nRow;
  nCol = 0;
}

void TDosPrn::Write(std::string_view cText, bool ansiToOem) {
  cBuffer += convert(cText, ansiToOem);
  nCol += static_cast<int>(cText.size());
}

void TDosPrn::SetCoors(int row, int col) {
  row += nTopMargin;
  col += nLeftMargin;
  if (nRow > row || (nRow == row && nCol > col)) {
    EndPage();
    StartPage();
  }
  while (nRow < row) NewLine();
  if (col > nCol) Write(std::string(static_cast<size_t>(col - nCol), ' '));
}

void TDosPrn::Say(int row, int col, std::string_view cText, std::optional<bool> ansiToOem) {
  SetCoors(row, col);
  cBuffer.push_back('\x12');
  Write(cText, ansiToOem.value_or(lAnsiToOem));
}

void TDosPrn::SayCmp(int row, int col, std::string_view cText, std::optional<bool> ansiToOem) {
  SetCoors(row, col);
  cBuffer.push_back('\x0F');
  cBuffer += convert(cText, ansiToOem.value_or(lAnsiToOem));
  nCol += static_cast<int>(static_cast<double>(cText.size()) / 1.7 + 0.5);
  cBuffer.push_back('\x12');
}

void TDosPrn::EndPage() {
  Command(cFormFeed);
  note(sink_.isOpen() ? sink_.write(cBuffer) : (firstError_ ? firstError_ : EBADF));
  cBuffer.clear();
  nRow = 0;
  nCol = 0;
}

void TDosPrn::End() {
  if (ended_) return;
  ended_ = true;
  if (nRow + nCol != 0) EndPage();
  const int err = sink_.close();
  LastError = err;
  if (err != 0 && firstError_ == 0) firstError_ = err;
}

QString TDosPrn::failureText() const {
  if (!failed()) return {};
  const QString where =
      isPort_
          ? QStringLiteral("LA IMPRESORA (%1)").arg(QString::fromLocal8Bit(sink_.target().c_str()))
          : QStringLiteral("EL ARCHIVO %1").arg(QString::fromLocal8Bit(cPort.c_str()));
  return QStringLiteral("NO SE PUDO IMPRIMIR EN %1: %2")
      .arg(where, platform::systemErrorText(firstError_));
}

}  // namespace qor::output

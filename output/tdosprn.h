#pragma once
// TDosPrn: the print stream of a dot-matrix printer in text mode. One page is built in memory
// and written whole by EndPage; rows and columns only move forward, so asking for an earlier
// position starts a new page.
//
// Texts come in Windows-1252 and enter the stream in CP850 (the printer's page), converted
// here and nowhere else. The name "LPT1" (any case, any extension) is the printer port of the
// setting QORDENAN_LPT1 (printer_port.h); any other name is a file.
#include <QString>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "output/printer_port.h"

namespace qor::output {

class TDosPrn {
 public:
  // nTopMargin is Pub:TdosTopMar when the job starts.
  explicit TDosPrn(std::string_view cPort = "LPT1", int nTopMargin = 0);
  ~TDosPrn();  // an object not ended is ended
  TDosPrn(const TDosPrn&) = delete;
  TDosPrn& operator=(const TDosPrn&) = delete;

  void End();
  void StartPage() {}
  void EndPage();
  // Decimal byte lists such as "15" or "27,64"; the first empty piece ends the list.
  void Command(std::initializer_list<std::string_view> codes);
  void Command(std::string_view code) { Command({code}); }
  void SetCoors(int nRow, int nCol);
  void NewLine();
  void Write(std::string_view cText, bool lAnsiToOem = true);
  void Say(int nRow, int nCol, std::string_view cText, std::optional<bool> lAnsiToOem = {});
  void SayCmp(int nRow, int nCol, std::string_view cText, std::optional<bool> lAnsiToOem = {});

  // True when any create, write or close of the job failed (LastError only keeps the last
  // operation's code); the caller tells the user with failureText().
  bool failed() const { return firstError_ != 0; }
  QString failureText() const;
  bool isPort() const { return isPort_; }

  // Members as the system names them.
  int LastError = 0;
  std::string cPort;
  std::string cCompress = "15";
  std::string cNormal = "18";
  std::string cFormFeed = "12";
  std::string cBuffer;
  int nRow = 0;
  int nCol = 0;
  int nLeftMargin = 0;
  int nTopMargin = 0;
  bool lAnsiToOem = true;

 private:
  void note(int err);
  std::string convert(std::string_view text, bool ansiToOem) const;

  PrintSink sink_;
  bool isPort_ = false;
  bool ended_ = false;
  int firstError_ = 0;
};

}  // namespace qor::output

#pragma once
// TXls: a worksheet file in the BIFF2 format, written record by record as the cells come.
// Nothing is kept in memory and nothing is read back; the file is valid after End().
//
// Texts are Windows-1252 bytes and go into the file unchanged. Rows and columns count from 1
// as the callers do; the file counts from 0.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "output/alert.h"
#include "xbase/date.h"
#include "xbase/money.h"

namespace xbase {
class Table;
}

namespace qor::output {

struct XlsFont {
  std::string name;  // Windows-1252
  double size = 10;  // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
};

// A cell value. Anything else the system might hand over (a blank value) writes nothing.
using XlsValue = std::variant<std::monostate, std::string, double, std::int64_t, xbase::Money,
                              xbase::Date, bool>;

class TXls {
 public:
  // Arial 10 plain, bold, bold italic, underlined: font indexes 0 to 3.
  static std::vector<XlsFont> defaultFonts();

  // Creates the file (truncating an existing one) and writes the header records. An empty
  // name is refused with the alert "Debe Asignar un numero al archivo a generar" and gives
  // nullptr; so do more pictures or fonts than the format can index. A file that cannot be
  // created gives an object that is not ok(): the caller reports failureText().
  static std::unique_ptr<TXls> New(const std::string& cName,
                                   const std::vector<std::string>& aPictures = {},
                                   bool lCell = false,
                                   const std::vector<XlsFont>& aFonts = defaultFonts(),
                                   Alert alert = {});
  ~TXls();
  TXls(const TXls&) = delete;
  TXls& operator=(const TXls&) = delete;

  // lBorder defaults to lCell. A cell outside the sheet, or a font or format the file does
  // not hold, is refused: nothing is written, the first refusal is shown as an alert, and
  // End() then reports the file as incomplete.
  void Say(int nRow, int nCol, const XlsValue& xValue, std::optional<bool> lBorder = {},
           bool lShaded = false, int nFormat = 0, int nAlign = 1, int nFont = 0);
  void Notes(int nRow, int nCol, std::string_view cText);
  void Height(int nRow, std::optional<double> nHeight);
  void Width(int nCol, std::optional<double> nWidth);  // in characters, fractions allowed
  void WidthTo(int nFrom, int nTo, std::optional<double> nWidth);
  // Every row of `area` from its first, one cell per field; returns the last row used.
  int WBrowse(xbase::Table& area, const std::string& cTitle = "", bool lHeader = true,
              int nRow = 0);
  int Array(const std::vector<std::vector<XlsValue>>& aData, const std::vector<XlsValue>& aHeader,
            const std::string& cTitle = "", bool lAutoWidth = false, int nRow = 0);

  // Writes the closing records and closes the file. True when the whole file was written:
  // created, every write done and no cell refused.
  bool End();

  bool ok() const { return LastError == 0 && !refused_; }
  // The text the caller shows when the file is not ok().
  QString failureText() const;

  static bool ISINTEGER(double n);

  // Members as the system names them.
  std::string cName;
  int hFile = 0;  // 0 after End (and when the file could not be created)
  bool lCell = false;
  int LastError = 0;  // operating-system error code of the first failed create or write

 private:
  TXls() = default;
  void record(std::uint16_t type, const std::string& data);
  bool checkCell(int nRow, int nCol);
  bool refuse(const QString& why);
  static void setposa(std::string& out, int nRow, int nCol);
  static void SetStyle(std::string& out, bool lBorder, bool lShaded, int nFormat, int nAlign,
                       int nFont);
  void Write(const std::string& cBytes);
  void colWidth(int nFrom, int nTo, double nWidth);

  int fd_ = -1;
  int fonts_ = 0;
  int formats_ = 0;  // FORMAT records written, "General" included
  bool refused_ = false;
  QString refusal_;
  Alert alert_;
};

}  // namespace qor::output

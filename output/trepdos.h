#pragma once
// TRepDos: a paged columnar text report for dot-matrix printers. Each page starts with the
// header lines and the column titles between two dash lines; rows follow until the page
// holds Tdoslineas lines. The pages go through TDosPrn to a temporary file shown in the text
// preview, or straight to the printer port.
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "output/alert.h"
#include "xbase/money.h"

namespace xbase {
class Table;
}

namespace qor::output {

class TextPreviewHost;

// What the report takes from Pub, and where it shows its pages.
struct TextReportContext {
  int TdosTopMar = 0;     // Pub:TdosTopMar, read when the printer is created
  int Tdoslineas = 55;    // Pub:Tdoslineas
  int* Pagina = nullptr;  // Pub:Pagina, set at every page for the header handlers
  TextPreviewHost* preview = nullptr;
  Alert alert{};                       // a print that fails says so
  std::filesystem::path folder = ".";  // the current folder, for the temporary text file
};

// A cell value; numbers are formatted with the column's picture.
using RepValue = std::variant<std::string, xbase::Money, double, std::int64_t>;
using TextBlock = std::function<std::string()>;  // Windows-1252 text

class TRepDos {
 public:
  struct Column {
    std::vector<TextBlock> aTitle;
    std::vector<std::function<RepValue()>> aData;
    int nWidth = 10;
    TextBlock bPicture;
    bool lTotal = true;
    int nAlign = 0;  // 0 left, 1 right, 2 centred
  };

  TRepDos(TextReportContext context, std::vector<TextBlock> aHeader = {},
          std::vector<TextBlock> aFooter = {}, bool lPreview = false, bool lCondensed = false,
          std::string cPort = "LPT1", std::string cFile = {}, QString cCaption = {},
          const std::string& cHeadAlign = "CENTER", const std::string& cFootAlign = "CENTER",
          std::function<bool()> bWhile = {}, std::function<bool()> bFor = {});

  // The rows of `area` from where it stands to its end (the default of bWhile and bSkip).
  void overTable(xbase::Table& area);

  // Columns beyond the 50 slots of the report are refused (false, with an alert).
  bool RptDosAddCol(std::vector<TextBlock> aTitle, std::vector<std::function<RepValue()>> aData,
                    int nWidth = 10, TextBlock bPicture = {}, bool lTotal = true,
                    const std::string& cAlign = "LEFT");
  // bWhile and bSkip are set by overTable() or by the caller (both, or neither: no rows).
  // Prints the whole report. False, after an alert, when the print failed.
  bool Activate(const std::function<void()>& bEnd = {});
  void Header();
  void AddLine(int n = 1) { nLin += n; }
  void Say(const std::string& cText);

  // Members as the system names them.
  int nPage = 0;
  int nHa = 2;
  int nFa = 2;
  int nCols = 0;
  int nLin = 0;
  bool lPreview = false;
  bool lCondensed = false;
  std::vector<TextBlock> aHeader;
  std::vector<TextBlock> aFooter;
  std::vector<Column> aColumns;
  std::string cPort;
  QString cCaption;
  std::string cFileTxt;
  std::function<bool()> bWhile;
  std::function<bool()> bFor;
  std::function<void()> bSkip;

  static constexpr int kMaxColumns = 50;

 private:
  int width() const { return lCondensed ? 137 : 80; }
  void line(int row, const std::string& text);
  std::string rowText() const;

  TextReportContext ctx_;
  class TDosPrn* oPrn_ = nullptr;
};

}  // namespace qor::output

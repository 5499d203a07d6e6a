// TXls::WBrowse lives apart so that only its users link the table engine.
#include "output/txls.h"
#include "xbase/table.h"

namespace qor::output {

int TXls::WBrowse(xbase::Table& area, const std::string& cTitle, bool lHeader, int nRow) {
  if (!cTitle.empty()) Say(++nRow, 1, cTitle, {}, false, 0, 1, 2);
  if (lHeader) ++nRow;
  const auto& fields = area.structure();
  for (size_t i = 0; i < fields.size(); ++i) {
    const int col = static_cast<int>(i) + 1;
    if (lHeader) Say(nRow, col, fields[i].name, {}, false, 0, 1, 1);
    Width(col, fields[i].length * 1.2);
  }
  for (area.goTop(); !area.eof(); area.skip()) {
    ++nRow;
    for (size_t i = 0; i < fields.size(); ++i) {
      const auto& f = fields[i];
      const int col = static_cast<int>(i) + 1;
      switch (f.type) {
        case 'N':
          Say(nRow, col, area.getDouble(f.name));
          break;
        case 'D':
          Say(nRow, col, area.getDate(f.name));
          break;
        case 'L':
          Say(nRow, col, area.getBool(f.name));
          break;
        case 'M':
          Say(nRow, col, area.getMemo(f.name));
          break;
        default:
          Say(nRow, col, area.getString(f.name));
          break;
      }
    }
  }
  return nRow;
}

}  // namespace qor::output

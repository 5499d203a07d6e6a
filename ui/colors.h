#pragma once
// The system's colours (red, green, blue). Pub keeps its own members with these values; the
// widgets here take them as defaults so that every field and browse looks the same.
#include <QColor>
#include <cstdint>
#include <functional>

namespace xbase {
class Table;
}

namespace qor::ui {

inline QColor clr1() {
  return QColor(193, 221, 255);
}  // CLR_1: rows at even key positions
inline QColor clr2() {
  return QColor(221, 245, 255);
}  // CLR_2: rows at odd key positions
inline QColor cazul() {
  return QColor(0, 0, 120);
}  // CAZUL: dark-blue text
inline QColor cazub() {
  return QColor(136, 189, 255);
}  // CAZUB: meters, panels
inline QColor cazuc() {
  return QColor(193, 221, 255);
}  // CAZUC: panels
inline QColor cblan() {
  return QColor(255, 255, 255);
}  // CBLAN
inline QColor cnegr() {
  return QColor(0, 0, 0);
}  // CNEGR: text of input fields
inline QColor cgets() {
  return QColor(249, 237, 155);
}  // CGETS: background of input fields

// A colour kept as a Windows RGB value (red | green << 8 | blue << 16), as Pub holds them.
inline QColor winColour(std::uint32_t rgb) {
  return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

// A browse row colour: the table stands on the row, `position` is its 1-based place in the
// controlling order.
using RowColour = std::function<QColor(const xbase::Table&, std::uint32_t position)>;

// CtrPanel: `even` at even key positions, `odd` at odd ones.
inline RowColour ctrPanel(QColor even = clr1(), QColor odd = clr2()) {
  return [even, odd](const xbase::Table&, std::uint32_t position) {
    return position % 2 == 0 ? even : odd;
  };
}

}  // namespace qor::ui

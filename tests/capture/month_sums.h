#pragma once
// What a month panel must show, worked out from the movement rows alone.
#include <QDialog>
#include <QLabel>
#include <QString>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "capture/company.h"
#include "catalogs/windows.h"
#include "core/chart.h"
#include "platform/codepage.h"
#include "platform/xtext.h"
#include "ui/browse.h"
#include "xbase/money.h"
#include "xbase/table.h"

namespace qortest {

struct Move {
  std::uint32_t recno;
  std::string code, cc;
  xbase::Money debit, credit;
};

inline std::vector<Move> moves(const Company& c, int period) {
  std::vector<Move> out;
  auto t = xbase::Table::openOrThrow(c.HMOV[period - 1]);
  for (t->goTop(); !t->eof(); t->skip())
    out.push_back({t->recno(), t->getString("HOCODIGO"), t->getString("HOCTO"),
                   t->getMoney("HODEBIT"), t->getMoney("HOCREDI")});
  return out;
}

// The lines of a period that `which` picks.
inline int linesIn(const Company& c, int period, const std::function<bool(const Move&)>& which) {
  int n = 0;
  for (const Move& m : moves(c, period)) n += which(m);
  return n;
}

// What the labels `first` to `last` of a window show.
inline std::vector<QString> labelTexts(QWidget& w, int first, int last) {
  std::vector<QString> out;
  for (int id = first; id <= last; ++id) out.push_back(cattest::control<QLabel>(w, id)->text());
  return out;
}

// Presses a period button of a panel; the lines its viewer of that title listed, -1 when none
// opened.
inline int viewerLines(cattest::Script& script, QWidget& w, int period, const QString& title) {
  int listed = -1;
  script.then(title, [&listed](QDialog& v) {
    listed = v.findChild<qor::ui::Browse*>("216")->model()->rowCount();
    QTest::keyClick(&v, Qt::Key_Escape);
  });
  cattest::press(w, 479 + period);
  script.takeLeft();
  return listed;
}

// The 52 texts of fields 701 to 752 for the lines `which` picks, with the session's picture.
inline std::vector<QString> balanceTexts(const Company& c,
                                         const std::function<bool(const Move&)>& which,
                                         bool absolute = false) {
  std::vector<QString> out;
  xbase::Money opening;
  for (int p = 1; p <= 13; ++p) {
    xbase::Money deb, cre;
    for (const Move& m : moves(c, p))
      if (which(m)) {
        deb += m.debit;
        cre += m.credit;
      }
    const xbase::Money closing = opening + deb - cre;
    for (xbase::Money v : {opening, deb, cre, closing})
      out.push_back(qor::platform::fromCp1252(
          qor::platform::Transform(absolute ? v.abs() : v, c.session.Pub.PIC)));
    opening = closing;
  }
  return out;
}

// The 14 texts of fields 22 to 35: lines of the NIT per period, then their sum.
inline std::vector<QString> countTexts(const Company& c, const std::string& nit) {
  const std::string key = qor::core::padLeft(nit, 15);
  std::vector<QString> out;
  int total = 0;
  for (int p = 1; p <= 13; ++p) {
    int n = 0;
    for (const Move& m : moves(c, p)) n += m.code.substr(10) == key;
    out.push_back(QString::number(n));
    total += n;
  }
  out.push_back(QString::number(total));
  return out;
}

}  // namespace qortest

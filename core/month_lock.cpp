#include "core/month_lock.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/auth.h"
#include "core/text.h"
#include "platform/codepage.h"
#include "platform/xtext.h"

namespace qor::core {

std::string lockField(int index) {
  return std::string(kLockFields[std::size_t(index / 12)]) + twoDigits(index % 12 + 1);
}

int lockBox(int index) {
  return 101 + 200 * (index / 12) + index % 12;
}

MonthLocks readLocks(const xbase::Table& HCII) {
  MonthLocks flags{};
  for (int i = 0; i < int(flags.size()); ++i) flags[std::size_t(i)] = HCII.getBool(lockField(i));
  return flags;
}

bool GRABUTIL(xbase::Table& HCII, const MonthLocks& shown, const MonthLocks& edited) {
  HCII.goTop();
  if (HCII.eof() || !HCII.lockRecord()) return false;
  HCII.refresh();
  for (int i = 0; i < int(shown.size()); ++i)
    if (shown[std::size_t(i)] != edited[std::size_t(i)])
      HCII.putBool(lockField(i), edited[std::size_t(i)]);
  HCII.unlockAll();
  return true;
}

MonthLockDialog::MonthLockDialog(const TPUBLICA& Pub, xbase::Table& HCII, QWidget* owner,
                                 ui::Messages& msgs)
    : ui::Dialog(owner, QStringLiteral("BLOQUEAR PERIODOS")),
      Pub_(Pub),
      HCII_(HCII),
      msgs_(msgs),
      shown_(readLocks(HCII)) {
  auto* grid = new QGridLayout;
  body()->addLayout(grid);
  grid->addWidget(new QLabel(QStringLiteral("Mes"), this), 0, 0);
  for (int f = 0; f < kLockFamilies; ++f)
    grid->addWidget(new QLabel(QString::fromLatin1(kLockCaptions[std::size_t(f)]), this), 0, f + 1);
  for (int m = 0; m < 12; ++m) {
    grid->addWidget(new QLabel(platform::fromCp1252(platform::MonthName(m + 1)), this), m + 1, 0);
    for (int f = 0; f < kLockFamilies; ++f) {
      const int i = f * 12 + m;
      auto* box = checkBox(lockBox(i), QString(), shown_[std::size_t(i)]);
      boxes_[std::size_t(i)] = box;
      grid->addWidget(box, m + 1, f + 1);
    }
  }
  // This window's own captions: "Salir" here has no trailing blank, unlike Pub:Vsali.
  buttonRow()->addWidget(button(100, QStringLiteral("Aceptar"), [this] { save(); }));
  buttonRow()->addWidget(button(
      200, QStringLiteral("Salir"), [this] { reject(); }, true));
}

void MonthLockDialog::save() {
  MonthLocks edited{};
  for (std::size_t i = 0; i < edited.size(); ++i) edited[i] = boxes_[i]->isChecked();
  if (!GRABUTIL(HCII_, shown_, edited)) {
    msgs_.alert(platform::fromCp1252(Pub_.MERROR), platform::fromCp1252(Pub_.HCII + ".DBF"));
    return;
  }
  done(Accepted);
}

void Q32UTIL0(Session& s, QWidget* owner, ui::Messages& msgs) {
  TPUBLICA& Pub = s.Pub;
  if (!moduleEntry(Pub, msgs, RefusalTitle::KitDefault)) return;
  // UTIL11: the permission table is closed with the others before the lock table opens.
  auto HCII = openMonthLocks(Pub, msgs, false);
  if (!HCII) return;
  MonthLockDialog dialog(Pub, *HCII, owner, msgs);
  dialog.exec();
}

}  // namespace qor::core

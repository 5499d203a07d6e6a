#pragma once
// The frame the maintenance processes share: the fixed text that asks for a single active user,
// a status text (118), progress meters, and "Aceptar" (121) that runs the process with both
// buttons disabled and "Salir" (120). The dialog stays open after a run; "Aceptar" may run
// it again.
#include <QLabel>
#include <functional>
#include <map>
#include <vector>

#include "ui/dialog.h"

namespace qor::admin {

class MaintenanceDialog : public ui::Dialog {
  Q_OBJECT
 public:
  struct Meter {
    int id;
    QString caption;  // empty: none shown
    int total;
  };
  struct Buttons {
    // Picture buttons when given (the backup's), else plain "Aceptar" / "Salir".
    QString acceptPicture, acceptTip, exitPicture, exitTip;
  };
  using Run = std::function<void(MaintenanceDialog&)>;

  // `group`: the title of the box around the status text; empty gives no status text.
  MaintenanceDialog(QWidget* owner, const QString& caption, const QString& group,
                    std::vector<Meter> meters, Run run, const Buttons& buttons = {});

  void status(const QString& text);
  ui::Meter* meter(int id) const { return meters_.at(id); }
  // Advances every meter by one.
  void step();
  void reset();

 private:
  void runOnce();
  Run run_;
  QLabel* status_ = nullptr;
  std::map<int, ui::Meter*> meters_;
  std::map<int, qint64> done_;
  QAbstractButton* accept_ = nullptr;
  QAbstractButton* exit_ = nullptr;
};

}  // namespace qor::admin

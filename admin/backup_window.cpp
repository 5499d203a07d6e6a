#include "admin/backup_window.h"

#include <QApplication>
#include <QLabel>
#include <algorithm>

#include "admin/backup.h"
#include "admin/maintenance_dialog.h"
#include "catalogs/texts.h"
#include "core/auth.h"
#include "core/company_files.h"
#include "platform/paths.h"
#include "ui/dialog.h"

namespace qor::admin {

using catalogs::q;

namespace {

constexpr const char* kDone = "Copia de seguridad REALIZADA";
constexpr const char* kFailed = "La copia no se puede realizar";

std::filesystem::path companyFolderOnDisk(const core::TPUBLICA& Pub) {
  return platform::resolve(core::companyFolder(Pub, Pub.CodEmp));
}

// The folder the file dialogs start in: the installation's.
QString workingFolder(const core::TPUBLICA& Pub) {
  return QString::fromStdString(companyFolderOnDisk(Pub).parent_path().string());
}

std::filesystem::path local(const QString& chosen) {
  return std::filesystem::path(chosen.toStdString());
}

void tell(const ArchiveResult& r, const core::TPUBLICA& Pub, ui::Messages& msgs) {
  switch (r.status) {
    case ArchiveStatus::Done:
      msgs.info(kDone, q(Pub.MINFOR));
      break;
    case ArchiveStatus::Held:
      msgs.alert(q(Pub.MERROR), QString::fromStdString(r.detail));
      break;
    default:
      msgs.stop(kFailed, QString::fromStdString(r.detail));
  }
}

}  // namespace

void COPIAS(core::Session& s, QWidget* owner, ui::Messages& msgs, ui::FileDialogs& files) {
  core::TPUBLICA& Pub = s.Pub;
  if (!core::moduleEntry(Pub, msgs, core::RefusalTitle::KitDefault)) return;
  const QString suggested =
      workingFolder(Pub) + "/" + QString::fromStdString(backupName(Pub.CodEmp, Pub.Ano));
  const QString chosen = files.saveFile("Seleccione un lugar para grabar la copia de seguridad",
                                        suggested, "Copias (*.zip)");
  if (chosen.isEmpty()) return;
  MaintenanceDialog d(owner, "Realizar Copias de Seguridad", QString(), {{119, QString(), 10}},
                      [&](MaintenanceDialog& dialog) {
                        dialog.reset();
                        // Full from the 25th file on.
                        ArchiveResult r = writeBackup(
                            companyFolderOnDisk(Pub), Pub.CodEmp, local(chosen), [&dialog](int n) {
                              dialog.meter(119)->set(std::min(10, n * 100 / 250));
                              QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                            });
                        tell(r, Pub, msgs);
                      },
                      {q(Pub.Bacep), q(Pub.Vacep), q(Pub.Bsali), q(Pub.Vcerr)});
  d.exec();
}

void UNZIPDATOS(core::Session& s, QWidget* owner, ui::Messages& msgs, ui::FileDialogs& files) {
  core::TPUBLICA& Pub = s.Pub;
  if (!core::moduleEntry(Pub, msgs, core::RefusalTitle::KitDefault)) return;
  const QString chosen = files.openFile("Seleccione un lugar donde tiene el Backup",
                                        workingFolder(Pub), "Copias (*.zip)");
  if (chosen.isEmpty()) return;
  ui::Dialog wait(owner, "Espere ejecutando La copia de seguridad...");
  ui::Meter* bar = wait.meter(119);
  bar->setTotal(100);
  wait.body()->addWidget(bar);
  wait.setModal(false);
  wait.show();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  ArchiveResult r =
      restoreBackup(local(chosen), companyFolderOnDisk(Pub), Pub.CodEmp, [bar](int n) {
        bar->set(n * 100);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      });
  tell(r, Pub, msgs);
  wait.close();
}

}  // namespace qor::admin

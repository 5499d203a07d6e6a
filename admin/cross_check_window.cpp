#include "admin/cross_check_window.h"

#include "admin/maintenance_dialog.h"
#include "capture/totals_rebuild.h"
#include "catalogs/texts.h"
#include "core/auth.h"

namespace qor::admin {

using catalogs::q;

void HACECRU(core::Session& s, MaintenanceDialog& d, ui::Messages& msgs) {
  d.reset();
  d.status("LIMPIANDO BASES DE DATOS");
  capture::SessionRebuild r = capture::rebuildTotals(s, [&d](const std::filesystem::path& p) {
    d.status(QString::fromStdString(p.string()));
    d.step();
  });
  if (!r.result.failedPath.empty()) {
    msgs.alert(q(r.message), QString::fromStdString(r.result.failedPath.string()));
    d.status(QString());
    return;
  }
  if (!r.result.done) {
    msgs.alert(q(s.Pub.MERROR), QString::fromStdString(r.result.overflow));
    d.status(QString());
    return;
  }
  for (const std::string& m : r.result.messages) msgs.alert(q(m), q(s.Pub.MINFOR));
  d.status("Proceso Terminado");
  d.step();
}

void Q32FUNC2(core::Session& s, QWidget* owner, ui::Messages& msgs) {
  if (!core::moduleEntry(s.Pub, msgs)) return;
  MaintenanceDialog d(owner, QString::fromUtf8("Cruce de Catálogo con Movimiento"),
                      "Archivo en uso",
                      {{119, "Proceso por Documento", 1}, {123, "Proceso Global", 7}},
                      [&s, &msgs](MaintenanceDialog& dialog) { HACECRU(s, dialog, msgs); });
  d.exec();
}

}  // namespace qor::admin

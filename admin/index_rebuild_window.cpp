#include "admin/index_rebuild_window.h"

#include "admin/index_rebuild.h"
#include "admin/maintenance_dialog.h"
#include "catalogs/texts.h"
#include "core/auth.h"

namespace qor::admin {

using catalogs::q;

void Q32FUNC0(core::Session& s, QWidget* owner, ui::Messages& msgs) {
  if (!core::moduleEntry(s.Pub, msgs, core::RefusalTitle::KitDefault)) return;
  MaintenanceDialog d(
      owner, QString::fromUtf8("Generación Archivos Indices"),
      "Generando Indice de:", {{119, QString(), 38}}, [&s, &msgs](MaintenanceDialog& dialog) {
        dialog.reset();
        IndexRebuildEvents events;
        events.text = [&dialog](const std::string& t) { dialog.status(QString::fromStdString(t)); };
        events.advance = [&dialog] { dialog.step(); };
        events.failed = [&](const std::filesystem::path& p) {
          msgs.alert(q(s.Pub.MERROR), QString::fromStdString(p.string()));
        };
        rebuildIndexes(s.Pub, s.Bas, events);
        msgs.info("FIN DEL PROCESO", q(s.Pub.MINFOR));
      });
  d.exec();
}

}  // namespace qor::admin

#include "admin/maintenance_modules.h"

#include "admin/backup_window.h"
#include "admin/cross_check_window.h"
#include "admin/index_rebuild_window.h"

namespace qor::admin {

void addMaintenanceModules(core::ModuleTable& modules, ui::Messages& msgs) {
  modules.add("Q32FUNC0", [&msgs](core::Session& s) { Q32FUNC0(s, nullptr, msgs); });
  modules.add("Q32FUNC2", [&msgs](core::Session& s) { Q32FUNC2(s, nullptr, msgs); });
  static ui::QtFileDialogs files;
  modules.add("COPIAS", [&msgs](core::Session& s) { COPIAS(s, nullptr, msgs, files); });
  modules.add("UNZIPDATOS", [&msgs](core::Session& s) { UNZIPDATOS(s, nullptr, msgs, files); });
}

}  // namespace qor::admin

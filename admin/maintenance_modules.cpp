#include "admin/maintenance_modules.h"

#include "admin/cross_check_window.h"

namespace qor::admin {

void addMaintenanceModules(core::ModuleTable& modules, ui::Messages& msgs) {
  modules.add("Q32FUNC2", [&msgs](core::Session& s) { Q32FUNC2(s, nullptr, msgs); });
}

}  // namespace qor::admin

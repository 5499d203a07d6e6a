#pragma once
// The maintenance entries of the administration menu: the index rebuild (Q32FUNC0), the cross
// check of the totals (Q32FUNC2), the backup (COPIAS) and the restore (UNZIPDATOS).
#include "core/menu_tree.h"
#include "ui/messages.h"

namespace qor::admin {

void addMaintenanceModules(core::ModuleTable& modules, ui::Messages& msgs);

}  // namespace qor::admin

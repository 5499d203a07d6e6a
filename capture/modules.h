#pragma once
// The module entries of voucher capture: Q32CAPT1 (vouchers) and Q32FUNC1 (opening balances).
#include <QWidget>

#include "capture/lookups.h"
#include "core/menu_tree.h"
#include "core/session.h"
#include "ui/messages.h"

namespace qor::capture {

// The permission check, the rights copied, the tables opened, a work table taken, the window
// run, every table closed when it has closed.
void Q32CAPT1(core::Session& s, QWidget* owner, ui::Messages& msgs,
              const CatalogueHooks& hooks = {});
void Q32FUNC1(core::Session& s, QWidget* owner, ui::Messages& msgs,
              const CatalogueHooks& hooks = {});

// The lookups' actions that the catalogue windows provide.
CatalogueHooks catalogueHooks(ui::Messages& msgs);

// Adds both entries; `hooks` reach the catalogue windows' actions from the lookups.
void addModules(core::ModuleTable& modules, ui::Messages& msgs, CatalogueHooks hooks = {});

}  // namespace qor::capture

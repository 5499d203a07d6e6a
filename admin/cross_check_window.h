#pragma once
// "Mantenimiento y Validación Información" (Q32FUNC2): the dialog over the rebuild of the
// running totals from the year's movements (capture/totals_rebuild.h).
#include <QWidget>

#include "core/session.h"
#include "ui/messages.h"

namespace qor::admin {

// The permission check, then the dialog "Cruce de Catálogo con Movimiento".
void Q32FUNC2(core::Session& s, QWidget* owner, ui::Messages& msgs);

// The process behind "Aceptar", for a dialog built by Q32FUNC2.
class MaintenanceDialog;
void HACECRU(core::Session& s, MaintenanceDialog& d, ui::Messages& msgs);

}  // namespace qor::admin

#pragma once
// "Copias Datos Contables" (COPIAS) and "Restauración Datos Contables" / "Restauración
// Formatos" (UNZIPDATOS): the windows over admin/backup.h.
#include <QWidget>

#include "core/session.h"
#include "ui/file_dialogs.h"
#include "ui/messages.h"

namespace qor::admin {

void COPIAS(core::Session& s, QWidget* owner, ui::Messages& msgs, ui::FileDialogs& files);
void UNZIPDATOS(core::Session& s, QWidget* owner, ui::Messages& msgs, ui::FileDialogs& files);

}  // namespace qor::admin

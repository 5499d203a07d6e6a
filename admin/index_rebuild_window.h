#pragma once
// "Generar Archivos Indices" (Q32FUNC0): the dialog over admin/index_rebuild.h.
#include <QWidget>

#include "core/session.h"
#include "ui/messages.h"

namespace qor::admin {

void Q32FUNC0(core::Session& s, QWidget* owner, ui::Messages& msgs);

}  // namespace qor::admin

#pragma once
// Window helpers of the ui tests (they use Qt Test).
#include <QWidget>
#include "support/qt_app.h"

namespace qortest {

// Shows a window and makes it the active one, so focus moves as it would for a user.
bool showActive(QWidget& w);

// Types text key by key, letters outside ASCII included.
void typeText(QWidget* w, const QString& text);

}  // namespace qortest

#pragma once
// Qt's own texts (print and file dialogs, the fields' context menu, the buttons of message
// boxes) in the program's language, from Qt's translations of the machine (Debian package
// qt6-translations-l10n).
#include <QString>

namespace qor::platform {

// Installs Qt's translations for `language` ("es", "de") into the running application and
// makes it the default locale. False when the machine has no translations for it: Qt's texts
// then stay in English, nothing else changes.
bool installQtTranslations(const QString& language);

}  // namespace qor::platform

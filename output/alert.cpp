#include "output/alert.h"

#include <QtGlobal>

namespace qor::output {

void showAlert(const Alert& alert, const QString& text) {
  if (alert) {
    alert(text);
  } else {
    qWarning("%s", qUtf8Printable(text));
  }
}

}  // namespace qor::output

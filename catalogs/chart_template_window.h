#pragma once
// The template window of the activation (OBCATA02, "PLAN UNICO DE CUENTAS") over the chart
// template, with the plain activation (OBCATA03) and the open-code dialogs (OBCATA06, 08, 09).
#include <optional>

#include "catalogs/chart.h"
#include "core/session.h"
#include "ui/dialog.h"
#include "ui/messages.h"

namespace qor::catalogs {

class TemplateWindow : public ui::Dialog {
  Q_OBJECT
 public:
  TemplateWindow(core::Session& s, xbase::Table& HMAE, xbase::Table& HPUC, QWidget* owner,
                 ui::Messages& msgs);

  // The double click on the template's current row.
  void dispatch();
  // The chart record of the last row made while the window was open.
  std::optional<std::uint32_t> made() const { return made_; }

 private:
  bool FCREA();
  void ACTIVAR();
  void openCode(int variant);  // 6: new account, 8: sub-account, 9: account and sub-account

  core::Session& s_;
  xbase::Table& HMAE_;
  xbase::Table& HPUC_;
  ui::Messages& msgs_;
  ui::Browse* browse_ = nullptr;
  ui::Field* search_ = nullptr;
  std::optional<std::uint32_t> made_;
};

}  // namespace qor::catalogs

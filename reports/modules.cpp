#include "reports/modules.h"

#include "reports/trial_balance_window.h"

namespace qor::reports {

void addReportModules(core::ModuleTable& modules, ui::Messages& msgs,
                      output::TextPreviewHost& textPreview, ui::ReportPrinter& printer) {
  modules.add("Q32BAL01", [&](core::Session& s) {
    ReportContext ctx(s, msgs);
    ctx.textPreview = &textPreview;
    ctx.printer = &printer;
    Q32BAL01(ctx);
  });
}

}  // namespace qor::reports

#include "reports/modules.h"

#include "output/text_preview.h"
#include "platform/codepage.h"
#include "reports/trial_balance_window.h"

namespace qor::reports {

void addReportModules(core::ModuleTable& modules, ui::Messages& msgs,
                      output::TextPreviewHost& textPreview, ui::ReportPrinter& printer) {
  modules.add("Q32BAL01", [&](core::Session& s) {
    // A reprint from the text preview that fails, or a text it cannot read, is told to the
    // user in a box, not only to the log.
    textPreview.alert = [&msgs, title = platform::fromCp1252(s.Pub.MINFOR)](const QString& text) {
      msgs.alert(text, title);
    };
    ReportContext ctx(s, msgs);
    ctx.textPreview = &textPreview;
    ctx.printer = &printer;
    Q32BAL01(ctx);
  });
}

}  // namespace qor::reports

#include "reports/modules.h"

#include "output/text_preview.h"
#include "platform/codepage.h"
#include "reports/journal_book_window.h"
#include "reports/ledger_book_window.h"
#include "reports/trial_balance_window.h"

namespace qor::reports {

void addReportModules(core::ModuleTable& modules, ui::Messages& msgs,
                      output::TextPreviewHost& textPreview, ui::ReportPrinter& printer,
                      std::function<void(core::Session&)> rebuildIndexes) {
  auto entry = [&msgs, &textPreview, &printer, rebuildIndexes](void (*module)(ReportContext&)) {
    return [&msgs, &textPreview, &printer, rebuildIndexes, module](core::Session& s) {
      // A reprint from the text preview that fails, or a text it cannot read, is told to the
      // user in a box, not only to the log.
      textPreview.alert = [&msgs, title = platform::fromCp1252(s.Pub.MINFOR)](const QString& text) {
        msgs.alert(text, title);
      };
      ReportContext ctx(s, msgs);
      ctx.textPreview = &textPreview;
      ctx.printer = &printer;
      ctx.rebuildIndexes = rebuildIndexes;
      module(ctx);
    };
  };
  modules.add("Q32BAL01", entry(Q32BAL01));
  modules.add("Q32OFI01", entry(Q32OFI01));
  modules.add("Q32OFI02", entry(Q32OFI02));
}

}  // namespace qor::reports

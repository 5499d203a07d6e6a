#include "reports/modules.h"

#include "output/text_preview.h"
#include "platform/codepage.h"
#include "reports/folio_window.h"
#include "reports/journal_book_window.h"
#include "reports/ledger_book_window.h"
#include "reports/trial_balance_window.h"

namespace qor::reports {

ReportContext menuContext(core::Session& s, ui::Messages& msgs,
                          output::TextPreviewHost& textPreview, ui::ReportPrinter& printer) {
  // A reprint from the text preview that fails, or a text it cannot read, is told to the user
  // in a box, not only to the log.
  textPreview.alert = [&msgs, title = platform::fromCp1252(s.Pub.MINFOR)](const QString& text) {
    msgs.alert(text, title);
  };
  ReportContext ctx(s, msgs);
  ctx.textPreview = &textPreview;
  ctx.printer = &printer;
  return ctx;
}

void addReportModules(core::ModuleTable& modules, ui::Messages& msgs,
                      output::TextPreviewHost& textPreview, ui::ReportPrinter& printer,
                      std::function<void(core::Session&)> rebuildIndexes) {
  using Entry = void (*)(ReportContext&);
  const std::pair<const char*, Entry> entries[] = {{"Q32BAL01", Q32BAL01},
                                                   {"Q32OFI01", Q32OFI01},
                                                   {"Q32OFI02", Q32OFI02},
                                                   {"Q32OFI04", Q32OFI04}};
  for (const auto& [name, entry] : entries) {
    modules.add(name, [&msgs, &textPreview, &printer, rebuildIndexes, entry](core::Session& s) {
      ReportContext ctx = menuContext(s, msgs, textPreview, printer);
      ctx.rebuildIndexes = rebuildIndexes;
      entry(ctx);
    });
  }
}

}  // namespace qor::reports

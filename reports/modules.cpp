#include "reports/modules.h"

#include "output/text_preview.h"
#include "platform/codepage.h"
#include "reports/folio_window.h"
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
                      output::TextPreviewHost& textPreview, ui::ReportPrinter& printer) {
  using Entry = void (*)(ReportContext&);
  const std::pair<const char*, Entry> entries[] = {{"Q32BAL01", Q32BAL01}, {"Q32OFI04", Q32OFI04}};
  for (const auto& [name, entry] : entries) {
    modules.add(name, [&, entry](core::Session& s) {
      ReportContext ctx = menuContext(s, msgs, textPreview, printer);
      entry(ctx);
    });
  }
}

}  // namespace qor::reports

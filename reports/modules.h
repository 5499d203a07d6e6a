#pragma once
// The report entries of the menu tree, with the services they share: the message boxes, the
// text preview of the text-printer reports and the printer of the printer set-up.
#include <functional>

#include "core/menu_tree.h"
#include "reports/report_frame.h"

namespace qor::output {
class TextPreviewHost;
}
namespace qor::ui {
class Messages;
class ReportPrinter;
}  // namespace qor::ui

namespace qor::reports {

// `rebuildIndexes` is the administration menu's index rebuild, offered by the books when a
// movement table lacks the order they are built in; empty until it is given.
// The context of a report opened from the menu or a catalogue window: the shared services,
// with the text preview's failures told in boxes.
ReportContext menuContext(core::Session& s, ui::Messages& msgs,
                          output::TextPreviewHost& textPreview, ui::ReportPrinter& printer);

void addReportModules(core::ModuleTable& modules, ui::Messages& msgs,
                      output::TextPreviewHost& textPreview, ui::ReportPrinter& printer,
                      std::function<void(core::Session&)> rebuildIndexes = {});

}  // namespace qor::reports

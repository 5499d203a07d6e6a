#pragma once
// Every module entry the program's menu and button bar can start, registered in one place so
// the program and its tests build the same table.
#include "core/menu_tree.h"
#include "core/session.h"
#include "output/text_preview.h"
#include "ui/messages.h"
#include "ui/printer_report.h"

namespace qor::admin {

// `textPreview` and `printer` are shared by the reports and must outlive the table.
void addProgramModules(core::ModuleTable& modules, core::Session& session, ui::Messages& messages,
                       output::TextPreviewHost& textPreview, ui::ReportPrinter& printer);

}  // namespace qor::admin

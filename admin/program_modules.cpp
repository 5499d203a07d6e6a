#include "admin/program_modules.h"

#include "admin/error_history.h"
#include "admin/users_window.h"
#include "capture/modules.h"
#include "catalogs/catalog_window.h"
#include "core/company_change.h"
#include "core/month_lock.h"
#include "reports/listings.h"
#include "reports/modules.h"

namespace qor::admin {

void addProgramModules(core::ModuleTable& modules, core::Session& session, ui::Messages& messages,
                       output::TextPreviewHost& textPreview, ui::ReportPrinter& printer) {
  using core::Session;
  modules.add("Q32EMPR1", [&messages](Session& s) { core::Q32EMPR1(s, nullptr, messages); });
  modules.add("Q32PERIO", [&messages](Session& s) { core::Q32PERIO(s, nullptr, messages); });
  modules.add("Q32UTIL0", [&messages](Session& s) { core::Q32UTIL0(s, nullptr, messages); });
  catalogs::addModules(modules, messages,
                       reports::catalogueListing(session, messages, textPreview, printer));
  // The lookups' hooks to the catalogue windows' actions are empty until those windows exist.
  capture::addModules(modules, messages, capture::catalogueHooks(messages));
  reports::addReportModules(modules, messages, textPreview, printer);
  addUserModules(modules, messages);
  addErrorModules(modules, messages, printer);
}

}  // namespace qor::admin

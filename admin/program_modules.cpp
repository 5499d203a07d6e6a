#include "admin/program_modules.h"

#include <string>
#include <utility>

#include "admin/error_history.h"
#include "admin/index_rebuild_window.h"
#include "admin/maintenance_modules.h"
#include "admin/users_window.h"
#include "capture/modules.h"
#include "catalogs/catalog_window.h"
#include "core/company_change.h"
#include "core/month_lock.h"
#include "reports/listings.h"
#include "reports/modules.h"

namespace qor::admin {

namespace {
// The permission code of "Generar Archivos Indices" in the menu tree.
const std::string kIndexRebuildEntry = "1";
}  // namespace

void addProgramModules(core::ModuleTable& modules, core::Session& session, ui::Messages& messages,
                       output::TextPreviewHost& textPreview, ui::ReportPrinter& printer) {
  using core::Session;
  modules.add("Q32EMPR1", [&messages](Session& s) { core::Q32EMPR1(s, nullptr, messages); });
  modules.add("Q32PERIO", [&messages](Session& s) { core::Q32PERIO(s, nullptr, messages); });
  modules.add("Q32UTIL0", [&messages](Session& s) { core::Q32UTIL0(s, nullptr, messages); });
  catalogs::addModules(modules, messages,
                       reports::catalogueListing(session, messages, textPreview, printer));
  capture::addModules(modules, messages, capture::catalogueHooks(messages));
  // A book that finds a movement table without its order offers the index rebuild, run as
  // its menu entry would run it.
  reports::addReportModules(modules, messages, textPreview, printer, [&messages](Session& s) {
    std::string entry = std::exchange(s.Pub.CtrMenu, kIndexRebuildEntry);
    Q32FUNC0(s, nullptr, messages);
    s.Pub.CtrMenu = std::move(entry);
  });
  addUserModules(modules, messages);
  addErrorModules(modules, messages, printer);
  addMaintenanceModules(modules, messages);
}

}  // namespace qor::admin

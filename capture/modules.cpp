#include "capture/modules.h"

#include <memory>

#include "capture/voucher_window.h"
#include "catalogs/texts.h"
#include "core/auth.h"

namespace qor::capture {

namespace {

void runCapture(core::Session& s, Mode mode, QWidget* owner, ui::Messages& msgs,
                const CatalogueHooks& hooks) {
  core::TPUBLICA& Pub = s.Pub;
  std::unique_ptr<xbase::Table> HUSB = core::moduleEntry(Pub, msgs);
  if (!HUSB) return;
  const LineRights rights{Pub.EnCrea, Pub.EnModi, Pub.EnBorr};
  // The header table is opened when the type is chosen; the work table is taken below.
  OpenedCapture opened = openCaptureTables(Pub, Pub.HCP1, false);
  if (!opened.tables) {
    msgs.alert(catalogs::q(Pub.MERROR), catalogs::q(opened.failedPath));
    return;
  }
  // Cities and groups, for the dialog that creates a third party.
  std::unique_ptr<xbase::Table> HCIU = core::openTable(Pub, Pub.HCIU, msgs);
  std::unique_ptr<xbase::Table> HGRU = core::openTable(Pub, Pub.HGRU, msgs);
  if (!HCIU || !HGRU) return;
  std::optional<WorkTable> work = takeWorkTable(Pub);
  if (!work) {
    msgs.stop(catalogs::q(noWorkTableText(Pub)), catalogs::q(Pub.MINFOR));
    return;
  }
  opened.tables->HTEM = std::move(work->table);
  VoucherWindow window(s, *opened.tables, mode, rights, hooks, msgs, owner);
  window.exec();
}

}  // namespace

void Q32CAPT1(core::Session& s, QWidget* owner, ui::Messages& msgs, const CatalogueHooks& hooks) {
  runCapture(s, Mode::Vouchers, owner, msgs, hooks);
}

void Q32FUNC1(core::Session& s, QWidget* owner, ui::Messages& msgs, const CatalogueHooks& hooks) {
  runCapture(s, Mode::OpeningBalances, owner, msgs, hooks);
}

void addModules(core::ModuleTable& modules, ui::Messages& msgs, CatalogueHooks hooks) {
  auto shared = std::make_shared<const CatalogueHooks>(std::move(hooks));
  modules.add("Q32CAPT1",
              [&msgs, shared](core::Session& s) { Q32CAPT1(s, nullptr, msgs, *shared); });
  modules.add("Q32FUNC1",
              [&msgs, shared](core::Session& s) { Q32FUNC1(s, nullptr, msgs, *shared); });
}

}  // namespace qor::capture

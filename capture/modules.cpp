#include "capture/modules.h"

#include <memory>

#include "capture/voucher_window.h"
#include "catalogs/chart_window.h"
#include "catalogs/cost_centres_window.h"
#include "catalogs/month_panel.h"
#include "catalogs/texts.h"
#include "catalogs/third_parties_window.h"
#include "core/auth.h"
#include "core/nit.h"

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

// Puts the picker's cursor on the row just made, so Enter takes it at once. The picker's own
// order and filter stay; the row is found by the catalogue's code tag.
void standOn(xbase::Table& table, std::string_view codeTag, std::string_view key) {
  const int order = table.order();
  std::uint32_t recno = 0;
  if (table.setOrder(codeTag) && table.seek(key)) recno = table.recno();
  table.setOrder(order);
  if (recno) table.go(recno);
}

}  // namespace

CatalogueHooks catalogueHooks(ui::Messages& msgs) {
  CatalogueHooks h;
  h.createAccount = [&msgs](core::Session& s, QWidget* picker, xbase::Table& HMAE, ui::Browse*) {
    if (auto code = catalogs::crearCuenta(s, picker, msgs)) standOn(HMAE, "HMCOD", *code);
  };
  h.createThirdParty = [&msgs](core::Session& s, QWidget* picker, xbase::Table& HTER, ui::Browse*) {
    if (auto nit = catalogs::CRETER(s, picker, msgs))
      if (auto key = core::nitText(*nit)) standOn(HTER, "HTCOD", *key);
  };
  h.modifyCentre = [&msgs](core::Session& s, QWidget* picker, xbase::Table& HCTO,
                           ui::Browse* browse) { catalogs::MODCOS(s, picker, msgs, HCTO, browse); };
  h.createSubCentre = [&msgs](core::Session& s, QWidget* picker, xbase::Table& HCTO,
                              ui::Browse* browse) {
    catalogs::CRESUB(s, picker, msgs, HCTO, browse);
  };
  h.monthPanel = [&msgs](core::Session& s, CatalogueHooks::Panel kind, QWidget* picker) {
    auto* d = qobject_cast<ui::Dialog*>(picker);
    auto* browse = picker ? picker->findChild<ui::Browse*>() : nullptr;
    if (!d || !browse) return static_cast<QWidget*>(nullptr);
    using Panel = CatalogueHooks::Panel;
    catalogs::MonthPanel* panel =
        kind == Panel::Accounts       ? catalogs::MonthPanel::HMAEVER(*d, s, browse, msgs)
        : kind == Panel::ThirdParties ? catalogs::MonthPanel::HTERVER(*d, s, browse, msgs)
                                      : catalogs::MonthPanel::HCTOVER(*d, s, browse, msgs);
    return panel->widget();
  };
  // The panel reads the row from the browse it was built on, which is the picker's.
  h.showMonth = [](core::Session&, CatalogueHooks::Panel, QWidget* panel, const xbase::Table&) {
    QObject* picker = panel ? panel->parent() : nullptr;
    if (!picker) return;
    if (auto* p = picker->findChild<catalogs::MonthPanel*>(QString(), Qt::FindDirectChildrenOnly))
      p->fill();
  };
  return h;
}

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

#include "catalogs/catalog_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include "catalogs/chart_window.h"
#include "catalogs/cheques_window.h"
#include "catalogs/companies_window.h"
#include "catalogs/cost_centres_window.h"
#include "catalogs/texts.h"
#include "catalogs/third_parties_window.h"
#include "catalogs/voucher_types_window.h"
#include "core/auth.h"
#include "core/helpers.h"
#include "core/text.h"
#include "platform/codepage.h"
#include "platform/xtext.h"

namespace qor::catalogs {

Rights rightsOf(const core::TPUBLICA& Pub) {
  return {Pub.EnCrea, Pub.EnModi, Pub.EnBorr, Pub.EnImpr};
}

QComboBox* orderBox(ui::Dialog& d, ui::Browse* browse, const core::TPUBLICA& Pub,
                    std::string& choice) {
  QStringList items;
  for (const std::string& item : Pub.Lcomb) items << q(item);
  QComboBox* box = d.combo(40, items, q(choice));
  // The box shows the order in force, always: the choice kept from another window is put in
  // force at once, and an order set by the window's own work shows in the box.
  auto apply = [browse, &choice](const QString& t) {
    choice = platform::toCp1252(t);
    // A table with the code order alone shows "Nombre" in its natural order.
    xbase::Table& table = browse->table();
    table.setOrder(t == u("Nombre") ? (table.tagCount() >= 2 ? 2 : 0) : 1);
    browse->refresh();
  };
  apply(box->currentText());
  QObject::connect(box, &QComboBox::textActivated, &d, apply);
  QObject::connect(browse, &ui::Browse::refreshed, box, [browse, box, &choice] {
    const bool byName = browse->table().order() == 2;
    if ((box->currentText() == u("Nombre")) == byName) return;
    for (int i = 0; i < box->count(); ++i) {
      if ((box->itemText(i) == u("Nombre")) != byName) continue;
      box->setCurrentIndex(i);
      break;
    }
    choice = platform::toCp1252(box->currentText());
  });
  return box;
}

ui::Field* searchField(ui::Dialog& d, ui::Browse* browse, int width) {
  ui::Field* field = d.text(115, width);
  QObject::connect(field, &QLineEdit::textEdited, &d, [browse, field] {
    core::SEARCH(browse->table(), field->value());
    browse->refresh();
  });
  return field;
}

ToolRow toolRow(ui::Dialog& d, ui::Browse* browse, const core::TPUBLICA& Pub, std::string& choice,
                int width) {
  auto* tools = new QHBoxLayout;
  d.body()->addLayout(tools);
  tools->addWidget(d.label(20, QString()));
  tools->addWidget(d.label(21, QString()));
  tools->addWidget(new QLabel(u("Ordenar por:"), &d));
  ToolRow row{orderBox(d, browse, Pub, choice), nullptr};
  tools->addWidget(row.order);
  tools->addWidget(new QLabel(u("Buscar:"), &d));
  row.search = searchField(d, browse, width);
  tools->addWidget(row.search);
  return row;
}

ui::Column fieldColumn(const char* title, int width, const char* field) {
  return {u(title), width, [field](const xbase::Table& t) { return t.getString(field); }};
}

void followRecords(ui::Dialog& d, core::TPUBLICA& Pub, ui::Browse* browse) {
  core::REGISTROS(Pub, &d);
  QObject::connect(&d, &QObject::destroyed, [&Pub, runo = Pub.OSruno, rtot = Pub.OSrtot] {
    if (Pub.OSruno == runo) Pub.OSruno = nullptr;
    if (Pub.OSrtot == rtot) Pub.OSrtot = nullptr;
  });
  xbase::Table& table = browse->table();
  // The count is of the rows shown, so it follows deletes and appends at once. A large table
  // is counted while the window is idle: no figure until then, never one that is not true.
  auto show = [&Pub, &table, browse] {
    const std::uint32_t recno = table.eof() || browse->currentRow() < 0 ? 0 : table.recno();
    const std::optional<int> count = browse->browseModel()->exactCount();
    core::REGISTROSshow(Pub, recno, std::uint32_t(count.value_or(0)));
    if (!count && Pub.OSrtot) Pub.OSrtot->setProperty("text", QString());
  };
  browse->onRowChange(show);
  QObject::connect(browse, &ui::Browse::refreshed, &d, show);
  table.goTop();
  browse->refresh();
  browse->setFocus();
}

std::vector<ui::Column> browseColumns(const Catalog& c) {
  std::vector<ui::Column> columns;
  for (const BrowseColumn& col : c.columns) {
    columns.emplace_back(
        u(col.title), col.width, col.value,
        col.right ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
  }
  return columns;
}

void widenColumns(ui::Browse* browse) {
  browse->fitColumns();
}

void fitColumns(ui::Browse* browse) {
  widenColumns(browse);
  int width = browse->verticalHeader()->isVisible() ? browse->verticalHeader()->width() : 0;
  for (int i = 0; i < browse->model()->columnCount(); ++i) width += browse->columnWidth(i);
  browse->setMinimumWidth(width + 2 * browse->frameWidth() +
                          browse->verticalScrollBar()->sizeHint().width());
}

void actionButton(ui::Dialog& d, int id, const char* caption, const std::string& tip,
                  ui::Dialog::Action action) {
  QPushButton* b = d.button(id, u(caption), std::move(action), id == 54);
  if (!tip.empty()) b->setStatusTip(q(tip));
  d.buttonRow()->addWidget(b);
}

void standardButtons(ui::Dialog& d, const core::TPUBLICA& Pub, const char* removeCaption,
                     StandardActions actions, const std::string& printTip) {
  actionButton(d, 50, "Crear", Pub.Vcrea, std::move(actions.create));
  actionButton(d, 51, "Modificar", Pub.Vmodi, std::move(actions.modify));
  actionButton(d, 52, removeCaption, Pub.Vborr, std::move(actions.remove));
  actionButton(d, 53, "Imprimir", printTip, std::move(actions.print));
  actionButton(d, 54, "Salir", Pub.Vsali, [&d] { d.reject(); });
}

std::optional<ModuleStart> startModule(core::TPUBLICA& Pub, ui::Messages& msgs,
                                       const std::vector<std::string>& paths) {
  ModuleStart start;
  start.entry = core::moduleEntry(Pub, msgs);
  if (!start.entry) return std::nullopt;
  start.rights = rightsOf(Pub);
  for (const std::string& path : paths) {
    auto table = core::openTable(Pub, path, msgs);
    if (!table) return std::nullopt;
    start.tables.push_back(std::move(table));
  }
  return start;
}

// ---- edit dialog

EditDialog::EditDialog(const Catalog& c, xbase::Table& table, core::TPUBLICA& Pub, Mode mode,
                       Entry& entry, std::uint32_t recno, QWidget* owner, ui::Messages& msgs)
    : ui::Dialog(owner, u(mode == Mode::Create ? c.createTitle : c.modifyTitle)),
      c_(c),
      table_(table),
      Pub_(Pub),
      mode_(mode),
      entry_(entry),
      recno_(recno),
      msgs_(msgs) {
  const bool fixed = mode == Mode::Modify && c.fixedOnModify && c.fixedOnModify(table);
  Check codeCheck;
  if (mode == Mode::Create)
    codeCheck = [this] {
      take();
      return checkCode(c_, table_, Pub_, entry_, msgs_);
    };
  for (const EditField& f : c.fields) {
    QWidget* input = nullptr;
    ui::Field* field = nullptr;
    switch (f.slot) {
      case Slot::Code:
        field = text(f.id, f.width, {}, codeCheck);
        field->setValue(entry.code);
        break;
      case Slot::Day:
        field = date(f.id, codeCheck);
        field->setDate(entry.day);
        break;
      case Slot::Name:
        field = text(f.id, f.width);
        field->setValue(entry.name);
        break;
      case Slot::Department:
        field = text(f.id, f.width);
        field->setValue(entry.department);
        break;
      case Slot::Account:
        field = text(f.id, f.width);
        field->setValue(entry.account);
        break;
      case Slot::Nit:
        field = number(f.id, u(f.picture));
        field->setInteger(entry.nit);
        break;
      case Slot::Rate:
        field = number(f.id, u(f.picture));
        field->setMoney(entry.rate);
        break;
      case Slot::Type:
        type_ = radios({{114, u(" Ingresos")}, {116, u(" Pagos")}}, entry.type);
        input = type_;
        break;
    }
    if (field) {
      inputs_[f.slot] = field;
      input = field;
      const bool key = f.slot == Slot::Code || f.slot == Slot::Day;
      if (mode == Mode::Modify && (key || fixed)) field->setEnabled(false);
    }
    form()->addRow(u(f.label), input);
  }
  buttonRow()->addWidget(button(111, u("Aceptar"), [this] { GRABA(); }));
  buttonRow()->addWidget(button(
      112, u("Salir"), [this] { reject(); }, true));
}

void EditDialog::take() {
  for (const auto& [slot, field] : inputs_) {
    switch (slot) {
      case Slot::Code:
        entry_.code = field->value();
        break;
      case Slot::Day:
        entry_.day = field->date();
        break;
      case Slot::Name:
        entry_.name = field->value();
        break;
      case Slot::Department:
        entry_.department = field->value();
        break;
      case Slot::Account:
        entry_.account = field->value();
        break;
      case Slot::Nit:
        entry_.nit = field->integer();
        break;
      case Slot::Rate:
        entry_.rate = field->money();
        break;
      case Slot::Type:
        break;
    }
  }
  if (type_) entry_.type = type_->selected() == 2 ? 2 : 1;
}

void EditDialog::GRABA() {
  take();
  const bool valid = !c_.validate || !c_.validate(entry_);
  switch (acceptEntry(c_, table_, Pub_, mode_, entry_, recno_, msgs_)) {
    case Outcome::Written:
      done(Accepted);
      return;
    case Outcome::Busy:
      return;  // what was typed stays for another try
    case Outcome::Refused:
      if (!valid) {
        // What was typed stays, to be mended where it fails.
        if (ui::Field* f = failingInput()) f->setFocus(Qt::OtherFocusReason);
        return;
      }
      if (!c_.keepOnRefusal) done(Rejected);
      return;
  }
}

// The input a refused entry is mended in: the first of the inputs the catalogues' checks ask
// for (code, date, name, rate) left blank or zero, else the first one (the code, whose length
// or form was refused).
ui::Field* EditDialog::failingInput() const {
  ui::Field* first = nullptr;
  for (const EditField& f : c_.fields) {
    auto it = inputs_.find(f.slot);
    if (it == inputs_.end() || !it->second->isEnabled()) continue;
    ui::Field* field = it->second;
    if (!first) first = field;
    if (f.slot != Slot::Code && f.slot != Slot::Day && f.slot != Slot::Name && f.slot != Slot::Rate)
      continue;
    bool blank = false;
    switch (field->kind()) {
      case ui::Field::Kind::Number:
        blank = field->money().isZero();
        break;
      case ui::Field::Kind::Date:
        blank = field->date().isBlank();
        break;
      default:
        blank = platform::AllTrim(field->value()).empty();
        break;
    }
    if (blank) return field;
  }
  return first;
}

void EditDialog::done(int r) {
  take();
  ui::Dialog::done(r);
}

// ---- window

CatalogWindow::CatalogWindow(const Catalog& c, xbase::Table& table, core::TPUBLICA& Pub,
                             Rights rights, std::string& orderChoice, QWidget* owner,
                             ui::Messages& msgs, Listing listing)
    : ui::Dialog(owner, u(c.title)),
      c_(c),
      table_(table),
      Pub_(Pub),
      rights_(std::move(rights)),
      msgs_(msgs),
      listing_(std::move(listing)) {
  browse_ = ui::Dialog::browse(110, table, browseColumns(c));
  body()->addWidget(browse_);

  auto* tools = new QHBoxLayout;
  body()->addLayout(tools);
  tools->addWidget(label(20, QString()));
  tools->addWidget(label(21, QString()));
  if (c.orderBox) {
    tools->addWidget(new QLabel(u("Ordenar por:"), this));
    tools->addWidget(orderBox(*this, browse_, Pub, orderChoice));
  }
  tools->addWidget(new QLabel(u("Buscar:"), this));
  if (c.dateSearch) {
    search_ = date(115, [this] { return searchDate(); });
    search_->setDate(xbase::Date::today());
  } else {
    search_ = searchField(*this, browse_, 50);
  }
  tools->addWidget(search_);

  standardButtons(*this, Pub, "Eliminar",
                  {[this] { create(); }, [this] { modify(); }, [this] { erase(); },
                   c.listing ? Action([this] { print(); }) : Action()});
  if (!c.dateSearch) onKey(QKeySequence(Qt::Key_F9), [this] { create(); });

  browse_->onEnter([this] { modify(); });
  browse_->onDoubleClick([this] { modify(); });
  followRecords(*this, Pub, browse_);
  widenColumns(browse_);
}

bool CatalogWindow::searchDate() {
  if (!table_.seek(search_->date(), xbase::SeekMode::Exact)) {
    msgs_.alert(u("Tasa Representativa día No ha sido capturada"), u(kDataError));
    table_.goTop();
  }
  browse_->refresh();
  return true;  // the date may always be left
}

void CatalogWindow::create() {
  if (!core::mayRun(Pub_, rights_.create, msgs_)) return;
  const std::uint32_t recno = table_.recno();
  const int order = table_.order();
  table_.setOrder(1);
  clearEntry(c_, entry_);
  EditDialog dialog(c_, table_, Pub_, Mode::Create, entry_, 0, this, msgs_);
  dialog.exec();
  // The code checks sought in the code order; the list goes on in the order of the box.
  table_.setOrder(order);
  table_.go(recno);
  browse_->refresh();
  findChild<QWidget*>("50")->setFocus();
}

void CatalogWindow::modify() {
  if (!core::mayRun(Pub_, rights_.modify, msgs_)) return;
  if (table_.eof()) return;
  const std::uint32_t recno = table_.recno();
  const int order = table_.order();
  loadEntry(c_, table_, entry_);
  EditDialog dialog(c_, table_, Pub_, Mode::Modify, entry_, recno, this, msgs_);
  dialog.exec();
  table_.setOrder(order);
  table_.go(recno);
  browse_->refresh();
  findChild<QWidget*>("51")->setFocus();
}

void CatalogWindow::erase() {
  if (!core::mayRun(Pub_, rights_.remove, msgs_)) return;
  const Deletion result = remove(c_, table_, Pub_, msgs_);
  if (result != Deletion::Cancelled && c_.firstRowAfterDelete) table_.goTop();
  browse_->refresh();
}

void CatalogWindow::print() {
  if (!core::mayRun(Pub_, rights_.print, msgs_)) return;
  if (listing_) listing_(c_.listing, this, table_);
}

// ---- entries

void runCatalog(core::Session& s, const Catalog& c, QWidget* owner, ui::Messages& msgs,
                const Listing& listing) {
  core::TPUBLICA& Pub = s.Pub;
  auto start = startModule(Pub, msgs, {c.path(Pub)});
  if (!start) return;
  xbase::Table& table = (*start)[0];
  table.setOrder(1);
  std::string own = core::W("Código");
  CatalogWindow window(c, table, Pub, start->rights, c.sharedOrder ? Pub.Vcomb : own, owner, msgs,
                       listing);
  window.exec();
}

void Q32CIUDA(core::Session& s, QWidget* owner, ui::Messages& msgs, const Listing& listing) {
  runCatalog(s, cities(), owner, msgs, listing);
}
void Q32GRUPO(core::Session& s, QWidget* owner, ui::Messages& msgs, const Listing& listing) {
  runCatalog(s, groups(), owner, msgs, listing);
}
void Q32ACECO(core::Session& s, QWidget* owner, ui::Messages& msgs, const Listing& listing) {
  runCatalog(s, activities(), owner, msgs, listing);
}
void Q32PAGOS(core::Session& s, QWidget* owner, ui::Messages& msgs, const Listing& listing) {
  runCatalog(s, paymentConcepts(), owner, msgs, listing);
}
void Q32TAREM(core::Session& s, QWidget* owner, ui::Messages& msgs, const Listing& listing) {
  runCatalog(s, exchangeRates(), owner, msgs, listing);
}

void addModules(core::ModuleTable& modules, ui::Messages& msgs, Listing listing) {
  using Entry = void (*)(core::Session&, QWidget*, ui::Messages&, const Listing&);
  const std::pair<const char*, Entry> entries[] = {{"Q32CIUDA", Q32CIUDA}, {"Q32GRUPO", Q32GRUPO},
                                                   {"Q32ACECO", Q32ACECO}, {"Q32PAGOS", Q32PAGOS},
                                                   {"Q32TAREM", Q32TAREM}, {"Q32CATA0", Q32CATA0}};
  for (const auto& e : entries) {
    const Entry entry = e.second;
    modules.add(e.first,
                [entry, &msgs, listing](core::Session& s) { entry(s, nullptr, msgs, listing); });
  }
  modules.add("Q32CATA1",
              [&msgs, listing](core::Session& s) { Q32CATA1(s, nullptr, msgs, listing); });
  modules.add("Q32EMPR0", [&msgs](core::Session& s) { Q32EMPR0(s, nullptr, msgs); });
  modules.add("Q32CATA2",
              [&msgs, listing](core::Session& s) { Q32CATA2(s, nullptr, msgs, listing); });
  modules.add("Q32COMP0",
              [&msgs](core::Session& s) { Q32COMP0(s, nullptr, msgs, typeViewer(s, msgs)); });
  modules.add("Q32BANCO", [&msgs](core::Session& s) { Q32BANCO(s, nullptr, msgs); });
}

}  // namespace qor::catalogs

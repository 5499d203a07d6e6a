#include "catalogs/companies_window.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "catalogs/companies.h"
#include "catalogs/texts.h"
#include "core/auth.h"
#include "core/helpers.h"
#include "core/login.h"
#include "core/password.h"
#include "core/text.h"
#include "platform/codepage.h"
#include "platform/xtext.h"

namespace qor::catalogs {

namespace {

ui::Column column(const char* title, int width, const char* field) {
  return {u(title), width, [field](const xbase::Table& t) { return t.getString(field); }};
}

}  // namespace

// ---- activity picker

ActivityPicker::ActivityPicker(xbase::Table& HACE, core::TPUBLICA& Pub, QWidget* owner,
                               const std::string& typed)
    : ui::Dialog(owner, u("Seleccione Actividad Económica")), HACE_(HACE) {
  auto* list = browse(110, HACE,
                      {column("Código", 42, "QORACTCOD"), column("Descripción", 490, "QORACTNOM")});
  body()->addWidget(list);
  auto* row = new QHBoxLayout;
  body()->addLayout(row);
  row->addWidget(orderBox(*this, list, Pub, Pub.Vcomb));
  ui::Field* search = searchField(*this, list, 50);
  row->addWidget(search);
  auto pick = [this] {
    if (HACE_.eof()) return;
    chosen_ = HACE_.getString("QORACTCOD");
    accept();
  };
  list->onEnter(pick);
  // Enter in the search box takes the row it has found.
  for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* s = new QShortcut(QKeySequence(key), search);
    s->setContext(Qt::WidgetShortcut);
    connect(s, &QShortcut::activated, this, pick);
  }
  // Opens on the code typed in the company's field (sought in the code order), else on the
  // first row.
  HACE.goTop();
  if (!platform::AllTrim(typed).empty()) {
    const int order = HACE.order();
    HACE.setOrder(1);
    const bool found = HACE.seek(platform::AllTrim(typed), xbase::SeekMode::Soft);
    const std::uint32_t recno = found || !HACE.eof() ? HACE.recno() : 0;
    HACE.setOrder(order);
    if (recno) {
      HACE.go(recno);
    } else {
      HACE.goTop();
    }
  }
  list->refresh();
  widenColumns(list);
  list->setFocus();
}

// ---- create and modify dialog

CompanyEditDialog::CompanyEditDialog(core::Session& s, xbase::Table& HEMP, xbase::Table& HACE,
                                     Mode mode, QWidget* owner, ui::Messages& msgs)
    : ui::Dialog(owner, u(mode == Mode::Create ? "Crear Empresa" : "Modificar Empresa")),
      s_(s),
      HEMP_(HEMP),
      HACE_(HACE),
      msgs_(msgs) {
  const bool create = mode == Mode::Create;
  const core::TPUBLICA& Pub = s.Pub;
  auto checked = [this, create](auto rule, bool& flag) -> Check {
    if (!create) return {};
    return [this, rule, &flag] { return check(rule(), flag); };
  };
  code_ =
      text(115, 2, "!!", checked([this] { return core::PASCOD(code_->value(), HEMP_); }, codeOk_));
  nit_ = number(116, "999,999,999");
  digit_ = text(113, 1);
  year_ =
      number(237, "9999", checked([this] { return core::PASANO(int(year_->integer())); }, yearOk_));
  period_ = number(132, "99",
                   checked([this] { return core::PASPER(int(period_->integer())); }, periodOk_));
  name_ = text(117, 48, {}, checked([this] { return core::PASEMP(name_->value()); }, nameOk_));
  tele_ = text(118, 28);
  fax_ = text(119, 12);
  address_ = text(120, 38);
  manager_ = text(121, 40);
  domicile_ = text(122, 30);
  password_ = password(125, 6);
  activity_ = text(126, 8, {},
                   create ? Check([this] {
                     ACTIVI();
                     return true;
                   })
                          : Check());
  auto editable = [this](int id, const QStringList& items) {
    QComboBox* c = combo(id, items);
    c->setEditable(true);
    return c;
  };
  const QStringList yesNo{u("SI"), u("NO")};
  plan_ = editable(123, {u("PUC")});
  person_ = editable(114, {u("Jurídica"), u("Natural")});
  print_ = editable(136, yesNo);
  QStringList regimes;
  for (const std::string& r : s.Bas.Tregi) regimes << q(r);
  regime_ = editable(127, regimes);
  security_ = editable(124, yesNo);

  const core::NewCompany f = create ? core::NewCompany{} : loadCompany(HEMP);
  code_->setValue(create ? "  " : f.QORECODI);
  nit_->setInteger(f.QORENITC);
  digit_->setValue(create ? " " : f.QOREDIGI);
  year_->setInteger(f.year);
  period_->setInteger(f.QORPERIO);
  const std::pair<ui::Field*, const std::string*> texts[] = {
      {name_, &f.QOREEMPR},    {tele_, &f.QORETELE},    {fax_, &f.QORETFAX},
      {address_, &f.QOREDIRE}, {manager_, &f.QOREGERE}, {domicile_, &f.QOREDOMI},
      {activity_, &f.QOREACTI}};
  for (const auto& [field, value] : texts) field->setValue(*value);
  // The combos accept typed text, so the defaults show as typed.
  const std::pair<QComboBox*, std::string> combos[] = {{security_, f.QORESINO},
                                                       {print_, f.QOREIMPR},
                                                       {plan_, f.QOREPUCS},
                                                       {person_, f.QOREPERS},
                                                       {regime_, f.QOREREGI}};
  for (const auto& [box, value] : combos) box->setEditText(q(value));
  if (!create) {
    code_->setEnabled(false);
    year_->setReadOnly(true);
    period_->setReadOnly(true);
  }

  auto* grid = new QGridLayout;
  body()->addLayout(grid);
  const std::pair<const char*, QWidget*> rows[] = {
      {"Código:", code_},        {"Nit:", nit_},
      {"Digito Vr:", digit_},    {"Año:", year_},
      {"Periodo:", period_},     {"Nombre:", name_},
      {"Teléfono:", tele_},      {"Fax:", fax_},
      {"Dirección:", address_},  {"Gerente:", manager_},
      {"Domicilio:", domicile_}, {"Clave:", password_},
      {"Actividad:", activity_}, {"Plan:", plan_},
      {"Persona:", person_},     {"Impresión:", print_},
      {"Regimen:", regime_},     {"Seguridad:", security_}};
  int r = 0;
  for (const auto& [caption, widget] : rows) {
    grid->addWidget(new QLabel(u(caption), this), r / 2, (r % 2) * 2);
    grid->addWidget(widget, r / 2, (r % 2) * 2 + 1);
    ++r;
  }
  // The modules of the other applications: shown, without behaviour.
  auto* modules = new QGroupBox(u("ActivaModulos en Linea:"), this);
  auto* inModules = new QHBoxLayout(modules);
  for (const auto& [id, caption] :
       {std::pair{128, " Contabilidad"}, std::pair{130, "Inventarios"}, std::pair{131, "Nomina"},
        std::pair{135, "Propiedad Horizontal"}})
    inModules->addWidget(checkBox(id, u(caption)));
  body()->addWidget(modules);

  buttonRow()->addWidget(
      button(111, u("Aceptar"), [this, create] { create ? GRACREEMP() : GRAMODEMP(); }));
  QPushButton* leave = button(
      112, u("Salir"), [this] { reject(); }, true);
  if (create) leave->setStatusTip(q(Pub.Vcerr));
  buttonRow()->addWidget(leave);
}

bool CompanyEditDialog::check(const core::Check& result, bool& flag) {
  flag = result.ok;
  if (!flag) msgs_.alert(q(result.message), q(s_.Pub.MINFOR));
  return flag;
}

void CompanyEditDialog::ACTIVI() {
  // Opened once the field has been left, so the focus change completes first.
  QPointer<CompanyEditDialog> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->isVisible()) return;
    ActivityPicker picker(self->HACE_, self->s_.Pub, self, self->activity_->value());
    picker.exec();
    if (!self) return;
    if (!picker.chosen().empty()) self->activity_->setValue(picker.chosen());
    self->plan_->setFocus();
  });
}

core::NewCompany CompanyEditDialog::form() const {
  core::NewCompany f;
  f.QORECODI = code_->value();
  f.QORENITC = nit_->integer();
  f.QOREDIGI = digit_->value();
  f.QOREEMPR = name_->value();
  f.QORETELE = tele_->value();
  f.QORETFAX = fax_->value();
  f.QOREDIRE = address_->value();
  f.QOREGERE = manager_->value();
  f.QOREDOMI = domicile_->value();
  f.password = password_->value();
  f.QOREACTI = activity_->value();
  f.QORESINO = b(security_->currentText());
  f.QOREPUCS = b(plan_->currentText());
  f.QOREIMPR = b(print_->currentText());
  f.QOREPERS = b(person_->currentText());
  f.QOREREGI = b(regime_->currentText());
  f.year = int(year_->integer());
  f.QORPERIO = int(period_->integer());
  return f;
}

void CompanyEditDialog::GRACREEMP() {
  if (!check(core::PASANO(int(year_->integer())), yearOk_)) {
    year_->setFocus();
    return;
  }
  if (!periodOk_ && !check(core::PASPER(int(period_->integer())), periodOk_)) {
    period_->setFocus();
    return;
  }
  if (!nameOk_ && !check(core::PASEMP(name_->value()), nameOk_)) {
    name_->setFocus();
    return;
  }
  if (!codeOk_ && !check(core::PASCOD(code_->value(), HEMP_), codeOk_)) {
    code_->setFocus();
    return;
  }
  done(Accepted);  // VISORCREA closes this dialog before the creation starts
}

void CompanyEditDialog::GRAMODEMP() {
  if (!catalogs::GRAMODEMP(HEMP_, form())) {
    tellBusy(s_.Pub, msgs_);
    return;
  }
  done(Accepted);
}

// ---- creation progress

int CreationDialog::finalWait = 2000;

CreationDialog::CreationDialog(core::Session& s, core::NewCompany company, QWidget* owner,
                               ui::Messages& msgs)
    : ui::Dialog(owner, u("Procesando")), s_(s), company_(std::move(company)), msgs_(msgs) {
  auto* frame = new QGroupBox(u("Archivos en proceso:"), this);
  auto* inFrame = new QVBoxLayout(frame);
  text_ = label(121, QString());
  meter_ = meter(122);
  text_->setMinimumWidth(420);
  inFrame->addWidget(text_);
  inFrame->addWidget(meter_);
  body()->addWidget(frame);
}

void CreationDialog::showEvent(QShowEvent* e) {
  ui::Dialog::showEvent(e);
  if (started_) return;
  started_ = true;
  QTimer::singleShot(0, this, [this] { CREARCHI(); });
}

void CreationDialog::keyPressEvent(QKeyEvent*) {
  if (endWait_) endWait_();
}

void CreationDialog::reject() {
  // A creation cannot be cancelled; closing the window only ends the last wait.
  if (endWait_) endWait_();
}

void CreationDialog::CREARCHI() {
  result_ = core::CREARCHI(s_.Pub, s_.Bas, company_,
                           [this](int step, int total, const std::string& text) {
                             text_->setText(q(text));
                             meter_->setTotal(total);
                             meter_->set(step);
                             QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                           });
  if (result_.ok) {
    QEventLoop wait;
    endWait_ = [&wait] { wait.quit(); };
    QTimer::singleShot(finalWait, &wait, &QEventLoop::quit);
    wait.exec();
    endWait_ = nullptr;
  } else {
    msgs_.alert(q(result_.message), q(result_.title));
  }
  done(result_.ok ? Accepted : Rejected);
}

// ---- catalogue window

CompaniesWindow::CompaniesWindow(core::Session& s, xbase::Table& HEMP, xbase::Table& HACE,
                                 Rights rights, QWidget* owner, ui::Messages& msgs)
    : ui::Dialog(owner, u("Catálogo de Empresas")),
      s_(s),
      HEMP_(HEMP),
      HACE_(HACE),
      rights_(std::move(rights)),
      msgs_(msgs) {
  core::TPUBLICA& Pub = s.Pub;
  list_ = ui::Dialog::browse(110, HEMP,
                             {column("Código", 42, "QORECODI"), column("Nombre", 280, "QOREEMPR"),
                              column("Dirección", 240, "QOREDIRE")});
  body()->addWidget(list_);

  auto* tools = new QHBoxLayout;
  body()->addLayout(tools);
  tools->addWidget(label(20, QString()));
  tools->addWidget(label(21, QString()));
  tools->addWidget(new QLabel(u("Ordenar por:"), this));
  tools->addWidget(orderBox(*this, list_, Pub, Pub.Vcomb));
  tools->addWidget(new QLabel(u("Buscar:"), this));
  search_ = searchField(*this, list_, 40);
  tools->addWidget(search_);

  // The detail texts stay empty: the row change (VERSAYEMP) fills none of them.
  auto* details = new QGridLayout;
  body()->addLayout(details);
  const std::pair<int, const char*> captions[] = {
      {10, "Nit/Cédula:"}, {11, "Digito Vr:"},      {13, "Actividad Económica:"},
      {14, "Tipo PUC:"},   {15, "¿Seguridad?:"},    {16, "Persona:"},
      {17, "Regimen:"},    {18, "Impresión D/to:"}, {220, "Telefono:"},
      {221, "Fax:"},       {22, "Dirección:"},      {23, "Ciudad:"},
      {24, "Gerente  :"}};
  int r = 0;
  for (const auto& [id, caption] : captions) {
    details->addWidget(new QLabel(u(caption), this), r / 3, (r % 3) * 2);
    details->addWidget(label(id, QString()), r / 3, (r % 3) * 2 + 1);
    ++r;
  }

  auto add = [this](int id, const char* caption, const std::string& tip, Action action) {
    actionButton(*this, id, caption, tip, std::move(action));
  };
  add(50, "Crear", Pub.Vcrea, [this] { CREEMP(); });
  add(51, "Modificar", Pub.Vmodi, [this] { MODEMP(); });
  add(53, "Imprimir", {}, {});
  add(54, "Salir", Pub.Vsali, [this] { reject(); });

  list_->onDoubleClick([this] { MODEMP(); });
  // VERSAYEMP, run on every row change besides the record labels, fills nothing.
  followRecords(*this, Pub, list_);
  widenColumns(list_);
}

void CompaniesWindow::afterDialog() {
  HEMP_.refresh();
  list_->refresh();
  activateWindow();
  list_->setFocus();
}

void CompaniesWindow::CREEMP() {
  if (!core::mayRun(s_.Pub, rights_.create, msgs_)) return;
  core::NewCompany company;
  {
    CompanyEditDialog dialog(s_, HEMP_, HACE_, Mode::Create, this, msgs_);
    if (dialog.exec() != Accepted) return afterDialog();
    company = dialog.form();
  }
  CreationDialog progress(s_, std::move(company), this, msgs_);
  progress.exec();
  HEMP_.refresh();
  HEMP_.goTop();
  afterDialog();
}

void CompaniesWindow::MODEMP() {
  if (!core::mayRun(s_.Pub, rights_.modify, msgs_)) return;
  if (HEMP_.eof()) return;
  const std::uint32_t recno = HEMP_.recno();
  CompanyEditDialog dialog(s_, HEMP_, HACE_, Mode::Modify, this, msgs_);
  const bool written = dialog.exec() == Accepted;
  HEMP_.go(recno);
  if (written) followWorkingCompany();
  afterDialog();
}

// The working company renamed (or its NIT mended): the main window's title and the report
// headers show it at once.
void CompaniesWindow::followWorkingCompany() {
  core::TPUBLICA& Pub = s_.Pub;
  HEMP_.refresh();
  if (HEMP_.eof() || HEMP_.getString("QORECODI") != Pub.CodEmp) return;
  Pub.NomEmp = HEMP_.getString("QOREEMPR");
  Pub.NitEmp = HEMP_.getString("QORENITC");
  Pub.DigEmp = HEMP_.getString("QOREDIGI");
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMainWindow*>(w)) w->setWindowTitle(q(core::mainTitle(Pub)));
  }
}

// ---- entry

void Q32EMPR0(core::Session& s, QWidget* owner, ui::Messages& msgs) {
  core::TPUBLICA& Pub = s.Pub;
  // EMPR01
  auto start = startModule(Pub, msgs, {Pub.HEMP, Pub.HACE});
  if (!start) return;
  xbase::Table &HEMP = (*start)[0], &HACE = (*start)[1];
  HEMP.setOrder(1);
  HACE.setOrder(1);
  {
    CompaniesWindow window(s, HEMP, HACE, start->rights, owner, msgs);
    window.exec();
  }
  start->tables[0].reset();  // HEMP closed before the pending hashes are applied
  core::applyPendingHashes(msgs);
}

bool createFirstCompany(core::Session& s, QWidget* owner, ui::Messages& msgs) {
  core::TPUBLICA& Pub = s.Pub;
  auto HEMP = core::openTable(Pub, Pub.HEMP, msgs);
  if (!HEMP) return false;
  auto HACE = core::openTable(Pub, Pub.HACE, msgs);
  if (!HACE) return false;
  HEMP->setOrder(1);
  HACE->setOrder(1);
  core::NewCompany company;
  {
    CompanyEditDialog dialog(s, *HEMP, *HACE, Mode::Create, owner, msgs);
    if (dialog.exec() != QDialog::Accepted) return false;
    company = dialog.form();
  }
  CreationDialog progress(s, std::move(company), owner, msgs);
  progress.exec();
  return progress.result().ok;
}

}  // namespace qor::catalogs

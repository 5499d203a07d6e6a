#include "capture/voucher_window.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTimer>

#include "catalogs/catalog_window.h"
#include "catalogs/texts.h"
#include "core/auth.h"
#include "core/text.h"
#include "platform/xtext.h"
#include "ui/colors.h"

namespace qor::capture {

using catalogs::b;
using catalogs::q;
using catalogs::u;
using xbase::Money;
using xbase::Table;

namespace {

constexpr const char* kTotalsPicture = "9999,999,999,999.99";

// A number field's value as typed: the field takes it only after its check has run.
Money typed(const ui::Field* f) {
  QString t = f->text();
  t.remove(u',');
  t.remove(u' ');
  return Money::parse(b(t)).value_or(f->money());
}
std::int64_t typedInteger(const ui::Field* f) {
  return typed(f).cents() / 100;
}

QColor colour(std::uint32_t rgb) {
  return ui::winColour(rgb);
}

// Enter presses a focused button of these windows: the line buttons are reached by Tab and
// pressed from the keyboard all day.
QPushButton* keyButton(QPushButton* button) {
  button->setAutoDefault(true);
  return button;
}

// ---- the voucher-type picker (CONCOMP)

class TypePicker : public ui::Dialog {
 public:
  TypePicker(Table& HCPD, QWidget* owner) : ui::Dialog(owner, u("Comprobantes de Diario")) {
    HCPD.setOrder(1);
    browse_ = browse(110, HCPD,
                     {{u("Cód"), 30, [](const Table& t) { return t.getString("HCCODIGO"); }},
                      {u("Nombre"), 280, [](const Table& t) { return t.getString("HCNOMBRE"); }}});
    body()->addWidget(browse_);
    buttonRow()->addWidget(button(
        400, u("Salir"), [this] { reject(); }, true));
    auto pick = [this] {
      if (browse_->table().eof()) return;
      picked = browse_->table().getString("HCCODIGO");
      accept();
    };
    browse_->onEnter(pick);
    browse_->onDoubleClick(pick);
    HCPD.goTop();
    browse_->refresh();
    browse_->setFocus();
  }
  std::optional<std::string> picked;

 private:
  ui::Browse* browse_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The line dialog

LineDialog::LineDialog(VoucherWindow& window, const LineFields& start,
                       std::optional<PostedLine> old)
    : ui::Dialog(&window, u("Registro Contable")), w_(window), old_(std::move(old)) {
  QGroupBox* frame = group(4001, {});
  auto* grid = new QGridLayout(frame);
  body()->addWidget(frame);
  code_ = text(701, 10, u("!!!!!!!!!!"), [this] { return PASOCUEN(); });
  nit_ = number(702, u("999999999999999"), [this] { return PASOTERC(); });
  centreLabel_ = label(703, u("Costos:"));
  centre_ = text(704, 4, u("!!!!"), [this] { return PASOCOST(); });
  concept_ = text(708, 50);
  value_ = number(709, u("99,999,999,999.99"));
  grid->addWidget(new QLabel(u("Codigo:"), this), 0, 0);
  grid->addWidget(code_, 0, 1);
  grid->addWidget(new QLabel(u("Tercero:"), this), 0, 2);
  grid->addWidget(nit_, 0, 3);
  grid->addWidget(centreLabel_, 0, 4);
  grid->addWidget(centre_, 0, 5);
  grid->addWidget(new QLabel(u("Concepto:"), this), 1, 0);
  grid->addWidget(concept_, 1, 1, 1, 5);
  grid->addWidget(new QLabel(u("Valor:"), this), 2, 0);
  grid->addWidget(value_, 2, 1);
  QPushButton* debit = keyButton(button(711, u("&Débito"), [this] { post(true); }));
  QPushButton* credit = keyButton(button(712, u("&Crédito"), [this] { post(false); }));
  grid->addWidget(debit, 2, 3);
  grid->addWidget(credit, 2, 4);

  code_->setValue(start.CODIGO);
  nit_->setInteger(start.TERCERO);
  centre_->setValue(start.COSTOS);
  concept_->setValue(start.DETALLE);
  value_->setMoney(start.VALOR);
  setTabOrder(code_, nit_);
  setTabOrder(nit_, centre_);
  setTabOrder(centre_, concept_);
  setTabOrder(concept_, value_);
  setTabOrder(value_, debit);
  setTabOrder(debit, credit);
  if (std::optional<std::string> cls = w_.voucher().postableAccount(code_->value()))
    accountClass_ = *cls;
  const bool needs = w_.voucher().needsCentre(code_->value());
  centre_->setEnabled(needs);
  centreLabel_->setEnabled(needs);
  code_->setFocus();
}

std::string LineDialog::nit() const {
  const std::int64_t n = typedInteger(nit_);
  return n > 0 ? std::to_string(n) : std::string();
}

void LineDialog::follow() {
  const bool needs = w_.voucher().needsCentre(code_->value());
  centre_->setEnabled(needs);
  centreLabel_->setEnabled(needs);
  w_.MOSTRAR(lineCode(trimRight(code_->value()), nit()), accountClass_,
             needs ? centre_->value() : std::string());
}

bool LineDialog::PASOCUEN() {
  Voucher& v = w_.voucher();
  std::optional<std::string> cls = v.postableAccount(code_->value());
  if (!cls) {
    if (std::optional<AccountPick> p = CAPTMOSTRAR(w_.session(), w_.hooks(), this, w_.messages())) {
      code_->setValue(p->code);
    }
    cls = v.postableAccount(code_->value());
  }
  if (cls) accountClass_ = *cls;
  // A new line's centre is chosen again for each account; a modified line keeps its own.
  if (!old_) centre_->setValue("");
  follow();
  return cls.has_value();
}

bool LineDialog::PASOTERC() {
  bool ok = w_.voucher().partyName(nit()).has_value();
  if (!ok) {
    if (std::optional<PartyPick> p = TERCMOSTRAR(w_.session(), w_.hooks(), this, w_.messages())) {
      nit_->setInteger(p->nit);
      ok = w_.voucher().partyName(nit()).has_value();
    }
  }
  follow();
  return ok;
}

bool LineDialog::PASOCOST() {
  Voucher& v = w_.voucher();
  if (!v.needsCentre(code_->value())) return true;
  bool ok = v.postableCentre(centre_->value());
  if (!ok) {
    if (std::optional<std::string> p = COSTMOSTRAR(w_.session(), w_.hooks(), this, w_.messages()))
      centre_->setValue(*p);
    ok = v.postableCentre(centre_->value());
  }
  follow();
  return ok;
}

LineFields LineDialog::fields() const {
  return {code_->value(), typedInteger(nit_), centre_->value(), concept_->value(), typed(value_)};
}

void LineDialog::post(bool debit) {
  Voucher& v = w_.voucher();
  // The checks again, without pickers: a line that does not pass them is not posted.
  std::optional<std::string> cls = v.postableAccount(code_->value());
  const bool needs = cls && v.needsCentre(code_->value());
  QWidget* failed = !cls                                           ? code_
                    : !v.partyName(nit())                          ? nit_
                    : needs && !v.postableCentre(centre_->value()) ? centre_
                                                                   : nullptr;
  if (failed) {
    failed->setFocus();
    return;
  }
  const VoucherLine line{
      trimRight(code_->value()), *cls,          nit(), needs ? centre_->value() : std::string(),
      concept_->value(),         typed(value_), debit};
  PostResult r = v.post(line, old_);
  if (r.status == PostStatus::Posted) {
    w_.refreshLines(r.line.workRow);
    accept();
    return;
  }
  if (!r.message.empty()) w_.messages().alert(q(r.message), q(w_.session().Pub.MINFOR));
  if (r.status == PostStatus::Changed) {
    w_.refreshLines();
    reject();
  }
}

void LineDialog::done(int r) {
  w_.lineFields() = fields();
  ui::Dialog::done(r);
}

// ---------------------------------------------------------------------------------------------
// The window

VoucherWindow::VoucherWindow(core::Session& s, CaptureTables& t, Mode mode, LineRights rights,
                             const CatalogueHooks& hooks, ui::Messages& msgs, QWidget* owner)
    : ui::Dialog(owner, u("Captura de Información ----- F9 = Nuevo Documento")),
      s_(s),
      t_(t),
      voucher_(s, t, mode),
      rights_(std::move(rights)),
      hooks_(hooks),
      msgs_(msgs) {
  const core::TPUBLICA& Pub = s.Pub;
  const QColor ink = colour(Pub.CNEGR), panelB = colour(Pub.CAZUB), panelC = colour(Pub.CAZUC);
  const bool opening = mode == Mode::OpeningBalances;

  // ---- document
  auto* top = new QHBoxLayout;
  body()->addLayout(top);
  QGroupBox* typeBox = group(105, u("Comprobante de Diario"));
  auto* typeGrid = new QGridLayout(typeBox);
  type_ = text(101, 2, {}, [this] { return PASOCOMP(); });
  QLabel* typeName = label(90, {});
  typeName->setFont(QFont(u("Calibri"), 8));
  QLabel* prefixLabel = label(91, u("Prefijo:"));
  prefix_ = text(102, 2, {}, [this, prefixLabel] {
    voucher_.PREFNUM = padRight(prefix_->value(), 2);
    prefix_->setEnabled(false);
    prefixLabel->setEnabled(false);
    return true;
  });
  typeGrid->addWidget(new QLabel(u("Número:"), this), 0, 0);
  typeGrid->addWidget(type_, 0, 1);
  typeGrid->addWidget(new QLabel(u("Titulo:"), this), 1, 0);
  typeGrid->addWidget(typeName, 1, 1, 1, 3);
  typeGrid->addWidget(prefixLabel, 0, 2);
  typeGrid->addWidget(prefix_, 0, 3);
  top->addWidget(typeBox);

  // The group "Documento" shares its number 104 with the day field: it carries none.
  auto* docBox = new QGroupBox(u("Documento"), this);
  auto* docRow = new QHBoxLayout(docBox);
  number_ = number(103, u("9999999999"), [this] { return PASDOC(); });
  number_->setFont(QFont(u("Palatino Linotype"), 10));
  docRow->addWidget(new QLabel(u("Número"), this));
  docRow->addWidget(number_);
  top->addWidget(docBox);

  QGroupBox* dateBox = group(4001, u("Fecha"));
  auto* dateRow = new QHBoxLayout(dateBox);
  day_ = number(104, u("99"), [this] { return CFECHAS(); });
  dateRow->addWidget(day_);
  dateRow->addWidget(label(92, {}));
  dateRow->addWidget(label(93, {}));
  top->addWidget(dateBox);

  QGroupBox* balanceBox = group(4002, u("Cuadre Dcto:"));
  auto* balanceRow = new QHBoxLayout(balanceBox);
  QLabel* cuadre = label(94, {}, QColor(180, 249, 254), QColor(0, 0, 0));
  cuadre->setFont(QFont(u("Palatino Linotype"), 15));
  balanceRow->addWidget(cuadre);
  top->addWidget(balanceBox);

  // ---- document buttons
  auto* docButtons = new QHBoxLayout;
  body()->addLayout(docButtons);
  docButtons->addWidget(keyButton(button(301, u("NUEVO"), [this] { NUEVO(); })));
  docButtons->addWidget(keyButton(button(302, u("Imprimir"), {})));
  docButtons->addWidget(keyButton(button(303, u("Editar"), [this] { EDITAR(); })));
  docButtons->addWidget(keyButton(button(304, u("Anular"), {})));
  if (!opening) {
    const QSize small(32, 32);
    docButtons->addWidget(bitmapButton(
        305, q(Pub.Birir), {}, u("Buscar"), [this] { PIRIR(); }, false, small));
    docButtons->addWidget(bitmapButton(
        311, q(Pub.Birin), {}, u("Inicio "), [this] { move(Voucher::Nav::First); }, false, small));
    docButtons->addWidget(bitmapButton(
        306, q(Pub.Biriz), {}, u("Retroceder"), [this] { move(Voucher::Nav::Previous); }, false,
        small));
    docButtons->addWidget(bitmapButton(
        307, q(Pub.Birde), {}, u("Avanzar"), [this] { move(Voucher::Nav::Next); }, false, small));
    docButtons->addWidget(bitmapButton(
        312, q(Pub.Birfi), {}, u("Final "), [this] { move(Voucher::Nav::Last); }, false, small));
  }
  docButtons->addStretch();
  onKey(QKeySequence(Qt::Key_F9), [this] { NUEVO(); });

  // ---- lines
  auto text = [](const char* field) {
    return [field](const Table& t) { return t.getString(field); };
  };
  auto amount = [](const char* field) {
    return [field](const Table& t) {
      return platform::Transform(t.getMoney(field), "99,999,999,999.99");
    };
  };
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  browse_ = browse(300, *t.HTEM,
                   {{u("Cuenta"), 75,
                     [](const Table& t) {
                       const std::string cls = t.getString("HOCLASES");
                       const size_t n = cls == "TB" ? 10 : cls == "TA" ? 8 : 6;
                       return t.getString("HOCODIGO").substr(0, n);
                     }},
                    {u("Tercero"), 85,
                     [](const Table& t) { return t.getString("HOCODIGO").substr(10, 15); }, right},
                    {u("Dcto"), 32, text("HOC2")},
                    {u("Numer"), 45, text("HOC3"), right},
                    {u("Co n c e p t o"), 248, text("HOC4")},
                    {u("Débito"), 120, amount("HODEBIT"), right},
                    {u("Crédito"), 120, amount("HOCREDI"), right}});
  body()->addWidget(browse_);
  browse_->onRowChange([this] { MOSTRARcurrent(); });

  // ---- line buttons and totals
  auto* bottom = new QHBoxLayout;
  body()->addLayout(bottom);
  QGroupBox* lineBox = group(4003, u("Registros"));
  auto* lineRow = new QHBoxLayout(lineBox);
  auto lineButton = [&](int id, const char* caption, const std::string& tip, Action a) {
    QPushButton* bt = keyButton(button(id, u(caption), std::move(a)));
    bt->setStatusTip(q(tip));
    lineRow->addWidget(bt);
    return bt;
  };
  QPushButton* add = lineButton(400, "Agregar", Pub.Vagre, [this] { AGREGA(); });
  lineButton(401, "Modificar", Pub.Vmodi, [this] { MODIFI(); });
  lineButton(402, "Borrar ", Pub.Vborr, [this] { BORRAR(); });
  lineButton(403, "Salir del Documento", Pub.Vsali, [this] {
    if (PASCUADRE()) accept();
  });
  bottom->addWidget(lineBox);
  for (auto [boxId, title, labelId] :
       {std::tuple{4004, "Total Débitos", 99}, std::tuple{4005, "Total Créditos", 100}}) {
    QGroupBox* box = group(boxId, u(title));
    auto* row = new QHBoxLayout(box);
    QLabel* l = label(labelId, {});
    l->setFont(QFont(u("Palatino Linotype"), 8));
    l->setAlignment(right);
    row->addWidget(l);
    bottom->addWidget(box);
  }

  // ---- line details
  auto* details = new QHBoxLayout;
  body()->addLayout(details);
  QGroupBox* accounts = group(117, u("Cuentas"));
  auto* grid = new QGridLayout(accounts);
  const char* levels[8] = {"Clase",    "Grupo",        "Cuenta", "Subcuenta",
                           "Auxiliar", "Sub-Auxiliar", "Costo",  "Sub-Costo"};
  for (int i = 0; i < 8; ++i) {
    const QColor bg = i < 4 ? panelB : panelC;
    grid->addWidget(label(201 + i, u(levels[i]), ink, bg), i, 0);
    codes_[static_cast<size_t>(i)] = label(211 + i, {}, ink, bg);
    names_[static_cast<size_t>(i)] = label(221 + i, {}, ink, bg);
    grid->addWidget(codes_[static_cast<size_t>(i)], i, 1);
    grid->addWidget(names_[static_cast<size_t>(i)], i, 2);
  }
  details->addWidget(accounts);
  QGroupBox* party = group(147, u("Tercero"));
  auto* partyGrid = new QGridLayout(party);
  partyGrid->addWidget(label(209, u("Nit/Cédula/Otro"), ink, panelC), 0, 0);
  nitLabel_ = label(219, {}, ink, panelC);
  partyGrid->addWidget(nitLabel_, 0, 1);
  partyGrid->addWidget(new QLabel(u("Razón Social / Nombres y Apellidos"), this), 1, 0, 1, 2);
  partyLabel_ = label(229, {}, colour(Pub.CAZUL), panelC);
  partyGrid->addWidget(partyLabel_, 2, 0, 1, 2);
  const char* sums[4] = {
      "Saldo Anterior:", "Débitos:       ", "Créditos:      ", "Nuevo Saldo:   "};
  for (int i = 0; i < 4; ++i) {
    partyGrid->addWidget(label(231 + i, u(sums[i]), colour(Pub.CAZUL), panelC), 3 + i, 0);
    balance_[static_cast<size_t>(i)] = label(235 + i, {}, ink, panelC);
    balance_[static_cast<size_t>(i)]->setAlignment(right);
    partyGrid->addWidget(balance_[static_cast<size_t>(i)], 3 + i, 1);
  }
  details->addWidget(party);

  // Keyboard order: type, prefix, number, day, then the line buttons and the lines.
  setTabOrder(type_, prefix_);
  setTabOrder(prefix_, number_);
  setTabOrder(number_, day_);
  QWidget* order[] = {day_,
                      add,
                      findChild<QWidget*>("401"),
                      findChild<QWidget*>("402"),
                      findChild<QWidget*>("403"),
                      browse_};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  prefix_->setEnabled(false);
  prefixLabel->setEnabled(false);
  number_->setEnabled(false);
  DESACTIVO();
  showTotals();
  if (opening) {
    voucher_.chooseType("00");
    type_->setValue("00");
    type_->setEnabled(false);
    findChild<QLabel*>("90")->setText(u("SALDOS INICIALES"));
    number_->setInteger(1);
    ACTIVO1();
    day_->setEnabled(true);
    day_->setInteger(1);
    day_->setFocus();
  }
}

int VoucherWindow::exec() {
  if (voucher_.mode() == Mode::Vouchers) QTimer::singleShot(0, this, [this] { start(); });
  return ui::Dialog::exec();
}

void VoucherWindow::start() {
  // The type picker's "Salir" closes the voucher window too.
  if (!PASOCOMP()) {
    leaving_ = true;
    reject();
  }
}

void VoucherWindow::enable(std::initializer_list<int> ids, bool on) {
  for (int id : ids)
    if (QWidget* w = findChild<QWidget*>(QString::number(id))) w->setEnabled(on);
}

void VoucherWindow::DESACTIVO() {
  enable({301, 302, 303, 304, 400, 401, 402, 104}, false);
}
void VoucherWindow::ACTIVO1() {
  enable({301, 302}, true);
}
void VoucherWindow::ACTIVO2() {
  enable({400, 401, 402, 104}, true);
  enable({303, 304}, false);
}
void VoucherWindow::ACTIVO3() {
  enable({302, 303, 304}, true);
  enable({400, 401, 402, 104}, false);
}

std::string VoucherWindow::info() const {
  return s_.Pub.MINFOR;
}

void VoucherWindow::notice(const std::string& text) {
  msgs_.alert(q(text), q(info()));
}

bool VoucherWindow::lineEntry() const {
  return voucher_.COMPNUM == (voucher_.mode() == Mode::OpeningBalances ? "00" : "01");
}

bool VoucherWindow::PASOCOMP() {
  if (voucher_.mode() == Mode::OpeningBalances) return true;
  std::optional<VoucherType> vt = readType(*t_.HCPD, type_->value());
  if (!vt) {
    std::unique_ptr<Table> own = core::openTable(s_.Pub, s_.Pub.HCPD, msgs_);
    if (!own) return false;
    TypePicker picker(*own, this);
    if (picker.exec() != Accepted || !picker.picked) return false;
    type_->setValue(*picker.picked);
  }
  std::string failed;
  if (!voucher_.chooseType(type_->value(), &failed)) {
    if (!failed.empty()) msgs_.alert(q(s_.Pub.MERROR), q(failed));
    return false;
  }
  const VoucherType& t = *voucher_.type;
  findChild<QLabel*>("90")->setText(q(t.name));
  type_->setEnabled(false);
  ACTIVO1();
  prefix_->setEnabled(t.prefix);
  findChild<QWidget*>("91")->setEnabled(t.prefix);
  if (t.consecutive) {
    number_->setEnabled(false);
    day_->setEnabled(true);
    day_->setFocus();
  } else {
    number_->setEnabled(true);
    number_->setInteger(t.suggested());
    (t.prefix ? static_cast<QWidget*>(prefix_) : number_)->setFocus();
  }
  return true;
}

void VoucherWindow::recallKey(const std::string& key) {
  voucher_.recall(key);
  showDocument();
}

bool VoucherWindow::PASDOC() {
  if (!voucher_.type) return false;
  const std::string key =
      padLeft(std::to_string(typedInteger(number_)), 10) + padRight(voucher_.PREFNUM, 2);
  voucher_.ACTIVOSINO = "N";
  if (voucher_.recall(key)) {
    showDocument();
    return true;
  }
  if (msgs_.yesNo(q(voucher_.createQuestion(key)), q(info()), true))
    voucher_.createEmpty(key);
  else
    voucher_.declineCreate(key);
  showDocument();
  // Declined, the number field is disabled like the rest of an empty document in view mode; a
  // failing check on it would hold every button of the window back.
  return true;
}

void VoucherWindow::showDocument() {
  const Voucher& v = voucher_;
  number_->setInteger(v.NUMDCTO);
  number_->setEnabled(false);
  day_->setInteger(v.DIADCTO);
  findChild<QLabel*>("92")->setText(q(v.MESDCTO));
  findChild<QLabel*>("93")->setText(q("del " + platform::AllTrim(s_.Pub.AnoNom)));
  if (v.ACTIVOSINO == "S")
    ACTIVO2();
  else
    ACTIVO3();
  t_.HTEM->goTop();
  browse_->refresh();
  catalogs::widenColumns(browse_);
  showTotals();
  MOSTRARcurrent();
  if (day_->isEnabled())
    day_->setFocus();
  else
    browse_->setFocus();
}

bool VoucherWindow::CFECHAS() {
  const int day = static_cast<int>(typedInteger(day_));
  const DayCheck c = capture::CFECHAS(day, voucher_.DMES, voucher_.documentYear());
  s_.Pub.PasoDia = c == DayCheck::Ok;
  if (c == DayCheck::Ok)
    voucher_.DIADCTO = day;
  else
    msgs_.alert(u(c == DayCheck::Error28 ? "Error FEcha" : "Error Fecha"), q(info()));
  return s_.Pub.PasoDia;
}

bool VoucherWindow::checkBalanced() {
  if (voucher_.balanced()) return true;
  notice(voucher_.unbalancedText());
  return false;
}

void VoucherWindow::NUEVO() {
  if (!voucher_.type || !checkBalanced()) return;
  if (voucher_.mode() == Mode::OpeningBalances) {
    recallKey(std::string(12, ' '));
    return;
  }
  if (!voucher_.hasHeaders()) {
    notice(kMsgNoNavigation);
    return;
  }
  Voucher::Reserved r = voucher_.reserveNext();
  if (!r.ok) {
    notice(kMsgNumberBusy);
    return;
  }
  if (msgs_.yesNo(q(r.question), q(info()), true)) {
    voucher_.createEmpty(r.key);
  } else {
    voucher_.releaseReserved(r.key);
    voucher_.declineCreate(r.key);
  }
  showDocument();
}

void VoucherWindow::EDITAR() {
  std::string why;
  if (!voucher_.editable(&why)) {
    notice(why);
    return;
  }
  voucher_.ACTIVOSINO = "S";
  ACTIVO2();
  day_->setFocus();
}

void VoucherWindow::move(Voucher::Nav where) {
  voucher_.ACTIVOSINO = "N";
  if (!checkBalanced()) return;
  if (!voucher_.hasHeaders()) {
    notice(kMsgNoNavigation);
    return;
  }
  Voucher::NavTarget to = voucher_.navigate(where);
  if (!to.key) return;
  if (to.pastLast) msgs_.alert(q(*to.key), u(kTitleLast));
  recallKey(*to.key);
}

void VoucherWindow::PIRIR() {
  voucher_.ACTIVOSINO = "N";
  if (!checkBalanced()) return;
  if (!voucher_.hasHeaders()) {
    notice(kMsgNoNavigation);
    return;
  }
  ui::Dialog ask(this, u("Digite Documento"));
  QGroupBox* box = ask.group(4001, u("Número Dcto:"));
  auto* row = new QHBoxLayout(box);
  ui::Field* n = ask.number(101, u("9,999,999,999"));
  n->setInteger(0);
  row->addWidget(n);
  row->addWidget(ask.bitmapButton(
      102, q(s_.Pub.Birir), {}, {}, [&ask] { ask.accept(); }, false, QSize(32, 32)));
  ask.body()->addWidget(box);
  n->setFocus();
  if (ask.exec() != Accepted) return;
  if (std::optional<std::string> key = voucher_.find(typedInteger(n)))
    recallKey(*key);
  else
    notice(kMsgNoDocument);
}

bool VoucherWindow::PASCUADRE() {
  return checkBalanced();
}

void VoucherWindow::done(int r) {
  if (!leaving_ && !checkBalanced()) return;
  ui::Dialog::done(r);
}

void VoucherWindow::AGREGA() {
  if (!lineEntry() || !core::mayRun(s_.Pub, rights_.create, msgs_)) return;
  voucher_.COMPCTR = "FFRA.";
  std::string why;
  if (!voucher_.editable(&why)) {
    notice(why);
    return;
  }
  LineDialog d(*this, fields_, std::nullopt);
  d.exec();
  findChild<QWidget*>("400")->setFocus();
}

void VoucherWindow::MODIFI() {
  if (!lineEntry() || voucher_.lines().empty()) return;
  if (!core::mayRun(s_.Pub, rights_.modify, msgs_)) return;
  const PostedLine* line = t_.HTEM->eof() ? nullptr : voucher_.lineAt(t_.HTEM->recno());
  if (!line) return;
  voucher_.COMPCTR = "FFRA.";
  const PostedLine old = *line;
  LineFields start{old.HOCODIGO.substr(0, 10),
                   static_cast<std::int64_t>(platform::Val(old.HOCODIGO.substr(10, 15))), old.HOCTO,
                   old.HOC4, old.HODEBIT + old.HOCREDI};
  LineDialog d(*this, start, old);
  d.exec();
  findChild<QWidget*>("401")->setFocus();
}

void VoucherWindow::BORRAR() {
  if (!core::mayRun(s_.Pub, rights_.remove, msgs_)) return;
  const PostedLine* line = t_.HTEM->eof() ? nullptr : voucher_.lineAt(t_.HTEM->recno());
  if (!line) return;
  const PostedLine l = *line;
  PostResult r = voucher_.remove(
      l, [this](const std::string& text) { return msgs_.yesNo(q(text), q(info()), false); });
  if (!r.message.empty()) {
    if (r.status == PostStatus::Refused)
      msgs_.info(q(r.message), q(info()));
    else
      notice(r.message);
  }
  t_.HTEM->goTop();
  browse_->refresh();
  showTotals();
  MOSTRARcurrent();
}

void VoucherWindow::refreshLines(std::uint32_t workRow) {
  if (workRow)
    t_.HTEM->go(workRow);
  else
    t_.HTEM->goTop();
  browse_->refresh();
  showTotals();
  MOSTRARcurrent();
}

void VoucherWindow::showTotals() {
  const DocumentTotals& t = voucher_.totals;
  findChild<QLabel*>("94")->setText(q(platform::Transform(t.CUADRE, kTotalsPicture)));
  findChild<QLabel*>("99")->setText(q(platform::Transform(t.SUMADEB, kTotalsPicture)));
  findChild<QLabel*>("100")->setText(q(platform::Transform(t.SUMACRE, kTotalsPicture)));
}

void VoucherWindow::MOSTRARcurrent() {
  Table& HTEM = *t_.HTEM;
  if (HTEM.eof() || HTEM.isDeleted()) {
    MOSTRAR({}, {}, {});
    return;
  }
  MOSTRAR(HTEM.getString("HOCODIGO"), HTEM.getString("HOCLASES"), HTEM.getString("HOCTO"));
}

void VoucherWindow::MOSTRAR(const std::string& lineCode, const std::string& lineClass,
                            const std::string& costCentre) {
  const Panel p = voucher_.MOSTRAR(lineCode, lineClass, costCentre);
  for (size_t i = 0; i < 8; ++i) {
    codes_[i]->setText(q(p.codes[i]));
    names_[i]->setText(q(trimRight(p.names[i])));
  }
  nitLabel_->setText(q(p.nit));
  partyLabel_->setText(q(trimRight(p.party)));
  const Money values[4] = {p.opening, p.debits, p.credits, p.closing};
  for (size_t i = 0; i < 4; ++i)
    balance_[i]->setText(q(platform::Transform(values[i], kTotalsPicture)));
}

}  // namespace qor::capture

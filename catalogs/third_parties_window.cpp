#include "catalogs/third_parties_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QTimer>

#include "catalogs/texts.h"
#include "core/auth.h"
#include "core/helpers.h"
#include "core/text.h"
#include "platform/xtext.h"

namespace qor::catalogs {

namespace {

ui::Column column(const char* title, int width, const char* field,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  return {u(title), width, [field](const xbase::Table& t) { return t.getString(field); }, align};
}

QStringList items(const std::vector<std::string>& list) {
  QStringList out;
  for (const std::string& item : list) out << q(item);
  return out;
}

// The order box of the window: "Nombre", "Código" and "Sigla Cial", orders 2, 1 and 3.
QComboBox* thirdPartyOrder(ui::Dialog& d, ui::Browse* browse, std::string& choice) {
  QComboBox* box = d.combo(40, {u("Nombre"), u("Código"), u("Sigla Cial")}, q(choice));
  QObject::connect(box, &QComboBox::textActivated, &d, [browse, &choice](const QString& t) {
    choice = b(t);
    browse->table().setOrder(t == u("Nombre") ? 2 : t == u("Sigla Cial") ? 3 : 1);
    browse->refresh();
  });
  return box;
}

}  // namespace

std::vector<ui::Column> thirdPartyColumns() {
  return {column("Código", 113, "HTCODIGO", Qt::AlignRight | Qt::AlignVCenter),
          column("DV", 26, "HTDIGITO"), column("Nombre", 320, "HTNOMBRE")};
}

void showLineCounts(core::TINICIA& Bas, QWidget* window) {
  for (int id = 22; id <= 35; ++id) {
    QWidget* w = window->findChild<QWidget*>(QString::number(id));
    if (!w) continue;
    const std::string& value = id == 35 ? Bas.Stot : Bas.Slines(id - 21);
    w->setProperty("text", q(value));
  }
}

// ---- pickers

CodePicker::CodePicker(Kind kind, xbase::Table& table, core::TPUBLICA& Pub, QWidget* owner)
    : ui::Dialog(owner,
                 u(kind == Kind::City ? "Catálogo de Ciudades" : "Catálogo de Grupos de Terceros")),
      kind_(kind),
      table_(table) {
  const bool city = kind == Kind::City;
  std::vector<ui::Column> columns =
      city ? std::vector<ui::Column>{column("Código", 42, "QORCIUCOD"),
                                     column("Municipio", 245, "QORCIUNOM"),
                                     column("Departamento", 245, "QORCIUDEP")}
           : std::vector<ui::Column>{column("Código", 42, "QORGRUCOD"),
                                     column("Descripción", 210, "QORGRUNOM")};
  ui::Browse* list = browse(110, table, std::move(columns));
  body()->addWidget(list);
  auto* row = new QHBoxLayout;
  body()->addLayout(row);
  row->addWidget(orderBox(*this, list, Pub, Pub.Vcomb));
  if (city) row->addWidget(searchField(*this, list, 30));
  auto take = [this] {
    if (table_.eof()) return;
    const bool c = kind_ == Kind::City;
    chosen_ = {table_.getString(c ? "QORCIUCOD" : "QORGRUCOD"),
               table_.getString(c ? "QORCIUNOM" : "QORGRUNOM")};
    accept();
  };
  list->onEnter(take);
  list->onDoubleClick(take);
  table.setOrder(Pub.Vcomb == "Nombre" ? 2 : 1);
  table.goTop();
  list->refresh();
  widenColumns(list);
  list->setFocus();
}

// ---- create and modify dialog

ThirdPartyDialog::ThirdPartyDialog(core::Session& s, ThirdPartyTables& t, Mode mode,
                                   std::uint32_t recno, QWidget* owner, ui::Messages& msgs)
    : ui::Dialog(owner, u(mode == Mode::Create ? "Crear Tercero" : "Modificar Tercero")),
      s_(s),
      t_(t),
      mode_(mode),
      recno_(recno),
      msgs_(msgs) {
  const bool create = mode == Mode::Create;
  core::TINICIA& Bas = s.Bas;
  // A stored code that begins no item of its list is offered as it is.
  auto choices = [](const std::vector<std::string>& list, const std::string& current) {
    QStringList out = items(list);
    if (!out.contains(q(current))) out << q(current);
    return out;
  };
  type_ = combo(111, choices(Bas.Ttipo, Bas.GTtipo), q(Bas.GTtipo));
  regime_ = combo(112, choices(Bas.Tregi, Bas.GTregi), q(Bas.GTregi));
  nit_ = number(113, u("999,999,999,999,999"),
                create ? Check([this] {
                  s_.Bas.GTcodi = nit_->integer();
                  if (!EXISTETER(s_, *t_.HTER, msgs_)) return false;
                  digit_->setValue(s_.Bas.GTdigi);
                  return true;
                })
                       : Check());
  digit_ = text(114, 1, u("9"));
  name_ = text(115, 40);
  sigla_ = text(140, 40);
  ape1_ = text(116, 15);
  ape2_ = text(117, 15);
  nom1_ = text(118, 15);
  nom2_ = text(119, 15);
  tele_ = text(120, 20);
  fax_ = text(121, 12);
  mail_ = text(122, 50);
  address_ = text(123, create ? 40 : 50);
  city_ = text(124, 5, {}, [this] {
    pick(CodePicker::Kind::City);
    return true;
  });
  group_ = text(125, 3, {}, [this] {
    pick(CodePicker::Kind::Group);
    return true;
  });
  cityName_ = label(130, q(platform::RTrim(Bas.STciud)));
  groupName_ = label(131, q(platform::RTrim(Bas.STgrup)));

  nit_->setInteger(Bas.GTcodi);
  const std::pair<ui::Field*, const std::string*> values[] = {
      {digit_, &Bas.GTdigi}, {name_, &Bas.GTnomb}, {sigla_, &Bas.GTsigl},   {ape1_, &Bas.GTape1},
      {ape2_, &Bas.GTape2},  {nom1_, &Bas.GTnom1}, {nom2_, &Bas.GTnom2},    {tele_, &Bas.GTtele},
      {fax_, &Bas.GTfaxt},   {mail_, &Bas.GTmail}, {address_, &Bas.GTdire}, {city_, &Bas.GTciud},
      {group_, &Bas.GTgrup}};
  for (const auto& [field, value] : values) field->setValue(*value);
  if (!create) {
    nit_->setEnabled(false);
    digit_->setEnabled(false);
  }

  auto* grid = new QGridLayout;
  body()->addLayout(grid);
  int r = 0;
  auto row = [&](QWidget* caption, QWidget* input, QWidget* extra = nullptr) {
    grid->addWidget(caption, r, 0);
    grid->addWidget(input, r, 1);
    if (extra) grid->addWidget(extra, r, 2);
    ++r;
  };
  auto caption = [this](const char* text) { return new QLabel(u(text), this); };
  row(caption("Tipo Documento:"), type_);
  row(caption("Régimen:"), regime_);
  row(caption("Nit/Cédula:"), nit_, digit_);
  row(caption("Nombre Empresa:"), name_);
  row(caption("Sigla Comercial:"), sigla_);
  const std::tuple<int, const char*, ui::Field*> persons[] = {{65, "1º Apellido", ape1_},
                                                              {67, "2º Apellido", ape2_},
                                                              {66, "1º Nombre", nom1_},
                                                              {68, "2º Nombre", nom2_}};
  for (const auto& [id, text, field] : persons) {
    QLabel* l = label(id, u(text));
    names_.push_back(l);
    names_.push_back(field);
    row(l, field);
  }
  row(caption("Teléfonos:"), tele_);
  row(caption("Telefax:"), fax_);
  row(caption("E-mail:"), mail_);
  row(caption("Dirección:"), address_);
  row(caption("Ciudad:"), city_, cityName_);
  row(caption("Grupo:"), group_, groupName_);

  QPushButton* ok = button(56, u("Aceptar"), [this] { GRABA(); });
  ok->setStatusTip(u("Grabar Datos"));
  buttonRow()->addWidget(ok);
  buttonRow()->addWidget(button(
      55, u("Cerrar"), [this] { reject(); }, true));

  connect(type_, &QComboBox::currentTextChanged, this, [this] { showNames(); });
  showNames();
}

void ThirdPartyDialog::showNames() {
  const bool shown = personalNames(b(type_->currentText()));
  for (QWidget* w : names_) w->setVisible(shown);
}

void ThirdPartyDialog::take() {
  core::TINICIA& Bas = s_.Bas;
  Bas.GTtipo = b(type_->currentText());
  Bas.GTregi = b(regime_->currentText());
  if (mode_ == Mode::Create) Bas.GTcodi = nit_->integer();
  const std::pair<ui::Field*, std::string*> values[] = {
      {digit_, &Bas.GTdigi}, {name_, &Bas.GTnomb}, {sigla_, &Bas.GTsigl},   {ape1_, &Bas.GTape1},
      {ape2_, &Bas.GTape2},  {nom1_, &Bas.GTnom1}, {nom2_, &Bas.GTnom2},    {tele_, &Bas.GTtele},
      {fax_, &Bas.GTfaxt},   {mail_, &Bas.GTmail}, {address_, &Bas.GTdire}, {city_, &Bas.GTciud},
      {group_, &Bas.GTgrup}};
  for (const auto& [field, value] : values) *value = field->value();
}

// PASOCIUD / CONCIU and PASOGRUP / CONGRU. The create dialog opens the picker whatever was
// typed; the modify dialog only when the code is not a city (a group). The picker opens once
// the field has been left, so the focus change completes first.
void ThirdPartyDialog::pick(CodePicker::Kind kind) {
  const bool city = kind == CodePicker::Kind::City;
  ui::Field* code = city ? city_ : group_;
  QLabel* shown = city ? cityName_ : groupName_;
  std::string& name = city ? s_.Bas.STciud : s_.Bas.STgrup;
  xbase::Table& table = city ? *t_.HCIU : *t_.HGRU;
  if (mode_ == Mode::Modify) {
    if (auto found = city ? cityName(table, code->value()) : groupName(table, code->value())) {
      name = *found;
      shown->setText(q(platform::RTrim(name)));
      return;
    }
    shown->clear();
  }
  QPointer<ThirdPartyDialog> self(this);
  QTimer::singleShot(0, this, [self, kind, city, code, shown, &name, &table] {
    if (!self || !self->isVisible()) return;
    CodePicker picker(kind, table, self->s_.Pub, self);
    picker.exec();
    if (!self) return;
    if (picker.chosen()) {
      (city ? self->s_.Bas.GTciud : self->s_.Bas.GTgrup) = picker.chosen()->first;
      name = picker.chosen()->second;
      code->setValue(picker.chosen()->first);
      shown->setText(q(platform::RTrim(name)));
    }
    (city ? static_cast<QWidget*>(self->group_) : self->findChild<QWidget*>("56"))->setFocus();
  });
}

void ThirdPartyDialog::GRABA() {
  take();
  const std::int64_t nit = s_.Bas.GTcodi;
  const Saved r = GRATER(s_, t_, mode_, recno_, msgs_);
  switch (r.outcome) {
    case Outcome::Written:
      saved_ = nit;
      accept();
      return;
    case Outcome::Busy:
      return;  // what was typed stays for another try
    case Outcome::Refused:
      if (QWidget* w = findChild<QWidget*>(QString::number(r.focus))) w->setFocus();
      reject();
      return;
  }
}

std::optional<std::int64_t> CRETER(core::Session& s, ThirdPartyTables& t, QWidget* owner,
                                   ui::Messages& msgs) {
  core::HTERINI(s.Bas);
  ThirdPartyDialog dialog(s, t, Mode::Create, 0, owner, msgs);
  dialog.exec();
  core::HTERINI(s.Bas);
  t.HTER->setOrder(1);
  return dialog.saved();
}

std::optional<std::int64_t> CRETER(core::Session& s, QWidget* owner, ui::Messages& msgs) {
  core::TPUBLICA& Pub = s.Pub;
  // The caller's rights and permission code stay as they were.
  const std::string CtrMenu = Pub.CtrMenu;
  const std::string flags[] = {Pub.Entra,  Pub.EnCrea, Pub.EnModi,
                               Pub.EnBorr, Pub.EnImpr, Pub.EnCamb};
  Pub.CtrMenu = "10510";
  const bool checked = core::AUTO(Pub, msgs) != nullptr;
  const std::string create = Pub.EnCrea;
  Pub.CtrMenu = CtrMenu;
  std::string* restore[] = {&Pub.Entra,  &Pub.EnCrea, &Pub.EnModi,
                            &Pub.EnBorr, &Pub.EnImpr, &Pub.EnCamb};
  for (int i = 0; i < 6; ++i) *restore[i] = flags[i];
  if (!checked || !core::mayRun(Pub, create, msgs)) return std::nullopt;
  auto tables = openThirdPartyTables(Pub, msgs);
  if (!tables) return std::nullopt;
  return CRETER(s, *tables, owner, msgs);
}

// ---- window

ThirdPartyWindow::ThirdPartyWindow(core::Session& s, ThirdPartyTables& t, Rights rights,
                                   QWidget* owner, ui::Messages& msgs, Listing listing)
    : ui::Dialog(owner, u("Catálogo de Terceros")),
      s_(s),
      t_(t),
      rights_(std::move(rights)),
      msgs_(msgs),
      listing_(std::move(listing)),
      order_(core::W("Código")) {
  core::TPUBLICA& Pub = s.Pub;
  core::HTERINI(s.Bas);
  auto* top = new QHBoxLayout;
  body()->addLayout(top);
  browse_ = ui::Dialog::browse(110, *t.HTER, thirdPartyColumns());
  top->addWidget(browse_, 1);
  panel_ = new QVBoxLayout;
  top->addLayout(panel_);
  months_ = MonthPanel::HTERVER(*this, s, browse_, msgs);
  panel_->addWidget(months_->widget());

  auto* tools = new QHBoxLayout;
  body()->addLayout(tools);
  tools->addWidget(label(20, QString()));
  tools->addWidget(label(21, QString()));
  tools->addWidget(new QLabel(u("Ordenar por:"), this));
  tools->addWidget(thirdPartyOrder(*this, browse_, order_));
  tools->addWidget(new QLabel(u("Buscar:"), this));
  ui::Field* search = text(115, 30);
  connect(search, &QLineEdit::textEdited, this, [this, search] {
    searchThirdParty(*t_.HTER, search->value());
    browse_->refresh();
  });
  tools->addWidget(search);

  auto* data = new QGridLayout;
  body()->addLayout(data);
  address_ = label(36, QString());
  phones_ = label(39, QString());
  kind_ = label(38, QString());
  groupCode_ = label(41, QString());
  groupName_ = label(42, QString());
  data->addWidget(new QLabel(u("Dirección:"), this), 0, 0);
  data->addWidget(address_, 0, 1, 1, 3);
  data->addWidget(new QLabel(u("Teléfono:"), this), 1, 0);
  data->addWidget(phones_, 1, 1);
  data->addWidget(new QLabel(u("Tipo Documento:"), this), 1, 2);
  data->addWidget(kind_, 1, 3);
  data->addWidget(new QLabel(u("Grupo:"), this), 2, 0);
  data->addWidget(groupCode_, 2, 1);
  data->addWidget(groupName_, 2, 2, 1, 2);
  auto* last = group(4001, u("Ultimo Mvto:"));
  auto* inLast = new QHBoxLayout(last);
  lastMove_ = label(37, QString());
  inLast->addWidget(lastMove_);
  data->addWidget(last, 3, 0, 1, 4);

  standardButtons(
      *this, Pub, "Borrar",
      {[this] { create(); }, [this] { modify(); }, [this] { erase(); }, [this] { print(); }});

  browse_->onEnter([this] { modify(); });
  browse_->onDoubleClick([this] { modify(); });
  followRecords(*this, Pub, browse_);
  browse_->onRowChange([this] { showRow(); });
  showRow();
  widenColumns(browse_);
}

void ThirdPartyWindow::showRow() {
  core::REGISTROSshow(s_.Pub, *t_.HTER);
  const xbase::Table& HTER = *t_.HTER;
  const bool row = !HTER.eof();
  address_->setText(row ? q(platform::RTrim(HTER.getString("HTDIRECC"))) : QString());
  phones_->setText(row ? q(platform::RTrim(HTER.getString("HTTELEFO"))) : QString());
  kind_->setText(row ? q(documentKind(HTER.getString("HTCLASES"))) : QString());
  const auto [code, name] = TGRUP(*t_.HGRU, HTER);
  groupCode_->setText(q(code));
  groupName_->setText(q(platform::RTrim(name)));
  months_->fill();
}

void ThirdPartyWindow::afterAction() {
  core::HTERINI(s_.Bas);
  browse_->refresh();
  showRow();
  activateWindow();
  browse_->setFocus();
}

void ThirdPartyWindow::create() {
  if (!core::mayRun(s_.Pub, rights_.create, msgs_)) return;
  const std::uint32_t recno = t_.HTER->recno();
  const int order = t_.HTER->order();
  if (!CRETER(s_, t_, this, msgs_)) t_.HTER->go(recno);
  t_.HTER->setOrder(order);
  afterAction();
}

void ThirdPartyWindow::modify() {
  if (!core::mayRun(s_.Pub, rights_.modify, msgs_)) return;
  if (t_.HTER->eof()) return;
  const std::uint32_t recno = t_.HTER->recno();
  const int order = t_.HTER->order();
  core::HTERINI(s_.Bas);
  t_.HTER->refresh();  // what another station saved meanwhile
  loadThirdParty(s_, t_);
  {
    ThirdPartyDialog dialog(s_, t_, Mode::Modify, recno, this, msgs_);
    dialog.exec();
  }
  t_.HTER->setOrder(order);
  t_.HTER->go(recno);
  afterAction();
}

void ThirdPartyWindow::erase() {
  if (!core::mayRun(s_.Pub, rights_.remove, msgs_)) return;
  BORTER(s_, t_, msgs_);
  afterAction();
}

void ThirdPartyWindow::print() {
  s_.Pub.BtoImpr = "ImpTer";
  if (!core::mayRun(s_.Pub, rights_.print, msgs_)) return;
  if (listing_) listing_("IMPTER", this, *t_.HTER);
}

// ---- entries

void CATA10(core::Session& s, const Rights& rights, QWidget* owner, ui::Messages& msgs,
            const Listing& listing) {
  auto tables = openThirdPartyTables(s.Pub, msgs);
  if (!tables) return;
  ThirdPartyWindow window(s, *tables, rights, owner, msgs, listing);
  window.exec();
}

void Q32CATA1(core::Session& s, QWidget* owner, ui::Messages& msgs, const Listing& listing) {
  auto start = startModule(s.Pub, msgs, {});
  if (!start) return;
  CATA10(s, start->rights, owner, msgs, listing);
}

}  // namespace qor::catalogs

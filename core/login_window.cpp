#include "core/login_window.h"

#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/password.h"
#include "core/text.h"
#include "platform/codepage.h"
#include "platform/xtext.h"

namespace qor::core {

namespace {

QString q(std::string_view cp1252) {
  return platform::fromCp1252(cp1252);
}

QStringList items(const std::vector<std::string>& list) {
  QStringList out;
  for (const auto& s : list) out << q(s);
  return out;
}

// A list that starts on its bound value and writes every pick into it. The start takes the
// item's own text, so the first login's " 2026" becomes "2026".
void bindList(QComboBox* list, const std::vector<std::string>& values, std::string& bound) {
  const int start = matchingItem(values, bound);
  list->setCurrentIndex(start);
  if (start >= 0) bound = values[std::size_t(start)];
  QObject::connect(list, &QComboBox::currentIndexChanged, list, [list, &bound](int i) {
    if (i >= 0) bound = platform::toCp1252(list->itemText(i));
  });
}

void passwordFont(QWidget* w) {
  w->setFont(QFont(QStringLiteral("Tahoma")));
}

}  // namespace

void PIDECLAVE(TPUBLICA& Pub, const xbase::Table& HEMP, ui::Field* field, QWidget* label) {
  const bool ask = PIDECLAVE(Pub, HEMP);
  field->setValue("");
  field->setVisible(ask);
  label->setVisible(ask);
}

ui::Browse* companyBrowse(ui::Dialog& dialog, xbase::Table& HEMP) {
  ui::Column code, name;
  code.title = QString::fromUtf8("Código");
  code.width = 60;
  code.value = [](const xbase::Table& t) { return t.getString("QORECODI"); };
  name.title = QStringLiteral("Nombre");
  name.width = 300;
  name.value = [](const xbase::Table& t) { return t.getString("QOREEMPR"); };
  return dialog.browse(113, HEMP, {code, name});
}

void followCompanies(ui::Browse* list, const std::function<void()>& changed) {
  list->onRowChange(changed);
  list->table().goTop();
  list->refresh();
  changed();
  list->setFocus();
}

// ---- period dialog

PeriodDialog::PeriodDialog(TPUBLICA& Pub, QWidget* owner, Action accept, Action leave)
    : ui::Dialog(owner, QStringLiteral("Cambio de Periodo")),
      accept_(std::move(accept)),
      leave_(std::move(leave)) {
  auto* month = combo(114, items(Pub.Meses));
  auto* year = combo(112, items(Pub.Anos));
  bindList(month, Pub.Meses, Pub.MesNom);
  bindList(year, Pub.Anos, Pub.AnoNom);
  form()->addRow(QStringLiteral("Mes:"), month);
  form()->addRow(QString::fromUtf8("Año:"), year);
  buttonRow()->addWidget(button(108, q(Pub.Vacep), [this] {
    if (accept_()) done(Accepted);
  }));
  buttonRow()->addWidget(button(
      109, q(Pub.Vsali), [this] { reject(); }, true));
}

void PeriodDialog::reject() {
  if (leave_()) done(Rejected);
}

// ---- login dialog

LoginDialog::LoginDialog(TPUBLICA& Pub, LoginTables& tables, QWidget* owner, ui::Messages& msgs,
                         AskExit askExit, std::function<bool(QWidget*)> createCompany)
    : ui::Dialog(owner, QStringLiteral("Ingreso Sistema")),
      Pub_(Pub),
      tables_(tables),
      msgs_(msgs),
      askExit_(std::move(askExit)),
      createCompany_(std::move(createCompany)) {
  auto* grid = new QGridLayout;
  body()->addLayout(grid);
  auto* picture = label(19, QString());
  picture->setPixmap(ui::bitmap(q(Pub.Bent), QSize(96, 96)));
  grid->addWidget(picture, 0, 0, 3, 1);
  grid->addWidget(label(8, QStringLiteral("Usuario:")), 0, 1);
  alias_ = text(110, 6);
  grid->addWidget(alias_, 0, 2);
  grid->addWidget(label(9, QStringLiteral("Clave:")), 1, 1);
  password_ = password(111, 6);
  passwordFont(password_);
  grid->addWidget(password_, 1, 2);

  auto* frame = group(4003, QStringLiteral("Seleccione Empresa"));
  auto* inFrame = new QVBoxLayout(frame);
  companies_ = companyBrowse(*this, *tables_.HEMP);
  inFrame->addWidget(companies_);
  grid->addWidget(frame, 3, 0, 1, 3);

  companyPasswordLabel_ = label(5, QStringLiteral("Clave Empresa:"));
  companyPassword_ = password(116, 6);
  passwordFont(companyPassword_);
  grid->addWidget(companyPasswordLabel_, 4, 1);
  grid->addWidget(companyPassword_, 4, 2);
  companyPasswordLabel_->hide();
  companyPassword_->hide();

  buttonRow()->addWidget(button(120, q(Pub.Vacep), [this] { verify(); }));
  buttonRow()->addWidget(button(
      109, q(Pub.Vsali), [this] { leave(); }, true));

  followCompanies(companies_, [this] { companyChanged(); });
  // The user types the alias at once; Tab goes on to the password, the companies, the
  // company password and the buttons.
  alias_->setFocus();
}

void LoginDialog::companyChanged() {
  xbase::Table& HEMP = *tables_.HEMP;
  if (HEMP.eof()) return;
  Pub_.CodEmp = HEMP.getString("QORECODI");
  PIDECLAVE(Pub_, HEMP, companyPassword_, companyPasswordLabel_);
}

void tableErrorBox(const TPUBLICA& Pub, ui::Messages& msgs, const xbase::Error& e) {
  msgs.alert(q(Pub.MERROR) + QStringLiteral("\r\n") + QString::fromLocal8Bit(e.what()),
             QStringLiteral("Error de Archivo"));
}

void LoginDialog::verify() {
  const LoginInput input{alias_->value(), password_->value(), companyPassword_->value()};
  Verdict verdict = Verdict::NoUser;
  try {
    verdict = VERIFICA(Pub_, tables_, input, msgs_);
  } catch (const xbase::Error& e) {
    return tableErrorBox(Pub_, msgs_, e);
  }
  switch (verdict) {
    case Verdict::NoUser:
      alias_->setFocus();
      return;
    case Verdict::WrongUserPassword:
      password_->setFocus();
      password_->selectAll();
      return;
    case Verdict::WrongCompanyPassword:
      companyPassword_->setFocus();
      return;
    case Verdict::NoCompany:
      return;
    case Verdict::NoCompanies:
      if (firstCompany()) verify();  // the same checks, now with the new company
      return;
    case Verdict::Ok:
      break;
  }
  PERIODO();
  if (Pub_.Salir) {
    done(Accepted);
  } else {
    companies_->setFocus();
  }
}

void LoginDialog::PERIODO() {
  // Both buttons close the period dialog; the login closes after it when GENERA found every file.
  const auto accept = [this] {
    try {
      GENERA(Pub_, *tables_.HUSU, msgs_);
    } catch (const xbase::Error& e) {
      Pub_.Salir = false;
      tableErrorBox(Pub_, msgs_, e);
    }
    return true;
  };
  PeriodDialog period(Pub_, this, accept, [] { return true; });
  period.exec();
}

bool LoginDialog::firstCompany() {
  if (!createCompany_ || !mayCreateCompanies(Pub_, msgs_)) {
    msgs_.info(q(kMsgNoCompanies), q(kDataErrorTitle));
    return false;
  }
  if (!createCompany_(this)) return false;
  tables_.HEMP->refresh();
  tables_.HEMP->goTop();
  if (tables_.HEMP->eof()) return false;
  companies_->refresh();
  companyChanged();
  return true;
}

void LoginDialog::leave() {
  if (askExit_()) done(Rejected);
}

void LoginDialog::reject() {
  // Escape and the close box: without a working period the only way out is leaving the program.
  if (Pub_.Salir) {
    done(Accepted);
  } else {
    leave();
  }
}

LoginEnd USUA(Session& s, QWidget* owner, ui::Messages& msgs, const AskExit& askExit,
              const CreateCompany& createCompany) {
  TPUBLICA& Pub = s.Pub;
  LoginTables tables;
  if (!openLoginTables(Pub, msgs, tables)) return LoginEnd::Unusable;
  Pub.ClaveSN = "      ";
  std::function<bool(QWidget*)> create;
  if (createCompany)
    create = [&s, &createCompany](QWidget* over) { return createCompany(s, over); };
  bool in = false;
  {
    LoginDialog dialog(Pub, tables, owner, msgs, askExit, create);
    in = dialog.exec() == QDialog::Accepted;
  }
  // Closed first: a table of an older installation is upgraded only while no one has it open.
  tables = {};
  applyPendingHashes(msgs);
  if (!in) return LoginEnd::Leave;
  if (owner) owner->setWindowTitle(q(mainTitle(Pub)));
  return LoginEnd::In;
}

}  // namespace qor::core

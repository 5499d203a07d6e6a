#include "catalogs/chart_template_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "catalogs/texts.h"
#include "core/chart.h"
#include "core/helpers.h"

namespace qor::catalogs {

using xbase::Table;

namespace {

std::string cls(const Table& t) {
  return core::trimRight(t.getString("HMCLASES"));
}
bool isOpen(const Table& t) {
  return t.getString("HMCONTRO") == "S";
}

ui::Column templateColumn(const char* title, int width, ui::Column::Value value) {
  ui::Column c(u(title), width, std::move(value));
  c.foreground = [](const Table& t, std::uint32_t) {
    return cls(t) == "SU" ? QColor(0, 0, 255) : QColor(0, 0, 0);
  };
  return c;
}

ui::Column::Value yes(const char* field) {
  return [field](const Table& t) {
    return t.getString(field) == "S" ? std::string("Si") : std::string();
  };
}

// ACTIVAR (OBCATA03).
class ActivateDialog : public ui::Dialog {
 public:
  explicit ActivateDialog(core::Session& s, QWidget* owner) : ui::Dialog(owner, u("Seleccione")) {
    activate_ = checkBox(117, u(" Activar Cuenta"), true);
    auxiliar_ = checkBox(118, u(" Auxiliar       "), false);
    form()->addRow(QString(), activate_);
    form()->addRow(QString(), auxiliar_);
    QPushButton* ok = button(111, u("Aceptar"), [this] { accept(); });
    ok->setStatusTip(q(s.Pub.Vacep));
    buttonRow()->addWidget(ok);
  }
  QCheckBox* activate_;
  QCheckBox* auxiliar_;
};

// ACTICUE (6), CUENTASIN (8), CUENTACON (9): "Crear Código Abierto PUC".
class OpenCodeDialog : public ui::Dialog {
 public:
  OpenCodeDialog(core::Session& s, Table& HMAE, Table& HPUC, int variant, QWidget* owner,
                 ui::Messages& msgs)
      : ui::Dialog(owner, u("Crear Código Abierto PUC")),
        s_(s),
        HMAE_(HMAE),
        HPUC_(HPUC),
        variant_(variant),
        msgs_(msgs),
        code_(core::trimRight(HPUC.getString("HMCODIGO"))) {
    activate_ = checkBox(117, u("Activar Cuenta"), true);
    auxiliar_ = checkBox(118, u("Auxiliar"), false);
    auxiliar_->setEnabled(variant != 6);
    auto digit = [this](int id, size_t at) {
      ui::Field* f = text(id, 1);
      f->setValue(code_.substr(at, 1));
      f->setEnabled(false);
      return f;
    };
    auto* row = new QHBoxLayout;
    row->addWidget(digit(130, 0));
    row->addWidget(digit(131, 1));
    if (variant == 8) {
      ui::Field* account = text(132, 2);
      account->setValue(code_.substr(2, 2));
      account->setEnabled(false);
      row->addWidget(account);
    } else {
      account_ = text(132, 2, u("99"), [this] { return checkAccount(); });
      if (variant == 9) account_->setValue(code_.substr(2, 2));
      row->addWidget(account_);
    }
    if (variant != 6) {
      sub_ = text(133, 2, u("99"), [this] { return checkSub(); });
      row->addWidget(sub_);
    }
    name_ = text(134, 35, {}, [this] { return PASNO(s_.Pub, name_->value(), msgs_); });
    form()->addRow(u("Código:"), row);
    form()->addRow(u("Nombre:"), name_);
    form()->addRow(QString(), activate_);
    form()->addRow(QString(), auxiliar_);
    QPushButton* ok = button(111, u("Aceptar"), [this] { accept_(); });
    ok->setStatusTip(q(s.Pub.Vacep));
    buttonRow()->addWidget(ok);
    (account_ ? account_ : sub_)->setFocus();
  }
  std::optional<std::uint32_t> made;

 private:
  std::string accountCode() const {
    return variant_ == 8 ? code_.substr(0, 4)
                         : code_.substr(0, 2) + core::trimBoth(account_->value());
  }
  bool checkAccount() {
    return PASCU(HMAE_, s_.Pub, code_.substr(0, 2), account_->value(),
                 variant_ == 6 ? AccountMust::NotExist : AccountMust::Exist, msgs_);
  }
  bool checkSub() { return PASSU(HMAE_, s_.Pub, accountCode(), sub_->value(), msgs_); }

  void accept_() {
    const bool ok = (!account_ || checkAccount()) && (!sub_ || checkSub()) &&
                    PASNO(s_.Pub, name_->value(), msgs_);
    if (ok && activate_->isChecked()) {
      const std::string name = core::trimRight(name_->value());
      if (variant_ == 6)
        made = writeOpenCode(HMAE_, HPUC_, s_.Pub, OpenCode::Account, accountCode(), code_, name,
                             false, msgs_);
      else
        made = writeOpenCode(HMAE_, HPUC_, s_.Pub, OpenCode::SubAccount,
                             accountCode() + core::trimBoth(sub_->value()), code_, name,
                             auxiliar_->isChecked(), msgs_);
    }
    done(Accepted);
  }

  core::Session& s_;
  Table& HMAE_;
  Table& HPUC_;
  int variant_;
  ui::Messages& msgs_;
  std::string code_;  // the template row's code, trimmed
  QCheckBox* activate_;
  QCheckBox* auxiliar_;
  ui::Field* account_ = nullptr;
  ui::Field* sub_ = nullptr;
  ui::Field* name_ = nullptr;
};

}  // namespace

TemplateWindow::TemplateWindow(core::Session& s, Table& HMAE, Table& HPUC, QWidget* owner,
                               ui::Messages& msgs)
    : ui::Dialog(owner, u("PLAN UNICO DE CUENTAS")), s_(s), HMAE_(HMAE), HPUC_(HPUC), msgs_(msgs) {
  std::vector<ui::Column> columns;
  columns.push_back(templateColumn("Niveles", 48, [](const Table& t) {
    const std::string c = cls(t);
    if (c == "CL") return std::string("Clase ");
    if (c == "GR") return std::string("Grupo ");
    if (c == "CU") return std::string("Cuenta");
    if (c == "SU") return std::string("Subcta");
    return std::string();
  }));
  columns.push_back(
      templateColumn("Código", 55, [](const Table& t) { return t.getString("HMCODIGO"); }));
  columns.push_back(templateColumn("                        Nombre", 270,
                                   [](const Table& t) { return t.getString("HMCUENTA"); }));
  columns.push_back(templateColumn("Acti", 29, yes("HMA")));
  columns.push_back(templateColumn("Auxi", 29, yes("HMN")));
  columns.push_back(templateColumn("Cent", 29, yes("HMC")));
  browse_ = browse(110, HPUC, std::move(columns));
  const QColor marked = ui::winColour(s.Pub.CAZUC), plain = ui::winColour(s.Pub.CAZUB);
  browse_->setRowColour([marked, plain](const Table& t, std::uint32_t) {
    const std::string c = cls(t);
    return c == "SU" || (c == "CU" && isOpen(t)) ? marked : plain;
  });
  body()->addWidget(browse_);

  QGroupBox* box = group(0, u("Crear:"));
  auto* inBox = new QHBoxLayout(box);
  search_ = text(115, 10, {}, [this] { return FCREA(); });
  QObject::connect(search_, &QLineEdit::textEdited, this, [this] {
    core::SEARCH(HPUC_, search_->value());
    browse_->refresh();
  });
  inBox->addWidget(search_);
  body()->addWidget(box);

  QPushButton* close = button(
      112, u("Salir"), [this] { reject(); }, true);
  close->setStatusTip(q(s.Pub.Vcerr));
  buttonRow()->addWidget(close);
  // Leaving the search field for the browse runs its check; only Salir skips it.
  setTabOrder(search_, browse_);
  setTabOrder(browse_, close);
  browse_->onDoubleClick([this] { dispatch(); });
  browse_->onEnter([this] { dispatch(); });
  HPUC.goTop();
  browse_->refresh();
  browse_->setFocus();
}

bool TemplateWindow::FCREA() {
  const std::string typed = core::trimBoth(search_->value());
  if (typed.empty()) return true;
  HPUC_.setOrder(1);
  if (!HPUC_.seek(core::chartKey(typed), xbase::SeekMode::Exact)) {
    msgs_.info(u("NO ENCONTRADO"), q(s_.Pub.MINFOR));
    return false;
  }
  browse_->refresh();
  dispatch();
  return true;
}

void TemplateWindow::dispatch() {
  if (HPUC_.eof()) return;
  const std::string c = cls(HPUC_);
  const bool open = isOpen(HPUC_);
  if (c == "CU" && open) {
    openCode(6);
  } else if (c == "SU" && open) {
    // ACTISUB: by the template's own account of this sub-account.
    const std::uint32_t here = HPUC_.recno();
    const std::string code = HPUC_.getString("HMCODIGO");
    const bool parent = seekTemplateLevel(HPUC_, code, 4) && cls(HPUC_) == "CU";
    const bool parentOpen = parent && isOpen(HPUC_);
    HPUC_.go(here);
    if (parent) openCode(parentOpen ? 9 : 8);
  } else if (c == "SU") {
    ACTIVAR();
  }
  browse_->refresh();
}

void TemplateWindow::ACTIVAR() {
  ActivateDialog d(s_, this);
  if (d.exec() != Accepted || !d.activate_->isChecked()) return;
  if (auto r = PASOCTA(HMAE_, HPUC_, s_.Pub, HPUC_.getString("HMCODIGO"), d.auxiliar_->isChecked(),
                       msgs_))
    made_ = r;
}

void TemplateWindow::openCode(int variant) {
  OpenCodeDialog d(s_, HMAE_, HPUC_, variant, this, msgs_);
  d.exec();
  if (d.made) made_ = d.made;
}

}  // namespace qor::catalogs

#include "catalogs/cheques_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <algorithm>

#include "catalogs/texts.h"
#include "core/auth.h"
#include "core/helpers.h"
#include "core/text.h"
#include "platform/xtext.h"

namespace qor::catalogs {

// ---- edit dialog

ChequeLayoutDialog::ChequeLayoutDialog(xbase::Table& HCHE, xbase::Table& HTER, core::TPUBLICA& Pub,
                                       Mode mode, ChequeLayout& layout, std::string& name,
                                       std::uint32_t recno, QWidget* owner, ui::Messages& msgs)
    : ui::Dialog(owner, u(mode == Mode::Create ? chequeLayouts().createTitle
                                               : chequeLayouts().modifyTitle)),
      HCHE_(HCHE),
      HTER_(HTER),
      Pub_(Pub),
      mode_(mode),
      layout_(layout),
      name_(name),
      recno_(recno),
      msgs_(msgs) {
  QGroupBox* bank = group(137, u("Datos Banco"));
  auto* bankRows = new QFormLayout(bank);
  Check nitCheck;
  if (mode == Mode::Create)
    nitCheck = [this] {  // VERBANC
      take();
      const bool ok = checkBank(HCHE_, HTER_, Pub_.Tercero, name_, msgs_);
      if (ok) nameLabel_->setText(q(name_));
      return ok;
    };
  nit_ = number(115, u("999,999,999,999,999"), nitCheck);
  nit_->setInteger(Pub.Tercero);
  nit_->setEnabled(mode == Mode::Create);
  nameLabel_ = label(110, q(name));
  bankRows->addRow(u("NIT :"), nit_);
  bankRows->addRow(u("Nombre:"), nameLabel_);
  body()->addWidget(bank);

  QGroupBox* print = group(138, u("Configuración Impresión Cheques"));
  auto* grid = new QGridLayout(print);
  const char* captions[7] = {
      "Día:", "Mes:", "Año:", "Valor:", "Pagado a:", "Vr Letras Reng.1:", "Vr Letras Reng.2:"};
  for (int row = 0; row < 7; ++row) {
    grid->addWidget(new QLabel(u(captions[row]), print), row, 0);
    for (int side = 0; side < 2; ++side) {
      const std::size_t i = std::size_t(row * 2 + side);
      positions_[i] = number(kLayoutIds[i], u("999"));
      positions_[i]->setInteger(layout.positions[i]);
      grid->addWidget(positions_[i], row, 1 + side);
    }
  }
  letter_ = combo(136, {u("Draft"), u("Condensed")}, u(layout.draft ? "Draft" : "Condensed"));
  grid->addWidget(new QLabel(u("Tipo Letra:"), print), 7, 0);
  grid->addWidget(letter_, 7, 1, 1, 2);
  body()->addWidget(print);

  if (mode == Mode::Create) {
    buttonRow()->addWidget(
        bitmapButton(111, q(Pub.Bacep), u("Aceptar"), u("Aceptar"), [this] { GRABAN(); }));
    buttonRow()->addWidget(bitmapButton(
        112, q(Pub.Bsali), u("Salir"), u("Salir"), [this] { reject(); }, true));
  } else {
    buttonRow()->addWidget(button(111, u("Aceptar"), [this] { GRABAN(); }));
    buttonRow()->addWidget(button(
        112, u("Salir"), [this] { reject(); }, true));
  }
}

void ChequeLayoutDialog::take() {
  if (mode_ == Mode::Create) Pub_.Tercero = nit_->integer();
  for (std::size_t i = 0; i < positions_.size(); ++i)
    layout_.positions[i] = positions_[i]->integer();
  layout_.draft = letter_->currentText() == u("Draft");
}

void ChequeLayoutDialog::GRABAN() {
  take();
  const Outcome r = acceptLayout(HCHE_, HTER_, Pub_, mode_, layout_, recno_, name_, msgs_);
  nameLabel_->setText(q(name_));
  if (r == Outcome::Written) done(Accepted);
}

void ChequeLayoutDialog::done(int r) {
  take();
  ui::Dialog::done(r);
}

// ---- window

ChequeLayoutsWindow::ChequeLayoutsWindow(xbase::Table& HCHE, xbase::Table& HTER,
                                         core::TPUBLICA& Pub, Rights rights, QWidget* owner,
                                         ui::Messages& msgs)
    : ui::Dialog(owner, u(chequeLayouts().title)),
      HCHE_(HCHE),
      HTER_(HTER),
      Pub_(Pub),
      rights_(std::move(rights)),
      msgs_(msgs) {
  Pub.Tercero = 0;
  browse_ = ui::Dialog::browse(110, HCHE, browseColumns(chequeLayouts()));
  body()->addWidget(browse_);

  auto* bankBox = new QGroupBox(u("Nombre del Banco:"), this);
  auto* bankRow = new QHBoxLayout(bankBox);
  bank_ = label(150, QString());
  bankRow->addWidget(bank_);
  body()->addWidget(bankBox);

  auto* tools = new QHBoxLayout;
  body()->addLayout(tools);
  tools->addWidget(label(20, QString()));
  tools->addWidget(label(21, QString()));
  tools->addWidget(new QLabel(u("Ordenar por:"), this));
  tools->addWidget(orderBox(*this, browse_, Pub, Pub.Vcomb));
  tools->addWidget(new QLabel(u("Buscar:"), this));
  tools->addWidget(searchField(*this, browse_, 40));

  standardButtons(*this, Pub, "Eliminar",
                  {[this] { CREBAN(); }, [this] { MODBAN(); }, [this] { BORBAN(); }, {}});
  onKey(QKeySequence(Qt::Key_F9), [this] { CREBAN(); });
  browse_->onEnter([this] { MODBAN(); });
  browse_->onDoubleClick([this] { MODBAN(); });

  followRecords(*this, Pub, browse_);
  browse_->onRowChange([this] {
    core::REGISTROSshow(Pub_, HCHE_);
    NOMTERBAN();
  });
  NOMTERBAN();
  widenColumns(browse_);
  int width = 40;  // the scroll bar and the frame
  for (int i = 0; i < browse_->model()->columnCount(); ++i) width += browse_->columnWidth(i);
  browse_->setMinimumWidth(std::min(width, 1100));  // every position in sight
}

void ChequeLayoutsWindow::NOMTERBAN() {
  std::string name;
  if (!HCHE_.eof())
    name = bankName(HTER_, std::int64_t(platform::Val(HCHE_.getString("HGHCOD1")))).value_or("");
  bank_->setText(q(name));
}

void ChequeLayoutsWindow::CREBAN() {
  if (!core::mayRun(Pub_, rights_.create, msgs_)) return;
  const std::uint32_t recno = HCHE_.recno();
  HCHE_.setOrder(1);
  layout_.positions.fill(0);  // LIMPIABAN: NIT, name and letter stay as last used
  ChequeLayoutDialog dialog(HCHE_, HTER_, Pub_, Mode::Create, layout_, name_, 0, this, msgs_);
  dialog.exec();
  HCHE_.go(recno);
  browse_->refresh();
  NOMTERBAN();
  findChild<QWidget*>("50")->setFocus();
}

void ChequeLayoutsWindow::MODBAN() {
  if (!core::mayRun(Pub_, rights_.modify, msgs_)) return;
  if (HCHE_.eof()) return;
  const std::uint32_t recno = HCHE_.recno();
  layout_ = loadLayout(HCHE_, Pub_);
  name_ = bankName(HTER_, Pub_.Tercero).value_or("");
  ChequeLayoutDialog dialog(HCHE_, HTER_, Pub_, Mode::Modify, layout_, name_, recno, this, msgs_);
  dialog.exec();
  HCHE_.go(recno);
  browse_->refresh();
  NOMTERBAN();
  findChild<QWidget*>("50")->setFocus();
}

void ChequeLayoutsWindow::BORBAN() {
  if (!core::mayRun(Pub_, rights_.remove, msgs_)) return;
  if (remove(chequeLayouts(), HCHE_, Pub_, msgs_) != Deletion::Cancelled) HCHE_.goTop();
  browse_->refresh();
  core::REGISTROSshow(Pub_, HCHE_);
  NOMTERBAN();
}

void Q32BANCO(core::Session& s, QWidget* owner, ui::Messages& msgs) {
  core::TPUBLICA& Pub = s.Pub;
  auto start = startModule(Pub, msgs, {Pub.HTER, Pub.HCHE});
  if (!start) return;
  xbase::Table &HTER = (*start)[0], &HCHE = (*start)[1];
  HTER.setOrder(1);
  HCHE.setOrder(1);
  ChequeLayoutsWindow window(HCHE, HTER, Pub, start->rights, owner, msgs);
  window.exec();
}

}  // namespace qor::catalogs

#include "catalogs/month_panel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "catalogs/catalog_window.h"
#include "catalogs/texts.h"
#include "core/auth.h"
#include "core/helpers.h"
#include "core/line_rows.h"
#include "core/text.h"
#include "platform/xtext.h"
#include "ui/colors.h"

namespace qor::catalogs {

using xbase::Money;
using xbase::Table;

namespace {

inline constexpr const char* kViewerTitle = "Movimiento por Meses";
inline constexpr const char* kPlainPicture = "99,999,999,999.99";

void setText(QObject* label, const QString& text) {
  if (auto* l = qobject_cast<QLabel*>(label)) l->setText(text);
}

// Where a viewer leaves the caller: on its table's order, filter and row as they were.
class CallerPlace {
 public:
  explicit CallerPlace(ui::Browse* browse) : browse_(browse) {
    if (!browse_) return;
    Table& t = browse_->table();
    order_ = t.order();
    filter_ = t.filter();
    recno_ = t.recno();
  }
  void restore(QWidget* owner) {
    if (browse_) {
      Table& t = browse_->table();
      if (t.order() != order_) t.setOrder(order_);
      if (filter_) t.setFilter(filter_);
      t.go(recno_);
      browse_->refresh();
    }
    if (owner) owner->activateWindow();
    if (browse_) browse_->setFocus();
  }

 private:
  ui::Browse* browse_;
  int order_ = 1;
  xbase::Filter filter_;
  std::uint32_t recno_ = 0;
};

struct ViewerLayout {
  QString title;
  LineFilter which;
  std::string totalsPicture;
  bool nitRight = true;
  bool refuseWithoutMoney = false;  // CPDMOV tests the lines after opening the file
};

// OBCATA13 over the period's movement table, filtered to the lines chosen.
class MonthViewer : public ui::Dialog {
 public:
  MonthViewer(core::TPUBLICA& Pub, Table& HMOC, const MonthLines& lines, const ViewerLayout& layout,
              QWidget* owner)
      : ui::Dialog(owner, layout.title), Pub_(Pub), HMOC_(HMOC) {
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    auto money = [](const char* field) {
      return
          [field](const Table& t) { return platform::Transform(t.getMoney(field), kPlainPicture); };
    };
    auto text = [](const char* field) {
      return [field](const Table& t) { return t.getString(field); };
    };
    std::vector<ui::Column> columns;
    columns.emplace_back(u("Cuenta"), 75, [](const Table& t) { return viewerAccount(t); });
    columns.emplace_back(
        u("Tercero"), 75,
        [](const Table& t) {
          return core::padRight(t.getString("HOCODIGO"), core::kLineCodeWidth).substr(10);
        },
        layout.nitRight ? right : left);
    columns.emplace_back(u("Dcto"), 32, text("HOC2"));
    columns.emplace_back(u("Numer"), 46, text("HOC3"));
    columns.emplace_back(u("Débito"), 120, money("HODEBIT"), right);
    columns.emplace_back(u("Crédito"), 120, money("HOCREDI"), right);
    columns.emplace_back(u("Co n c e p t o"), 248, text("HOC4"));
    browse_ = browse(216, HMOC, std::move(columns));
    body()->addWidget(browse_);

    auto* labels = new QGridLayout;
    body()->addLayout(labels);
    labels->addWidget(new QLabel(u("Comp.de Diario:"), this), 0, 0);
    type_ = label(150, QString());
    labels->addWidget(type_, 0, 1);
    labels->addWidget(new QLabel(u("Fecha Registro:"), this), 1, 0);
    date_ = label(151, QString());
    labels->addWidget(date_, 1, 1);
    labels->addWidget(new QLabel(u("Total Débitos:"), this), 0, 2);
    labels->addWidget(label(116, q(platform::Transform(lines.debits, layout.totalsPicture))), 0, 3);
    labels->addWidget(new QLabel(u("Total Créditos:"), this), 1, 2);
    labels->addWidget(label(117, q(platform::Transform(lines.credits, layout.totalsPicture))), 1,
                      3);
    buttonRow()->addWidget(button(
        115, u("Salir"), [this] { accept(); }, true));

    browse_->onRowChange([this] { showLine(); });
    HMOC_.goTop();
    browse_->refresh();
    fitColumns(browse_);
    showLine();
    browse_->setFocus();
  }

 private:
  void showLine() {
    if (HMOC_.eof()) {
      type_->clear();
      date_->clear();
      return;
    }
    type_->setText(q(HMOC_.getString("HOCOMPR").substr(0, 2)));
    // The closing period's lines carry no date: the label stays blank.
    Pub_.FHEHA = HMOC_.getDate("HOFECHA");
    core::FECHALET(Pub_);
    date_->setText(q(Pub_.HEHA1));
  }

  core::TPUBLICA& Pub_;
  Table& HMOC_;
  ui::Browse* browse_;
  QLabel* type_;
  QLabel* date_;
};

void runViewer(core::Session& s, const ViewerLayout& layout, QWidget* owner, ui::Messages& msgs,
               ui::Browse* caller) {
  core::TPUBLICA& Pub = s.Pub;
  CallerPlace place(caller);
  const int period = periodOf(Pub.CMes);
  if (period == 0) return;
  {
    std::unique_ptr<Table> HMOC = core::openTable(Pub, movementPath(Pub, period), msgs);
    if (HMOC) {
      HMOC->setOrder(1);
      const MonthLines lines = collectLines(*HMOC, layout.which);
      if (layout.refuseWithoutMoney && (lines.debits + lines.credits).isZero()) {
        HMOC.reset();
        msgs.info(u(kNoMovement), QString());
      } else {
        HMOC->setFilter([&lines](const Table& t) { return lines.contains(t.recno()); });
        MonthViewer viewer(Pub, *HMOC, lines, layout, owner);
        viewer.exec();
      }
    }
  }
  place.restore(owner);
}

}  // namespace

void CONPLA(core::Session& s, const std::string& code, const std::string& centreClass,
            QWidget* owner, ui::Messages& msgs, ui::Browse* caller) {
  if (s.Bas.VerSdo.isZero()) {
    msgs.info(u(kNoMovement), QString());
    return;
  }
  const std::string shown = platform::AllTrim(code);
  ViewerLayout layout;
  layout.title = u("Periodo: ") + q(s.Pub.CMes.size() > 2 ? s.Pub.CMes.substr(2, 10) : "") +
                 u("  ...Movimiento del Código: ") + q(shown);
  layout.totalsPicture = s.Pub.PIC;
  CentreLookup lookup;
  if (centreClass.empty()) {
    layout.which = linesUnderCode(code);
  } else {
    std::string failed;
    lookup = openCentreLookup(s.Pub, failed);
    if (!lookup.HMAE) {
      msgs.stop(q(s.Pub.MERROR), q(failed));
      return;
    }
    layout.which = linesOfCentreRow(code, centreClass, lookup);
  }
  runViewer(s, layout, owner, msgs, caller);
}

void CONTER(core::Session& s, const std::string& nit, std::int64_t count, QWidget* owner,
            ui::Messages& msgs, ui::Browse* caller) {
  if (count == 0) {
    msgs.info(u(kNoMovement), QString());
    return;
  }
  ViewerLayout layout;
  layout.title = u(kViewerTitle);
  layout.which = linesOfNit(nit);
  layout.totalsPicture = kPlainPicture;
  runViewer(s, layout, owner, msgs, caller);
}

void CPDMOV(core::Session& s, const std::string& type, QWidget* owner, ui::Messages& msgs,
            ui::Browse* caller) {
  ViewerLayout layout;
  layout.title = u(kViewerTitle);
  layout.which = linesOfVoucherType(type);
  layout.totalsPicture = kPlainPicture;
  layout.nitRight = false;
  layout.refuseWithoutMoney = true;
  runViewer(s, layout, owner, msgs, caller);
}

// ---- the panel

MonthPanel::MonthPanel(ui::Dialog& d, core::Session& s, ui::Browse* browse, ui::Messages& msgs,
                       PanelRows rows)
    : QObject(&d),
      d_(d),
      s_(s),
      browse_(browse),
      msgs_(msgs),
      rows_(rows),
      widget_(new QWidget(&d)) {
  if (rows == PanelRows::ThirdParties)
    buildCounts();
  else
    buildBalances();
}

MonthPanel* MonthPanel::HMAEVER(ui::Dialog& d, core::Session& s, ui::Browse* browse,
                                ui::Messages& msgs) {
  return new MonthPanel(d, s, browse, msgs, PanelRows::Accounts);
}
MonthPanel* MonthPanel::HTERVER(ui::Dialog& d, core::Session& s, ui::Browse* browse,
                                ui::Messages& msgs) {
  return new MonthPanel(d, s, browse, msgs, PanelRows::ThirdParties);
}
MonthPanel* MonthPanel::HCTOVER(ui::Dialog& d, core::Session& s, ui::Browse* browse,
                                ui::Messages& msgs) {
  return new MonthPanel(d, s, browse, msgs, PanelRows::CostCentres);
}

MonthPanel::~MonthPanel() {
  unbind();
}

void MonthPanel::unbind() {
  // Bas outlives the window: it must not keep the labels of a panel that has gone. Only the
  // pointers are compared; the labels may already be destroyed.
  core::TINICIA& Bas = s_.Bas;
  auto forget = [this](QObject*& o) {
    if (std::find(labels_.begin(), labels_.end(), o) != labels_.end()) o = nullptr;
  };
  for (int p = 1; p <= 13; ++p)
    for (char letter : {'s', 'd', 'c', 'f'}) forget(Bas.OS(p, letter));
  forget(Bas.OStot);
}

void MonthPanel::buildBalances() {
  auto* grid = new QGridLayout(widget_);
  grid->setContentsMargins(0, 0, 0, 0);
  const char* heads[] = {"Mes", "Saldo Inicial", "Débitos", "Créditos", "Nuevo saldo"};
  for (int i = 0; i < 5; ++i) grid->addWidget(new QLabel(u(heads[i]), widget_), 0, i);
  const core::TPUBLICA& Pub = s_.Pub;
  const bool colours = rows_ == PanelRows::Accounts;
  for (int p = 1; p <= 13; ++p) {
    QPushButton* b = d_.button(479 + p, q(monthWord(p)), [this, p] { press(p); });
    b->setToolTip(q(Pub.CONS01));
    grid->addWidget(b, p, 0);
    const bool working = colours && Pub.Mes == core::twoDigits(p);
    const char letters[] = {'s', 'd', 'c', 'f'};
    for (int i = 0; i < 4; ++i) {
      QLabel* l = working ? d_.label(701 + 4 * (p - 1) + i, QString(), ui::winColour(Pub.CAZUL),
                                     ui::winColour(Pub.CAZUC))
                          : d_.label(701 + 4 * (p - 1) + i, QString());
      l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      l->setMinimumWidth(l->fontMetrics().horizontalAdvance(q(Pub.PIC)) + 6);
      grid->addWidget(l, p, i + 1);
      s_.Bas.OS(p, letters[i]) = l;
      labels_.push_back(l);
    }
  }
}

void MonthPanel::buildCounts() {
  auto* grid = new QGridLayout(widget_);
  grid->setContentsMargins(0, 0, 0, 0);
  for (int p = 1; p <= 13; ++p) {
    QPushButton* b = d_.button(479 + p, q(monthWord(p)), [this, p] { press(p); });
    b->setToolTip(q(s_.Pub.CONS01));
    grid->addWidget(b, p - 1, 0);
    QLabel* l = d_.label(21 + p, QString());
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(l, p - 1, 1);
    s_.Bas.OS(p, 's') = l;
    labels_.push_back(l);
  }
  grid->addWidget(new QLabel(u("Total"), widget_), 13, 0);
  QLabel* total = d_.label(35, QString());
  total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(total, 13, 1);
  s_.Bas.OStot = total;
  labels_.push_back(total);
}

void MonthPanel::bind() {
  // Another panel may have bound its labels since (a lookup over this window): the values go
  // to this panel's own.
  core::TINICIA& Bas = s_.Bas;
  if (rows_ == PanelRows::ThirdParties) {
    for (int p = 1; p <= 13; ++p) Bas.OS(p, 's') = labels_[p - 1];
    Bas.OStot = labels_[13];
    return;
  }
  const char letters[] = {'s', 'd', 'c', 'f'};
  for (int p = 1; p <= 13; ++p)
    for (int i = 0; i < 4; ++i) Bas.OS(p, letters[i]) = labels_[4 * (p - 1) + i];
}

void MonthPanel::fill() {
  bind();
  core::TINICIA& Bas = s_.Bas;
  const Table& t = browse_->table();
  if (rows_ == PanelRows::ThirdParties) {
    if (t.eof()) {
      core::HTERINI(Bas);
    } else {
      const auto counts = lineCounts(t);
      for (int p = 1; p <= 13; ++p) Bas.Slines(p) = std::to_string(counts[p - 1]);
      Bas.Stot = std::to_string(counts[13]);
    }
    for (int p = 1; p <= 13; ++p) setText(Bas.OS(p, 's'), q(Bas.Slines(p)));
    setText(Bas.OStot, q(Bas.Stot));
    return;
  }
  const std::string& picture = s_.Pub.PIC;
  auto show = [&picture](QObject* label, Money value) {
    setText(label, q(platform::Transform(value, picture)));
  };
  if (t.eof()) {
    core::HMAEINI(Bas);
    for (int p = 1; p <= 13; ++p)
      for (char letter : {'s', 'd', 'c', 'f'}) setText(Bas.OS(p, letter), QString());
  } else if (rows_ == PanelRows::Accounts) {
    core::VERSDO(Bas, t, show);
  } else {
    SDOANUCTO(Bas, t);
    for (int p = 1; p <= 13; ++p)
      for (char letter : {'s', 'd', 'c', 'f'})
        if (QObject* label = Bas.OS(p, letter)) show(label, *Bas.S(p, letter));
  }
}

void MonthPanel::press(int period) {
  // The values always belong to the row under the cursor, whatever reset the buffers since.
  fill();
  core::TINICIA& Bas = s_.Bas;
  core::TPUBLICA& Pub = s_.Pub;
  const Table& t = browse_->table();
  if (rows_ == PanelRows::ThirdParties) {
    Pub.CMes = periodText(period, false);
    const std::int64_t count = t.eof() ? 0 : lineCounts(t)[period - 1];
    const std::string nit = t.eof() ? std::string() : t.getString("HTCODIGO");
    CONTER(s_, nit, count, &d_, msgs_, browse_);
    return;
  }
  Pub.CMes = periodText(period, true);
  // An empty table leaves blanks, which count as 0.
  Bas.VerSdo = Bas.S(period, 'd').value_or(Money()) + Bas.S(period, 'c').value_or(Money());
  if (rows_ == PanelRows::Accounts) {
    const std::string code = t.eof() ? std::string() : t.getString("HMCODIGO");
    CONPLA(s_, code, {}, &d_, msgs_, browse_);
  } else {
    const std::string code = t.eof() ? std::string() : t.getString("HSCODIGO");
    const std::string cls = t.eof() ? std::string() : t.getString("HSCLASES");
    CONPLA(s_, code, cls, &d_, msgs_, browse_);
  }
}

}  // namespace qor::catalogs

#include "core/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "core/session.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "ui/keyboard.h"
#include "ui/widgets.h"

namespace qor::core {

namespace {

QString fromPub(const std::string& cp1252) {
  return platform::fromCp1252(cp1252);
}

// The free area of the window: the background picture, scaled to the area as the window is
// resized or maximised.
class Background : public QWidget {
 public:
  Background(QPixmap picture, QWidget* parent) : QWidget(parent), picture_(std::move(picture)) {
    setAutoFillBackground(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (picture_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(rect(), picture_);
  }
  // A click on the free area repaints the window.
  void mousePressEvent(QMouseEvent*) override { window()->update(); }

 private:
  QPixmap picture_;
};

}  // namespace

MainWindow::MainWindow(Session& session, ui::Messages& messages, ModuleTable modules,
                       MainWindowHooks hooks)
    : session_(session),
      messages_(messages),
      modules_(std::move(modules)),
      hooks_(std::move(hooks)) {
  if (!hooks_.calculator) hooks_.calculator = [] { return platform::startCalculator(); };
  if (!hooks_.help) {
    hooks_.help = [this] { return platform::openHelp(session_.env.helpFile); };
  }
  if (!hooks_.picture)
    hooks_.picture = [](const QString& name) { return ui::libraryPicture(name); };

  readBackground();
  const QIcon icon = ui::programIcon();
  session_.Pub.ZKICO = QVariant::fromValue(icon);
  setWindowIcon(icon);
  setWindowTitle(QStringLiteral("SISTEMA CONTABLE QORDENAn"));
  // Rows 1 to 43, columns 1 to 102 of the kit's character cells (8 by 16 pixels).
  resize(102 * 8, 43 * 16);
  buildMenu();
  buildBar();
  buildMessageBar();
  setCentralWidget(new Background(background_, this));

  // F1 from every window and dialog, the modal ones in front of this one included.
  ui::setHelp(this, [this] { openHelp(); });
  qApp->installEventFilter(this);
}

void MainWindow::readBackground() {
  const TPUBLICA& Pub = session_.Pub;
  ConfigRead read = readConfig(Pub.HCFG);
  bool large = false;
  if (!read.config) {
    messages_.info(fromPub(Pub.MERROR),
                   QString::fromStdString(platform::resolve(Pub.HCFG, ".DBF").string()));
  } else {
    large = !read.config->HFOND.empty() && read.config->HFOND[0] == 'S';
  }
  backgroundName_ = fromPub(large ? Pub.Logo : Pub.Logo1);
  QPixmap picture = hooks_.picture(backgroundName_);
  if (!picture.isNull()) {
    background_ = picture.scaled(large ? QSize(1024, 768) : QSize(800, 600), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
  }
}

namespace {

// The system names bitmap files of its own machine; they are shown only when present.
QIcon entryIcon(const QString& bitmapFile) {
  if (bitmapFile.isEmpty()) return {};
  auto file = platform::resolve(platform::toCp1252(bitmapFile));
  std::error_code ec;
  return std::filesystem::exists(file, ec) ? QIcon(QString::fromStdString(file.string())) : QIcon();
}

void addEntries(QMenu* menu, const std::vector<MenuEntry>& entries, MainWindow* window) {
  for (const MenuEntry& e : entries) {
    switch (e.kind) {
      case MenuEntry::Kind::Separator:
        menu->addSeparator();
        break;
      case MenuEntry::Kind::Submenu: {
        QMenu* sub = menu->addMenu(e.text);
        sub->setIcon(entryIcon(e.bitmapFile));
        addEntries(sub, e.children, window);
        break;
      }
      case MenuEntry::Kind::Item: {
        QAction* a = menu->addAction(e.text);
        a->setStatusTip(e.statusTip);
        a->setIcon(entryIcon(e.bitmapFile));
        QObject::connect(a, &QAction::triggered, window, [window, e] { window->run(e); });
        break;
      }
    }
  }
}

}  // namespace

void MainWindow::buildMenu() {
  for (const MenuEntry& top : MENUZK()) {
    QMenu* menu = menuBar()->addMenu(top.text);
    addEntries(menu, top.children, this);
  }
}

void MainWindow::buildBar() {
  QToolBar* bar = addToolBar(QStringLiteral("bar"));
  bar->setObjectName(QStringLiteral("bar"));
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setContextMenuPolicy(Qt::PreventContextMenu);
  bar->setIconSize(QSize(48, 48));
  for (const BarButton& b : barButtons()) {
    auto* button = new ui::BitmapButton(b.bitmap, b.caption, b.tooltip, bar);
    button->setObjectName(b.bitmap);
    if (!b.popup.empty()) {
      auto* popup = new QMenu(button);
      addEntries(popup, b.popup, this);
      button->setMenu(popup);
      button->setPopupMode(QToolButton::InstantPopup);
    } else {
      connect(button, &QToolButton::clicked, this, [this, b] { run(b); });
    }
    bar->addWidget(button);
  }
}

void MainWindow::buildMessageBar() {
  QStatusBar* bar = statusBar();
  auto* prompt = new QLabel(QString::fromUtf8("Entorno Principal Aplicación"), bar);
  prompt->setAlignment(Qt::AlignCenter);
  prompt->setObjectName(QStringLiteral("prompt"));
  bar->addWidget(prompt, 1);
  clock_ = new QLabel(bar);
  date_ = new QLabel(bar);
  keyboard_ = new QLabel(bar);
  clock_->setObjectName(QStringLiteral("clock"));
  date_->setObjectName(QStringLiteral("date"));
  keyboard_->setObjectName(QStringLiteral("keyboard"));
  for (QLabel* l : {clock_, date_, keyboard_}) bar->addPermanentWidget(l);
  timer_ = new QTimer(this);
  timer_->setInterval(400);
  connect(timer_, &QTimer::timeout, this, [this] { refreshMessageBar(); });
  timer_->start();
  refreshMessageBar();
}

void MainWindow::refreshMessageBar() {
  const QDateTime now = QDateTime::currentDateTime();
  clock_->setText(now.toString(QStringLiteral("hh:mm:ss")));
  const QDate d = now.date();
  date_->setText(
      platform::fromCp1252(xbase::Date::fromYmd(d.year(), d.month(), d.day())->toText()));
  QStringList keys;
  if (capsLock_) keys << QStringLiteral("MAY");
  if (numLock_) keys << QStringLiteral("NUM");
  keyboard_->setText(keys.join(u' '));
}

// The lock keys are seen as they are pressed anywhere in the program (their state before
// the program started is not known here).
void MainWindow::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // The title is made of stored names padded with blanks.
  if (e->type() == QEvent::WindowTitleChange) {
    const QString shown = ui::titleText(windowTitle());
    if (shown != windowTitle()) setWindowTitle(shown);
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat() &&
      watched->isWidgetType()) {
    int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_CapsLock) capsLock_ = !capsLock_;
    if (key == Qt::Key_NumLock) numLock_ = !numLock_;
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::run(const MenuEntry& entry) {
  dispatch(entry.special, entry.action);
}

void MainWindow::run(const BarButton& button) {
  dispatch(button.special, button.action);
}

void MainWindow::dispatch(Special special, const std::optional<MenuAction>& action) {
  if (special == Special::Exit) {
    close();
  } else if (special == Special::Calculator) {
    startCalculator();
  } else if (action) {
    runAction(session_, *action, modules_, hooks_.cierre);
  }
}

void MainWindow::startCalculator() {
  platform::LaunchResult r = hooks_.calculator();
  if (!r.started) messages_.alert(QString::fromStdString(r.message), QStringLiteral("Calculadora"));
}

void MainWindow::openHelp() {
  platform::LaunchResult r = hooks_.help();
  if (!r.started) messages_.alert(QString::fromStdString(r.message), QStringLiteral("Ayuda"));
}

bool MainWindow::askExit() {
  return messages_.yesNo(QStringLiteral("Desea Salir?"), QString::fromUtf8("Seleccione una Opción"),
                         true);
}

void MainWindow::closeEvent(QCloseEvent* e) {
  if (askExit()) {
    e->accept();
  } else {
    e->ignore();
  }
}

void MainWindow::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (shown_) return;
  shown_ = true;
  if (hooks_.login) {
    QTimer::singleShot(0, this, [this] { hooks_.login(session_, *this); });
  }
}

int HB_PANTALLA(Session& session, ui::Messages& messages, ModuleTable modules,
                MainWindowHooks hooks) {
  QApplication::setWindowIcon(ui::programIcon());
  MainWindow ZKPRI(session, messages, std::move(modules), std::move(hooks));
  ZKPRI.show();
  return QApplication::exec();
}

}  // namespace qor::core

#include "core/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QKeyEvent>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>
#include <cstdlib>

#include "core/session.h"
#include "platform/codepage.h"
#include "support/qt_app.h"
#include "support/support.h"
#include "ui/widgets.h"
#include "xbase/table.h"

using namespace qor::core;
using qor::ui::ScriptedMessages;

namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  qortest::TempDir root;
  Session session;
  ScriptedMessages messages;
  int cierres = 0;
  std::vector<std::string> ran;  // module + the code it saw

  void SetUp() override {
    qortest::qtApp();
    setenv("QORDENAN_ROOT", root.path().c_str(), 1);
    startSession(session, "", *xbase::Date::fromYmd(2007, 3, 5));
  }
  void TearDown() override { unsetenv("QORDENAN_ROOT"); }

  // The configuration table under a drive root, with a two-character HFOND ("SI" fits).
  static void writeConfig(const std::filesystem::path& at, const std::string& HFOND) {
    std::filesystem::create_directories(at / "QORDENAn" / "TEMPORAL" / "ARC");
    const auto file = at / "QORDENAn" / "TEMPORAL" / "ARC" / "HCONFIG.DBF";
    xbase::Table::create(file, {{"HRUTA", 'C', 80}, {"HFOND", 'C', 2}});
    auto t = xbase::Table::openOrThrow(file, {xbase::OpenMode::Exclusive});
    ASSERT_TRUE(t->append());
    t->putString("HFOND", HFOND);
  }
  void writeConfig(const std::string& HFOND) { writeConfig(root.path(), HFOND); }

  ModuleTable allModules() {
    ModuleTable m;
    std::function<void(const std::vector<MenuEntry>&)> add = [&](const std::vector<MenuEntry>& v) {
      for (const MenuEntry& e : v) {
        add(e.children);
        if (e.action && !e.action->module.empty()) {
          std::string name = e.action->module;
          m.add(name, [this, name](Session& s) { ran.push_back(name + " " + s.Pub.CtrMenu); });
        }
      }
    };
    add(MENUZK());
    return m;
  }

  MainWindowHooks hooks() {
    MainWindowHooks h;
    h.cierre = [this](Session& s) {
      ++cierres;
      s.Pub.Bloqueo = false;
    };
    return h;
  }
};

// Every item of a menu, depth first, with its path.
void actions(QMenu* menu, const QString& prefix, std::vector<std::pair<QString, QAction*>>& out) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    QString path = prefix.isEmpty() ? a->text() : prefix + " > " + a->text();
    if (a->menu()) {
      actions(a->menu(), path, out);
    } else {
      out.push_back({path, a});
    }
  }
}

struct Expect {
  std::string code;
  bool cierre;
  std::string module;
};

void expectedFrom(const std::vector<MenuEntry>& entries, const QString& prefix,
                  std::map<QString, Expect>& out) {
  for (const MenuEntry& e : entries) {
    QString path = prefix.isEmpty() ? e.text : prefix + " > " + e.text;
    expectedFrom(e.children, path, out);
    if (e.action)
      out[path] = {e.action->code, e.action->lock == LockCheck::Cierre, e.action->module};
  }
}

}  // namespace

TEST_F(MainWindowTest, EveryActingEntryDispatchesItsCodeCierreAndModule) {
  writeConfig("");
  MainWindow w(session, messages, allModules(), hooks());
  std::vector<std::pair<QString, QAction*>> items;
  for (QAction* top : w.menuBar()->actions()) actions(top->menu(), top->text(), items);
  for (QToolButton* b : w.findChildren<QToolButton*>()) {
    if (b->menu()) actions(b->menu(), "bar " + b->objectName(), items);
  }
  std::map<QString, Expect> expected;
  expectedFrom(MENUZK(), "", expected);
  for (const BarButton& b : barButtons()) expectedFrom(b.popup, "bar " + b.bitmap, expected);

  int acting = 0;
  for (auto& [path, action] : items) {
    auto it = expected.find(path);
    session.Pub.CtrMenu = "x";
    ran.clear();
    const int before = cierres;
    if (action->text() == "&Salida") continue;  // closes: tested below
    action->trigger();
    if (it == expected.end()) {  // an entry that does nothing
      EXPECT_EQ(session.Pub.CtrMenu, "x") << path.toStdString();
      EXPECT_TRUE(ran.empty()) << path.toStdString();
      continue;
    }
    ++acting;
    const Expect& e = it->second;
    EXPECT_EQ(session.Pub.CtrMenu, e.code) << path.toStdString();
    EXPECT_EQ(cierres - before, e.cierre ? 1 : 0) << path.toStdString();
    if (e.module.empty()) {
      EXPECT_TRUE(ran.empty()) << path.toStdString();
    } else {
      EXPECT_EQ(ran, std::vector<std::string>{e.module + " " + e.code}) << path.toStdString();
    }
  }
  EXPECT_EQ(acting, int(expected.size()));

  // The plain bar buttons.
  ran.clear();
  w.findChild<QToolButton*>("101Captura")->click();
  w.findChild<QToolButton*>("103Periodo")->click();
  EXPECT_EQ(ran, (std::vector<std::string>{"Q32CAPT1 101", "Q32PERIO 106"}));
  EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowTest, EveryWayOfClosingAsksFirst) {
  writeConfig("");
  MainWindow w(session, messages, {}, hooks());
  w.show();
  QAction* salida = nullptr;
  std::vector<std::pair<QString, QAction*>> items;
  for (QAction* top : w.menuBar()->actions()) actions(top->menu(), top->text(), items);
  for (auto& [path, a] : items) {
    if (a->text() == "&Salida") salida = a;
  }
  ASSERT_NE(salida, nullptr);
  const std::vector<std::function<void()>> ways = {
      [&] { w.findChild<QToolButton*>("109Fin")->click(); }, [&] { salida->trigger(); },
      [&] { w.close(); },  // the window's close box
  };
  for (const auto& way : ways) {
    messages.answer(false);
    way();
    EXPECT_TRUE(w.isVisible());
  }
  ASSERT_EQ(messages.calls().size(), 3u);
  for (const auto& c : messages.calls()) {
    EXPECT_EQ(c.kind, ScriptedMessages::Kind::YesNo);
    EXPECT_EQ(c.text, "Desea Salir?");
    EXPECT_EQ(c.title, QString::fromUtf8("Seleccione una Opción"));
    EXPECT_TRUE(c.scripted);
  }
  messages.answer(true);
  w.findChild<QToolButton*>("109Fin")->click();
  EXPECT_FALSE(w.isVisible());
}

TEST_F(MainWindowTest, BackgroundByHFOND) {
  for (auto [HFOND, name, size] : {std::tuple{"SI", "logo1024", QSize(1024, 768)},
                                   std::tuple{"", "logo800", QSize(800, 600)}}) {
    qortest::TempDir other;
    setenv("QORDENAN_ROOT", other.path().c_str(), 1);
    writeConfig(other.path(), HFOND);
    QString asked;
    MainWindowHooks h = hooks();
    h.picture = [&](const QString& n) {
      asked = n;
      return qor::ui::libraryPicture(n);
    };
    MainWindow w(session, messages, {}, h);
    EXPECT_EQ(w.backgroundName(), name) << HFOND;
    EXPECT_EQ(asked, name);
    EXPECT_TRUE(w.hasBackground());
    EXPECT_EQ(qor::ui::libraryPicture(name).size(), size);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowTest, MissingConfigurationOrPictureIsShownOrSkipped) {
  MainWindowHooks h = hooks();
  h.picture = [](const QString&) { return QPixmap(); };  // no resource library
  MainWindow w(session, messages, {}, h);
  ASSERT_EQ(messages.calls().size(), 1u);
  EXPECT_EQ(messages.last().text, "Archivo bloqueado por otro USUARIO");
  EXPECT_TRUE(messages.last().title.endsWith("QORDENAn/TEMPORAL/ARC/HCONFIG.DBF"))
      << messages.last().title.toStdString();
  EXPECT_EQ(w.backgroundName(), "logo800");
  EXPECT_FALSE(w.hasBackground());
  w.show();
  QApplication::processEvents();
  EXPECT_FALSE(w.grab().isNull());
}

TEST_F(MainWindowTest, LoginOnFirstDisplayMessageBarCalculatorAndHelp) {
  writeConfig("S");
  MainWindowHooks h = hooks();
  int logins = 0;
  h.login = [&](Session&, MainWindow& win) { ++logins, win.setWindowTitle("after login"); };
  h.calculator = [] { return qor::platform::LaunchResult{false, "sin calculadora"}; };
  h.help = [] { return qor::platform::LaunchResult{false, "sin ayuda"}; };
  MainWindow w(session, messages, {}, h);
  EXPECT_EQ(w.windowTitle(), "SISTEMA CONTABLE QORDENAn");
  EXPECT_FALSE(w.windowIcon().isNull());
  EXPECT_TRUE(session.Pub.ZKICO.isValid());
  w.show();
  QApplication::processEvents();
  w.hide();
  w.show();
  QApplication::processEvents();
  EXPECT_EQ(logins, 1);

  EXPECT_EQ(w.findChild<QLabel*>("prompt")->text(),
            QString::fromUtf8("Entorno Principal Aplicación"));
  EXPECT_EQ(w.findChild<QLabel*>("date")->text(), QDate::currentDate().toString("dd/MM/yyyy"));
  EXPECT_EQ(w.findChild<QLabel*>("clock")->text().size(), 8);

  w.findChild<QToolButton*>("108Calc")->click();
  // F1 reaches the help from whatever widget of the window has the key.
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(w.findChild<QToolButton*>("108Calc"), &f1);
  ASSERT_EQ(messages.calls().size(), 2u);
  EXPECT_EQ(messages.calls()[0].text, "sin calculadora");
  EXPECT_EQ(messages.calls()[1].text, "sin ayuda");
}

TEST_F(MainWindowTest, Screenshot) {
  writeConfig("");
  MainWindow w(session, messages, {}, hooks());
  w.show();
  QApplication::processEvents();
  const QString file = QStringLiteral(QOR_BINARY_DIR "/main_window.png");
  ASSERT_TRUE(w.grab().save(file, "PNG"));
  QImage back(file);
  EXPECT_EQ(back.size(), w.size());

  // At 1024x768 and maximised on a 1600x1000 screen the background fills the free area: the
  // picture scaled to it, nothing of it cut and no corner left bare.
  const QPixmap logo = qor::ui::libraryPicture(w.backgroundName());
  ASSERT_FALSE(logo.isNull());
  for (QSize size : {QSize(1024, 768), QSize(1600, 1000)}) {
    w.resize(size);
    QApplication::processEvents();
    QWidget* area = w.centralWidget();
    const QImage shown = area->grab().toImage();
    ASSERT_TRUE(w.grab().save(QStringLiteral(QOR_BINARY_DIR "/main_window_%1x%2.png")
                                  .arg(size.width())
                                  .arg(size.height()),
                              "PNG"));
    const QImage expected =
        logo.scaled(area->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation).toImage();
    for (double fx : {0.1, 0.5, 0.9})
      for (double fy : {0.1, 0.45, 0.9}) {
        const QPoint at(int(fx * (area->width() - 1)), int(fy * (area->height() - 1)));
        const QColor a = shown.pixelColor(at), b = expected.pixelColor(at);
        EXPECT_LT(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                      std::abs(a.blue() - b.blue()),
                  60)
            << size.width() << "x" << size.height() << " at " << at.x() << "," << at.y();
      }
  }
}

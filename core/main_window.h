#pragma once
// HB_PANTALLA: the program's one main window (ZKPRI): menu bar MENUZK, the button bar, the
// message bar with clock, date and keyboard state, and the background chosen by HFOND.
// Every menu item and bar button runs its entry through runAction (menu_tree.h); every way
// of closing asks "Desea Salir?" first. The window owns every module dialog.
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <functional>

#include "core/menu_tree.h"
#include "platform/launch.h"
#include "ui/messages.h"

class QTimer;
class QToolBar;

namespace qor::core {

class Session;
class MainWindow;

struct MainWindowHooks {
  std::function<void(Session&)> cierre;                // CIERRE, the month-lock check
  std::function<void(Session&, MainWindow&)> login;    // USUA, run on the first display
  std::function<platform::LaunchResult()> calculator;  // default: the platform's calculator
  std::function<platform::LaunchResult()> help;        // default: the help file of the session
  std::function<QPixmap(const QString&)> picture;      // default: the resource library
};

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow(Session& session, ui::Messages& messages, ModuleTable modules,
             MainWindowHooks hooks = {});

  // The exit question; true when the answer is yes. Whoever closes the program asks it.
  bool askExit();
  // One menu entry or bar button, as the user would choose it.
  void run(const MenuEntry& entry);
  void run(const BarButton& button);

  // The background taken ("logo1024" or "logo800") and whether its picture was there.
  const QString& backgroundName() const { return backgroundName_; }
  bool hasBackground() const { return !background_.isNull(); }

  Session& session() { return session_; }
  ui::Messages& messages() { return messages_; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* e) override;

 private:
  void readBackground();
  void buildMenu();
  void buildBar();
  void buildMessageBar();
  void refreshMessageBar();
  void dispatch(Special special, const std::optional<MenuAction>& action);
  void startCalculator();
  void openHelp();

  Session& session_;
  ui::Messages& messages_;
  ModuleTable modules_;
  MainWindowHooks hooks_;
  QString backgroundName_;
  QPixmap background_;
  QLabel* clock_ = nullptr;
  QLabel* date_ = nullptr;
  QLabel* keyboard_ = nullptr;
  QTimer* timer_ = nullptr;
  bool capsLock_ = false;
  bool numLock_ = false;
  bool shown_ = false;
};

// Builds the main window, shows it and runs the event loop until it has closed.
int HB_PANTALLA(Session& session, ui::Messages& messages, ModuleTable modules,
                MainWindowHooks hooks = {});

}  // namespace qor::core

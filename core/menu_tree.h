#pragma once
// The menu tree MENUZK and the button bar of the main window, as data, and the one action
// pattern every entry follows: set its permission code into Pub.CtrMenu, run the month-lock
// check CIERRE where the entry changes data, then start its module unless Pub.Bloqueo holds
// it back. Module entries are looked up by name, so an entry whose module is not built yet
// simply does nothing; each module adds its own entry to the ModuleTable.
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::core {

class Session;

enum class LockCheck {
  None,     // the module starts whatever the month lock
  Cierre,   // CIERRE first; the module starts only when Pub.Bloqueo is not true after it
  Bloqueo,  // no CIERRE, but Pub.Bloqueo as the last check left it holds the module back
};

struct MenuAction {
  std::string code;  // set into Pub.CtrMenu; empty: none is set
  LockCheck lock = LockCheck::None;
  std::string module;  // module entry procedure ("Q32CAPT1", "COPIAS"); empty: no action
};

enum class Special { None, Exit, Calculator };

struct MenuEntry {
  enum class Kind { Item, Submenu, Separator };
  Kind kind = Kind::Item;
  QString text;  // as shown; "&" marks the accelerator letter
  std::optional<MenuAction> action;
  std::vector<MenuEntry> children;  // submenus
  QString statusTip;
  QString bitmapFile;  // a bitmap file the system names for the entry (may be absent)
  Special special = Special::None;
};

struct BarButton {
  QString bitmap;  // resource name
  QString caption;
  QString tooltip;  // lines separated by "\n"
  std::optional<MenuAction> action;
  std::vector<MenuEntry> popup;  // a button with a pop-up opens it instead of acting
  Special special = Special::None;
};

// The three menus of the menu bar, in order.
std::vector<MenuEntry> MENUZK();
// The eight buttons of the bar, in order.
std::vector<BarButton> barButtons();

class ModuleTable {
 public:
  using Entry = std::function<void(Session&)>;
  void add(std::string name, Entry entry) { entries_[std::move(name)] = std::move(entry); }
  const Entry* find(std::string_view name) const;

 private:
  std::map<std::string, Entry, std::less<>> entries_;
};

// What an action did (for the caller and for tests).
struct ActionResult {
  bool cierreRan = false;
  bool moduleRan = false;
};

ActionResult runAction(Session& session, const MenuAction& action, const ModuleTable& modules,
                       const std::function<void(Session&)>& cierre);

}  // namespace qor::core

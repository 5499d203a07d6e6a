// Every entry of the menu tree and of the button bar that names a module, run as the menu runs
// it on a fresh company and closed from the keyboard: it must show a window or a message, close,
// leave every table of the data root free, and raise no run-time error. Entries whose module is
// not built yet are listed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <set>

#include "admin/error_app.h"
#include "admin/program_modules.h"
#include "capture/company.h"
#include "core/auth.h"
#include "core/error_hook.h"
#include "core/login.h"
#include "core/menu_tree.h"
#include "output/text_preview.h"
#include "ui/messages.h"
#include "ui/printer_report.h"
#include "xbase/table.h"

namespace {

using qor::core::MenuAction;
using qor::core::MenuEntry;

struct Entry {
  std::string path;
  MenuAction action;
};

void collect(const std::vector<MenuEntry>& entries, const std::string& prefix,
             std::vector<Entry>& out) {
  for (const MenuEntry& e : entries) {
    const std::string path = prefix + e.text.toStdString();
    if (e.action && !e.action->module.empty()) out.push_back({path, *e.action});
    collect(e.children, path + " > ", out);
  }
}

std::vector<Entry> everyEntry() {
  std::vector<Entry> out;
  collect(qor::core::MENUZK(), "", out);
  for (const qor::core::BarButton& b : qor::core::barButtons()) {
    const std::string path = "[bar] " + b.caption.toStdString();
    if (b.action && !b.action->module.empty()) out.push_back({path, *b.action});
    collect(b.popup, path + " > ", out);
  }
  return out;
}

class RecordingHandler : public qor::core::ErrorHandler {
 public:
  qor::core::ErrorChoice handle(std::exception_ptr error, bool) override {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      errors.push_back(e.what());
    } catch (...) {
      errors.push_back("unknown error");
    }
    return qor::core::ErrorChoice::Default;
  }
  std::vector<std::string> errors;
};

// Closes whatever modal dialog comes to the front: Escape first, then its "Salir" button; a
// dialog that refuses both is recorded and closed by force.
class Closer {
 public:
  // `enterFirst`: the first dialog gets Enter once (its default step) before the Escapes.
  explicit Closer(bool enterFirst = false) : enterFirst_(enterFirst) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(10);
  }
  std::vector<std::string> seen, bySalir, stuck;

 private:
  static QAbstractButton* salir(QDialog& d) {
    for (QAbstractButton* b : d.findChildren<QAbstractButton*>()) {
      QString t = b->text();
      t.remove('&');
      if (t.trimmed() == QStringLiteral("Salir") && b->isVisible() && b->isEnabled()) return b;
    }
    return nullptr;
  }
  // Keys are sent after the poll returns: a window they open runs its own loop, in which the
  // poll must go on.
  template <class Key>
  static void later(QWidget* w, Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QPointer<QWidget> guard(w);
    QTimer::singleShot(0, w, [guard, key, mods] {
      if (guard) QTest::keyClick(guard.data(), key, mods);
    });
  }
  void poll() {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (d != current_) {
      current_ = d;
      tries_ = 0;
      if (d) seen.push_back(d->windowTitle().toStdString());
      return;
    }
    if (!d) return;
    ++tries_;
    if (tries_ % 10 != 0) return;  // let it settle between keys
    if (tries_ <= 30) {
      QWidget* target = QApplication::focusWidget();
      if (!target || target->window() != d) target = d;
      if (enterFirst_ && seen.size() == 1 && tries_ == 10) {
        later(target, Qt::Key_Return);
        return;
      }
      later(target, Qt::Key_Escape);
    } else if (tries_ <= 50) {
      // Its "Salir" button from the keyboard: by its accelerator, else focused and Space.
      if (QAbstractButton* b = salir(*d)) {
        const int amp = b->text().indexOf('&');
        if (tries_ == 40)
          bySalir.push_back(d->windowTitle().toStdString() + (amp >= 0 ? " (Alt)" : " (Space)"));
        if (amp >= 0 && amp + 1 < b->text().size()) {
          later(d, b->text().at(amp + 1).toLower().toLatin1(), Qt::AltModifier);
        } else if (b->focusPolicy() & Qt::TabFocus) {
          b->setFocus();
          later(b, Qt::Key_Space);
        }
      }
    } else {
      stuck.push_back(d->windowTitle().toStdString());
      d->QDialog::done(QDialog::Rejected);
    }
  }
  QTimer timer_;
  QPointer<QDialog> current_;
  int tries_ = 0;
  bool enterFirst_;
};

// The tables of the data root that cannot be opened exclusively.
std::vector<std::string> heldTables() {
  std::vector<std::string> held;
  const std::filesystem::path root = std::getenv("QORDENAN_ROOT");
  for (const auto& f : std::filesystem::recursive_directory_iterator(root)) {
    std::string ext = f.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext != ".DBF") continue;
    xbase::OpenOptions o;
    o.mode = xbase::OpenMode::Exclusive;
    try {
      if (!xbase::Table::openOrThrow(f.path(), o)) held.push_back(f.path().string());
    } catch (const std::exception&) {
      held.push_back(f.path().string());
    }
  }
  return held;
}

void walk(bool enterFirst) {
  admintest::app();
  const std::vector<Entry> entries = everyEntry();
  ASSERT_FALSE(entries.empty());
  std::set<std::string> unregistered;
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.path + " (" + entry.action.module + ")");
    qortest::Company company;
    // Rows in every browse and a balanced voucher for the reports to print.
    qortest::standardChart(company);
    using qor::capture::PostStatus;
    using qor::capture::VoucherLine;
    using xbase::Money;
    ASSERT_EQ(company
                  .post("01", VoucherLine{"110510", "SU", "800100", "01", "APERTURA",
                                          Money::fromUnits(100), true})
                  .status,
              PostStatus::Posted);
    ASSERT_EQ(company
                  .post("01", VoucherLine{"220505", "SU", "900200", "", "APERTURA",
                                          Money::fromUnits(100), false})
                  .status,
              PostStatus::Posted);
    qor::ui::ScriptedMessages messages;
    // As a login leaves it: every required file of the working period checked.
    ASSERT_TRUE(qor::core::ARCHIV(company.session.Pub, messages));
    qor::output::TextPreviewHost textPreview;
    qor::ui::ReportPrinter printer;
    qor::core::ModuleTable modules;
    qor::admin::addProgramModules(modules, company.session, messages, textPreview, printer);
    if (!modules.find(entry.action.module)) {
      unregistered.insert(entry.action.module);
      continue;
    }
    RecordingHandler handler;
    qor::core::installErrorHandler(&handler);
    qor::core::ActionResult result;
    std::vector<std::string> seen, bySalir, stuck;
    {
      Closer closer(enterFirst);
      result = qor::core::runAction(
          company.session, entry.action, modules,
          [&messages](qor::core::Session& s) { qor::core::CIERRE(s.Pub, messages); });
      seen = closer.seen;
      stuck = closer.stuck;
      bySalir = closer.bySalir;
    }
    qor::core::installErrorHandler(nullptr);
    std::string said;
    for (const auto& c : messages.calls())
      said += " [" + c.title.toStdString() + ": " + c.text.toStdString() + "]";
    std::string windows;
    for (const auto& t : seen) windows += " \"" + t + "\"";
    std::cout << entry.path << " (" << entry.action.module << "): windows" << windows
              << "; messages" << said
              << (bySalir.empty() ? "" : "; closed by Salir: " + ::testing::PrintToString(bySalir))
              << "\n";
    EXPECT_TRUE(handler.errors.empty()) << ::testing::PrintToString(handler.errors);
    EXPECT_TRUE(stuck.empty()) << "not closed from the keyboard: "
                               << ::testing::PrintToString(stuck);
    EXPECT_TRUE(!seen.empty() || !messages.empty()) << "neither a window nor a message";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(heldTables(), std::vector<std::string>{});
    (void)result;
  }
  for (const auto& m : unregistered) std::cout << "no module registered: " << m << "\n";
}

TEST(MenuSmokeTest, EveryEntryOpensClosesAndLeavesNothingOpen) {
  walk(false);
}

// Enter on the first window: the voucher type picked, the report asked for, the selection taken.
TEST(MenuSmokeTest, EveryEntryTakesEnterOnItsFirstWindowAndStillCloses) {
  walk(true);
}

}  // namespace

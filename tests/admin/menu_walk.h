#pragma once
// The menu walk shared by the window tests: every entry that names a module, the fresh company
// it runs on, and the closer that answers its modal windows from the keyboard.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <set>

#include <filesystem>
#include <functional>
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

namespace menuwalk {

using qor::core::MenuAction;
using qor::core::MenuEntry;

struct Entry {
  std::string path;
  MenuAction action;
};

inline void collect(const std::vector<MenuEntry>& entries, const std::string& prefix,
                    std::vector<Entry>& out) {
  for (const MenuEntry& e : entries) {
    const std::string path = prefix + e.text.toStdString();
    if (e.action && !e.action->module.empty()) out.push_back({path, *e.action});
    collect(e.children, path + " > ", out);
  }
}

inline std::vector<Entry> everyEntry() {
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
  // Called once with the first window, before any key is sent to it.
  std::function<void(QDialog&)> onFirst;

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
      if (d && seen.size() == 1 && onFirst) onFirst(*d);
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
inline std::vector<std::string> heldTables() {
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

// A fresh company as a login leaves it, with rows in every browse and a balanced voucher for the
// reports to print, and the program's modules registered on it.
struct World {
  qortest::Company company;
  qor::ui::ScriptedMessages messages;
  qor::output::TextPreviewHost textPreview;
  qor::ui::ReportPrinter printer;
  qor::core::ModuleTable modules;
};

inline void build(World& w) {
  qortest::standardChart(w.company);
  using qor::capture::PostStatus;
  using qor::capture::VoucherLine;
  using xbase::Money;
  ASSERT_EQ(w.company
                .post("01", VoucherLine{"110510", "SU", "800100", "01", "APERTURA",
                                        Money::fromUnits(100), true})
                .status,
            PostStatus::Posted);
  ASSERT_EQ(w.company
                .post("01", VoucherLine{"220505", "SU", "900200", "", "APERTURA",
                                        Money::fromUnits(100), false})
                .status,
            PostStatus::Posted);
  ASSERT_TRUE(qor::core::ARCHIV(w.company.session.Pub, w.messages));
  qor::admin::addProgramModules(w.modules, w.company.session, w.messages, w.textPreview, w.printer);
}

}  // namespace menuwalk

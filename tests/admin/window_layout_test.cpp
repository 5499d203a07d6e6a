// The first window of every menu entry, on a 1024x768 screen and from the keyboard: it fits (or
// is shrunk to fit and reported), nothing in it is cut, Tab moves through more than one control
// and reaches a button, and it closes from the keyboard. A PNG of each is left in the build
// folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <optional>
#include <set>

#include "../support/layout_check.h"
#include "menu_walk.h"

namespace {

using namespace menuwalk;

struct Look {
  std::string title;
  QSize size;
  QStringList cut;
  int visited = 0;
  bool button = false;
};

Look look(QDialog& d, const QString& png) {
  Look l;
  l.title = d.windowTitle().toStdString();
  l.size = d.size();
  if (d.width() > 1024 || d.height() > 768)
    d.resize(std::min(d.width(), 1024), std::min(d.height(), 768));
  QApplication::processEvents();
  l.cut = qortest::cutControls(d);
  d.grab().save(png);
  // From the first focus, one lap of Tab: a control that keeps the focus traps it.
  std::set<QWidget*> visited;
  QWidget* start = QApplication::focusWidget();
  if (!start || start->window() != &d) start = d.focusWidget() ? d.focusWidget() : &d;
  for (int i = 0; i < 60; ++i) {
    QWidget* f = QApplication::focusWidget();
    if (!f || f->window() != &d) break;
    visited.insert(f);
    if (qobject_cast<QAbstractButton*>(f)) l.button = true;
    QTest::keyClick(f, Qt::Key_Tab);
    if (QApplication::activeModalWidget() != &d) break;  // Tab opened or closed a window
  }
  if (start) start->setFocus();
  l.visited = static_cast<int>(visited.size());
  return l;
}

TEST(WindowLayoutTest, FirstWindowsFit1024x768AndWorkFromTheKeyboard) {
  admintest::app();
  std::set<std::string> done;
  for (const Entry& entry : everyEntry()) {
    if (!done.insert(entry.action.module + "|" + entry.action.code).second) continue;
    SCOPED_TRACE(entry.path + " (" + entry.action.module + ")");
    World world;
    ASSERT_NO_FATAL_FAILURE(build(world));
    if (!world.modules.find(entry.action.module)) continue;
    std::string file = entry.action.module + "_" + entry.action.code;
    for (char& c : file)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    const QString png = QStringLiteral(QOR_BINARY_DIR "/window_%1.png").arg(file.c_str());
    std::optional<Look> first;
    std::vector<std::string> stuck, bySalir;
    {
      Closer closer;
      closer.onFirst = [&](QDialog& d) { first = look(d, png); };
      qor::core::runAction(
          world.company.session, entry.action, world.modules,
          [&world](qor::core::Session& s) { qor::core::CIERRE(s.Pub, world.messages); });
      stuck = closer.stuck;
      bySalir = closer.bySalir;
    }
    if (!first) {
      std::cout << entry.path << ": no window\n";
      continue;
    }
    std::cout << entry.path << ": \"" << first->title << "\" " << first->size.width() << "x"
              << first->size.height() << ", Tab visits " << first->visited
              << (first->button ? " (a button among them)" : " (no button)") << ", "
              << png.toStdString() << (bySalir.empty() ? "" : ", closed by Salir, not Escape")
              << "\n";
    EXPECT_LE(first->size.width(), 1024) << first->title;
    EXPECT_LE(first->size.height(), 768) << first->title;
    EXPECT_TRUE(first->cut.isEmpty())
        << first->title << ": " << first->cut.join("; ").toStdString();
    EXPECT_GT(first->visited, 1) << first->title << ": Tab does not move";
    EXPECT_TRUE(first->button) << first->title << ": Tab never reaches a button";
    EXPECT_TRUE(stuck.empty()) << "not closed from the keyboard: "
                               << ::testing::PrintToString(stuck);
  }
}

}  // namespace

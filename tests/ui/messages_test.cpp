#include "ui/messages.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "qt_app.h"

using qor::ui::QtMessages;
using qor::ui::ScriptedMessages;

TEST(ScriptedMessages, RecordsEveryBoxAndAnswersFromTheScript) {
  ScriptedMessages m;
  m.answer({true, false});
  m.info("Acción Cancelada", "Información");
  EXPECT_TRUE(m.yesNo("Desea Salir?", "Seleccione una Opción", false));
  EXPECT_FALSE(m.yesNo("Esta seguro que desea Borrar", "Seleccione", true));
  // The script has run out: the default button answers, and the call says so.
  EXPECT_TRUE(m.yesNo("Otra?", "T", true));
  m.alert("a", "b");
  m.stop("c", "d");

  ASSERT_EQ(m.calls().size(), 6u);
  EXPECT_EQ(m.calls()[0].kind, ScriptedMessages::Kind::Info);
  EXPECT_EQ(m.calls()[0].text, QString::fromUtf8("Acción Cancelada"));
  EXPECT_EQ(m.calls()[0].title, QString::fromUtf8("Información"));
  EXPECT_TRUE(m.calls()[1].scripted);
  EXPECT_TRUE(m.calls()[2].defaultYes);
  EXPECT_FALSE(m.calls()[2].answer);
  EXPECT_FALSE(m.calls()[3].scripted);
  EXPECT_EQ(m.calls()[4].kind, ScriptedMessages::Kind::Alert);
  EXPECT_EQ(m.calls()[5].kind, ScriptedMessages::Kind::Stop);
  EXPECT_EQ(m.pendingAnswers(), 0u);
}

TEST(ScriptedMessages, HookSeesEachBoxAsItIsShown) {
  ScriptedMessages m;
  std::vector<QString> seen;
  m.onShow([&](const ScriptedMessages::Call& c) { seen.push_back(c.title); });
  m.info("x", "uno");
  m.yesNo("y", "dos", true);
  EXPECT_EQ(seen, (std::vector<QString>{"uno", "dos"}));
}

namespace {

struct SeenBox {
  QString title, text, defaultText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  Qt::TextFormat format = Qt::AutoText;
};

// Looks at the box in front once it is up, then presses the button with `press` as text
// (or closes it with Enter when `press` is empty).
void inspectNextBox(SeenBox& seen, const QString& press = {}) {
  QTimer::singleShot(0, [&seen, press] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.format = box->textFormat();
    seen.defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
    for (QAbstractButton* b : box->buttons()) {
      if (press.isEmpty() || b->text() == press) {
        b->click();
        return;
      }
    }
  });
}

}  // namespace

TEST(QtMessages, ShowsTheExactTitleAndTextWithTheRightKind) {
  qortest::qtApp();
  QtMessages m;
  struct Case {
    std::function<void()> show;
    QMessageBox::Icon icon;
  };
  const QString text = QString::fromUtf8("NO TIENE AUTORIZACIÓN\r\n\r\n.......consulte");
  const QString title = QString::fromUtf8("¡ A T E N C I O N !");
  for (const Case& c : {Case{[&] { m.info(text, title); }, QMessageBox::Information},
                        Case{[&] { m.alert(text, title); }, QMessageBox::Warning},
                        Case{[&] { m.stop(text, title); }, QMessageBox::Critical}}) {
    SeenBox seen;
    inspectNextBox(seen);
    c.show();
    EXPECT_EQ(seen.title, title);
    EXPECT_EQ(seen.text, QString::fromUtf8("NO TIENE AUTORIZACIÓN\n\n.......consulte"));
    EXPECT_EQ(seen.icon, c.icon);
  }
  // A name that looks like markup is shown as it is typed.
  SeenBox seen;
  inspectNextBox(seen);
  m.stop(QString::fromUtf8("<b>CLIENTE</b> ya existe"), title);
  EXPECT_EQ(seen.format, Qt::PlainText);
  // A title made from a text of several lines, padded: one line, no runs of blanks.
  inspectNextBox(seen);
  m.alert("ESTE MES YA FUE CERRADO", "Usuario sin\r\nautorizacion      ");
  EXPECT_EQ(seen.title, "Usuario sin autorizacion");
}

TEST(QtMessages, YesNoHasTheChosenDefaultAndReportsTheButton) {
  qortest::qtApp();
  QtMessages m;
  for (bool defaultYes : {true, false}) {
    for (bool pressYes : {true, false}) {
      SeenBox seen;
      inspectNextBox(seen, pressYes ? QString::fromUtf8("&Sí") : QStringLiteral("&No"));
      bool answer = m.yesNo("Desea Salir?", QString::fromUtf8("Seleccione una Opción"), defaultYes);
      EXPECT_EQ(answer, pressYes);
      EXPECT_EQ(seen.title, QString::fromUtf8("Seleccione una Opción"));
      EXPECT_EQ(seen.defaultText, defaultYes ? QString::fromUtf8("&Sí") : QStringLiteral("&No"));
    }
  }
}

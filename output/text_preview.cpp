#include "output/text_preview.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "output/tdosprn.h"

namespace qor::output {

namespace {

struct Step {
  const char* text;     // menu text; the tooltip is the same without "&"
  const char* message;  // message bar
  QStyle::StandardPixmap icon;
  void (TextPreviewWindow::*slot)();
};

const Step kSteps[] = {
    {"&Primera Página", "Ir a la primera página", QStyle::SP_MediaSkipBackward,
     &TextPreviewWindow::TOPPAGE},
    {"&Anterior", "Ir a la anterior página", QStyle::SP_MediaSeekBackward,
     &TextPreviewWindow::PREVPAGE},
    {"&Siguiente", "Ir a la siguiente página", QStyle::SP_MediaSeekForward,
     &TextPreviewWindow::NEXTPAGE},
    {"&Ultima Página", "Ir a la última página", QStyle::SP_MediaSkipForward,
     &TextPreviewWindow::BOTTOMPAGE},
};

QAction* makeAction(QObject* parent, const QString& text, const QString& message,
                    const QIcon& icon) {
  auto* a = new QAction(icon, text, parent);
  a->setToolTip(QString(text).remove('&'));
  a->setStatusTip(message);
  return a;
}

// PRINTDOS: which pages to print again.
class PrintDosDialog : public QDialog {
 public:
  PrintDosDialog(TextPreviewWindow& preview, int pages) : QDialog(&preview), preview_(preview) {
    setWindowTitle(QStringLiteral("Impresión Impresoras Matriz de Punto"));
    setFont(QFont(QStringLiteral("Arial"), 14));
    auto* grid = new QGridLayout(this);
    auto* group = new QButtonGroup(this);
    const char* captions[] = {"Todas", "Página  Actual", "Páginas"};
    for (int i = 0; i < 3; ++i) {
      auto* r = new QRadioButton(QString::fromUtf8(captions[i]), this);
      r->setObjectName(QString::number(103 + i));
      group->addButton(r, i + 1);
      grid->addWidget(r, i, 0, 1, 4);
    }
    group->button(1)->setChecked(true);
    auto* validator =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]{0,5}")), this);
    from_ = new QLineEdit(QStringLiteral("1"), this);
    to_ = new QLineEdit(QString::number(pages), this);
    from_->setObjectName(QStringLiteral("106"));
    to_->setObjectName(QStringLiteral("107"));
    auto* deLabel = new QLabel(QStringLiteral("De:"), this);
    auto* hastaLabel = new QLabel(QStringLiteral("Hasta:"), this);
    deLabel->setObjectName(QStringLiteral("4002"));
    hastaLabel->setObjectName(QStringLiteral("4003"));
    for (auto* e : {from_, to_}) {
      e->setValidator(validator);
      e->setMaxLength(5);
      e->setEnabled(false);
    }
    grid->addWidget(deLabel, 3, 0);
    grid->addWidget(from_, 3, 1);
    grid->addWidget(hastaLabel, 3, 2);
    grid->addWidget(to_, 3, 3);
    auto* ok = new QPushButton(QStringLiteral("Aceptar"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    ok->setObjectName(QStringLiteral("101"));
    cancel->setObjectName(QStringLiteral("102"));
    grid->addWidget(ok, 4, 1);
    grid->addWidget(cancel, 4, 3);
    connect(group, &QButtonGroup::idClicked, this, [this](int id) {
      choice_ = id;
      from_->setEnabled(id == 3);
      to_->setEnabled(id == 3);
    });
    connect(ok, &QPushButton::clicked, this, [this] {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      preview_.PRINTPRV(static_cast<PrintChoice>(choice_), from_->text(), to_->text());
      QApplication::restoreOverrideCursor();
      accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  }

 private:
  TextPreviewWindow& preview_;
  QLineEdit* from_;
  QLineEdit* to_;
  int choice_ = 1;
};

}  // namespace

TextPreviewHost::~TextPreviewHost() {
  if (oWnd_) delete oWnd_.data();
}

bool TextPreviewHost::MPREVIEW(const std::string& cFile, const QString& cTitle) {
  auto records = RLOADTEXT(cFile);
  if (!records) {
    showAlert(
        alert,
        QStringLiteral("NO SE PUDO LEER EL ARCHIVO %1").arg(QString::fromLocal8Bit(cFile.c_str())));
    return false;
  }
  if (oWnd_) {
    oWnd_->close();
    delete oWnd_.data();
  }
  // A window of its own, not a child of the main window: the report dialog it is opened from
  // stays modal over the main window while the preview takes clicks. The host deletes it.
  oWnd_ = new TextPreviewWindow(*this, std::move(*records), cTitle, nullptr);
  if (mainWindow_) oWnd_->setWindowIcon(mainWindow_->windowIcon());
  oWnd_->showMaximized();
  return true;
}

TextPreviewWindow::TextPreviewWindow(TextPreviewHost& host, std::vector<std::string> records,
                                     const QString& cTitle, QWidget* parent)
    : QMainWindow(parent, Qt::Window), host_(host), records_(std::move(records)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(cTitle);
  if (parent) setWindowIcon(parent->windowIcon());
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  pal.setColor(QPalette::WindowText, Qt::black);
  setPalette(pal);

  auto* style = QApplication::style();
  auto* print = makeAction(this, QStringLiteral("&Imprimir"), QStringLiteral("Imprimir"),
                           style->standardIcon(QStyle::SP_DialogSaveButton));
  auto* exit =
      makeAction(this, QStringLiteral("&Salir"), QStringLiteral("Salir de la previsualización"),
                 style->standardIcon(QStyle::SP_DialogCloseButton));
  print->setObjectName(QStringLiteral("PRINTPAGE"));
  exit->setObjectName(QStringLiteral("REXIT"));
  connect(print, &QAction::triggered, this, &TextPreviewWindow::PRINTPAGE);
  connect(exit, &QAction::triggered, this, &QWidget::close);

  auto* fichero = menuBar()->addMenu(QStringLiteral("&Fichero"));
  fichero->addAction(print);
  fichero->addSeparator();
  fichero->addAction(exit);
  auto* pagina = menuBar()->addMenu(QStringLiteral("&Página"));
  auto* bar = addToolBar(QString());
  bar->setIconSize(QSize(33, 33));
  bar->setMovable(false);
  bar->setContextMenuPolicy(Qt::PreventContextMenu);
  for (const auto& s : kSteps) {
    auto* a = makeAction(this, QString::fromUtf8(s.text), QString::fromUtf8(s.message),
                         style->standardIcon(s.icon));
    connect(a, &QAction::triggered, this, s.slot);
    pagina->addAction(a);
    bar->addAction(a);
  }
  bar->addSeparator();
  bar->addAction(print);
  bar->addSeparator();
  bar->addAction(exit);
  oPage_ = new QLabel(QStringLiteral("Número de Página: 1"), bar);
  oPage_->setObjectName(QStringLiteral("oPage"));
  oPage_->setFont(QFont(QStringLiteral("Ms Sans Serif"), 12));
  oPage_->setMinimumWidth(160);
  bar->addWidget(oPage_);
  statusBar();

  oPagina_ = new QPlainTextEdit(this);
  oPagina_->setObjectName(QStringLiteral("oPagina"));
  oPagina_->setReadOnly(true);
  oPagina_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono(QStringLiteral("Courier New"), 12);
  mono.setStyleHint(QFont::Monospace);
  oPagina_->setFont(mono);
  setCentralWidget(oPagina_);

  aPags_ = RNUMPAGYREG(records_);
  showPage(1);
}

QString TextPreviewWindow::shownText() const {
  return oPagina_->toPlainText();
}

void TextPreviewWindow::showPage(int page) {
  const int pages = static_cast<int>(aPags_.size());
  sNPag_ = std::clamp(page, pages ? 1 : 0, pages);
  if (sNPag_ > 0) {
    const auto& p = aPags_[sNPag_ - 1];
    oPagina_->setPlainText(RLOADPAGE(records_, p.first, p.last));
  } else {
    oPagina_->clear();
  }
  oPage_->setText(pageLabel(sNPag_, pages));
}

void TextPreviewWindow::TOPPAGE() {
  showPage(1);
}
void TextPreviewWindow::PREVPAGE() {
  showPage(sNPag_ - 1);
}
void TextPreviewWindow::NEXTPAGE() {
  showPage(sNPag_ + 1);
}
void TextPreviewWindow::BOTTOMPAGE() {
  showPage(static_cast<int>(aPags_.size()));
}

void TextPreviewWindow::PRINTPAGE() {
  PrintDosDialog dialog(*this, static_cast<int>(aPags_.size()));
  dialog.exec();
}

bool TextPreviewWindow::PRINTPRV(PrintChoice choice, const QString& fromText,
                                 const QString& toText) {
  const auto range =
      printRange(aPags_, choice, sNPag_, fromText.toStdString(), toText.toStdString());
  if (!range) return false;
  TDosPrn printer(host_.port, host_.topMargin ? host_.topMargin() : 0);
  reprint(records_, range->first, range->second, printer);
  printer.End();
  if (printer.failed()) {
    showAlert(host_.alert, printer.failureText());
    return false;
  }
  return true;
}

}  // namespace qor::output

#pragma once
// MPREVIEW: the paged text preview of a text-printer file, a modeless window of its own from
// which the pages are printed again to the port LPT1. One preview exists at a time; its
// state (the page list APAGS, the window Pub:oWnd, the page shown Pub:sNPag) belongs to the
// TextPreviewHost that the session keeps.
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "output/alert.h"
#include "output/text_pages.h"

class QLabel;
class QPlainTextEdit;

namespace qor::output {

class TextPreviewWindow;

class TextPreviewHost {
 public:
  // `mainWindow` (ZKPRI) lends its icon and owns the preview window.
  explicit TextPreviewHost(QWidget* mainWindow = nullptr) : mainWindow_(mainWindow) {}
  ~TextPreviewHost();

  // Opens the preview on `cFile` and returns at once: the caller may erase the file then.
  // An open preview is closed first. False (with an alert) when the file cannot be read.
  bool MPREVIEW(const std::string& cFile, const QString& cTitle);

  TextPreviewWindow* oWnd() const { return oWnd_; }

  Alert alert;                                        // failed prints and unreadable files
  std::function<int()> topMargin = [] { return 0; };  // Pub:TdosTopMar at reprint time
  std::string port = "lpt1";                          // where the reprint goes

 private:
  QWidget* mainWindow_;
  QPointer<TextPreviewWindow> oWnd_;
};

class TextPreviewWindow : public QMainWindow {
  Q_OBJECT
 public:
  TextPreviewWindow(TextPreviewHost& host, std::vector<std::string> records, const QString& cTitle,
                    QWidget* parent);

  const std::vector<PageEntry>& APAGS() const { return aPags_; }
  int sNPag() const { return sNPag_; }
  QString shownText() const;

 public slots:
  void TOPPAGE();
  void PREVPAGE();
  void NEXTPAGE();
  void BOTTOMPAGE();
  void PRINTPAGE();  // the dialog PRINTDOS, modal
  // PRINTPRV without the dialog: what "Aceptar" does. True when the print went out.
  bool PRINTPRV(PrintChoice choice, const QString& fromText, const QString& toText);

 private:
  void showPage(int page);

  TextPreviewHost& host_;
  std::vector<std::string> records_;
  std::vector<PageEntry> aPags_;
  int sNPag_ = 0;
  QLabel* oPage_ = nullptr;
  QPlainTextEdit* oPagina_ = nullptr;
};

}  // namespace qor::output

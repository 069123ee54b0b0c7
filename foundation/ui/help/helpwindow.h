// The program's help: HTML pages, one per help context ("<context>.html")
// and a contents page ("index.html"), in the "help" folder beside the
// program or, when that has none, in the System folder. They are shown in
// one help window of the program's own.
#pragma once

#include <QMainWindow>
#include <QString>
#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

class QTextBrowser;
class QToolButton;

// The context that stands for the contents page.
constexpr Integer kHelpContents = 0;

// Where the pages are looked for, in order: "help/" in the program's folder
// (ProgramDir; empty: the running program's), the installed
// "share/vorna-kq/help/" beside the program's bin folder, then "help/" in
// the System folder.
std::vector<std::string> HelpFolders(const std::string& ProgramDir = {});
// The first of them that holds the contents page (with a trailing "/");
// empty when none does.
std::string HelpFolder(const std::string& ProgramDir = {});
// The page file of a context in Folder: "index.html" for the contents (and
// any context below 1), "<context>.html" otherwise.
std::string HelpPageName(Integer Context);

// Opens the help window at Context's page (Context below 1: the contents).
// A missing page says so in an error box and opens nothing; false then.
bool ShowHelp(Integer Context);
inline bool ShowHelpContents() { return ShowHelp(kHelpContents); }

// The help context a window gives its controls: the "helpContext" (or
// "HelpContext") property of W or of the nearest parent that has one; 0
// (the contents) when none.
Integer HelpContextOf(const QWidget* W);
// Opens the help at HelpContextOf(W).
bool ShowHelpFor(const QWidget* W);

// F1 anywhere in the program opens the help of the window (or the page of
// a window) that has the focus. Installed once on the application.
void InstallHelpKey();

// The window that shows the pages: "HelpWindow", its page view "HelpBrowser"
// and the buttons "btnContents", "btnBack" and "btnForward".
class THelpWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit THelpWindow(QWidget* Parent = nullptr);
  // Shows the page file; false (and nothing changes) when it cannot be read.
  bool OpenPage(const std::string& Folder, Integer Context);
  // The context whose page was opened last (links followed inside the
  // pages change it too); -1 before any.
  Integer Context() const { return FContext; }
  QTextBrowser* Browser() const { return FBrowser; }

 protected:
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  void SourceChanged(const QUrl& Url);
  QTextBrowser* FBrowser;
  QToolButton* btnContents;
  QToolButton* btnBack;
  QToolButton* btnForward;
  std::string FFolder;
  Integer FContext = -1;
};

// The help window once ShowHelp has opened it (null before, and after the
// window it belonged to was closed and freed).
THelpWindow* CurrentHelpWindow();

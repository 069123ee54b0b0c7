/*
 * Finds the help pages on disk and shows them in one reused window. An F1 press caught by the
 * application-wide filter goes through ShowHelpFor, which asks HelpContextOf for the nearest
 * context up the parent chain, to ShowHelp. That picks the folder, checks that the page exists,
 * creates or re-parents the window and has OpenPage load the file. Links followed inside the pages
 * come back through SourceChanged, which keeps the stored context and the title in step.
 * InstallHelpKey takes effect only once the application object exists.
 */
#include "foundation/ui/help/helpwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"

namespace {

// The window deletes itself when closed and also dies with a dialog that owns it. The guarded
// pointer turns null in both cases, and the next ShowHelp builds a new window.
QPointer<THelpWindow> TheHelpWindow;

bool PageExists(const std::string& Folder, Integer Context) {
  return QFile::exists(QString::fromStdString(Folder + HelpPageName(Context)));
}

// The context a page file stands for: "1061.html" is 1061, "index.html" the
// contents; -1 for any other file.
Integer ContextOfPage(const QString& FileName) {
  if (FileName == QLatin1String("index.html")) return kHelpContents;
  if (!FileName.endsWith(QLatin1String(".html"))) return -1;
  bool Ok = false;
  // Removing five characters strips ".html". "notes.html" fails the conversion and "0.html" fails
  // the range test, so both give -1.
  const Integer N = FileName.chopped(5).toInt(&Ok);
  return Ok && N > 0 ? N : -1;
}

QToolButton* ToolButton(QWidget* Parent, const char* Name, const QString& Text) {
  auto* B = new QToolButton(Parent);
  B->setObjectName(Name);
  B->setText(Text);
  B->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return B;
}

}  // namespace

// Lists candidates without checking that they exist. For "/opt/kq/bin" the first two are
// "/opt/kq/bin/help/" and "/opt/kq/share/vorna-kq/help/". Each ends in a slash because page names
// are appended directly.
std::vector<std::string> HelpFolders(const std::string& ProgramDir) {
  std::vector<std::string> Folders;
  const QString Program = ProgramDir.empty() ? QCoreApplication::applicationDirPath()
                                             : QDir::cleanPath(QString::fromStdString(ProgramDir));
  if (!Program.isEmpty()) {
    Folders.push_back(Program.toStdString() + "/help/");
    // An installed program lies in bin/, its read-only files in share/.
    Folders.push_back(QDir::cleanPath(Program + QStringLiteral("/../share/vorna-kq/help")).toStdString() + "/");
  }
  // SystemDir is joined without a separator, so it has to end in one itself.
  if (!SystemDir.empty()) Folders.push_back(SystemDir + "help/");
  return Folders;
}

// The contents page decides: a folder that holds topic pages but no "index.html" is passed over.
std::string HelpFolder(const std::string& ProgramDir) {
  for (const std::string& Folder : HelpFolders(ProgramDir))
    if (PageExists(Folder, kHelpContents)) return Folder;
  return {};
}

std::string HelpPageName(Integer Context) {
  return Context < 1 ? std::string("index.html") : std::to_string(Context) + ".html";
}

THelpWindow::THelpWindow(QWidget* Parent) : QMainWindow(Parent, Qt::Window) {
  setObjectName("HelpWindow");
  setWindowTitle(QStringLiteral("Vorna KQ Help"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* Central = new QWidget(this);
  auto* Layout = new QVBoxLayout(Central);
  Layout->setContentsMargins(4, 4, 4, 4);
  auto* Row = new QHBoxLayout;
  btnContents = ToolButton(Central, "btnContents", QStringLiteral("&Contents"));
  btnBack = ToolButton(Central, "btnBack", QStringLiteral("&Back"));
  btnForward = ToolButton(Central, "btnForward", QStringLiteral("&Forward"));
  for (QToolButton* B : {btnContents, btnBack, btnForward}) Row->addWidget(B);
  Row->addStretch(1);
  Layout->addLayout(Row);
  FBrowser = new QTextBrowser(Central);
  FBrowser->setObjectName("HelpBrowser");
  // Links between pages are followed inside the browser, while web links are not handed to the
  // desktop's browser.
  FBrowser->setOpenExternalLinks(false);
  FBrowser->setOpenLinks(true);
  Layout->addWidget(FBrowser, 1);
  setCentralWidget(Central);
  resize(640, 520);
  // Both start disabled because there is no history yet; the availability signals connected below
  // switch them from then on.
  btnBack->setEnabled(false);
  btnForward->setEnabled(false);
  connect(btnContents, &QToolButton::clicked, this, [this] { OpenPage(FFolder, kHelpContents); });
  connect(btnBack, &QToolButton::clicked, FBrowser, &QTextBrowser::backward);
  connect(btnForward, &QToolButton::clicked, FBrowser, &QTextBrowser::forward);
  connect(FBrowser, &QTextBrowser::backwardAvailable, btnBack, &QToolButton::setEnabled);
  connect(FBrowser, &QTextBrowser::forwardAvailable, btnForward, &QToolButton::setEnabled);
  connect(FBrowser, &QTextBrowser::sourceChanged, this, &THelpWindow::SourceChanged);
}

// Both checks come before any change, so a failed call leaves the current page, folder and context
// alone. This also covers the Contents button before a first page, when FFolder is still empty.
bool THelpWindow::OpenPage(const std::string& Folder, Integer Context) {
  if (Folder.empty() || !PageExists(Folder, Context)) return false;
  FFolder = Folder;
  FBrowser->setSearchPaths({QString::fromStdString(Folder)});
  FBrowser->setSource(QUrl::fromLocalFile(QString::fromStdString(Folder + HelpPageName(Context))));
  // Set after setSource, whose sourceChanged signal has run SourceChanged by then. Any context
  // below 1 is stored as kHelpContents, matching the page HelpPageName chose for it.
  FContext = Context < 1 ? kHelpContents : Context;
  return true;
}

void THelpWindow::SourceChanged(const QUrl& Url) {
  // A link inside the pages leads to another topic; anything else (an
  // anchor in the same page) keeps the context.
  const Integer C = ContextOfPage(Url.fileName());
  // Zero counts as a hit because "index.html" maps to kHelpContents; only -1 leaves FContext as it
  // was.
  if (C >= 0) FContext = C;
  const QString Title = FBrowser->documentTitle();
  setWindowTitle(Title.isEmpty() ? QStringLiteral("Vorna KQ Help") : QStringLiteral("Vorna KQ Help - ") + Title);
}

void THelpWindow::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  if (Event->modifiers() & Qt::AltModifier) {
    if (Event->key() == Qt::Key_Left) return FBrowser->backward();
    if (Event->key() == Qt::Key_Right) return FBrowser->forward();
  }
  QMainWindow::keyPressEvent(Event);
}

bool ShowHelp(Integer Context) {
  const std::string Folder = HelpFolder();
  if (Folder.empty() || !PageExists(Folder, Context)) {
    const std::vector<std::string> Searched = HelpFolders();
    // The message names the folder that was chosen, or the first one searched when none has a
    // contents page, or plain "help/" when there was nothing to search.
    const std::string Where = !Folder.empty() ? Folder : Searched.empty() ? std::string("help/") : Searched.front();
    ShowErrorMessage("Help page \"" + Where + HelpPageName(Context) + "\" not found .");
    return false;
  }
  // A modal dialog blocks every other window: the help it asks for then
  // opens as a window of its own, so that it can be read and scrolled.
  QWidget* Modal = QApplication::activeModalWidget();
  // An existing window moves under the current modal dialog, or back to no parent when there is
  // none. setParent leaves it hidden, so the show() below is needed in this case too.
  if (TheHelpWindow && TheHelpWindow->parentWidget() != Modal) {
    TheHelpWindow->hide();
    TheHelpWindow->setParent(Modal, Qt::Window);
  }
  if (!TheHelpWindow) TheHelpWindow = new THelpWindow(Modal);
  TheHelpWindow->OpenPage(Folder, Context);
  TheHelpWindow->show();
  TheHelpWindow->raise();
  TheHelpWindow->activateWindow();
  return true;
}

// Both spellings are tried on a widget before moving to its parent. The first property found ends
// the walk even if its value is 0 or not a number, which then means the contents.
Integer HelpContextOf(const QWidget* W) {
  for (; W; W = W->parentWidget()) {
    for (const char* Name : {"helpContext", "HelpContext"}) {
      const QVariant V = W->property(Name);
      if (V.isValid()) return V.toInt();
    }
  }
  return kHelpContents;
}

bool ShowHelpFor(const QWidget* W) { return ShowHelp(HelpContextOf(W)); }

namespace {

class THelpKeyFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* Target, QEvent* Event) override {
    if (Event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(Event)->key() != Qt::Key_F1 ||
        static_cast<QKeyEvent*>(Event)->modifiers() != Qt::NoModifier)
      return false;
    // The key reaches the focus widget and then its parents: answer once,
    // for the widget it reached first.
    QWidget* W = qobject_cast<QWidget*>(Target);
    // An application-wide filter also sees keys sent to objects that are not widgets, such as the
    // native window object; the focus widget stands in for those.
    if (!W) W = QApplication::focusWidget();
    // F1 inside the help window itself is passed on, so it does not replace the page being read.
    if (!W || qobject_cast<THelpWindow*>(W->window())) return false;
    ShowHelpFor(W);
    return true;
  }
};

}  // namespace

// Without an application object nothing is recorded, so a later call can still install the filter.
// Once installed it belongs to the application, and further calls do nothing.
void InstallHelpKey() {
  static THelpKeyFilter* Filter = nullptr;
  if (Filter || !qApp) return;
  Filter = new THelpKeyFilter(qApp);
  qApp->installEventFilter(Filter);
}

THelpWindow* CurrentHelpWindow() { return TheHelpWindow.data(); }

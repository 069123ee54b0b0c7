/*
 * Gives the song dialogs their common buttons and routes their modal runs, information boxes and
 * file choices through replaceable functions. A dialog derives from TSongDialog, builds its body
 * and ends it with AddButtons; callers then run it through ExecSongDialog instead of exec, so that
 * an installed hook sees it first. The hook and the file question live in function-local statics,
 * empty until a setter fills them.
 */
#include "studio/ui/songdialogs/songdialog.h"
#include "foundation/base/hookregistry.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFileDialog>
#include <QPushButton>

#include "foundation/ui/qnforms.h"
#include "studio/projects/projecthooks.h"
#include "foundation/ui/help/helpwindow.h"

namespace {

// Being local to the function, the object is constructed on the first call, so it is ready even
// for code that runs during static initialisation.
TSongDialogHook& Hook() {
  static TSongDialogHook H;
  return H;
}

TSongFileQuestion& FileQuestion() {
  static TSongFileQuestion Q;
  return Q;
}

}  // namespace

std::function<void(Integer Context)> SongDialogHelpHandler = [](Integer Context) { ShowHelp(Context); };

TSongDialog::TSongDialog(const char* Name, const QString& Caption, Integer HelpContext, QWidget* Parent)
    : QDialog(Parent), FHelpContext(HelpContext) {
  setObjectName(Name);
  setWindowTitle(Caption);
  setProperty("helpContext", HelpContext);
  btnOk = new QPushButton(QStringLiteral("&Ok"), this);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  btnCancel->setObjectName("btnCancel");
  btnHelp = new QPushButton(QStringLiteral("&Help"), this);
  btnHelp->setObjectName("btnHelp");
  // The lambda calls the virtual OkClick, so a derived dialog's override runs and may keep the
  // dialog open. Cancel goes to reject directly.
  connect(btnOk, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this, [this] {
    // The handler is looked up at each click, so replacing it also affects dialogs that are
    // already open.
    if (SongDialogHelpHandler) SongDialogHelpHandler(FHelpContext);
  });
}

// The constructor only creates the buttons; this gives them their place. The stretch in front
// pushes them to the right edge.
void TSongDialog::AddButtons(QBoxLayout* Body) {
  auto* Row = new QHBoxLayout;
  Row->addStretch(1);
  Row->addWidget(btnOk);
  Row->addWidget(btnCancel);
  Row->addWidget(btnHelp);
  Body->addLayout(Row);
}

void SetSongDialogHook(TSongDialogHook H) { Hook() = std::move(H); }
VORNA_REGISTER_HOOK("SetSongDialogHook", Answer, Hook());

// The hook runs before exec, when the dialog is built but its modal loop has not begun; whatever
// must act inside the loop has to be queued from there.
int ExecSongDialog(QDialog* Dialog) {
  if (Hook()) Hook()(Dialog);
  return Dialog->exec();
}

void SongDialogInformation(const std::string& Text) {
  if (ProjectDialogs().ShowInfo) ProjectDialogs().ShowInfo(Text);
}

void SetSongFileQuestion(TSongFileQuestion Q) { FileQuestion() = std::move(Q); }

// An installed question replaces the native dialog completely and gets all four arguments.
// Otherwise Proposed is used only for saving; the open dialog starts without a suggested path.
// Cancelling gives a null QString, which becomes the empty result.
std::string AskSongFile(bool Save, const std::string& Title, const std::string& Filter, const std::string& Proposed) {
  if (FileQuestion()) return FileQuestion()(Save, Title, Filter, Proposed);
  QWidget* Parent = QApplication::activeWindow();
  QString Path = Save ? QFileDialog::getSaveFileName(Parent, AnsiToQString(Title), AnsiToQString(Proposed),
                                                     AnsiToQString(Filter))
                      : QFileDialog::getOpenFileName(Parent, AnsiToQString(Title), QString(), AnsiToQString(Filter));
  return QStringToAnsi(Path);
}

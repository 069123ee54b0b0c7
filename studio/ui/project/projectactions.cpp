// The project window's commands with logic of their own (the command table
// in projectcommands.cpp names them) and its information boxes.
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QToolButton>

#include "foundation/base/hookregistry.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/project/projectwindow.h"

namespace {
// Empty until SetInformationHandler fills it. While it is set, ShowInformation hands it the text
// and opens no message box, so nothing waits for a click.
TInformationHandler InformationHandler;
}  // namespace

void ShowInformation(QWidget* Parent, const QString& Text) {
  if (InformationHandler) {
    InformationHandler(Text.toStdString());
    return;
  }
  QMessageBox::information(Parent, QApplication::applicationName(), Text);
}

void SetInformationHandler(TInformationHandler Handler) { InformationHandler = std::move(Handler); }
VORNA_REGISTER_HOOK("SetInformationHandler", Answer, InformationHandler);

// An unknown name is ignored. The text goes into the same property that AddAction fills from the
// table, so it replaces the table's reason.
void TAForm_Main::SetDisabledReason(const char* Name, const char* Reason) {
  if (QAction* A = Action(Name)) A->setProperty("disabledReason", QString::fromLatin1(Reason));
}

// ---- Commands with logic of their own -----------------------------------------

void TAForm_Main::ForwardOrDo(Integer Message, const std::function<void()>& Own) {
  // The screen's active form: a window of its own (a designer window) when
  // one is active, else this window's active MDI child.
  QWidget* Target = QApplication::activeWindow();
  if (!Target || Target == this) Target = ActiveMDIChild();
  if (Target) {
    // The event can live on the stack because sendEvent delivers it before returning, so Result is
    // readable at once. Only 1 counts as handled; with another value, or with no target, Own runs.
    TFormCommandEvent E(Message);
    QCoreApplication::sendEvent(Target, &E);
    if (E.Result == 1) return;
  }
  Own();
}

void TAForm_Main::ShowFirstTrackEditor() {
  for (Integer I = 0; I < MDIChildCountOwned(); ++I) {
    TVornaForm* C = MDIChildOwnedAt(I);
    if (C && C->inherits("TAForm_TrackEditor")) {
      C->show();
      return;
    }
  }
  RunCommand("actNewTrackEditor");
}

void TAForm_Main::ResetAudioMidi() {
  if (!FTransport || !FSequencer) return;
  FTransport->Stop();
  RestartAudioInput();
  FSequencer->Tracks()->ResolveCards();
  FTransport->SendControllerToAll(120);  // All Sound Off
  FTransport->SendControllerToAll(121);  // Reset All Controllers
}

void TAForm_Main::ToggleAudioIn() {
  if (!FSequencer) return;
  if (FHost->AudioInputAvailable()) {
    Byte& On = FSequencer->ProjSettings().Hidden88;
    bool WasOn = On != 0;
    // The flag is nonzero during both calls: input is stopped before it is cleared, and started
    // after it is set.
    if (WasOn) StopAudioInput();
    On = WasOn ? 0 : 1;
    if (!WasOn) StartAudioInput();
  } else {
    ShowInformation(this, "No Audio-Input ports active , go to Zedor Adirid configuration and enable ...");
  }
  UpdateTransportState();
}

void TAForm_Main::ToggleLoop() {
  if (!FSequencer) return;
  // The button decides the new state. A click on the checkable action has already flipped the
  // action's own mark, so the last line sets it to the same value as the button and the song.
  bool On = !btnLoopOn->isChecked();
  btnLoopOn->setChecked(On);
  if (On && FSequencer->LoopStart() > FSequencer->PlayPositionTick() && FTransport)
    FTransport->SendControllerToAll(120);
  FSequencer->SetLoopOn(On);
  Action("actLoop")->setChecked(On);
}

void TAForm_Main::ShowKeyboard() {
  if (FKeyboardForm) {
    FKeyboardForm->show();
    return;
  }
  if (FSequencer) FSequencer->Tracks()->ResolveCards();
  RunCommand("actKeyboard");
  // The keyboard window, once the command made it, is the newest child of
  // this window named "AForm_Keyboard".
  if (QWidget* K = findChild<QWidget*>("AForm_Keyboard")) {
    // The window is remembered, so the next call shows it again instead of running the command a
    // second time.
    FKeyboardForm = K;
    FKeyboardShown = true;
  }
}

void TAForm_Main::WindowMinimizeAll() {
  for (Integer I = MDIChildCountOwned() - 1; I >= 0; --I)
    if (TVornaForm* C = MDIChildOwnedAt(I))
      if (auto* Sub = qobject_cast<QMdiSubWindow*>(C->parentWidget())) Sub->showMinimized();
}

void TAForm_Main::TileMDI(bool Vertical) {
  if (!FMdiArea) return;
  QList<QMdiSubWindow*> Subs;
  // Hidden and minimized windows are left out of the count too, so they leave no empty cells.
  for (QMdiSubWindow* S : FMdiArea->subWindowList())
    if (S->isVisible() && !S->isMinimized()) Subs << S;
  if (Subs.isEmpty()) return;
  QRect R = FMdiArea->viewport()->rect();
  int N = Subs.size();
  for (int I = 0; I < N; ++I) {
    // Multiplying before dividing keeps the cells spread over the area: at width 101 with three
    // windows the left edges are 0, 33 and 67, each cell 33 wide.
    QRect Cell = Vertical ? QRect(R.left() + I * R.width() / N, R.top(), R.width() / N, R.height())
                          : QRect(R.left(), R.top() + I * R.height() / N, R.width(), R.height() / N);
    Subs[I]->showNormal();
    Subs[I]->setGeometry(Cell);
  }
}

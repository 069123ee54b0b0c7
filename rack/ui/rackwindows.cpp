/*
 * Ties one rack to its Qt windows. A TRackWindows registers with its rack as window host and panel
 * view, then turns the rack's calls into creating, refreshing or deleting windows. A map keyed by
 * rack owns these objects, so erasing an entry runs the destructor, which detaches. The windows
 * are held in QPointers that turn null when a window is deleted elsewhere, so handlers test them
 * before use. Panel updates look the panel up through the rack window and are skipped while there
 * is none. Detaching calls into the rack, so it has to happen while the rack still exists.
 */
#include "rack/ui/rackwindows.h"

#include "rack/ui/monitorwindows.h"

#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <map>
#include <memory>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/ui/qnforms.h"
#include "rack/ui/cardwindow.h"
#include "rack/ui/cpuusage.h"
#include "rack/ui/rackdialogs.h"
#include "rack/ui/rackwindow.h"
#include "rack/ui/tonecellpanel.h"
#include "rack/vst/vsthostcard.h"
#include "engine/ui/oscilloscope.h"
#include "engine/ui/streamtodisk.h"

namespace {

std::map<TSynth*, std::unique_ptr<TRackWindows>>& Registry() {
  static std::map<TSynth*, std::unique_ptr<TRackWindows>> R;
  return R;
}

bool ConfigFileDialog(bool Save, const std::string& Title, const std::string& StartFolder,
                      std::string& FileName) {
  const QString Filter = QStringLiteral("Synth configuration files (*.tcf)");
  const QString Name =
      Save ? QFileDialog::getSaveFileName(nullptr, AnsiToQString(Title), AnsiToQString(StartFolder), Filter)
           : QFileDialog::getOpenFileName(nullptr, AnsiToQString(Title), AnsiToQString(StartFolder), Filter);
  // Cancelling the chooser gives an empty name; FileName then keeps what the caller had in it.
  if (Name.isEmpty()) return false;
  FileName = QStringToAnsi(Name);
  return true;
}

}  // namespace

void InstallRackFileDialogs() {
  if (!SynthConfigDialogProc()) SetSynthConfigDialogProc(&ConfigFileDialog);
}

TRackWindows::TRackWindows(TSynth* Rack, TSequencer* Song, QWidget* Owner)
    : FRack(Rack), FSong(Song), FOwner(Owner) {
  InstallRackFileDialogs();
  FRack->SetWindowHost(this);
  FRack->SetPanelView(this);
  // Comes after the hooks are set. The card window is made at once but not shown, while the rack
  // window waits for the first ShowRackWindow.
  OpenCardWindow(Rack);
}

TRackWindows::~TRackWindows() { Detach(); }

void TRackWindows::Detach() {
  // Detach can run twice: RackDestroying calls it, and the destructor calls it again when the
  // registry entry is erased. The null FRack makes the second call return at once.
  if (!FRack) return;
  CloseRackMonitors(FRack);
  CloseCPUUsage(FRack);
  CloseRackWindow(FRack);
  if (FCardWindow) {
    FCardWindow->FreeResources();
    delete FCardWindow.data();
  }
  // The panel view is cleared only while it is still this object, so a view set by someone else
  // stays in place.
  if (FRack->PanelView() == this) FRack->SetPanelView(nullptr);
  FRack->SetWindowHost(nullptr);
  FRack = nullptr;
}

bool TRackWindows::StreamToDiskCloseQuery() { return !FRack || RackStreamCanChange(FRack); }

void TRackWindows::ShowMonitor(TSynth* Rack, Integer Slot, const std::string& CardName, Integer Port) {
  QWidget* Owner = FRackWindow ? static_cast<QWidget*>(FRackWindow.data()) : FOwner.data();
  if (Slot == 0)
    ShowRackOscilloscope(Rack, Owner, CardName, Port);
  else
    ShowRackStreamToDisk(Rack, FSong, Owner, CardName, Port);
}

void TRackWindows::CloseMonitor(TSynth* Rack, Integer Slot) { CloseRackMonitor(Rack, Slot); }

bool TRackWindows::MonitorStreaming(TSynth* Rack) {
  TAForm_StreamToDisk* W = RackStreamToDisk(Rack);
  return W && W->Streaming();
}

void TRackWindows::RefreshScope(TSynth* Rack) {
  if (TfrmOscilloscope1* W = RackOscilloscope(Rack)) W->update();
}

void TRackWindows::ShowInformation(const std::string& Text) { ShowInfoMessage(Text); }

void TRackWindows::RackDestroying(TSynth* Rack) {
  Detach();
  // The host goes with its rack; nothing of it is touched after this.
  RemoveRackWindows(Rack);
}

TToneCellPanel* TRackWindows::PanelOf(TToneCell* Card) const {
  return FRackWindow ? FRackWindow->PanelOf(Card) : nullptr;
}

void TRackWindows::ShowRackWindow(TSynth*) {
  if (!FRackWindow) {
    auto* Owner = qobject_cast<TVornaForm*>(FOwner.data());
    if (!Owner || !Owner->MDIClient()) {
      ShowErrorMessage("Cannot create form. No MDI forms are currently active");
      return;
    }
    auto* W = new TAForm_Synth(FRack, Owner);
    W->SetRack(FRack);
    if (FSong) W->SetSequencer(FSong);
    // Hands over the card window made earlier. OpenCardWindow covers the opposite order, so
    // whichever window is made second links the two.
    W->SetCardWindow(FCardWindow);
    FRackWindow = W;
    W->InitView();
  }
  FRackWindow->show();
  FRackWindow->raise();
  FRackWindow->activateWindow();
}

void TRackWindows::CloseRackWindow(TSynth*) {
  if (!FRackWindow) return;
  TAForm_Synth* W = FRackWindow;
  // Cleared before the delete, so a call that comes back here while the form's destructor runs
  // finds no rack window instead of a half-destroyed one.
  FRackWindow = nullptr;
  // Its MDI frame goes with it.
  delete W;
}

void TRackWindows::OpenCardWindow(TSynth*) {
  if (!FCardWindow) {
    auto* W = new TAForm_ToneCell(FOwner.data());
    // The flags are passed along because QWidget::setParent with only a parent clears the window
    // type, and the form would then be embedded in the owner instead of floating as a tool window.
    W->setParent(FOwner.data(), W->windowFlags() | Qt::Window | Qt::Tool);
    W->SetRack(FRack);
    if (FSong) W->SetSequencer(FSong);
    W->SetFirstSizing(true);
    FCardWindow = W;
    if (FRackWindow) FRackWindow->SetCardWindow(W);
  }
}

void TRackWindows::CloseCardWindow(TSynth*) {
  if (!FCardWindow) return;
  // The cards may go now: the window lets its card go and keeps itself.
  FCardWindow->StopRecording();
  FCardWindow->SetCurrentPanel(nullptr);
  FCardWindow->SetCardRef(nullptr);
  FCardWindow->SetCard();
}

void TRackWindows::ShowCPUUsage(TSynth*) {
  if (!FCPUWindow) {
    auto* W = new TAForm_CPUUsage(FRack, FOwner.data());
    W->setParent(FOwner.data(), W->windowFlags());
    FCPUWindow = W;
    W->Setup();
  }
  FCPUWindow->show();
  FCPUWindow->raise();
}

void TRackWindows::CloseCPUUsage(TSynth*) {
  // No reset is needed: the QPointer turns null by itself when the window is deleted.
  if (FCPUWindow) delete FCPUWindow.data();
}

void TRackWindows::RepaintPanel(TToneCell* Card) {
  if (TToneCellPanel* P = PanelOf(Card)) P->update();
}

void TRackWindows::CardReloaded(TToneCell* Card) {
  if (TToneCellPanel* P = PanelOf(Card)) P->CardReloaded();
}

void TRackWindows::BankReloaded(TToneCell* Card) {
  if (TToneCellPanel* P = PanelOf(Card)) P->BankReloaded();
}

void TRackWindows::ParameterSetByController(TToneCell* Card, Integer Index) {
  if (TToneCellPanel* P = PanelOf(Card)) P->ParameterSetByController(Index);
}

void TRackWindows::LinksChanged(TToneCell* Card) {
  if (TToneCellPanel* P = PanelOf(Card)) P->LinksChanged();
}

void TRackWindows::RefreshValues(TToneCell* Card) {
  // The render only counts a plug-in's invalid blocks; this thread says so.
  if (auto* V = dynamic_cast<InstrVSTMaster1::TToneCellInstrument*>(Card))
    if (const std::string M = V->TakeNonFiniteMessage(); !M.empty()) ShowErrorMessage(M);
  if (TToneCellPanel* P = PanelOf(Card)) P->Refresh();
}

void TRackWindows::RefreshLevels(TToneCell* Card) {
  if (TToneCellPanel* P = PanelOf(Card)) P->update();
}

void TRackWindows::RefreshCardWindow() {
  if (FCardWindow) FCardWindow->PeriodicUpdate();
}

void TRackWindows::RecordingDone() {
  if (FCardWindow) FCardWindow->StopRecording();
}

void TRackWindows::ConfigApplied() {
  // Runs before the lookup below, so the master's panel is searched for among the panels as they
  // stand after the sync.
  if (FRackWindow) FRackWindow->SyncPanels();
  if (!FCardWindow) return;
  TToneCellMaster* M = FRack->MasterCard();
  FCardWindow->SetCurrentPanel(M ? PanelOf(M) : nullptr);
  FCardWindow->SetCardRef(M);
  FCardWindow->SetCard();
}

void TRackWindows::CardAdded(TToneCellSlot* Slot) {
  if (FRackWindow) FRackWindow->CreatePanel(Slot);
}

void TRackWindows::CardRemoving(TToneCellSlot* Slot) {
  TToneCell* Card = CardOf(Slot->Card);
  // An empty slot has no card, and a window showing another card is left alone. Otherwise
  // recording ends first, while the window still refers to the card.
  if (FCardWindow && Card && FCardWindow->CardRef() == Card) {
    FCardWindow->StopRecording();
    FCardWindow->SetCurrentPanel(nullptr);
    FCardWindow->SetCardRef(nullptr);
    FCardWindow->SetCard();
  }
  if (FRackWindow) FRackWindow->FreePanel(Slot);
  else Slot->Panel = nullptr;
}

TRackWindows* InstallRackWindows(TSynth* Rack, TSequencer* Song, QWidget* Owner) {
  if (!Rack) return nullptr;
  // The old host has to go before the new one is built. Its Detach sets the rack's window host to
  // null, so destroying it afterwards would wipe out the hook the new host had just installed.
  RemoveRackWindows(Rack);
  auto W = std::make_unique<TRackWindows>(Rack, Song, Owner);
  TRackWindows* R = W.get();
  Registry()[Rack] = std::move(W);
  return R;
}

TRackWindows* RackWindowsOf(TSynth* Rack) {
  auto It = Registry().find(Rack);
  return It == Registry().end() ? nullptr : It->second.get();
}

void RemoveRackWindows(TSynth* Rack) { Registry().erase(Rack); }

TAForm_Synth* ShowRackWindowFor(TSynth* Rack, TSequencer* Song, QWidget* Owner) {
  TRackWindows* W = RackWindowsOf(Rack);
  if (!W) W = InstallRackWindows(Rack, Song, Owner);
  // A null Rack ends here, since InstallRackWindows returns null for it. Song and Owner count only
  // when windows are installed; a rack that has its windows keeps the ones it was given. The
  // result is null when the rack window could not be made.
  if (!W) return nullptr;
  Rack->ShowRackWindow();
  return W->RackWindow();
}

// The rack's windows for one rack: the rack window, the card window and the
// CPU usage window, and the rack's view of its card panels. The project
// window reaches the rack window through this.
//
//   InstallRackWindows(Rack, Song, ProjectWindow);   // once, after the rack
//   Rack->ShowRackWindow();                          // "Synth" command
//   RemoveRackWindows(Rack);                         // before the rack goes
//
// ShowRackWindowFor does the first two in one call.
#pragma once

#include <QPointer>

#include "rack/rack/synth.h"
#include "rack/ui/cardwindow.h"
#include "rack/ui/cpuusage.h"
#include "rack/ui/rackwindow.h"

class QWidget;
class TSequencer;
class TVornaForm;

// The rack's file choosers (synth configuration files), unless a test set
// its own; the first rack window installs them too.
void InstallRackFileDialogs();

class TRackWindows : public TSynthWindowHost, public TSynthPanelView {
 public:
  TRackWindows(TSynth* Rack, TSequencer* Song, QWidget* Owner);
  ~TRackWindows() override;
  // Closes every window and gives the rack its hooks back.
  void Detach();

  TAForm_Synth* RackWindow() const { return FRackWindow; }
  TAForm_ToneCell* CardWindow() const { return FCardWindow; }
  TAForm_CPUUsage* CPUWindow() const { return FCPUWindow; }
  TSequencer* Song() const { return FSong; }
  // The project window the rack's windows live in; null without one.
  QWidget* Owner() const { return FOwner.data(); }

  // TSynthWindowHost.
  void ShowRackWindow(TSynth* Rack) override;
  void CloseRackWindow(TSynth* Rack) override;
  void OpenCardWindow(TSynth* Rack) override;
  void CloseCardWindow(TSynth* Rack) override;
  void ShowCPUUsage(TSynth* Rack) override;
  void CloseCPUUsage(TSynth* Rack) override;
  bool StreamToDiskCloseQuery() override;
  void ShowMonitor(TSynth* Rack, Integer Slot, const std::string& CardName, Integer Port) override;
  void CloseMonitor(TSynth* Rack, Integer Slot) override;
  bool MonitorStreaming(TSynth* Rack) override;
  void RefreshScope(TSynth* Rack) override;
  void ShowInformation(const std::string& Text) override;
  void RackDestroying(TSynth* Rack) override;

  // TSynthPanelView.
  void RepaintPanel(TToneCell* Card) override;
  void CardReloaded(TToneCell* Card) override;
  void BankReloaded(TToneCell* Card) override;
  void ParameterSetByController(TToneCell* Card, Integer Index) override;
  void LinksChanged(TToneCell* Card) override;
  void RefreshValues(TToneCell* Card) override;
  void RefreshLevels(TToneCell* Card) override;
  void RefreshCardWindow() override;
  void RecordingDone() override;
  void ConfigApplied() override;
  void CardAdded(TToneCellSlot* Slot) override;
  void CardRemoving(TToneCellSlot* Slot) override;

 private:
  class TToneCellPanel* PanelOf(TToneCell* Card) const;

  TSynth* FRack;
  TSequencer* FSong;
  QPointer<QWidget> FOwner;
  QPointer<TAForm_Synth> FRackWindow;
  QPointer<TAForm_ToneCell> FCardWindow;
  QPointer<TAForm_CPUUsage> FCPUWindow;
};

// Gives the rack its windows (replacing any it had). Song may be nullptr
// (no track writing then); Owner is the project window, an MDI frame: the
// rack window is its MDI child ([WINDOW] MDISynth on) or a window of its
// own. Without an MDI frame the rack window cannot be made (error box).
TRackWindows* InstallRackWindows(TSynth* Rack, TSequencer* Song, QWidget* Owner);
TRackWindows* RackWindowsOf(TSynth* Rack);
// Closes the rack's windows and takes the hooks back from the rack. A rack
// that is destroyed first does this itself.
void RemoveRackWindows(TSynth* Rack);
// Installs the windows when the rack has none yet, then shows the rack
// window (under the engine pause, through TSynth::ShowRackWindow).
TAForm_Synth* ShowRackWindowFor(TSynth* Rack, TSequencer* Song, QWidget* Owner);

/*
 * Keeps at most one oscilloscope and one stream-to-disk window per rack, in a map keyed by the
 * rack's pointer. A Show call makes the window on first use, puts it in its output-monitor slot of
 * the rack, and on later calls just points it at another card and raises it. Both closing paths
 * empty the rack's slot before the window is gone.
 */
#include "rack/ui/monitorwindows.h"

#include <QPointer>
#include <map>

#include "engine/ui/oscilloscope.h"
#include "engine/ui/streamtodisk.h"
#include "rack/rack/synth.h"
#include "sequencer/song/sequencer.h"

namespace {

constexpr Integer kScopeSlot = 0;
constexpr Integer kStreamSlot = 1;

// QPointer turns null when its window is deleted, so after a close by the user the next Show call
// makes a new one.
struct TRackMonitors {
  QPointer<TfrmOscilloscope1> Scope;
  QPointer<TAForm_StreamToDisk> Stream;
};

std::map<TSynth*, TRackMonitors>& Monitors() {
  static std::map<TSynth*, TRackMonitors> m;
  return m;
}

}  // namespace

TfrmOscilloscope1* ShowRackOscilloscope(TSynth* Rack, QWidget* Owner, const std::string& CardName,
                                        Integer Port) {
  if (!Rack) return nullptr;
  TRackMonitors& M = Monitors()[Rack];
  if (!M.Scope) {
    auto* W = new TfrmOscilloscope1(Owner ? Owner->window() : nullptr);
    W->setWindowFlag(Qt::Window);
    W->SetSampleRate(Integer(Rack->Format().nSamplesPerSec));
    W->InitView();
    // The window frees itself on close; the rack lets go of it first.
    W->OnClosed = [Rack] { Rack->SetOutputMonitor(kScopeSlot, nullptr); };
    Rack->SetOutputMonitor(kScopeSlot, W);
    M.Scope = W;
  }
  M.Scope->SetWatched(CardName, Port);
  M.Scope->show();
  M.Scope->raise();
  return M.Scope;
}

TAForm_StreamToDisk* ShowRackStreamToDisk(TSynth* Rack, TSequencer* Song, QWidget* Owner,
                                          const std::string& CardName, Integer Port) {
  if (!Rack) return nullptr;
  TRackMonitors& M = Monitors()[Rack];
  if (!M.Stream) {
    auto* W = new TAForm_StreamToDisk(Owner ? Owner->window() : nullptr);
    // The window gets the address of the master card's own flag, so that card has to outlive the
    // window's use of it.
    if (TToneCellMaster* Master = Rack->MasterCard()) W->SetAudibleFlag(&Master->FAudible);
    if (Song) W->SetPlayingQuery([Song] { return Song->Playing(); });
    W->InitView(Rack->Format());
    W->OnClosed = [Rack] { Rack->SetOutputMonitor(kStreamSlot, nullptr); };
    Rack->SetOutputMonitor(kStreamSlot, W);
    M.Stream = W;
  }
  M.Stream->SetWatched(CardName, Port);
  M.Stream->show();
  M.Stream->raise();
  return M.Stream;
}

bool RackStreamCanChange(TSynth* Rack) {
  auto It = Monitors().find(Rack);
  if (It == Monitors().end() || !It->second.Stream) return true;
  return It->second.Stream->CanChange();
}

TfrmOscilloscope1* RackOscilloscope(TSynth* Rack) {
  auto It = Monitors().find(Rack);
  return It == Monitors().end() ? nullptr : It->second.Scope.data();
}

TAForm_StreamToDisk* RackStreamToDisk(TSynth* Rack) {
  auto It = Monitors().find(Rack);
  return It == Monitors().end() ? nullptr : It->second.Stream.data();
}

void CloseRackMonitor(TSynth* Rack, Integer Slot) {
  auto It = Monitors().find(Rack);
  if (It == Monitors().end()) return;
  Rack->SetOutputMonitor(Slot, nullptr);
  if (Slot == kStreamSlot && It->second.Stream) {
    // Streaming ends while the window is still whole, before the delete.
    if (It->second.Stream->Streaming()) It->second.Stream->StopStreaming();
    // The slot was emptied above, so the callback has nothing left to do during the delete.
    It->second.Stream->OnClosed = nullptr;
    delete It->second.Stream.data();
  }
  if (Slot == kScopeSlot && It->second.Scope) {
    It->second.Scope->OnClosed = nullptr;
    delete It->second.Scope.data();
  }
  // The entry stays while the other window is open; erasing it makes It invalid.
  if (!It->second.Scope && !It->second.Stream) Monitors().erase(It);
}

void CloseRackMonitors(TSynth* Rack) {
  CloseRackMonitor(Rack, kStreamSlot);
  CloseRackMonitor(Rack, kScopeSlot);
}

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

struct TRackMonitors {
  QPointer<TfrmOscilloscope1> Scope;
  QPointer<TAForm_StreamToDisk> Stream;
};

std::map<TSynth*, TRackMonitors>& Monitors() {
  static std::map<TSynth*, TRackMonitors> m;
  return m;
}

std::string MasterName(TSynth* Rack) {
  TToneCellMaster* M = Rack->MasterCard();
  return M ? std::string(M->FName) : std::string("Master");
}

}  // namespace

TfrmOscilloscope1* ShowRackOscilloscope(TSynth* Rack, QWidget* Owner) {
  if (!Rack) return nullptr;
  TRackMonitors& M = Monitors()[Rack];
  if (!M.Scope) {
    auto* W = new TfrmOscilloscope1(Owner ? Owner->window() : nullptr);
    W->setWindowFlag(Qt::Window);
    W->SetSampleRate(Integer(Rack->Format().nSamplesPerSec));
    W->InitView();
    W->SetWatched(MasterName(Rack), -1);
    // The window frees itself on close; the rack lets go of it first.
    W->OnClosed = [Rack] { Rack->SetOutputMonitor(kScopeSlot, nullptr); };
    Rack->SetOutputMonitor(kScopeSlot, W);
    M.Scope = W;
  }
  M.Scope->show();
  M.Scope->raise();
  return M.Scope;
}

TAForm_StreamToDisk* ShowRackStreamToDisk(TSynth* Rack, TSequencer* Song, QWidget* Owner) {
  if (!Rack) return nullptr;
  TRackMonitors& M = Monitors()[Rack];
  if (!M.Stream) {
    auto* W = new TAForm_StreamToDisk(Owner ? Owner->window() : nullptr);
    if (TToneCellMaster* Master = Rack->MasterCard()) W->SetAudibleFlag(&Master->FAudible);
    if (Song) W->SetPlayingQuery([Song] { return Song->Playing(); });
    W->InitView(Rack->Format());
    W->SetWatched(MasterName(Rack), -1);
    W->OnClosed = [Rack] { Rack->SetOutputMonitor(kStreamSlot, nullptr); };
    Rack->SetOutputMonitor(kStreamSlot, W);
    M.Stream = W;
  }
  M.Stream->show();
  M.Stream->raise();
  return M.Stream;
}

bool RackStreamCanChange(TSynth* Rack) {
  auto It = Monitors().find(Rack);
  if (It == Monitors().end() || !It->second.Stream) return true;
  return It->second.Stream->CanChange();
}

void CloseRackMonitors(TSynth* Rack) {
  auto It = Monitors().find(Rack);
  if (It == Monitors().end()) return;
  Rack->SetOutputMonitor(kScopeSlot, nullptr);
  Rack->SetOutputMonitor(kStreamSlot, nullptr);
  if (It->second.Stream) {
    if (It->second.Stream->Streaming()) It->second.Stream->StopStreaming();
    It->second.Stream->OnClosed = nullptr;
    delete It->second.Stream.data();
  }
  if (It->second.Scope) {
    It->second.Scope->OnClosed = nullptr;
    delete It->second.Scope.data();
  }
  Monitors().erase(It);
}

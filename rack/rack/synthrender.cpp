// The rack as an audio source of the engine: the render pass, live
// playback's timed card events, the rate, the audio-input readers, the CPU
// guard and the settings.
#include <algorithm>
#include "foundation/base/hookregistry.h"
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/engineclient.h"
#include "engine/soundengine.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "rack/rack/synth.h"

const char* const kNoOutputFormatText =
    "Error adjusting samplerate , the format was nil \r\nYou may need to restart the program ...";

namespace {
TSynthSettingsDialogProc GSettingsDialog = nullptr;
constexpr Integer kMaxAudioTrackPorts = 100;
}  // namespace

void SetSynthSettingsDialogProc(TSynthSettingsDialogProc Proc) { GSettingsDialog = Proc; }
VORNA_REGISTER_HOOK("SetSynthSettingsDialogProc", Program, GSettingsDialog);

// ---- Engine hook ---------------------------------------------------------------

void TSynth::RenderCallback(TSoundEngineCallbackArg* Arg) {
  if (!Arg || !Arg->UserData || !Arg->Payload) return;
  static_cast<TSynth*>(Arg->UserData)->RenderBuffer(*static_cast<TSoundEngineAudioBlock*>(Arg->Payload));
}

void TSynth::HookEngine() {
  if (!FClient || !FClient->RequestEntry) return;
  FSourceID = SoundEngineAddAudioSource(FClient, &TSynth::RenderCallback, this);
}

void TSynth::UnhookEngine() {
  if (!FClient || !FClient->RequestEntry) return;
  SoundEngineRemoveAudioSource(FClient, FSourceID);
  FSourceID = 0;
}

void TSynth::SetRendering(bool On) {
  if (On == FRenderHooked) return;
  FRenderHooked = On;
  if (On)
    HookEngine();
  else
    UnhookEngine();
}

void TSynth::RenderBuffer(TSoundEngineAudioBlock& Request) {
  if (!FPaused.load() && !FBusy.load() && FMasterCard.load()) {
    FBusy.store(1);
    EnterRenderLock();
    // Timed from inside the lock: a wait for a GUI edit is not the rack's
    // load and must not count toward an overload reset.
    FCPUGuard.BeginPass();
    // A deletion may have run between the look above and the lock.
    TToneCellMaster* Master = FMasterCard.load();
    if (Master) {
      // The song's events due in this block go to their cards before it
      // is rendered (the export does the same by the song's milliseconds).
      try {
        if (FTimed.Active() && Master->FSliceCounter == 0)
          FTimed.DeliverBefore(FRenderedFrames.load() + std::max<Integer>(1, FBlockMs) * FSamplesPerMs,
                               &TSynth::DeliverTimed, this);
        Master->RenderMasterSlice();
      } catch (...) {
        // Nothing may cross the device callback; the slice stays as it was.
      }
      if (FMonitorCount.load() > 0) CaptureMonitorSlices(*Master);
    }
    FCPUGuard.EndPass();
    LeaveLock();
    FBusy.store(0);
    if (Master && Request.Data) {
      const Integer N = std::min<Integer>(Request.Count, static_cast<Integer>(Master->FSliceBuffer.size()));
      if (N > 0) std::memcpy(Request.Data, Master->FSliceBuffer.data(), sizeof(Single) * N);
    }
    if (FMonitorCount.load() > 0) {
      const Integer Now = static_cast<Integer>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now().time_since_epoch())
                                                   .count());
      FeedMonitors(Now);
      FMonitorsFeeding.fetch_add(1);
      for (Integer i = 0; i < 2; ++i) {
        TOutputMonitor* M = FOutputMonitors[i].load();
        if (!M) continue;
        TMonitorWatch& W = FWatch[i];
        if (!W.OfCard)
          M->MonitorBuffer(static_cast<Single*>(Request.Data), Request.Count, Now);
        else if (W.SliceValid)
          M->MonitorBuffer(W.Slice, W.Count, Now);
      }
      FMonitorsFeeding.fetch_sub(1);
    }
  }
  if (FPortBuffersOn.load()) {
    TPortBuffersUse Use(*this);
    if (Use.Buffers) Use.Buffers->AdvanceReadPos(FStereoMsSize);
  }
  // Every call is a slice the device plays, rendered or not.
  FRenderedFrames.fetch_add(FSamplesPerMs);
}

// ---- Timed events ----------------------------------------------------------------

bool TSynth::BeginTimedEvents(Int64 ClockMs) {
  TAppLockGuard G;
  TToneCellMaster* Master = FMasterCard.load();
  if (!FRenderHooked || FOfflineRender.load() || !Master) {
    FTimed.End();
    return false;
  }
  // The render's next block start: the master renders FBlockMs slices at
  // once and is FSliceCounter slices into the current block.
  const Integer Slices = std::max<Integer>(1, FBlockMs);
  const Integer Into = Master->FSliceCounter % Slices;
  const Int64 Next = FRenderedFrames.load() + (Into == 0 ? 0 : Int64(Slices - Into) * FSamplesPerMs);
  FTimed.Begin(Next, ClockMs, FSampleRate);
  return true;
}

void TSynth::EndTimedEvents() {
  TAppLockGuard G;
  FTimed.End();
}

void TSynth::ClearTimedEvents() {
  TAppLockGuard G;
  FTimed.Clear(&TSynth::DeliverTimed, this);
}

bool TSynth::PostTimedEvent(TToneCell* Card, const TToneCellEvent& Event, Int64 DueMs) {
  if (!Card) return false;
  TAppLockGuard G;
  if (!FTimed.Active()) return false;
  FTimed.Push({Card, Event, DueMs}, &TSynth::DeliverTimed, this);
  return true;
}

bool TSynth::PostTimedReset(Int64 DueMs) {
  TAppLockGuard G;
  if (!FTimed.Active()) return false;
  FTimed.Push({nullptr, {}, DueMs}, &TSynth::DeliverTimed, this);
  return true;
}

size_t TSynth::TimedEventCount() const {
  TAppLockGuard G;
  return FTimed.Count();
}

void TSynth::DeliverTimed(void* Rack, const TTimedCardEvents::TEntry& Entry) {
  if (Entry.Card)
    Entry.Card->PostEvent(Entry.Event);
  else
    static_cast<TSynth*>(Rack)->ResetCardsLocked();
}

void TSynth::SetOutputMonitor(Integer Slot, TOutputMonitor* Monitor) {
  TOutputMonitor* Old = FOutputMonitors[Slot & 1].exchange(Monitor);
  if (Old == Monitor) return;
  if (Old) FMonitorCount.fetch_sub(1);
  if (Monitor) FMonitorCount.fetch_add(1);
  // A render that took the old monitor finishes with it before it goes.
  while (Old && FMonitorsFeeding.load() != 0) std::this_thread::yield();
}

void TSynth::FeedMonitors(Integer Time) {
  if (FMonitorCount.load() == 0)
    if (TToneCellMaster* M = FMasterCard.load()) M->FStreamHookOn = 0;
}

// ---- Rate ----------------------------------------------------------------------

void TSynth::SetSampleRate(Integer Rate) {
  TCustomSynthMaster::SetSampleRate(Rate, FBlockMs);
  MakePCMFormat(2, static_cast<Cardinal>(Rate), 16, FFormat);
  RateChangedToCards();
}

void TSynth::RateChangedToCards() {
  TAppLockGuard G;
  auto Apply = [&](TToneCell* C) {
    if (!C) return;
    C->FRackFormat = &FFormat;
    C->SetSampleRate(FSampleRate, FBlockMs);
    C->ApplyAllParameters(false);
  };
  for (Integer i = 0; i < FCards.Count(); ++i) Apply(CardOfSlot(i));
  if (FHiddenSlot) Apply(CardOf(FHiddenSlot->Card));
}

void TSynth::SyncSampleRate() {
  PauseClient();
  {
    TAppLockGuard G;
    const TWaveFormat* F = nullptr;
    if (FClient && FClient->Engine && FClient->Engine->AudioDriver())
      F = FClient->Engine->AudioDriver()->GetOutputFormat();
    if (F && F->nSamplesPerSec > 0)
      SetSampleRate(static_cast<Integer>(F->nSamplesPerSec));
    else
      ShowErrorMessage(kNoOutputFormatText);
  }
  ResumeClient();
}

// ---- Audio input ---------------------------------------------------------------

void TSynth::SetAudioInput(bool On) {
  if (On == FAudioInputOn.load()) return;
  // Built before the lock: the rings are large.
  std::unique_ptr<TInPortBuffers> Fresh;
  std::vector<Single> Scratch;
  if (On) {
    Fresh = std::make_unique<TInPortBuffers>(FClient);
    // Room for the largest read a card makes: one block of the rack.
    Scratch.assign(static_cast<size_t>(std::max(FStereoBlockSize, 2 * 1024)), 0.0f);
  }
  TInPortBuffers* Old;
  {
    TAppLockGuard G;
    FAudioInputOn.store(On);
    FPortBuffersOn.store(false);
    Old = FPortBuffers.exchange(Fresh.release(), std::memory_order_seq_cst);
    // The cards read the scratch only inside the render, under the lock.
    if (On) FInputScratch.swap(Scratch);
    FPortBuffersOn.store(On);
  }
  // A reader of the epoch before may still hold the old buffers; readers
  // of the new epoch load the pointer after the swap and find the new ones.
  // Switches run on the GUI thread one at a time.
  const Cardinal Before = FPortEpoch.fetch_add(1, std::memory_order_seq_cst);
  while (FPortReaders[Before & 1].load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  delete Old;
}

TPortBuffersUse::TPortBuffersUse(const TSynth& Rack) : FRack(Rack) {
  for (;;) {
    const Cardinal E = FRack.FPortEpoch.load(std::memory_order_seq_cst);
    FSlot = E & 1;
    FRack.FPortReaders[FSlot].fetch_add(1, std::memory_order_seq_cst);
    // Counted in the epoch that is still current: a switch that opened a
    // newer one meanwhile may not have seen this reader.
    if (FRack.FPortEpoch.load(std::memory_order_seq_cst) == E) break;
    FRack.FPortReaders[FSlot].fetch_sub(1, std::memory_order_seq_cst);
  }
  Buffers = FRack.FPortBuffers.load(std::memory_order_seq_cst);
}

TPortBuffersUse::~TPortBuffersUse() {
  FRack.FPortReaders[FSlot].fetch_sub(1, std::memory_order_seq_cst);
}

void TSynth::WriteAudioInput(const TSoundEngineAudioBlock& Block) {
  if (!FAudioInputOn.load() || !FPortBuffersOn.load()) return;
  TPortBuffersUse Use(*this);
  if (Use.Buffers) Use.Buffers->WriteBlock(Block);
}

namespace {
void ZeroRequest(TSoundEngineAudioBlock& R) {
  if (R.Data && R.Count > 0) std::memset(R.Data, 0, sizeof(Single) * static_cast<size_t>(R.Count));
}

// Adds port Port of the buffers to the request, through the scratch block.
void AddPort(TCustomPortBuffers& B, std::vector<Single>& Scratch, TSoundEngineAudioBlock& R,
             Integer Port) {
  const Integer N = std::min<Integer>(R.Count, static_cast<Integer>(Scratch.size()));
  TSoundEngineAudioBlock Read{Scratch.data(), N, N * 4, nullptr, Port};
  B.ReadPort(Read);
  Single* Out = static_cast<Single*>(R.Data);
  for (Integer i = 0; i < N; ++i) Out[i] += Scratch[static_cast<size_t>(i)];
}
}  // namespace

void TSynth::ReadAudioInForTrack(TSynth* Rack, TSoundEngineAudioBlock& Request,
                                 TToneCellHandle Card) {
  if (!Rack || !Request.Data) return;
  TPortBuffersUse Use(*Rack);
  TCustomPortBuffers* B = Use.Buffers;
  const Integer Ports = B ? B->PortCount() : 0;
  if (!Rack->FAudioInputOn || !Rack->FPortBuffersOn.load() || !B || Ports == 0 ||
      !Rack->FSequencer) {
    ZeroRequest(Request);
    return;
  }
  bool Found = false, All = false;
  bool Marked[kMaxAudioTrackPorts] = {};
  Integer Highest = 0;
  TToneCell* Own = CardOf(Card);
  const Integer Tracks = Rack->FSequencer->AudioTrackCount();
  for (Integer t = 0; t < Tracks; ++t) {
    TToneCell* C = nullptr;
    Integer Port = 0;
    if (!Rack->FSequencer->AudioTrackAt(t, C, Port) || C != Own) continue;
    Found = true;
    if (Port == 0) {
      All = true;
    } else if (Port > 0 && Port < kMaxAudioTrackPorts) {
      // Ports beyond the table would write past it; they are ignored.
      Marked[Port] = true;
      Highest = std::max(Highest, Port);
    }
  }
  ZeroRequest(Request);
  if (!Found) return;
  if (All) {
    for (Integer p = 0; p < Ports; ++p) AddPort(*B, Rack->FInputScratch, Request, p);
    return;
  }
  for (Integer p = 1; p <= Highest; ++p)
    if (Marked[p]) AddPort(*B, Rack->FInputScratch, Request, (p - 1) % Ports);
}

void TSynth::ReadAudioInPort(TSynth* Rack, TSoundEngineAudioBlock& Request) {
  if (!Rack || !Request.Data) return;
  TPortBuffersUse Use(*Rack);
  TCustomPortBuffers* B = Use.Buffers;
  const Integer Ports = B ? B->PortCount() : 0;
  if (!Rack->FAudioInputOn || !Rack->FPortBuffersOn.load() || !B || Ports == 0) {
    ZeroRequest(Request);
    return;
  }
  if (Request.Port > 0) {
    TSoundEngineAudioBlock R = Request;
    R.Port = (Request.Port - 1) % Ports;
    B->ReadPort(R);
    return;
  }
  ZeroRequest(Request);
  for (Integer p = 0; p < Ports; ++p) AddPort(*B, Rack->FInputScratch, Request, p);
}

// ---- CPU guard -----------------------------------------------------------------

void TSynth::ConfigureCPUGuard() {
  Integer Percent = 80, Ratio = 400, Window = 500, Arming = 8;
  bool Enabled = true;
  // The guard counts the ticks of the same clock the application measured.
  Single MHz = static_cast<Single>(TimeStampTicksPerMicrosecond());
  if (VornaApp) {
    Percent = VornaApp->CPUOverloadPercent;
    Ratio = VornaApp->CPUOverloadRatio;
    Window = VornaApp->MaxCPUOverloadedTime;
    Arming = VornaApp->CPUOverloadsBeforeArming;
    Enabled = VornaApp->CPUGuardEnabled;
    if (VornaApp->CpuMHz > 0) MHz = VornaApp->CpuMHz;
  }
  FCPUGuard.SetCallsPerBuffer(FBlockMs);
  FCPUGuard.SetBudgetPercent(Percent);
  FCPUGuard.SetCpuSpeed(MHz);
  FCPUGuard.SetOverloadRatio(Ratio * 0.001f);
  FCPUGuard.SetWindowLength(Window);
  FCPUGuard.SetTriggerCount(Arming);
  FCPUGuard.SetEnabled(Enabled);
  FCPUGuard.ResetWindow();
}

void TSynth::OverloadReset() {
  ResetAllCards();
  // Effects sleep until their input carries signal again.
  BroadcastMessage(kCardMsgSleep);
}

// ---- Settings ------------------------------------------------------------------

void TSynth::Initialize() {
  if (!SystemDir.empty()) ReadSynthSettings(FSettings);
  ApplySettings(FSettings);
  ClearRack();
}

void TSynth::ApplySettings(const TSynthSettings& Settings) {
  PauseClient();
  if (TToneCellMaster* M = FMasterCard.load()) M->FSafetyTime = Settings.SafetyTime;
  FLastRefresh = Settings.ParamUpdate;
  ResumeClient();
}

bool TSynth::SettingsDialog() {
  if (!GSettingsDialog) return false;
  if (!GSettingsDialog(this, FSettings)) return false;
  ApplySettings(FSettings);
  return true;
}

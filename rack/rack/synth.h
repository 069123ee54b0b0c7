// A project's card rack: it loads cards into its card list, gives them IDs,
// links them, renders them through its master card into the sound engine's
// output and keeps its settings. Card, link and settings changes run on the
// GUI thread under the application lock; the render runs on the audio
// output's pump thread and takes the same lock. The paused and busy bytes
// let a render give way without waiting.
//
// The rack windows (card panels, link lines, the card window, the monitors)
// live in the ui; the rack keeps the link hit list they fill and offers the
// hooks they install.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/cpuguard/cpuguard.h"
#include "engine/enginetypes.h"
#include "engine/inputports/portbuffers.h"
#include "engine/monitors/outputmonitor.h"
#include "foundation/audio/wavehelpers.h"
#include "platform/dynlib/dynlib.h"
#include "rack/rack/customsynthmaster.h"
#include "rack/rack/mastercard.h"
#include "rack/rack/synthconfig.h"
#include "rack/rack/synthmidi.h"
#include "rack/rack/synthsettings.h"
#include "rack/rack/timedevents.h"
#include "rack/tonecell.h"

struct TToneCellSlot {
  ShortString Name;                 // the library name or path the card was added with
  TDynLibHandle Library = nullptr;  // the external library loaded for the card
  TToneCellHandle Card = nullptr;
  void* Panel = nullptr;            // the card's panel in the rack window
  Byte ConfigByte = 0;
  Byte OwnsLibrary = 0;             // 1: Library is freed with the card
  // Where the card's panel sits in the rack window (the window keeps it
  // current when a panel moves).
  Integer Top = 0, Left = 0;
  // The extension block the card's stored record carried, for the next save.
  std::vector<Byte> ConfigExtension;
};

class TToneCellList {
 public:
  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  TToneCellSlot* operator[](Integer I) const { return FItems[static_cast<size_t>(I)]; }
  void Add(TToneCellSlot* S) { FItems.push_back(S); }
  void Delete(Integer I) { FItems.erase(FItems.begin() + I); }
  Integer IndexOf(const TToneCellSlot* S) const;
  void Clear() { FItems.clear(); }

 private:
  std::vector<TToneCellSlot*> FItems;
};

// One link line drawn in the rack window: the square around its arrow head
// and the link it stands for.
struct TLinkHitRecord {
  Integer Left = 0, Top = 0, Right = 0, Bottom = 0;
  Integer FromID = 0, OutPort = 0, ToID = 0, InPort = 0;
  TToneCellLink* InputLink = nullptr;
  TToneCellLink* OutputLink = nullptr;
  Integer Index = 0;
};

constexpr Integer kMaxToneCells = 1024;
constexpr const char* kHiddenSamplerName = "ldSmp";
constexpr const char* kHiddenSamplerFactory = "NewCardForSampler1";

extern const char* const kRackFullText;
extern const char* const kMasterTwiceText;
extern const char* const kAlreadyConnectedText;
extern const char* const kOutputLinkErrorText;
extern const char* const kNoCardToSoloText;
extern const char* const kNoOutputFormatText;
extern const char* const kStreamingNowText;

class TSynth;
// The "Synthesizer Settings" dialog of the ui: fills its controls from the
// record, shows itself modally and answers true on OK with the record
// updated (its Apply button calls TSynth::ApplySettings).
using TSynthSettingsDialogProc = bool (*)(TSynth* Rack, TSynthSettings& Settings);
void SetSynthSettingsDialogProc(TSynthSettingsDialogProc Proc);

// The rack's value-text helpers given to every card; results are cut to 20
// characters.
void RackIntToText(Integer Value, TCardText& Text);
void RackFloatToText(Single Value, TCardText& Text);
void RackFormatFloat(const char* Format, Single Value, TCardText& Text);

class TSynth;
// A reader's hold on the rack's audio-input buffers for one use (the input
// thread's write, a render's read): the buffers it found stay alive until
// it ends.
class TPortBuffersUse {
 public:
  explicit TPortBuffersUse(const TSynth& Rack);
  ~TPortBuffersUse();
  TPortBuffersUse(const TPortBuffersUse&) = delete;
  TPortBuffersUse& operator=(const TPortBuffersUse&) = delete;
  TInPortBuffers* Buffers = nullptr;

 private:
  const TSynth& FRack;
  Cardinal FSlot = 0;
};

class TSynth : public TCustomSynthMaster {
 public:
  TSynth(TSoundEngineClient* Client = nullptr, TRackSequencer* Sequencer = nullptr,
         void* Sampler = nullptr);
  ~TSynth() override;

  // ---- The sequencer's view ----------------------------------------------
  TToneCellSlot* GetCardSlot(Integer CardID) override;
  void SendCardMessage(Integer Code, const TSongPositionRecord& Position) override;
  bool ContainsCard(TToneCell* const* Card) override;
  void FillCardNames(std::vector<std::string>& Strings) override;
  void GetCardCaption(Integer CardID, std::string& Text) override;

  // ---- Card list ---------------------------------------------------------
  Integer NextCardID();
  Integer CardCount() const { return FCards.Count(); }
  TToneCellSlot* SlotAt(Integer Index) const;
  TToneCell* CardOfSlot(Integer Index) const;
  TToneCellSlot* FindSlotByID(Integer CardID) const;
  TToneCellSlot* HiddenSlot() const { return FHiddenSlot; }
  TToneCellMaster* MasterCard() const { return FMasterCard.load(); }

  // ---- Loading and removing ----------------------------------------------
  virtual bool AddCard(const ShortString& Name, Integer Top, Integer Left, Integer CardID,
                       bool LoadFlag);
  void AddHiddenSamplerCard();
  void AddMasterCard();
  bool DeleteCard(Integer CardID);
  void FreeCardSlot(TToneCellSlot* Slot);
  void RemoveAllCards();
  void ClearRack();
  void ResetAllCards();
  bool AnyCardModified();
  // HandleMessage of every card in list order, then of the hidden card;
  // answers 0.
  virtual Integer BroadcastMessage(Integer Code, intptr_t P1 = 0, intptr_t P2 = 0,
                                   intptr_t P3 = 0, intptr_t P4 = 0);
  // Every card is asked with message 8030; the first answer 0 refuses.
  bool CloseQuery() override;
  void RecordingDone() override;

  // ---- Card callbacks and panels -----------------------------------------
  // The host callback of every card (the card arrives as the object); P3 is
  // not looked at; answers 1.
  virtual Integer CardCallback(TToneCell* Card, Integer Code, Single X, Integer P1, Integer P2,
                               Integer P3);
  void SetPanelView(TSynthPanelView* View) { FPanelView = View; }
  TSynthPanelView* PanelView() const { return FPanelView; }
  void SetParamObserver(TSynthParamObserver Observer) { FParamObserver = Observer; }
  void SetRefreshObserver(TSynthRefreshObserver Observer) { FRefreshObserver = Observer; }
  // Called by the main window's timer: refreshes the panels at most once
  // per eleven calls and at most every 500 ms.
  virtual void PeriodicRefresh();
  // The same with the tick count (ms) given.
  void PeriodicRefreshAt(Integer NowMs);
  virtual void RefreshPanels();
  virtual void RepaintPanels();
  virtual void UpdatePanelLevels();
  bool LoadingConfig() const { return FLoadingConfig != 0; }

  // ---- Windows -----------------------------------------------------------
  void SetWindowHost(TSynthWindowHost* Host) { FWindowHost = Host; }
  bool ShowRack();
  void ShowRackWindow();
  void CloseRack();
  // Called by the rack window when it goes.
  void RackWindowClosed() {}
  void OpenCardWindow();
  void CloseCardWindow();
  void ShowCPUUsage();
  void CloseCPUUsage();
  void SetSequencer(TRackSequencer* Sequencer) { FSequencer = Sequencer; }
  TRackSequencer* Sequencer() const { return FSequencer; }

  // ---- MIDI routing ------------------------------------------------------
  // Rebuilds the sixteen channel lists from the cards' "Midi Channel"
  // properties; called after every card change, under the lock.
  virtual void BuildMidiChannelLists();
  virtual void ClearMidiChannelLists();
  // Hands a decoded MIDI input event to every card listening on its
  // channel (field 0..15 for the channels 1..16). Runs on the MIDI input
  // thread; it takes the application lock so that the lists and the cards
  // cannot be rebuilt or freed while it posts.
  virtual void RouteMidiEvent(const TRackMidiEvent& Event);
  // The cards on MIDI channel 1..16, in list order (empty for others).
  std::vector<TToneCell*> MidiChannelCards(Integer Channel) const;

  // ---- Configuration -----------------------------------------------------
  virtual TSynthConfig BuildConfig();
  virtual bool WriteConfig(TStream& Stream, const TSynthConfig& Config);
  // Reads a configuration into Config; false with Error set when the
  // stream is short or damaged (Config is then empty).
  bool ReadConfig(TStream& Stream, TSynthConfig& Config, std::string* Error = nullptr);
  virtual bool ApplyConfig(const TSynthConfig& Config);
  static void FreeSynthConfig(TSynthConfig& Config);
  // The card records of the last applied configuration that this build
  // could not make (a card not built, a missing library): kept as read,
  // with the place they had, and written back by BuildConfig.
  struct TKeptCard {
    size_t Index = 0;
    TSynthConfigParms Record;
  };
  const std::vector<TKeptCard>& KeptCards() const { return FKeptCards; }
  // The one message naming the cards that could not be made.
  static std::string MissingCardsText(const std::vector<std::string>& Names);
  virtual bool SaveConfigFile(const std::string& FileName);
  virtual bool LoadConfigFile(const std::string& FileName);
  virtual void SaveConfigDialog();
  virtual void LoadConfigDialog();

  // ---- Links -------------------------------------------------------------
  void Connect(Integer FromID, Integer OutPort, Integer ToID, Integer InPort);
  // Removes the link between the two ports (both sides); false when absent.
  bool DisconnectLink(Integer FromID, Integer OutPort, Integer ToID, Integer InPort);
  // The link line under the point (from the hit list the rack window fills).
  virtual bool Disconnect(Integer X, Integer Y);
  void AddLinkHit(const TLinkHitRecord& Hit);
  void ClearLinkHitList() { FLinkHits.clear(); }
  const TLinkHitRecord* FindLinkAt(Integer X, Integer Y) const;

  // ---- Solo and mute -----------------------------------------------------
  virtual void ToggleSolo(Integer CardID);
  virtual void ApplySolo(bool AnySolo);
  void MuteAll(Integer Mode);
  void MuteInstruments();
  void SoloRandomCard();

  // ---- Rendering ---------------------------------------------------------
  void HookEngine();
  void UnhookEngine();
  void SetRendering(bool On);
  bool Rendering() const { return FRenderHooked; }
  void RenderBuffer(TSoundEngineAudioBlock& Request);
  static void RenderCallback(TSoundEngineCallbackArg* Arg);
  // Frames handed to the engine since the rack was made, one slice a call.
  Int64 RenderedFrames() const { return FRenderedFrames.load(); }
  bool BeginTimedEvents(Int64 ClockMs) override;
  void EndTimedEvents() override;
  void ClearTimedEvents() override;
  bool PostTimedEvent(TToneCell* Card, const TToneCellEvent& Event, Int64 DueMs) override;
  bool PostTimedReset(Int64 DueMs) override;
  size_t TimedEventCount() const;

  using TCustomSynthMaster::SetSampleRate;
  void SetSampleRate(Integer Rate);
  virtual void RateChangedToCards();
  void SyncSampleRate();
  Integer GetSampleRate() const { return FSampleRate; }
  Byte GetBlockMs() const { return FBlockMs; }
  const TWaveFormat& Format() const { return FFormat; }

  // ---- Audio input -------------------------------------------------------
  // Switching builds the new buffers before it takes the lock and frees the
  // old ones only when neither the input thread nor a render holds them.
  void SetAudioInput(bool On);
  bool AudioInputOn() const { return FAudioInputOn.load(); }
  // Set while the song is rendered offline (export): cards that stream from
  // disk may then wait for their data, since no device is kept waiting.
  void SetOfflineRender(bool On) { FOfflineRender.store(On); }
  bool OfflineRender() const { return FOfflineRender.load(); }
  void WriteAudioInput(const TSoundEngineAudioBlock& Block);
  TCustomPortBuffers* PortBuffers() const { return FPortBuffers.load(); }
  static void ReadAudioInForTrack(TSynth* Rack, TSoundEngineAudioBlock& Request,
                                  TToneCellHandle Card);
  static void ReadAudioInPort(TSynth* Rack, TSoundEngineAudioBlock& Request);
  // The engine client the rack plays through (nil for a rack without one).
  TSoundEngineClient* EngineClient() const { return FClient; }

  // ---- CPU guard ---------------------------------------------------------
  void ConfigureCPUGuard();
  void ApplyCPUGuardSettings() { ConfigureCPUGuard(); }
  TCPUGuard& CPUGuard() { return FCPUGuard; }
  void OverloadReset();

  // ---- Settings ----------------------------------------------------------
  virtual void Initialize();
  virtual void ApplySettings(const TSynthSettings& Settings);
  virtual bool SettingsDialog();
  TSynthSettings& Settings() { return FSettings; }
  Integer LastRefresh() const { return FLastRefresh; }

  // ---- Monitors ----------------------------------------------------------
  virtual void FeedMonitors(Integer Time);
  void SetMonitorCount(Integer N) { FMonitorCount = N; }
  // The output monitors (0 the oscilloscope, 1 the stream to disk) get
  // every slice the rack hands out. Setting nullptr returns once no render
  // pass uses the monitor any more.
  void SetOutputMonitor(Integer Slot, TOutputMonitor* Monitor);
  TOutputMonitor* OutputMonitor(Integer Slot) const { return FOutputMonitors[Slot & 1].load(); }
  // Show the oscilloscope or the stream-to-disk window on output port 0 of
  // a card, or on the source port of the link line under the point; false
  // when there is no such card or link, or (streams) while streaming.
  bool ScopeCard(Integer CardID);
  bool ScopeLink(Integer X, Integer Y);
  bool StreamCardToDisk(Integer CardID);
  bool StreamLinkToDisk(Integer X, Integer Y);
  // False with kStreamingNowText while the stream window writes a file.
  bool CanStartStreaming();
  void CloseScope();
  void CloseStreamWindow();
  void RefreshScope();
  // What a monitor slot watches: a card's output port, or (nil card) the
  // master output the engine gets.
  void SetMonitorSource(Integer Slot, TToneCell* Card, Integer Port);
  TToneCell* MonitorCard(Integer Slot) const { return FWatch[Slot & 1].Card; }
  Integer MonitorPort(Integer Slot) const { return FWatch[Slot & 1].Port; }

  void EnterLock();
  void LeaveLock();
  // The render's side of the lock: free, it costs a try; held by another
  // thread, the wait is timed, so that a pass that waited shows as waiting
  // and not as the rack's load. The figures are the render thread's own
  // stores; the last wait is that of the latest pass (0 when it did not wait).
  struct TRenderLockWaits {
    Int64 Count = 0;      // passes that found the lock held
    Int64 LongestNs = 0;  // the longest of their waits
    Int64 LastNs = 0;
  };
  TRenderLockWaits RenderLockWaits() const {
    return {FLockWaits.load(std::memory_order_relaxed), FLongestLockWaitNs.load(std::memory_order_relaxed),
            FLastLockWaitNs.load(std::memory_order_relaxed)};
  }
  void ResetRenderLockWaits() {
    FLockWaits.store(0);
    FLongestLockWaitNs.store(0);
  }
  // Pause and resume of the rack's engine client around edits the render
  // must not see half done (the card window's randomizing).
  void PauseEngineClient() { PauseClient(); }
  void ResumeEngineClient() { ResumeClient(); }
  bool Paused() const { return FPaused.load() != 0; }
  bool Busy() const { return FBusy.load() != 0; }

 protected:
  static Integer CardCallbackEntry(void* Data, TToneCell* Card, Integer Msg, Single X,
                                   Integer P1, Integer P2, Integer P3);

 private:
  void EnterRenderLock();
  void WireCard(TToneCell* Card, const ShortString& Name, Integer CardID);
  void PauseClient();
  void ResumeClient();
  void SetParam(TToneCell* Card, Integer Index, Integer Value);
  bool AddConfigCard(const TSynthConfigParms& R, Integer CardID);
  void RestoreConfigCard(TToneCell* Card, TToneCellSlot* Slot, const TSynthConfigParms& R);
  // Makes the link Out.OutPort -> In.InPort on both cards, or on neither
  // when either side refuses it (a missing port, a cycle).
  void LinkWhole(TToneCell* Out, Integer OutPort, TToneCell* In, Integer InPort, Single Gain);
  // Removes every link that names Card, on its own side and on any other
  // card's, so that no card keeps a link to it once it is freed.
  void UnlinkFromRack(TToneCell* Card);
  // A card that could not be made: a box, or while a configuration is
  // applied a line of its one message.
  void CardFailed(const std::string& Message);
  // The stored links of a made card to a kept one, given back to the made
  // card's record on the next save.
  struct TKeptLink {
    Integer CardID = 0;
    bool Input = false;
    TSynthConfigLink Link;
  };
  void KeepLinksToKeptCards(const TSynthConfigParms& R);
  void AddKeptRecords(TSynthConfig& Config) const;
  bool IsKeptCardID(Integer ID) const;
  std::vector<TKeptCard> FKeptCards;
  std::vector<TKeptLink> FKeptLinks;
  bool FCollectFailures = false;
  std::vector<std::string> FFailures;

  TSoundEngineClient* FClient;
  TRackSequencer* FSequencer;
  void* FSampler;
  TToneCellList FCards;
  TToneCellSlot* FMasterSlot = nullptr;
  std::atomic<TToneCellMaster*> FMasterCard{nullptr};
  TToneCellSlot* FHiddenSlot = nullptr;
  Byte FAddingHidden = 0;
  TSynthSettings FSettings;
  std::vector<TLinkHitRecord> FLinkHits;
  Integer FLastRefresh = 0;

  std::atomic<Byte> FPaused{0};
  std::atomic<Byte> FBusy{0};
  bool FRenderHooked = false;
  Integer FSourceID = 0;
  std::atomic<Integer> FMonitorCount{0};
  // Live playback's timed events, and the frame clock they are placed on.
  TTimedCardEvents FTimed;
  std::atomic<Int64> FRenderedFrames{0};
  std::atomic<Int64> FLockWaits{0}, FLongestLockWaitNs{0}, FLastLockWaitNs{0};
  static void DeliverTimed(void* Rack, const TTimedCardEvents::TEntry& Entry);
  void ResetCardsLocked();
  std::atomic<TOutputMonitor*> FOutputMonitors[2] = {nullptr, nullptr};
  std::atomic<Integer> FMonitorsFeeding{0};
  // The watched card's slice of its output block, copied under the lock
  // into storage of the largest slice, so the render never allocates.
  static constexpr Integer kMaxMonitorSlice = 2 * 400;
  struct TMonitorWatch {
    TToneCell* Card = nullptr;  // changed under the application lock
    Integer Port = 0;
    // Read by the render after it left the lock.
    std::atomic<bool> OfCard{false};      // false: the master output
    std::atomic<bool> SliceValid{false};  // the render captured a slice
    Integer Count = 0;                    // values in Slice; render thread only
    Single Slice[kMaxMonitorSlice] = {};
  };
  TMonitorWatch FWatch[2];
  bool ShowMonitorOn(Integer Slot, TToneCell* Card, Integer Port);
  // Copies every watched card's current slice; on the render, under the lock.
  void CaptureMonitorSlices(const TToneCellMaster& Master);
  void ForgetMonitoredCard(TToneCell* Card);
  // The port buffers, owned. The input thread and the render announce
  // themselves in the reader count of the current epoch before they load
  // the pointer (see TPortBuffersUse). A switch swaps the pointer, opens
  // the next epoch and waits only for the readers of the one before, so
  // readers that keep arriving cannot hold it up.
  std::atomic<bool> FAudioInputOn{false};
  std::atomic<bool> FOfflineRender{false};
  std::atomic<bool> FPortBuffersOn{false};
  std::atomic<TInPortBuffers*> FPortBuffers{nullptr};
  mutable std::atomic<Cardinal> FPortEpoch{0};
  mutable std::atomic<Integer> FPortReaders[2] = {0, 0};
  friend class TPortBuffersUse;
  std::vector<Single> FInputScratch;  // one read of an audio-input port
  TWaveFormat FFormat{};
  TCPUGuard FCPUGuard;
  Cardinal FRandom = 12345;

  std::vector<TToneCell*> FChannelLists[16];
  TSynthPanelView* FPanelView = nullptr;
  TSynthWindowHost* FWindowHost = nullptr;
  TSynthParamObserver FParamObserver;
  TSynthRefreshObserver FRefreshObserver;
  Integer FRefreshCount = 0;
  Integer FLastRefreshTime = 0;
  bool FRefreshedOnce = false;
  std::atomic<Byte> FLoadingConfig{0};
  Byte FClosing = 0;
};

// One VST 2 plug-in library loaded for a host card: its effect, the channel
// buffers it renders into, the queue of MIDI messages waiting for the next
// block, its editor window and its identity.
//
// Threads: Process, FlushMidiQueue, FreeOldEvents and Suspend run on the
// render thread or under the application lock; QueueMidi is called from
// card note events, always under the application lock. Editor, program,
// bank and text operations run on the GUI thread. Every call into the
// plug-in masks the floating-point exceptions before and after it, since a
// plug-in may unmask them and the rest of the program relies on them masked.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qntypes.h"
#include "platform/dynlib/dynlib.h"
#include "platform/vst2/vst2abi.h"

class TToneCell;
class TVSTPlugin;

// The editor window of a plug-in, made by the ui (rack/ui) through the
// factory below: core code opens and closes it without knowing its class.
class TVSTEditorWindow {
 public:
  virtual ~TVSTEditorWindow() = default;
  virtual void ShowAgain() = 0;
  // Sends editor close to the plug-in and frees the window; the window tells
  // the plug-in through TVSTPlugin::EditorClosed.
  virtual void CloseEditor() = 0;
};
// Creates the window for Plugin, opens the plug-in's editor into it and
// shows it; nullptr when it could not.
using TVSTEditorFactory = TVSTEditorWindow* (*)(TVSTPlugin* Plugin);
void SetVSTEditorFactory(TVSTEditorFactory Factory);
TVSTEditorFactory VSTEditorFactory();

// Plug-in parameter values (0..1) and card parameter values (0..32767).
Integer VSTParamToInt(Single Value);
Single IntToVSTParam(Integer Value);

// The host callback handed to every plug-in's entry.
intptr_t VSTHostCallback(vst2::TEffect* Effect, int32_t Opcode, int32_t Index, intptr_t Value,
                         void* Ptr, float Opt);
// Its answers for a loaded plug-in.
intptr_t VSTHostDispatch(TVSTPlugin* Plugin, int32_t Opcode, int32_t Index, intptr_t Value,
                         void* Ptr, float Opt);

// Why a library did not become a usable plug-in.
enum class TVSTLoadResult {
  Loaded,
  NotLoadable,  // no such file, not a library, no "main", no effect
  NoOutputs,    // the effect has no output channels
  Unusable,     // the effect lacks its dispatcher or process routines, or
                // claims more channels than a host can give
};

// Whether the record an entry answered can be hosted: Loaded when it can,
// else the outcome with the reason in Why ("it has no audio outputs").
TVSTLoadResult CheckEffectRecord(const vst2::TEffect* Effect, std::string& Why);

class TVSTPlugin {
 public:
  static constexpr Integer kMinChannels = 8;
  // More channels than this are taken for a damaged effect record.
  static constexpr Integer kMaxChannels = 64;
  // Counts beyond these are taken for a damaged record too: the card makes
  // a parameter for each, and every project save holds the whole bank.
  static constexpr Integer kMaxParams = 65535;
  static constexpr Integer kMaxPrograms = 65535;
  static constexpr Int64 kMaxBankBytes = 16 * 1024 * 1024;
  // Texts the plug-in writes go into a buffer this large; names are kept
  // to the short string's 255 characters.
  static constexpr size_t kTextBufferSize = 8192;
  static constexpr size_t kMaxNameLength = 255;
  // Capacities made when the plug-in is created, so that no note and no
  // block allocates: messages waiting for the next block, and events handed
  // to the plug-in that it may still read (they live 23 blocks).
  static constexpr size_t kMidiQueueSize = 1024;
  static constexpr size_t kSentEventSlots = 2048;
  static constexpr Integer kEventLifetime = 22;

  struct TMidiMessage {
    Byte Status, Data1, Data2;
  };

  TVSTPlugin();
  virtual ~TVSTPlugin();
  TVSTPlugin(const TVSTPlugin&) = delete;
  TVSTPlugin& operator=(const TVSTPlugin&) = delete;

  virtual TVSTPlugin* GetPlugin() { return this; }
  virtual void Suspend();
  virtual void FreeOldEvents(bool All);

  // Loads the library and its effect; afterwards Loaded() tells the outcome.
  TVSTLoadResult Load(const std::string& Path);
  void SetFormat(const TWaveFormat& Format, Byte BlockMs);
  void AllocBuffers();
  void FreeBuffers();
  void Process();
  void QueueMidi(Byte Status, Byte Data1, Byte Data2);
  void FlushMidiQueue();
  void SendMidiEvent(Byte Status, Byte Data1, Byte Data2);

  bool GetParameter(Integer Index, Single& Value);
  bool SetParameter(Integer Index, Single Value);
  std::string GetParamName(Integer Index);
  std::string GetParamLabel(Integer Index);
  std::string GetParamDisplay(Integer Index);
  bool SetProgram(Integer N);
  Integer GetProgram();
  void SetProgramName(const std::string& Name);
  std::string GetProgramNameIndexed(Integer N);
  void GetProgramNames(std::vector<std::string>& Names);
  void EditorIdle();
  bool ShowEditor();
  void CloseEditor();
  // Called by the editor window as it closes.
  void EditorClosed();
  // The bank file's half of the bank dialogs: read File and apply it; take
  // the bank from the plug-in and write File. False on a refused file.
  bool ImportBank(const std::string& File);
  bool ExportBank(const std::string& File);
  intptr_t Dispatch(int32_t Opcode, int32_t Index, intptr_t Value, void* Ptr, float Opt);
  // The effect's own parameter setter, without the editor idle.
  void SetParameterRaw(Integer Index, Single Value);

  bool Loaded() const { return FLoaded; }
  // Why the last Load did not make a usable plug-in ("it has no audio
  // outputs"); empty after a load that worked.
  const std::string& LoadMessage() const { return FLoadMessage; }
  bool MainsOn() const { return FMainsOn; }
  bool EditorOpen() const { return FEditorOpen; }
  TVSTEditorWindow* EditorWindow() const { return FEditorWindow; }
  vst2::TEffect* Effect() const { return FEffect; }
  Integer NumParams() const { return FEffect ? FEffect->NumParams : 0; }
  Integer NumPrograms() const { return FEffect ? FEffect->NumPrograms : 0; }
  Integer NumInputs() const { return FEffect ? FEffect->NumInputs : 0; }
  Integer NumOutputs() const { return FEffect ? FEffect->NumOutputs : 0; }
  Integer BlockValues() const { return FBlockValues; }
  // Frames of one process call: the rack block's frames.
  Integer SampleFrames() const;
  const TWaveFormat& WaveFormat() const { return FWaveFormat; }
  Single** Inputs() { return FInputs.data(); }
  Single** Outputs() { return FOutputs.data(); }
  size_t QueuedMidi() const { return FQueueCount; }
  size_t SentEvents() const;

  bool FHasClip = false, FHasVU = false, FCanMono = false, FCanReplace = false;
  bool FHasProgramChunks = false, FHasEditor = false, FIsSynth = false;
  std::string FPluginName = "Unknown";
  std::string FVendor;
  Double FPluginVersion = 0;
  std::string FFileName;
  TToneCell* FHostCard = nullptr;
  // Called when the plug-in reports a parameter change (any thread).
  std::function<void(Integer Index, Single Value)> FOnAutomate;

 private:
  struct TSentEvent {
    vst2::TMidiEvent Event;
    vst2::TEvents Block;
    Integer Age = -1;  // -1: free
  };

  std::string AskText(int32_t Opcode, Integer Index, size_t Size);
  // The text and whether the plug-in answered non-zero.
  bool AskText(int32_t Opcode, Integer Index, size_t Size, std::string* Text);
  // Switches the mains only when they change: plug-ins assert on a resume
  // while running or a suspend while suspended.
  void SetMains(bool On);
  TSentEvent* FreeEventSlot();

  Byte FBlockMs = 1;
  Integer FBlockValues = 0;
  Integer FBufferBytes = 0;
  TWaveFormat FWaveFormat;
  std::unique_ptr<TSentEvent[]> FSent;
  size_t FSentCount = 0;  // slots in use
  std::vector<Single*> FInputs, FOutputs;
  std::vector<std::vector<Single>> FInputStore, FOutputStore;
  std::array<TMidiMessage, kMidiQueueSize> FQueue{};
  size_t FQueueCount = 0;
  bool FLoaded = false;
  bool FMainsOn = false;
  std::string FLoadMessage;
  bool FEditorOpen = false;
  TVSTEditorWindow* FEditorWindow = nullptr;
  std::string FLibraryPath;
  Integer FValuesPerMs = 0;
  vst2::TEntry FEntry = nullptr;
  vst2::TEffect* FEffect = nullptr;
  TDynLibHandle FLibrary = nullptr;
};

// Masks every floating-point exception for the life of the guard (set when
// made and again when left): wraps every call into a plug-in.
class TVSTFpuGuard {
 public:
  TVSTFpuGuard();
  ~TVSTFpuGuard();
};

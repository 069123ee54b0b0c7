// The card as the rack sees it. The rack drives every card, built-in or
// created inside an external card library, only through these virtual
// operations and the fields below; a library built against this header sees
// the operations in this order, so the order of the declarations is part of
// the contract and must never change. Arguments are plain records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dsp/base/dspbase.h"
#include "dsp/cardparams/cardcontroller.h"
#include "dsp/cardparams/shortstr.h"
#include "foundation/base/qntypes.h"
#include "modular/kqproperties.h"
#include "rack/cardevents.h"

class TToneCell;
class TInputChannelSum;
class TOutPutChannelSum;

// The address of a cell inside the card that holds the card itself.
using TToneCellHandle = TToneCell**;

inline TToneCell* CardOf(TToneCellHandle H) { return H ? *H : nullptr; }

// Text handed out of a card (parameter texts).
using TCardText = TShortStr<255>;

// The rack's entry for messages from a card: the card object, the code, a
// Single and three Integers; the rack answers 1.
struct TToneCellHostCallback {
  using TCode = Integer (*)(void* Data, TToneCell* Card, Integer Msg, Single X,
                            Integer P1, Integer P2, Integer P3);
  TCode Code = nullptr;
  void* Data = nullptr;
  bool Assigned() const { return Code != nullptr; }
};

// A method pointer with no arguments (the panel's change notification).
struct TToneCellNotify {
  void (*Code)(void* Data) = nullptr;
  void* Data = nullptr;
};

// The per-buffer monitor hook, called with the stream position.
struct TToneCellMonitorHook {
  void (*Code)(void* Data, Integer Position) = nullptr;
  void* Data = nullptr;
};

struct TToneCellMenuEntry {
  TShortStr<255> Caption;
  Integer Command;  // card message sent when the entry is chosen
};

// One side of a link; the other card holds the mirror record.
struct TToneCellLink {
  TToneCellHandle Peer = nullptr;
  Byte Active = 1;
  Single Gain = 1.0f;  // 1.0 = unity; the input sum reads it by address
  SmallInt PeerPort = 0;
};

struct TInputOutputs {
  std::vector<TToneCellLink*> Links;
  SmallInt LinkCount = 0;
  TInputChannelSum* InputSum = nullptr;    // input ports
  TOutPutChannelSum* OutputSum = nullptr;  // output ports: the output block
  Byte InUse = 0;
};
using TInputOutPutArray = std::vector<TInputOutputs>;

constexpr SmallInt kConnectionSideInput = -2;
constexpr SmallInt kConnectionSideOutput = -1;

struct TToneCellConnection {
  SmallInt Port;      // own port
  SmallInt Side;      // -2 input port, -1 output port
  SmallInt PeerPort;
  SmallInt PeerID;    // the peer's FCardID
  SmallInt Gain;      // Round(gain x 8191)
  TToneCellHandle Peer;
};
using TToneCellConnections = std::vector<TToneCellConnection>;

struct TNRPNEntry {
  SmallInt InputPort;
  SmallInt LinkNumber;
};
using TNRPNMap = std::vector<TNRPNEntry>;

constexpr Integer kCCMapSize = 128;
constexpr Integer kExtMapSize = 511;

class TToneCell : public TDSPBaseControl {
 public:
  TToneCell();
  ~TToneCell() override;
  TToneCell(const TToneCell&) = delete;
  TToneCell& operator=(const TToneCell&) = delete;

  // ---- Fields, in declaration order ----
  TToneCell* FHiddenCard = nullptr;
  Byte FQueueing = 0, FDraining = 0, FQueueDrained = 0;
  Byte FRampVolume = 0, FRampPan = 0;
  Integer FPanRampCount = 0, FPanRampLength = 0;
  Integer FVolRampCount = 0, FVolRampLength = 0;
  Single FVolRampStep = 0, FPanRampStep = 0;
  Single FVolStart = 0, FVolTarget = 0, FVolume = 0;
  Single FPanStart = 0, FPanTarget = 0, FPan = 0;
  Single FGainRight = 0, FGainLeft = 0;
  Integer FHelpContext = 0;
  TToneCell* FHandleCell = nullptr;
  Byte FIsVSTHost = 0;
  void* FPlugin = nullptr;
  Byte FIsDesign = 0;
  Integer FSongInfo[6] = {};
  void* FSequencer = nullptr;
  void* FRack = nullptr;
  Byte FTitleStyle = 0;
  Byte FWantsSongInfo = 0;
  void* FPanelHandle = nullptr;
  TToneCellHostCallback FHostCallback;
  Integer FCycleCounter = 0;
  Integer FConsumerCount = 0;
  Byte FIsAudioTrack = 0;
  TToneCellNotify FPanelNotify;
  Integer FSafetyTime = 0;
  Integer FInputCount = 0, FOutputCount = 0;
  void* FSampler = nullptr;
  Integer FVoiceCount = 0;
  Integer FNotesStarted = 0;
  ShortString FLibraryName;
  ShortString FPresetFile;
  SmallInt FCCMap[kCCMapSize] = {};
  SmallInt FExtMap[kExtMapSize] = {};
  TNRPNMap FLinkMap;
  Integer FPitchBendParam = 0;
  Integer FPitchBendValue = 0;
  Single FPitchBend = 0;
  Single FBendRange = 0;
  ShortString FAuthor;
  Integer FCardID = 0;
  ShortString FLabel;
  TToneCellControllers FControllers;
  Integer FParamCount = 0;
  TSignalProcessorProperties FProperties;
  std::vector<ShortString> FStringParams;
  std::vector<TToneCellMenuEntry> FMenuEntries;
  Integer FMenuEntryCount = 0;
  Integer FStringParamCount = 0;
  ShortString FDescription;
  Byte FSoloInRack = 0;
  TInputOutPutArray FInputs;
  Byte FStreaming = 0;
  ShortString FName;
  TInputOutPutArray FOutputs;
  Byte FEnabled = 0;
  Byte FKind = 0;
  Single FVersion = 0;
  void* FRackFormat = nullptr;
  Integer FStreamPos = 0;
  Byte FHasEditor = 0;
  void* FIntToText = nullptr;    // the rack's value-text helpers
  void* FFloatToText = nullptr;
  void* FFormatFloat = nullptr;
  std::vector<Single> FStreamBlock;
  Byte FStreamBlockSilent = 1;
  Byte FOutputPresent = 0;
  Byte FInputArrived = 0;
  Single FVolumeValue = 0, FPanValue = 0;
  Cardinal FBlockTicks = 0;
  Cardinal FStreamTicks = 0;
  Cardinal FBlockStart = 0;
  Integer FCPUPerMs = 0;
  Cardinal FCPUBudget = 0;
  Integer FOverloadCount = 0;
  Integer FOverloadLimit = 0;
  Byte FStreamHookOn = 0;
  Byte FAudible = 1;
  TToneCellMonitorHook FMonitorHook;
  std::vector<TToneCellEvent> FEventQueue;

  // ---- Virtual operations, in slot order ----
  virtual void FreePorts() = 0;
  virtual void ClearPorts() = 0;
  virtual void DisconnectAll() = 0;
  virtual void CreatePorts() = 0;
  virtual Integer HandleEvent(const TToneCellEvent& Event) = 0;
  virtual Integer PostEvent(const TToneCellEvent& Event) = 0;
  virtual void FlushEvents() = 0;
  virtual void SpareHook33();
  virtual void ApplyVolumePan() = 0;
  virtual bool ProcessBlock() = 0;
  virtual bool ProcessBlockTimed() = 0;
  virtual bool ProcessBlockOnInput() = 0;
  virtual void RenderBlock() = 0;
  virtual bool GatherInputs() = 0;
  virtual TToneCellHandle GetHandle() = 0;
  // ControllerKind: 0 control change, 1 extended controller, 2 direct index.
  virtual Integer GetParameterText(Integer ControllerKind, Integer ControllerNumber,
                                   Integer Raw, TCardText& Text) = 0;
  virtual bool UpdateEnabled() = 0;
  // 0 = done.
  virtual Integer AddOutputLink(Integer Port, Integer PeerPort,
                                TToneCellHandle Peer, Single Gain) = 0;
  virtual Integer AddInputLink(Integer PeerPort, Integer Port,
                               TToneCellHandle Peer, Single Gain) = 0;
  // 0 = removed, 11000 = no such link.
  virtual Integer RemoveOutputLink(Integer Port, Integer PeerID) = 0;
  virtual Integer RemoveInputLink(Integer Port, Integer PeerID) = 0;
  virtual TToneCellLink* FindInputLink(Integer Port, Integer PeerID) = 0;
  virtual TToneCellLink* FindOutputLink(Integer Port, Integer PeerID) = 0;
  virtual bool GetConnections(TToneCellConnections& Connections) = 0;
  virtual bool SetConnections(const TToneCellConnections& Connections) = 0;
  virtual bool DetachFromPeers() = 0;
  virtual Integer Reset() = 0;
  virtual Integer AllocStringParams() = 0;
  virtual Integer DefineParameters() = 0;
  virtual void BuildLinkMap() = 0;
  virtual void BuildControllerMaps() = 0;
  virtual void SetupParameters() = 0;
  virtual void RenderSamples(Integer Position) = 0;
  virtual void ParameterChanged(Integer Index) = 0;
  virtual Integer ApplyAllParameters(bool FirstFourOnly) = 0;
  virtual void ReapplyParameters() = 0;
  virtual void CountConsumers() = 0;
  virtual void RecountUpstream() = 0;
  virtual void NoteOn(const TToneCellEvent& Event) = 0;
  virtual void NoteOff(const TToneCellEvent& Event) = 0;
  virtual void StartTiming() = 0;
  virtual void StopTiming() = 0;
  virtual void CheckOverload() = 0;
  virtual Integer OverloadTimeout() = 0;
  virtual bool IsActive() = 0;
  virtual void ReservedSlot71() = 0;  // never called
  virtual void ReservedSlot72() = 0;  // never called
  virtual void SpareHook73();
  // ControllerKind: 0 control change, 1 extended controller, 2 direct index.
  virtual bool MapController(Integer& Index, Integer& Value, Integer ControllerKind,
                             Integer ControllerNumber, Integer Raw) = 0;
  virtual Integer AddStringParam(const char* S) = 0;
  // P1..P4 are wide enough to carry a stream's address (8028, 8029).
  virtual Integer HandleMessage(Integer Code, intptr_t P1, intptr_t P2,
                                intptr_t P3, intptr_t P4) = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual void FormatValue(SmallInt DisplayKind, TCardText& Text, Single Value,
                           Single Min, Single Max) = 0;
  virtual bool OutputHasSignal() = 0;
  virtual Integer NotifyHost() = 0;
  virtual TToneCell* MidiTarget() = 0;
  virtual bool ProcessStandalone() = 0;
  virtual void GetProperty(const char* Name, TSignalProcessorProperty& Property) = 0;
  virtual void WaitWhileQueueing() = 0;
  virtual void WaitWhileDraining() = 0;
  virtual void PitchBendChanged() = 0;
  virtual void SpareHook88();
  virtual void SpareHook89();
  virtual void SpareHook90();
  virtual void SpareHook91();
  virtual Integer SpareHook92();
  virtual void SpareHook93();
  virtual void SpareHook94();
  virtual void SpareHook95();
  virtual Byte CardKind() = 0;
};

// Entry points an external card library exports (loaded from a .so file):
// "istonecell" marks the file as a card library, "tonecellmain" creates the
// card inside the library and answers its handle.
extern "C" {
using TToneCellMainProc = TToneCellHandle (*)();
}
constexpr const char* kCardLibraryMark = "istonecell";
constexpr const char* kCardLibraryEntry = "tonecellmain";

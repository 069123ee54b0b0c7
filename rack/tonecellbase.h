// The common card: ports and links, the parameter table with its controller
// maps, events, volume, pan, mute and solo, the per-block protocol by which
// a card pulls its upstream cards, block timing, properties, string
// parameters and the card's side of the host callback. Concrete cards
// override DefineParameters, ParameterChanged, RenderBlock, NoteOn, NoteOff,
// HandleMessage, Reset and one of the ProcessBlock variants.
#pragma once

#include "rack/tonecell.h"

// Answer of AddInputLink/AddOutputLink when the link cannot be made: a port
// that does not exist, no peer, or a link that would close a cycle.
constexpr Integer kCardLinkRefused = kCardErrLinkRefused;

class TToneCellBase : public TToneCell {
 public:
  TToneCellBase();
  ~TToneCellBase() override;

  Integer FTimeout = 4000;    // ms of silent input before effects sleep
  Integer FSilentTime = 0;    // ms of input without signal
  Byte FSliceCounter = 0;
  Integer FSlicePos = 0;
  Byte FCachedResult = 0;
  Byte FSignal = 0;           // the last block produced signal
  Byte FVisiting = 0;         // re-entry guard of the graph walks

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

  void FreePorts() override;
  void ClearPorts() override;
  void DisconnectAll() override;
  void CreatePorts() override;
  Integer HandleEvent(const TToneCellEvent& Event) override;
  Integer PostEvent(const TToneCellEvent& Event) override;
  void FlushEvents() override;
  void ApplyVolumePan() override;
  bool ProcessBlock() override;
  bool ProcessBlockTimed() override;
  bool ProcessBlockOnInput() override;
  void RenderBlock() override;
  bool GatherInputs() override;
  TToneCellHandle GetHandle() override;
  Integer GetParameterText(Integer ControllerKind, Integer ControllerNumber,
                           Integer Raw, TCardText& Text) override;
  bool UpdateEnabled() override;
  Integer AddOutputLink(Integer Port, Integer PeerPort, TToneCellHandle Peer,
                        Single Gain) override;
  Integer AddInputLink(Integer PeerPort, Integer Port, TToneCellHandle Peer,
                       Single Gain) override;
  Integer RemoveOutputLink(Integer Port, Integer PeerID) override;
  Integer RemoveInputLink(Integer Port, Integer PeerID) override;
  TToneCellLink* FindInputLink(Integer Port, Integer PeerID) override;
  TToneCellLink* FindOutputLink(Integer Port, Integer PeerID) override;
  bool GetConnections(TToneCellConnections& Connections) override;
  bool SetConnections(const TToneCellConnections& Connections) override;
  bool DetachFromPeers() override;
  Integer Reset() override;
  Integer AllocStringParams() override;
  Integer DefineParameters() override;
  void BuildLinkMap() override;
  void BuildControllerMaps() override;
  void SetupParameters() override;
  void RenderSamples(Integer Position) override;
  void ParameterChanged(Integer Index) override;
  Integer ApplyAllParameters(bool FirstFourOnly) override;
  void ReapplyParameters() override;
  void CountConsumers() override;
  void RecountUpstream() override;
  void NoteOn(const TToneCellEvent& Event) override;
  void NoteOff(const TToneCellEvent& Event) override;
  void StartTiming() override;
  void StopTiming() override;
  void CheckOverload() override;
  Integer OverloadTimeout() override;
  bool IsActive() override;
  void ReservedSlot71() override;
  void ReservedSlot72() override;
  bool MapController(Integer& Index, Integer& Value, Integer ControllerKind,
                     Integer ControllerNumber, Integer Raw) override;
  Integer AddStringParam(const char* S) override;
  Integer HandleMessage(Integer Code, intptr_t P1, intptr_t P2, intptr_t P3,
                        intptr_t P4) override;
  void Lock() override;
  void Unlock() override;
  void FormatValue(SmallInt DisplayKind, TCardText& Text, Single Value,
                   Single Min, Single Max) override;
  bool OutputHasSignal() override;
  Integer NotifyHost() override;
  TToneCell* MidiTarget() override;
  bool ProcessStandalone() override;
  void GetProperty(const char* Name, TSignalProcessorProperty& Property) override;
  void WaitWhileQueueing() override;
  void WaitWhileDraining() override;
  void PitchBendChanged() override;
  Byte CardKind() override;

  // FSignal := some sample of the stereo block is neither +0 nor -0.
  void DetectSignal(const Single* Block);
  // The current value of parameter Index (0 when there is none).
  Integer ParameterValue(Integer Index) const;
  // True when a link from Upstream's output to Downstream's input would
  // close a cycle (a card linked to itself included).
  static bool LinkWouldCloseCycle(TToneCell* Upstream, TToneCell* Downstream);

 protected:
  Integer CallHost(Integer Msg, Single X);
  void AdvanceCycle();
  // The cycle step of a card whose sound comes from itself (audio input,
  // files): on the cycle's first call, while enabled, the block is rendered
  // and put through Volume and Pan; linked inputs are not pulled and no
  // queued events are flushed. Later calls of the cycle repeat the answer.
  bool ProcessSourceBlock();

 private:
  Byte FRecounting = 0;  // guards RecountUpstream against re-entry
};

// Cards alive in the process.
Integer LivingToneCells();

// Value brought into the parameter's range (Min and Max taken either way
// round). Every value restored from a file (a rack configuration, a project,
// a preset) goes through this before a card uses it.
Integer ClampToParameterRange(const TToneCellController& C, Integer Value);

// The VST host card ("VSTPluginHost"): one VST 2 plug-in in the rack. Its
// parameters become card parameters 9 + i, notes reach it as MIDI on
// channel 1, an effect plug-in gets the card's input, and its output is
// copied into the card's output port on every rack block.
#pragma once

#include <atomic>
#include <memory>

#include "rack/tonecellbase.h"
#include "rack/vst/vstplugin.h"

namespace InstrVSTMaster1 {

// Parameters before the plug-in's own.
constexpr Integer kFirstPluginParam = 9;
constexpr Integer kGainParam = 4;
// The gain parameter's value that passes the plug-in's output unchanged.
constexpr Integer kUnityGain = 100;

class TToneCellInstrument : public TToneCellBase {
 public:
  TToneCellInstrument();
  ~TToneCellInstrument() override;

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void SetupParameters() override;
  void ParameterChanged(Integer Index) override;
  Integer GetParameterText(Integer ControllerKind, Integer ControllerNumber, Integer Raw,
                           TCardText& Text) override;
  void NoteOn(const TToneCellEvent& Event) override;
  void NoteOff(const TToneCellEvent& Event) override;
  bool ProcessBlock() override;
  void RenderBlock() override;
  Integer Reset() override;
  Integer HandleMessage(Integer Code, intptr_t P1, intptr_t P2, intptr_t P3, intptr_t P4) override;

  virtual void SuspendPlugin();
  void ShowEditor();
  void OnPluginAutomate(Integer Index, Single Value);
  void BuildVSTParameters();

  TVSTPlugin& Plugin() { return *FVSTPlugin; }
  Single OutputGain() const { return FOutputGain; }
  // Blocks of the plug-in's output that held NaN or infinity and were
  // silenced (counted on the render thread).
  Integer NonFiniteBlocks() const { return FNonFiniteBlocks.load(std::memory_order_relaxed); }
  // The message to show once when the plug-in has answered non-finite
  // output since the card was made; empty before that and after it was
  // taken once.
  std::string TakeNonFiniteMessage();
  // Why the plug-in did not load (Loaded when it did, or before a try).
  TVSTLoadResult LoadResult() const { return FLoadResult; }

 private:
  std::unique_ptr<TVSTPlugin> FVSTPlugin;
  Single FOutputGain = 1.0f;
  std::atomic<Integer> FNonFiniteBlocks{0};
  bool FNonFiniteSaid = false;
  bool FInAutomate = false;  // under the card lock
  TVSTLoadResult FLoadResult = TVSTLoadResult::Loaded;
};

}  // namespace InstrVSTMaster1

TToneCellHandle NewCardForVSTPluginHost();

// The rack's two steps for a plug-in file: a host card for Path, which must
// lie in the VST folders (nullptr and the reason in Message otherwise); and,
// once the card is set up, why its plug-in is no usable card (empty when it
// is).
TToneCellHandle NewVSTHostCardFor(const std::string& Path, std::string& Message);
std::string VSTHostCardFailure(TToneCell* Card);

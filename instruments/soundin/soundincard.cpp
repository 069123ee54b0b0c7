/*
 * Turns the rack's audio input into a card output. FBlock is the working buffer: the constructor
 * and SetSampleRate size it, and RenderBlock clears it, lets the rack fill it, scales it and
 * copies it to the first output. ParameterChanged caches the gain in FInputGain, while the port is
 * read from its parameter at each render, so a change of either is heard from the next block on.
 */
#include "instruments/soundin/soundincard.h"

#include <algorithm>

#include "engine/engineclient.h"
#include "engine/enginetypes.h"
#include "rack/channelsums.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"

namespace {
constexpr Integer kParamGain = 4;
constexpr Integer kParamPort = 5;
}  // namespace

TSoundInCard::TSoundInCard() {
  FName = "SoundIn";
  FLabel = FName;
  FDescription = "Sound In from soundcard/s";
  FAuthor = "Quennard";
  FPresetFile = "SoundIn1.pch";
  FHelpContext = 1296;
  FKind = kCardKindInstrument;
  FVersion = 1.0f;
  FParamCount = 6;
  // Never smaller than one stereo frame, so the buffer has real memory even with a block size of
  // 0.
  FBlock.assign(static_cast<size_t>(std::max(2, FStereoBlockSize)), 0.0f);
}

void TSoundInCard::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  // The block is reallocated: not while a render reads it.
  Lock();
  TToneCellBase::SetSampleRate(SampleRate, BlockMs);
  // Sized after the base call, so that the buffer follows the block length that belongs to the new
  // rate.
  FBlock.assign(static_cast<size_t>(std::max(2, FStereoBlockSize)), 0.0f);
  Unlock();
}

Integer TSoundInCard::DefineParameters() {
  TToneCellBase::DefineParameters();
  if (FControllers.size() >= 6) {
    SetControllerInfo(8, FControllers[kParamGain], "Gain", 0, 100, 0, 1000, "Master Gain");
    SetControllerInfo(8, FControllers[kParamPort], "Port", 0, 0, 0, 64, "Source Port");
  }
  return 1;
}

void TSoundInCard::SetupParameters() {
  TToneCellBase::SetupParameters();
  // The sound comes from the input ports, not from linked cards.
  if (!FInputs.empty()) FInputs[0].InUse = 0;
}

void TSoundInCard::ParameterChanged(Integer Index) {
  TToneCellBase::ParameterChanged(Index);
  // The raw value is a percentage: 100 gives a gain of 1 and the maximum of 1000 a gain of 10.
  if (Index == kParamGain) FInputGain = ParameterValue(kParamGain) * 0.01f;
}

// Linked input cards are not pulled and no events are flushed.
bool TSoundInCard::ProcessBlock() { return ProcessSourceBlock(); }

void TSoundInCard::RenderBlock() {
  // Cleared first, so that a read that delivers nothing leaves silence and not the previous block.
  std::fill(FBlock.begin(), FBlock.end(), 0.0f);
  const Integer Count = std::min<Integer>(FStereoBlockSize, static_cast<Integer>(FBlock.size()));
  TSoundEngineAudioBlock Request{FBlock.data(), Count, 4 * Count, nullptr, ParameterValue(kParamPort)};
  // Zeros while the rack's audio input is off or has no ports.
  TSynth::ReadAudioInPort(static_cast<TSynth*>(FRack), Request);
  const Single Gain = FInputGain;
  for (Integer I = 0; I < Count; ++I) FBlock[I] *= Gain;
  // Present also when silent, so that Volume and Pan run every block.
  FOutputPresent = 1;
  FSignal = 1;
  if (!FOutputs.empty() && FOutputs[0].OutputSum) {
    // The shorter of the two blocks sets the copy length, so neither is overrun if their sizes
    // differ.
    std::vector<Single>& Out = FOutputs[0].OutputSum->FBlock;
    std::copy_n(FBlock.begin(), std::min(Out.size(), FBlock.size()), Out.begin());
  }
}

Integer TSoundInCard::GetParameterText(Integer Kind, Integer Number, Integer Raw, TCardText& Text) {
  Integer Index = 0, Value = 0;
  if (!MapController(Index, Value, Kind, Number, Raw)) {
    Text.Assign("Unknown");
    return 1;
  }
  if (Index != kParamPort) return TToneCellBase::GetParameterText(Kind, Number, Raw, Text);
  auto* Rack = static_cast<TSynth*>(FRack);
  ShortString Name = AudioInPortName(Rack ? Rack->EngineClient() : nullptr, Value);
  if (Name.size() > 20) Name.resize(20);
  Text.Assign(Name);
  return 1;
}

TToneCellHandle NewCardForSoundIn() { return (new TSoundInCard)->GetHandle(); }

bool RegisterSoundInCard() { return RegisterToneCellFactory("NewCardForSoundIn", &NewCardForSoundIn); }

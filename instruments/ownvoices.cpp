/*
 * Carries a card from setup to sound: the constructor fills its identity, DefineParameters lays
 * its own rows over the base's, and SetSampleRate sizes FMix. Each block then runs between
 * BeginMix, which clears FMix and the output flags, and PublishMix, which raises them again.
 */
#include "instruments/ownvoices.h"

#include <algorithm>

#include "dsp/cardparams/cardcontroller.h"
#include "rack/channelsums.h"

TOwnVoicesCard::TOwnVoicesCard(const char* Name, const char* Description, const char* Author,
                               const char* PresetFile, Integer HelpContext, Integer ParamCount) {
  FName = Name;
  FLabel = FName;
  FDescription = Description;
  FAuthor = Author;
  FPresetFile = PresetFile;
  FHelpContext = HelpContext;
  FParamCount = ParamCount;
  FVersion = 1.0f;
  FKind = kCardKindInstrument;
}

void TOwnVoicesCard::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TToneCellSynthBase::SetSampleRate(SampleRate, BlockMs);
  // At least two values, so BeginMix can halve the size and still find one frame.
  FMix.assign(static_cast<size_t>(std::max(2, FStereoBlockSize)), 0.0f);
}

Integer TOwnVoicesCard::DefineParameters() {
  TToneCellSynthBase::DefineParameters();
  DefineRows(4, OwnRows());
  return 1;
}

void TOwnVoicesCard::Define(Integer Index, SmallInt Kind, Integer Min, Integer Max, Integer Default,
                            const char* Name, const char* Text, Byte Flag) {
  // Rows 0 to 3 stay as the base defined them; an index past the controllers is dropped silently.
  if (Index < 4 || Index >= static_cast<Integer>(FControllers.size())) return;
  SetControllerInfo(Kind, FControllers[Index], Name, Flag, Default, Min, Max, Text);
}

bool TOwnVoicesCard::PlayingRowChanged(Integer Index, Integer Value, Single& MasterTune, Integer& VoiceCount,
                                       Integer MaxVoices, Integer& GlideSamples) {
  switch (Index) {
    case 5:
    case 6:
      // Either row rebuilds the sum from both, so Tune -3 with Fine 50 gives -2.5.
      MasterTune = static_cast<Single>(ParameterValue(5)) + static_cast<Single>(ParameterValue(6)) * 0.01f;
      return true;
    case 7: FLegato = Value > 0 ? 1 : 0; return true;
    case 8: VoiceCount = std::clamp<Integer>(Value, 0, MaxVoices); return true;
    case 9: GlideSamples = Value * FSamplesPerMs; return true;
    case 10:
      FBendRange = static_cast<Single>(Value);
      PitchBendChanged();
      return true;
    default: return false;
  }
}

Integer TOwnVoicesCard::BeginMix() {
  FOutputPresent = 0;
  FSignal = 0;
  std::fill(FMix.begin(), FMix.end(), 0.0f);
  // Two values make a frame: 512 values cap the count at 256, even if FBlockSize is larger.
  return std::min<Integer>(FBlockSize, static_cast<Integer>(FMix.size()) / 2);
}

void TOwnVoicesCard::PublishMix() {
  FOutputPresent = 1;
  FSignal = 1;
  if (!FOutputs.empty() && FOutputs[0].OutputSum) {
    std::vector<Single>& Out = FOutputs[0].OutputSum->FBlock;
    // Overwrites the port's block; the shorter length bounds the copy.
    std::copy_n(FMix.begin(), std::min(Out.size(), FMix.size()), Out.begin());
  }
}

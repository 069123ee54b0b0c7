#include "instruments/sampler1/instrsamplercard1.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include <algorithm>

#include "rack/channelsums.h"
#include "rack/rack/cardregistry.h"
#include "sampler/model/sampler.h"
#include "sampler/voices/samplerinstr.h"

namespace InstrSamplerCard1 {

TToneCellInstrument::TToneCellInstrument() {
  FName = "Sampler1";
  FLabel = FName;
  FDescription = "Samplercard component - Uses instruments from the wavetable ";
  FAuthor = "Quennard";
  FPresetFile = "TCSamplerCard1.pch";
  FHelpContext = 1273;
  FParamCount = kParamCount;
  FKind = kCardKindInstrument;
  FVersion = 1.0f;
  FSamplerMode = kSamplerModeInstruments;
  FMixBlock.assign(static_cast<size_t>(std::max(2, FStereoBlockSize)), 0.0f);
}

void TToneCellInstrument::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TTCSamplerBase::SetSampleRate(SampleRate, BlockMs);
  FMixBlock.assign(static_cast<size_t>(std::max(2, FStereoBlockSize)), 0.0f);
}

Integer TToneCellInstrument::DefineParameters() {
  TTCSamplerBase::DefineParameters();
  struct TRecord {
    SmallInt Kind;
    const char* Name;
    Integer Min, Max, Default;
    const char* Description;
  };
  static const TRecord Records[] = {
      {42, "Bank", 0, 127, 0, "Bank number"},
      {43, "Instrument", 0, 127, 0, "Instrument in selected bank"},
      {8, "Voices", 1, 12, 6, "Maximum Number of Voices"},
      {29, "Pitchbend range", 1, 36, 2, "Pitchbend range in semi-tones . Half up, half down"},
      {11, "Use 1st Env", 0, 1, 0,
       "If this is on , then a new note on will take the envelope parameters of the longest note "
       "on , otherwise the default envelope for the note will be used . Nice for glide ."},
      {40, "Glide Time", 0, 800, 0, "Pitch glide in milliseconds from start of note ."},
      {25, "Tune", -36, 36, 0, "Number of semi-tones by which to adjust the pitch ."},
      {26, "Fine", -100, 100, 0, "Finetune in cents . ( A cent is 1 hundredth of a semi-tone )"},
      {8, "Gain", 0, 1000, 100, "Master Gain"},
      {51, "Interpolation Method", 0, 4, 4, "Sets the interpolation method used when reading samples"},
  };
  for (Integer I = 0; I < 10; ++I) {
    const TRecord& R = Records[I];
    SetControllerInfo(R.Kind, FControllers[kParamBank + I], R.Name, 0, R.Default, R.Min, R.Max,
                      R.Description);
  }
  return 1;
}

void TToneCellInstrument::ParameterChanged(Integer Index) {
  TTCSamplerBase::ParameterChanged(Index);
  const Integer V = ParameterValue(Index);
  switch (Index) {
    case kParamBank:
    case kParamInstrument:
      Reset();
      SamplerDataChanged();
      break;
    case kParamVoices:
      FPendingVoices = static_cast<Byte>(V);
      FPolyphonyPending = 1;
      break;
    case kParamBendRange:
      FBendRange = static_cast<Single>(V);
      PitchBendChanged();
      break;
    case kParamUseFirstEnv:
      FUseFirstEnv = V > 0 ? 1 : 0;
      FLegato = FUseFirstEnv;
      break;
    case kParamGlideTime:
      FGlideLength = V * FSamplesPerMs;
      FGlideStep = SafeReciprocal(static_cast<Single>(FGlideLength));
      break;
    case kParamTune:
    case kParamFine:
      FTuning = static_cast<Single>(ParameterValue(kParamTune)) +
                static_cast<Single>(ParameterValue(kParamFine)) * 0.01f;
      break;
    case kParamGain:
      FGain = static_cast<Single>(V) * 0.01f;
      for (TDSPXVoice* Voice : FVoices)
        if (Voice) Voice->FVelocityGain = FGain;
      break;
    case kParamInterpolation:
      for (Integer I = 0; I < static_cast<Integer>(FVoices.size()); ++I)
        if (TDSPSamplerControl* E = VoiceEngine(I)) E->SetInterpolation(static_cast<Byte>(V));
      break;
    default:
      break;
  }
}

Integer TToneCellInstrument::HandleEvent(const TToneCellEvent& Event) {
  TTCSamplerBase::HandleEvent(Event);
  switch (Event.Kind) {
    case kCardEventVoiceKind:
      FSamplerMode = static_cast<Byte>(Event.Number & 0xFF);
      break;
    case kCardEventProgramChange: {
      Lock();
      FBank = Event.Number;  // SmallInt: sign-extended
      FInstrument = static_cast<SmallInt>(Event.Value & 0xFFFF);
      if (static_cast<Integer>(FControllers.size()) > kParamInstrument) {
        FControllers[kParamBank].Value = FBank;
        FControllers[kParamInstrument].Value = FInstrument;
      }
      if (VoicesMatchMode()) {
        // The voices are of the kind asked for: they stop and select the
        // new instrument at once, so a note sent right after the program
        // change (the sampler window's preview sends both at once) plays
        // it, and nothing is allocated on the thread that sent it.
        StopAllVoices();
        FBankPending = 1;
        ApplyBankChange();
      } else {
        // Another voice kind (after event 110): every voice is re-created
        // here rather than at the next block, so that a note sent right
        // after finds voices.
        FreeVoices();
        FVoiceCount = -1;
        FPolyphonyPending = 1;
        ApplyPolyphony();  // re-applies the parameters: bank and index from 4 and 5
        FBankPending = 1;
      }
      Unlock();
      break;
    }
    default:
      break;
  }
  return 1;
}

bool TToneCellInstrument::VoicesMatchMode() const {
  if (FVoiceCount <= 0 || FVoices.empty()) return false;
  const bool Instruments = FSamplerMode != kSamplerModeSamples;
  for (TDSPXVoice* X : FVoices) {
    auto* V = dynamic_cast<TDSPSamplerVoice1*>(X);
    if (V == nullptr || V->Engine() == nullptr) return false;
    if ((dynamic_cast<TDSPSamplerInstr*>(V->Engine()) != nullptr) != Instruments) return false;
  }
  return true;
}

TDSPXVoice* TToneCellInstrument::CreateVoice(Integer Index) {
  TDSPSamplerVoice1* V;
  if (FSamplerMode == kSamplerModeSamples) {
    V = new TDSPSamplerSampleVoice1;
  } else {
    FSamplerMode = kSamplerModeInstruments;
    auto* I = new TDSPSamplerInstrVoice1;
    // Zone states for the most zones any key of any instrument sounds,
    // made now, so that selecting and playing on the audio thread finds
    // them ready (the zones that do not sound take none).
    if (auto* E = dynamic_cast<TDSPSamplerInstr*>(I->Engine()); E && FSampler) {
      const TSamplerZoneDemand D = VoiceDemand();
      E->Reserve(D.Zones, D.Needs);
    }
    V = I;
  }
  V->Engine()->SetSampler(static_cast<TSampler*>(FSampler));
  V->FVelocityGain = FGain;
  return V;
}

void TToneCellInstrument::SamplerDataChanged() {
  FBank = ParameterValue(kParamBank);
  FInstrument = ParameterValue(kParamInstrument);
  FBankPending = 1;
}

void TToneCellInstrument::RenderBlock() {
  // 1. Pending changes. Re-creating the voices re-applies every parameter,
  // which would put bank and index back to parameters 4 and 5: a program
  // change's selection is kept aside over it.
  if (FBankPending) {
    const Integer Bank = FBank, Index = FInstrument;
    ApplyPolyphony();
    FBank = Bank;
    FInstrument = Index;
    FBankPending = 1;
    ApplyBankChange();
  } else {
    ApplyPolyphony();
    ApplyBankChange();
  }
  // 2-3. The voices: those that may sound, in index order.
  FOutputPresent = 0;
  std::fill(FMixBlock.begin(), FMixBlock.end(), 0.0f);
  const Integer Count = std::min<Integer>(FVoiceCount, static_cast<Integer>(FVoices.size()));
  const Integer Values = std::min<Integer>(FStereoBlockSize, static_cast<Integer>(FMixBlock.size()));
  Integer Sounding[256];
  Integer Listed = 0;
  ForEachSounding([&](Integer I) {
    if (I < Count && FVoices[I] != nullptr && FVoices[I]->FState != kVoiceIdle)
      Sounding[Listed++] = I;
    else
      FSounding[I >> 6] &= ~(uint64_t(1) << (I & 63));
  });
  auto Ahead = [&](Integer L) { return static_cast<TDSPSamplerVoice1*>(FVoices[Sounding[L]])->Engine(); };
  // The first voices' zone states, which no voice before them fetches.
  for (Integer L = 0; L < std::min<Integer>(Listed, 3); ++L) Ahead(L)->PrefetchZones(false);
  for (Integer L = 0; L < Listed; ++L) {
    const Integer I = Sounding[L];
    auto* V = static_cast<TDSPSamplerVoice1*>(FVoices[I]);
    TDSPSamplerControl* E = V->Engine();
    FOutputPresent = 1;
    Single Pitch;
    const Single Note = static_cast<Single>(V->FNote);
    if (FSamplerMode == kSamplerModeSamples) {
      Pitch = Note;
    } else {
      if (E->FSamplesSinceNoteOn < FGlideLength)
        Pitch = V->FGlideFrom +
                static_cast<Single>(E->FSamplesSinceNoteOn) * FGlideStep * (Note - V->FGlideFrom);
      else
        Pitch = Note;
      V->FCurrentPitch = Note;
      Pitch = Pitch + FTuning + FPitchBend;
    }
    E->SetPitch(Pitch);
    // The next three voices' engines, each a step further on as it comes
    // nearer: the zone states of the third, the filter objects and zone
    // records of the second, whose states are in by now, and the sample
    // records of the next, whose zone records are.
    if (L + 3 < Listed) Ahead(L + 3)->PrefetchZones(false);
    if (L + 2 < Listed) Ahead(L + 2)->PrefetchZones(true);
    if (L + 1 < Listed) Ahead(L + 1)->PrefetchSamples();
    E->FFilterBatch = &FFilterBatch;
    E->Render();
    E->FFilterBatch = nullptr;
    V->FState = E->FNoteState;  // 0 held, 1 released, 2 finished = idle
    V->FAge = E->FSamplesSinceNoteOn;
    V->FReleaseCount = E->FSamplesSinceRelease;
    E->FAwaitingMix = 1;
    if (V->FState == kVoiceIdle) FSounding[I >> 6] &= ~(uint64_t(1) << (I & 63));
  }
  // The engines' blocks are complete once the batch has run; they are
  // summed in voice order, as they were rendered.
  FFilterBatch.Run();
  for (Integer L = 0; L < Listed; ++L) {
    TDSPSamplerControl* E = static_cast<TDSPSamplerVoice1*>(FVoices[Sounding[L]])->Engine();
    if (E == nullptr || !E->FAwaitingMix) continue;
    E->FAwaitingMix = 0;
    const Single* Src = E->OutputBlock();
    Single* Mix = FMixBlock.data();
    Integer K = 0;
#if defined(__SSE2__)
    for (; K + 4 <= Values; K += 4) _mm_storeu_ps(Mix + K, _mm_add_ps(_mm_loadu_ps(Mix + K), _mm_loadu_ps(Src + K)));
#endif
    for (; K < Values; ++K) Mix[K] += Src[K];
  }
  // 4. Into the output port.
  FSignal = FOutputPresent;
  if (FOutputPresent && !FOutputs.empty() && FOutputs[0].OutputSum) {
    std::vector<Single>& Out = FOutputs[0].OutputSum->FBlock;
    std::copy_n(FMixBlock.begin(), std::min(Out.size(), FMixBlock.size()), Out.begin());
  }
}

void TToneCellInstrument::CreateVoices() {
  TTCSamplerBase::CreateVoices();
  // New voices: each is looked at once, and drops out while idle.
  for (Integer W = 0; W < 4; ++W) FSounding[W] = 0;
  for (Integer I = 0; I < std::min<Integer>(static_cast<Integer>(FVoices.size()), 256); ++I)
    FSounding[I >> 6] |= uint64_t(1) << (I & 63);
}

void TToneCellInstrument::StartVoice(Integer Index) {
  if (Index >= 0 && Index < 256) FSounding[Index >> 6] |= uint64_t(1) << (Index & 63);
  TTCSamplerBase::StartVoice(Index);
}

bool TToneCellInstrument::ProcessStandalone() {
  StartTiming();
  RenderBlock();
  if (FOutputPresent) ApplyVolumePan();
  FCachedResult = FOutputPresent;
  StopTiming();
  return FOutputPresent != 0;
}

}  // namespace InstrSamplerCard1

TToneCellHandle NewCardForSampler1() {
  auto* Card = new InstrSamplerCard1::TToneCellInstrument;
  return Card->GetHandle();
}

bool RegisterSampler1Card() { return RegisterToneCellFactory("NewCardForSampler1", &NewCardForSampler1); }

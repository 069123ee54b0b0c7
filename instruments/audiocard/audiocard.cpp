/*
 * Turns audio-file notes into sound: each note picks a voice, the voice streams its file, and the
 * render mixes the voices with the track's audio input. A note-on stores the file key first, and
 * the voice that is then retriggered takes it from there. Parameter changes are pushed straight
 * into the existing voices under the card lock, which note-ons, seeks and reallocation of the mix
 * blocks also take. The render sums into one block, applies the master gain once and copies the
 * result to the first output.
 */
#include "instruments/audiocard/audiocard.h"

#include <algorithm>

#include "engine/enginetypes.h"
#include "instruments/synthcommon.h"
#include "rack/cardevents.h"
#include "rack/channelsums.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"

namespace {

struct TRow {
  SmallInt Kind;
  const char* Name;
  Integer Min, Max, Default;
  const char* Description;
};

// Parameters 4 to 16; 0 to 3 are the base's Volume, Pan, Mute and Solo.
const TRow kRows[] = {
    {8, "Gain", 0, 1000, 100, "Master Gain"},
    {25, "Tune", -36, 36, 0, "Number of semi-tones by which to adjust the pitch ."},
    {26, "Fine", -100, 100, 0, "Finetune in cents . ( A cent is 1 hundredth of a semi-tone )"},
    {29, "Pitchbend range", 1, 36, 2, "Pitchbend range in semi-tones . Half up, half down"},
    {8, "Voices", 1, 64, 8, "Number of voices"},
    {8, "XAmp", 0, 1000, 100, "Amplification for file data after interpolation"},
    {8, "Speed(Coarse)", 1, 64, 10, ""},
    // The stored name of the fine speed has always been the coarse one's.
    {8, "Speed(Coarse)", -100, 100, 0, ""},
    {8, "Interpolate", 0, 3, 1, "Interpolation method"},
    {8, "Fade(MS)", 0, 100, 5, "Fade Length"},
    {11, "Use Note Pitch", 0, 1, 0, "Pitches of Audio File events will be applied during playback"},
    {11, "Pitch Shift", 0, 1, 0,
     "Audio will be pitch shifted , not read faster or slower . Keeps audio the same length for different "
     "pitches ."},
    {45, "GRANFREQ", 7, 127, 10, "Frequency of the delay tune modulator"},
};

// Indexed by the Interpolate value, 0 to 3; a new mode needs a name here and wider clamps where
// the value is used.
const char* const kModeNames[] = {"None", "2 Point", "Linear", "Cubic"};

}  // namespace

// ---- TAudioCardBase --------------------------------------------------------------

TAudioCardBase::TAudioCardBase() : FStreamer(std::make_unique<TAudioFileStreamer>()) {
  FParamCount = kParamCount;
  FLegato = 0;
  SetPolyphony(8);
}

// The voices hold a plain pointer to the streamer, which is destroyed right after this body and
// before the base destructor runs. Voices left for the base to free would outlive it.
TAudioCardBase::~TAudioCardBase() {
  // The voices leave the streamer before it stops.
  Lock();
  FreeVoices();
  Unlock();
}

Integer TAudioCardBase::DefineParameters() {
  TToneCellSynthBase::DefineParameters();
  for (Integer I = kGain; I < kParamCount && I < static_cast<Integer>(FControllers.size()); ++I) {
    const TRow& R = kRows[I - kGain];
    // The default goes before the minimum and maximum here, while a row lists it after them.
    SetControllerInfo(R.Kind, FControllers[I], R.Name, 0, R.Default, R.Min, R.Max, R.Description);
  }
  return 1;
}

// The base handles every index first; only the card's own parameters go on from there. Voice count
// and bend range return before the lock is taken below.
void TAudioCardBase::ParameterChanged(Integer Index) {
  TToneCellSynthBase::ParameterChanged(Index);
  if (Index < kGain || Index >= kParamCount) return;
  const Integer Value = ParameterValue(Index);
  if (Index == kVoices) {
    // The voices and their windows are made here, on the caller's thread,
    // never by the render.
    SetPolyphony(Value);
    if (!FChangingVoices) ApplyPolyphony();
    return;
  }
  if (Index == kBendRange) {
    FBendRange = static_cast<Single>(Value);
    PitchBendChanged();
    return;
  }
  TCardLockGuard Guard(*this);
  switch (Index) {
    case kGain:
      FMasterGain = Value * 0.01f;
      break;
    case kTune:
    case kFine:
      // Tune and Fine share one sum, so both are read again whichever changed: Tune 2 with Fine 50
      // gives 2.5 semitones.
      FFineAmount = ParameterValue(kFine) * 0.01f;
      FTuneSum = static_cast<Single>(ParameterValue(kTune)) + FFineAmount;
      EachVoice([&](TDSPAudioVoice& V) { V.FTune = FTuneSum; });
      break;
    case kXAmp:
      EachVoice([&](TDSPAudioVoice& V) { V.FXAmp = Value * 0.01f; });
      break;
    case kSpeedCoarse:
    case kSpeedFine: {
      // Fine scales Coarse around normal speed. Fine 0 gives 1.0 whatever Coarse is, Fine 50 with
      // Coarse 10 gives 6.0, and Fine -100 with Coarse 10 gives -9.0, so a voice can be handed a
      // negative speed.
      const Single Speed = ParameterValue(kSpeedFine) * 0.01f * ParameterValue(kSpeedCoarse) + 1.0f;
      EachVoice([&](TDSPAudioVoice& V) { V.SetSpeed(Speed); });
      break;
    }
    case kInterpolate:
      EachVoice([&](TDSPAudioVoice& V) { V.FInterpolation = static_cast<Byte>(std::clamp(Value, 0, 3)); });
      break;
    case kFadeMs:
      EachVoice([&](TDSPAudioVoice& V) { V.SetFadeMs(Value); });
      break;
    case kUseNotePitch:
      FUseNotePitch = Value > 0 ? 1 : 0;
      EachVoice([&](TDSPAudioVoice& V) { V.SetUseNotePitch(Value > 0); });
      break;
    case kPitchShift:
      EachVoice([&](TDSPAudioVoice& V) { V.SetPitchShift(Value > 0); });
      break;
    case kGranFreq:
      EachVoice([&](TDSPAudioVoice& V) {
        V.FShiftL.SetSweepFrequency(static_cast<Single>(Value));
        V.FShiftR.SetSweepFrequency(static_cast<Single>(Value));
      });
      break;
    default:
      break;
  }
}

Integer TAudioCardBase::GetParameterText(Integer Kind, Integer Number, Integer Raw, TCardText& Text) {
  Integer Index = 0, Value = 0;
  // MapController fills Index and Value; a controller it can't map still yields a text and a
  // result of 1.
  if (!MapController(Index, Value, Kind, Number, Raw)) {
    Text.Assign("Unknown");
    return 1;
  }
  if (Index != kInterpolate) return TToneCellSynthBase::GetParameterText(Kind, Number, Raw, Text);
  Text.Assign(kModeNames[std::clamp(Value, 0, 3)]);
  return 1;
}

TDSPXVoice* TAudioCardBase::CreateVoice(Integer) { return new TDSPAudioVoice(FStreamer.get()); }

void TAudioCardBase::NoteOn(const TToneCellEvent& Event) {
  TCardLockGuard Guard(*this);
  // Set before the base starts the note, because RetriggerVoice gets only a voice index and reads
  // the key from here. The lock spans both steps so the key can't change between them.
  FNextKey = EventChannel(Event);
  TToneCellSynthBase::NoteOn(Event);
}

void TAudioCardBase::RetriggerVoice(Integer Index) {
  TCardLockGuard Guard(*this);
  if (TDSPAudioVoice* V = AudioVoice(Index)) {
    V->FKey = FNextKey;
    V->Retrigger();
  }
}

void TAudioCardBase::SeekFirstVoice(Integer OffsetMs) {
  TCardLockGuard Guard(*this);
  auto* V = static_cast<TDSPAudioVoice*>(FLastVoice);
  if (!V || !V->HasEntry()) return;
  // Milliseconds per frame: at 8000 Hz this is 0.125, so an offset of 500 ms becomes frame 4000.
  // An entry without a valid rate seeks to frame 0.
  const Double PerFrame = V->Entry().SampleRate > 0 ? 1000.0 / V->Entry().SampleRate : 0.0;
  const Integer Frames = PerFrame > 0 ? static_cast<Integer>(OffsetMs / PerFrame) : 0;
  V->SeekFrames(Frames);
}

// ---- TAudioCard ------------------------------------------------------------------

TAudioCard::TAudioCard() {
  FName = "AudioCard";
  FLabel = FName;
  FDescription =
      "Allows Audio Input Routing via Tracks , and playback of Audio File events found in Audio File "
      "Repository";
  FAuthor = "Quennard";
  FPresetFile = "Audio1.pch";
  FHelpContext = 1272;
  FVersion = 1.0f;
  FKind = kCardKindInstrument;
  FIsAudioTrack = 1;
  // At least one stereo frame is allocated, even while the block size is still zero.
  FMix.assign(static_cast<size_t>(std::max(2, FStereoBlockSize)), 0.0f);
  FScratch = FMix;
}

void TAudioCard::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  // The blocks are reallocated: not while a render reads them.
  TCardLockGuard Guard(*this);
  // The base goes first so that the blocks below are sized from the block size it leaves behind.
  TAudioCardBase::SetSampleRate(SampleRate, BlockMs);
  FMix.assign(static_cast<size_t>(std::max(2, FStereoBlockSize)), 0.0f);
  FScratch = FMix;
}

void TAudioCard::SetupParameters() {
  TAudioCardBase::SetupParameters();
  if (!FInputs.empty()) FInputs[0].InUse = 0;
}

bool TAudioCard::ProcessBlock() { return ProcessSourceBlock(); }

void TAudioCard::RenderBlock() {
  ApplyPolyphony();
  FOutputPresent = 0;
  std::fill(FMix.begin(), FMix.end(), 0.0f);
  // FScratch is kept the same length as FMix, so this one bound holds for both blocks.
  const Integer Count = std::min<Integer>(FStereoBlockSize, static_cast<Integer>(FMix.size()));
  auto* Rack = static_cast<TSynth*>(FRack);
  const bool Offline = Rack && Rack->OfflineRender();
  for (TDSPXVoice* X : FVoices) {
    auto* V = static_cast<TDSPAudioVoice*>(X);
    if (!V || V->Idle() || !V->Streaming()) continue;
    // The base's bend maps the centre of its asymmetric range to a hair
    // above 0; a centred wheel must leave the file at its own speed.
    V->FBend = FPitchBendValue == 0 ? 0.0f : FPitchBend;
    // The voices share this scratch block, so it is cleared before each one to keep the previous
    // voice's samples out of the sum.
    std::fill_n(FScratch.begin(), Count, 0.0f);
    V->Render(FScratch.data(), Count, Offline);
    for (Integer I = 0; I < Count; ++I) FMix[I] += FScratch[I];
  }
  // Zeroed here too: without a rack the reader leaves the block as it is.
  std::fill_n(FScratch.begin(), Count, 0.0f);
  TSoundEngineAudioBlock Request{FScratch.data(), Count, 4 * Count, nullptr, 0};
  TSynth::ReadAudioInForTrack(Rack, Request, GetHandle());
  const Single Gain = FMasterGain;
  // The gain covers file playback and live input alike: 0.4 from the voices plus 0.2 from the
  // input at Gain 50 gives 0.3. Nothing is clipped here.
  for (Integer I = 0; I < Count; ++I) FMix[I] = (FMix[I] + FScratch[I]) * Gain;
  FOutputPresent = 1;
  FSignal = 1;
  if (!FOutputs.empty() && FOutputs[0].OutputSum) {
    std::vector<Single>& Out = FOutputs[0].OutputSum->FBlock;
    // This overwrites the start of the output block rather than adding to it, and the shorter of
    // the two lengths limits the copy.
    std::copy_n(FMix.begin(), std::min(Out.size(), FMix.size()), Out.begin());
  }
}

// The caller receives only the handle; nothing here keeps the pointer or deletes the card.
TToneCellHandle NewCardForAudioCard() { return (new TAudioCard)->GetHandle(); }

bool RegisterAudioCard() { return RegisterToneCellFactory("NewCardForAudioCard", &NewCardForAudioCard); }

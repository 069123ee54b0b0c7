/*
 * Keeps the note state of a voice and passes note and rate changes down to its envelopes, LFOs,
 * filters and oscillators. Retrigger and SetSampleRate call the base class first at each level, so
 * one virtual call reaches the parts of the whole chain. Legato copies envelope state from one
 * voice to another through TakeOverEnvelope. Wave, filter and shaper changes build the new object
 * first, then install it under the owner's lock, with Osc, F or S keeping the requested type
 * beside it.
 */
#include "rack/voices/synthvoices.h"

#include <algorithm>
#include <memory>

#include "dsp/oscillators/tableoscillators.h"
#include "foundation/app/vornaapp.h"
#include "rack/voices/synthbase.h"

// ---- Bare voice ----------------------------------------------------------------

TDSPXVoice::TDSPXVoice() {
  FState = kVoiceIdle;
  FVelocityGain = 1.0f;
  FAge = 0;
  FPosition = 0;
  FAmpOffset = 0;
  FDetune = 0;
}

void TDSPXVoice::Reset() {
  FState = kVoiceIdle;
  FAge = 0;
  FReleaseCount = 0;
  // An ordinary pitch, not kNoPreviousPitch. StopAllVoices therefore puts the mark on the last
  // voice after this has run.
  FNote = 48;
  FGlideFrom = 48.0f;
  FCurrentPitch = 48.0f;
}

void TDSPXVoice::Release() {
  FReleaseCount = 0;
  FState = kVoiceReleased;
}

void TDSPXVoice::LegatoFrom(TDSPXVoice*, bool) {}

void TDSPXVoice::Retrigger() { FPosition = 0; }

void TDSPXVoice::StartNote() {}

// FOwner must not change between this call and UnlockOwner, since each of them chooses the lock
// from it anew.
void TDSPXVoice::LockOwner() {
  if (FOwner)
    FOwner->Lock();
  else
    AppLock.lock();
}

void TDSPXVoice::UnlockOwner() {
  if (FOwner)
    FOwner->Unlock();
  else
    AppLock.unlock();
}

// ---- Envelope voice --------------------------------------------------------------

// The amplitude envelope rises to where the other one is now, the
// modulation envelope to its held level.
void TakeOverEnvelope(TDSPEnvelope& E, const TDSPEnvelope& P, Single Velocity, Integer VoiceCount,
                      bool RetriggerFlag, Single Target) {
  E.FFinished = 0;
  E.FGate = Velocity;
  E.FVelocity = Velocity;
  if (VoiceCount > 1) {
    if (RetriggerFlag) {
      // The voice was idle, so there is no sound of its own to fade: the level is cleared and the
      // rise starts from 0.
      E.FRamping = 0;
      E.FRampCount = 0;
      E.FRampLength = 0;
      E.FLevel = 0;
      E.FLastLevel = 0;
      E.FOut = 0;
    } else {
      // The voice came from a released note: fade its own sound out first,
      // longer than a retrigger's ramp.
      E.FRamping = 1;
      E.FRampCount = 0;
      E.FRampLength = kLegatoFadeMs * E.FSamplesPerMs;
    }
    E.FRising = 1;
    E.FRiseCount = 0;
    // With 48 samples per millisecond the rise takes 12 * 48 = 576 samples, and the fade above 24
    // * 48 = 1152.
    E.FRiseLength = kLegatoRiseMs * E.FSamplesPerMs;
    E.FRiseTarget = Target;
    E.FRetrigger = P.FRetrigger;
    // Stage position and retrigger value come from P, so E carries on in the stage P has reached
    // instead of starting its attack.
    E.FCounter = P.FCounter;
  } else {
    E.FRamping = P.FRamping;
    E.FRampCount = P.FRampCount;
    E.FRampLength = P.FRampLength;
    E.FLevel = P.FLevel;
    E.FLastLevel = P.FLastLevel;
    E.FOut = P.FOut;
    E.FRetrigger = P.FRetrigger;
    E.FCounter = P.FCounter;
  }
}

void TDSPEnvVoice::Reset() {
  TDSPXVoice::Reset();
  for (TDSPADSR* E : {&FEnv1, &FEnv2}) {
    E->SetRetrigger(0);
    E->SetGate(0);
  }
}

void TDSPEnvVoice::Release() {
  TDSPXVoice::Release();
  for (TDSPADSR* E : {&FEnv1, &FEnv2}) {
    E->SetGate(0);
    E->SetRetrigger(0);
  }
}

void TDSPEnvVoice::LegatoFrom(TDSPXVoice* Previous, bool RetriggerFlag) {
  // A previous voice without envelopes has nothing to hand over, and this voice's envelopes stay
  // as they are. FVelocity must already belong to the new note.
  auto* P = dynamic_cast<TDSPEnvVoice*>(Previous);
  if (!P) return;
  TakeOverEnvelope(FEnv1, P->FEnv1, FVelocity, FVoiceCount, RetriggerFlag, P->FEnv1.FLevel);
  TakeOverEnvelope(FEnv2, P->FEnv2, FVelocity, FVoiceCount, RetriggerFlag, P->FEnv2.FLastLevel);
}

void TDSPEnvVoice::Retrigger() {
  TDSPXVoice::Retrigger();
  for (TDSPADSR* E : {&FEnv1, &FEnv2}) {
    // Ends a rise left over from an earlier legato take-over, which would otherwise run on into
    // the new attack.
    E->FRising = 0;
    E->SetGate(FVelocity);
    E->SetRetrigger(0);
  }
}

void TDSPEnvVoice::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPXVoice::SetSampleRate(SampleRate, BlockMs);
  FEnv1.SetSampleRate(SampleRate, BlockMs);
  FEnv2.SetSampleRate(SampleRate, BlockMs);
}

// ---- Synthesizer voice -------------------------------------------------------------

TDSPSynthVoice::TDSPSynthVoice() = default;

void TDSPSynthVoice::StartNote() {
  // An LFO whose flag is clear runs on from the phase of the voice's last note. Legato notes come
  // through here too, so a set flag restarts the LFO even when the envelopes continue.
  if (FLfo1Reset) FLfo1.ResetPhase();
  if (FLfo2Reset) FLfo2.ResetPhase();
  if (FLfo3Reset) FLfo3.ResetPhase();
}

void TDSPSynthVoice::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPEnvVoice::SetSampleRate(SampleRate, BlockMs);
  // The LFOs compute one value per control tick, not per sample.
  for (TDSPOscillator* L : {&FLfo1, &FLfo2, &FLfo3}) L->SetSampleRate(FControlRate, BlockMs);
  for (TDSPMultiFilter* F : {&FFilter1L, &FFilter1R, &FFilter2L, &FFilter2R})
    F->SetSampleRate(SampleRate, BlockMs);
  FShaperL.SetSampleRate(SampleRate, BlockMs);
  FShaperR.SetSampleRate(SampleRate, BlockMs);
}

TDSPOscillator* TDSPSynthVoice::Lfo(Integer I) {
  switch (I) {
    case 1: return &FLfo1;
    case 2: return &FLfo2;
    case 3: return &FLfo3;
    default: return nullptr;
  }
}

TDSPMultiFilter* TDSPSynthVoice::Filter(Integer I) {
  switch (I) {
    case 1: return &FFilter1L;
    case 2: return &FFilter1R;
    case 3: return &FFilter2L;
    case 4: return &FFilter2R;
    default: return nullptr;
  }
}

TDSPMultiShaper1* TDSPSynthVoice::Shaper(Integer I) {
  switch (I) {
    case 1: return &FShaperL;
    case 2: return &FShaperR;
    default: return nullptr;
  }
}

void TDSPSynthVoice::SwapOscillatorWave(TDSPOscillator& Osc, Single WaveType) {
  // Out-of-range requests go to the nearest end: 130 selects wave 127, and -3 selects wave 0.
  const Integer Index = std::clamp<Integer>(DSPRoundEven(WaveType), 0, 127);
  std::unique_ptr<TDSPBaseOscillator> Fresh = CreateWaveOscillator(Index);
  Fresh->SetOwnBuffers(Osc.FOwnBuffers != 0);
  Fresh->SetSampleRate(Osc.FSampleRate, Osc.FBlockMs);
  std::unique_ptr<TDSPBaseOscillator> Old;
  LockOwner();
  // Amplitude and pitch are copied under the lock, so they are the values in force at the swap.
  // Osc must already hold an oscillator. If a band-limited one holds 0.9, it was given 0.3, and
  // 0.3 is what the new one gets; copying 0.9 would triple the level with each change between
  // band-limited waves.
  const TDSPBaseOscillator& Cur = *Osc.FOscillator;
  // A band-limited oscillator holds three times the amplitude it was given.
  if (dynamic_cast<const TDSPBlitOscillator*>(&Cur))
    Fresh->SetAmplitude(Cur.FAmplitude / 3.0f);
  else
    Fresh->SetAmplitude(Cur.FAmplitude);
  Fresh->SetPitch(Cur.FPitch);
  // Comes after amplitude and pitch are set, so that the buffers are filled from the copied values
  // and not from the defaults of a new object.
  if (Osc.FOwnBuffers) Fresh->FillParameterBuffers();
  // FWaveValue keeps the request as it came and FWaveIndex the wave in use: a request of 130
  // stores 130 and 127.
  Osc.FWaveValue = WaveType;
  Osc.FWaveIndex = static_cast<SmallInt>(Index);
  Old = std::move(Osc.FOscillator);
  Osc.FOscillator = std::move(Fresh);
  Osc.FReady = 1;
  UnlockOwner();
  // Old goes here, outside the lock and after any render that used it.
}

void TDSPSynthVoice::SetLfoWave(Integer I, Single WaveType) {
  if (TDSPOscillator* L = Lfo(I)) SwapOscillatorWave(*L, WaveType);
}

void TDSPSynthVoice::SetFilterKind(Integer I, Single FilterType) {
  TDSPMultiFilter* F = Filter(I);
  // Asking for the present type changes nothing, so the running filter keeps its state. The test
  // uses the value before clipping, as it is stored below: 60 sent twice builds the filter for
  // type 50 once.
  if (!F || FilterType == F->FFilterTypeValue) return;
  Single V = FilterType;
  F->ClipSingle(V, 0.0f, 50.0f);
  const SmallInt Type = static_cast<SmallInt>(DSPRoundEven(V));
  std::unique_ptr<TDSPFilter> Fresh = CreateFilterOfType(Type);
  Fresh->SetOwnBuffers(F->FOwnBuffers != 0);
  Fresh->SetSampleRate(F->FSampleRate, F->FBlockMs);
  // Done while the render cannot yet see the new filter, which keeps the time under the lock
  // short.
  Fresh->Reset();
  Fresh->UpdateCoefficients();
  std::unique_ptr<TDSPFilter> Old;
  LockOwner();
  // Without a filter in place there are no settings to carry over, and the new one keeps its own.
  if (F->FFilter) {
    Fresh->SetCutoff(F->FFilter->FCutoff);
    Fresh->SetResonance(F->FFilter->FResonance);
    Fresh->SetBandwidth(F->FFilter->FBandwidth);
  }
  F->FFilterTypeValue = FilterType;
  F->FFilterType = Type;
  Old = std::move(F->FFilter);
  F->FFilter = std::move(Fresh);
  F->FReady = 1;
  UnlockOwner();
}

void TDSPSynthVoice::SetShaperKind(Integer I, Single ShaperType) {
  TDSPMultiShaper1* S = Shaper(I);
  if (!S) return;
  // There is no test for an unchanged type as in SetFilterKind, so a repeated request builds a new
  // shaper again.
  const Integer Type = std::clamp<Integer>(DSPRoundEven(ShaperType), 0, 50);
  // Types without a class keep the current shaper.
  std::unique_ptr<TDSPShaper> Fresh = CreateShaperOfType(Type);
  if (Fresh) {
    Fresh->SetShapeAmount(S->FAmount);
    Fresh->SetSampleRate(S->FSampleRate, S->FBlockMs);
  }
  std::unique_ptr<TDSPShaper> Old;
  LockOwner();
  // Both type fields take the request even if no shaper was made for it, so FType can name a type
  // other than that of the shaper still running.
  S->FTypeValue = ShaperType;
  S->FType = static_cast<SmallInt>(Type);
  if (Fresh) {
    Old = std::move(S->FShaper);
    S->FShaper = std::move(Fresh);
  }
  // Under the lock and after the swap, so it works on the shaper that the next render will use.
  S->UpdateCoefficients();
  UnlockOwner();
}

// ---- Oscillator voices -------------------------------------------------------------

void TDSPSynthVoice1::Retrigger() {
  TDSPSynthVoice::Retrigger();
  // Reached only through a retrigger. A legato note leaves the phase alone, so the waveform goes
  // on without a jump.
  FOsc1.ResetPhase();
}

void TDSPSynthVoice1::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSynthVoice::SetSampleRate(SampleRate, BlockMs);
  FOsc1.SetSampleRate(SampleRate, BlockMs);
  FTune1.SetSampleRate(SampleRate, BlockMs);
}

TDSPOscillator* TDSPSynthVoice1::Oscillator(Integer I) { return I == 1 ? &FOsc1 : nullptr; }

TDSPDiatonicTune1* TDSPSynthVoice1::Tune(Integer I) { return I == 1 ? &FTune1 : nullptr; }

void TDSPSynthVoice1::SetOscillatorWave(Integer I, Single WaveType) {
  // Oscillator is virtual, so this one method serves the larger voices as well: 5 finds FOsc5 in a
  // six-oscillator voice and does nothing in a two-oscillator one.
  if (TDSPOscillator* O = Oscillator(I)) SwapOscillatorWave(*O, WaveType);
}

void TDSPSynthVoice2::Retrigger() {
  TDSPSynthVoice1::Retrigger();
  FOsc2.ResetPhase();
}

void TDSPSynthVoice2::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSynthVoice1::SetSampleRate(SampleRate, BlockMs);
  FOsc2.SetSampleRate(SampleRate, BlockMs);
  FTune2.SetSampleRate(SampleRate, BlockMs);
}

TDSPOscillator* TDSPSynthVoice2::Oscillator(Integer I) {
  // Each level answers for its own number and passes the others down; number 1, and numbers
  // outside the range, end in TDSPSynthVoice1.
  return I == 2 ? &FOsc2 : TDSPSynthVoice1::Oscillator(I);
}

TDSPDiatonicTune1* TDSPSynthVoice2::Tune(Integer I) {
  return I == 2 ? &FTune2 : TDSPSynthVoice1::Tune(I);
}

void TDSPSynthVoice3::Retrigger() {
  TDSPSynthVoice2::Retrigger();
  FOsc3.ResetPhase();
}

void TDSPSynthVoice3::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSynthVoice2::SetSampleRate(SampleRate, BlockMs);
  FOsc3.SetSampleRate(SampleRate, BlockMs);
  FTune3.SetSampleRate(SampleRate, BlockMs);
}

TDSPOscillator* TDSPSynthVoice3::Oscillator(Integer I) {
  return I == 3 ? &FOsc3 : TDSPSynthVoice2::Oscillator(I);
}

TDSPDiatonicTune1* TDSPSynthVoice3::Tune(Integer I) {
  return I == 3 ? &FTune3 : TDSPSynthVoice2::Tune(I);
}

void TDSPSynthVoice6::Retrigger() {
  // Restarts the envelopes and oscillators 1 to 3 through the chain, leaving three phases to reset
  // here.
  TDSPSynthVoice3::Retrigger();
  FOsc4.ResetPhase();
  FOsc5.ResetPhase();
  FOsc6.ResetPhase();
}

void TDSPSynthVoice6::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSynthVoice3::SetSampleRate(SampleRate, BlockMs);
  for (TDSPOscillator* O : {&FOsc4, &FOsc5, &FOsc6}) O->SetSampleRate(SampleRate, BlockMs);
  for (TDSPDiatonicTune1* T : {&FTune4, &FTune5, &FTune6}) T->SetSampleRate(SampleRate, BlockMs);
}

TDSPOscillator* TDSPSynthVoice6::Oscillator(Integer I) {
  switch (I) {
    case 4: return &FOsc4;
    case 5: return &FOsc5;
    case 6: return &FOsc6;
    // Numbers 1 to 3 are found further down. A 7 passes through all the levels below and comes
    // back as null, so callers have to test the result.
    default: return TDSPSynthVoice3::Oscillator(I);
  }
}

TDSPDiatonicTune1* TDSPSynthVoice6::Tune(Integer I) {
  switch (I) {
    case 4: return &FTune4;
    case 5: return &FTune5;
    case 6: return &FTune6;
    // Tunes use the same numbers as the oscillators, so tune 4 belongs with oscillator 4.
    default: return TDSPSynthVoice3::Tune(I);
  }
}

/*
 * Builds a waveform oscillator from a wave number and wraps it in TDSPOscillator, which forwards
 * the work to it and, in the sample routines, copies the result back to its own FOut. Changing the
 * wave type or the sample rate replaces the inner oscillator, carrying over pitch and amplitude
 * but not the phase, so a pointer to the old one must not be kept. A separate path renders up to
 * eight sine oscillators in one call; it casts without checking, so AllPlainSines has to hold for
 * the group first.
 */
#include "dsp/oscillators/dsposcillator.h"

#include <algorithm>
#include <cstring>

#include "dsp/oscillators/tableoscillators.h"
#include "dsp/oscillators/waveoscillators.h"

// Out-of-range numbers still give an oscillator: -5 is clamped to 0, a TSawOsc1, while 60 reaches
// the default, the same TSineOsc1 as number 6.
std::unique_ptr<TDSPBaseOscillator> CreateWaveOscillator(Integer WaveType) {
  switch (std::clamp<Integer>(WaveType, 0, 127)) {
    case 0: return std::make_unique<TSawOsc1>();
    case 1: return std::make_unique<TSoftsawOsc1>();
    case 2: return std::make_unique<TAltSawOsc1>();
    case 3: return std::make_unique<TTriangleOsc1>();
    case 4: return std::make_unique<TTriangleOsc2>();
    case 5: return std::make_unique<TSquareOsc1>();
    case 6: return std::make_unique<TSineOsc1>();
    case 7: return std::make_unique<THexOsc1>();
    case 8: return std::make_unique<TBumpsOsc1>();
    case 9: return std::make_unique<TDblBumpsOsc1>();
    case 10: return std::make_unique<TAltBumpsOsc1>();
    case 11: return std::make_unique<TAltBumpsOsc2>();
    case 12: return std::make_unique<TSquareBumpsOsc1>();
    case 13: return std::make_unique<TMultiOsc1>();
    case 14: return std::make_unique<TMultiOsc2>();
    case 15: return std::make_unique<TMultiOsc3>();
    case 16: return std::make_unique<TSinExpOsc1>();
    case 17: return std::make_unique<TSinCosOsc1>();
    case 18: return std::make_unique<TSinCosTanOsc1>();
    case 19: return std::make_unique<TSinCosTanOsc2>();
    case 20: return std::make_unique<TSinCosSqrtOsc1>();
    case 21: return std::make_unique<TCosExpOsc1>();
    case 22: return std::make_unique<TCosSqrtTanOsc1>();
    case 23: return std::make_unique<TSqrtExpOsc1>();
    case 24: return std::make_unique<TSqrtTanOsc1>();
    case 25: return std::make_unique<TExpOsc1>();
    case 26: return std::make_unique<TTanExpOsc1>();
    case 27: return std::make_unique<TCoTanExpOsc1>();
    case 28: return std::make_unique<TNoiseOsc1>();
    case 29: return std::make_unique<TGaussianNoiseOsc1>();
    case 30: return std::make_unique<TCosineOsc1>();
    case 31: return std::make_unique<TNoiseOsc2>();
    case 32: return std::make_unique<TSawSinOsc1>();
    case 33: return std::make_unique<TImpulse20Osc1>();
    case 34: return std::make_unique<TImpulse10Osc1>();
    case 35: return std::make_unique<THalfSinOsc1>();
    case 36: return std::make_unique<TSineOsc2>();
    case 37: return std::make_unique<TWavBlnkOsc1>();
    case 38: return std::make_unique<TBlitSawOsc1>();
    case 39: return std::make_unique<TMixOsc1>();
    case 40: return std::make_unique<TMixOsc2>();
    case 41: return std::make_unique<TSin3Oct1>();
    case 42: return std::make_unique<TNoiseOsc3>();
    case 43: return std::make_unique<TNoiseOsc4>();
    case 44: return std::make_unique<TNoiseOsc5>();
    case 45: return std::make_unique<TParabolaOsc1>();
    case 46: return std::make_unique<TSineOsc3>();
    case 47: return std::make_unique<TCosineOsc2>();
    case 48: return std::make_unique<TRoseCurveOsc1>();
    default: return std::make_unique<TSineOsc1>();
  }
}

// The plain base object comes first because RecreateOscillator reads amplitude and pitch from the
// current oscillator, which therefore must not be null.
TDSPOscillator::TDSPOscillator() : FOscillator(std::make_unique<TDSPBaseOscillator>()) {
  RecreateOscillator();
}

void TDSPOscillator::SetWaveType(Single Value) {
  FWaveValue = Value;
  FWaveIndex = static_cast<SmallInt>(std::clamp<Integer>(Round(Value), 0, 127));
  // Runs even when the index is unchanged, so setting the same wave again also restarts the phase.
  RecreateOscillator();
}

void TDSPOscillator::RecreateOscillator() {
  FReady = 0;
  std::unique_ptr<TDSPBaseOscillator> Fresh = CreateWaveOscillator(FWaveIndex);
  Fresh->SetOwnBuffers(FOwnBuffers != 0);
  // Must precede SetPitch, which computes the phase step from the sample rate in force at the
  // call.
  Fresh->SetSampleRate(FSampleRate, FBlockMs);
  // Old refers to the object that the move below destroys, so everything needed from it is read
  // before. A band-limited oscillator given 0.5 holds 1.5; dividing by 3 hands on 0.5 again, where
  // a plain copy would grow with each change between such waves.
  const TDSPBaseOscillator& Old = *FOscillator;
  // A band-limited oscillator holds three times the amplitude it was given.
  if (dynamic_cast<const TDSPBlitOscillator*>(&Old))
    Fresh->SetAmplitude(Old.FAmplitude / 3.0f);
  else
    Fresh->SetAmplitude(Old.FAmplitude);
  Fresh->SetPitch(Old.FPitch);
  // SetAmplitude and SetPitch change members only; the block routines read the blocks.
  if (FOwnBuffers) Fresh->FillParameterBuffers();
  FOscillator = std::move(Fresh);
  FReady = 1;
}

Single TDSPOscillator::ValueAtPhase(Single Phase) {
  TDSPBaseOscillator& O = *FOscillator;
  Single V = Phase;
  // Shifts by whole periods, which keeps the place in the cycle: in the base range (maximum 96,
  // period 48) a phase of 100 becomes 100 - 1 * 48 = 52. The test for 0 avoids a division by zero.
  if (V >= O.FPhaseMax && O.FPhaseMax != 0)
    V = V - DSPTrunc(V / O.FPhaseMax) * O.FPhasePeriod;
  else if (V < O.FPhaseMin && O.FPhaseMax != O.FPhaseMin)
    V = O.FPhasePeriod + V + DSPTrunc(V / (O.FPhaseMax - O.FPhaseMin)) * O.FPhasePeriod;
  // The running phase stays here, neither restored nor stepped, and the value returned carries no
  // amplitude.
  O.FPhase = V;
  O.Process();
  return O.FOut;
}

// The offset counts cycles, like a phase-modulation input.
void TDSPOscillator::ProcessWithPhaseOffset() { FOut = FOscillator->SampleAtOffset(FPhaseOffset); }

void TDSPOscillator::RenderSamples(Single* Out, Integer Frames) {
  // With nothing to render, FOut keeps its earlier sample.
  if (Frames <= 0) return;
  FOscillator->RenderSamples(Out, Frames);
  FOut = FOscillator->FOut;
}

// Answers for the oscillators as they are now; a later SetWaveType or SetSampleRate replaces them,
// so the answer must be asked for again. A null entry gives false, an empty group true.
bool AllPlainSines(TDSPOscillator* const* Osc, Integer Count) {
  for (Integer K = 0; K < Count; ++K)
    if (!Osc[K] || !dynamic_cast<TSineOsc1*>(Osc[K]->FOscillator.get())) return false;
  return true;
}

// Local, so that it inlines into both entries.
static inline void SinesAtPhases(TDSPOscillator* const* Osc, const Single* Phases, Integer Count) {
  constexpr Integer kMost = 8;
  // The local arrays hold eight. Oscillators past the eighth are not rendered and keep their FOut,
  // so a larger group has to be split by the caller.
  Count = std::min(Count, kMost);
  TSineOsc1* Sines[kMost] = {};
  Single Out[kMost] = {};
  // Unchecked cast: any other kind of oscillator here is undefined behaviour.
  for (Integer K = 0; K < Count; ++K) Sines[K] = static_cast<TSineOsc1*>(Osc[K]->FOscillator.get());
  TSineOsc1::SamplesAtPhases(Sines, Phases, Out, Count);
  for (Integer K = 0; K < Count; ++K) Osc[K]->FOut = Out[K];
}

// The phases are absolute positions in phase units, one for each oscillator, not offsets from the
// running phase.
void ProcessSinesAtPhases(TDSPOscillator* const* Osc, const Single* Phases, Integer Count) {
  SinesAtPhases(Osc, Phases, Count);
}

void ProcessSinesWithPhaseOffsets(TDSPOscillator* const* Osc, Integer Count) {
  constexpr Integer kMost = 8;
  Count = std::min(Count, kMost);
  Single Phases[kMost] = {};
  for (Integer K = 0; K < Count; ++K) {
    // As SampleAtOffset does; a sine's cycle is one phase unit.
    const TDSPBaseOscillator& O = *Osc[K]->FOscillator;
    // The qualified name calls the base version directly, without virtual dispatch. Phase 95.9
    // with offset 0.3 gives 96.2, which wraps to 48.2.
    Phases[K] = O.TDSPBaseOscillator::WrapPhase(O.FPhase + Osc[K]->FPhaseOffset);
  }
  SinesAtPhases(Osc, Phases, Count);
}

void TDSPOscillator::SetTrigger(Single V) {
  if (V == FTrigger) return;
  FTrigger = V;
  FTriggerHigh = V > 0;
  // Written as a negation so that exactly one of the two flags is set, even for a value that is
  // not a number.
  FTriggerLow = !(V > 0);
}


void TDSPOscillator::ProcessBuffer() {
  FOscillator->ProcessBuffer();
  // Either block may be absent, and then nothing is copied. The maximum keeps a negative block
  // size from turning into a huge unsigned length.
  if (FOutBuf && FOscillator->FOutBuf)
    std::memcpy(FOutBuf, FOscillator->FOutBuf, sizeof(Single) * std::max<Integer>(FBlockSize, 0));
}

void TDSPOscillator::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  // Comes first because RecreateOscillator passes on this object's own FSampleRate and FBlockMs.
  TDSPControl::SetSampleRate(SampleRate, BlockMs);
  FOscillator->SetSampleRate(SampleRate, BlockMs);
  RecreateOscillator();
}

void TDSPOscillator::SetOwnBuffers(bool Flag) {
  TDSPControl::SetOwnBuffers(Flag);
  // Reaches the current oscillator only; later ones receive the flag from FOwnBuffers in
  // RecreateOscillator.
  FOscillator->SetOwnBuffers(Flag);
}

// Only the output block: the waveform oscillator owns the parameter blocks.
void TDSPOscillator::AllocateBuffers() { TDSPControl::AllocateBuffers(); }

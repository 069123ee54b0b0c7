/*
 * Builds a filter from a type number and wraps it in a kernel that passes samples through it.
 * Changing the type replaces the owned filter but carries over its cutoff, resonance and
 * bandwidth. FReady is 0 during the swap and gates both processing methods. After construction
 * there is an owned filter, which the update and rate methods rely on without a test.
 */
#include "dsp/filters/multifilter.h"

#include <algorithm>

#include "dsp/filters/biquadfilters.h"
#include "dsp/filters/butterworth.h"
#include "dsp/filters/onepolefilters.h"
#include "dsp/filters/rbjfilters.h"
#include "dsp/filters/resonantfilters.h"

std::unique_ptr<TDSPFilter> CreateFilterOfType(Integer FilterType) {
  // Clamping sends -3 to 0 and 99 to 50; both then reach the default case, as do 38 to 49.
  switch (std::clamp<Integer>(FilterType, 0, 50)) {
    case 1: return std::make_unique<TButterworthFilter1HP>();
    case 2: return std::make_unique<TButterworthFilter2LP>();
    case 3: return std::make_unique<TButterworthFilter2HP>();
    case 4: return std::make_unique<TButterworthFilter2BP>();
    case 5: return std::make_unique<TButterworthFilter2BR>();
    case 6: return std::make_unique<TDSPOnePoleFilterLP>();
    case 7: return std::make_unique<T24DBResonantLPFilter1>();
    case 8: return std::make_unique<T24DBResonantFilter3>();
    case 9: return std::make_unique<T24DBResonantFilter2LP>();
    case 10: return std::make_unique<T24DBResonantFilter2HP>();
    case 11: return std::make_unique<T24DBResonantFilter2BP>();
    case 12: return std::make_unique<TXResonantFilter1>();
    case 13: return std::make_unique<TStateVariableFilter1LP>();
    case 14: return std::make_unique<TStateVariableFilter1HP>();
    case 15: return std::make_unique<TStateVariableFilter1BP>();
    case 16: return std::make_unique<TStateVariableFilter1NOTCH>();
    case 17: return std::make_unique<TStateVariableFilter1PEAKING>();
    case 18: return std::make_unique<TIIRNotchFilter1>();
    case 19: return std::make_unique<TResonatorFilter2>();
    case 20: return std::make_unique<TRBJFilterLP>();
    case 21: return std::make_unique<TRBJFilterHP>();
    case 22: return std::make_unique<TRBJFilterBPFS>();
    case 23: return std::make_unique<TRBJFilterBPFP>();
    case 24: return std::make_unique<TRBJFilterNotch>();
    case 25: return std::make_unique<TRBJFilterAPF>();
    case 26: return std::make_unique<TRBJFilterPeakIngEQ>();
    case 27: return std::make_unique<TRBJFilterLowShelf>();
    case 28: return std::make_unique<TRBJFilterHighShelf>();
    case 29: return std::make_unique<TCFilterXBP>();
    case 30: return std::make_unique<TCFilterXPhaser>();
    case 31: return std::make_unique<TBiquadFilter14PoleEQ1>();
    case 32: return std::make_unique<TBiquadFilter14PoleEQ2>();
    case 33: return std::make_unique<TBiquadFilter14PoleLP>();
    case 34: return std::make_unique<TBiquadFilter1Vocal1>();
    case 35: return std::make_unique<TBiquadFilter1Vocal2>();
    case 36:
    case 37: return std::make_unique<TPinkNoiseFilter>();
    default: return std::make_unique<TButterworthFilter1LP>();
  }
}

// FFilterTypeValue starts at 123, so this 0 counts as a change and builds the first filter. With
// an initial value of 0 the early return would leave FFilter null.
TDSPMultiFilter::TDSPMultiFilter() { SetFilterType(0); }

void TDSPMultiFilter::SetFilterType(Single Value) {
  // Compares the raw value, not the rounded type, so two different values that land on the same
  // type still build a fresh filter without history.
  if (Value == FFilterTypeValue) return;
  // Stays 0 if building the filter throws, so processing remains off instead of using a null
  // FFilter.
  FReady = 0;
  FFilterTypeValue = Value;
  Single V = Value;
  ClipSingle(V, 0.0f, 50.0f);
  FFilterType = static_cast<SmallInt>(Round(V));
  RebuildFilter();
  FReady = 1;
}

// Saves the three control values, destroys the old filter, then prepares the new one for the
// current rate before restoring them. On the first build there is nothing to carry over, so the
// new filter keeps its own defaults. Sample history and other settings of the old filter are lost.
void TDSPMultiFilter::RebuildFilter() {
  const bool Existed = FFilter != nullptr;
  Single Cutoff = 0, Resonance = 0, Bandwidth = 0;
  if (Existed) {
    Cutoff = FFilter->FCutoff;
    Resonance = FFilter->FResonance;
    Bandwidth = FFilter->FBandwidth;
    FFilter.reset();
  }
  FFilter = CreateFilterOfType(FFilterType);
  // Ownership and rate go in before the coefficient update, because the coefficients depend on the
  // rate.
  FFilter->SetOwnBuffers(FOwnBuffers != 0);
  FFilter->SetSampleRate(FSampleRate, FBlockMs);
  FFilter->Reset();
  FFilter->UpdateCoefficients();
  if (Existed) {
    FFilter->SetOwnBuffers(FOwnBuffers != 0);
    // The setters, rather than plain assignments, let the new class apply its limits and recompute
    // for the restored values.
    FFilter->SetCutoff(Cutoff);
    FFilter->SetResonance(Resonance);
    FFilter->SetBandwidth(Bandwidth);
  }
}

void TDSPMultiFilter::Process() {
  // While not ready, FOut keeps its last value.
  if (!FReady) return;
  FFilter->FIn = FIn;
  FFilter->Process();
  FOut = FFilter->FOut;
}

// Runs this kernel's own FInBuf and FOutBuf through the owned filter's Process, bypassing that
// filter's ProcessBuffer and buffers. When not ready, FOutBuf is left as it was.
void TDSPMultiFilter::ProcessBuffer() {
  if (!FReady) return;
  TDSPFilter& F = *FFilter;
  for (Integer I = 0; I <= FBlockLast; ++I) {
    F.FIn = FInBuf[I];
    F.Process();
    FOut = F.FOut;
    FOutBuf[I] = FOut;
  }
}

// Also resets the owned filter, so calling this in mid-signal drops its history, whereas this
// kernel's Reset does not touch it.
void TDSPMultiFilter::UpdateCoefficients() {
  FFilter->SetOwnBuffers(FOwnBuffers != 0);
  FFilter->SetSampleRate(FSampleRate, FBlockMs);
  FFilter->Reset();
  FFilter->UpdateCoefficients();
}

void TDSPMultiFilter::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  // This kernel and the owned filter must share one rate and block length, since ProcessBuffer
  // walks this kernel's block.
  TDSPControl::SetSampleRate(SampleRate, BlockMs);
  FFilter->SetOwnBuffers(FOwnBuffers != 0);
  FFilter->SetSampleRate(SampleRate, BlockMs);
}

void TDSPMultiFilter::SetOwnBuffers(bool Flag) {
  TDSPControl::SetOwnBuffers(Flag);
  if (FFilter) FFilter->SetOwnBuffers(Flag);
}

/*
 * Holds the control values shared by the filter kernels and drives their per-sample Process.
 * Setters limit and store a value, then call the virtual UpdateCoefficients, so a derived class
 * recomputes with its own formulas. The block and sample drivers first feed control inputs to
 * those setters, then move audio through FIn, Process and FOut. Input 1 carries the cutoff, while
 * input 2 carries either resonance or bandwidth, depending on the driver called.
 */
#include "dsp/filters/dspfilter.h"

#include <cstring>

namespace {
constexpr Double Pi = 3.14159265358979323846;
}

TDSPFilter::TDSPFilter() {
  SetupRate(44100, FBlockMs);
  // Kept valid from the start so that a filter used before its first rate
  // change still computes finite coefficients.
  FRateX024 = 44100 * 0.24f;
  FRateX001 = 44100 * 0.01f;
  FRateXPi = static_cast<Single>(44100 * Pi);
  FRateX2Pi = static_cast<Single>(44100 * 2 * Pi);
  FPiOverRate = static_cast<Single>(Pi / 44100);
  F2PiOverRate = static_cast<Single>(2 * Pi / 44100);
  F2OverRate = 2.0f / 44100;
  // Inside this constructor the call reaches TDSPFilter::Reset, not a derived override, because
  // the derived part does not exist yet.
  Reset();
  FInputs[1] = OneBlock;   // cutoff
  FInputs[2] = ZeroBlock;  // resonance or bandwidth
}

// A zero exponent field means zero or a denormal, so 1e-39 and -0 both become +0, while infinities
// and NaN pass unchanged. Decaying feedback produces denormals, which can be slow to compute with.
// Callers apply this to FOut, so the history inside a TDirectForm1 is not altered.
Single TDSPFilter::FlushZeroExponent(Single X) {
  uint32_t Bits;
  std::memcpy(&Bits, &X, sizeof Bits);
  return (Bits & 0x7F800000u) == 0 ? 0.0f : X;
}

void TDSPFilter::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPControl::SetSampleRate(SampleRate, BlockMs);
  // Read after the base call, which receives the new rate. A rate of 0 or less counts as 1, so the
  // divisions below stay finite.
  const Double R = FSampleRate > 0 ? FSampleRate : 1;
  FRateX024 = static_cast<Single>(R * 0.24);
  FRateX001 = static_cast<Single>(R * 0.01);
  FRateXPi = static_cast<Single>(R * Pi);
  FRateX2Pi = static_cast<Single>(R * 2 * Pi);
  FPiOverRate = static_cast<Single>(Pi / R);
  F2PiOverRate = static_cast<Single>(2 * Pi / R);
  F2OverRate = static_cast<Single>(2 / R);
  // Coefficients depend on the rate.
  UpdateCoefficients();
}

void TDSPFilter::SetCutoff(Single Hz) {
  // Compared after the limits: a cutoff beyond them that moves changes
  // nothing the coefficients depend on.
  ClipSingle(Hz, 0.001f, 22050.0f);
  if (Hz == FCutoff) return;
  FCutoff = Hz;
  UpdateCoefficients();
}

// The limit is applied to the stored value, so 0 is kept as 0.001 and 1 as 0.999. Formulas that
// divide by the resonance rely on that floor.
void TDSPFilter::SetResonance(Single Value) {
  if (Value == FResonance) return;
  FResonance = Value;
  ClipSingle(FResonance, 0.001f, 0.999f);
  UpdateCoefficients();
}

void TDSPFilter::SetBandwidth(Single Value) {
  if (Value == FBandwidth) return;
  FBandwidth = Value;
  ClipSingle(FBandwidth, 0.001f, 0.999f);
  UpdateCoefficients();
}

void TDSPFilter::SetCutoffAll(Single Hz) {
  SetCutoff(Hz);
  // Fills with FCutoff rather than Hz, so the block holds the limited value. The pointer is null
  // without own buffers.
  if (FExtraBuf1) FillBuffer(FExtraBuf1, FCutoff);
}

void TDSPFilter::MapFrequency() {
  // With the default range, a cutoff of 8000 at a Nyquist of 22050 maps to about 5951 Hz. The clip
  // matters at lower rates: a cutoff of 22050 at a Nyquist of 11025 would go to twice the range.
  FFrequency = FFrequencyLow + (FFrequencyHigh - FFrequencyLow) * FCutoff /
                                   static_cast<Single>(FNyquist > 0 ? FNyquist : 1);
  ClipSingle(FFrequency, FFrequencyLow, FFrequencyHigh);
}

void TDSPFilter::MapResonance() {
  const Single Lo = static_cast<Single>(FResonanceLow);
  // Linear from the low to the high limit: with the limits 0.001 and 1.3, a resonance of 0.5
  // becomes 0.6505.
  FMappedResonance = Lo + (FResonanceHigh - Lo) * FResonance;
  ClipSingle(FMappedResonance, Lo, FResonanceHigh);
}

void TDSPFilter::MapBandwidth() {
  // The unit depends on the class's limits: 0.5 gives about 11025 with the default range, but 0.5
  // with 0.001..0.999.
  FMappedBandwidth = FBandwidthLow + (FBandwidthHigh - FBandwidthLow) * FBandwidth;
  ClipSingle(FMappedBandwidth, FBandwidthLow, FBandwidthHigh);
}

void TDSPFilter::UpdateCoefficients() {
  MapFrequency();
  MapResonance();
  MapBandwidth();
}

void TDSPFilter::Process() { FOut = FIn; }

// Outputs are not flushed here, unlike in ProcessBuffer; N of 0 or less does nothing.
void TDSPFilter::ProcessRun(Single* Buf, Integer N) {
  for (Integer I = 0; I < N; ++I) {
    FIn = Buf[I];
    Process();
    Buf[I] = FOut;
  }
}

void TDSPFilter::Reset() { TDSPControl::Reset(); }

void TDSPFilter::AllocateBuffers() {
  TDSPControl::AllocateBuffers();
  if (!FOwnBuffers) return;
  const Integer N = FBlockSize > 0 ? FBlockSize : 0;
  // One store backs all three blocks: a block size of 441 gives 1324 values, with blocks at 0, 441
  // and 882. The spare element keeps it non-empty for N = 0. Assigning may move the storage, so
  // the pointers must be set again each time.
  FExtraStore.assign(static_cast<size_t>(3 * N) + 1, 0.0f);
  FExtraBuf1 = FExtraStore.data();
  FExtraBuf2 = FExtraBuf1 + N;
  FExtraBuf3 = FExtraBuf2 + N;
}

void TDSPFilter::FreeBuffers() {
  TDSPControl::FreeBuffers();
  FExtraStore.clear();
  // clear keeps the capacity; this asks for the memory to be given back.
  FExtraStore.shrink_to_fit();
}

void TDSPFilter::ClearBufferPointers() {
  TDSPControl::ClearBufferPointers();
  FExtraBuf1 = FExtraBuf2 = FExtraBuf3 = nullptr;
}

void TDSPFilter::ProcessBuffer() {
  // FBlockLast is the index of the last sample, hence the inclusive bound.
  for (Integer I = 0; I <= FBlockLast; ++I) {
    FIn = FInBuf[I];
    Process();
    FOut = FlushZeroExponent(FOut);
    FOutBuf[I] = FOut;
  }
}

void TDSPFilter::ProcessInputBlock() {
  const Single* In = FInputs[0];
  for (Integer I = 0; I <= FBlockLast; ++I) {
    FIn = In[I];
    Process();
    FOutBuf[I] = FOut;
  }
}

void TDSPFilter::ProcessInputSample() {
  const Integer I = CurrentSampleIndex;
  FIn = FInputs[0][I];
  Process();
  FOutBuf[I] = FOut;
}

// Shared tail of the block drivers with control inputs. They must set their parameters first, as
// the coefficients then hold for the block.
void TDSPFilter::RunBlockFlushed() {
  const Single* In = FInputs[0];
  for (Integer I = 0; I <= FBlockLast; ++I) {
    FIn = In[I];
    Process();
    FOut = FlushZeroExponent(FOut);
    FOutBuf[I] = FOut;
  }
}

// Index is passed in so that the control values and the audio come from the same position.
void TDSPFilter::RunSampleFlushed(Integer I) {
  FIn = FInputs[0][I];
  Process();
  FOut = FlushZeroExponent(FOut);
  FOutBuf[I] = FOut;
}

void TDSPFilter::ProcessCutoffInputBlock() {
  SetCutoff(FInputs[1][0]);
  RunBlockFlushed();
}

void TDSPFilter::ProcessResonanceInputBlock() {
  SetResonance(FInputs[2][0]);
  RunBlockFlushed();
}

void TDSPFilter::ProcessCutoffResonanceInputBlock() {
  SetCutoff(FInputs[1][0]);
  // Each setter that sees a change recomputes, so the coefficients after the second call reflect
  // both values.
  SetResonance(FInputs[2][0]);
  RunBlockFlushed();
}

void TDSPFilter::ProcessBandwidthInputBlock() {
  SetBandwidth(FInputs[2][0]);
  RunBlockFlushed();
}

void TDSPFilter::ProcessCutoffBandwidthInputBlock() {
  SetCutoff(FInputs[1][0]);
  SetBandwidth(FInputs[2][0]);
  RunBlockFlushed();
}

void TDSPFilter::ProcessCutoffInputSample() {
  const Integer I = CurrentSampleIndex;
  // Reads the control at the current sample, so a cutoff that moves on every sample costs a
  // coefficient update on every sample.
  SetCutoff(FInputs[1][I]);
  RunSampleFlushed(I);
}

void TDSPFilter::ProcessResonanceInputSample() {
  const Integer I = CurrentSampleIndex;
  SetResonance(FInputs[2][I]);
  RunSampleFlushed(I);
}

void TDSPFilter::ProcessCutoffResonanceInputSample() {
  const Integer I = CurrentSampleIndex;
  SetCutoff(FInputs[1][I]);
  SetResonance(FInputs[2][I]);
  RunSampleFlushed(I);
}

void TDSPFilter::ProcessBandwidthInputSample() {
  const Integer I = CurrentSampleIndex;
  SetBandwidth(FInputs[2][I]);
  RunSampleFlushed(I);
}

void TDSPFilter::ProcessCutoffBandwidthInputSample() {
  const Integer I = CurrentSampleIndex;
  SetCutoff(FInputs[1][I]);
  SetBandwidth(FInputs[2][I]);
  RunSampleFlushed(I);
}

/*
 * Wraps filter, equalizer and buffering kernels as modules and carries control values from ports
 * to kernel setters. The fixed filters share one base that does all the routing, so each concrete
 * class adds only its texts and its kernel. A new kernel is first seeded from the port values;
 * later changes arrive through InputChanged, and clearing an input writes a fixed resting value.
 * For the fixed filters the run routines also depend on which control inputs are modulated. The
 * two signal modules at the end share a buffer kernel and differ in whether they override the
 * reading of single values or of whole blocks.
 */
#include "modular/filters/kqfilters.h"

#include <algorithm>

#include "dsp/eq/threebandeq.h"
#include "dsp/filters/butterworth.h"
#include "dsp/filters/multifilter.h"
#include "dsp/filters/onepolefilters.h"
#include "dsp/filters/resonantfilters.h"
#include "modular/kqfamilyhelp.h"
#include "modular/kqmodulehelp.h"

namespace {

constexpr const char* kAudioText = "Audio to be filtered";

// Resting values sent to a kernel when an input is cleared. They are separate from the port
// defaults: a cleared cutoff is 1024, while the port starts at 4000.
constexpr Single kClearedCutoff = 1024;
constexpr Single kClearedResonance = 0.00001f;
constexpr Single kClearedBandwidth = 0.5f;

}  // namespace

// ---- Fixed filters ---------------------------------------------------------------

TKQFilter::TKQFilter() { Name = Caption = "Filter"; }

void TKQFilter::Describe(const char* AName, const char* ACaption, Integer Help,
                         const char* ADescription) {
  Name = AName;
  Caption = ACaption;
  HelpId = Help;
  Description = ADescription;
}

// With a Count of 2 there is only audio and cutoff. Resonant decides just how input 2 is
// presented; Apply and SelectKernelRoutines go by UsesBandwidth, so the two have to agree or the
// port would show one control and drive the other.
void TKQFilter::SetupPorts(Integer Count, bool Resonant) {
  SetPortCounts(Count, 1);
  SetPort(*Inputs[0], {"Audio In", "In", kAudioText, 8, -255, 255, 0, 1});
  SetPort(*Inputs[1], {"Cutoff", "FC", "Filter Cutoff frequency in hertz", 8, 1, 22000, 4000, 1});
  if (Count >= 3) {
    if (Resonant)
      SetPort(*Inputs[2], {"Resonance", "Q",
                           "Resonance amount that will be applied to the filter process. Valid "
                           "range is 0 thru 1",
                           8, 0, 1, 0, 0.01f});
    else
      SetPort(*Inputs[2], {"Bandwidth", "B", "Bandwidth . 0..1", 8, 0, 1, 0, 0.001f});
  }
  SetPortTexts(*Outputs[0], "Filter Output", "Out",
               "Output of filter , audio filtered to input settings");
}

TDSPFilter* TKQFilter::FilterKernel(Integer V) const { return KernelOf<TDSPFilter>(*this, V); }

// Input 0 is audio and matches no branch, so it passes through without effect. Input 2 reaches
// exactly one of two setters, depending on UsesBandwidth.
void TKQFilter::Apply(TDSPFilter& K, Integer Input, Single V) const {
  if (Input == 1) K.SetCutoff(V);
  else if (Input == 2 && UsesBandwidth) K.SetBandwidth(V);
  else if (Input == 2) K.SetResonance(V);
}

void TKQFilter::KernelCreated(Integer V) {
  // Until something feeds them, cutoff and resonance hold their ports.
  if (TDSPFilter* K = FilterKernel(V))
    for (Integer i = 1; i < InputCount; ++i)
      if (Inputs[i]->Links.empty()) Apply(*K, i, Inputs[i]->Value);
}

// The setter is called only for control inputs of a running voice, but the base method is called
// for each request, audio included.
void TKQFilter::InputChanged(TKQValueRequest& Q) {
  if (Q.Index >= 1 && Q.Index < InputCount && Q.Voice < VoiceCount)
    if (TDSPFilter* K = FilterKernel(Q.Voice))
      Apply(*K, Q.Index, CurrentInputValue(*this, *K, Q.Index, Q.Value));
  TSignalProcessor::InputChanged(Q);
}

// The base clears the port side first, then the running voices get the resting values directly.
// Apply is bypassed here.
void TKQFilter::ClearInputValue(Integer Index) {
  TKQBAse::ClearInputValue(Index);
  for (Integer v = 0; v < VoiceCount; ++v) {
    TDSPFilter* K = FilterKernel(v);
    if (!K) continue;
    if (Index == 0) K->SetInput(0);
    else if (Index == 1) K->SetCutoff(kClearedCutoff);
    else if (Index == 2) {
      // Both setters are called whatever UsesBandwidth says, so neither quantity keeps an earlier
      // value in the kernel.
      K->SetResonance(kClearedResonance);
      K->SetBandwidth(kClearedBandwidth);
    }
  }
}

// Input 1 is the cutoff and input 2 the resonance or bandwidth. A routine that reads an input per
// sample is chosen only if that input is modulated; with just the cutoff modulated the pair is
// ProcessCutoffInputBlock and ProcessCutoffInputSample.
void TKQFilter::SelectKernelRoutines() {
  TSignalProcessor::SelectKernelRoutines();
  const bool m1 = InputModulated(*this, 1), m2 = InputModulated(*this, 2);
  using F = TDSPFilter;
  // The plain pair is the starting choice and stays when neither input is modulated. Block and
  // Sample have to be changed together, so that both ways of running the kernel read the same
  // inputs.
  void (F::*Block)() = &F::ProcessInputBlock;
  void (F::*Sample)() = &F::ProcessInputSample;
  if (m1 && m2) {
    Block = UsesBandwidth ? &F::ProcessCutoffBandwidthInputBlock : &F::ProcessCutoffResonanceInputBlock;
    Sample = UsesBandwidth ? &F::ProcessCutoffBandwidthInputSample : &F::ProcessCutoffResonanceInputSample;
  } else if (m1) {
    Block = &F::ProcessCutoffInputBlock;
    Sample = &F::ProcessCutoffInputSample;
  } else if (m2) {
    Block = UsesBandwidth ? &F::ProcessBandwidthInputBlock : &F::ProcessResonanceInputBlock;
    Sample = UsesBandwidth ? &F::ProcessBandwidthInputSample : &F::ProcessResonanceInputSample;
  }
  // Binds all slots up to and including kMaxModuleVoices, not just the voices now running.
  for (Integer v = 0; v <= kMaxModuleVoices; ++v)
    if (TDSPFilter* K = FilterKernel(v)) {
      K->FBlockProc = TDSPMethod::Bind(K, Block);
      K->FSampleProc = TDSPMethod::Bind(K, Sample);
    }
}

// Defines the constructor and CreateKernel of one fixed filter. The arguments after the kernel
// class go to Describe in its order: name, caption, help number, description. Ports are not set up
// here, so they have to come from the base class.
#define KQ_DEFINE_FILTER(Class, Kernel, ...)                          \
  Class::Class() { Describe(__VA_ARGS__); }                           \
  void Class::CreateKernel(Integer Voice) { Kernels[Voice] = new Kernel(); }

// clang-format off
KQ_DEFINE_FILTER(TKQLPFilter1, T24DBResonantFilter2LP, "24DBLPFilter", "24DBLP1", 1203, "24 DB Lowpass resonant filter")
KQ_DEFINE_FILTER(TKQHPFilter1, T24DBResonantFilter2HP, "24DBHPFilter", "24DBHP1", 1202, "24 DB Highpass filter")
KQ_DEFINE_FILTER(TKQBPFilter1, T24DBResonantFilter2BP, "24DB_BPFilter", "24DB_BP1", 1204, "24 DB Bandpass filter")
KQ_DEFINE_FILTER(TKQButterworthFilter1LP, TButterworthFilter1LP, "ButterWorthFilter1LP", "ButterworthLP1", 1090, "Butterworth lowpass resonant filter")
KQ_DEFINE_FILTER(TKQButterworthFilter1HP, TButterworthFilter1HP, "ButterworthFilter1HP", "ButterworthHP1", 1090, "Butterworth highpass filter")
KQ_DEFINE_FILTER(TKQButterworthFilter2LP, TButterworthFilter2LP, "ButterWorthFilter2LP", "BWLP2", 1090, "Butterworth lowpass filter")
KQ_DEFINE_FILTER(TKQButterworthFilter2HP, TButterworthFilter2HP, "ButterWorthFilter2HP", "BWHP2", 1090, "Butterworth highpass filter")
KQ_DEFINE_FILTER(TKQButterworthFilter2BP, TButterworthFilter2BP, "ButterWorthFilter2BP", "BWBP2", 1090, "Butterworth bandpass filter")
KQ_DEFINE_FILTER(TKQButterworthFilter2BR, TButterworthFilter2BR, "ButterWorthFilter2BR", "BWBR2", 1090, "Butterworth band release filter")
KQ_DEFINE_FILTER(TKQOnePoleFilter1LP, TDSPOnePoleFilterLP, "OnePoleFilterLP", "1PoleLP", 1090, "One pole lowpass filter")
KQ_DEFINE_FILTER(TKQOnePoleFilter1HP, TDSPOnePoleFilterHP, "OnePoleFilterHP", "1PoleHP", 1090, "One pole highpass filter")
KQ_DEFINE_FILTER(TKQOnePoleFilter1LP4, TDSPOnePoleFilterLP4, "OnePoleFilterLP4", "1PoleLP(4Stage)", 1090, "Four stage One pole lowpass filter")
KQ_DEFINE_FILTER(TKQOnePoleFilter1BP, TDSPOnePoleFilterBP, "OnePoleFilterBP", "1PoleBP", 1090, "One pole bandpass filter")
KQ_DEFINE_FILTER(TKQOnePoleFilter1BR, TDSPOnePoleFilterBR, "OnePoleFilterBR", "1PoleBR", 1090, "One pole bandreject filter")
// clang-format on
#undef KQ_DEFINE_FILTER

// ---- Multi filter ------------------------------------------------------------------

TKQMultiFilter::TKQMultiFilter() {
  Name = Caption = "MultiFilter";
  Description = "Different types of filters selectable by changing the filter type input";
  SetPortCounts(5, 1);
  SetPort(*Inputs[0], {"Audio In", "In", kAudioText, 8, -255, 255, 0, 1});
  SetPort(*Inputs[1], {"Filter Type", "Type", "", 39, 0, 50, 0, 1});
  Inputs[1]->Description = std::string("Valid range is ") + "0" + " thru " + "50";
  SetPort(*Inputs[2], {"Cutoff", "FC",
                       "Filter Cutoff frequency in hertz . The meaning of this changes for "
                       "different filter types , and is not accurate for all filter types",
                       8, 0, 22000, 4000, 1});
  SetPort(*Inputs[3], {"Resonance", "Q",
                       "Resonance amount that will be applied to the filter process , not used "
                       "for some filters . Valid range is 0 thru 1",
                       8, 0, 1, 0, 0.01f});
  SetPort(*Inputs[4], {"Bandwidth", "B",
                       "Bandwidth applied to filter process . Not used for some filters . Valid "
                       "range is 0 thru 1 .",
                       8, 0, 1, 0.5f, 0.01f});
  SetPortTexts(*Outputs[0], "Multi-Filter1 Output", "Out",
               "Output of multi-filter1 , audio filtered to input settings");
}

TDSPMultiFilter* TKQMultiFilter::MultiKernel(Integer V) const {
  return KernelOf<TDSPMultiFilter>(*this, V);
}

void TKQMultiFilter::CreateKernel(Integer V) { Kernels[V] = new TDSPMultiFilter(); }

// The type goes to the multi-filter itself, and the other inputs go to the filter it currently
// holds. If it holds none, the value is dropped for the kernel.
void TKQMultiFilter::Apply(TDSPMultiFilter& K, Integer Input, Single V) {
  if (Input == 1) {
    K.SetFilterType(V);
    K.SetFilterTypeValue(V);
    return;
  }
  TDSPFilter* F = K.Filter();
  if (!F) return;
  switch (Input) {
    case 0: F->SetInputAll(V); break;
    case 2:
      F->SetCutoff(V);
      F->SetCutoffAll(V);
      break;
    case 3: F->SetResonance(V); break;
    case 4: F->SetBandwidth(V); break;
    default: break;
  }
}

// The loop runs upwards, so the type at input 1 is set before cutoff, resonance and bandwidth,
// which then go to the filter that is current after that change. Unlike the fixed filters, linked
// inputs are seeded from their ports as well.
void TKQMultiFilter::KernelCreated(Integer V) {
  TDSPMultiFilter* K = MultiKernel(V);
  if (!K) return;
  for (Integer i = 1; i < InputCount; ++i) Apply(*K, i, Inputs[i]->Value);
}

// The base sees the request before the range checks, so it is told even of those that reach no
// kernel. The value comes straight from the request.
void TKQMultiFilter::InputChanged(TKQValueRequest& Q) {
  TKQBAse::InputChanged(Q);
  if (Q.Index < 0 || Q.Index >= InputCount || Q.Voice >= VoiceCount) return;
  if (TDSPMultiFilter* K = MultiKernel(Q.Voice)) Apply(*K, Q.Index, Q.Value);
}

// The table is indexed by input and needs one entry for each of the five ports. Port and kernels
// get the same value, so clearing the type leaves both at 6.
void TKQMultiFilter::ClearInputValue(Integer Index) {
  static constexpr Single kCleared[5] = {0, 6, kClearedCutoff, kClearedResonance, kClearedBandwidth};
  if (Index < 0 || Index >= InputCount) return;
  Inputs[Index]->Value = kCleared[Index];
  for (Integer v = 0; v < VoiceCount; ++v)
    if (TDSPMultiFilter* K = MultiKernel(v)) Apply(*K, Index, kCleared[Index]);
}

// ---- Three-band EQ -------------------------------------------------------------------

TKQ3BandEQ::TKQ3BandEQ() {
  Name = Caption = "3BandEQ";
  HelpId = 1209;
  Description = "3 Band Equalizer";
  SetPortCounts(6, 1);
  SetPort(*Inputs[0], {"EQIn", "In", "EQ Input", 8, -128, 127, 0, 1});
  SetPort(*Inputs[1], {"EQFrq", "Frq", "EQ center frequency", 8, 1, 32767, 2000, 10});
  SetPort(*Inputs[2], {"EQ_Q", "Q", "EQ resonance", 8, 1, 32767, 2000, 10});
  SetPort(*Inputs[3], {"EQ Low", "Low", "EQ low frequency boost amount", 8, -15, 15, 3, 0.125f});
  SetPort(*Inputs[4], {"EQ Mid", "Mid", "EQ Mid frequency boost amount", 8, -15, 15, 3, 0.125f});
  SetPort(*Inputs[5], {"EQ High", "High", "EQ High frequency boost amount", 8, -15, 15, 3, 0.125f});
  SetPortTexts(*Outputs[0], "EQ Out", "Out");
}

TDSP3BandEQ* TKQ3BandEQ::EQKernel(Integer V) const { return KernelOf<TDSP3BandEQ>(*this, V); }

void TKQ3BandEQ::CreateKernel(Integer V) { Kernels[V] = new TDSP3BandEQ(); }

namespace {
// The input called Q drives the kernel's width. Audio, input 0, has no case here, which is why
// ClearInputValue silences it separately.
void ApplyEQ(TDSP3BandEQ& K, Integer Input, Single V) {
  switch (Input) {
    case 1: K.SetFrequency(V); break;
    case 2: K.SetWidth(V); break;
    case 3: K.SetLowGain(V); break;
    case 4: K.SetMidGain(V); break;
    case 5: K.SetHighGain(V); break;
    default: break;
  }
}
}  // namespace

// Seeds only the unlinked controls; a linked one gets its value from its source.
void TKQ3BandEQ::KernelCreated(Integer V) {
  if (TDSP3BandEQ* K = EQKernel(V))
    for (Integer i = 1; i < InputCount; ++i)
      if (Inputs[i]->Links.empty()) ApplyEQ(*K, i, Inputs[i]->Value);
}

// Requests for the audio input end here, and the base method is not called, unlike in TKQFilter.
void TKQ3BandEQ::InputChanged(TKQValueRequest& Q) {
  if (Q.Index < 1 || Q.Index >= InputCount || Q.Voice >= VoiceCount) return;
  if (TDSP3BandEQ* K = EQKernel(Q.Voice)) ApplyEQ(*K, Q.Index, CurrentInputValue(*this, *K, Q.Index, Q.Value));
}

// The index check protects the table, which has one entry per port. The port keeps the cleared
// value too, so a kernel created later is seeded with it while the input stays unlinked.
void TKQ3BandEQ::ClearInputValue(Integer Index) {
  static constexpr Single kCleared[6] = {0, 2000, 0.1f, 3, 3, 3};
  if (Index < 0 || Index >= InputCount) return;
  Inputs[Index]->Value = kCleared[Index];
  for (Integer v = 0; v < VoiceCount; ++v) {
    TDSP3BandEQ* K = EQKernel(v);
    if (!K) continue;
    // Audio is cleared through SetInputAll because ApplyEQ would ignore index 0.
    if (Index == 0) K->SetInputAll(0);
    else ApplyEQ(*K, Index, kCleared[Index]);
  }
}

// ---- Signal modules ---------------------------------------------------------------------

TKQSignalModule::TKQSignalModule() {
  SetPortCounts(1, 1);
  SetPort(*Inputs[0], {"In", "I", "Input signal", 8, -1024, 1024, 0, 1});
  SetPortTexts(*Outputs[0], "Out", "O", "Output");
}

// Both signal modules use this kernel class, and their KernelOf<TDSPBufSig> reads rely on it.
void TKQSignalModule::CreateKernel(Integer V) { Kernels[V] = new TDSPBufSig(); }

TKQBufferSignal::TKQBufferSignal() {
  Name = "BufferSignal";
  Caption = "BufSig";
  Description =
      "Creates a buffered signal for all processors in the signal chain connected to the input";
}

// Serves single-value readers out of a block that is already computed. A voice outside the running
// range, or one without a kernel or output buffer, reads as 0.
void TKQBufferSignal::GetValue(TKQValueRequest& Q) {
  auto* K = Q.Voice < VoiceCount ? KernelOf<TDSPBufSig>(*this, Q.Voice) : nullptr;
  if (!K || !K->FOutBuf) {
    Q.Value = 0;
    return;
  }
  // The block is refilled (by the run list) only when the read position is
  // back at its start; the samples are then handed out one at a time.
  K->AdvanceTick();
  Q.Value = K->FOutBuf[K->FReadPosition];
  // The position moves on only when the tick count is back at 0, so reads in between return the
  // same sample. With a block of 32, the read at position 31 wraps it to 0.
  if (K->FTick == 0 && ++K->FReadPosition >= FBlockSize) K->FReadPosition = 0;
}

TKQSampleSignal::TKQSampleSignal() {
  Name = "SampleSignal";
  Caption = "SmpSig";
  Description =
      "Creates a single sample signal for all processors in the signal chain connected to the "
      "input . The single sample signal is broken by a BufSig";
}

// Answers a block request with the kernel's own output block. Without a kernel or buffer the
// reader gets a block of zeros rather than old data.
void TKQSampleSignal::GetBlock(TKQBlockRequest& Q) {
  auto* K = Q.Voice < VoiceCount ? KernelOf<TDSPBufSig>(*this, Q.Voice) : nullptr;
  if (!K || !K->FOutBuf) {
    ReadZeroBlock(Q);
    return;
  }
  K->AdvanceTick();
  // Copies FBlockSize samples, so the caller's buffer has to hold that many. With no buffer given
  // the tick still advances, but nothing is copied.
  if (Q.Buffer) std::copy_n(K->FOutBuf, FBlockSize, Q.Buffer);
}

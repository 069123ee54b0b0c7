/*
 * Wraps library kernels, one per voice, as modules whose inputs work from links and from fixed
 * port values alike. The shared base class keeps one buffer with a block for each input, filled
 * with the port's value, and points the kernels' unlinked inputs into it. A changed value is
 * written to that buffer, the kernels run once, and the last sample of each voice's block goes out
 * through the event links, unless the module is critical. The buffer must be sized before kernels
 * are pointed into it, and they must be pointed again whenever it is reallocated. The module
 * classes add their port texts and kernel type, and the tuner also passes its settings on by
 * setter calls.
 */
#include "modular/converters/kqconverters.h"

#include <algorithm>

#include "dsp/math/mathoperators.h"
#include "dsp/shapers/distortion.h"
#include "dsp/tuning/diatonictune.h"
#include "dsp/utility/utilityblocks.h"

// The order of the entries in In is part of the wiring: port i later feeds slot i of the kernel's
// FInputs, so moving an entry connects a port to another kernel input.
void TKQConverter::Setup(const char* AName, const char* ACaption, Integer Help,
                         const char* ADescription, std::initializer_list<TKQPortText> In,
                         const char* OutputName, const char* OutputShort,
                         const char* OutputDescription) {
  Name = AName;
  Caption = ACaption;
  HelpId = Help;
  Description = ADescription;
  // The ports must exist before the loop and the output line dereference them. The number of texts
  // decides the number of inputs, so the clipper's three entries make three; the output count is
  // fixed at one.
  SetPortCounts(static_cast<Integer>(In.size()), 1);
  Integer i = 0;
  for (const TKQPortText& T : In) SetPort(*Inputs[i++], T);
  SetPortTexts(*Outputs[0], OutputName, OutputShort, OutputDescription);
}

// Held is one flat array in which input i owns the samples from i * BS up to (i + 1) * BS. With a
// block of 64 and three inputs it has 192 samples and input 2 starts at 128. Assigning a new size
// can move the storage, which leaves pointers given out earlier dangling, so PointUnfed has to
// follow.
void TKQConverter::SizeHeld() {
  const size_t BS = static_cast<size_t>(std::max<Integer>(FBlockSize, 1));
  const size_t N = static_cast<size_t>(std::min<Integer>(InputCount, DSPInputCount));
  if (Held.size() != N * BS) Held.assign(N * BS, 0.0f);
  // The blocks are refilled even if the size stayed the same, so they take up the present port
  // values.
  for (size_t i = 0; i < N; ++i) std::fill_n(Held.begin() + static_cast<std::ptrdiff_t>(i * BS), BS, Inputs[i]->Value);
}

// Linked inputs are skipped, since their pointer belongs to the source that feeds them. The loop
// covers every kernel slot and not just VoiceCount, so kernels of voices not in use are pointed as
// well.
void TKQConverter::PointUnfed() {
  const size_t BS = static_cast<size_t>(std::max<Integer>(FBlockSize, 1));
  for (Integer i = 0; i < InputCount && i < DSPInputCount; ++i) {
    // The size test leaves an input alone while Held has no full block for it, which would
    // otherwise give the kernel a pointer past the end.
    if (!Inputs[i]->Links.empty() || Held.size() < (static_cast<size_t>(i) + 1) * BS) continue;
    for (Integer v = 0; v <= kMaxModuleVoices; ++v)
      if (Kernels[v]) Kernels[v]->FInputs[i] = Held.data() + static_cast<size_t>(i) * BS;
  }
}

// Writes in place, so kernels already pointed at the block see the new value without being pointed
// again. An index without a full block is ignored.
void TKQConverter::Hold(Integer I, Single V) {
  const size_t BS = static_cast<size_t>(std::max<Integer>(FBlockSize, 1));
  if (I < 0 || Held.size() < (static_cast<size_t>(I) + 1) * BS) return;
  std::fill_n(Held.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(I) * BS), BS, V);
}

void TKQConverter::KernelsCreated() {
  SizeHeld();
  PointUnfed();
}

// A new rate can bring a new block length, which shifts the start of each input's block after the
// first; hence both the sizing and the pointing are repeated.
void TKQConverter::SampleRateChangedHook() {
  SizeHeld();
  PointUnfed();
}

// Pointing comes after the base class has done its part, so the held blocks have the last word on
// unlinked inputs.
void TKQConverter::SelectKernelRoutines() {
  TSignalProcessor::SelectKernelRoutines();
  PointUnfed();
}

void TKQConverter::InputChanged(TKQValueRequest& Q) {
  TKQBAse::InputChanged(Q);
  if (Q.Index < 0 || Q.Index >= InputCount) return;
  // Only an unlinked input reads the held block; a linked one reads its source, so its value is
  // not stored here.
  if (Inputs[Q.Index]->Links.empty()) Hold(Q.Index, Q.Value);
  // Input 0 is also handed to the kernel directly. The other inputs reach it through their blocks,
  // or through a subclass such as the tuner.
  if (Q.Index == 0 && Q.Voice < VoiceCount && Kernels[Q.Voice]) Kernels[Q.Voice]->SetInput(Q.Value);
  EvaluateStatic();
}

// Recomputes all voices, even if only one of them changed, and sends each result from output 0. A
// critical module returns at once, so no event values are sent from here for it.
void TKQConverter::EvaluateStatic() {
  if (Critical) return;
  for (Integer v = 0; v < VoiceCount; ++v) {
    TDSPControl* K = Kernels[v];
    if (!K || !K->FBlockProc) continue;
    K->FBlockProc();
    // The block routines fill only the block; the static value is its last
    // sample, which event links carry on.
    if (K->FOutBuf) K->FOut = K->FOutBuf[K->FBlockLast];
    Request.Voice = static_cast<Byte>(v);
    Request.Value = K->FOut;
    PropagateValue(Request, 0);
  }
}

TKQPitchToFrequency::TKQPitchToFrequency() {
  Setup("PitchToFreq", "PitchToFreq", 1149, "Converts a midi pitch to a frequency",
        {{"Pitch Input", "Pitch", "Pitch to be converted to a frequency", 29, 0, 127, 48, 1}},
        "Pitch To Frequency Out", "Out", "The frequency in hertz of the midi pitch input");
}
void TKQPitchToFrequency::CreateKernel(Integer V) { Kernels[V] = new TDSPPitchToFrequency(); }

TKQFrequencyToPitch::TKQFrequencyToPitch() {
  Setup("FreqToPitch", "FreqToPitch", 1150, "Outputs the midi pitch of the input frequency",
        {{"Frequency Input", "Frq", "Frequency value to be converted", 8, 0, 22050, 440, 1}},
        "Frequency To Pitch Out", "Out", "Output is the midi pitch of the input frequency");
}
void TKQFrequencyToPitch::CreateKernel(Integer V) { Kernels[V] = new TDSPFrequencyToPitch(); }

TKQClipper::TKQClipper() {
  Setup("Clipper", "Clip", 1151,
        "Outputs the input signal clipped to a maximum of MAX and a minimum of MIN",
        {{"Input", "In", "Input signal to be clipped", 8, -1024, 1024, 0, 1},
         {"Minimum Value", "MIN", "Minimum Value input signal can reach before being clipped", 8, -6, 0, -1, 0.1f},
         {"Maximum Value", "MAX", "Maximum value input can reach before being clipped", 8, 0, 6, 1, 0.1f}},
        "Clip Out", "Out", "Output is the clipped signal");
}
void TKQClipper::CreateKernel(Integer V) { Kernels[V] = new TDSPClipper(); }

namespace {
constexpr const char* kRelayGate =
    "Gate signal for the relay , a positive value will relay the input to the output , otherwise "
    "the output signal will be a constant zero";
}

TKQRelay1::TKQRelay1() {
  Setup("Relay1", "Relay1", 1153, "Relays the input signal to the output if the gate signal is positive",
        {{"Relay Gate", "Gate", kRelayGate, 8, 0.1f, 5, 0.1f, 0.01f},
         {"Input", "In", "Input signal of the Relay", 8, -1024, 1024, 0, 1}},
        "Relay1 Out", "Out", "Output is the Relayed signal");
}
void TKQRelay1::CreateKernel(Integer V) { Kernels[V] = new TDSPRelay1(); }

TKQRelay2::TKQRelay2() {
  Setup("Relay2", "Relay2", 1154,
        "Relays either input1 or input2 to the output depending on the sign of the gate signal ",
        {{"Relay Gate", "Gate",
          "A gate signal greater than zero will relay input1 to the output, otherwise input2 will "
          "be relayed to the output",
          8, 0.1f, 5, 0.1f, 0.01f},
         {"Input1", "In1", "First Input signal to be Relayed", 8, -1024, 1024, 0, 1},
         {"Input1", "In2", "Second Input signal to be Relayed", 8, -1024, 1024, 0, 1}},
        "Relay2 Out", "Out", "Output is the Relayed signal");
}
void TKQRelay2::CreateKernel(Integer V) { Kernels[V] = new TDSPRelay2(); }

TKQDistortion1::TKQDistortion1() {
  constexpr Single kTwoPi = 6.2831855f;
  Setup("Distortion", "Distort", 1090, "Outputs the input signal mixed with the distorted signal",
        {{"Input", "In", "Input signal to be distorted", 8, -32, 32, 0, 0.1f},
         {"Positive Threshold", "PosThresh",
          "Maximum Value input signal can reach before being clipped to Positive Clamp", 8, 0,
          kTwoPi, 0.5f, 0.1f},
         {"Negative Threshold", "NegThresh",
          "Minimum value input signal can reach before being clipped to Negative Clamp", 8,
          -kTwoPi, 0, -0.5f, 0.1f},
         {"Positive Clamp", "PosClamp",
          "Value that signal will be clipped to when above the positive threshold", 8, 0, kTwoPi,
          1, 0.01f},
         {"Negative Clamp", "NegClamp",
          "Value that signal will be clipped to when below the negative threshold", 8, -kTwoPi, 0,
          -1, 0.01f},
         {"Gain", "Gain",
          "Gain amount applied to the distortion . Really just the amount of the distorted signal "
          "that is mixed with the undistorted signal",
          8, 0, 1, 0.5f, 0.01f}},
        "Out", "O", "Output is the distorted signal mixed with the input signal by a factor of gain . ");
}
void TKQDistortion1::CreateKernel(Integer V) { Kernels[V] = new TDSPDistortion1(); }

// Input 0 and input 1 here are the operands A and B that ClearInputValue sets on the kernel.
TKQQuantize::TKQQuantize() {
  Setup("Quantizer", "Quantize", 1152,
        "Output is the input signal quantized to resolution . Values are rounded toward the "
        "nearest value that is equally divisible by resolution.",
        {{"Input", "In", "Input signal to be quantized", 8, -1024, 1024, 0, 1},
         {"Resolution", "Resolution",
          "Resolution to which the input signal will be quantized - Value must be greater than zero",
          8, 0.1f, 5, 0.1f, 0.01f}},
        "Quantize Out", "Out", "Output is the quantized signal");
}
void TKQQuantize::CreateKernel(Integer V) { Kernels[V] = new TDSPQuantize(); }

// The zero has to reach three places: the port, the held block that an unlinked input reads, and
// the operand inside each voice's kernel. The static cast relies on CreateKernel putting nothing
// but TDSPQuantize in the slots; an empty slot stays null and is skipped.
void TKQQuantize::ClearInputValue(Integer Index) {
  if (Index < 0 || Index > 1) return;
  Inputs[Index]->Value = 0;
  Hold(Index, 0);
  for (Integer v = 0; v < VoiceCount; ++v)
    if (auto* K = static_cast<TDSPQuantize*>(Kernels[v])) {
      if (Index == 0) K->SetOperandAAll(0);
      else K->SetOperandBAll(0);
    }
}

// The position of each entry is the case number in Apply: 1 is the tune amount, 2 the key
// signature, 3 the diatonic switch and 4 the fine tune. Both have to change together.
TKQDiatonicTune1::TKQDiatonicTune1() {
  Setup("Diatonic Tune", "Tune", 1156,
        "Outputs the input signal tuned by \"Tune\" semi-tones and \"Fine\" Cents",
        {{"Input", "In", "Input pitch/signal to be tuned", 8, -1024, 1024, 0, 1},
         {"Tune Amount", "Tune", "Number of semi-tones to tune the input by", 25, -36, 36, 0, 1},
         {"Key Signature", "KeySig",
          "Key Signature to use when tuning diatonically - (-7..7) 0 = C Major", 44, -7, 7, 0, 0},
         {"Diatonic", "Diatonic",
          "A value of zero will set normal tuning on , and a value greater than zero will set "
          "diatonic tuning mode on",
          11, 0, 1, 1, 1},
         {"FineTune Amount", "Fine", "Number of cents(1/100 semi-tone) to tune the input by", 26,
          -1, 1, 0, 1}},
        "Tuner Output", "Out",
        "Output is the tuned input signal , if the diatonic input value is positive , then the "
        "output will be the input tuned diatonically");
}

void TKQDiatonicTune1::CreateKernel(Integer V) { Kernels[V] = new TDSPDiatonicTune1(); }

// Input 0 falls through to the default because the pitch is read by the kernel itself and has no
// setter here.
void TKQDiatonicTune1::Apply(TDSPControl& Kernel, Integer Input, Single V) {
  auto& K = static_cast<TDSPDiatonicTune1&>(Kernel);
  switch (Input) {
    case 1: K.SetTranspose(V); break;
    case 2: K.SetKeySignature(V); break;
    case 3: K.SetDiatonic(V); break;
    case 4: K.SetFineTune(V); break;
    default: break;
  }
}

void TKQDiatonicTune1::KernelCreated(Integer V) {
  // Until something feeds them, the settings are their ports' values.
  if (TDSPControl* K = Kernels[V])
    for (Integer i = 1; i < InputCount; ++i) Apply(*K, i, Inputs[i]->Value);
}

// The setting goes to the kernel before the base class is called, because that call ends in
// EvaluateStatic. In the other order, a tune change from 0 to 12 would push an output still
// computed with 0.
void TKQDiatonicTune1::InputChanged(TKQValueRequest& Q) {
  if (Q.Index >= 1 && Q.Index < InputCount && Q.Voice < VoiceCount)
    if (TDSPControl* K = Kernels[Q.Voice]) Apply(*K, Q.Index, Q.Value);
  TKQConverter::InputChanged(Q);
}

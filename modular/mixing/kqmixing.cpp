/*
 * Smooths, slides, delays, crossfades and mixes signals, with a module class for ports and
 * properties and a kernel object per voice for the arithmetic. Values arrive through InputChanged,
 * which passes them to the kernel of the voice named in the request, while wired signals are read
 * through the FInputs pointers. The smoother, crossfader and mixer kernels also keep a constant
 * block for each input, so one loop serves wired and unwired inputs alike. Those blocks must be
 * sized before an input can point at them, and the pointers are set again after routines are
 * selected. Delay, crossfade and mixer modules re-evaluate by value when an input changes, unless
 * feedback prevents it.
 */
#include "modular/mixing/kqmixing.h"

#include <algorithm>

#include "modular/kqfamilyhelp.h"
#include "modular/kqmaster.h"
#include "modular/kqmodulehelp.h"

// ---- Held inputs -------------------------------------------------------------

TDSPHeldInputs::TDSPHeldInputs(Integer Count) : FHeldCount(std::clamp<Integer>(Count, 0, DSPInputCount)) {}

TDSPHeldInputs::~TDSPHeldInputs() = default;

// FHeld is one allocation split into consecutive blocks, input i starting at i * BS: with 64
// samples per block, input 2 starts at 128. FValues keeps the scalar behind each block, which is
// what allows the store to be rebuilt here.
void TDSPHeldInputs::SizeHeld() {
  // A block size of 0 still gives one sample per input, so the store has room for the values
  // before a real size is set.
  const Integer BS = std::max<Integer>(FBlockSize, 1);
  // Inputs that read the old store read the new one.
  bool Uses[DSPInputCount] = {};
  // Compared before the swap, while FHeld still owns the storage that the input pointers may refer
  // to. An input wired elsewhere fails the test and keeps its pointer.
  for (Integer i = 0; i < FHeldCount; ++i)
    Uses[i] = FHeld.size() >= static_cast<size_t>(i + 1) * BS &&
              FInputs[i] == FHeld.data() + static_cast<size_t>(i) * BS;
  std::vector<Single> Fresh(static_cast<size_t>(FHeldCount) * BS);
  // Refilled from the scalars, so single samples written straight into a block do not survive a
  // resize.
  for (Integer i = 0; i < FHeldCount; ++i)
    std::fill_n(Fresh.begin() + static_cast<std::ptrdiff_t>(i) * BS, BS, FValues[i]);
  // After the swap Fresh owns the old storage and frees it on return.
  FHeld.swap(Fresh);
  for (Integer i = 0; i < FHeldCount; ++i)
    if (Uses[i]) UseHeld(i);
}

// The length of the held blocks follows FBlockSize, so they are rebuilt together with the buffers
// of the base class.
void TDSPHeldInputs::AllocateBuffers() {
  TDSPControl::AllocateBuffers();
  SizeHeld();
}

void TDSPHeldInputs::SetHeldCount(Integer Count) {
  const Integer N = std::clamp<Integer>(Count, 0, DSPInputCount);
  // Dropped inputs go to ZeroBlock before the store is rebuilt, because they may point into
  // storage that SizeHeld releases. Going from 8 to 4 redirects inputs 4 to 7.
  for (Integer i = N; i < FHeldCount; ++i) FInputs[i] = ZeroBlock;
  FHeldCount = N;
  SizeHeld();
}

// Changes the stored value but not where the input reads from, so a wired input stays wired.
// Before the store is sized just the scalar is kept, and SizeHeld spreads it over the block later.
// An index outside the held count is ignored.
void TDSPHeldInputs::Hold(Integer I, Single V) {
  if (I < 0 || I >= FHeldCount) return;
  FValues[I] = V;
  const Integer BS = std::max<Integer>(FBlockSize, 1);
  if (FHeld.size() >= static_cast<size_t>(I + 1) * BS)
    std::fill_n(FHeld.begin() + static_cast<std::ptrdiff_t>(I) * BS, BS, V);
}

// Does nothing while the store is too short for this input, leaving the earlier pointer in place.
// Callers that run before the buffers are allocated therefore need a second call afterwards.
void TDSPHeldInputs::UseHeld(Integer I) {
  const Integer BS = std::max<Integer>(FBlockSize, 1);
  if (I < 0 || I >= FHeldCount || FHeld.size() < static_cast<size_t>(I + 1) * BS) return;
  FInputs[I] = FHeld.data() + static_cast<size_t>(I) * BS;
}

namespace {

// Unfed inputs of every kernel read their held blocks; fed ones keep what
// the compile wired.
template <class K>
void HoldUnfedInputs(TSignalProcessor& M) {
  for (Integer v = 0; v <= kMaxModuleVoices; ++v) {
    // The cast is unchecked, so K must match the type that the module's CreateKernel makes.
    auto* Kernel = static_cast<K*>(M.Kernels[v]);
    if (!Kernel) continue;
    for (Integer i = 0; i < M.InputCount && i < Kernel->FHeldCount; ++i)
      if (M.Inputs[i]->Links.empty()) Kernel->UseHeld(i);
  }
}

}  // namespace

// ---- Smoother ------------------------------------------------------------------

TDSPSmoother::TDSPSmoother() : TDSPHeldInputs(2) {}

void TDSPSmoother::SetTarget(Single V) {
  // An unchanged target must not restart the glide, since the processing loops call this for every
  // sample.
  if (V == FTarget) return;
  // The new glide starts from the present output, so a change halfway causes no jump: at output 5
  // on the way to 10, a new target of 2 glides from 5 to 2.
  FStart = FOut;
  FTarget = V;
  FCounter = 0;
}

void TDSPSmoother::SetTime(Single Ms) {
  FTime = Ms;
  // Milliseconds become whole samples, rounded down but at least 1. At 48 samples per ms, 50 ms
  // gives 2400, and 0.01 ms gives 0.48, which is raised to 1.
  FLength = std::max<Integer>(Trunc(static_cast<Single>(FSamplesPerMs) * Ms), 1);
}

void TDSPSmoother::ProcessInputBlock() {
  // The time is taken once per block, from its first sample, whereas the target is followed sample
  // by sample. ProcessInputSample reads both at the current sample.
  const Single T = FInputs[1][0];
  if (T != FTime) SetTime(T);
  const Single* In = FInputs[0];
  for (Integer i = 0; i <= FBlockLast; ++i) {
    SetTarget(In[i]);
    TDSPSmoother::Process();
    FOutBuf[i] = FOut;
  }
}

void TDSPSmoother::ProcessInputSample() {
  const SmallInt i = CurrentSampleIndex;
  const Single T = FInputs[1][i];
  if (T != FTime) SetTime(T);
  SetTarget(FInputs[0][i]);
  TDSPSmoother::Process();
  FOutBuf[i] = FOut;
}

// Unfed inputs already point at their held blocks, so the same loop also serves held values.
void TDSPSmoother::ProcessBuffer() { ProcessInputBlock(); }

TKQSmoother::TKQSmoother() {
  Name = "EventSmoother";
  Caption = "Smoother";
  Description =
      "Smoother - Smooths the input value over time . Note that the input signals should not be "
      "continous , as this would have little use . Useful for pitch glides for monophonic "
      "instrument such as a Theremin .";
  SetPortCounts(2, 1);
  SetPort(*Inputs[0], {"Input", "In", "Input signal for the smoother", 8, -255, 255, 0, 1});
  SetPort(*Inputs[1],
          {"Smooth Time", "Time", "Time over which the input data will be smoothed", 8, 1, 1024, 50, 0.1f});
  SetPortTexts(*Outputs[0], "Out", "O");
}

TDSPSmoother* TKQSmoother::SmootherKernel(Integer V) const { return KernelOf<TDSPSmoother>(*this, V); }

void TKQSmoother::CreateKernel(Integer V) { Kernels[V] = new TDSPSmoother(); }

void TKQSmoother::KernelCreated(Integer V) {
  TDSPSmoother* K = SmootherKernel(V);
  if (!K) return;
  K->Hold(0, Inputs[0]->Value);
  K->Hold(1, Inputs[1]->Value);
  // Sets FLength, which the last line here copies, so it has to come first.
  K->SetTime(Inputs[1]->Value);
  // Starts settled on the input's value.
  K->FStart = K->FTarget = K->FOut = Inputs[0]->Value;
  // A counter equal to the length marks the glide as finished; SetTarget starts one by setting it
  // to 0.
  K->FCounter = K->FLength;
}

void TKQSmoother::SelectKernelRoutines() {
  TSignalProcessor::SelectKernelRoutines();
  // KernelCreated stores the values but does not point the inputs at them; that happens here.
  HoldUnfedInputs<TDSPSmoother>(*this);
}

void TKQSmoother::InputChanged(TKQValueRequest& Q) {
  TKQBAse::InputChanged(Q);
  if (Q.Index < 0 || Q.Index > 1 || Q.Voice >= VoiceCount) return;
  TDSPSmoother* K = SmootherKernel(Q.Voice);
  if (!K) return;
  const bool Fed = !Inputs[Q.Index]->Links.empty();
  // Without this the next block would read the old held value and turn the target or time back to
  // it.
  if (!Fed) K->Hold(Q.Index, Q.Value);
  // For a wired input the first sample of its block counts, not the value in the request.
  const Single V = Fed ? K->FInputs[Q.Index][0] : Q.Value;
  if (Q.Index == 0) K->SetTarget(V);
  else K->SetTime(V);
}

// ---- Slide ----------------------------------------------------------------------

void TDSPSlide::SetGate(Single G) {
  // The slide restarts when the gate opens, is sent again while open, or closes. A change from 0
  // to 0 leaves the counter alone.
  if (FGate > 0 || G > 0) FCounter = 0;
  FGateWasOff = G > 0 ? 0 : 1;
  FGate = G;
}

void TDSPSlide::SetTime(Single Ms) {
  FTime = Ms;
  FLength = std::max<Integer>(Trunc(static_cast<Single>(FSamplesPerMs) * Ms), 0);
  // A zero length is allowed here, unlike in the smoother, and gets an inverse of 0 instead of a
  // division by zero. At 48 samples per ms, 10 ms gives 480 samples and an inverse of 1/480.
  FInvLength = FLength == 0 ? 0.0f : SafeReciprocal(static_cast<Single>(FLength));
}

// No input samples are handed to Process. Gate, time and operands reach the kernel through the
// setters that Apply calls.
void TDSPSlide::ProcessInputBlock() {
  for (Integer i = 0; i <= FBlockLast; ++i) {
    TDSPSlide::Process();
    FOutBuf[i] = FOut;
  }
}

void TDSPSlide::ProcessInputSample() {
  TDSPSlide::Process();
  FOutBuf[CurrentSampleIndex] = FOut;
}

void TDSPSlide::ProcessBuffer() { ProcessInputBlock(); }

TKQSlide::TKQSlide() {
  Name = Caption = "Slider";
  HelpId = 1161;
  Description = "Slides between start and end over time";
  SetPortCounts(4, 1);
  SetPort(*Inputs[0], {"", "Gate", "Gate source . (Positive or negative)", 8, 0, 1, 0, 1});
  SetPort(*Inputs[1],
          {"", "Time", "Time in milliseconds over which to slide", 8, 0, 1024, 127, 0.1f});
  SetPort(*Inputs[2], {"", "Start", "", 8, 0, 1024, 127, 0.1f});
  SetPort(*Inputs[3], {"", "End", "", 8, 0, 1024, 127, 0.1f});
  SetPortTexts(*Outputs[0], "", "O");
}

TDSPSlide* TKQSlide::SlideKernel(Integer V) const { return KernelOf<TDSPSlide>(*this, V); }

void TKQSlide::CreateKernel(Integer V) { Kernels[V] = new TDSPSlide(); }

void TKQSlide::Apply(TDSPSlide& K, Integer Input, Single V) {
  switch (Input) {
    case 0: K.SetGate(V); break;
    case 1: K.SetTime(V); break;
    case 2: K.SetOperandA(V); break;
    case 3: K.SetOperandB(V); break;
    default: break;
  }
}

void TKQSlide::KernelCreated(Integer V) {
  TDSPSlide* K = SlideKernel(V);
  if (!K) return;
  // Starts at 1 to leave out the gate, so creating a kernel does not trigger a slide from the
  // port's stored gate value.
  for (Integer i = 1; i < 4; ++i) Apply(*K, i, Inputs[i]->Value);
  K->FOut = K->FA;
}

void TKQSlide::InputChanged(TKQValueRequest& Q) {
  TKQBAse::InputChanged(Q);
  if (Q.Index < 0 || Q.Index > 3 || Q.Voice >= VoiceCount) return;
  if (TDSPSlide* K = SlideKernel(Q.Voice)) Apply(*K, Q.Index, Q.Value);
}

void TKQSlide::GetValue(TKQValueRequest& Q) {
  // A disabled slide reads as 0 and the base class is not asked for a value.
  if (!Enabled) {
    Q.Value = 0;
    return;
  }
  TSignalProcessor::GetValue(Q);
}

void TKQSlide::ClearInputValue(Integer Index) {
  static constexpr Single kCleared[4] = {0, 65, 48, 36};
  if (Index < 0 || Index > 3) return;
  // Stored in the port as well, because KernelCreated reads it from there for kernels made later.
  // The loop below updates the voices now in use.
  Inputs[Index]->Value = kCleared[Index];
  for (Integer v = 0; v < VoiceCount; ++v)
    if (TDSPSlide* K = SlideKernel(v)) Apply(*K, Index, kCleared[Index]);
}

// ---- Set delay --------------------------------------------------------------------

void TDSPSetDelay::SetInitial(Single V) {
  FInitial = V;
  // The next sample processed outputs V, and the input follows one sample behind it.
  FPrevious = V;
}

// FPrevious carries the last input across block borders: starting at 0, inputs 1, 2, 3 give 0, 1,
// 2, and 3 opens the next block. The output is written before the input is read, so the two blocks
// must not be the same memory.
void TDSPSetDelay::ProcessInputBlock() {
  const Single* In = FInputs[0];
  for (Integer i = 0; i <= FBlockLast; ++i) {
    FOutBuf[i] = FPrevious;
    FPrevious = In[i];
  }
  FOut = FOutBuf[FBlockLast];
}

void TDSPSetDelay::ProcessInputSample() {
  const SmallInt i = CurrentSampleIndex;
  FOut = FOutBuf[i] = FPrevious;
  FPrevious = FInputs[0][i];
}

void TDSPSetDelay::ProcessBuffer() {
  for (Integer i = 0; i <= FBlockLast; ++i) {
    FOutBuf[i] = FPrevious;
    // Without an input buffer the constant FIn is used, so the output equals it from the second
    // sample on.
    FPrevious = FInBuf ? FInBuf[i] : FIn;
  }
  FOut = FOutBuf[FBlockLast];
}

TKQSetDelay::TKQSetDelay() {
  Name = "Set Delay";
  Caption = "SetDelay";
  HelpId = 1148;
  Description = "Delays a signal by a set number of samples";
  AddIntProperty(*this, "Initial Value", 0, "Initial value of the delayed samples");
  SetPortCounts(1, 1);
  SetPort(*Inputs[0], {"Input", "In", "Signal To be delayed", 8, -1, 1, 0, 0.01f});
  SetPortTexts(*Outputs[0], "Set Delay Out", "Out", "The delayed sample");
}

TDSPSetDelay* TKQSetDelay::DelayKernel(Integer V) const { return KernelOf<TDSPSetDelay>(*this, V); }

void TKQSetDelay::EvaluateStatic() {
  if (Critical || FeedbackEntryCount > 0) return;
  EvaluateByValue<TDSPSetDelay>(*this);
}

void TKQSetDelay::InputChanged(TKQValueRequest& Q) {
  TKQBAse::InputChanged(Q);
  if (Q.Index != 0 || Q.Voice >= VoiceCount) return;
  TDSPSetDelay* K = DelayKernel(Q.Voice);
  if (!K) return;
  K->SetInputAll(Q.Value);
  K->Process();
  // Returns at once for a critical module or one with feedback entries, so the change is passed on
  // by value just in the static case.
  EvaluateStatic();
}

TKQSetDelayOne::TKQSetDelayOne() {
  Name = "Set DelayOne";
  Caption = "Dly1Smp";
  Description = "Delays a signal by one sample";
}

void TKQSetDelayOne::CreateKernel(Integer V) { Kernels[V] = new TDSPSetDelayOne(); }

void TKQSetDelayOne::PropertiesChanged() {
  TSignalProcessor::PropertiesChanged();
  // SetInitial overwrites FPrevious, so a property change also discards the sample waiting in the
  // delay.
  KernelsCreated();
}

void TKQSetDelayOne::KernelsCreated() {
  const Single Initial = static_cast<Single>(PropInt(*this, 0));
  // Covers all kernel slots, not just the voices in use, so a voice enabled later also starts from
  // the initial value.
  for (Integer v = 0; v <= kMaxModuleVoices; ++v)
    if (TDSPSetDelay* K = DelayKernel(v)) K->SetInitial(Initial);
}

// ---- Crossfade ------------------------------------------------------------------------

TDSPXFade::TDSPXFade() : TDSPHeldInputs(3) {}

// Writes one sample of input 1's held block and leaves FValues alone, so a later Hold or resize
// replaces it. With 64 samples per block, index 3 lands at 67 here and at 131 in SetBAt.
void TDSPXFade::SetAAt(Single V, SmallInt Index) {
  if (!FHeld.empty() && Index >= 0 && Index < FBlockSize)
    FHeld[static_cast<size_t>(FBlockSize + Index)] = V;
}

void TDSPXFade::SetBAt(Single V, SmallInt Index) {
  if (!FHeld.empty() && Index >= 0 && Index < FBlockSize)
    FHeld[static_cast<size_t>(2 * FBlockSize + Index)] = V;
}

void TDSPXFade::ProcessInputBlock() {
  const Single *Amt = FInputs[0], *A = FInputs[1], *B = FInputs[2];
  for (Integer i = 0; i <= FBlockLast; ++i) FOutBuf[i] = Mix(Amt[i], A[i], B[i]);
  FOut = FOutBuf[FBlockLast];
}

void TDSPXFade::ProcessInputSample() {
  const SmallInt i = CurrentSampleIndex;
  FOut = FOutBuf[i] = Mix(FInputs[0][i], FInputs[1][i], FInputs[2][i]);
}

// Works from the held store alone and does not see samples wired through FInputs. With no store
// yet, the output stays as it was.
void TDSPXFade::ProcessBuffer() {
  if (FHeld.empty()) return;
  const Single* H = FHeld.data();
  const Integer BS = FBlockSize;
  for (Integer i = 0; i <= FBlockLast; ++i) FOutBuf[i] = Mix(H[i], H[BS + i], H[2 * BS + i]);
  FOut = FOutBuf[FBlockLast];
}

TKQCrossfade::TKQCrossfade() {
  Name = "Cross Fader";
  Caption = "XFade";
  HelpId = 1159;
  Description =
      "Output is the input signals crossfaded by the crossfade amount . A crossfade amount close "
      "to zero will output more of the X input , while the opposite is true for an amount closer "
      "to 1";
  SetPortCounts(3, 1);
  SetPort(*Inputs[0], {"Amount", "Amt",
                       "Crossfade amount between 0 and 1 . A value of 0.5 will output an even mix "
                       "of the input signals .",
                       8, 0, 1, 0.5f, 0.001f});
  SetPort(*Inputs[1], {"Input1", "X", "The first signal to be crossfaded", 8, -128, 127, 0, 0.001f});
  SetPort(*Inputs[2], {"Input2", "Y", "The second signal to be crossfaded", 8, -128, 127, 0, 0.001f});
  SetPortTexts(*Outputs[0], "XFade Out", "Out", "Output is the crossfaded signal");
}

TDSPXFade* TKQCrossfade::FadeKernel(Integer V) const { return KernelOf<TDSPXFade>(*this, V); }

void TKQCrossfade::CreateKernel(Integer V) { Kernels[V] = new TDSPXFade(); }

void TKQCrossfade::KernelCreated(Integer V) {
  TDSPXFade* K = FadeKernel(V);
  if (!K) return;
  for (Integer i = 0; i < 3; ++i) {
    K->Hold(i, Inputs[i]->Value);
    // Has no effect if the store is not sized yet; SelectKernelRoutines then repeats it.
    if (Inputs[i]->Links.empty()) K->UseHeld(i);
  }
}

void TKQCrossfade::SelectKernelRoutines() {
  TSignalProcessor::SelectKernelRoutines();
  HoldUnfedInputs<TDSPXFade>(*this);
}

void TKQCrossfade::EvaluateStatic() {
  if (FeedbackEntryCount > 0) return;
  TSignalProcessor::EvaluateStatic();
}

void TKQCrossfade::InputChanged(TKQValueRequest& Q) {
  TKQBAse::InputChanged(Q);
  if (Q.Index < 0 || Q.Index > 2 || Q.Voice >= VoiceCount) return;
  // Held even when the input is wired, which is harmless to block processing because the input
  // pointer does not move.
  if (TDSPXFade* K = FadeKernel(Q.Voice)) K->Hold(Q.Index, Q.Value);
  EvaluateStatic();
}

// ---- Mixer ------------------------------------------------------------------------------

TDSPMixer::TDSPMixer() : TDSPHeldInputs(4) {}

void TDSPMixer::SetInputCount(Integer Pairs) {
  Integer N = 2 * std::clamp<Integer>(Pairs, 0, kMaxMixerPairs);
  // Zero or one pair becomes two pairs, so N is at least 4; three pairs give 6.
  if (N < 3) N = 4;
  // Cleared before SetHeldCount, which fills the resized blocks from these values.
  for (Single& V : FValues) V = 0;
  SetHeldCount(N);
}

// Even inputs are signals and the odd input after each is its level. Values 2, 0.5, 4, 0.25 give 1
// + 1 = 2.
void TDSPMixer::Process() {
  Single S = 0;
  for (Integer k = 0; k + 1 < FHeldCount; k += 2) S += FValues[k] * FValues[k + 1];
  FOut = S;
}

void TDSPMixer::ProcessInputBlock() {
  for (Integer i = 0; i <= FBlockLast; ++i) {
    Single S = 0;
    for (Integer k = 0; k + 1 < FHeldCount; k += 2) S += FInputs[k][i] * FInputs[k + 1][i];
    FOutBuf[i] = S;
  }
  FOut = FOutBuf[FBlockLast];
}

void TDSPMixer::ProcessInputSample() {
  const SmallInt i = CurrentSampleIndex;
  Single S = 0;
  for (Integer k = 0; k + 1 < FHeldCount; k += 2) S += FInputs[k][i] * FInputs[k + 1][i];
  FOut = FOutBuf[i] = S;
}

void TDSPMixer::ProcessBuffer() {
  if (FHeld.empty()) return;
  const Single* H = FHeld.data();
  const Integer BS = FBlockSize;
  for (Integer i = 0; i <= FBlockLast; ++i) {
    Single S = 0;
    // With 64 samples per block the second pair has k = 2, so its signal is read from 128 + i and
    // its level from 192 + i.
    for (Integer k = 0; k + 1 < FHeldCount; k += 2) S += H[k * BS + i] * H[(k + 1) * BS + i];
    FOutBuf[i] = S;
  }
  FOut = FOutBuf[FBlockLast];
}

namespace {
constexpr const char* kMixInputText = "Input signal to be mixed";
}

TKQMixer::TKQMixer() {
  Name = "Audio Mixer";
  Caption = "Mixer";
  HelpId = 1160;
  Description = "The input signals are mixed into the output at the input levels";
  AddIntProperty(*this, "Input Count", 2,
                 "Number of inputs for mixer . An amount input as well as an audiio input are "
                 "created for each input.");
  SetPortCounts(4, 1);
  for (Integer k = 0; k < 2; ++k) {
    const std::string N = std::to_string(k + 1);
    SetPort(*Inputs[2 * k], {"Input", "", kMixInputText, 8, -128, 127, 0, 0.01f});
    Inputs[2 * k]->ShortName = "In" + N;
    SetPort(*Inputs[2 * k + 1],
            {"Level", "",
             "Resolution to which the input signal will be Mixerd - Value must be greater than zero",
             8, -128, 127, 0.5f, 0.01f});
    Inputs[2 * k + 1]->ShortName = "Amt" + N;
  }
  SetPortTexts(*Outputs[0], "Mixer Out", "Out", "Output is the input signals mixed by the levels");
}

TDSPMixer* TKQMixer::MixerKernel(Integer V) const { return KernelOf<TDSPMixer>(*this, V); }

// The lower limit of 2 matches the four ports made in the constructor and the minimum in
// SetInputCount.
Integer TKQMixer::Pairs() const { return std::clamp<Integer>(PropInt(*this, 0), 2, kMaxMixerPairs); }

void TKQMixer::CreateKernel(Integer V) { Kernels[V] = new TDSPMixer(); }

void TKQMixer::KernelsCreated() {
  const Integer P = Pairs();
  for (Integer v = 0; v <= kMaxModuleVoices; ++v) {
    TDSPMixer* K = MixerKernel(v);
    if (!K) continue;
    // Must come before the Hold calls, since it clears the values and sets the count against which
    // Hold checks its index.
    K->SetInputCount(P);
    // A disconnected signal or level counts as 1.
    for (Integer i = 0; i < InputCount && i < K->FHeldCount; ++i) {
      // A wired signal with an unwired level thus passes at full strength, while two wholly
      // unwired pairs add up to 2.
      K->Hold(i, 1.0f);
      if (Inputs[i]->Links.empty()) K->UseHeld(i);
    }
  }
}

void TKQMixer::PropertiesChanged() {
  TSignalProcessor::PropertiesChanged();
  const Integer P = Pairs();
  // The limited count is written back, so the property shows the number in use.
  if (!Properties.empty()) Properties[0].IntValue = P;
  // Ports are removed and added at the end of the list, so the remaining ports keep their index
  // and their pairing.
  const Integer Want = 2 * P;
  while (InputCount > Want) DeleteInput(InputCount - 1);
  while (InputCount < Want) {
    // Both ports of a pair get the same number: with 4 and then 5 inputs present this gives 3
    // twice, for In3 and Amt3.
    const Integer Pair = InputCount / 2 + 1;
    const std::string N = std::to_string(Pair);
    TKQIOPort* Port = NewInputPort();
    // Even positions must be signals and odd ones amounts, because the kernel multiplies
    // neighbours in that order.
    if (InputCount % 2 == 0) {
      SetPort(*Port, {"", "", kMixInputText, 8, -128, 127, 0, 0.1f});
      Port->Name = "Input" + N;
      Port->ShortName = "In" + N;
    } else {
      SetPort(*Port, {"", "", "Amount of input signal to mix", 27, 0, 2, 0.75f, 0.01f});
      Port->Name = "Amount" + N;
      Port->ShortName = "Amt" + N;
    }
    Port->Value = 0;
    Inputs.push_back(Port);
    ++InputCount;
  }
  // Follows the port changes because it walks InputCount. It also sets the held values of existing
  // kernels back to 1.
  KernelsCreated();
  // Comes last, so the design is recompiled with the final ports and kernels. A module without a
  // master skips it.
  if (Master) Master->Recompile();
}

void TKQMixer::SelectKernelRoutines() {
  TSignalProcessor::SelectKernelRoutines();
  HoldUnfedInputs<TDSPMixer>(*this);
}

void TKQMixer::GetValue(TKQValueRequest& Q) {
  TDSPMixer* K = Q.Voice < VoiceCount ? MixerKernel(Q.Voice) : nullptr;
  if (!K) {
    Q.Value = 0;
    return;
  }
  // A read at tick 0 computes the mix and reads at other ticks reuse FOut, so several readers can
  // share one evaluation.
  if (K->FTick == 0) K->Process();
  Q.Value = K->FOut;
  K->AdvanceTick();
}

void TKQMixer::GetBlock(TKQBlockRequest& Q) {
  TDSPMixer* K = Q.Voice < VoiceCount ? MixerKernel(Q.Voice) : nullptr;
  if (!K) {
    ReadZeroBlock(Q);
    return;
  }
  if (K->FTick == 0) K->ProcessBuffer();
  // Advanced even when the caller gives no buffer, so the tick still counts that read.
  K->AdvanceTick();
  if (Q.Buffer && K->FOutBuf) std::copy_n(K->FOutBuf, FBlockSize, Q.Buffer);
}

void TKQMixer::EvaluateStatic() {
  if (Critical || FeedbackEntryCount > 0) return;
  EvaluateByValue<TDSPMixer>(*this);
}

void TKQMixer::InputChanged(TKQValueRequest& Q) {
  TKQBAse::InputChanged(Q);
  if (Q.Index < 0 || Q.Index >= InputCount || Q.Voice >= VoiceCount) return;
  TDSPMixer* K = MixerKernel(Q.Voice);
  if (!K) return;
  // Stored before EvaluateStatic, which works from the held values.
  K->Hold(Q.Index, Q.Value);
  // Event-linked targets see the new mix at once.
  EvaluateStatic();
}

void TKQMixer::ClearInputValue(Integer Index) {
  if (Index < 0 || Index >= InputCount) return;
  // Clearing gives 1, not 0, so a pair that loses its signal contributes its level: a level of 0.5
  // adds 0.5.
  Inputs[Index]->Value = 1.0f;
  for (Integer v = 0; v < VoiceCount; ++v)
    if (TDSPMixer* K = MixerKernel(v)) K->Hold(Index, 1.0f);
}

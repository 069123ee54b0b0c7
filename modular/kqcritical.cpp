/*
 * Decides whether stateful and event modules take part in a compiled run, computes feedback one
 * sample at a time, and ends released voices after silence. At compile time a delay module gathers
 * the steps of its cycle, takes them out of the main run list and hands their routines to its
 * kernel, whose block routine then runs them once per sample. The voice reducer binds its kernels
 * to the resolved source, counts itself on the voices, and afterwards polls those blocks. It keeps
 * its per-voice state in the FIn and FOut fields of otherwise plain kernels.
 */
#include "modular/kqcritical.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "dsp/voicelist/kqvoices.h"
#include "modular/kqlist.h"

// ---- Marker bases ------------------------------------------------------------

bool TKQAlwaysCritical::MarkCritical(Byte PolyphonicWalk) {
  // The base walk runs first and its yes stands even for a muted module; muting only withdraws the
  // yes that is added here. With a base answer of false, Muted 0 gives true and Muted 1 gives
  // false.
  bool R = TKQBAse::MarkCritical(PolyphonicWalk);
  if (!R) R = !Muted;
  // A re-entry on a cycle answers before the first visit is complete.
  if (!Visiting) Critical = R ? 1 : 0;
  return R;
}

bool TKQAlwaysCritical::CollectRunSteps(TKQBAse* Origin, Integer OutputIndex, Integer& Order,
                                        TRTProcsList& Steps, Integer Voice) {
  // The base is called unconditionally because it receives Order and Steps by reference. Critical
  // must already hold the result of MarkCritical, or an unmuted module could wrongly answer false
  // here.
  const bool R = TKQBAse::CollectRunSteps(Origin, OutputIndex, Order, Steps, Voice);
  return R || (!Muted && Critical);
}

bool TKQAlwaysCritical::FindFeedbackConnections(Integer Voice) {
  // The operand order matters: with !Muted first, the short circuit would skip the base search for
  // every unmuted module.
  return TKQBAse::FindFeedbackConnections(Voice) || !Muted;
}

// Adds no step and does not go on to the inputs, so nothing upstream is collected by way of this
// module.
bool TKQNeverCritical::CollectRunSteps(TKQBAse*, Integer, Integer&, TRTProcsList&, Integer) {
  return false;
}

// Besides answering no, this brings Enabled in line with Muted.
bool TKQNeverCritical::FindFeedbackConnections(Integer) {
  Enabled = !Muted;
  return false;
}

// Without kernels, every output index and voice shares OutputBuffer0. If that buffer is null,
// Address is set to null and the answer is false.
bool TKQNeverCritical::GetOutputAddress(Single*& Address, Integer OutputIndex, Integer Voice) {
  if (UsesKernels) return TSignalProcessor::GetOutputAddress(Address, OutputIndex, Voice);
  Address = OutputBuffer0;
  return Address != nullptr;
}

// ---- One-sample delay kernel ---------------------------------------------------

TDSPOneSampleDelay::TDSPOneSampleDelay() {
  // Plain delay and threshold mode are bound at once, so both routines are callable before any
  // compile has chosen others.
  FBlockProc = TDSPMethod::Bind(this, &TDSPOneSampleDelay::PlainBlock);
  SelectSampleRoutine(2);
}

// Clears the sample that PlainBlock puts out first and restores the sign of the noise. The loop
// steps and the chosen routines stay as they are.
void TDSPOneSampleDelay::Reset() {
  FIn = 0;
  FNoise = 1.0e-25f;
}

namespace {

// True for denormals only: zero of either sign has an empty mantissa and is left alone. The bits
// are copied with memcpy because reading a float through an integer pointer would break the
// aliasing rules.
inline bool ZeroExponentNonZeroMantissa(Single Y) {
  uint32_t Bits;
  std::memcpy(&Bits, &Y, 4);
  return (Bits & 0x7F800000u) == 0 && (Bits & 0x007FFFFFu) != 0;
}

}  // namespace

template <int Mode>
void TDSPOneSampleDelay::DelaySample() {
  const SmallInt i = CurrentSampleIndex;
  const Single* In = FInputs[0];
  // With FBlockLast = 3, sample 0 reads In[3] and sample 2 reads In[1]. In a loop In[3] is not yet
  // rewritten at sample 0, while In[1] was written during the pass for sample 1.
  Single Y = i == 0 ? In[FBlockLast] : In[i - 1];
  if constexpr (Mode == 1 || Mode == 3) {
    if (ZeroExponentNonZeroMantissa(Y)) Y = 0;
  }
  if constexpr (Mode == 2 || Mode == 3) {
    // Both bounds are strict: 5e-8 becomes 0, while a sample equal to the threshold passes
    // unchanged.
    if (Y < kDenormalThreshold && Y > -kDenormalThreshold) Y = 0;
  }
  if constexpr (Mode == 4) {
    Y += FNoise;
    // Flipping the sign each time makes the added offsets cancel over two samples instead of
    // building up a constant shift.
    FNoise = -FNoise;
  }
  if constexpr (Mode >= 1 && Mode <= 4) FIn = Y;  // the held sample
  FOutBuf[i] = Y;
}

// A value outside 1 to 4 selects the unfiltered copy. The mode affects DelaySample only;
// PlainBlock passes samples on untouched.
void TDSPOneSampleDelay::SelectSampleRoutine(Integer Undenormalize) {
  FUndenormalize = Undenormalize;
  switch (Undenormalize) {
    case 1: FSampleProc = TDSPMethod::Bind(this, &TDSPOneSampleDelay::DelaySample<1>); break;
    case 2: FSampleProc = TDSPMethod::Bind(this, &TDSPOneSampleDelay::DelaySample<2>); break;
    case 3: FSampleProc = TDSPMethod::Bind(this, &TDSPOneSampleDelay::DelaySample<3>); break;
    case 4: FSampleProc = TDSPMethod::Bind(this, &TDSPOneSampleDelay::DelaySample<4>); break;
    default: FSampleProc = TDSPMethod::Bind(this, &TDSPOneSampleDelay::DelaySample<0>); break;
  }
}

// With FIn = 9 and an input of 1 2 3 4, the output is 9 1 2 3 and FIn becomes 4 for the next
// block. Input and output must be different buffers, since Out[0] is written before In[0] is read.
void TDSPOneSampleDelay::PlainBlock() {
  const Single* In = FInputs[0];
  Single* Out = FOutBuf;
  Out[0] = FIn;
  for (Integer i = 1; i <= FBlockLast; ++i) Out[i] = In[i - 1];
  FIn = In[FBlockLast];
}

void TDSPOneSampleDelay::LoopBlock() {
  const TDSPMethod* Steps = FLoopSteps.data();
  const size_t N = FLoopSteps.size();
  for (Integer i = 0; i <= FBlockLast; ++i) {
    // Set before any step runs, because DelaySample takes its position from it. All steps finish
    // one sample before the next begins, which lets a value go round the cycle with one sample of
    // delay.
    CurrentSampleIndex = static_cast<SmallInt>(i);
    for (size_t k = 0; k < N; ++k) Steps[k]();
  }
  CurrentSampleIndex = 0;
}

template <int N>
void TDSPOneSampleDelay::ShortLoopBlock() {
  TDSPMethod S[N];
  // Needs at least N entries in FLoopSteps; SetLoop guarantees this by choosing N from the list's
  // size.
  for (int k = 0; k < N; ++k) S[k] = FLoopSteps[static_cast<size_t>(k)];
  for (Integer i = 0; i <= FBlockLast; ++i) {
    CurrentSampleIndex = static_cast<SmallInt>(i);
    for (int k = 0; k < N; ++k) S[k]();
  }
  CurrentSampleIndex = 0;
}

void TDSPOneSampleDelay::SetLoop(std::vector<TDSPMethod>& Steps) {
  // The block routine must be rebound along with the swap, because the short versions have their
  // step count compiled in.
  FLoopSteps.swap(Steps);
  FLoopLength = static_cast<SmallInt>(FLoopSteps.size());
  switch (FLoopLength) {
    case 0: FBlockProc = TDSPMethod::Bind(this, &TDSPOneSampleDelay::PlainBlock); break;
    case 1: FBlockProc = TDSPMethod::Bind(this, &TDSPOneSampleDelay::ShortLoopBlock<1>); break;
    case 2: FBlockProc = TDSPMethod::Bind(this, &TDSPOneSampleDelay::ShortLoopBlock<2>); break;
    case 3: FBlockProc = TDSPMethod::Bind(this, &TDSPOneSampleDelay::ShortLoopBlock<3>); break;
    case 4: FBlockProc = TDSPMethod::Bind(this, &TDSPOneSampleDelay::ShortLoopBlock<4>); break;
    case 5: FBlockProc = TDSPMethod::Bind(this, &TDSPOneSampleDelay::ShortLoopBlock<5>); break;
    default: FBlockProc = TDSPMethod::Bind(this, &TDSPOneSampleDelay::LoopBlock); break;
  }
}

// ---- One-sample delay module ----------------------------------------------------

TKQOneSampleDelay::TKQOneSampleDelay() {
  Name = "One Sample Delay";
  Caption = "Z^-1";
  HelpId = 1148;
  TypeId = kTypeOneSampleDelay;
  Description =
      "Delays a signal by one sample . Place in feedback loops between the feedback input and "
      "corresponding output for one sample feedback .";
  SetPortCounts(1, 1);
  TKQIOPort& In = *Inputs[0];
  In.Name = "In";
  In.ShortName = "I";
  In.Minimum = -255.0f;
  In.Maximum = 255.0f;
  TKQIOPort& Out = *Outputs[0];
  Out.Name = "Out";
  Out.ShortName = "O";
  Out.Description = "input(t-1)";
  Out.OutputFlag = 1;
  TSignalProcessorProperty P = EmptyProperty();
  P.Name.Assign("Default");
  P.Hint.Assign("Default value for one sample feedback");
  P.Kind = kPropertyFloat;
  Properties.push_back(P);
  P = EmptyProperty();
  P.Name.Assign("ResetOnNoteOn");
  P.Hint.Assign("Reset to default value for every note on");
  P.Kind = kPropertyBoolean;
  P.BoolValue = 1;
  Properties.push_back(P);
  // Has to stay the third property: SelectKernelRoutines reads it as Properties[2].
  P = EmptyProperty();
  P.Name.Assign("Undenormalize");
  P.Hint.Assign(
      "Undenormalize method for feedback . Only use it if you expereince feedback problems");
  P.Kind = kPropertyLastChoice;
  P.IntValue = 2;
  Properties.push_back(P);
}

void TKQOneSampleDelay::CreateKernel(Integer Voice) { Kernels[Voice] = new TDSPOneSampleDelay(); }

TDSPOneSampleDelay* TKQOneSampleDelay::DelayKernel(Integer Voice) const {
  return (Voice >= 0 && Voice <= kMaxModuleVoices)
             ? static_cast<TDSPOneSampleDelay*>(Kernels[Voice])
             : nullptr;
}

void TKQOneSampleDelay::SelectKernelRoutines() {
  TSignalProcessor::SelectKernelRoutines();
  // Falls back to threshold mode when the property list is too short to hold the setting.
  const Integer Mode = Properties.size() > 2 ? Properties[2].IntValue : 2;
  for (Integer v = 0; v < VoiceCount; ++v)
    if (TDSPOneSampleDelay* K = DelayKernel(v)) K->SelectSampleRoutine(Mode);
}

bool TKQOneSampleDelay::BuildDelayLoop(TRTProcsList& Main, Integer Voice) {
  TDSPOneSampleDelay* K = DelayKernel(Voice);
  if (!K) return false;
  TRTProcsList Loop;
  CollectLoopSteps(this, 0, Loop, Voice);
  {
    std::unordered_set<TKQBAse*> Seen;
    // Keeps the first step of each module, so the collected order survives; steps without a module
    // are not compared.
    std::erase_if(Loop, [&](const TRTProcStep& S) { return S.Module && !Seen.insert(S.Module).second; });
  }
  std::vector<TDSPMethod> Routines;
  // A single step is no cycle. Routines then stays empty, and SetLoop returns the kernel to the
  // plain delay.
  if (Loop.size() > 1) {
    std::unordered_set<TKQBAse*> InLoop;
    Integer Index = 0;
    for (const TRTProcStep& S : Loop) {
      InLoop.insert(S.Module);
      if (S.Module) S.Module->LoopIndex = Index++;
    }
    // Looped modules leave the main list, or they would run again per block. The delay's own step
    // stays, since it is what runs the loop: with main steps A, D, B, C and a loop of D, B, the
    // delay D leaves A, D, C. InLoop is filled before the fusing below, so modules whose steps get
    // merged are removed too.
    std::erase_if(Main, [&](const TRTProcStep& S) { return S.Module != this && InLoop.count(S.Module); });
    MergeRunSteps(Loop, Voice, 0);
    for (const TRTProcStep& S : Loop)
      if (S.Routine.Assigned()) Routines.push_back(S.Routine);
  }
  // Called with an empty list as well, so a loop from an earlier compile does not outlive its
  // cycle.
  K->SetLoop(Routines);
  // The loop the kernel ran before; the master frees it after the lock.
  RetiredLoops.push_back(std::move(Routines));
  return !K->FLoopSteps.empty();
}

// ---- Voice reduction ---------------------------------------------------------------

TKQVoiceReduction::TKQVoiceReduction() {
  Name = "Voice Reduction";
  Caption = "VR";
  HelpId = 1179;
  TypeId = kTypeVoiceReduction;
  NodeStyle = 2;
  Description =
      "When the input signal reaches zero , the voice is turned off . If there are many VR "
      "processors , then the voice will only turn off when they have all detected a zero "
      "signal . Normally this gets connected to envelope signals . The signal is not changed .";
  MultiVoice = 1;
  SetPortCounts(1, 0);
  TKQIOPort& In = *Inputs[0];
  In.Name = "Input";
  In.ShortName = "In";
  In.Description =
      "Voice off detection . Connect this to envelope outputs to turn voices off upon envelope "
      "completion";
  Properties.push_back(MakeIntegerProperty(
      "Timeout", 10,
      "Milliseconds to wait after zero signal recieved before turning a voice off . Useful in "
      "physical models where you would want delay lines to zero out."));
}

void TKQVoiceReduction::CreateKernel(Integer Voice) { Kernels[Voice] = new TDSPControl(); }

// Keeps the time-out within 1 to 10000; a stored 0 becomes 1.
void TKQVoiceReduction::PropertiesChanged() {
  TSignalProcessor::PropertiesChanged();
  if (!Properties.empty())
    Properties[0].IntValue = std::clamp<Integer>(Properties[0].IntValue, 1, 10000);
}

// The reducer looks only at the block bound to its kernels, so pushed values and requests to clear
// the input have no effect.
void TKQVoiceReduction::InputChanged(TKQValueRequest&) {}
void TKQVoiceReduction::ClearInputValue(Integer) {}

TKQLink* ResolveFirstInputSource(TKQBAse& M, TKQBAse*& Source, Integer& Out) {
  if (M.InputCount < 1) return nullptr;
  TKQIOPort& In = *M.Inputs[0];
  if (In.Links.empty() || In.Disabled) return nullptr;
  TKQLink& L = In.Links[0];
  Source = L.Module;
  Out = L.OtherPort;
  // Source is passed by reference and may be replaced during the call, hence the second null test.
  // A voice count of 0 is resolved as 1. Callers should use Source and Out only when the result is
  // not null, as both may have changed before a failure.
  if (!Source || !Source->ResolveCriticalSource(Source, Out, std::max<Integer>(M.VoiceCount, 1)) || !Source)
    return nullptr;
  In.SourceResolved = 1;
  L.ResolvedSource = Source;
  L.ResolvedIndex = static_cast<SmallInt>(Out);
  // Points into the port's link vector, so it is valid only until those links are changed.
  return &L;
}

bool TKQVoiceReduction::BindSource() {
  TKQBAse* Source = nullptr;
  Integer Out = 0;
  if (!ResolveFirstInputSource(*this, Source, Out)) return false;
  for (Integer v = 0; v < VoiceCount; ++v) {
    Single* Address = nullptr;
    // A voice for which the source gives no address is bound to ZeroBlock rather than keeping an
    // earlier pointer, and binding still counts as successful.
    if (Kernels[v])
      Kernels[v]->FInputs[0] = Source->GetOutputAddress(Address, Out, v) && Address
                                   ? Address
                                   : ZeroBlock;
  }
  SourceOutput = static_cast<SmallInt>(Out);
  return true;
}

bool TKQVoiceReduction::Attach() {
  if (!BindSource()) return false;
  TKQVoices* Voices = VoiceList ? VoiceList : (List ? List->GetVoiceList() : nullptr);
  if (!Voices) return false;
  // Each call adds one more to the voices' counters, so attaching twice counts this reducer twice.
  for (Integer v = 0; v < VoiceCount && v < KQMaxVoices; ++v)
    if (TKQVoice* V = Voices->Voice(v)) ++V->FReleaseModules;
  return true;
}

void TKQVoiceReduction::CheckVoices() {
  TKQVoices* Voices = VoiceList ? VoiceList : (List ? List->GetVoiceList() : nullptr);
  if (!Voices || Properties.empty()) return;
  const Integer Timeout = Properties[0].IntValue;
  for (Integer v = 0; v < VoiceCount && v < KQMaxVoices; ++v) {
    TKQVoice* V = Voices->Voice(v);
    TDSPControl* K = Kernels[v];
    if (!V || !K) continue;
    // FOut counts the silence, FIn remembers that this reducer ticked the
    // voice's current release.
    if (V->FFinished || V->FState != KQVoiceNoteOff) {
      // Silence before the release does not count towards the time-out. FIn is left alone here;
      // RestartHeldVoices clears it.
      K->FOut = 0;
      continue;
    }
    for (Integer s = 0; s < FBlockSize; ++s) {
      if (K->FInputs[0][0] != 0.0f) {
        K->FOut = 0;
      } else {
        // One tick per reducer and release: with several reducers the
        // voice ends only when every one of them has found silence.
        if (K->FOut > static_cast<Single>(Timeout) && K->FIn == 0) {
          V->TickRelease();
          K->FIn = 1;
        }
        K->FOut += 10;
      }
    }
  }
}

// Has to run while a voice is held between two releases. Otherwise FIn stays 1 from the earlier
// release and CheckVoices withholds the tick in the next one.
void TKQVoiceReduction::RestartHeldVoices() {
  TKQVoices* Voices = VoiceList ? VoiceList : (List ? List->GetVoiceList() : nullptr);
  if (!Voices) return;
  for (Integer v = 0; v < VoiceCount && v < KQMaxVoices; ++v)
    if (TKQVoice* V = Voices->Voice(v); V && Kernels[v] && V->FState == KQVoiceNoteOn) {
      Kernels[v]->FIn = 0;
      Kernels[v]->FOut = 0;
    }
}

/*
 * Gives a module one DSP kernel per voice, or one or two plain output buffers when UsesKernels is
 * off. SetVoiceCount builds the kernels. After that the compile takes their bound routines as run
 * steps and their output blocks as input addresses for other modules, while value and block
 * requests compute a kernel on demand through its tick counter. Steps and input pointers name
 * kernel objects directly, so any kernel replacement has to be followed by a compile before
 * rendering goes on. Property repair, notifications and port deletion also live here.
 */
#include "modular/kqprocessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/math/kernelsteps.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"
#include "foundation/base/qnmessages.h"

namespace {

bool SameText(std::string_view A, std::string_view B) {
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           // The cast matters for bytes above 127: as negative chars they would be undefined input
           // for tolower.
           return std::tolower(static_cast<unsigned char>(X)) ==
                  std::tolower(static_cast<unsigned char>(Y));
         });
}

}  // namespace

Integer FindPropertyIndex(const TSignalProcessorProperties& Properties, const std::string& Name) {
  // With duplicate names the lowest index wins.
  for (size_t i = 0; i < Properties.size(); ++i)
    if (SameText(Properties[i].Name.Str(), Name)) return static_cast<Integer>(i);
  return -1;
}

// MergeRunSteps and FinishRunList test this flag, and MergeRunSteps casts a module to
// TSignalProcessor on the strength of it.
TSignalProcessor::TSignalProcessor() { IsSignalProcessor = 1; }

TSignalProcessor::~TSignalProcessor() { FreeKernels(); }

void TSignalProcessor::SampleRateChangedHook() {}

void TSignalProcessor::SetKernelsSampleRate(Integer SampleRate, Byte BlockMs) {
  for (TDSPControl* K : Kernels)
    if (K) K->SetSampleRate(SampleRate, BlockMs);
}

// Maps a requested voice to one this module has. With MultiVoice set and VoiceCount 4, voice 3
// stays 3 and voice 4 becomes 0; without MultiVoice everything becomes 0.
Integer TSignalProcessor::EffectiveVoice(Integer Voice) {
  return (MultiVoice && Voice <= VoiceCount - 1) ? Voice : 0;
}

void TSignalProcessor::SetupKernel(TDSPControl& K) {
  K.SetOwnBuffers(OwnBuffers != 0);
  K.SetSampleRate(FSampleRate, FBlockMs);
}

void TSignalProcessor::SetVoiceCount(Integer Count) {
  Count = std::clamp<Integer>(Count, 0, kMaxModuleVoices);
  // Kernels live until the voice count changes: a compile announces the
  // same count again and must keep the kernels' state (a delay's held
  // sample) and spare the allocation.
  if (Count == VoiceCount && Count > 0) {
    // One empty slot among the wanted voices is enough to rebuild them all, so a kernel that could
    // not be created earlier gets another try at the next compile.
    bool Complete = true;
    if (UsesKernels)
      for (Integer v = 0; v < Count; ++v) Complete = Complete && Kernels[v];
    else
      Complete = OutputBuffer0 != nullptr;
    if (Complete) return;
  }
  // A count of 0 arrives here even when it is unchanged; the slots are then freed, no loop below
  // runs and CurrentKernel ends null.
  FreeKernels();
  VoiceCount = static_cast<Byte>(Count);
  if (UsesKernels) {
    for (Integer v = 0; v < Count; ++v) {
      // CreateKernel is expected to fill Kernels[v]. A slot it leaves null is skipped, which is
      // why the other methods test the slot before using it.
      CreateKernel(v);
      if (!Kernels[v]) continue;
      // Buffers and sample rate are set before the KernelCreated hook, so the hook sees a
      // configured kernel.
      SetupKernel(*Kernels[v]);
      KernelCreated(v);
    }
    CurrentKernel = Kernels[0];
    KernelsCreated();
  } else {
    // Two buffers at most, however many outputs there are: GetOutputAddress serves only indexes 0
    // and 1 from them.
    AllocateOutputBuffers(OutputCount >= 2 ? 2 : 1);
  }
}

// Clears every slot, not just those below VoiceCount, and nulls each one, so a repeated call, such
// as the one from the destructor, deletes nothing twice.
void TSignalProcessor::FreeKernels() {
  if (!UsesKernels) return;
  for (TDSPControl*& K : Kernels) {
    delete K;
    K = nullptr;
  }
  CurrentKernel = nullptr;
}

void TSignalProcessor::SampleRateChanged(Integer SampleRate, Byte BlockMs) {
  SetKernelsSampleRate(SampleRate, BlockMs);
  // Buffers are renewed only where they already exist; a module that has not had its voice count
  // set yet stays without them.
  if (!UsesKernels && OutputBuffer0) AllocateOutputBuffers(OutputCount >= 2 ? 2 : 1);
  SampleRateChangedHook();
}

bool TSignalProcessor::GetOutputAddress(Single*& Address, Integer OutputIndex, Integer Voice) {
  Address = nullptr;
  if (UsesKernels) {
    // A module that is not polyphonic answers every voice with kernel 0, so voice 5 of a
    // polyphonic consumer reads the same block as voice 0. OutputIndex plays no part for kernels.
    const Integer V = Polyphonic ? Voice : 0;
    if (V < 0 || V >= VoiceCount || !Kernels[V]) return false;
    Address = Kernels[V]->FOutBuf;
    return Address != nullptr;
  }
  if (OutputIndex == 0) Address = OutputBuffer0;
  else if (OutputIndex == 1) Address = OutputBuffer1;
  return Address != nullptr;
}

void TSignalProcessor::SetKernelInput(Single* Address, Integer InputIndex, Integer Voice) {
  if (InputIndex < 0 || InputIndex >= DSPInputCount || Voice < 0 || Voice > kMaxModuleVoices)
    return;
  // A null address is replaced by ZeroBlock, so the kernel reads silence instead of following a
  // null pointer. WireKernelInputs relies on this for muted sources.
  if (TDSPControl* K = Kernels[Voice]) K->FInputs[InputIndex] = Address ? Address : ZeroBlock;
}

bool TSignalProcessor::KernelStep(TRTProcStep& Step, Integer Voice, bool PerSample) {
  if (Voice < 0 || Voice >= VoiceCount || !Kernels[Voice]) return false;
  Step = TRTProcStep{};
  // The routine is bound to this very kernel object. MergeRunSteps recognises kernel steps by that
  // object, and the step is stale once the kernel is deleted.
  Step.Routine = PerSample ? Kernels[Voice]->FSampleProc : Kernels[Voice]->FBlockProc;
  Step.Module = this;
  // A kernel without a bound routine yields no step, and the collecting walks then add nothing for
  // this module.
  return Step.Routine.Assigned();
}

bool TSignalProcessor::GetRunStep(TRTProcStep& Step, Integer Voice) {
  return KernelStep(Step, Voice, false);
}

bool TSignalProcessor::GetLoopStep(TRTProcStep& Step, Integer Voice) {
  return KernelStep(Step, Voice, true);
}

void TSignalProcessor::GetValue(TKQValueRequest& R) {
  if (R.Voice >= VoiceCount || !Kernels[R.Voice]) {
    R.Value = 0;
    return;
  }
  TDSPControl* K = Kernels[R.Voice];
  CurrentKernel = K;
  // Only a read that finds FTick at 0 computes; other reads return the FOut already held, so
  // several consumers can share one result.
  if (K->FTick == 0) K->Process();
  R.Value = K->FOut;
  K->AdvanceTick();
}

void TSignalProcessor::GetLastValue(TKQValueRequest& R) {
  // Reads without computing and without advancing the tick, so it does not disturb the sharing in
  // GetValue.
  R.Value = (R.Voice < VoiceCount && Kernels[R.Voice]) ? Kernels[R.Voice]->FOut : 0.0f;
}

void TSignalProcessor::GetBlock(TKQBlockRequest& R) {
  if (R.Voice >= VoiceCount || !Kernels[R.Voice]) {
    ReadZeroBlock(R);
    return;
  }
  TDSPControl* K = Kernels[R.Voice];
  if (K->FTick == 0) K->ProcessBuffer();
  // The tick moves even when the caller passes no buffer, because the read still counts as one
  // consumer's turn.
  K->AdvanceTick();
  if (R.Buffer && K->FOutBuf) std::memcpy(R.Buffer, K->FOutBuf, FBlockBytes);
}

void TSignalProcessor::GetBlockWithFeedback(TKQBlockRequest& R) {
  // Feedback entries stay empty in this engine (loops run through the
  // one-sample delay), so the per-sample form computes the same block.
  if (R.Voice >= VoiceCount || !Kernels[R.Voice]) {
    ReadZeroBlock(R);
    return;
  }
  TDSPControl* K = Kernels[R.Voice];
  if (K->FTick == 0)
    for (Integer i = 0; i < FBlockSize; ++i) K->ProcessBufferAt(static_cast<SmallInt>(i));
  K->AdvanceTick();
  if (R.Buffer && K->FOutBuf) std::memcpy(R.Buffer, K->FOutBuf, FBlockBytes);
}

void TSignalProcessor::EvaluateStatic() {
  // Critical modules get their values from the run list; this evaluation serves only the static
  // ones.
  if (Critical || !UsesKernels) return;
  for (Integer v = 0; v < VoiceCount; ++v) {
    TDSPControl* K = Kernels[v];
    if (!K) continue;
    Request.Voice = static_cast<Byte>(v);
    // A muted module feeds nothing: not the value it last computed either.
    if (!Enabled) {
      Request.Value = 0;
    } else {
      // The whole block routine runs, but only the single value FOut is passed on, through output
      // 0.
      if (K->FBlockProc) K->FBlockProc();
      Request.Value = K->FOut;
    }
    PropagateValue(Request, 0);
  }
}

void TSignalProcessor::InputChanged(TKQValueRequest& R) {
  TKQBAse::InputChanged(R);
  if (Critical || !Enabled || R.Voice >= VoiceCount) return;
  TDSPControl* K = Kernels[R.Voice];
  if (!K) return;
  // Coefficients are updated first so that the block computed next already reflects the changed
  // input.
  K->UpdateCoefficients();
  if (K->FBlockProc) K->FBlockProc();
  // The result travels in the module's own Request, leaving the caller's R as it was.
  Request.Voice = R.Voice;
  Request.Value = K->FOut;
  PropagateValue(Request, 0);
}

// Reads the flags and consumer counts left by MarkCritical, so it has to run after that walk.
void TSignalProcessor::SelectKernelRoutines() {
  // An input counts as static only if it has a resolved source that is not critical. An
  // unconnected or nonexistent input gives 0, so a module with one input always has B at 0.
  auto Static = [&](Integer i) -> Byte {
    return i < InputCount && Inputs[i]->SourceResolved && !Inputs[i]->CriticalInput;
  };
  const Byte A = Static(0), B = Static(1);
  const Byte Out = OutputCount > 0 && Outputs[0]->SourceResolved == 0 &&
                   Outputs[0]->CriticalConsumers == 1;
  for (TDSPControl* K : Kernels)
    if (K) {
      K->FInputAStatic = A;
      K->FInputBStatic = B;
      K->FOutputFlag = Out;
    }
}

// Judged by tick periods, not by VoiceCount: kernel 0 must have a positive period and no other
// slot may have one.
bool TSignalProcessor::IsMonoKernel() {
  if (!Kernels[0] || Kernels[0]->FTickPeriod <= 0) return false;
  for (Integer v = 1; v <= kMaxModuleVoices; ++v)
    if (Kernels[v] && Kernels[v]->FTickPeriod > 0) return false;
  return true;
}

bool TSignalProcessor::IsMonoPerSample() { return IsMonoKernel() && Kernels[0]->FTickPeriod == 1; }
bool TSignalProcessor::IsMonoDecimated() { return IsMonoKernel() && Kernels[0]->FTickPeriod > 1; }

// Also true when every period is still 0. Periods 1 and 1 give true, while 4 and 1 give false and
// make the module poly decimated.
bool TSignalProcessor::IsPolyPerSample() {
  if (IsMonoKernel()) return false;
  for (TDSPControl* K : Kernels)
    if (K && K->FTickPeriod > 1) return false;
  return true;
}

bool TSignalProcessor::IsPolyDecimated() { return !IsMonoKernel() && !IsPolyPerSample(); }

// A zero tick makes the next read compute. With the periods at zero, IsMonoKernel answers false
// until they are set again.
void TSignalProcessor::ResetKernelTicks() {
  for (TDSPControl* K : Kernels)
    if (K) K->FTick = K->FTickPeriod = K->FSubTick = 0;
}

Integer TSignalProcessor::IndexOfProperty(const std::string& Name) {
  return FindPropertyIndex(Properties, Name);
}

// The pointer leads into the Properties vector and is valid only until that vector is resized.
TSignalProcessorProperty* TSignalProcessor::Property(const std::string& Name) {
  const Integer i = IndexOfProperty(Name);
  return i < 0 ? nullptr : &Properties[static_cast<size_t>(i)];
}

void TSignalProcessor::MergeRunSteps(TRTProcsList& Steps, Integer Voice, Byte Final) {
  // A kernel step is one whose routine runs the voice's kernel of a signal
  // processor; everything else keeps its place and breaks a run.
  std::vector<TDSPKernelStep> KernelSteps;
  // Own runs parallel to Steps and holds the kernel of each kernel step, null for every other
  // step; the matching below depends on it.
  std::vector<TDSPControl*> Own(Steps.size(), nullptr);
  KernelSteps.reserve(Steps.size());
  for (size_t i = 0; i < Steps.size(); ++i) {
    const TRTProcStep& S = Steps[i];
    TDSPKernelStep K;
    K.Proc = S.Routine;
    // One-sample delays are deliberately left as non-kernel steps, so the merge never fuses across
    // them.
    if (S.Module && S.Module->IsSignalProcessor && S.Module->TypeId != kTypeOneSampleDelay &&
        Voice >= 0 && Voice <= kMaxModuleVoices) {
      TDSPControl* Kernel = static_cast<TSignalProcessor*>(S.Module)->Kernels[Voice];
      // The routine must belong to the voice's kernel itself; a step bound to some other object
      // stays opaque to the merge.
      if (Kernel && S.Routine.Object == Kernel) K.Kernel = Own[i] = Kernel;
    }
    KernelSteps.push_back(K);
  }
  DSPMergeKernelSteps(KernelSteps, Final);
  // The kept steps stay in order; a fused run keeps its first step and the
  // steps it absorbed were kernel steps, so an in-order match finds each.
  TRTProcsList Result;
  Result.reserve(KernelSteps.size());
  size_t j = 0;
  // If steps a, b, c come back as a fused a and a separate c, the first match is at index 0, then
  // b is passed over and c is found at index 2. The result takes its module from the original step
  // and its routine from the merge.
  for (const TDSPKernelStep& K : KernelSteps) {
    while (j < Steps.size() && Own[j] != K.Kernel) ++j;
    if (j >= Steps.size()) break;
    TRTProcStep S = Steps[j++];
    S.Routine = K.Proc;
    S.Merged = K.Merged;
    Result.push_back(S);
  }
  // The delay steps went through the merge with the routine they arrived with, so the final pass
  // binds them to their kernel's block routine here.
  if (Final)
    for (TRTProcStep& S : Result)
      if (S.Module && S.Module->TypeId == kTypeOneSampleDelay && Voice <= kMaxModuleVoices)
        if (TDSPControl* K = static_cast<TSignalProcessor*>(S.Module)->Kernels[Voice])
          S.Routine = K->FBlockProc;
  Steps.swap(Result);
}

void TSignalProcessor::MarkFeedbackInput(Integer InputIndex) {
  if (InputIndex >= 0 && InputIndex < InputCount) {
    Inputs[InputIndex]->FeedbackInput = 1;
    return;
  }
  // Unlike the base version, which ignores a bad index, this one reports it with the module's
  // caption.
  ShowErrorMessage("Error marking feedback connection \r\nCaption : " + Caption + "\r\n" +
              "Description : " + Description);
}

void TSignalProcessor::PropertiesChanged() {
  auto* Min = Property("Min");
  auto* Max = Property("Max");
  if (Min && Max) {
    // The range is repaired before the increment, which is measured against it. Min 5 and Max 5
    // give Max 6; Min 0 and Max 0.0005 pass this line but get Max 0.01 from the next check.
    if (Max->FloatValue <= Min->FloatValue) Max->FloatValue = Min->FloatValue + 1;
    if (std::fabs(static_cast<Single>(Max->FloatValue - Min->FloatValue)) < 0.001f)
      Max->FloatValue = Min->FloatValue + 0.01;
    if (auto* Inc = Property("Increment")) {
      // Both checks can apply in turn: an increment of 0 with a range of 0.01 becomes 0.1, which
      // exceeds the range, and ends as 0.005.
      if (Inc->FloatValue <= 0) Inc->FloatValue = 0.1;
      if (Inc->FloatValue > Max->FloatValue - Min->FloatValue)
        Inc->FloatValue = (Max->FloatValue - Min->FloatValue) * 0.5;
    }
  }
  auto* Number = Property("Midi Number");
  auto* Type = Property("Midi Type");
  if (Number && Type) {
    // Has to precede the limit below: type 208 with number 200 becomes type 20 and keeps its
    // number, whereas a type other than 20 or 176 accepts only number 0.
    if (Type->IntValue == 21 || Type->IntValue == 160 || Type->IntValue == 208) Type->IntValue = 20;
    const Integer Top = Type->IntValue == 20 ? 16383 : Type->IntValue == 176 ? 127 : 0;
    if (Number->IntValue < 0 || Number->IntValue > Top)
      Number->IntValue = List ? List->FirstFreeMidiNumber() : 0;
  }
}

Integer TSignalProcessor::Notify(TKQBAse* Sender, Integer Code, Single Value, std::string* Text,
                                 Integer Param, Integer Index) {
  switch (Code) {
    case kqnRefreshNode:
      return 1;  // the node belongs to the designer
    case kqnSampleRate:
      // Index carries the sample rate and Value the block length, which is held to 1..255 to fit a
      // Byte: 300 becomes 255 and 0 becomes 1.
      SetSampleRate(Index, static_cast<Byte>(std::clamp<Integer>(DSPRoundEven(Value), 1, 255)));
      return 1;
    case kqnVoicesChanged:
      VoiceList = List ? List->GetVoiceList() : nullptr;
      return 1;
    case kqnPropertiesChanged:
      PropertiesChanged();
      return 1;
    default:
      return TKQBAse::Notify(Sender, Code, Value, Text, Param, Index);
  }
}

void TSignalProcessor::DisconnectPort(TKQIOPort& Port, Integer Index) {
  Port.Name.clear();
  Port.ShortName.clear();
  // The far ends are unlinked before Port.Links is cleared, since that list tells which modules
  // they are. Both removal calls take the input index first and the output index second.
  if (Port.IsInput) {
    for (const TKQLink& L : Port.Links)
      if (L.Module) L.Module->RemoveOutputLink(Index, L.OtherPort, this);
  } else {
    for (const TKQLink& L : Port.Links)
      if (L.Module) L.Module->RemoveInputLink(L.OtherPort, Index, this);
  }
  Port.Links.clear();
  Port.LinkCount = 0;
}

void TSignalProcessor::DeleteInput(Integer Index) {
  if (Index < 0 || Index >= InputCount) return;
  DisconnectPort(*Inputs[Index], Index);
  delete Inputs[Index];
  Inputs.erase(Inputs.begin() + Index);
  --InputCount;
  // The ports behind the deleted one have moved down by one, so this runs after the erase and the
  // count change. Deleting input 1 of 4 turns old inputs 2 and 3 into 1 and 2, and their sources'
  // links must follow.
  RenumberInputLinks(Index);
}

bool TSignalProcessor::DeleteOutput(Integer Index) {
  if (Index < 0 || Index >= OutputCount) {
    ShowErrorMessage("bad");
    return false;
  }
  DisconnectPort(*Outputs[Index], Index);
  delete Outputs[Index];
  Outputs.erase(Outputs.begin() + Index);
  --OutputCount;
  // Same order as in DeleteInput: the renumbering expects the vector and OutputCount to be already
  // shortened.
  RenumberOutputLinks(Index);
  return true;
}

void TSignalProcessor::SwapKernels(std::vector<std::unique_ptr<TDSPControl>>& Fresh,
                                   std::vector<std::unique_ptr<TDSPControl>>& Old) {
  if (Master) Master->BeginUpdate();
  for (Integer v = 0; v < static_cast<Integer>(Fresh.size()) && v <= kMaxModuleVoices; ++v) {
    // Old takes ownership of the outgoing kernel before the slot is overwritten, and release()
    // hands the new one to the slot, so each kernel has one owner throughout.
    Old.emplace_back(Kernels[v]);
    Kernels[v] = Fresh[static_cast<size_t>(v)].release();
    if (Kernels[v]) KernelCreated(v);
  }
  CurrentKernel = Kernels[0];
  KernelsCreated();
  // The run lists and every reader's input pointers still name the old
  // kernels: rewire before the bracket opens the render again.
  if (Master) {
    Master->Compile();
    Master->EndUpdate();
  }
}

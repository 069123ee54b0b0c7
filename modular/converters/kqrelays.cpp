/*
 * Switches pairs of On and Off inputs with one relay level, using a kernel that has a list of pair
 * inputs and one output block per section. Ports 0 and 1, the level and the threshold, go through
 * the base class and its held blocks, while ports from 2 on go straight into the kernel's pair
 * list. The "Section Count" property governs the ports, the pair lists and the choice of routine,
 * so a change resizes the ports first and the kernels after them. One run of a kernel fills the
 * blocks of all its sections, which the static and the block reading paths then pick from.
 */
#include "modular/converters/kqrelays.h"

#include <algorithm>

#include "dsp/utility/utilityblocks.h"
#include "modular/kqfamilyhelp.h"

namespace {

// Inputs are counted in a SmallInt: two per section and the relay input
// and threshold.
constexpr Integer kMaxRelaySections = (32767 - 2) / 2;

constexpr TKQPortText kAddedPort = {"", "", "", 8, -32768, 32767, 0, 0.1f};

// The section count changes the kernel's output blocks; the inputs it was
// wired to are kept for the sections that remain.
void SetSections(TDSPMultiRelay& K, Integer N) {
  // A matching count alone is not enough to return: empty output blocks force a rebuild, which
  // SampleRateChangedHook uses to get blocks of the new length.
  if (K.FPairCount == N && !K.FPairOutputs.empty()) return;
  // This has to be a copy taken before SetPairCount changes the list. Going from one section to
  // three, the first two pointers are put back and the new entries stay as SetPairCount left them;
  // going down, the surplus is dropped.
  const std::vector<const Single*> Wired = K.FPairInputs;
  K.SetPairCount(static_cast<SmallInt>(N));
  for (size_t i = 0; i < Wired.size() && i < K.FPairInputs.size(); ++i) K.FPairInputs[i] = Wired[i];
}

}  // namespace

TKQMultiRelay::TKQMultiRelay() {
  Setup("Relay", "Relay", 1155,
        "When the input level is above threshold , the On inputs are passed to the outputs , "
        "otherwise the off inputs are passed to the output",
        {{"Relay Input", "I", "Input signal for relay .", 8, -1024, 1024, 0, 0.01f},
         {"Relay Threshold", "T",
          "When input is greater than threshold , On inputs are passed , otherwise off inputs .", 8,
          -12, 12, 0.001f, 0.01f},
         {"Input", "On1", "", 8, -1024, 1024, 0, 1},
         {"Input", "Off1", "", 8, -1024, 1024, 0, 1}},
        "Out1", "Out1", "");
  // The order of these two calls fixes the property indexes: Sections reads 0 and
  // SelectKernelRoutines reads 1.
  AddIntProperty(*this, "Section Count", 1, "Not used");
  AddBoolProperty(*this, "Sync", false,
                  "Only passes On inputs for a period of one sample when input crosses threshold");
}

TKQSyncRelay::TKQSyncRelay() {
  Name = "Sync Relay";
  Caption = "SyncRelay";
  HelpId = 1157;
  Description.clear();
}

// The upper limit is 16382 sections, which makes 2 * 16382 + 2 = 32766 inputs and still fits a
// SmallInt. The lower limit keeps one section even if the property holds zero or less.
Integer TKQMultiRelay::Sections() const {
  return std::clamp<Integer>(PropInt(*this, 0), 1, kMaxRelaySections);
}

TDSPMultiRelay* TKQMultiRelay::RelayKernel(Integer V) const { return KernelOf<TDSPMultiRelay>(*this, V); }

void TKQMultiRelay::CreateKernel(Integer V) { Kernels[V] = new TDSPMultiRelayLevel(); }

// Covers every kernel slot, then lets the base class size the held blocks and point the unlinked
// inputs at them.
void TKQMultiRelay::KernelsCreated() {
  const Integer N = Sections();
  for (Integer v = 0; v <= kMaxModuleVoices; ++v)
    if (TDSPMultiRelay* K = RelayKernel(v)) SetSections(*K, N);
  TKQConverter::KernelsCreated();
}

void TKQMultiRelay::SampleRateChangedHook() {
  // The output blocks follow the block length.
  for (Integer v = 0; v <= kMaxModuleVoices; ++v)
    if (TDSPMultiRelay* K = RelayKernel(v)) {
      // Clearing the blocks defeats the early return in SetSections, which would otherwise keep
      // blocks of the old length as the count has not changed.
      K->FPairOutputs.clear();
      SetSections(*K, Sections());
    }
  TKQConverter::SampleRateChangedHook();
}

void TKQMultiRelay::ResizePorts() {
  const Integer N = RepairedCount(*this, 0, kMaxRelaySections);
  ResizeInputs(*this, 2 * N + 2, [&](Integer t) {
    TKQIOPort* P = NewInputPort();
    SetPort(*P, kAddedPort);
    P->Name = P->Description = "Relay Input";
    // The index t counts all inputs, with the first pair at 2 and 3. So 2 gives "On1", 3 gives
    // "Off1" and 4 gives "On2", in line with the names set in the constructor.
    P->ShortName = (t % 2 == 0 ? "On" : "Off") + std::to_string(t / 2);
    return P;
  });
  ResizeOutputs(*this, N, [&](Integer o) {
    TKQIOPort* P = NewOutputPort();
    SetPort(*P, kAddedPort);
    P->Name = "Relay Out";
    P->ShortName = "Out" + std::to_string(o + 1);
    return P;
  });
}

void TKQMultiRelay::PropertiesChanged() {
  TSignalProcessor::PropertiesChanged();
  ChangeStructure(*this, [&] {
    // Ports come first, because KernelsCreated sizes the held blocks by the input count.
    ResizePorts();
    KernelsCreated();
  });
}

// Address is cleared first, so a caller sees null whenever the result is false. A module that is
// not polyphonic answers for voice 0 whatever voice is asked for.
bool TKQMultiRelay::GetOutputAddress(Single*& Address, Integer OutputIndex, Integer Voice) {
  Address = nullptr;
  const Integer V = Polyphonic ? Voice : 0;
  if (!UsesKernels || V < 0 || V >= VoiceCount) return false;
  TDSPMultiRelay* K = RelayKernel(V);
  if (!K || OutputIndex < 0 || OutputIndex >= Sections() ||
      OutputIndex >= static_cast<Integer>(K->FPairOutputs.size()))
    return false;
  Address = K->FPairOutputs[static_cast<size_t>(OutputIndex)];
  return true;
}

void TKQMultiRelay::SetKernelInput(Single* Address, Integer InputIndex, Integer Voice) {
  if (InputIndex < 2) {
    TKQConverter::SetKernelInput(Address, InputIndex, Voice);
    return;
  }
  TDSPMultiRelay* K = RelayKernel(Voice);
  const size_t Pair = static_cast<size_t>(InputIndex - 2);
  // A null address becomes the zero block, so the pair list keeps a readable block for this input.
  if (K && Pair < K->FPairInputs.size()) K->FPairInputs[Pair] = Address ? Address : ZeroBlock;
}

void TKQMultiRelay::SelectKernelRoutines() {
  TKQConverter::SelectKernelRoutines();
  using R = TDSPMultiRelay;
  void (R::*Block)() = &R::ProcessInputBlock;
  void (R::*Sample)() = &R::ProcessInputSample;
  // Sync is tested before the single-pair shortcut, so a relay with one section and Sync on still
  // gets the edge routines.
  if (PropBool(*this, 1)) {
    Block = &R::ProcessEdgeBlock;
    Sample = &R::ProcessEdgeSample;
  } else if (Sections() == 1) {
    Block = &R::ProcessSinglePairBlock;
    Sample = &R::ProcessSinglePairSample;
  }
  for (Integer v = 0; v <= kMaxModuleVoices; ++v) {
    TDSPMultiRelay* K = RelayKernel(v);
    if (!K) continue;
    // An input disconnected since the last compile reads silence again.
    for (size_t p = 0; p < K->FPairInputs.size(); ++p) {
      const size_t i = p + 2;
      if (i >= Inputs.size() || Inputs[i]->Links.empty()) K->FPairInputs[p] = ZeroBlock;
    }
    // Block and sample routines are bound as a matching pair, so both ways of running the kernel
    // switch alike.
    K->FBlockProc = TDSPMethod::Bind(K, Block);
    K->FSampleProc = TDSPMethod::Bind(K, Sample);
  }
}

// Unlike the base version, this sends one value per section, each from the output of the same
// index, after a single run of the kernel.
void TKQMultiRelay::EvaluateStatic() {
  if (Critical) return;
  for (Integer v = 0; v < VoiceCount; ++v) {
    TDSPMultiRelay* K = RelayKernel(v);
    if (!K || !K->FBlockProc) continue;
    K->FBlockProc();
    Request.Voice = static_cast<Byte>(v);
    for (Integer o = 0; o < OutputCount && o < static_cast<Integer>(K->FPairOutputs.size()); ++o) {
      Request.Value = K->FPairOutputs[static_cast<size_t>(o)][K->FBlockLast];
      PropagateValue(Request, o);
    }
  }
}

void TKQMultiRelay::GetBlock(TKQBlockRequest& Q) {
  TDSPMultiRelay* K = Q.Voice < VoiceCount ? RelayKernel(Q.Voice) : nullptr;
  if (!K || Q.Index < 0 || Q.Index >= static_cast<Integer>(K->FPairOutputs.size())) {
    ReadZeroBlock(Q);
    return;
  }
  // The kernel runs only while its tick is 0, so a read that finds another tick copies from the
  // blocks already computed. The tick advances even if the request has no buffer.
  if (K->FTick == 0 && K->FBlockProc) K->FBlockProc();
  K->AdvanceTick();
  if (Q.Buffer) std::copy_n(K->FPairOutputs[static_cast<size_t>(Q.Index)], FBlockSize, Q.Buffer);
}

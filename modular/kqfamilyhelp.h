// Helpers of the module families that wrap one library kernel per voice:
// typed kernel access, which control inputs are fed per sample, and the
// value a control input holds now.
#pragma once

#include <algorithm>

#include "modular/kqmaster.h"
#include "modular/kqmodulehelp.h"
#include "modular/kqprocessor.h"

template <class K>
K* KernelOf(const TSignalProcessor& M, Integer Voice) {
  if (Voice < 0 || Voice > kMaxModuleVoices) return nullptr;
  return static_cast<K*>(M.Kernels[Voice]);
}

// Connected and marked critical: read per sample by the kernel's routines.
inline bool InputModulated(const TKQBAse& M, Integer i) {
  return i < M.InputCount && !M.Inputs[i]->Links.empty() && M.Inputs[i]->CriticalInput;
}

// The value at a control input now: what feeds it, or the port's own value
// (Fallback) when nothing does.
inline Single CurrentInputValue(const TKQBAse& M, const TDSPControl& K, Integer i, Single Fallback) {
  return M.Inputs[i]->Links.empty() ? Fallback : K.FInputs[i][0];
}

// Static evaluation by each voice kernel's per-value computation; readers
// of the block see the value too.
template <class K>
void EvaluateByValue(TSignalProcessor& M) {
  for (Integer v = 0; v < M.VoiceCount; ++v) {
    K* Kernel = KernelOf<K>(M, v);
    if (!Kernel) continue;
    Kernel->Process();
    if (Kernel->FOutBuf) Kernel->FillBuffer(Kernel->FOutBuf, Kernel->FOut);
    M.Request.Voice = static_cast<Byte>(v);
    M.Request.Value = Kernel->FOut;
    M.PropagateValue(M.Request, 0);
  }
}

// A count property kept in 1..Max (a damaged design may store anything);
// the repaired value is written back.
inline Integer RepairedCount(TKQBAse& M, size_t Property, Integer Max) {
  if (Property >= M.Properties.size()) return 1;
  Integer& N = M.Properties[Property].IntValue;
  N = std::clamp<Integer>(N, 1, Max);
  return N;
}

// Brings the inputs to Want: surplus ones are disconnected and freed from
// the end, missing ones appended as Make(index) builds them.
template <class F>
void ResizeInputs(TSignalProcessor& M, Integer Want, F&& Make) {
  while (M.InputCount > Want) M.DeleteInput(M.InputCount - 1);
  while (M.InputCount < Want) {
    M.Inputs.push_back(Make(static_cast<Integer>(M.InputCount)));
    ++M.InputCount;
  }
}

template <class F>
void ResizeOutputs(TSignalProcessor& M, Integer Want, F&& Make) {
  while (M.OutputCount > Want) M.DeleteOutput(M.OutputCount - 1);
  while (M.OutputCount < Want) {
    M.Outputs.push_back(Make(static_cast<Integer>(M.OutputCount)));
    ++M.OutputCount;
  }
}

// Runs Change (ports or kernels that the render reads) with the design
// silenced, then recompiles and marks the design changed. Without a master
// (a module not yet in a design) Change runs alone.
template <class F>
void ChangeStructure(TKQBAse& M, F&& Change) {
  if (!M.Master) {
    Change();
    return;
  }
  M.Master->BeginUpdate();
  Change();
  M.Master->Recompile();
  if (!M.Master->IsLoading()) M.Master->Changed = 1;
  M.Master->EndUpdate();
}

// One line of the envelope generator or the ramp oscillator: the blocks
// its start level, end level and length are read from.
struct TDSPSegmentInputs {
  const Single* A = ZeroBlock;
  const Single* B = ZeroBlock;
  const Single* T = ZeroBlock;
  const Single*& operator[](Integer e) { return e == 0 ? A : e == 1 ? B : T; }
};

// The inputs of line sections from First on, three per section: start
// level A and end level B (0..1) and length T. Missing ones are appended
// in that form with value 0 (BName names every B), surplus ones freed from
// the end; then every section input takes its short name from its
// position, Label(section, 0 A / 1 B / 2 T), so the names follow the counts.
template <class N, class L>
void ResizeSectionInputs(TSignalProcessor& M, Integer First, Integer Sections, const char* BName,
                         N&& NewPort, L&& Label) {
  static constexpr TKQPortText kForms[3] = {{"", "", "", 8, 0, 1, 0, 0.001f},
                                            {"", "", "", 8, 0, 1, 1, 0.001f},
                                            {"", "", "", 8, 2, 8192, 0, 2}};
  ResizeInputs(M, First + 3 * Sections, [&](Integer i) {
    TKQIOPort* P = NewPort();
    const Integer e = (i - First) % 3;
    SetPort(*P, kForms[e]);
    if (e == 1) P->Name = BName;
    P->Value = 0;
    return P;
  });
  for (Integer i = First; i < M.InputCount; ++i) M.Inputs[i]->ShortName = Label((i - First) / 3, (i - First) % 3);
}

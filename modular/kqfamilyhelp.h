// Helpers of the module families that wrap one library kernel per voice:
// typed kernel access, which control inputs are fed per sample, and the
// value a control input holds now.
#pragma once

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

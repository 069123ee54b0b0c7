/*
 * Rebuilds a segment module's ports and kernel lines when its properties change, and points each
 * line at its source block or, with no source, at ZeroBlock.
 */
#include "modular/kqfamilyhelp.h"

void TKQSegmentModule::PropertiesChanged() {
  TSignalProcessor::PropertiesChanged();
  RepairProperties();
  ChangeStructure(*this, [&] {
    RebuildPorts();
    KernelsCreated();
  });
}

void TKQSegmentModule::SetKernelInput(Single* Address, Integer InputIndex, Integer Voice) {
  if (InputIndex < FirstSegment) {
    TKQAlwaysCritical::SetKernelInput(Address, InputIndex, Voice);
    return;
  }
  if (Voice < 0 || Voice > kMaxModuleVoices || !Kernels[Voice]) return;
  const Integer Line = InputIndex - FirstSegment;
  if (TDSPSegmentInputs* S = Segment(Voice, Line / 3)) (*S)[Line % 3] = Address ? Address : ZeroBlock;
}

void TKQSegmentModule::SelectKernelRoutines() {
  TKQAlwaysCritical::SelectKernelRoutines();
  // What lost its source since the last compile reads its default again.
  for (Integer v = 0; v <= kMaxModuleVoices; ++v) {
    TDSPControl* K = Kernels[v];
    if (!K) continue;
    for (Integer i = 0; i < InputCount; ++i) {
      if (!Inputs[i]->Links.empty()) continue;
      if (i < FirstSegment) K->FInputs[i] = FreeControl(i);
      else SetKernelInput(nullptr, i, v);
    }
  }
}

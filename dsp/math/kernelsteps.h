// Fusion of a step list: the selection that offers every run of consecutive
// kernel steps to its first kernel and replaces the best run by the fused
// routine. A module-level engine keeps richer steps; this is the part of the
// work that needs only the kernels.
#pragma once

#include <vector>

#include "dsp/base/dspcontrol.h"

struct TDSPKernelStep {
  TDSPControl* Kernel = nullptr;  // nil for a step that runs no kernel
  TDSPMethod Proc;                // the routine the step runs
  Byte Merged = 0;
};

// Mode 1 for lists run once per block, 0 for feedback loops run sample by
// sample. Repeatedly takes the run whose first kernel fuses the most kernels
// (the earliest on a tie), fills that kernel's fused-chain table, puts the
// fused routine into the run's first step and removes the steps it covers.
// Allocates: call it while building the run lists, never while rendering.
void DSPMergeKernelSteps(std::vector<TDSPKernelStep>& Steps, Byte Mode);

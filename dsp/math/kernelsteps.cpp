/*
 * Shortens a step list greedily: each round queries every possible start without side effects,
 * then asks the winner again with Query 0 to fill its table, until no run fuses.
 */
#include "dsp/math/kernelsteps.h"

void DSPMergeKernelSteps(std::vector<TDSPKernelStep>& Steps, Byte Mode) {
  for (auto& S : Steps) S.Merged = 0;
  TDSPControlArray Chain;
  for (;;) {
    Integer BestCount = 0;
    size_t BestStart = 0;
    for (size_t Start = 0; Start < Steps.size(); ++Start) {
      Chain.clear();
      // A merged step or one without a kernel ends the run.
      for (size_t k = Start; k < Steps.size() && !Steps[k].Merged && Steps[k].Kernel != nullptr; ++k)
        Chain.push_back(Steps[k].Kernel);
      if (Chain.size() < 2) continue;
      Integer Count = -1;
      TDSPMethod Proc;
      Chain[0]->GetFusedProcedure(Chain, Count, Proc, Mode, 1);
      if (Count > BestCount) {
        BestCount = Count;
        BestStart = Start;
      }
    }
    if (BestCount < 1) return;

    Chain.clear();
    for (size_t k = BestStart; k < Steps.size() && !Steps[k].Merged && Steps[k].Kernel != nullptr; ++k)
      Chain.push_back(Steps[k].Kernel);
    Integer Count = -1;
    TDSPMethod Proc;
    Chain[0]->GetFusedProcedure(Chain, Count, Proc, Mode, 0);
    // Count excludes the first kernel: BestStart 2 with Count 3 erases steps 3 to 5.
    Steps.erase(Steps.begin() + static_cast<std::ptrdiff_t>(BestStart) + 1,
                Steps.begin() + static_cast<std::ptrdiff_t>(BestStart) + 1 + Count);
    Steps[BestStart].Proc = Proc;
    Steps[BestStart].Merged = 1;
  }
}

// One render cycle through a small rack: a source feeding a card with two
// consumers that both reach the master.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "rack/channelsums.h"
#include "rack/tonecellbase.h"

namespace {

// Times a diamond of cards: a constant source feeds Mid, Mid feeds L and R, and both feed Master.
// The links and parameters are set up once, after which each iteration calls ProcessBlock on
// Master alone. The source fills its block when its cycle counter is 0 and otherwise leaves the
// earlier samples in place.
class TBenchSource : public TToneCellBase {
 public:
  explicit TBenchSource(Integer ID) {
    FCardID = ID;
    FKind = kCardKindInstrument;
  }
  bool ProcessBlock() override {
    if (FCycleCounter == 0) {
      std::vector<Single>& B = FOutputs[0].OutputSum->FBlock;
      std::fill(B.begin(), B.end(), 0.25f);
    }
    AdvanceCycle();
    return true;
  }
};

class TBenchPass : public TToneCellBase {
 public:
  TBenchPass(Integer ID, Byte Kind) {
    FCardID = ID;
    FKind = Kind;
    // Ties channels 0 and 1 of the output straight to the input sum, so this card needs no
    // ProcessBlock of its own.
    FOutputs[0].OutputSum->ConnectInput(0, 0, FInputs[0].InputSum);
    FOutputs[0].OutputSum->ConnectInput(1, 1, FInputs[0].InputSum);
  }
};

// A link is entered on both cards, each holding the other's handle.
void Link(TToneCell& Up, TToneCell& Down) {
  Up.AddOutputLink(0, 0, Down.GetHandle(), 1.0f);
  Down.AddInputLink(0, 0, Up.GetHandle(), 1.0f);
}

void BM_RackCycle(benchmark::State& State) {
  TBenchSource Src(1);
  TBenchPass Mid(2, kCardKindEffect), L(3, kCardKindEffect), R(4, kCardKindEffect),
      Master(5, kCardKindMaster);
  Link(Src, Mid);
  Link(Mid, L);
  Link(Mid, R);
  Link(L, Master);
  Link(R, Master);
  for (TToneCell* C : {static_cast<TToneCell*>(&Src), static_cast<TToneCell*>(&Mid),
                       static_cast<TToneCell*>(&L), static_cast<TToneCell*>(&R),
                       static_cast<TToneCell*>(&Master)}) {
    C->SetupParameters();
    C->ApplyAllParameters(false);
  }
  for (auto _ : State) benchmark::DoNotOptimize(Master.ProcessBlock());
}
BENCHMARK(BM_RackCycle);

}  // namespace

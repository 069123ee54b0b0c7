// The design card in the rack's place: a four-voice synth design (gate and
// pitch, envelope, sine, a switch and a sustain fader, stored as the card's
// state) rendered with four notes held, per 1 ms block; the state saved
// and restored (messages 8028 and 8029, the latter compiling the design);
// and a card parameter moving its fader every block.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "designer/tcdesignhost.h"
#include "foundation/base/qnstreams.h"
#include "rack/cardevents.h"
#include "rack/channelsums.h"

namespace {

std::vector<Byte> SynthState() {
  std::string Path = __FILE__;
  Path = Path.substr(0, Path.rfind('/')) + "/../designer/tests/data/fuzz/cardstate/seed-synth-switch.bin";
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

struct TBenchCard {
  TToneCellDesignHost* Card;
  bool Ready = false;
  TBenchCard() {
    RegisterDesignCard();
    Card = static_cast<TToneCellDesignHost*>(CardOf(NewCardForDesignHost()));
    Card->SetSampleRate(44100, 1);
    Card->SetupParameters();
    Ready = Restore(SynthState());
    Card->ApplyAllParameters(false);
  }
  ~TBenchCard() { delete Card; }
  bool Restore(const std::vector<Byte>& Bytes) {
    TMemoryStream S(Bytes);
    return Card->ReadState(S);
  }
  std::vector<Byte> State() {
    TMemoryStream S;
    Card->WriteState(S);
    return S.Data();
  }
  void Block() {
    Card->FConsumerCount = 1;
    benchmark::DoNotOptimize(Card->ProcessBlock());
  }
};

void BM_DesignCardRender(benchmark::State& St) {
  TBenchCard B;
  if (!B.Ready) return St.SkipWithError("the synth design did not load");
  for (SmallInt N : {57, 61, 64, 69})
    B.Card->HandleEvent(MakeNoteEvent(kCardEventNoteOn, N, 100, 1));
  Single Peak = 0;
  for (auto _ : St) {
    B.Block();
    for (Single V : B.Card->FOutputs[0].OutputSum->FBlock) Peak = std::max(Peak, std::fabs(V));
  }
  if (Peak == 0) St.SkipWithError("the held notes are silent");
  St.counters["blocks/s"] = benchmark::Counter(double(St.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DesignCardRender);

void BM_DesignCardParameterMove(benchmark::State& St) {
  TBenchCard B;
  if (!B.Ready || B.Card->FParamCount < 5) return St.SkipWithError("no fader parameter");
  B.Card->HandleEvent(MakeNoteEvent(kCardEventNoteOn, 69, 100, 1));
  Integer k = 0;
  for (auto _ : St) {
    B.Card->FControllers[4].Value = (k++ * 7) % 101;
    B.Card->ParameterChanged(4);
    B.Block();
  }
}
BENCHMARK(BM_DesignCardParameterMove);

void BM_DesignCardStateRoundTrip(benchmark::State& St) {
  TBenchCard B;
  if (!B.Ready) return St.SkipWithError("the synth design did not load");
  for (auto _ : St) {
    std::vector<Byte> S = B.State();
    benchmark::DoNotOptimize(B.Restore(S));
  }
}
BENCHMARK(BM_DesignCardStateRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace

// Cost of one 1-ms render of the rack: master card plus 16 cards that each
// write a sine block, all linked into the master.
#include <benchmark/benchmark.h>

#include <cmath>

#include "rack/channelsums.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"
#include "rack/tonecellbase.h"

namespace {

// Renders a rack whose 16 added cards are cheap sine writers, so that the time measured is mostly
// the rack's own mixing and the master's effects. The sine card is put in under the reverb's
// factory name, the rack is filled and linked to the master, and RenderBuffer then writes into one
// reused buffer.
class TBenchSine : public TToneCellBase {
 public:
  TBenchSine() { FKind = kCardKindInstrument; }
  Single Phase = 0;
  bool ProcessBlock() override {
    if (!FEnabled) return false;
    if (FCycleCounter == 0) {
      std::vector<Single>& B = FOutputs[0].OutputSum->FBlock;
      // Steps by stereo frame, left and right alike; 0.0627 radians a frame is about 440 Hz at
      // 44.1 kHz.
      for (size_t i = 0; i + 1 < B.size(); i += 2) {
        B[i] = B[i + 1] = 0.1f * std::sin(Phase);
        Phase += 0.0627f;
        if (Phase > 6.2831853f) Phase -= 6.2831853f;
      }
      ApplyVolumePan();
    }
    AdvanceCycle();
    return true;
  }
};

TToneCellHandle NewBenchSine() { return (new TBenchSine)->GetHandle(); }

void BM_RackRenderMasterAnd16Cards(benchmark::State& State) {
  RegisterToneCellFactory("NewCardForReverb", &NewBenchSine);
  {
    // The inner scope destroys the rack and its cards before the factory is taken back out below.
    TSynth Rack;
    Rack.ClearRack();
    const Integer Master = Rack.MasterCard()->FCardID;
    for (int i = 0; i < 16; ++i) {
      const Integer ID = Rack.NextCardID();
      Rack.AddCard("KQREVERB1LIB.DLL", 0, 0, ID, false);
      Rack.Connect(ID, 0, Master, 0);
    }
    // Master effects on, so their cost is counted too.
    TToneCellMaster* M = Rack.MasterCard();
    for (Integer P : {4, 5}) {
      M->FControllers[P].Value = 1;
      M->ParameterChanged(P);
    }
    std::vector<Single> Out(2 * Rack.SamplesPerMs());
    // Sizes are in values, then in bytes at 4 per value: 44 frames make 88 values and 352 bytes.
    TSoundEngineAudioBlock R{Out.data(), static_cast<Integer>(Out.size()),
                             static_cast<Integer>(Out.size() * 4), nullptr, 0};
    for (auto _ : State) {
      Rack.RenderBuffer(R);
      benchmark::DoNotOptimize(Out.data());
    }
  }
  RegisterToneCellFactory("NewCardForReverb", nullptr);
}
BENCHMARK(BM_RackRenderMasterAnd16Cards)->Unit(benchmark::kMicrosecond);

}  // namespace

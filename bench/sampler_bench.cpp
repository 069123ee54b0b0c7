// Cost of sampler instrument voices: one zone, cubic reading, a forward
// loop, the default amplitude envelope. Reported per voice-sample.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "sampler/model/sampler.h"
#include "sampler/voices/samplerinstr.h"

namespace {

// Prepares a sampler holding one looped sine and one zone, plus a set of voices that play it. Run
// builds this setup outside the timed loop, then renders every voice once per iteration and
// divides the time by block size times voice count. The voices keep a pointer to the Sampler
// member, so the setup has to stay where it was built while they are in use.
struct TSamplerBenchSetup {
  TSampler Sampler;
  // Declared after Sampler so that the voices are destroyed first, while the sampler they point to
  // still exists.
  std::vector<std::unique_ptr<TDSPSamplerInstr>> Voices;

  TSamplerBenchSetup(Integer VoiceCount, bool Filtered) {
    Sampler.NewBank(0);
    auto S = std::make_unique<TSamplerSample>();
    S->Name.Assign("sine");
    S->Count = 44100;
    // The extra values past Count stay zero; they give the interpolation room to read beyond the
    // last sample.
    S->Data.assign(static_cast<size_t>(S->Count) + kSampleDataPadValues, 0);
    for (Integer K = 0; K < S->Count; ++K)
      S->Data[K] = static_cast<SmallInt>(std::lround(20000.0 * std::sin(K * 0.0627)));
    S->LoopMode = kLoopForward;
    S->LoopStart = 1000;
    S->LoopEnd = 44000;
    // S is empty after the move, so the id is taken from the sample AddSample returns.
    const Word Id = Sampler.AddSample(0, std::move(S))->Id;
    Sampler.AddInstrument(0, 0);
    TSamplerZone Z = MakeDefaultZone();
    Z.SampleId = Id;
    if (Filtered) {
      Z.Filter1On = 1;
      Z.Filter1Type = 9;
      Z.LFO1On = 1;
      Z.Filter1CToLFO1 = 0.1f;
    }
    Sampler.AddZone(0, 0, Z);
    for (Integer V = 0; V < VoiceCount; ++V) {
      auto E = std::make_unique<TDSPSamplerInstr>();
      E->SetSampler(&Sampler);
      E->SetSampleRate(44100, 1);
      E->SetInterpolation(kInterpolationCubic);
      E->RequestSelect(0, 0);
      E->SetKey(48 + V % 24);
      // Keys run from 48 to 71 and then repeat, voice 24 being back at 48. The added 0.13 keeps
      // the pitch off whole semitones.
      E->SetPitch(48.0f + V % 24 + 0.13f);
      E->StopNote();
      // One block is rendered here so that the work of a first block stays out of the timing.
      E->Render();
      Voices.push_back(std::move(E));
    }
  }
};

void Run(benchmark::State& State, Integer VoiceCount, bool Filtered) {
  TSamplerBenchSetup Setup(VoiceCount, Filtered);
  // Reads voice 0, so VoiceCount must be at least 1.
  const Integer Block = Setup.Voices[0]->FBlockSize;
  for (auto _ : State) {
    for (auto& V : Setup.Voices) {
      V->Render();
      benchmark::DoNotOptimize(V->OutputBlock()[0]);
    }
  }
  const double VoiceSamples = static_cast<double>(Block) * VoiceCount;
  State.SetItemsProcessed(State.iterations() * static_cast<int64_t>(VoiceSamples));
  // Seconds per voice-sample (printed with an SI prefix: "5n" is 5 ns).
  State.counters["per_voice_sample"] = benchmark::Counter(
      VoiceSamples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SamplerInstrVoice_OneZone(benchmark::State& State) { Run(State, 1, false); }
void BM_SamplerInstrVoice_OneZone_32Voices(benchmark::State& State) { Run(State, 32, false); }
void BM_SamplerInstrVoice_FilteredZone_32Voices(benchmark::State& State) { Run(State, 32, true); }

}  // namespace

BENCHMARK(BM_SamplerInstrVoice_OneZone);
BENCHMARK(BM_SamplerInstrVoice_OneZone_32Voices);
BENCHMARK(BM_SamplerInstrVoice_FilteredZone_32Voices);

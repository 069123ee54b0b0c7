// Cost of one synthesizer voice (general oscillator, ADSR envelope and
// multi-mode filter) per output sample.
#include <benchmark/benchmark.h>

#include "dsp/envelopes/dspenvelope.h"
#include "dsp/filters/multifilter.h"
#include "dsp/oscillators/dsposcillator.h"

namespace {

struct TBenchVoice {
  TDSPOscillator Osc;
  TDSPADSR Env;
  TDSPMultiFilter Filter;

  TBenchVoice(float WaveType, float FilterType) {
    Osc.SetSampleRate(44100, 1);
    Env.SetSampleRate(44100, 1);
    Filter.SetSampleRate(44100, 1);
    Osc.SetWaveType(WaveType);
    Osc.SetPitch(57);
    Env.SetAttack(5);
    Env.SetDecay(200);
    Env.SetSustain(0.6f);
    Env.SetRelease(300);
    Env.SetGateRetrigger(1);
    Filter.SetFilterType(FilterType);
    Filter.Filter()->SetCutoff(3000);
    Filter.Filter()->SetResonance(0.4f);
  }

  float Sample() {
    Osc.Process();
    Env.Process();
    Filter.FIn = Osc.FOut * Env.FOut;
    Filter.Process();
    return Filter.FOut;
  }
};

// Arguments: wave type, filter type. Reported per voice-sample.
void BM_VoiceSample(benchmark::State& State) {
  TBenchVoice Voice(static_cast<float>(State.range(0)), static_cast<float>(State.range(1)));
  constexpr int Block = 44;  // one 1-ms block at 44.1 kHz
  for (auto _ : State) {
    float Sum = 0;
    for (int I = 0; I < Block; ++I) Sum += Voice.Sample();
    benchmark::DoNotOptimize(Sum);
  }
  State.SetItemsProcessed(State.iterations() * Block);
  // Seconds per voice-sample (shown with an SI prefix: 28n = 28 ns).
  State.counters["per_voice_sample"] = benchmark::Counter(
      static_cast<double>(State.iterations()) * Block,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_VoiceSample)
    ->ArgNames({"wave", "filter"})
    ->Args({0, 20})    // saw into the cookbook low pass
    ->Args({6, 0})     // sine into the first Butterworth low pass
    ->Args({38, 7})    // band-limited saw into the 24 dB low pass
    ->Args({36, 13});  // table sine into the state-variable low pass

}  // namespace

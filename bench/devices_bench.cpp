// The wave output pump's cost per 1-ms slice: owed time, the engine's mix
// of one source, the 16-bit conversion with dither and the copy into the
// device's buffers, on a device with no system handle behind it.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/callbacks/callbacklists.h"
#include "engine/devices/mmaudio.h"
#include "engine/soundengine.h"

namespace {

class BenchWaveList : public TMMAudioDevices {
 public:
  explicit BenchWaveList(TCustomKQDriver* d) : TMMAudioDevices(d, MMOutputListDefaults()) {}
  std::string SectionName() const override { return "WINDOWSAUDIO_OUTPUT"; }
};

class BenchOutDevice : public TMMAudioOutDevice {
 public:
  using TMMAudioOutDevice::TMMAudioOutDevice;
  void Prepare() {
    SetSampleRate(44100, 1);
    fFloatsPerSlice = 2 * SamplesPerMs();
    AllocateBuffers(8192, 12);
    // No header goes to a device: the bench moves them itself.
    fThreshold = 1 << 30;
    fRunning.store(true);
  }
  ~BenchOutDevice() override { fRunning.store(false); }
  // One pump tick, then whole headers out of the ring as the pump would.
  void Tick(TSoundEngineTimerInfo* t) {
    fMsCounter = 0;  // stays on the timer-timed path
    Pump(t);
    while (fQueued.load() > 8192) {
      FillHeader(fHeaders[size_t(fNextHeader)], 8192);
      fQueued.fetch_sub(8192);
      fNextHeader = (fNextHeader + 1) % Integer(fHeaders.size());
    }
  }
};

struct Mix {
  TKQAudioSources Sources;
  long long Slices = 0;
  static void Deliver(void* user, void* payload) {
    auto* m = static_cast<Mix*>(user);
    m->Sources.Dispatch(payload);
    m->Slices += static_cast<TSoundEngineAudioBlock*>(payload)->Size;
  }
};

void SineSource(TSoundEngineCallbackArg* arg) {
  auto* phase = static_cast<float*>(arg->UserData);
  auto* req = static_cast<TSoundEngineAudioBlock*>(arg->Payload);
  auto* out = static_cast<float*>(req->Data);
  for (Integer i = 0; i + 1 < req->Count; i += 2) {
    out[i] = out[i + 1] = 2.0f * std::sin(*phase);
    *phase += 0.0627f;
    if (*phase > 6.2831853f) *phase -= 6.2831853f;
  }
}

void BM_WaveOutPumpPerSlice(benchmark::State& state) {
  TKQSoundEngine engine;
  engine.SetDither(state.range(0) != 0);
  TKQNullAudioDriver driver(&engine);
  Mix mix;
  mix.Sources.SetScratchSize(32768);
  float phase = 0;
  mix.Sources.Add(1, &SineSource, &phase);
  driver.SetOutputCallback({&Mix::Deliver, &mix});
  BenchWaveList list(&driver);
  BenchOutDevice dev(&list);
  dev.Prepare();
  TSoundEngineTimerInfo tick{3, 0};
  for (auto _ : state) {
    tick.Total += 3;
    dev.Tick(&tick);
  }
  state.counters["slices"] = benchmark::Counter(double(mix.Slices));
  state.counters["time_per_slice"] =
      benchmark::Counter(double(mix.Slices), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WaveOutPumpPerSlice)->Arg(0)->Arg(1)->ArgName("dither");

}  // namespace

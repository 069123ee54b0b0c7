// Engine timings: how late the engine timer ticks at its default period,
// and what mixing one output slice from many sources costs.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numeric>
#include <thread>
#include <vector>

#include "engine/callbacks/callbacklists.h"
#include "engine/timer/mmtimer.h"

namespace {

// The callback fills a slot of ns and then publishes it by storing count with release order, so a
// reader that loads count with acquire order sees finished stamps. The separate load and store
// need ticks that do not overlap.
struct TickTimes {
  std::vector<long long> ns;
  std::atomic<size_t> count{0};
  static void OnTick(void* owner, TSoundEngineTimerInfo*) {
    auto* self = static_cast<TickTimes*>(owner);
    size_t i = self->count.load(std::memory_order_relaxed);
    // Ticks past the preallocated size are dropped, so the vector never grows while another thread
    // may read it.
    if (i >= self->ns.size()) return;
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    self->ns[i] = static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
    self->count.store(i + 1, std::memory_order_release);
  }
};

// Lateness of each tick against the ideal schedule that starts at the
// earliest tick (period 3 ms, 10 s).
void BM_EngineTimerLateness3ms(benchmark::State& state) {
  constexpr int kPeriodMs = 3;
  constexpr int kSeconds = 10;
  // Integer division: 10 * 1000 / 3 gives 3333 ticks.
  constexpr size_t kTicks = kSeconds * 1000 / kPeriodMs;
  for (auto _ : state) {
    // Declared before the timer, so it is destroyed after the timer that holds its address.
    TickTimes times;
    times.ns.assign(kTicks, 0);
    TMMTimer timer;
    timer.SetOnTick(&TickTimes::OnTick, &times);
    timer.SetInterval(kPeriodMs);
    timer.SetResolution(kPeriodMs);
    timer.SetEnabled(true);
    // The five spare seconds bound the wait if ticks stall; the statistics then cover only the n
    // ticks recorded.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds + 5);
    while (times.count.load(std::memory_order_acquire) < kTicks &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    timer.SetEnabled(false);

    const size_t n = times.count.load();
    std::vector<double> late(n);
    for (size_t k = 0; k < n; ++k)
      late[k] = double(times.ns[k] - times.ns[0] - static_cast<long long>(k) * kPeriodMs * 1000000LL);
    // The first tick may itself be late, which makes later offsets negative. Ticks at 0, 2.9 and
    // 6.1 ms give offsets 0, -0.1 and 0.1 ms; subtracting the minimum leaves 100, 0 and 200
    // microseconds.
    const double base = n ? *std::min_element(late.begin(), late.end()) : 0.0;
    for (double& l : late) l = (l - base) / 1000.0;  // microseconds
    std::vector<double> sorted = late;
    std::sort(sorted.begin(), sorted.end());
    const double mean = n ? std::accumulate(late.begin(), late.end(), 0.0) / double(n) : 0.0;
    // For n = 3333 this picks index 3299. The test of n comes first because n - 1 would wrap at
    // zero.
    const double p99 = n ? sorted[std::min(n - 1, size_t(double(n) * 0.99))] : 0.0;
    state.counters["ticks"] = double(n);
    state.counters["mean_late_us"] = mean;
    state.counters["p99_late_us"] = p99;
    state.counters["max_late_us"] = n ? sorted.back() : 0.0;
  }
}
// One iteration already lasts about ten seconds.
BENCHMARK(BM_EngineTimerLateness3ms)->Iterations(1)->Unit(benchmark::kMillisecond);

struct Tone {
  float phase = 0, step = 0;
};

void ToneSource(TSoundEngineCallbackArg* arg) {
  auto* tone = static_cast<Tone*>(arg->UserData);
  auto* req = static_cast<TSoundEngineAudioBlock*>(arg->Payload);
  float* d = static_cast<float*>(req->Data);
  // Each step writes a left and right pair, so Count must be even.
  for (Integer i = 0; i < req->Count; i += 2) {
    float v = tone->phase * 0.05f;
    d[i] = v;
    d[i + 1] = v;
    tone->phase += tone->step;
    // Stepping back by 2 keeps a sawtooth between -1 and 1 that continues across blocks.
    if (tone->phase > 1.0f) tone->phase -= 2.0f;
  }
}

// One 1-ms stereo slice at 44100 Hz (88 floats) from 16 sources.
void BM_EngineMixSlice16Sources(benchmark::State& state) {
  TKQAudioSources mixer;
  mixer.SetScratchSize(32768);
  std::vector<Tone> tones(16);
  for (size_t i = 0; i < tones.size(); ++i) {
    tones[i].step = 0.001f * float(i + 1);
    // The mixer gets the address of each tone, so the vector must not be resized from here on.
    // Sources are spread evenly over the values 1 to 4.
    mixer.Add(Integer(i % 4) + 1, &ToneSource, &tones[i]);
  }
  std::vector<float> out(88);
  TSoundEngineAudioBlock block{out.data(), 88, 1, nullptr, 0};
  for (auto _ : state) {
    mixer.Dispatch(&block);
    // Together with the clobber below, this keeps the compiler from discarding the mixed samples
    // as unused.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineMixSlice16Sources);

}  // namespace

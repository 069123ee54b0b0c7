// The AudioCard's render cost per voice-sample while its voices stream a
// long stereo WAV file, and where the file is read: the benchmark counts
// the reads made on the rendering thread (it must stay 0) and by the
// card's streaming worker.
#include <benchmark/benchmark.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "foundation/app/vornaapp.h"
#include "foundation/audio/wavehelpers.h"
#include "instruments/audiocard/audiocard.h"
#include "rack/cardevents.h"
#include "rack/channelsums.h"
#include "rack/rack/synth.h"

namespace {

thread_local bool tRendering = false;
std::atomic<long> gRenderReads{0}, gOtherReads{0};

}  // namespace

// Every pread of the program passes here, so the reads are counted by the
// thread that makes them.
extern "C" ssize_t pread(int Fd, void* Buffer, size_t Count, off_t Offset) {
  (tRendering ? gRenderReads : gOtherReads).fetch_add(1, std::memory_order_relaxed);
  return static_cast<ssize_t>(::syscall(SYS_pread64, Fd, Buffer, Count, Offset));
}

namespace {

struct OneFileSequencer : TRackSequencer {
  TAudioFileRef Ref;
  TSongPositionRecord SongPosition() override { return {}; }
  void RefreshTracks() override {}
  Integer AudioTrackCount() override { return 0; }
  bool AudioTrackAt(Integer, TToneCell*&, Integer&) override { return false; }
  bool AudioFileEntry(Integer, TAudioFileRef& R) override {
    R = Ref;
    return true;
  }
};

// 60 s of 16-bit stereo at 44.1 kHz, written once.
const std::string& BenchFile(Integer& Frames) {
  static const Integer kFrames = 44100 * 60;
  static const std::string Path = [] {
    const auto P = std::filesystem::temp_directory_path() / ("vorna_audiocard_bench_" + std::to_string(::getpid()) + ".wav");
    TWaveFormat F;
    MakePCMFormat(2, 44100, 16, F);
    std::ofstream Out(P, std::ios::binary);
    WriteWaveHeader(Out, F, Cardinal(kFrames * 4));
    for (Integer I = 0; I < kFrames; ++I) {
      const int16_t V = int16_t(8000 * std::sin(I * 0.01));
      for (int C = 0; C < 2; ++C) Out.put(char(V & 0xFF)).put(char((V >> 8) & 0xFF));
    }
    return P.string();
  }();
  Frames = kFrames;
  return Path;
}

void AudioCardRender(benchmark::State& State) {
  const Integer Voices = static_cast<Integer>(State.range(0));
  const Integer Mode = static_cast<Integer>(State.range(1));
  Integer Frames = 0;
  const std::string& Path = BenchFile(Frames);
  OneFileSequencer Seq;
  std::copy_n(Path.c_str(), Path.size() + 1, Seq.Ref.FileName);
  Seq.Ref.Valid = true;
  Seq.Ref.Channels = 2;
  Seq.Ref.SampleRate = 44100;
  Seq.Ref.BitsPerSample = 16;
  Seq.Ref.DataOffset = 44;
  Seq.Ref.Frames = Frames;
  TSynth Rack;
  Rack.SetSequencer(&Seq);
  // Offline, so a window that is late is waited for rather than skipped:
  // the figure is the render's own cost over the whole file.
  Rack.SetOfflineRender(true);
  auto* Card = static_cast<TAudioCard*>(CardOf(NewCardForAudioCard()));
  Card->FRack = &Rack;
  Card->SetSampleRate(44100, 5);
  Card->DefineParameters();
  Card->SetupParameters();
  Card->ApplyAllParameters(false);
  Card->FControllers[8].Value = Voices;
  Card->ParameterChanged(8);
  Card->FControllers[12].Value = Mode;
  Card->ParameterChanged(12);
  Card->FControllers[13].Value = 0;
  Card->ParameterChanged(13);
  for (Integer K = 0; K < Voices; ++K) {
    TAppLockGuard Guard;
    // Pitches around the root so that the voices read at different steps.
    Card->HandleEvent(MakeNoteEvent(kCardEventNoteOn, SmallInt(48 + K % 7), 100, 1));
  }
  Card->FControllers[14].Value = 1;
  Card->ParameterChanged(14);
  const Integer BlockFrames = Card->FStereoBlockSize / 2;
  gRenderReads = 0;
  gOtherReads = 0;
  int64_t Blocks = 0;
  for (auto _ : State) {
    TAppLockGuard Guard;
    tRendering = true;
    Card->RenderBlock();
    tRendering = false;
    benchmark::DoNotOptimize(Card->FOutputs[0].OutputSum->FBlock.data());
    ++Blocks;
  }
  const double VoiceSamples = double(Blocks) * BlockFrames * Voices;
  // Seconds per (voice-sample x 1e9): nanoseconds per voice-sample.
  State.counters["ns_per_voice_sample"] =
      benchmark::Counter(VoiceSamples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  State.counters["render_thread_reads"] = double(gRenderReads.load());
  State.counters["worker_reads"] = double(gOtherReads.load());
  delete Card;
}

}  // namespace

// Voices x interpolation mode (1 "2 Point", 3 "Cubic").
// 4000 blocks of 5 ms: 20 s, inside the file at every step used.
BENCHMARK(AudioCardRender)
    ->Args({8, 1})
    ->Args({8, 3})
    ->Args({32, 1})
    ->Args({32, 3})
    ->Iterations(4000)
    ->Unit(benchmark::kMicrosecond);

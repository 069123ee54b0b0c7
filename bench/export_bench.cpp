// Song export speed by format: the same ten seconds of stereo audio written
// as PCM WAV, as MP3 (both MP3 kinds) and as Ogg Vorbis. Frames per second
// against the PCM export show what each encoder costs.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "waveeditor/export/audioformat.h"
#include "waveeditor/export/exportwriter.h"

namespace {

constexpr Cardinal kRate = 44100;
constexpr size_t kFrames = kRate * 10;
constexpr size_t kBlock = 44;  // one 1-ms render block at 44100 Hz

const std::vector<Single>& Song() {
  static std::vector<Single> s = [] {
    std::vector<Single> v(kFrames * 2);
    for (size_t i = 0; i < kFrames; ++i) {
      double t = double(i) / kRate;
      v[2 * i] = Single(0.1 * std::sin(2 * M_PI * (110 * t + 50 * t * t)));
      v[2 * i + 1] = Single(0.1 * std::sin(2 * M_PI * (220 * t + 30 * t * t)));
    }
    return v;
  }();
  return s;
}

void Export(benchmark::State& state, Byte kind) {
  TAudioFormat f;
  f.SetEncoderKind(kind);
  const std::vector<Single>& song = Song();
  std::string path = "/tmp/vorna-export-bench-" + std::to_string(::getpid());
  for (auto _ : state) {
    auto w = CreateExportWriter(f);
    if (!w || !w->Open(path)) {
      state.SkipWithError("cannot open the export file");
      break;
    }
    for (size_t at = 0; at < kFrames; at += kBlock)
      w->WriteBlock(&song[at * 2], std::min(kBlock, kFrames - at));
    w->Close();
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kFrames));
}

void BM_ExportPCM16(benchmark::State& s) { Export(s, ekPCM); }
void BM_ExportBladeEncMP3(benchmark::State& s) { Export(s, ekBladeEnc); }
void BM_ExportLameMP3(benchmark::State& s) { Export(s, ekLame); }
void BM_ExportOggVorbis(benchmark::State& s) { Export(s, ekVorbis); }

}  // namespace

BENCHMARK(BM_ExportPCM16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportBladeEncMP3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportLameMP3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportOggVorbis)->Unit(benchmark::kMillisecond);

// The wave editor: one engine slice of page playback (the render path's
// cost per millisecond) and a three-pass format conversion of ten seconds
// of stereo audio.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/enginetypes.h"
#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qnsystem.h"
#include "waveeditor/editor/convert.h"
#include "waveeditor/editor/wavecolumns.h"
#include "waveeditor/editor/waveeditor.h"
#include "waveeditor/options.h"

namespace {

struct BenchHome {
    std::string Dir;
    BenchHome()
    {
        char tmpl[] = "/tmp/vorna-wbench-XXXXXX";
        Dir = ::mkdtemp(tmpl);
        ::setenv("VORNA_HOME", Dir.c_str(), 1);
        InitializeBaseFolders();
        InitWaveWorkPaths(AppDir);
        VWaveOptionsModuleStartup();
    }
    ~BenchHome() { std::filesystem::remove_all(Dir); }
    std::string Wave(Cardinal frames, Cardinal rate)
    {
        TWaveFormat f{};
        MakePCMFormat(2, rate, 16, f);
        std::vector<int16_t> s(size_t(frames) * 2);
        for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t((i * 37) % 20000);
        const std::string name = Dir + "/bench.wav";
        std::ofstream out(name, std::ios::binary);
        WriteWaveHeader(out, f, Cardinal(s.size() * 2));
        out.write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size() * 2));
        return name;
    }
};

void BM_WavePlaybackSlice(benchmark::State& state)
{
    BenchHome home;
    VWaveOptions->PlayInterpolation = Byte(state.range(0));
    TWaveEditor editor;
    editor.WaveFile().Open(home.Wave(441000, 22050));
    editor.SetLoopStart(0);
    editor.SetLoopEnd(441000);
    editor.SetLoopMode(lmLooped);
    editor.SetPlaying(true);
    TWaveFormat out{};
    MakePCMFormat(2, 44100, 16, out);
    std::vector<Single> data(88);
    for (auto _ : state) {
        std::memset(data.data(), 0, data.size() * sizeof(Single));
        TSoundEngineAudioBlock b{data.data(), 88, 0, &out, 0};
        editor.RenderPlayback(b);
        benchmark::DoNotOptimize(data.data());
    }
    editor.Stop();
}
BENCHMARK(BM_WavePlaybackSlice)->Arg(0)->Arg(2)->Arg(3);

void BM_WaveConvertThreePasses(benchmark::State& state)
{
    BenchHome home;
    const std::string src = home.Wave(441000, 44100), dst = home.Dir + "/out.wav";
    TWaveFormat from{}, to{};
    MakePCMFormat(2, 44100, 16, from);
    MakePCMFormat(1, 22050, 8, to);
    for (auto _ : state) benchmark::DoNotOptimize(ConvertWaveData(src, dst, 44, 44 + 441000 * 4, from, to));
    state.SetBytesProcessed(int64_t(state.iterations()) * 441000 * 4);
}
BENCHMARK(BM_WaveConvertThreePasses)->Unit(benchmark::kMillisecond);

// A 100 MB stereo 16-bit file (about ten minutes at 44100 Hz), written once.
constexpr Cardinal kBigFrames = 100u * 1000u * 1000u / 4u;

struct BigWave {
    BenchHome Home;
    std::string Name;
    BigWave() : Name(Home.Wave(kBigFrames, 44100)) {}
    static BigWave& Get()
    {
        static BigWave w;
        return w;
    }
};

// Opening copies the data into the working copy.
void BM_WaveOpen100MB(benchmark::State& state)
{
    BigWave& w = BigWave::Get();
    for (auto _ : state) {
        TWaveFile f;
        benchmark::DoNotOptimize(f.Open(w.Name));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigFrames) * 4);
}
BENCHMARK(BM_WaveOpen100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// One repaint's columns of a 1000-pixel view at X zoom range(0), the view
// scrolled a little further every time: at zoom 1 every pixel is the peak
// of 25000 frames; at 100000 a pixel is a quarter frame (samples).
void BM_WaveColumns100MB(benchmark::State& state)
{
    BigWave& w = BigWave::Get();
    static TWaveFile f;
    static bool open = f.Open(w.Name);
    benchmark::DoNotOptimize(open);
    const double zoom = double(state.range(0));
    const Integer visible = Integer(kBigFrames / zoom);
    const double fpp = visible / 1000.0;
    std::vector<TWaveColumn> l(1020), r(1020);
    Integer pos = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BuildWaveColumns(f, pos, visible, fpp, 0, l, r));
        pos = (pos + visible / 10) % Integer(kBigFrames - visible + 1);
    }
}
BENCHMARK(BM_WaveColumns100MB)->Arg(1)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

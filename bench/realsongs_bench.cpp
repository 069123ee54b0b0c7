// Real songs side by side with FluidSynth: each example song Debian's mma
// package installs (below) imported, put onto Sampler1 cards playing
// FluidR3_GM's presets and exported to a 16-bit WAV file at 44.1 kHz, in
// turn with `fluidsynth -ni -F out.wav -r 44100 FluidR3_GM.sf2 song.mid`
// (its default render, reverb and chorus on) on the same file. Each side
// runs as a process of its own (ours forked from this one), so that the
// CPU time (user and system), wall time and peak resident memory of each
// are its own, from the files on disk to the finished WAV file. Per song
// the medians over the rounds and the ratios ours over FluidSynth's are
// printed, then the sums over all songs.
//
// VORNA_BENCH_ROUNDS (default 3) sets the rounds, VORNA_BENCH_SF2 the font,
// VORNA_BENCH_SONG one song of the list alone (for a profile);
// the benchmark is skipped without the font, the songs or fluidsynth.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "instruments/sampler1/instrsamplercard1.h"

namespace {

constexpr Integer kRate = 44100;

using benchsupport::Rounds;

struct TRun {
  double Cpu = 0, Wall = 0, PeakMb = 0;
};

double SecondsSince(std::chrono::steady_clock::time_point T0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
}

bool RunOurs(const std::string& Mid, const std::string& Sf2, const std::string& Wav, TRun& Out) {
  std::fflush(nullptr);
  const auto T0 = std::chrono::steady_clock::now();
  const pid_t Pid = fork();
  if (Pid < 0) return false;
  if (Pid == 0) {
    std::string Error;
    _exit(benchsupport::ImportConvertExport(Mid, Sf2, Wav, kRate, -1, Error) ? 0 : 1);
  }
  benchsupport::TChildFigures F;
  const bool Ok = benchsupport::Reap(Pid, F);
  Out = {F.Cpu, SecondsSince(T0), F.PeakMb};
  return Ok;
}

bool RunFluidSynth(const std::string& Mid, const std::string& Sf2, const std::string& Wav, TRun& Out) {
  const auto T0 = std::chrono::steady_clock::now();
  benchsupport::TChildFigures F;
  const bool Ok = benchsupport::RunQuiet({"fluidsynth", "-q", "-ni", "-F", Wav, "-r", std::to_string(kRate), Sf2, Mid}, F);
  Out = {F.Cpu, SecondsSince(T0), F.PeakMb};
  return Ok;
}

TRun Median(std::vector<TRun> V) {
  auto Pick = [&](double TRun::*F) {
    std::vector<double> X;
    for (const TRun& R : V) X.push_back(R.*F);
    std::sort(X.begin(), X.end());
    return X[X.size() / 2];
  };
  return {Pick(&TRun::Cpu), Pick(&TRun::Wall), Pick(&TRun::PeakMb)};
}

void BM_RealSongs_VsFluidSynth(benchmark::State& State) {
  const std::string Sf2 = benchsupport::BenchFont();
  if (!std::filesystem::exists(Sf2)) {
    State.SkipWithError("no FluidR3_GM.sf2 (fluid-soundfont-gm)");
    return;
  }
  RegisterSampler1Card();
  const auto Dir = std::filesystem::temp_directory_path() / ("vorna-realsongs-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(Dir);
  const std::string Ours = (Dir / "ours.wav").string(), Fluid = (Dir / "fluid.wav").string();
  TRun SumOurs, SumFluid;
  double WorstCpu = 0;
  Integer Songs = 0;
  for (auto _ : State) {
    for (const char* Name : benchsupport::kRealSongs) {
      const std::string Mid = std::string("/usr/share/doc/mma/examples/") + Name;
      if (!std::filesystem::exists(Mid)) continue;
      if (const char* Only = std::getenv("VORNA_BENCH_SONG"); Only != nullptr && *Only != 0 && std::string(Only) != Name)
        continue;
      std::vector<TRun> O, F;
      for (Integer Round = 0; Round < Rounds(); ++Round) {
        TRun A, B;
        if (!RunOurs(Mid, Sf2, Ours, A)) {
          State.SkipWithError((std::string("ours failed on ") + Name).c_str());
          return;
        }
        if (!RunFluidSynth(Mid, Sf2, Fluid, B)) {
          State.SkipWithError("fluidsynth did not run (is it installed?)");
          return;
        }
        O.push_back(A);
        F.push_back(B);
      }
      const TRun MO = Median(O), MF = Median(F);
      std::printf("%-30s ours %6.2f s CPU %6.2f s wall %6.0f MB | fluidsynth %6.2f s CPU %6.2f s wall %6.0f MB | "
                  "ratio CPU %.2f wall %.2f memory %.2f\n",
                  Name, MO.Cpu, MO.Wall, MO.PeakMb, MF.Cpu, MF.Wall, MF.PeakMb, MO.Cpu / MF.Cpu, MO.Wall / MF.Wall,
                  MO.PeakMb / MF.PeakMb);
      SumOurs.Cpu += MO.Cpu, SumOurs.Wall += MO.Wall, SumOurs.PeakMb = std::max(SumOurs.PeakMb, MO.PeakMb);
      SumFluid.Cpu += MF.Cpu, SumFluid.Wall += MF.Wall, SumFluid.PeakMb = std::max(SumFluid.PeakMb, MF.PeakMb);
      WorstCpu = std::max(WorstCpu, MO.Cpu / MF.Cpu);
      ++Songs;
    }
    State.SetIterationTime(std::max(SumOurs.Wall, 1e-9));
  }
  if (Songs > 0) {
    std::printf("%d songs, %d rounds: ours %.2f s CPU %.2f s wall, peak %.0f MB | fluidsynth %.2f s CPU %.2f s wall, "
                "peak %.0f MB | ratio CPU %.2f (worst song %.2f) wall %.2f memory %.2f\n",
                int(Songs), int(Rounds()), SumOurs.Cpu, SumOurs.Wall, SumOurs.PeakMb, SumFluid.Cpu, SumFluid.Wall,
                SumFluid.PeakMb, SumOurs.Cpu / SumFluid.Cpu, WorstCpu, SumOurs.Wall / SumFluid.Wall,
                SumOurs.PeakMb / SumFluid.PeakMb);
    State.counters["ours_over_fluidsynth_cpu"] = SumOurs.Cpu / SumFluid.Cpu;
    State.counters["worst_song_cpu_ratio"] = WorstCpu;
    State.counters["ours_over_fluidsynth_wall"] = SumOurs.Wall / SumFluid.Wall;
    State.counters["ours_over_fluidsynth_memory"] = SumOurs.PeakMb / SumFluid.PeakMb;
  }
  std::error_code Ec;
  std::filesystem::remove_all(Dir, Ec);
}
BENCHMARK(BM_RealSongs_VsFluidSynth)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace

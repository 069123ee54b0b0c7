// A 30,000-note format-1 MIDI file imported, put onto Sampler1 cards playing
// a General MIDI SoundFont's presets, and exported to a 16-bit WAV file at
// 44.1 kHz; in the same run FluidSynth renders the same file with the same
// SoundFont (`fluidsynth -F out.wav -ni`, reverb and chorus off, same rate).
// Both sides take turns in rounds, each timed from the files on disk to the
// finished WAV file, and the medians and their ratios (ours over
// FluidSynth's) are reported: of the CPU time (user and system; ours of this
// process, FluidSynth's of its process), which the other work on a shared
// machine disturbs least, and of the wall time.
//
// The song: 16 tracks of 1875 notes each (track 10 on the percussion
// channel), a note every 12 ticks lasting 24 ticks at 96 ticks per quarter
// and 120 BPM: two minutes of audio. The SoundFont is
// /usr/share/sounds/sf2/TimGM6mb.sf2 (or $VORNA_BENCH_SF2); the benchmark is
// skipped without it or without the fluidsynth program. VORNA_BENCH_ROUNDS
// (default 3) sets the rounds.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "rack/rack/synth.h"
#include "sampler/model/sampler.h"
#include "sequencer/export/audioexport.h"
#include "sequencer/midifile/midiconvert.h"
#include "sequencer/song/sequencer.h"

namespace {

constexpr Integer kTracks = 16, kNotesPerTrack = 1875, kStep = 12, kLength = 24, kTPQN = 96;
constexpr Integer kRate = 44100;

std::string BenchSoundFont() {
  const char* V = std::getenv("VORNA_BENCH_SF2");
  return V != nullptr && *V != 0 ? V : "/usr/share/sounds/sf2/TimGM6mb.sf2";
}

using benchsupport::Rounds;

void Put32(std::vector<Byte>& B, Cardinal V) {
  for (int S = 24; S >= 0; S -= 8) B.push_back(Byte(V >> S));
}
void PutVar(std::vector<Byte>& B, Cardinal V) {
  Byte Tmp[5];
  int N = 0;
  do Tmp[N++] = Byte(V & 0x7F), V >>= 7;
  while (V);
  while (N > 1) B.push_back(Byte(Tmp[--N] | 0x80));
  B.push_back(Tmp[0]);
}
void PutTrack(std::vector<Byte>& File, const std::vector<Byte>& Body) {
  File.insert(File.end(), {'M', 'T', 'r', 'k'});
  Put32(File, Cardinal(Body.size()));
  File.insert(File.end(), Body.begin(), Body.end());
}

// The song's file: a conductor track, then the note tracks. Each track's
// notes walk a scale of its own; the percussion track plays kick, snare
// and hats.
std::vector<Byte> BenchSong(Integer& LastTick) {
  static const Byte Programs[kTracks] = {0, 24, 32, 48, 56, 73, 4, 40, 19, 0, 11, 33, 61, 80, 89, 52};
  static const Byte Scale[7] = {0, 2, 4, 5, 7, 9, 11};
  static const Byte Drums[4] = {36, 42, 38, 42};
  std::vector<Byte> File{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, Byte(kTracks + 1), 0, Byte(kTPQN)};
  PutTrack(File, {0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xFF, 0x58, 4, 4, 2, 24, 8, 0, 0xFF, 0x2F, 0});
  LastTick = 0;
  for (Integer T = 0; T < kTracks; ++T) {
    const Byte Ch = Byte(T);
    std::vector<Byte> Body{0, 0xFF, 0x03, 5, 'T', 'r', 'a', 'c', Byte('a' + T), 0, Byte(0xC0 | Ch), Programs[T]};
    // Note-ons and note-offs in time order: each note ends two steps later.
    struct TEv {
      Integer Tick;
      Byte Status, Key, Velocity;
    };
    std::vector<TEv> Ev;
    for (Integer N = 0; N < kNotesPerTrack; ++N) {
      const Integer On = N * kStep;
      const Byte Key = Ch == 9 ? Drums[N % 4] : Byte(36 + (T % 4) * 12 + Scale[(N * (T + 1)) % 7] + (N / 7) % 2 * 12);
      Ev.push_back({On, Byte(0x90 | Ch), Key, Byte(70 + (N * 7) % 50)});
      Ev.push_back({On + kLength, Byte(0x80 | Ch), Key, 0});
    }
    std::stable_sort(Ev.begin(), Ev.end(), [](const TEv& A, const TEv& B) { return A.Tick < B.Tick; });
    Integer Now = 0;
    for (const TEv& E : Ev) {
      PutVar(Body, Cardinal(E.Tick - Now));
      Now = E.Tick;
      Body.insert(Body.end(), {E.Status, E.Key, E.Velocity});
    }
    LastTick = std::max(LastTick, Now);
    Body.insert(Body.end(), {0, 0xFF, 0x2F, 0});
    PutTrack(File, Body);
  }
  return File;
}

double Seconds(std::chrono::steady_clock::time_point From) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - From).count();
}

double ProcessCpuSeconds() {
  timespec T{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
  return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

Int64 FileSize(const std::string& Path) {
  std::error_code Ec;
  const auto N = std::filesystem::file_size(Path, Ec);
  return Ec ? -1 : Int64(N);
}

// FluidSynth as its own process; CpuSeconds gets the user and system time
// of that process.
bool RenderFluidSynth(const std::string& Mid, const std::string& Sf2, const std::string& Wav, double& CpuSeconds) {
  benchsupport::TChildFigures F;
  const bool Ok = benchsupport::RunQuiet(
      {"fluidsynth", "-q", "-ni", "-R", "0", "-C", "0", "-r", std::to_string(kRate), "-T", "wav", "-F", Wav, Sf2, Mid}, F);
  CpuSeconds = F.Cpu;
  return Ok && FileSize(Wav) > 44;
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

void BM_MidiImportToWav_VsFluidSynth(benchmark::State& State) {
  const std::string Sf2 = BenchSoundFont();
  if (!std::filesystem::exists(Sf2)) {
    State.SkipWithError("no General MIDI SoundFont (timgm6mb-soundfont)");
    return;
  }
  RegisterSampler1Card();
  const auto Dir = std::filesystem::temp_directory_path() / ("vorna-midiimport-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(Dir);
  const std::string Mid = (Dir / "song.mid").string(), Ours = (Dir / "ours.wav").string(),
                    Fluid = (Dir / "fluid.wav").string();
  Integer LastTick = 0;
  {
    const std::vector<Byte> Bytes = BenchSong(LastTick);
    std::ofstream(Mid, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  }
  std::vector<double> OursWall, FluidWall, OursCpu, FluidCpu;
  for (auto _ : State) {
    for (Integer Round = 0; Round < Rounds(); ++Round) {
      std::string Error;
      auto T0 = std::chrono::steady_clock::now();
      const double C0 = ProcessCpuSeconds();
      if (!benchsupport::ImportConvertExport(Mid, Sf2, Ours, kRate, LastTick, Error)) {
        State.SkipWithError(("ours: " + Error).c_str());
        break;
      }
      OursCpu.push_back(ProcessCpuSeconds() - C0);
      OursWall.push_back(Seconds(T0));
      T0 = std::chrono::steady_clock::now();
      double Cpu = 0;
      if (!RenderFluidSynth(Mid, Sf2, Fluid, Cpu)) {
        State.SkipWithError("fluidsynth did not run (is it installed?)");
        break;
      }
      FluidWall.push_back(Seconds(T0));
      FluidCpu.push_back(Cpu);
    }
    if (OursWall.empty() || FluidWall.size() != OursWall.size()) break;
    State.SetIterationTime(Median(OursWall));
  }
  if (!OursWall.empty() && FluidWall.size() == OursWall.size()) {
    const double OW = Median(OursWall), FW = Median(FluidWall), OC = Median(OursCpu), FC = Median(FluidCpu);
    // Audio seconds in each file (16-bit stereo after a 44-byte header).
    const double OursAudio = double(FileSize(Ours) - 44) / (4.0 * kRate);
    const double FluidAudio = double(FileSize(Fluid) - 44) / (4.0 * kRate);
    State.counters["ours_cpu_s"] = OC;
    State.counters["fluidsynth_cpu_s"] = FC;
    State.counters["ours_over_fluidsynth_cpu"] = OC / FC;
    State.counters["ours_wall_s"] = OW;
    State.counters["fluidsynth_wall_s"] = FW;
    State.counters["ours_over_fluidsynth_wall"] = OW / FW;
    State.counters["ours_audio_s"] = OursAudio;
    State.counters["fluidsynth_audio_s"] = FluidAudio;
    std::printf("MIDI file to WAV, 30000 notes, %d rounds: ours %.3f s CPU / %.3f s wall (%.1f s of audio), "
                "fluidsynth %.3f s CPU / %.3f s wall (%.1f s of audio); ours over fluidsynth %.3f (CPU), %.3f (wall)\n",
                int(OursWall.size()), OC, OW, OursAudio, FC, FW, FluidAudio, OC / FC, OW / FW);
  }
  std::error_code Ec;
  std::filesystem::remove_all(Dir, Ec);
}
BENCHMARK(BM_MidiImportToWav_VsFluidSynth)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace

// Whole songs per sounding stream, side by side with FluidSynth in one
// process: each example song Debian's mma package installs (the list of
// realsongs_bench.cpp) imported and converted onto Sampler1 cards playing
// FluidR3_GM's presets, with the zone filters as the import gives them,
// and each card given kVoices voices so that no note is stolen; beside it
// libfluidsynth's player renders the same file with the same font (reverb
// and chorus off, room for every voice, one thread). The two sides take
// turns, song by song and round by round, and both render the same length:
// the song up to the end of its last note.
//
// Every block, the sample streams each side sounds are counted (ours: the
// zones of the voices that sound; FluidSynth: its active voices) and
// integrated into stream-seconds; the render's CPU time (the thread's, less
// the time our count takes) over them gives the CPU per sounding
// stream-second. Per song and over all songs the table gives both sides'
// CPU, stream-seconds, CPU per stream-second and the ratios ours over
// FluidSynth's; "busy" is the most voices one card had sounding at once
// (below kVoices: nothing was stolen).
//
// VORNA_BENCH_ROUNDS (default 3) sets the rounds, VORNA_BENCH_SF2 the font,
// VORNA_BENCH_SONG one song of the list alone (for a profile), and
// VORNA_BENCH_SIDE=ours or fluid one side alone; the benchmark is skipped
// without the font or the songs.
#include <benchmark/benchmark.h>

#ifdef VORNA_HAVE_FLUIDSYNTH
#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "foundation/base/qnmessages.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "instruments/sampler1/samplervoices.h"
#include "sampler/voices/samplerinstr.h"

namespace {

constexpr Integer kRate = 44100;
// Voices per card: the most a card takes (its voice count is a byte).
constexpr Integer kVoices = 255;

bool SideWanted(const char* Side) {
  const char* V = std::getenv("VORNA_BENCH_SIDE");
  return V == nullptr || *V == 0 || std::string(V) == Side;
}

double ThreadSeconds() {
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One render of one side: its CPU and the stream-frames it sounded.
struct TRender {
  double Cpu = 0, StreamFrames = 0;
  Int64 Frames = 0;
  Integer Busy = 0;
};

// ---- Ours ------------------------------------------------------------------

using TCard = InstrSamplerCard1::TToneCellInstrument;

// The export's file writer: it keeps nothing and, after each block, counts
// the zones that sound on the cards.
class TCountingWriter : public TAudioFileWriter {
 public:
  TCountingWriter(const std::vector<TCard*>& Cards, TRender& Out) : FCards(Cards), FOut(Out) {}
  bool Open(const std::string&, const TExportFormatRecord&, std::string&) override { return true; }
  bool Write(const Single* Frames, Integer Count, std::string&) override {
    const double T0 = SteadySeconds();
    Integer Streams = 0;
    for (TCard* Card : FCards) {
      if (Card->FSamplerMode != kSamplerModeInstruments) continue;
      Integer Busy = 0;
      const Integer N = std::min<Integer>(Card->FVoiceCount, static_cast<Integer>(Card->FVoices.size()));
      // Every voice that is not idle is in the card's sounding set.
      Card->ForEachSounding([&](Integer I) {
        auto* V = I < N ? static_cast<TDSPSamplerVoice1*>(Card->FVoices[size_t(I)]) : nullptr;
        if (V == nullptr || V->FState == kVoiceIdle) return;
        ++Busy;
        const auto* E = static_cast<const TDSPSamplerInstr*>(V->Engine());
        if (E->FNoteState == kSamplerNoteFinished) return;
        for (Integer Z = 0; Z < E->FBound; ++Z) Streams += E->FZones[size_t(Z)]->State != 2;
      });
      FOut.Busy = std::max(FOut.Busy, Busy);
    }
    FOut.StreamFrames += double(Count) * double(Streams);
    FOut.Frames += Count;
    benchmark::DoNotOptimize(Frames[0]);
    FCountSeconds += SteadySeconds() - T0;
    return true;
  }
  bool Close(std::string&) override { return true; }
  void Abort() override {}
  Int64 BytesWritten() const override { return 0; }
  double CountSeconds() const { return FCountSeconds; }

 private:
  const std::vector<TCard*>& FCards;
  TRender& FOut;
  double FCountSeconds = 0;
};

struct TOurSide {
  TSampler Sampler;
  TSequencer Song;
  TSynth Rack{nullptr, &Song, &Sampler};
  std::vector<TCard*> Cards;
  Integer LastTick = 0;

  bool Load(const std::string& Mid, const std::string& Sf2, std::string& Error) {
    if (!benchsupport::ImportAndConvert(Song, Rack, Sampler, Mid, Sf2, Error)) return false;
    LastTick = benchsupport::LastNoteTick(Song);
    for (Integer I = 0; I < Rack.CardCount(); ++I)
      if (auto* Card = dynamic_cast<TCard*>(Rack.CardOfSlot(I))) {
        // Past the parameter's range, which a user's card keeps: a
        // benchmark of every note the song plays.
        Card->FControllers[InstrSamplerCard1::kParamVoices].Value = kVoices;
        Card->ParameterChanged(InstrSamplerCard1::kParamVoices);
        Cards.push_back(Card);
      }
    return !Cards.empty();
  }
  ~TOurSide() { Rack.RemoveAllCards(); }

  bool Render(TRender& Out, std::string& Error) {
    Out = {};
    Rack.ResetAllCards();
    TCountingWriter* Writer = nullptr;
    SetAudioFileWriterFactory([&](const TExportFormatRecord&) {
      auto W = std::make_unique<TCountingWriter>(Cards, Out);
      Writer = W.get();
      return std::unique_ptr<TAudioFileWriter>(std::move(W));
    });
    TExportRequest R;
    R.FileName = "unused.wav";
    R.Format = MakePCMExportFormat(2, kRate, 16);
    R.LastTick = LastTick;
    const double T0 = ThreadSeconds();
    const bool Ok = Song.ExportToAudio(R, nullptr, &Error);
    Out.Cpu = ThreadSeconds() - T0 - (Writer != nullptr ? Writer->CountSeconds() : 0);
    SetAudioFileWriterFactory({});
    return Ok && Writer != nullptr;
  }
};

// ---- FluidSynth -------------------------------------------------------------

struct TFluidSide {
  fluid_settings_t* Settings = nullptr;
  fluid_synth_t* Synth = nullptr;

  explicit TFluidSide(const std::string& Sf2) {
    Settings = new_fluid_settings();
    fluid_settings_setnum(Settings, "synth.sample-rate", kRate);
    fluid_settings_setint(Settings, "synth.reverb.active", 0);
    fluid_settings_setint(Settings, "synth.chorus.active", 0);
    fluid_settings_setint(Settings, "synth.polyphony", 4096);
    fluid_settings_setint(Settings, "synth.cpu-cores", 1);
    Synth = new_fluid_synth(Settings);
    if (fluid_synth_sfload(Synth, Sf2.c_str(), 1) == FLUID_FAILED) {
      delete_fluid_synth(Synth);
      Synth = nullptr;
    }
  }
  ~TFluidSide() {
    if (Synth != nullptr) delete_fluid_synth(Synth);
    delete_fluid_settings(Settings);
  }
  // The song for Frames frames, in FluidSynth's blocks of 64, counting the
  // voices that sound in each.
  bool Render(const std::string& Mid, Int64 Frames, TRender& Out) {
    Out = {};
    fluid_synth_system_reset(Synth);
    fluid_player_t* Player = new_fluid_player(Synth);
    if (Player == nullptr || fluid_player_add(Player, Mid.c_str()) != FLUID_OK) {
      if (Player != nullptr) delete_fluid_player(Player);
      return false;
    }
    float L[64], R[64];
    const double T0 = ThreadSeconds();
    fluid_player_play(Player);
    for (Int64 F = 0; F < Frames; F += 64) {
      const int N = int(std::min<Int64>(64, Frames - F));
      Out.StreamFrames += double(N) * fluid_synth_get_active_voice_count(Synth);
      fluid_synth_write_float(Synth, N, L, 0, 1, R, 0, 1);
      Out.Busy = std::max<Integer>(Out.Busy, fluid_synth_get_active_voice_count(Synth));
    }
    Out.Cpu = ThreadSeconds() - T0;
    Out.Frames = Frames;
    benchmark::DoNotOptimize(L[0] + R[63]);
    fluid_player_stop(Player);
    delete_fluid_player(Player);
    fluid_synth_all_sounds_off(Synth, -1);
    return true;
  }
};

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V[V.size() / 2];
}

void BM_WholeSongs_PerStream_VsFluidSynth(benchmark::State& State) {
  const std::string Sf2 = benchsupport::BenchFont();
  if (!std::filesystem::exists(Sf2)) {
    State.SkipWithError("no FluidR3_GM.sf2 (fluid-soundfont-gm)");
    return;
  }
  RegisterSampler1Card();
  SetErrorMessageHandler([](const std::string&) {});
  TFluidSide Fluid(Sf2);
  if (Fluid.Synth == nullptr) {
    State.SkipWithError("FluidSynth could not load the font");
    return;
  }
  const bool WantOurs = SideWanted("ours"), WantFluid = SideWanted("fluid");
  double OursCpu = 0, FluidCpu = 0, OursStreams = 0, FluidStreams = 0, WorstPerStream = 0;
  Integer Songs = 0;
  for (auto _ : State) {
    std::printf("%-30s %6s | %8s %8s %7s | %8s %8s %7s | %6s %6s %6s | %s\n", "song", "audio", "ours s", "stream s",
                "us/ss", "fluid s", "stream s", "us/ss", "CPU", "stream", "per ss", "busy ours/fluid");
    for (const char* Name : benchsupport::kRealSongs) {
      const std::string Mid = std::string("/usr/share/doc/mma/examples/") + Name;
      if (!std::filesystem::exists(Mid)) continue;
      if (const char* Only = std::getenv("VORNA_BENCH_SONG"); Only != nullptr && *Only != 0 && std::string(Only) != Name)
        continue;
      TOurSide Ours;
      std::string Error;
      if (!Ours.Load(Mid, Sf2, Error)) {
        State.SkipWithError((std::string("ours could not load ") + Name + ": " + Error).c_str());
        return;
      }
      // The length both render: ours, up to the end of the last note.
      TRender First;
      if (!Ours.Render(First, Error)) {
        State.SkipWithError((std::string("ours failed on ") + Name + ": " + Error).c_str());
        return;
      }
      std::vector<double> OC, FC;
      TRender O = First, F;
      for (Integer Round = 0; Round < benchsupport::Rounds(); ++Round) {
        auto RunOurs = [&] {
          if (!WantOurs) return true;
          if (!Ours.Render(O, Error)) return false;
          OC.push_back(O.Cpu);
          return true;
        };
        auto RunFluid = [&] {
          if (!WantFluid) return true;
          if (!Fluid.Render(Mid, First.Frames, F)) return false;
          FC.push_back(F.Cpu);
          return true;
        };
        const bool Ok = Round % 2 == 0 ? RunOurs() && RunFluid() : RunFluid() && RunOurs();
        if (!Ok) {
          State.SkipWithError((std::string("a side failed on ") + Name).c_str());
          return;
        }
      }
      const double Oc = Median(OC), Fc = Median(FC);
      const double Os = O.StreamFrames / kRate, Fs = F.StreamFrames / kRate;
      const double Ops = Os > 0 ? Oc / Os * 1e6 : 0, Fps = Fs > 0 ? Fc / Fs * 1e6 : 0;
      std::printf("%-30s %5.1fs | %8.3f %8.1f %7.2f | %8.3f %8.1f %7.2f | %6.2f %6.2f %6.2f | %d/%d of %d\n", Name,
                  double(First.Frames) / kRate, Oc, Os, Ops, Fc, Fs, Fps, Fc > 0 ? Oc / Fc : 0, Fs > 0 ? Os / Fs : 0,
                  Fps > 0 ? Ops / Fps : 0, int(O.Busy), int(F.Busy), int(kVoices));
      std::fflush(stdout);
      OursCpu += Oc, FluidCpu += Fc, OursStreams += Os, FluidStreams += Fs;
      if (Fps > 0) WorstPerStream = std::max(WorstPerStream, Ops / Fps);
      ++Songs;
    }
    State.SetIterationTime(std::max(OursCpu, 1e-9));
  }
  if (Songs > 0 && OursStreams > 0 && FluidStreams > 0 && FluidCpu > 0) {
    const double Ops = OursCpu / OursStreams * 1e6, Fps = FluidCpu / FluidStreams * 1e6;
    std::printf("%d songs, %d rounds: ours %.3f s CPU over %.1f stream-s (%.2f us/ss) | fluidsynth %.3f s CPU over "
                "%.1f stream-s (%.2f us/ss) | whole-song CPU %.2f, streams %.2f, per stream-second %.2f "
                "(worst song %.2f)\n",
                int(Songs), int(benchsupport::Rounds()), OursCpu, OursStreams, Ops, FluidCpu, FluidStreams, Fps,
                OursCpu / FluidCpu, OursStreams / FluidStreams, Ops / Fps, WorstPerStream);
    State.counters["whole_song_cpu_ratio"] = OursCpu / FluidCpu;
    State.counters["stream_ratio"] = OursStreams / FluidStreams;
    State.counters["per_stream_ratio"] = Ops / Fps;
    State.counters["worst_song_per_stream_ratio"] = WorstPerStream;
  }
}
BENCHMARK(BM_WholeSongs_PerStream_VsFluidSynth)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace

#endif

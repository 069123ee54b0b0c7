// Sampler1's instrument voices against FluidSynth, side by side in one run,
// on the same samples: one General MIDI SoundFont preset (a string section)
// played by FluidSynth, and the instrument it plays imported into the
// sampler with the same samples, key ranges, root keys, tuning and loops.
// Both render sustained notes
// offline at 44.1 kHz; the two sides take turns in rounds and each round's
// time per voice-sample (one sample stream for one frame, in the rendering
// thread's CPU time) is kept, so that
// machine load hits both alike. The medians and their ratio (Sampler1 over
// FluidSynth) are printed and reported as counters.
//
// FluidSynth runs with reverb and chorus off and its default 4-point
// interpolation; it always runs its voice filter, so Sampler1 runs once
// without and once with a zone filter (a two-pole low pass at the cutoff
// the import gives). Sampler1 reads cubic.
//
// The SoundFont is $VORNA_BENCH_SF2, else /usr/share/sounds/sf2/TimGM6mb.sf2
// when installed, else a small one the benchmark writes. The sampler side
// takes the preset's instrument through the sampler's own SoundFont import,
// as a user would. Environment: VORNA_BENCH_ROUNDS
// (default 9) rounds of VORNA_BENCH_SECONDS (default 2) of audio per side,
// VORNA_BENCH_PRESET (default 48, String Ensemble 1).
//
// BM_SamplerVsFluid_GM plays FluidR3_GM ($VORNA_BENCH_GM_SF2) on both
// sides: its first drum kit (bank 128, program 0: one-shot samples) or a
// preset whose notes choose among velocity layers (program
// $VORNA_BENCH_LAYERED, default 0, the grand piano), taken into the
// sampler by the MIDI conversion as a song that plays it gets it. Each
// round strikes every note afresh at velocity 100 and renders a second;
// the streams that sound are counted block by block, so that samples that
// play out count only while they play.
//
// BM_SamplerVsFluid_MemoryPerVoice compares the heap one more voice takes:
// FluidSynth's from raising its polyphony, Sampler1's from raising the
// card's voice count with that instrument selected.
#include <benchmark/benchmark.h>

#ifdef VORNA_HAVE_FLUIDSYNTH
#include <fluidsynth.h>
#include <malloc.h>
#include <xmmintrin.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "foundation/app/vornaapp.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "instruments/tests/carddriver.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnstreams.h"
#include "rack/rack/synth.h"
#include "sampler/model/sampler.h"
#include "sampler/soundfont/soundfontimport.h"
#include "sampler/tests/sf2builder.h"
#include "sampler/voices/samplerinstr.h"
#include "sequencer/midifile/midiconvert.h"
#include "sequencer/song/sequencer.h"
#include "sequencer/tests/midifile_builder.h"

namespace {

constexpr Integer kRate = 44100;

Integer EnvInt(const char* Name, Integer Default) {
  const char* V = std::getenv(Name);
  return V != nullptr && *V != 0 ? std::atoi(V) : Default;
}

// ---- The SoundFont -----------------------------------------------------------

// A General MIDI-like font the benchmark writes when none is installed: one
// string-like preset over twelve looped samples of a few partials, each
// zone five keys wide.
std::string WrittenSoundFont(Integer Program) {
  TSf2Builder B;
  TSf2Builder::Instrument In{"Strings", {}};
  for (int K = 0; K < 12; ++K) {
    const Byte Root = static_cast<Byte>(36 + 5 * K);
    const double Cycle = 32000.0 / (440.0 * std::exp2((Root - 69) / 12.0));
    std::vector<SmallInt> V(24000);
    for (size_t I = 0; I < V.size(); ++I) {
      const double Ph = 2.0 * M_PI * static_cast<double>(I) / Cycle;
      V[I] = static_cast<SmallInt>(9000.0 * std::sin(Ph) + 4000.0 * std::sin(2 * Ph + 0.3) +
                                   2000.0 * std::sin(3 * Ph + 1.1));
    }
    B.Samples.push_back({"S" + std::to_string(K), std::move(V), 4000, 23000, 32000, Root});
    In.Zones.push_back({{{43, TSf2Builder::Range(Root - 2, Root + 2)}, {8, 9000}, {54, 1}, {53, SmallInt(K)}}, {}});
  }
  B.Instruments.push_back(In);
  B.Presets.push_back({"Strings", static_cast<Word>(Program), 0, {{{{41, 0}}, {}}}});
  const std::string Path =
      (std::filesystem::temp_directory_path() / ("vorna-fluidbench-" + std::to_string(::getpid()) + ".sf2")).string();
  TMemoryStream File(B.Build());
  File.SaveToFile(Path);
  return Path;
}

// The font both sides play: $VORNA_BENCH_SF2, else TimGM6mb when installed,
// else one written here (removed at exit).
const std::string& SoundFontPath() {
  static const std::string Path = [] {
    const char* V = std::getenv("VORNA_BENCH_SF2");
    if (V != nullptr && *V != 0) return std::string(V);
    const std::string Installed = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (std::filesystem::exists(Installed)) return Installed;
    static const std::string Written = WrittenSoundFont(EnvInt("VORNA_BENCH_PRESET", 48));
    std::atexit([] { std::filesystem::remove(Written); });
    return Written;
  }();
  return Path;
}

// The font read by the sampler's own reader and the SoundFont instruments
// that the preset layers (one per preset zone; the preset zones of the
// fonts measured carry no generators of their own).
struct TBenchFont {
  TSoundFontFile File;
  std::vector<Integer> Instruments;
};

const TBenchFont* Font() {
  static TBenchFont F;
  static const bool Ok = [] {
    SetErrorMessageHandler([](const std::string&) {});
    if (!F.File.LoadFromFile(SoundFontPath())) return false;
    const Integer Program = EnvInt("VORNA_BENCH_PRESET", 48);
    const auto& P = F.File.Presets;
    for (size_t K = 0; K + 1 < P.size() && F.Instruments.empty(); ++K) {
      if (P[K].Preset != Program || P[K].Bank != 0) continue;
      for (Integer Bag = P[K].BagIndex; Bag < P[K + 1].BagIndex; ++Bag)
        for (Integer G = F.File.PresetBags[size_t(Bag)].GenIndex; G < F.File.PresetBags[size_t(Bag) + 1].GenIndex; ++G)
          if (F.File.PresetGenerators[size_t(G)].Oper == 41) {
            const Integer I = static_cast<Word>(F.File.PresetGenerators[size_t(G)].Amount);
            if (I + 1 < F.File.InstrumentCount()) F.Instruments.push_back(I);
          }
    }
    return !F.Instruments.empty() && static_cast<Integer>(F.Instruments.size()) <= kSamplerInstrumentSlots;
  }();
  return Ok ? &F : nullptr;
}

// The preset's instruments imported into the sampler's bank 0 by the
// sampler's SoundFont import, their zones joined into instrument 0 so that
// a note sounds every layer, as in FluidSynth. Without the zone filter
// every zone's filter is off; with it, every zone runs a two-pole low pass
// (FluidSynth's kind of filter) at the cutoff and resonance the import gave.
TSamplerInstrument* BuildInstrument(const TBenchFont& F, TSampler& S, bool Filtered) {
  TSoundFontImportOptions O;
  O.Instruments = F.Instruments;
  if (!ImportSoundFontBank(S, 0, F.File, O, SoundFontPath())) return nullptr;
  for (Integer K = 1; K < static_cast<Integer>(F.Instruments.size()); ++K)
    if (const TSamplerInstrument* Layer = S.InstrumentAt(0, K))
      for (const auto& Z : Layer->Zones) S.AddZone(0, 0, *Z);
  TSamplerInstrument* I = S.InstrumentAt(0, 0);
  if (I == nullptr) return nullptr;
  for (auto& Z : I->Zones) {
    Z->Filter1On = Filtered ? 1 : 0;
    Z->Filter1Type = 20;
  }
  return I;
}

// Note K of a workload: 16 channels, keys that differ within a channel.
Integer NoteChannel(Integer K) { return K % 16; }
Integer NoteKey(Integer K) { return 36 + ((K / 16) * 5 + (K % 16) * 3) % 60; }

// ---- The two sides ---------------------------------------------------------

// One block of the engines, summed into Mix as the card sums its voices,
// with the card's batch of filter runs.
void RenderCardBlock(std::vector<std::unique_ptr<TDSPSamplerInstr>>& Voices, TSamplerFilterBatch& Batch,
                     std::vector<Single>& Mix) {
  std::fill(Mix.begin(), Mix.end(), 0.0f);
  // The card's look-ahead over the voices to come.
  for (size_t K = 0; K < std::min<size_t>(Voices.size(), 3); ++K) Voices[K]->PrefetchZones(false);
  for (size_t K = 0; K < Voices.size(); ++K) {
    auto& E = Voices[K];
    if (E->FNoteState == kSamplerNoteFinished) continue;
    if (K + 3 < Voices.size()) Voices[K + 3]->PrefetchZones(false);
    if (K + 2 < Voices.size()) Voices[K + 2]->PrefetchZones(true);
    if (K + 1 < Voices.size()) Voices[K + 1]->PrefetchSamples();
    E->FFilterBatch = &Batch;
    E->Render();
    E->FFilterBatch = nullptr;
    E->FAwaitingMix = 1;
  }
  Batch.Run();
  for (auto& E : Voices) {
    if (!E->FAwaitingMix) continue;
    E->FAwaitingMix = 0;
    // Four values at a time, as the card sums.
    const Single* Src = E->OutputBlock();
    size_t K = 0;
    for (; K + 4 <= Mix.size(); K += 4)
      _mm_storeu_ps(Mix.data() + K, _mm_add_ps(_mm_loadu_ps(Mix.data() + K), _mm_loadu_ps(Src + K)));
    for (; K < Mix.size(); ++K) Mix[K] += Src[K];
  }
  benchmark::DoNotOptimize(Mix[0]);
}

// FluidSynth as both sides run it: 44.1 kHz, reverb and chorus off, room
// for every voice, one thread.
fluid_settings_t* RenderSettings() {
  fluid_settings_t* Settings = new_fluid_settings();
  fluid_settings_setnum(Settings, "synth.sample-rate", kRate);
  fluid_settings_setint(Settings, "synth.reverb.active", 0);
  fluid_settings_setint(Settings, "synth.chorus.active", 0);
  fluid_settings_setint(Settings, "synth.polyphony", 1024);
  fluid_settings_setint(Settings, "synth.cpu-cores", 1);
  return Settings;
}

struct TFluidSide {
  fluid_settings_t* Settings = nullptr;
  fluid_synth_t* Synth = nullptr;
  std::vector<float> L, R;

  TFluidSide(const std::string& Sf2, Integer Program, Integer Notes) {
    Settings = RenderSettings();
    Synth = new_fluid_synth(Settings);
    const int Font = fluid_synth_sfload(Synth, Sf2.c_str(), 1);
    for (int C = 0; C < 16; ++C)
      if (C != 9) fluid_synth_program_select(Synth, C, Font, 0, Program);
    // Channel 10 is the drum channel: its notes go to channel 16's keys.
    fluid_synth_set_channel_type(Synth, 9, CHANNEL_TYPE_MELODIC);
    fluid_synth_program_select(Synth, 9, Font, 0, Program);
    for (Integer K = 0; K < Notes; ++K) fluid_synth_noteon(Synth, NoteChannel(K), NoteKey(K), 100);
  }
  ~TFluidSide() {
    delete_fluid_synth(Synth);
    delete_fluid_settings(Settings);
  }
  Integer Streams() const { return fluid_synth_get_active_voice_count(Synth); }
  void Render(Integer Frames) {
    L.resize(static_cast<size_t>(Frames));
    R.resize(static_cast<size_t>(Frames));
    fluid_synth_write_float(Synth, Frames, L.data(), 0, 1, R.data(), 0, 1);
    benchmark::DoNotOptimize(L[0] + R[Frames - 1]);
  }
};

struct TSamplerSide {
  TSampler Sampler;
  std::vector<std::unique_ptr<TDSPSamplerInstr>> Voices;
  std::vector<Single> Mix;
  // The card's batch of zone filter runs.
  TSamplerFilterBatch Batch;

  TSamplerSide(const TBenchFont& F, Integer Notes, bool Filtered) {
    BuildInstrument(F, Sampler, Filtered);
    for (Integer K = 0; K < Notes; ++K) {
      auto E = std::make_unique<TDSPSamplerInstr>();
      E->SetSampler(&Sampler);
      E->SetSampleRate(kRate, 1);
      E->Reserve(MaxZonesOnOneKey(Sampler), ZoneNeeds(Sampler));
      E->SetInterpolation(kInterpolationCubic);
      E->RequestSelect(0, 0);
      E->SetKey(NoteKey(K));
      E->SetPitch(static_cast<Single>(NoteKey(K)));
      E->ResetTime();
      E->StopNote();
      Voices.push_back(std::move(E));
    }
    Mix.assign(static_cast<size_t>(2 * Voices[0]->FBlockSize), 0.0f);
  }
  // The zones that sound: each is one sample stream.
  Integer Streams() const {
    Integer N = 0;
    for (const auto& E : Voices) {
      if (!E->FActive || E->FNoteState == kSamplerNoteFinished) continue;
      for (Integer Z = 0; Z < E->FZoneCount; ++Z) {
        const TSamplerZone& R = *E->FInstrument->Zones[Z];
        if (E->FKey >= R.KeyMin && E->FKey <= R.KeyMax && R.SampleRef != nullptr) ++N;
      }
    }
    return N;
  }
  // Renders whole blocks, summed as the card sums its voices, with the
  // card's batch of filter runs.
  void Render(Integer Frames) {
    const Integer Block = Voices[0]->FBlockSize;
    for (Integer F = 0; F < Frames; F += Block) {
      TAppLockGuard Guard;
      RenderCardBlock(Voices, Batch, Mix);
    }
  }
};

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V[V.size() / 2];
}

double ThreadNs() {
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return static_cast<double>(T.tv_sec) * 1e9 + static_cast<double>(T.tv_nsec);
}

template <class TSide>
double TimedRound(TSide& Side, Integer Frames) {
  const Integer Streams = Side.Streams();
  // The thread's CPU time: on a loaded machine the time the thread waits
  // for a core is not the renderer's.
  const double T0 = ThreadNs();
  Side.Render(Frames);
  const double Ns = ThreadNs() - T0;
  return Ns / (static_cast<double>(Frames) * std::max<Integer>(1, Streams));
}

void BM_SamplerVsFluid(benchmark::State& State) {
  const Integer Notes = static_cast<Integer>(State.range(0));
  const bool Filtered = State.range(1) != 0;
  const TBenchFont* P = Font();
  if (P == nullptr) {
    State.SkipWithError("no SoundFont with the preset (VORNA_BENCH_SF2)");
    return;
  }
  const Integer Rounds = EnvInt("VORNA_BENCH_ROUNDS", 9);
  const Integer Frames = EnvInt("VORNA_BENCH_SECONDS", 2) * kRate;
  double FluidNs = 0, SamplerNs = 0;
  Integer FluidStreams = 0, SamplerStreams = 0;
  for (auto _ : State) {
    TFluidSide Fluid(SoundFontPath(), EnvInt("VORNA_BENCH_PRESET", 48), Notes);
    TSamplerSide Sampler(*P, Notes, Filtered);
    // Past the attacks, so that both sides sustain.
    Fluid.Render(kRate / 5);
    Sampler.Render(kRate / 5);
    FluidStreams = Fluid.Streams();
    SamplerStreams = Sampler.Streams();
    std::vector<double> F, S;
    for (Integer R = 0; R < Rounds; ++R) {
      if (R % 2 == 0) {
        F.push_back(TimedRound(Fluid, Frames));
        S.push_back(TimedRound(Sampler, Frames));
      } else {
        S.push_back(TimedRound(Sampler, Frames));
        F.push_back(TimedRound(Fluid, Frames));
      }
    }
    FluidNs = Median(F);
    SamplerNs = Median(S);
  }
  State.counters["fluid_ns"] = FluidNs;
  State.counters["sampler_ns"] = SamplerNs;
  State.counters["ratio"] = SamplerNs / FluidNs;
  State.counters["fluid_streams"] = static_cast<double>(FluidStreams);
  State.counters["sampler_streams"] = static_cast<double>(SamplerStreams);
  std::printf("%4d notes, zone filter %-3s: FluidSynth %6.2f ns, Sampler1 %6.2f ns per voice-sample, "
              "ratio %.2f (streams %d / %d)\n",
              Notes, Filtered ? "on" : "off", FluidNs, SamplerNs, SamplerNs / FluidNs,
              FluidStreams, SamplerStreams);
}

// ---- FluidR3_GM: a drum kit and a layered preset ---------------------------

const std::string& GMFontPath() {
  static const std::string Path = [] {
    const char* V = std::getenv("VORNA_BENCH_GM_SF2");
    return V != nullptr && *V != 0 ? std::string(V) : std::string("/usr/share/sounds/sf2/FluidR3_GM.sf2");
  }();
  return Path;
}

constexpr Integer kGMVelocity = 100;

// Note K of a kit workload: 16 channels, drum keys 35..81 that differ
// within a channel.
Integer KitKey(Integer K) { return 35 + ((K / 16) * 5 + (K % 16) * 3) % 47; }

// The kit (bank 1, instrument 0) or the program (bank 0) as the MIDI
// conversion puts it into the sampler: a song of one note of it converted
// with the font as both banks. Nil when the font cannot be converted.
TSamplerInstrument* ConvertGM(TSampler& S, bool Kit, Integer Program) {
  RegisterSampler1Card();
  TSequencer Song;
  TSynth Rack(nullptr, &Song, &S);
  Rack.Initialize();
  Song.SetSynthMaster(&Rack);
  Song.SetSampler(&S);
  smf::Track Conductor, Notes;
  Conductor.Tempo(0, 500000).End();
  const Byte Status = Kit ? 0x99 : 0x90;
  Notes.Ev(0, {Byte(0xC0 | (Status & 0x0F)), Byte(Kit ? 0 : Program)}).Ev(0, {Status, 60, 100});
  Notes.Ev(96, {Byte(Status - 0x10), 60, 0}).End();
  std::string Error;
  if (!Song.ImportMidiFromMemory(smf::File(1, 96, {Conductor, Notes}), "bench.mid", &Error)) return nullptr;
  TMidiConvertOptions O;
  O.InstrBank = O.DrumBank = GMFontPath();
  if (!ConvertMidiSongToSamplers(Song, Rack, S, O, &Error)) return nullptr;
  Rack.RemoveAllCards();
  S.SetRack(nullptr, {});
  return S.InstrumentAt(Kit ? kConvertPercussionSlot : kConvertInstrumentSlot, Kit ? 0 : Program);
}

struct TGMFluidSide {
  fluid_settings_t* Settings = nullptr;
  fluid_synth_t* Synth = nullptr;
  std::vector<float> L, R;
  bool Kit;
  Integer Notes;
  double StreamFrames = 0, Ns = 0;

  TGMFluidSide(bool K, Integer Program, Integer N) : Kit(K), Notes(N) {
    Settings = RenderSettings();
    Synth = new_fluid_synth(Settings);
    const int Font = fluid_synth_sfload(Synth, GMFontPath().c_str(), 1);
    for (int C = 0; C < 16; ++C) {
      fluid_synth_set_channel_type(Synth, C, Kit ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
      fluid_synth_program_select(Synth, C, Font, Kit ? 128 : 0, Kit ? 0 : Program);
    }
  }
  ~TGMFluidSide() {
    delete_fluid_synth(Synth);
    delete_fluid_settings(Settings);
  }
  // The last round's voices end first: FluidSynth lets them go at its
  // next block, and until then counts them beside the new ones.
  void Strike() {
    fluid_synth_all_sounds_off(Synth, -1);
    L.resize(64);
    R.resize(64);
    for (Integer B = 0; B < 1000 && fluid_synth_get_active_voice_count(Synth) > 0; ++B)
      fluid_synth_write_float(Synth, 64, L.data(), 0, 1, R.data(), 0, 1);
    for (Integer K = 0; K < Notes; ++K)
      fluid_synth_noteon(Synth, NoteChannel(K), Kit ? KitKey(K) : NoteKey(K), kGMVelocity);
  }
  // In FluidSynth's own blocks of 64 frames, counting the voices that
  // sound in each; only the blocks' render is timed.
  void Render(Integer Frames) {
    L.resize(64);
    R.resize(64);
    for (Integer F = 0; F < Frames; F += 64) {
      StreamFrames += 64.0 * fluid_synth_get_active_voice_count(Synth);
      const double T0 = ThreadNs();
      fluid_synth_write_float(Synth, 64, L.data(), 0, 1, R.data(), 0, 1);
      Ns += ThreadNs() - T0;
    }
    benchmark::DoNotOptimize(L[0] + R[63]);
  }
};

struct TGMSamplerSide {
  TSampler Sampler;
  TSamplerInstrument* Instrument = nullptr;
  Integer Bank = 0, Index = 0;
  std::vector<std::unique_ptr<TDSPSamplerInstr>> Voices;
  std::vector<Single> Mix;
  TSamplerFilterBatch Batch;
  bool Kit;
  double StreamFrames = 0, Ns = 0;

  TGMSamplerSide(bool K, Integer Program, Integer Notes, bool Filtered) : Kit(K) {
    SetErrorMessageHandler([](const std::string&) {});
    Instrument = ConvertGM(Sampler, Kit, Program);
    if (Instrument == nullptr) return;
    Bank = Kit ? kConvertPercussionSlot : kConvertInstrumentSlot;
    Index = Kit ? 0 : Program;
    // Every zone through FluidSynth's kind of filter, or none.
    for (auto& Z : Instrument->Zones) {
      Z->Filter1On = Filtered ? 1 : 0;
      Z->Filter1Type = 20;
    }
    for (Integer N = 0; N < Notes; ++N) {
      auto E = std::make_unique<TDSPSamplerInstr>();
      E->SetSampler(&Sampler);
      E->SetSampleRate(kRate, 1);
      E->Reserve(MaxZonesOnOneKey(*Instrument), ZoneNeeds(*Instrument));
      E->SetInterpolation(kInterpolationCubic);
      E->RequestSelect(Bank, Index);
      const Integer Key = Kit ? KitKey(N) : NoteKey(N);
      E->SetKey(Key);
      E->SetPitch(static_cast<Single>(Key));
      E->FVelocity = kGMVelocity / 127.0f;
      Voices.push_back(std::move(E));
    }
    Mix.assign(static_cast<size_t>(2 * Voices[0]->FBlockSize), 0.0f);
  }
  void Strike() {
    for (auto& E : Voices) {
      E->ResetTime();
      E->StopNote();
    }
  }
  // Whole blocks as the card sums its voices, with its batch of filter
  // runs, counting the zone streams that sound in each; only the blocks'
  // render is timed.
  void Render(Integer Frames) {
    const Integer Block = Voices[0]->FBlockSize;
    for (Integer F = 0; F < Frames; F += Block) {
      TAppLockGuard Guard;
      Integer Streams = 0;
      for (const auto& E : Voices)
        if (E->FNoteState != kSamplerNoteFinished)
          for (Integer Z = 0; Z < E->FBound; ++Z) Streams += E->FZones[size_t(Z)]->State != 2;
      StreamFrames += static_cast<double>(Block) * Streams;
      const double T0 = ThreadNs();
      RenderCardBlock(Voices, Batch, Mix);
      Ns += ThreadNs() - T0;
    }
  }
};

// One round: every note struck, a second rendered; ns per stream-frame.
template <class TSide>
double StruckRound(TSide& Side, Integer Frames) {
  Side.Strike();
  Side.StreamFrames = 0;
  Side.Ns = 0;
  Side.Render(Frames);
  return Side.Ns / std::max(1.0, Side.StreamFrames);
}

void BM_SamplerVsFluid_GM(benchmark::State& State) {
  const bool Kit = State.range(0) == 0;
  const Integer Notes = static_cast<Integer>(State.range(1));
  const bool Filtered = State.range(2) != 0;
  if (!std::filesystem::exists(GMFontPath())) {
    State.SkipWithError("no FluidR3_GM.sf2 (fluid-soundfont-gm)");
    return;
  }
  const Integer Program = EnvInt("VORNA_BENCH_LAYERED", 0);
  const Integer Rounds = EnvInt("VORNA_BENCH_ROUNDS", 9);
  double FluidNs = 0, SamplerNs = 0, FluidStreams = 0, SamplerStreams = 0, Ratio = 0;
  for (auto _ : State) {
    TGMSamplerSide Sampler(Kit, Program, Notes, Filtered);
    if (Sampler.Instrument == nullptr) {
      State.SkipWithError("the font did not convert");
      return;
    }
    TGMFluidSide Fluid(Kit, Program, Notes);
    std::vector<double> F, S, Ratios;
    for (Integer R = 0; R < Rounds; ++R) {
      if (R % 2 == 0) {
        F.push_back(StruckRound(Fluid, kRate));
        S.push_back(StruckRound(Sampler, kRate));
      } else {
        S.push_back(StruckRound(Sampler, kRate));
        F.push_back(StruckRound(Fluid, kRate));
      }
      Ratios.push_back(S.back() / F.back());
    }
    FluidNs = Median(F);
    SamplerNs = Median(S);
    // Each round's two sides run a second apart, so their ratio cancels
    // most of a change in the machine's load that the medians keep.
    Ratio = Median(Ratios);
    FluidStreams = Fluid.StreamFrames / kRate;
    SamplerStreams = Sampler.StreamFrames / kRate;
  }
  State.counters["fluid_ns"] = FluidNs;
  State.counters["sampler_ns"] = SamplerNs;
  State.counters["ratio"] = Ratio;
  State.counters["fluid_streams"] = FluidStreams;
  State.counters["sampler_streams"] = SamplerStreams;
  std::printf("FluidR3_GM %s, %4d notes, zone filter %-3s: FluidSynth %6.2f ns, Sampler1 %6.2f ns per voice-sample, "
              "ratio %.2f (of the medians %.2f; mean streams %.1f / %.1f)\n",
              Kit ? "drum kit 0" : ("program " + std::to_string(Program)).c_str(), Notes, Filtered ? "on" : "off",
              FluidNs, SamplerNs, Ratio, SamplerNs / FluidNs, FluidStreams, SamplerStreams);
}

size_t HeapInUse() { return mallinfo2().uordblks; }

void BM_SamplerVsFluid_MemoryPerVoice(benchmark::State& State) {
  const TBenchFont* P = Font();
  if (P == nullptr) {
    State.SkipWithError("no SoundFont with the preset (VORNA_BENCH_SF2)");
    return;
  }
  double FluidBytes = 0, SamplerBytes = 0, StreamsPerNote = 0;
  Integer States = 0;
  size_t Zones = 0;
  for (auto _ : State) {
    {
      fluid_settings_t* Settings = new_fluid_settings();
      fluid_settings_setint(Settings, "synth.reverb.active", 0);
      fluid_settings_setint(Settings, "synth.chorus.active", 0);
      fluid_settings_setint(Settings, "synth.polyphony", 16);
      fluid_synth_t* Synth = new_fluid_synth(Settings);
      const int Font = fluid_synth_sfload(Synth, SoundFontPath().c_str(), 1);
      const size_t Before = HeapInUse();
      fluid_synth_set_polyphony(Synth, 16 + 256);
      FluidBytes = static_cast<double>(HeapInUse() - Before) / 256.0;
      // The streams a note of the preset sounds (its layers).
      fluid_synth_program_select(Synth, 0, Font, 0, EnvInt("VORNA_BENCH_PRESET", 48));
      for (Integer K = 0; K < 12; ++K) fluid_synth_noteon(Synth, 0, NoteKey(16 * K), 100);
      StreamsPerNote = fluid_synth_get_active_voice_count(Synth) / 12.0;
      delete_fluid_synth(Synth);
      delete_fluid_settings(Settings);
    }
    {
      TSampler S;
      const TSamplerInstrument* I = BuildInstrument(*P, S, true);
      TToneCellHandle H = NewCardForSampler1();
      auto* Card = static_cast<InstrSamplerCard1::TToneCellInstrument*>(CardOf(H));
      Card->FSampler = &S;
      Card->SetSampleRate(kRate, 1);
      Card->SetupParameters();
      Card->ApplyAllParameters(false);
      // Voices playing, so that what a playing voice sets up counts too.
      auto Play = [&](Integer Voices) {
        SetCardParam(*Card, InstrSamplerCard1::kParamVoices, Voices);
        RenderCard(*Card, 1, 44);
        for (Integer K = 0; K < Voices; ++K) CardNoteOn(*Card, static_cast<SmallInt>(NoteKey(K)));
        RenderCard(*Card, 20, 44);
      };
      Play(1);
      const size_t Before = HeapInUse();
      Play(12);
      SamplerBytes = static_cast<double>(HeapInUse() - Before) / 11.0;
      delete Card;
      States = MaxZonesOnOneKey(S);
      Zones = I != nullptr ? I->Zones.size() : 0;
    }
  }
  State.counters["fluid_bytes_per_voice"] = FluidBytes;
  State.counters["fluid_bytes_per_note"] = FluidBytes * StreamsPerNote;
  State.counters["sampler_bytes_per_voice"] = SamplerBytes;
  State.counters["sampler_zone_states_per_voice"] = static_cast<double>(States);
  // A FluidSynth voice plays one sample stream, a note as many as the
  // preset layers; a Sampler1 voice plays a note, with room for a zone
  // state for each zone that sounds on a key.
  std::printf("memory per voice: FluidSynth %.0f bytes per stream, %.0f per note (%.1f streams); Sampler1 "
              "%.0f bytes per note (with %d zone states; the instrument has %zu zones)\n",
              FluidBytes, FluidBytes * StreamsPerNote, StreamsPerNote, SamplerBytes, States, Zones);
}

}  // namespace

BENCHMARK(BM_SamplerVsFluid)
    ->ArgsProduct({{8, 32, 128}, {0, 1}})
    ->ArgNames({"notes", "filter"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_SamplerVsFluid_GM)
    ->ArgsProduct({{0, 1}, {32, 128}, {0, 1}})
    ->ArgNames({"layered", "notes", "filter"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_SamplerVsFluid_MemoryPerVoice)->Iterations(1);

#endif

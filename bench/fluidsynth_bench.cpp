// Sampler1's instrument voices against FluidSynth, side by side in one run,
// on the same samples: one General MIDI SoundFont preset (a string section)
// played by FluidSynth, and the same samples, key ranges, root keys, tuning
// and loops built into a sampler instrument. Both render sustained notes
// offline at 44.1 kHz; the two sides take turns in rounds and each round's
// time per voice-sample (one sample stream for one frame, in the rendering
// thread's CPU time) is kept, so that
// machine load hits both alike. The medians and their ratio (Sampler1 over
// FluidSynth) are printed and reported as counters.
//
// FluidSynth runs with reverb and chorus off and its default 4-point
// interpolation; it always runs its voice filter, so Sampler1 runs once
// without and once with a zone filter (a two-pole low pass at the preset's
// cutoff). Sampler1 reads cubic.
//
// The SoundFont is /usr/share/sounds/sf2/TimGM6mb.sf2 (or $VORNA_BENCH_SF2);
// the small reader below takes from it only what the workload needs. The
// benchmark is skipped without one. Environment: VORNA_BENCH_ROUNDS
// (default 9) rounds of VORNA_BENCH_SECONDS (default 2) of audio per side,
// VORNA_BENCH_PRESET (default 48, String Ensemble 1).
//
// BM_SamplerVsFluid_MemoryPerVoice compares the heap one more voice takes:
// FluidSynth's from raising its polyphony, Sampler1's from raising the
// card's voice count with that instrument selected.
#include <benchmark/benchmark.h>

#ifdef VORNA_HAVE_FLUIDSYNTH
#include <fluidsynth.h>
#include <malloc.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/app/vornaapp.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "instruments/tests/carddriver.h"
#include "sampler/model/sampler.h"
#include "sampler/voices/samplerinstr.h"

namespace {

constexpr Integer kRate = 44100;

Integer EnvInt(const char* Name, Integer Default) {
  const char* V = std::getenv(Name);
  return V != nullptr && *V != 0 ? std::atoi(V) : Default;
}

std::string SoundFontPath() {
  const char* V = std::getenv("VORNA_BENCH_SF2");
  return V != nullptr && *V != 0 ? V : "/usr/share/sounds/sf2/TimGM6mb.sf2";
}

// ---- The SoundFont reader: one preset's zones, flattened -------------------

struct TSf2Sample {
  uint32_t Start = 0, End = 0, LoopStart = 0, LoopEnd = 0, Rate = 0;
  Byte Pitch = 60;
  int8_t Correction = 0;
};

// One sounding zone: a preset zone over an instrument zone.
struct TSf2Zone {
  Byte KeyLo = 0, KeyHi = 127;
  Integer Sample = -1;
  Integer RootKey = -1;  // overriding root key, or -1
  Integer Coarse = 0, Fine = 0;  // semitones, cents (preset + instrument)
  Integer Modes = 0;
  Integer StartLoopOffset = 0, EndLoopOffset = 0;
  Integer FilterFc = 13500;  // absolute cents
};

struct TSf2Preset {
  std::vector<SmallInt> Data;  // all sample data
  std::vector<TSf2Sample> Samples;
  std::vector<TSf2Zone> Zones;
};

uint16_t U16(const char* P) { return static_cast<uint16_t>(static_cast<Byte>(P[0]) | static_cast<Byte>(P[1]) << 8); }
uint32_t U32(const char* P) { return U16(P) | static_cast<uint32_t>(U16(P + 2)) << 16; }

// Generators of one zone (operator, amount), in file order.
using TGens = std::vector<std::pair<uint16_t, uint16_t>>;

enum : uint16_t {
  kGenStartLoop = 2, kGenEndLoop = 3, kGenFilterFc = 8, kGenInstrument = 41, kGenKeyRange = 43,
  kGenStartLoopCoarse = 45, kGenEndLoopCoarse = 50, kGenCoarse = 51, kGenFine = 52,
  kGenSampleId = 53, kGenModes = 54, kGenRootKey = 58,
};

// Applies generators to Z (instrument level sets, preset level adds).
void Apply(TSf2Zone& Z, const TGens& G, bool Preset) {
  for (auto [Op, Am] : G) {
    const auto S = static_cast<int16_t>(Am);
    switch (Op) {
      case kGenKeyRange: {
        const Byte Lo = Am & 0xFF, Hi = Am >> 8;
        Z.KeyLo = std::max(Z.KeyLo, Lo);
        Z.KeyHi = std::min(Z.KeyHi, Hi);
        break;
      }
      case kGenCoarse: Z.Coarse += S; break;
      case kGenFine: Z.Fine += S; break;
      case kGenFilterFc: if (Preset) Z.FilterFc += S; else Z.FilterFc = S; break;
      default:
        if (Preset) break;
        if (Op == kGenSampleId) Z.Sample = Am;
        if (Op == kGenModes) Z.Modes = Am & 3;
        if (Op == kGenRootKey) Z.RootKey = S;
        if (Op == kGenStartLoop) Z.StartLoopOffset += S;
        if (Op == kGenEndLoop) Z.EndLoopOffset += S;
        if (Op == kGenStartLoopCoarse) Z.StartLoopOffset += 32768 * S;
        if (Op == kGenEndLoopCoarse) Z.EndLoopOffset += 32768 * S;
        break;
    }
  }
}

bool ReadPreset(const std::string& Path, Integer Bank, Integer Program, TSf2Preset& Out) {
  std::ifstream F(Path, std::ios::binary);
  if (!F) return false;
  const std::string B((std::istreambuf_iterator<char>(F)), std::istreambuf_iterator<char>());
  if (B.size() < 12 || B.compare(0, 4, "RIFF") != 0 || B.compare(8, 4, "sfbk") != 0) return false;
  struct TChunk { const char* P = nullptr; size_t Size = 0; };
  TChunk Smpl, Phdr, Pbag, Pgen, Inst, Ibag, Igen, Shdr;
  for (size_t O = 12; O + 8 <= B.size();) {
    const size_t Size = U32(&B[O + 4]);
    if (B.compare(O, 4, "LIST") == 0 && O + 12 <= B.size()) {
      for (size_t Q = O + 12; Q + 8 <= std::min(B.size(), O + 8 + Size);) {
        const size_t S = U32(&B[Q + 4]);
        if (Q + 8 + S > B.size()) return false;
        const std::string Id = B.substr(Q, 4);
        TChunk C{&B[Q + 8], S};
        if (Id == "smpl") Smpl = C;
        if (Id == "phdr") Phdr = C;
        if (Id == "pbag") Pbag = C;
        if (Id == "pgen") Pgen = C;
        if (Id == "inst") Inst = C;
        if (Id == "ibag") Ibag = C;
        if (Id == "igen") Igen = C;
        if (Id == "shdr") Shdr = C;
        Q += 8 + S + (S & 1);
      }
    }
    O += 8 + Size + (Size & 1);
  }
  if (!Smpl.P || !Phdr.P || !Pbag.P || !Pgen.P || !Inst.P || !Ibag.P || !Igen.P || !Shdr.P) return false;
  Out.Data.resize(Smpl.Size / 2);
  std::memcpy(Out.Data.data(), Smpl.P, Out.Data.size() * 2);
  for (size_t K = 0; K + 1 < Shdr.Size / 46; ++K) {
    const char* R = Shdr.P + K * 46 + 20;
    TSf2Sample S;
    S.Start = U32(R);
    S.End = U32(R + 4);
    S.LoopStart = U32(R + 8);
    S.LoopEnd = U32(R + 12);
    S.Rate = U32(R + 16);
    S.Pitch = static_cast<Byte>(R[20]);
    S.Correction = static_cast<int8_t>(R[21]);
    Out.Samples.push_back(S);
  }
  // The generators of bag K of a bag list.
  auto Gens = [](const TChunk& Bags, const TChunk& GenList, size_t K) {
    TGens G;
    const size_t G0 = U16(Bags.P + K * 4), G1 = U16(Bags.P + (K + 1) * 4);
    for (size_t J = G0; J < G1 && (J + 1) * 4 <= GenList.Size; ++J)
      G.emplace_back(U16(GenList.P + J * 4), U16(GenList.P + J * 4 + 2));
    return G;
  };
  auto Has = [](const TGens& G, uint16_t Op) {
    return std::any_of(G.begin(), G.end(), [Op](auto& X) { return X.first == Op; });
  };
  const size_t Presets = Phdr.Size / 38;
  for (size_t P = 0; P + 1 < Presets; ++P) {
    const char* R = Phdr.P + P * 38;
    if (U16(R + 20) != Program || U16(R + 22) != Bank) continue;
    const size_t Bag0 = U16(R + 24), Bag1 = U16(R + 38 + 24);
    TGens PresetGlobal;
    for (size_t K = Bag0; K < Bag1; ++K) {
      const TGens PG = Gens(Pbag, Pgen, K);
      if (!Has(PG, kGenInstrument)) {
        if (K == Bag0) PresetGlobal = PG;
        continue;
      }
      const uint16_t I = std::find_if(PG.begin(), PG.end(), [](auto& X) { return X.first == kGenInstrument; })->second;
      if ((I + 2) * 22u > Inst.Size) return false;
      const size_t IB0 = U16(Inst.P + I * 22 + 20), IB1 = U16(Inst.P + (I + 1) * 22 + 20);
      TGens InstGlobal;
      for (size_t J = IB0; J < IB1; ++J) {
        const TGens IG = Gens(Ibag, Igen, J);
        if (!Has(IG, kGenSampleId)) {
          if (J == IB0) InstGlobal = IG;
          continue;
        }
        TSf2Zone Z;
        Apply(Z, InstGlobal, false);
        Apply(Z, IG, false);
        Apply(Z, PresetGlobal, true);
        Apply(Z, PG, true);
        if (Z.Sample < 0 || Z.Sample >= static_cast<Integer>(Out.Samples.size()) || Z.KeyLo > Z.KeyHi) continue;
        Out.Zones.push_back(Z);
      }
    }
    return !Out.Zones.empty();
  }
  return false;
}

// The preset as a sampler instrument: bank 0, instrument 0, one zone per
// sounding zone, the samples shared as in the SoundFont.
void BuildInstrument(const TSf2Preset& P, TSampler& S, bool Filtered) {
  S.NewBank(0);
  S.AddInstrument(0, 0);
  std::vector<Word> Ids(P.Samples.size(), 0);
  for (const TSf2Zone& Z : P.Zones) {
    const TSf2Sample& H = P.Samples[Z.Sample];
    if (Ids[Z.Sample] == 0) {
      auto X = std::make_unique<TSamplerSample>();
      X->Name.Assign("sf2 sample");
      X->WaveHeader.Channels = 1;
      X->WaveHeader.SampleRate = H.Rate;
      X->Count = static_cast<Integer>(H.End - H.Start);
      X->RootKey = H.Pitch;
      X->Data.assign(static_cast<size_t>(X->Count) + kSampleDataPadValues, 0);
      std::copy_n(P.Data.begin() + H.Start, X->Count, X->Data.begin());
      X->LoopMode = kLoopForward;
      X->LoopStart = static_cast<Integer>(H.LoopStart - H.Start);
      X->LoopEnd = static_cast<Integer>(H.LoopEnd - H.Start);
      Ids[Z.Sample] = S.AddSample(0, std::move(X))->Id;
    }
    TSamplerZone Q = MakeDefaultZone();
    Q.SampleId = Ids[Z.Sample];
    Q.KeyMin = Z.KeyLo;
    Q.KeyMax = Z.KeyHi;
    Q.OwnRootKey = 1;
    Q.RootKey = static_cast<Byte>(Z.RootKey >= 0 ? Z.RootKey : H.Pitch);
    Q.Tune = static_cast<ShortInt>(Z.Coarse);
    Q.FineTune = static_cast<Single>(Z.Fine + H.Correction) * 0.01f;
    Q.OwnLoopType = 1;
    Q.LoopType = (Z.Modes & 1) ? kLoopForward : kLoopNone;
    Q.OwnLoopPoints = 1;
    Q.LoopStart = static_cast<Integer>(H.LoopStart - H.Start) + Z.StartLoopOffset;
    Q.LoopEnd = static_cast<Integer>(H.LoopEnd - H.Start) + Z.EndLoopOffset;
    if (Filtered) {
      Q.Filter1On = 1;
      Q.Filter1Type = 20;  // two-pole low pass
      Q.Filter1Cutoff = std::min(20000.0f, 8.176f * std::exp2(static_cast<Single>(Z.FilterFc) / 1200.0f));
      Q.Filter1Q = 0.1f;
    }
    S.AddZone(0, 0, Q);
  }
}

// Note K of a workload: 16 channels, keys that differ within a channel.
Integer NoteChannel(Integer K) { return K % 16; }
Integer NoteKey(Integer K) { return 36 + ((K / 16) * 5 + (K % 16) * 3) % 60; }

// ---- The two sides ---------------------------------------------------------

struct TFluidSide {
  fluid_settings_t* Settings = nullptr;
  fluid_synth_t* Synth = nullptr;
  std::vector<float> L, R;

  TFluidSide(const std::string& Sf2, Integer Program, Integer Notes) {
    Settings = new_fluid_settings();
    fluid_settings_setnum(Settings, "synth.sample-rate", kRate);
    fluid_settings_setint(Settings, "synth.reverb.active", 0);
    fluid_settings_setint(Settings, "synth.chorus.active", 0);
    fluid_settings_setint(Settings, "synth.polyphony", 1024);
    fluid_settings_setint(Settings, "synth.cpu-cores", 1);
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

  TSamplerSide(const TSf2Preset& P, Integer Notes, bool Filtered) {
    BuildInstrument(P, Sampler, Filtered);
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
  // Renders whole blocks, summed as the card sums its voices.
  void Render(Integer Frames) {
    const Integer Block = Voices[0]->FBlockSize;
    for (Integer F = 0; F < Frames; F += Block) {
      TAppLockGuard Guard;
      std::fill(Mix.begin(), Mix.end(), 0.0f);
      for (auto& E : Voices) {
        if (E->FNoteState == kSamplerNoteFinished) continue;
        E->Render();
        const Single* Src = E->OutputBlock();
        for (size_t K = 0; K < Mix.size(); ++K) Mix[K] += Src[K];
      }
      benchmark::DoNotOptimize(Mix[0]);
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

const TSf2Preset* Preset() {
  static TSf2Preset P;
  static const bool Ok = ReadPreset(SoundFontPath(), 0, EnvInt("VORNA_BENCH_PRESET", 48), P);
  return Ok ? &P : nullptr;
}

void BM_SamplerVsFluid(benchmark::State& State) {
  const Integer Notes = static_cast<Integer>(State.range(0));
  const bool Filtered = State.range(1) != 0;
  const TSf2Preset* P = Preset();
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

size_t HeapInUse() { return mallinfo2().uordblks; }

void BM_SamplerVsFluid_MemoryPerVoice(benchmark::State& State) {
  const TSf2Preset* P = Preset();
  if (P == nullptr) {
    State.SkipWithError("no SoundFont with the preset (VORNA_BENCH_SF2)");
    return;
  }
  double FluidBytes = 0, SamplerBytes = 0;
  Integer States = 0;
  for (auto _ : State) {
    {
      fluid_settings_t* Settings = new_fluid_settings();
      fluid_settings_setint(Settings, "synth.reverb.active", 0);
      fluid_settings_setint(Settings, "synth.chorus.active", 0);
      fluid_settings_setint(Settings, "synth.polyphony", 16);
      fluid_synth_t* Synth = new_fluid_synth(Settings);
      fluid_synth_sfload(Synth, SoundFontPath().c_str(), 1);
      const size_t Before = HeapInUse();
      fluid_synth_set_polyphony(Synth, 16 + 256);
      FluidBytes = static_cast<double>(HeapInUse() - Before) / 256.0;
      delete_fluid_synth(Synth);
      delete_fluid_settings(Settings);
    }
    {
      TSampler S;
      BuildInstrument(*P, S, true);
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
    }
  }
  State.counters["fluid_bytes_per_voice"] = FluidBytes;
  State.counters["sampler_bytes_per_voice"] = SamplerBytes;
  State.counters["sampler_zone_states_per_voice"] = static_cast<double>(States);
  // A FluidSynth voice plays one sample stream; a Sampler1 voice plays a
  // note, with room for a zone state for each zone that sounds on a key.
  std::printf("memory per voice: FluidSynth %.0f bytes (one stream), Sampler1 %.0f bytes (one note, "
              "with %d zone states; the instrument has %zu zones)\n",
              FluidBytes, SamplerBytes, States, P->Zones.size());
}

}  // namespace

BENCHMARK(BM_SamplerVsFluid)
    ->ArgsProduct({{8, 32, 128}, {0, 1}})
    ->ArgNames({"notes", "filter"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_SamplerVsFluid_MemoryPerVoice)->Iterations(1);

#endif

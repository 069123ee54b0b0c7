// A small General MIDI SoundFont and a MIDI song for the conversion of an
// imported song onto sampler cards, and what its export must hold.
//
// The font: melodic presets 0 ("Piano", a 441 Hz sine) and 5 ("Bright",
// 1764 Hz); percussion kits 0 ("Kit": keys up to 37 a 882 Hz sine, keys
// from 38 a 2205 Hz sine, split by the preset zones' key ranges) and 16
// ("Kit2", the 441 Hz sine). Every sample sounds at its own rate on key 69
// (so key 38 plays it 31 semitones lower), starts at once and stops within
// a few milliseconds of its note-off.
//
// The song (format 1, 96 ticks per quarter at 120 BPM, so 192 ticks a
// second): "Lead" on channel 1 picks program 5 and holds key 69 from 1.0 s
// to 1.5 s; a drum track on channel 10 without a name picks kit 16 and
// plays key 38 from 0 to 0.25 s, then kit 0 and key 38 from 2.0 s to
// 2.25 s; "Empty" has no events.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "instruments/sampler1/instrsamplercard1.h"
#include "rack/rack/synth.h"
#include "sampler/model/sampler.h"
#include "sampler/tests/sf2builder.h"
#include "sequencer/song/sequencer.h"
#include "sequencer/tests/midifile_builder.h"

namespace convertfixture {

// What a conversion works on: a song with its rack and sampler.
struct TConvertRig {
  TConvertRig() {
    RegisterSampler1Card();
    rack.Initialize();
    song.SetSynthMaster(&rack);
    song.SetSampler(&sampler);
  }
  TSampler sampler;
  TSequencer song;
  TSynth rack{nullptr, &song, &sampler};
};

inline std::vector<SmallInt> Sine(Integer Frames, Integer Period, Integer Amp = 12000) {
  std::vector<SmallInt> V(static_cast<size_t>(Frames));
  for (Integer I = 0; I < Frames; ++I)
    V[size_t(I)] = static_cast<SmallInt>(std::lround(Amp * std::sin(2 * M_PI * I / Period)));
  return V;
}

inline std::vector<Byte> GeneralMidiFont() {
  using Z = TSf2Builder::Zone;
  TSf2Builder B;
  B.BankName = "Tiny GM";
  B.Samples.push_back({"Low", Sine(44100, 100), 0, 0, 44100, 69});
  B.Samples.push_back({"High", Sine(44100, 25), 0, 0, 44100, 69});
  B.Samples.push_back({"Kick", Sine(44100, 50), 0, 0, 44100, 69});
  B.Samples.push_back({"Snare", Sine(44100, 20), 0, 0, 44100, 69});
  // Quick attack and release; the first instrument keeps them in a global
  // zone, which the conversion folds into its zone.
  const std::pair<Word, SmallInt> Attack{34, -12000}, Release{38, -6000};
  B.Instruments.push_back({"LowI", {Z{{Attack, Release}, {}}, Z{{{53, 0}}, {}}}});
  B.Instruments.push_back({"HighI", {Z{{Attack, Release, {53, 1}}, {}}}});
  B.Instruments.push_back({"KickI", {Z{{Attack, Release, {53, 2}}, {}}}});
  B.Instruments.push_back({"SnareI", {Z{{Attack, Release, {53, 3}}, {}}}});
  B.Presets.push_back({"Kit", 0, 128,
                       {Z{{{43, TSf2Builder::Range(0, 37)}, {41, 2}}, {}}, Z{{{43, TSf2Builder::Range(38, 127)}, {41, 3}}, {}}}});
  B.Presets.push_back({"Bright", 5, 0, {Z{{{41, 1}}, {}}}});
  B.Presets.push_back({"Piano", 0, 0, {Z{{{41, 0}}, {}}}});
  B.Presets.push_back({"Kit2", 16, 128, {Z{{{41, 0}}, {}}}});
  return B.Build();
}

constexpr Word kTicksPerQuarter = 96;
constexpr double kTicksPerSecond = 192.0;

inline smf::Bytes Song() {
  smf::Track Conductor, Lead, Drums, Empty;
  Conductor.Tempo(0, 500000).TimeSig(0, 4, 2).End();
  Lead.Text(0, 3, "Lead").Ev(0, {0xC0, 5}).Ev(192, {0x90, 69, 100}).Ev(96, {0x80, 69, 0}).End();
  Drums.Text(0, 3, "  ").Ev(0, {0xC9, 16}).Ev(0, {0x99, 38, 100}).Ev(48, {0x89, 38, 0});
  Drums.Ev(336, {0xC9, 0}).Ev(0, {0x99, 38, 100}).Ev(48, {0x89, 38, 0}).End();
  Empty.Text(0, 3, "Empty").End();
  return smf::File(1, kTicksPerQuarter, {Conductor, Lead, Drums, Empty});
}

// A song that picks every program on a melodic track and every kit
// program on a percussion track (channel 10), a note after each: the
// conversion then takes every preset of a font.
inline smf::Bytes EveryProgramSong() {
  smf::Track Conductor, Melodic, Kits;
  Conductor.Tempo(0, 500000).End();
  Melodic.Text(0, 3, "All");
  Kits.Text(0, 3, "Kits");
  for (Byte P = 0; P < 128; ++P) {
    Melodic.Ev(0, {0xC0, P}).Ev(0, {0x90, 60, 100}).Ev(10, {0x80, 60, 0});
    Kits.Ev(0, {0xC9, P}).Ev(0, {0x99, 38, 100}).Ev(10, {0x89, 38, 0});
  }
  Melodic.End();
  Kits.End();
  return smf::File(1, kTicksPerQuarter, {Conductor, Melodic, Kits});
}

// Where the export must sound, and at which frequency (Hz).
struct TSounding {
  double From, To, Hz;
};
inline std::vector<TSounding> ExpectedSound() {
  const double Key38 = std::pow(2.0, (38 - 69) / 12.0);
  return {{0.02, 0.22, 441.0 * Key38}, {1.05, 1.45, 1764.0}, {2.02, 2.22, 2205.0 * Key38}};
}
// Where it must be silent.
inline std::vector<std::pair<double, double>> ExpectedSilence() { return {{0.4, 0.95}, {1.65, 1.95}}; }
constexpr Integer kExportLastTick = 480;  // 2.5 s

// The left channel of a 16-bit stereo WAV file's data chunk, in -1..1.
inline std::vector<double> LeftChannel(const std::vector<Byte>& File) {
  std::vector<double> Out;
  size_t P = 12;
  while (P + 8 <= File.size()) {
    const Cardinal Size = Cardinal(File[P + 4]) | Cardinal(File[P + 5]) << 8 | Cardinal(File[P + 6]) << 16 |
                          Cardinal(File[P + 7]) << 24;
    if (std::string(File.begin() + long(P), File.begin() + long(P) + 4) == "data") {
      for (size_t I = P + 8; I + 3 < File.size() && I < P + 8 + Size; I += 4)
        Out.push_back(SmallInt(File[I] | File[I + 1] << 8) / 32768.0);
      break;
    }
    P += 8 + Size + (Size & 1);
  }
  return Out;
}

inline double Rms(const std::vector<double>& X, size_t From, size_t To) {
  double S = 0;
  for (size_t I = From; I < To && I < X.size(); ++I) S += X[I] * X[I];
  return To > From ? std::sqrt(S / double(To - From)) : 0.0;
}

// Sign changes per second over the window, halved: the frequency of a sine.
inline double Frequency(const std::vector<double>& X, size_t From, size_t To, double Rate) {
  Integer N = 0;
  for (size_t I = From + 1; I < To && I < X.size(); ++I) N += (X[I - 1] < 0) != (X[I] < 0);
  return N / 2.0 / (double(To - From) / Rate);
}

}  // namespace convertfixture

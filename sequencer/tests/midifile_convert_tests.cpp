// An imported MIDI song put onto sampler cards: the rack gets one Sampler1
// card per track with events, the sampler the two banks (SoundFont presets
// in program order), and the song plays and exports through the cards; bad
// banks change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "foundation/app/vornaapp.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"
#include "sampler/model/sampler.h"
#include "sampler/soundfont/soundfontfile.h"
#include "sampler/voices/samplerinstr.h"
#include "sequencer/export/audioexport.h"
#include "sequencer/midifile/midiconvert.h"
#include "sequencer/tests/midiconvert_fixture.h"
#include "sequencer/tests/songtestutil.h"

namespace {

using namespace convertfixture;

class MidiConvert : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterSampler1Card();
    rack.Initialize();
    song.SetEngine(&engine);
    song.SetSynthMaster(&rack);
    song.SetSampler(&sampler);
    font = Write("tiny gm.sf2", GeneralMidiFont());
    std::string error;
    ASSERT_TRUE(song.ImportMidiFromMemory(Song(), "song.mid", &error)) << error;
    options.InstrBank = options.DrumBank = font;
  }
  std::string Write(const std::string& name, const std::vector<Byte>& bytes) {
    const std::string path = (home.Dir() / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
  std::vector<Byte> Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<Byte>(std::istreambuf_iterator<char>(f), {});
  }
  InstrSamplerCard1::TToneCellInstrument* SamplerCard(Integer id) {
    TToneCellSlot* s = rack.FindSlotByID(id);
    return s ? dynamic_cast<InstrSamplerCard1::TToneCellInstrument*>(CardOf(s->Card)) : nullptr;
  }

  TempHome home;
  Captured captured;
  RecordingEngine engine;
  TSampler sampler;
  TSequencer song;
  TSynth rack{nullptr, &song, &sampler};
  std::string font;
  TMidiConvertOptions options;
};

TEST_F(MidiConvert, TracksWithEventsGetSamplerCardsPlayingTheirPrograms) {
  std::string error;
  ASSERT_TRUE(ConvertMidiSongToSamplers(song, rack, sampler, options, &error)) << error;
  EXPECT_TRUE(captured.errors.empty());

  // Bank 0 holds the melodic presets the song plays by program, bank 1
  // the kits it plays in program order: the song plays no piano, so
  // neither the piano nor its sample comes in.
  ASSERT_NE(sampler.BankAt(0), nullptr);
  ASSERT_NE(sampler.BankAt(1), nullptr);
  EXPECT_EQ(sampler.InstrumentAt(0, 0), nullptr);
  EXPECT_EQ(sampler.GetInstrumentName(0, 5), "Bright");
  EXPECT_EQ(sampler.GetInstrumentName(1, 0), "Kit");
  EXPECT_EQ(sampler.GetInstrumentName(1, 1), "Kit2");
  std::vector<std::string> samples;
  for (const auto& s : sampler.BankAt(0)->Samples) samples.push_back(s->Name.Str());
  EXPECT_EQ(samples, (std::vector<std::string>{"High"}));
  // The kit's preset zones split its keys between two instruments.
  const TSamplerInstrument* kit = sampler.InstrumentAt(1, 0);
  ASSERT_NE(kit, nullptr);
  ASSERT_EQ(kit->Zones.size(), 2u);
  EXPECT_EQ(kit->Zones[0]->KeyMax, 37);
  EXPECT_EQ(kit->Zones[1]->KeyMin, 38);

  // Master and two cards; the empty track stays a MIDI track.
  ASSERT_EQ(song.Tracks()->Count(), 3);
  TSequencerTrack* lead = song.Tracks()->GetTrack(0);
  TSequencerTrack* drums = song.Tracks()->GetTrack(1);
  TSequencerTrack* empty = song.Tracks()->GetTrack(2);
  EXPECT_EQ(rack.CardCount(), 3);
  EXPECT_EQ(lead->TrackType(), ttSynth);
  EXPECT_EQ(drums->TrackType(), ttSynth);
  EXPECT_EQ(empty->TrackType(), ttMidi);
  auto* leadCard = SamplerCard(lead->Port());
  auto* drumCard = SamplerCard(drums->Port());
  ASSERT_NE(leadCard, nullptr);
  ASSERT_NE(drumCard, nullptr);
  EXPECT_NE(lead->Port(), drums->Port());
  EXPECT_EQ(lead->Card(), leadCard);
  EXPECT_EQ(leadCard->FLabel, "Lead");
  EXPECT_EQ(drumCard->FLabel, "Track-1");
  EXPECT_EQ(leadCard->FBank, 0);
  EXPECT_EQ(leadCard->FInstrument, 5);
  EXPECT_EQ(drumCard->FBank, 1);
  EXPECT_EQ(drumCard->FInstrument, 0);
  EXPECT_NE(leadCard->FindOutputLink(0, rack.MasterCard()->FCardID), nullptr);
  // The drum track's program changes stay in the percussion bank.
  std::vector<std::pair<Integer, Integer>> programs;
  for (Integer i = 0; i < drums->Events()->Count(); ++i)
    if (const TEventRecord* e = drums->Events()->Event(i); e->Kind == ekProgramChange) programs.push_back({e->Data1, e->Data2});
  EXPECT_EQ(programs, (std::vector<std::pair<Integer, Integer>>{{1, 1}, {1, 0}}));
  EXPECT_TRUE(song.Modified());
}

TEST_F(MidiConvert, TheConvertedSongExportsItsNotesAtTheirTimes) {
  std::string error;
  ASSERT_TRUE(ConvertMidiSongToSamplers(song, rack, sampler, options, &error)) << error;
  TExportRequest r;
  r.FileName = (home.Dir() / "converted.wav").string();
  r.Format = MakePCMExportFormat(2, 44100, 16);
  r.LastTick = kExportLastTick;
  ASSERT_TRUE(song.ExportToAudio(r, nullptr, &error)) << error;
  const std::vector<double> left = LeftChannel(Read(r.FileName));
  ASSERT_GT(left.size(), size_t(2.4 * 44100));
  auto at = [](double s) { return size_t(s * 44100); };
  for (const TSounding& s : ExpectedSound()) {
    EXPECT_GT(Rms(left, at(s.From), at(s.To)), 0.001) << s.From;
    EXPECT_NEAR(Frequency(left, at(s.From), at(s.To), 44100), s.Hz, s.Hz * 0.08) << s.From;
  }
  for (auto [from, to] : ExpectedSilence()) EXPECT_LT(Rms(left, at(from), at(to)), 1e-4) << from;
}

TEST_F(MidiConvert, OptionsDecideWhichTracksAndLinks) {
  options.IncludeBlank = true;
  options.Connect = false;
  options.DrumChannel = 1;  // the lead now counts as percussion
  options.SearchPatches = true;
  std::string error;
  ASSERT_TRUE(ConvertMidiSongToSamplers(song, rack, sampler, options, &error)) << error;
  EXPECT_EQ(rack.CardCount(), 4);
  TSequencerTrack* empty = song.Tracks()->GetTrack(2);
  ASSERT_EQ(empty->TrackType(), ttSynth);
  EXPECT_EQ(SamplerCard(empty->Port())->FLabel, "Empty");
  auto* lead = SamplerCard(song.Tracks()->GetTrack(0)->Port());
  EXPECT_EQ(lead->FBank, 1);
  EXPECT_EQ(lead->FInstrument, 0);
  auto* drums = SamplerCard(song.Tracks()->GetTrack(1)->Port());
  EXPECT_EQ(drums->FBank, 0);
  EXPECT_EQ(drums->FInstrument, 16);  // the first program change found
  EXPECT_EQ(drums->FindOutputLink(0, rack.MasterCard()->FCardID), nullptr);
  // The banks follow the options: the melodic programs now are the drum
  // track's (0, and 16, which the font lacks: an empty instrument), and the
  // lead's program 5 picks a kit the font lacks, so it plays the first.
  EXPECT_EQ(sampler.GetInstrumentName(0, 0), "Piano");
  ASSERT_NE(sampler.InstrumentAt(0, 16), nullptr);
  EXPECT_TRUE(sampler.InstrumentAt(0, 16)->Zones.empty());
  EXPECT_EQ(sampler.InstrumentAt(0, 5), nullptr);
  EXPECT_EQ(sampler.GetInstrumentName(1, 0), "Kit");
  EXPECT_EQ(sampler.InstrumentAt(1, 1), nullptr);

  // Kept as is: nothing happens.
  TMidiConvertOptions keep;
  keep.KeepMidi = true;
  keep.InstrBank = "/no/such.wbf";
  EXPECT_TRUE(ConvertMidiSongToSamplers(song, rack, sampler, keep, &error));
  EXPECT_EQ(rack.CardCount(), 4);
}

TEST_F(MidiConvert, BadBanksLeaveSongRackAndSamplerAsTheyWere) {
  ASSERT_TRUE(rack.AddCard(kSampler1LibraryName, 1, 1, 7, false));
  const Integer cards = rack.CardCount();
  ASSERT_TRUE(sampler.NewBank(3));
  const std::vector<Byte> whole = GeneralMidiFont();
  const std::string damaged = Write("damaged.sf2", std::vector<Byte>(whole.begin(), whole.begin() + 300));
  const std::string noKits = Write("garbage.wbf", {'n', 'o', 't', ' ', 'a', ' ', 'b', 'a', 'n', 'k'});
  // An empty message: the reader's own.
  struct Case {
    std::string instr, drums, message;
    bool exist;
  } cases[] = {
      {"", font, kInvalidInstrumentBankText, false},
      {(home.Dir() / "missing.sf2").string(), font, kInvalidInstrumentBankText, false},
      {font, (home.Dir() / "missing.wbf").string(), kInvalidPercussionBankText, false},
      {damaged, font, "", true},
      {font, noKits, kInvalidPercussionBankText, true},
  };
  for (const Case& c : cases) {
    options.InstrBank = c.instr;
    options.DrumBank = c.drums;
    std::string error;
    EXPECT_FALSE(ConvertMidiSongToSamplers(song, rack, sampler, options, &error)) << c.instr << " " << c.drums;
    if (c.message.empty()) EXPECT_FALSE(error.empty());
    else EXPECT_EQ(error, c.message);
    EXPECT_EQ(CheckMidiConvertOptions(options).empty(), c.exist);
    EXPECT_EQ(rack.CardCount(), cards) << c.instr;
    EXPECT_NE(rack.FindSlotByID(7), nullptr);
    EXPECT_NE(sampler.BankAt(3), nullptr);
    EXPECT_EQ(sampler.BankAt(0), nullptr);
    for (Integer i = 0; i < song.Tracks()->Count(); ++i) EXPECT_EQ(song.Tracks()->GetTrack(i)->TrackType(), ttMidi);
  }
}

// A sampler card whose making fails (its library cannot start it).
TToneCellHandle NoSampler1Card() { return nullptr; }

// A conversion that cannot make cards says why and leaves nothing silent:
// without a sampler card, or without a track to play, nothing changes.
TEST_F(MidiConvert, WhatCannotMakeCardsIsSaidAndChangesNothing) {
  ASSERT_TRUE(rack.AddCard(kSampler1LibraryName, 1, 1, 7, false));
  const Integer cards = rack.CardCount();
  ASSERT_TRUE(sampler.NewBank(3));
  struct Case {
    const char* what;
    bool noFactory, noEvents;
    const char* message;
  } cases[] = {
      {"no sampler card in the program", true, false, kConvertNoSamplerCardText},
      {"no track with events", false, true, kConvertNoTracksText},
  };
  for (const Case& c : cases) {
    TSequencer other;
    TSequencer& target = c.noEvents ? other : song;
    if (c.noEvents) {
      std::string error;
      ASSERT_TRUE(other.ImportMidiFromMemory(Song(), "song.mid", &error)) << error;
      for (Integer i = 0; i < other.Tracks()->Count(); ++i) other.Tracks()->GetTrack(i)->Events()->Clear();
    }
    if (c.noFactory) RegisterToneCellFactory("NewCardForSampler1", nullptr);
    std::string error;
    EXPECT_FALSE(ConvertMidiSongToSamplers(target, rack, sampler, options, &error)) << c.what;
    RegisterSampler1Card();
    EXPECT_EQ(error, c.message) << c.what;
    EXPECT_EQ(rack.CardCount(), cards) << c.what;
    EXPECT_NE(rack.FindSlotByID(7), nullptr) << c.what;
    EXPECT_NE(sampler.BankAt(3), nullptr) << c.what;
    for (Integer i = 0; i < target.Tracks()->Count(); ++i)
      EXPECT_EQ(target.Tracks()->GetTrack(i)->TrackType(), ttMidi) << c.what;
  }
}

// Tracks whose card could not be made are named, and stay MIDI tracks.
TEST_F(MidiConvert, TracksLeftWithoutACardAreNamed) {
  RegisterToneCellFactory("NewCardForSampler1", &NoSampler1Card);
  std::string error;
  const bool converted = ConvertMidiSongToSamplers(song, rack, sampler, options, &error);
  RegisterSampler1Card();
  ASSERT_TRUE(converted) << error;
  ASSERT_EQ(error.rfind(kConvertTracksWithoutCardText, 0), 0u) << error;
  int named = 0;
  for (Integer i = 0; i < song.Tracks()->Count(); ++i) {
    TSequencerTrack* t = song.Tracks()->GetTrack(i);
    EXPECT_EQ(t->TrackType(), ttMidi) << i;
    if (t->Events()->Count() == 0) continue;
    const bool blank = t->Name().find_first_not_of(' ') == std::string::npos;
    const std::string label = blank ? "Track-" + std::to_string(i) : t->Name();
    EXPECT_NE(error.find(label), std::string::npos) << label << " in " << error;
    ++named;
  }
  EXPECT_GE(named, 2);
  // No half-made card is left in the rack, beside the master.
  EXPECT_EQ(rack.CardCount(), 1);
}

TEST(MidiConvertGeneralMidi, TimGM6mbPresetsLandInProgramOrder) {
  const std::string path = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
  TempHome home;
  TConvertRig rig;
  auto& [sampler, song, rack] = rig;
  std::string error;
  ASSERT_TRUE(song.ImportMidiFromMemory(EveryProgramSong(), "song.mid", &error)) << error;
  TMidiConvertOptions o;
  o.InstrBank = o.DrumBank = path;
  ASSERT_TRUE(ConvertMidiSongToSamplers(song, rack, sampler, o, &error)) << error;
  // Program 48 layers six instruments: each zone of each lands in one.
  EXPECT_EQ(sampler.GetInstrumentName(0, 48), "Strings CLP");
  EXPECT_EQ(sampler.GetInstrumentName(0, 0).substr(0, 5), "Piano");
  EXPECT_EQ(sampler.GetInstrumentName(1, 0), "Standard");
  for (Integer p = 0; p < 128; ++p) {
    const TSamplerInstrument* i = sampler.InstrumentAt(0, p);
    ASSERT_NE(i, nullptr) << p;
    EXPECT_FALSE(i->Zones.empty()) << p;
  }
}

// A General MIDI file's channel volume (7) and expression (11) act as a
// SoundFont player applies them, each (value / 127) squared, together as
// their product; the card's Volume is unity at 64. The card starts at
// the defaults' product (volume 100, expression 127) and at FluidSynth's
// master gain on the rack's scale.
TEST(MidiConvertLevels, VolumeAndExpressionBecomeTheCardsVolume) {
  TempHome home;
  TConvertRig rig;
  auto& [sampler, song, rack] = rig;
  smf::Track conductor, lead;
  conductor.Tempo(0, 500000).End();
  const struct {
    Byte Controller, Value;
    Integer Volume, Expression;  // in force after it
  } steps[] = {{11, 64, 100, 64}, {7, 127, 127, 64}, {11, 127, 127, 127}, {7, 0, 0, 127}, {7, 80, 80, 127}};
  lead.Text(0, 3, "Lead").Ev(0, {0xC0, 0}).Ev(0, {0x90, 60, 100});
  for (const auto& st : steps) lead.Ev(10, {0xB0, st.Controller, st.Value});
  lead.Ev(10, {0x80, 60, 0}).End();
  std::string error;
  ASSERT_TRUE(song.ImportMidiFromMemory(smf::File(1, 96, {conductor, lead}), "levels.mid", &error)) << error;
  const std::string font = (home.Dir() / "gm.sf2").string();
  {
    const std::vector<Byte> bytes = GeneralMidiFont();
    std::ofstream(font, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  TMidiConvertOptions o;
  o.InstrBank = o.DrumBank = font;
  ASSERT_TRUE(ConvertMidiSongToSamplers(song, rack, sampler, o, &error)) << error;
  auto cardVolume = [](double volume, double expression) {
    return Integer(std::lround(64.0 * std::pow(volume / 127.0, 2) * std::pow(expression / 127.0, 2)));
  };
  TSequencerTrack* t = song.Tracks()->GetTrack(0);
  std::vector<Integer> got, want;
  for (Integer i = 0; i < t->Events()->Count(); ++i)
    if (const TEventRecord* e = t->Events()->Event(i); e->Kind == ekController) {
      EXPECT_EQ(e->Data1, 7);
      got.push_back(e->Data2);
    }
  for (const auto& st : steps) want.push_back(cardVolume(st.Volume, st.Expression));
  EXPECT_EQ(got, want);
  TToneCellSlot* slot = rack.FindSlotByID(t->Port());
  ASSERT_NE(slot, nullptr);
  TToneCell* card = CardOf(slot->Card);
  EXPECT_EQ(card->FControllers[0].Value, cardVolume(100, 127));
  EXPECT_EQ(card->FControllers[InstrSamplerCard1::kParamGain].Value, 160);
}

// Debian's default General MIDI font. Its presets rebuilt as instruments
// take 139,960 generators, past the 16-bit indexes of the file format.
const char* const kFluidR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

class FluidR3Convert : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kFluidR3)) GTEST_SKIP() << "fluid-soundfont-gm is not installed";
    std::string error;
    ASSERT_TRUE(song.ImportMidiFromMemory(EveryProgramSong(), "song.mid", &error)) << error;
    TMidiConvertOptions o;
    o.InstrBank = o.DrumBank = kFluidR3;
    ASSERT_TRUE(ConvertMidiSongToSamplers(song, rack, sampler, o, &error)) << error;
    ASSERT_TRUE(font.LoadFromFile(kFluidR3, false)) << font.ErrorText();
  }
  // The font's own presets of a bank, by program.
  std::map<Integer, Integer> PresetsOfBank(Word bank) const {
    std::map<Integer, Integer> m;
    for (size_t p = 0; p + 1 < font.Presets.size(); ++p)
      if (font.Presets[p].Bank == bank) m.emplace(font.Presets[p].Preset, Integer(p));
    return m;
  }

  TempHome home;
  TConvertRig rig;
  TSampler& sampler = rig.sampler;
  TSequencer& song = rig.song;
  TSynth& rack = rig.rack;
  TSoundFontFile font;
};

TEST_F(FluidR3Convert, EveryProgramBecomesItsInstrumentAndKitsComeInProgramOrder) {
  const auto melodic = PresetsOfBank(0);
  ASSERT_EQ(melodic.size(), 128u);
  for (const auto& [program, preset] : melodic) {
    const TSamplerInstrument* i = sampler.InstrumentAt(0, program);
    ASSERT_NE(i, nullptr) << program;
    EXPECT_EQ(i->Name.Str(), TSoundFontFile::NameOf(font.Presets[size_t(preset)].Name).substr(0, 47)) << program;
    EXPECT_FALSE(i->Zones.empty()) << program;
  }
  const auto kits = PresetsOfBank(128);
  ASSERT_GT(kits.size(), 1u);
  Integer k = 0;
  for (const auto& [program, preset] : kits) {  // a map walks them in program order
    const TSamplerInstrument* i = sampler.InstrumentAt(1, k++);
    ASSERT_NE(i, nullptr) << program;
    EXPECT_EQ(i->Name.Str(), TSoundFontFile::NameOf(font.Presets[size_t(preset)].Name)) << program;
  }
}

// The zones of a preset that sound a key at a velocity, walked from the
// font's own arrays: a preset zone's instrument's zones (the global zone
// aside) whose key and velocity ranges, and the preset zone's, hold them.
Integer FontZonesSounding(const TSoundFontFile& f, Integer preset, Integer key, Integer velocity) {
  auto in = [&](const std::vector<TsfGenerator>& gens, Cardinal g0, Cardinal g1, Word oper, Integer v) {
    for (Cardinal g = g0; g < g1; ++g)
      if (gens[g].Oper == oper) {
        const Word a = Word(gens[g].Amount);
        return v >= (a & 0xFF) && v <= (a >> 8);
      }
    return true;
  };
  auto has = [&](const std::vector<TsfGenerator>& gens, Cardinal g0, Cardinal g1, Word oper, Word* amount) {
    for (Cardinal g = g0; g < g1; ++g)
      if (gens[g].Oper == oper) return *amount = Word(gens[g].Amount), true;
    return false;
  };
  Integer n = 0;
  for (Cardinal pb = f.Presets[size_t(preset)].BagIndex; pb < f.Presets[size_t(preset) + 1].BagIndex; ++pb) {
    const Cardinal p0 = f.PresetBags[pb].GenIndex, p1 = f.PresetBags[pb + 1].GenIndex;
    Word inst = 0;
    if (!has(f.PresetGenerators, p0, p1, 41, &inst)) continue;
    if (!in(f.PresetGenerators, p0, p1, 43, key) || !in(f.PresetGenerators, p0, p1, 44, velocity)) continue;
    for (Cardinal ib = f.Instruments[inst].BagIndex; ib < f.Instruments[inst + 1u].BagIndex; ++ib) {
      const Cardinal i0 = f.InstrumentBags[ib].GenIndex, i1 = f.InstrumentBags[ib + 1].GenIndex;
      Word sample = 0;
      if (!has(f.InstrumentGenerators, i0, i1, 53, &sample)) continue;
      n += in(f.InstrumentGenerators, i0, i1, 43, key) && in(f.InstrumentGenerators, i0, i1, 44, velocity);
    }
  }
  return n;
}

// A piano note sounds its velocity layer only, and louder layers sound
// louder.
TEST_F(FluidR3Convert, APianoNoteSoundsTheZonesOfItsVelocityLayerOnly) {
  const Integer piano = PresetsOfBank(0).at(0);
  const TSamplerInstrument* instrument = sampler.InstrumentAt(0, 0);
  ASSERT_NE(instrument, nullptr);
  std::vector<double> levels;
  for (Integer velocity : {20, 60, 90, 127}) {
    const Integer expected = FontZonesSounding(font, piano, 60, velocity);
    ASSERT_GT(expected, 0) << velocity;
    TDSPSamplerInstr e;
    e.SetSampler(&sampler);
    e.SetSampleRate(44100, 1);
    e.Reserve(MaxZonesOnOneKey(*instrument), ZoneNeeds(*instrument));
    e.RequestSelect(0, 0);
    e.SetKey(60);
    e.SetPitch(60);
    e.FVelocity = velocity / 127.0f;
    e.FGain = e.FVelocity;
    e.ResetTime();
    e.StopNote();
    double energy = 0;
    for (Integer b = 0; b < 200; ++b) {
      TAppLockGuard guard;
      e.Render();
      if (b == 0) EXPECT_EQ(e.FBound, expected) << "velocity " << velocity;
      for (Integer k = 0; k < 2 * e.FBlockSize; ++k) energy += double(e.OutputBlock()[k]) * e.OutputBlock()[k];
    }
    levels.push_back(energy);
  }
  EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end())) << levels[0] << " " << levels[3];
  // With every layer at once the loudest note would be a sum of 18 streams.
  EXPECT_LT(MaxZonesOnOneKey(*instrument), 8);
}

// A preset's generators add to its instruments': FluidR3's piano preset
// attenuates all its layers by 140 cB (counted at 0.4, as players do) and
// gives each velocity layer a release of its own over the instrument's
// 0 timecents.
TEST_F(FluidR3Convert, PresetGeneratorsAddToTheirInstruments) {
  const TSamplerInstrument* piano = sampler.InstrumentAt(0, 0);
  ASSERT_NE(piano, nullptr);
  const TSamplerZone* loudest = nullptr;
  const TSamplerZone* softest = nullptr;
  for (const auto& z : piano->Zones) {
    if (z->OwnVelRange && z->VelMax == 127 && ZoneSounds(*z, 60, 127)) loudest = z.get();
    if (z->OwnVelRange && z->VelMin == 0 && ZoneSounds(*z, 60, 1)) softest = z.get();
  }
  ASSERT_NE(loudest, nullptr);
  ASSERT_NE(softest, nullptr);
  EXPECT_NEAR(loudest->Volume, std::pow(10.0, -0.4 * 140 / 200.0), 1e-3);
  EXPECT_EQ(loudest->Env1Release, std::lround(1000 * std::pow(2.0, 316 / 1200.0)));
  EXPECT_EQ(softest->Env1Release, std::lround(1000 * std::pow(2.0, -1586 / 1200.0)));
}

}  // namespace

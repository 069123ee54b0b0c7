// An imported MIDI song put onto sampler cards: the rack gets one Sampler1
// card per track with events, the sampler the two banks (SoundFont presets
// in program order), and the song plays and exports through the cards; bad
// banks change nothing.
#include <gtest/gtest.h>

#include <fstream>

#include "instruments/sampler1/instrsamplercard1.h"
#include "rack/rack/synth.h"
#include "sampler/model/sampler.h"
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

  // Bank 0 holds the melodic presets by program, bank 1 the kits in
  // program order.
  ASSERT_NE(sampler.BankAt(0), nullptr);
  ASSERT_NE(sampler.BankAt(1), nullptr);
  EXPECT_EQ(sampler.GetInstrumentName(0, 0), "Piano");
  EXPECT_EQ(sampler.GetInstrumentName(0, 5), "Bright");
  EXPECT_EQ(sampler.GetInstrumentName(1, 0), "Kit");
  EXPECT_EQ(sampler.GetInstrumentName(1, 1), "Kit2");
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

TEST(MidiConvertGeneralMidi, TimGM6mbPresetsLandInProgramOrder) {
  const std::string path = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
  TempHome home;
  RegisterSampler1Card();
  TSampler sampler;
  TSequencer song;
  TSynth rack(nullptr, &song, &sampler);
  rack.Initialize();
  song.SetSynthMaster(&rack);
  std::string error;
  ASSERT_TRUE(song.ImportMidiFromMemory(Song(), "song.mid", &error)) << error;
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

}  // namespace

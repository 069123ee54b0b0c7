// The project file: its encodings against byte fixtures, a full round trip,
// damaged files that must change nothing, and a save killed half-way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include <chrono>
#include <random>
#include <fstream>
#include <thread>

#include "foundation/base/qnzlib.h"
#include "sampler/model/sampler.h"
#include "sequencer/project/projectfile.h"
#include "sequencer/project/soundfonts.h"
#include "sequencer/tests/songtestutil.h"

namespace {

// The bytes WritePackedInt produces for one value, from a fresh stream, so they hold that value
// alone.
std::vector<Byte> Packed(Integer v) {
  TMemoryStream m;
  EXPECT_TRUE(WritePackedInt(m, v));
  return m.Data();
}

// A packed integer is a size byte of 0, 1, 2 or 4 and then that many bytes, low byte first, in the
// smallest signed form that fits. 127 fits one signed byte and 128 does not, hence 02 80 00;
// -40000 is FFFF63C0 in hex and becomes 04 C0 63 FF FF.
TEST(ProjectFile, PackedIntegersMatchTheirBytes) {
  struct Case {
    Integer value;
    std::vector<Byte> bytes;
  } cases[] = {
      {0, {0x00}},
      {127, {0x01, 0x7F}},
      {-128, {0x01, 0x80}},
      {128, {0x02, 0x80, 0x00}},
      {-129, {0x02, 0x7F, 0xFF}},
      {32767, {0x02, 0xFF, 0x7F}},
      {32768, {0x04, 0x00, 0x80, 0x00, 0x00}},
      {-40000, {0x04, 0xC0, 0x63, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Packed(c.value), c.bytes) << c.value;
    TMemoryStream m(c.bytes);
    // Starts at a value no case uses, so the case of 0, which has no bytes after its size, must
    // really assign 0 to pass.
    Integer back = 99;
    ASSERT_TRUE(ReadPackedInt(m, back));
    EXPECT_EQ(back, c.value);
  }
  // An unknown size byte reads nothing further and leaves the value.
  TMemoryStream odd(std::vector<Byte>{0x03, 0x11});
  Integer v = 5;
  // The call still reports success here, and the position shows that only the size byte was
  // consumed.
  EXPECT_TRUE(ReadPackedInt(odd, v));
  EXPECT_EQ(v, 5);
  EXPECT_EQ(odd.Position(), 1);
}

// An event is written as packed integers in the order kind, time, two data values, duration,
// channel, audio key and data count, followed by the raw data bytes. In the fixture, time 480 is
// 01E0 in hex, so it appears as 02 E0 01, and the zero duration is a single 00.
TEST(ProjectFile, PackedEventsAndTheirRangeChecks) {
  TEventRecord e;
  e.Kind = ekNoteOn, e.Time = 480, e.Data1 = 60, e.Data2 = 100, e.Duration = 0, e.Channel = 1, e.AudioKey = 0;
  TMemoryStream m;
  ASSERT_TRUE(WritePackedEvent(m, e));
  // 144 needs two bytes (above 127); no data bytes: a count of 0 and nothing after.
  EXPECT_EQ(m.Data(), (std::vector<Byte>{0x02, 0x90, 0x00, 0x02, 0xE0, 0x01, 0x01, 0x3C, 0x01, 0x64, 0x00, 0x01,
                                         0x01, 0x00, 0x00}));
  e.Data = {'a', 'b', 'c'};
  TMemoryStream m2;
  ASSERT_TRUE(WritePackedEvent(m2, e));
  // Writing left the position at the end of the stream; reading has to start over from the front.
  m2.SetPosition(0);
  TEventRecord back;
  std::string why;
  ASSERT_TRUE(ReadPackedEvent(m2, back, why));
  EXPECT_EQ(back.Data, e.Data);
  EXPECT_EQ(back.Time, 480);

  // Each row is valid up to one field. A 00 stands for a whole zero field, so the channel row has
  // five of them before 04 00 00 01 00, which is 65536, and the data count row has seven before 02
  // 10 27, which is 10000.
  struct Bad {
    std::vector<Byte> bytes;
  } bad[] = {
      {{0x02, 0x00, 0x01}},                                                  // kind 256
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},  // channel 65536
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x10, 0x27}},        // 10000 data bytes, none there
      {{0x00, 0x00}},                                                        // cut short
  };
  for (const Bad& b : bad) {
    TMemoryStream s(b.bytes);
    TEventRecord r;
    EXPECT_FALSE(ReadPackedEvent(s, r, why));
    EXPECT_FALSE(why.empty());
  }
}

// A rack that hands out a fixed configuration and keeps the one applied.
struct ConfigRack : FakeRack {
  TSynthConfig given, applied;
  // Tells a configuration that was applied but empty from one that was never applied.
  bool appliedOnce = false;
  TSynthConfig BuildConfig() override { return given; }
  bool ApplyConfig(const TSynthConfig& c) override {
    applied = c;
    appliedOnce = true;
    return true;
  }
};

// A song wired to a rack and a sampler, with the project clock fixed. Fill gives it content, and
// Bytes reads back what a save wrote; the tests compare whole files or loaded songs against it.
class ProjectFileSong : public ::testing::Test {
 protected:
  void SetUp() override {
    // The header stores the time of saving. With a real clock two saves of the same song would
    // differ, and the byte-for-byte comparisons below could not hold.
    SetProjectClock([] { return 46000.25; });
    rack.given.resize(1);
    rack.given[0].Label = "Lead";
    rack.given[0].CardID = 2;
    rack.given[0].LibraryName = "MASTER.DLL";
    rack.given[0].Values = {1, 2, 3};
    rack.given[0].Top = 10, rack.given[0].Left = 20;
    song.SetSynthMaster(&rack);
    song.SetSampler(&sampler);
  }
  // The clock is set outside the song, so it must be put back or it would stay fixed for later
  // tests.
  void TearDown() override { SetProjectClock(nullptr); }

  // Gives the project's sections values that differ from one another and mostly from their
  // defaults, so a field that is dropped or swapped with its neighbour shows up. Later tests rely
  // on its exact content: two tracks numbered 1 and 7, twelve events on the first, two tempo
  // events and two SoundFont banks.
  void Fill() {
    song.SetLoopStart(240), song.SetLoopEnd(1919), song.SetLoopOn(true);
    song.SetSelTop(2), song.SetSelBottom(3), song.SetLeftBar(1), song.SetRightBar(4);
    song.SetTempoPercentage(90);
    song.SetVelocityScale(80);
    song.SetGlobalTranspose(-3);
    song.SetDrumsExempt(1);
    song.SongInfo()[0] = "Title";
    song.SongInfo()[1] = "1.0";
    song.SongData() = {'x', 'y'};
    song.ProjSettings().ThruMode = 2;
    song.ProjSettings().SyncOutPort = 3;
    song.TempoList()->Event(0)->Data1 = 12000;
    song.AddTempoEvent(960, 9000);
    // The first tempo event was changed in place through its pointer, so the tempo map is worked
    // out again after both edits.
    song.RecalcTempoMap();
    TMeterKeyRecord mk;
    mk.Bar = 3, mk.BeatsPerBar = 3, mk.BeatUnit = 8, mk.Key = 2;
    song.MeterKeys()->AddRecord(mk);
    // Only bar 3 was added. This supplies the record for the first bar, and the sort then puts bar
    // 3 at index 1, where the round trip looks for it.
    song.MeterKeys()->EnsureFirstBar();
    song.MeterKeys()->SortByBar();
    AddMarkerRecord(480, "Chorus", song.Markers())->Reserved[0] = 7;
    TSysXBank b;
    b.Name = "Reset", b.Number = 4, b.Flag = 1, b.Port = 2, b.Data = {char(0xF0), 0x7E, char(0xF7)};
    song.SysXBanks()->AddBank(b);
    TWaveFormat f;
    MakePCMFormat(1, 44100, 16, f);
    const std::string wav = (home.Dir() / "take.wav").string();
    {
      std::ofstream out(wav, std::ios::binary);
      WriteWaveHeader(out, f, 200);
      out.write(std::string(200, '\0').data(), 200);
    }
    song.AudioFiles()->AppendEntry()->Key = 5;
    song.AudioFiles()->GetItem(0)->StoreFileNameOnly(wav);
    song.AudioFiles()->GetItem(0)->Caption = "Take";
    TSequencerTrack* t = song.Tracks()->AddTrack(1);
    t->SetName("Piano");
    t->SetChannel(2), t->SetPort(3), t->SetBank(1), t->SetPatch(5), t->SetVolume(90), t->SetPan(30);
    t->SetTransPose(-2), t->SetTimeAdd(7), t->SetVelAdd(4), t->SetMute(1), t->SetDrumTrack(1);
    t->SetInPort(2), t->SetInOn(1), t->SetInChannel(3);
    t->ReservedBytes[10] = 9;
    const Byte kinds[] = {ekNoteOn, ekNoteOff, ekController, ekProgramChange, ekPitchBend, ekRPN, ekNRPN,
                          ekKeyAftertouch, ekChannelAftertouch, ekSysEx, ekText, ekTempo};
    Integer time = 0;
    for (Byte k : kinds) {
      TEventRecord* e = MakeEvent(time, k, 40000 + time, -70000 - time, 130);
      // The values are chosen for their packed width: 40000 and -70000 lie outside 16 bits and
      // take four bytes, the duration of 130 takes two, and the first event's time of 0 takes none
      // beyond its size byte.
      e->Channel = 2;
      e->AudioKey = time;
      // Only the text event carries data bytes, so both an empty and a filled data block are
      // written.
      if (k == ekText) e->Data = {'h', 'i'};
      t->Events()->Add(e);
      time += 100;
    }
    // Number 7 sits at index 1, so a mix-up of track numbers and list positions cannot pass:
    // FindTrack(7) and GetTrack(1) must give the same track.
    TSequencerTrack* s = song.Tracks()->AddTrack(7);
    s->SetTrackType(ttSynth);
    s->Events()->Add(MakeEvent(0, ekNoteOn, 48, 90, 60));
    // The slot is marked used and given a path by hand, without writing a bank there. The round
    // trip expects the slot and its path back all the same.
    sampler.AllocateBank(5);
    sampler.FSlots[5].Used = 1;
    sampler.BankAt(5)->Path = "/banks/strings.wbf";
    auto sf = std::make_unique<TSoundFontBank>();
    sf->SlotNumber = 3, sf->FilePath = "/sf/a.sf2", sf->BankName = "A", sf->FileSize = 1234, sf->Reserved[0] = 1;
    song.SoundFonts()->SetBank(std::move(sf));
    // The pointer was moved into the list above, so it needs a new object before it is filled
    // again. Slots 3 and 200 leave a wide gap, which shows that banks are stored by slot number
    // and not by position.
    sf = std::make_unique<TSoundFontBank>();
    sf->SlotNumber = 200, sf->FilePath = "/sf/b.sf2", sf->BankName = "B", sf->FileSize = 99;
    song.SoundFonts()->SetBank(std::move(sf));
  }

  // Reads a whole file. One that cannot be opened gives an empty vector, so the size checks and
  // comparisons that follow fail on it.
  std::vector<Byte> Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<Byte>(std::istreambuf_iterator<char>(f), {});
  }

  // The song is given pointers to the rack and the sampler. Members are destroyed in reverse
  // order, so both must stay declared before the song to outlive it.
  TempHome home;
  ConfigRack rack;
  TSampler sampler;
  TSequencer song;
};

// The head is 17 bytes: eight of signature, four of version text, a byte of 1 and the packed size
// as a 32-bit number at offset 13. The zlib stream follows, and the unpacked body opens with its
// own header, checked here at fixed offsets.
TEST_F(ProjectFileSong, TheHeadAndHeaderMatchTheirLayout) {
  song.NewSong();
  EXPECT_TRUE(song.Untitled());
  EXPECT_EQ(song.TempoList()->Event(0)->Data1, 10000);
  const std::string path = (home.Dir() / "head.cmc").string();
  std::string error;
  ASSERT_TRUE(song.SaveToFile(path, true, &error)) << error;
  std::vector<Byte> file = Bytes(path);
  ASSERT_GT(file.size(), kProjectHeadSize);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 12), "QVKQSONG1.51");
  EXPECT_EQ(file[12], 1);
  // The stored size counts the packed stream alone. For a file of 1017 bytes it would be 1000.
  EXPECT_EQ(GetLE32(file.data() + 13), file.size() - kProjectHeadSize);
  EXPECT_EQ(file[17], 0x78);  // a zlib stream
  EXPECT_EQ(file[18], 0xDA);  // at level 9
  std::vector<Byte> body;
  ASSERT_TRUE(DecompressBody(file.data() + 17, file.size() - 17, body));
  ASSERT_GE(body.size(), kProjectHeaderSize);
  // The header's signature has a length byte of 8 before its characters; the resolution of 120
  // ticks a beat lies at offset 10 as a 16-bit number, low byte first.
  const Byte want[] = {8, 'Q', 'V', 'K', 'Q', 'S', 'O', 'N', 'G', 0, 120, 0};
  EXPECT_TRUE(std::equal(std::begin(want), std::end(want), body.begin()));
  // Four beats of 120 ticks make 480, so the locator of a new song is at 479, the last tick of the
  // first bar.
  EXPECT_EQ(GetLE32(body.data() + 16), Cardinal(4 * 120 - 1));  // right locator
  EXPECT_EQ(std::string(body.begin() + 56, body.begin() + 60), "1.51");
  EXPECT_EQ(GetLE16(body.data() + 60), 100);
  EXPECT_EQ(GetLE16(body.data() + 68), 100);
  Double saved;
  // The bytes are copied out because a vector of bytes cannot be read as a Double in place without
  // breaking the aliasing rules.
  std::memcpy(&saved, body.data() + 48, 8);
  EXPECT_DOUBLE_EQ(saved, 46000.25);
  // The rest of the header must be zeros and not leftover memory, or equal songs would give
  // different files.
  for (size_t i = 70; i < kProjectHeaderSize; ++i) EXPECT_EQ(body[i], 0) << i;
}

// Loads the saved song into a second set of song, rack and sampler, so no value can match merely
// because the objects are shared. The fields are compared one by one to name what went wrong; the
// second save then catches whatever the list of fields leaves out.
TEST_F(ProjectFileSong, ASongRoundTripsFieldByFieldAndSavesTheSameBytesAgain) {
  Fill();
  const std::string first = (home.Dir() / "song.cmc").string();
  std::string error;
  ASSERT_TRUE(song.SaveToFile(first, true, &error)) << error;

  ConfigRack rack2;
  TSampler sampler2;
  TSequencer back;
  back.SetSynthMaster(&rack2);
  back.SetSampler(&sampler2);
  ASSERT_TRUE(back.LoadFromFile(first, &error)) << error;
  back.SongLoaded();

  EXPECT_EQ(back.LoopStart(), 240);
  EXPECT_EQ(back.LoopEnd(), 1919);
  EXPECT_TRUE(back.LoopOn());
  EXPECT_EQ(back.SelTop(), 2);
  EXPECT_EQ(back.SelBottom(), 3);
  EXPECT_EQ(back.LeftBar(), 1);
  EXPECT_EQ(back.RightBar(), 4);
  EXPECT_EQ(back.TempoPercentage(), 90);
  EXPECT_EQ(back.VelocityScale(), 80);
  EXPECT_EQ(back.GlobalTranspose(), -3);
  EXPECT_EQ(back.DrumsExempt(), 1);
  EXPECT_EQ(back.SongInfo(), song.SongInfo());
  EXPECT_EQ(back.SongData(), song.SongData());
  EXPECT_EQ(back.ProjSettings().ThruMode, 2);
  EXPECT_EQ(back.ProjSettings().SyncOutPort, 3);
  ASSERT_EQ(back.TempoList()->Count(), 2);
  EXPECT_EQ(back.TempoList()->Event(1)->Time, 960);
  EXPECT_EQ(back.TempoList()->Event(1)->Data1, 9000);
  // The added bar 3 and the first bar's record from EnsureFirstBar.
  ASSERT_EQ(back.MeterKeys()->Count(), 2);
  EXPECT_EQ(back.MeterKeys()->GetRecord(1)->Bar, 3);
  EXPECT_EQ(back.MeterKeys()->GetRecord(1)->BeatUnit, 8);
  ASSERT_EQ(back.Markers()->Count(), 1);
  EXPECT_EQ(back.Markers()->GetMarker(0)->Name, "Chorus");
  EXPECT_EQ(back.Markers()->GetMarker(0)->Reserved[0], 7);
  ASSERT_EQ(back.SysXBanks()->Count(), 1);
  EXPECT_EQ(back.SysXBanks()->GetBank(0)->Data, song.SysXBanks()->GetBank(0)->Data);
  EXPECT_EQ(back.SysXBanks()->GetBank(0)->Port, 2);
  ASSERT_EQ(back.AudioFiles()->Count(), 1);
  EXPECT_EQ(back.AudioFiles()->GetItem(0)->Key, 5);
  EXPECT_EQ(back.AudioFiles()->GetItem(0)->Caption, "Take");
  ASSERT_EQ(back.Tracks()->Count(), 2);
  const TSequencerTrack* a = song.Tracks()->GetTrack(0);
  const TSequencerTrack* b = back.Tracks()->GetTrack(0);
  EXPECT_EQ(b->Name(), "Piano");
  EXPECT_EQ(b->Channel(), 2);
  EXPECT_EQ(b->Port(), 3);
  EXPECT_EQ(b->Bank(), 1);
  EXPECT_EQ(b->Patch(), 5);
  EXPECT_EQ(b->Volume(), 90);
  EXPECT_EQ(b->Pan(), 30);
  EXPECT_EQ(b->TransPose(), -2);
  EXPECT_EQ(b->TimeAdd(), 7);
  EXPECT_EQ(b->VelAdd(), 4);
  EXPECT_EQ(b->Mute(), 1);
  EXPECT_EQ(b->DrumTrack(), 1);
  EXPECT_EQ(b->InPort(), 2);
  EXPECT_EQ(b->InOn(), 1);
  EXPECT_EQ(b->InChannel(), 3);
  // Fill set only byte 10, so comparing the whole array also shows that the other reserved bytes
  // keep their place and value.
  EXPECT_EQ(b->ReservedBytes, a->ReservedBytes);
  ASSERT_EQ(b->Events()->Count(), a->Events()->Count());
  for (Integer i = 0; i < a->Events()->Count(); ++i) {
    const TEventRecord* x = a->Events()->Event(i);
    const TEventRecord* y = b->Events()->Event(i);
    EXPECT_EQ(y->Kind, x->Kind);
    EXPECT_EQ(y->Time, x->Time);
    EXPECT_EQ(y->Data1, x->Data1);
    EXPECT_EQ(y->Data2, x->Data2);
    EXPECT_EQ(y->Duration, x->Duration);
    EXPECT_EQ(y->Channel, x->Channel);
    EXPECT_EQ(y->AudioKey, x->AudioKey);
    EXPECT_EQ(y->Data, x->Data);
  }
  EXPECT_EQ(back.Tracks()->GetTrack(1)->TrackType(), ttSynth);
  ASSERT_TRUE(rack2.appliedOnce);
  ASSERT_EQ(rack2.applied.size(), 1u);
  EXPECT_EQ(rack2.applied[0].Label, "Lead");
  EXPECT_EQ(rack2.applied[0].Values, (std::vector<Integer>{1, 2, 3}));
  ASSERT_NE(sampler2.BankAt(5), nullptr);
  EXPECT_EQ(sampler2.BankAt(5)->Path, "/banks/strings.wbf");
  ASSERT_EQ(back.SoundFonts()->BankCount(), 2);
  EXPECT_EQ(back.SoundFonts()->GetBank(3)->FilePath, "/sf/a.sf2");
  EXPECT_EQ(back.SoundFonts()->GetBank(3)->FileSize, 1234);
  EXPECT_EQ(back.SoundFonts()->GetBank(3)->Reserved[0], 1);
  EXPECT_EQ(back.SoundFonts()->GetBank(200)->BankName, "B");

  // BuildConfig returns what is in given, so the loaded configuration has to be handed over before
  // the song can save it again.
  rack2.given = rack2.applied;
  const std::string second = (home.Dir() / "again.cmc").string();
  ASSERT_TRUE(back.SaveToFile(second, false, &error)) << error;
  // The packed files can be compared directly: the body is the same, the clock is fixed and zlib
  // gives the same output for the same input and level.
  EXPECT_EQ(Bytes(second), Bytes(first));
}

// Another version's additions (a track's extension block, a card's, bytes
// after the last section) come back byte for byte from a load and a save.
TEST_F(ProjectFileSong, WhatThisProgramCannotUseIsWrittenBackByteForByte) {
  Fill();
  // The zero in the middle would cut the block short if it were handled as text; it has to be
  // carried by its length.
  song.Tracks()->FindTrack(1)->ExtensionBytes = {5, 6, 0, 7};
  rack.given[0].Extension = {1, 2};
  const std::string first = (home.Dir() / "first.cmc").string();
  std::string error;
  ASSERT_TRUE(song.SaveToFile(first, false, &error)) << error;
  const std::vector<Byte> file = Bytes(first);
  std::vector<Byte> body;
  ASSERT_TRUE(DecompressBody(file.data() + kProjectHeadSize, file.size() - kProjectHeadSize, body));
  const std::vector<Byte> trailing = {0xAB, 0xCD, 0, 0xEF};
  // The extra bytes go into the unpacked body, which is then packed again under a new head. The
  // packed size in that head must be that of the new stream, so the old head cannot be reused.
  body.insert(body.end(), trailing.begin(), trailing.end());
  std::vector<Byte> packed;
  ASSERT_TRUE(CompressBody(body, packed));
  TMemoryStream later;
  StreamWriteSignature(later, kSignatureSong);
  StreamWriteVersion(later);
  StreamWriteByte(later, 1);
  StreamWriteInteger(later, Integer(packed.size()));
  StreamWriteBytes(later, packed.data(), packed.size());
  const std::string withTrailing = (home.Dir() / "later.cmc").string();
  ASSERT_TRUE(later.SaveToFile(withTrailing));

  ConfigRack rack2;
  TSampler sampler2;
  TSequencer back;
  back.SetSynthMaster(&rack2);
  back.SetSampler(&sampler2);
  ASSERT_TRUE(back.LoadFromFile(withTrailing, &error)) << error;
  EXPECT_EQ(back.Tracks()->FindTrack(1)->ExtensionBytes, (std::vector<Byte>{5, 6, 0, 7}));
  // Track 7 was saved without a block, so it must not pick up the one belonging to track 1.
  EXPECT_TRUE(back.Tracks()->FindTrack(7)->ExtensionBytes.empty());
  ASSERT_EQ(rack2.applied.size(), 1u);
  EXPECT_EQ(rack2.applied[0].Extension, (std::vector<Byte>{1, 2}));
  EXPECT_EQ(back.TrailingBytes(), trailing);
  rack2.given = rack2.applied;
  const std::string second = (home.Dir() / "second.cmc").string();
  ASSERT_TRUE(back.SaveToFile(second, false, &error)) << error;
  const std::vector<Byte> again = Bytes(second);
  std::vector<Byte> body2;
  ASSERT_TRUE(DecompressBody(again.data() + kProjectHeadSize, again.size() - kProjectHeadSize, body2));
  // Compares the unpacked bodies in full, so the extension blocks and the trailing bytes must
  // return to the very places they came from.
  EXPECT_EQ(body2, body);
  // A new song has none of them.
  back.ClearSong();
  EXPECT_TRUE(back.TrailingBytes().empty());
}

// Older builds let a card's port number be any 32-bit value; links and
// tracks kept its low 16 bits. Loaded, such a card gets the lowest free ID
// and its synth tracks follow it there, as its links do.
TEST_F(ProjectFileSong, SynthTracksFollowACardGivenANewIDOnLoad) {
  rack.given.resize(3);
  rack.given[1] = rack.given[0];
  // 70000 - 65536 = 4464, the low 16 bits that the next card stores as its own ID.
  rack.given[1].CardID = 70000;  // stored whole, cut to 4464 in links and tracks
  rack.given[2] = rack.given[0];
  rack.given[2].CardID = 4464;   // a record storing that number itself keeps it
  struct TCase {
    Integer Port, After;
  };
  // The position in this table gives the track number less one: the first row is track 1. The
  // second row's port is the cut number, which could mean either card.
  const TCase cases[] = {
      {2, 2},                              // a storable ID stays
      {SmallInt(70000), 4464},             // the record holding exactly 4464 wins
      {9, 9},                              // no card: kept for the next save
  };
  Integer n = 1;
  for (const TCase& c : cases) {
    TSequencerTrack* t = song.Tracks()->AddTrack(n++);
    t->SetTrackType(ttSynth);
    t->SetPort(SmallInt(c.Port));
  }
  // A MIDI track's port is a device, never remapped.
  song.Tracks()->AddTrack(n)->SetPort(SmallInt(70000));
  const std::string file = (home.Dir() / "ids.cmc").string();
  std::string error;
  ASSERT_TRUE(song.SaveToFile(file, true, &error)) << error;
  ConfigRack rack2;
  TSampler sampler2;
  TSequencer back;
  back.SetSynthMaster(&rack2);
  back.SetSampler(&sampler2);
  ASSERT_TRUE(back.LoadFromFile(file, &error)) << error;
  for (Integer i = 0; i < 3; ++i) EXPECT_EQ(back.Tracks()->FindTrack(i + 1)->Port(), cases[i].After) << i;
  EXPECT_EQ(back.Tracks()->FindTrack(4)->Port(), SmallInt(70000));

  // Without a record of its own at 4464 the cut ID names the big one,
  // which gets the lowest free ID.
  rack.given.resize(2);
  ASSERT_TRUE(song.SaveToFile(file, true, &error)) << error;
  TSequencer again;
  again.SetSynthMaster(&rack2);
  again.SetSampler(&sampler2);
  ASSERT_TRUE(again.LoadFromFile(file, &error)) << error;
  EXPECT_EQ(again.Tracks()->FindTrack(2)->Port(), 1);
  EXPECT_EQ(again.Tracks()->FindTrack(1)->Port(), 2);
}

TEST_F(ProjectFileSong, SoundFontSlotsAreWrittenInSlotOrder) {
  Fill();
  TMemoryStream m;
  ASSERT_TRUE(song.SoundFonts()->WriteToStream(m));
  const std::vector<Byte>& d = m.Data();
  EXPECT_EQ(GetLE32(d.data()), 2u);
  EXPECT_EQ(GetLE16(d.data() + 4), 3);
  EXPECT_EQ(GetLE32(d.data() + 6), 1234u);
  // i16 slot, i32 size, two short-string fields, 32 reserved bytes.
  const size_t second = 4 + 2 + 4 + (2 + 1 + 9) + (2 + 1 + 1) + 32;
  EXPECT_EQ(GetLE16(d.data() + second), 200);
}

// Damages one layer at a time, the head, the zlib stream, the body's header or a count within the
// body, and expects the message of that layer. The same open song is used throughout, so anything
// a refused load changed would still be there for the next check.
TEST_F(ProjectFileSong, DamagedFilesChangeNothing) {
  Fill();
  const std::string good = (home.Dir() / "good.cmc").string();
  std::string error;
  ASSERT_TRUE(song.SaveToFile(good, true, &error));
  const std::vector<Byte> file = Bytes(good);
  std::vector<Byte> body;
  ASSERT_TRUE(DecompressBody(file.data() + 17, file.size() - 17, body));
  // Packs a changed body under a correct head. Without this the load would stop at the size or the
  // stream and never reach the damaged field.
  auto withBody = [](std::vector<Byte> b) {
    std::vector<Byte> packed;
    CompressBody(b, packed);
    TMemoryStream f;
    StreamWriteSignature(f, kSignatureSong);
    StreamWriteVersion(f);
    StreamWriteByte(f, 1);
    StreamWriteInteger(f, Integer(packed.size()));
    StreamWriteBytes(f, packed.data(), packed.size());
    return f.Data();
  };
  // Where the track count sits: after the header, texts, data, settings
  // and the repository block.
  TMemoryStream probe(body);
  probe.SetPosition(kProjectHeaderSize);
  ShortString t;
  // The texts have no fixed length, so the place of the sections after them can only be found by
  // reading through with the same functions a load uses.
  for (int i = 0; i < 16; ++i) StreamReadShortString(probe, t);
  TCharString data;
  StreamReadCharArray(probe, data);
  TProjSettings ps;
  ReadProjSettings(probe, ps);
  const Int64 repo = probe.Position();
  // The repository block starts with its own length, counted from the block's first byte, so
  // adding it to the block's start gives the byte after the block.
  const size_t tracksAt = size_t(repo + GetLE32(body.data() + repo));

  std::vector<Byte> wrongSig = file;
  wrongSig[3] = 'X';
  // The head still states the full packed size, more than the bytes that are left.
  std::vector<Byte> truncated(file.begin(), file.begin() + long(file.size() / 2));
  std::vector<Byte> badZlib = file;
  // Starts at byte 40, well past the 17 bytes of the head, so signature, version and size still
  // pass and the stream itself is what fails.
  for (size_t i = 40; i < 60 && i < badZlib.size(); ++i) badZlib[i] ^= 0x5A;
  std::vector<Byte> hugeCount = body;
  // More than two thousand million tracks: the count has to be refused before memory is reserved
  // for it.
  PutLE32(hugeCount.data() + tracksAt, 0x7FFFFFF0);
  std::vector<Byte> highTrack = body;
  // The first track's number follows the 32-bit track count; 1025 is one above the highest
  // allowed.
  PutLE16(highTrack.data() + tracksAt + 4, 1025);
  std::vector<Byte> badHeader = body;
  badHeader[1] = 'X';
  // Ends 30 bytes into the track section and is packed again afterwards, so it unpacks cleanly and
  // only the reading of a track runs out of bytes.
  std::vector<Byte> cutBody(body.begin(), body.begin() + long(tracksAt + 30));
  std::vector<Byte> hugeEvents = body;
  // The first track's event count lies after its 42 fixed bytes and name.
  const size_t nameCount = GetLE16(hugeEvents.data() + tracksAt + 6);
  PutLE32(hugeEvents.data() + tracksAt + 4 + 2 + 2 + nameCount + 1 + 16 + 4 + 2 + 4 + 4 + 1 + 2 + 11, 0x10000000);

  struct Case {
    const char* name;
    std::vector<Byte> bytes;
    std::string expect;
  } cases[] = {
      {"signature", wrongSig, " is an invalid cm* file"},
      {"truncated", truncated, "is damaged"},
      {"zlib", badZlib, "does not unpack"},
      {"track count", withBody(hugeCount), "count of tracks"},
      {"track number", withBody(highTrack), "above 1024"},
      {"header", withBody(badHeader), "This is not a valid project file !"},
      {"cut body", withBody(cutBody), "is damaged"},
      {"event count", withBody(hugeEvents), "event count"},
  };
  for (const Case& c : cases) {
    const std::string path = (home.Dir() / (std::string(c.name) + ".cmc")).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
    std::string why;
    EXPECT_FALSE(song.LoadFromFile(path, &why)) << c.name;
    EXPECT_NE(why.find(c.expect), std::string::npos) << c.name << ": " << why;
    // The open song is as it was.
    ASSERT_EQ(song.Tracks()->Count(), 2) << c.name;
    EXPECT_EQ(song.Tracks()->GetTrack(0)->Name(), "Piano") << c.name;
    EXPECT_EQ(song.Tracks()->GetTrack(0)->Events()->Count(), 12) << c.name;
    EXPECT_EQ(song.TempoList()->Count(), 2) << c.name;
    EXPECT_EQ(song.LoopStart(), 240) << c.name;
    EXPECT_EQ(song.SoundFonts()->BankCount(), 2) << c.name;
  }
  // The shown form of the same refusal.
  Captured boxes;
  EXPECT_FALSE(song.LoadProject((home.Dir() / "signature.cmc").string()));
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_EQ(boxes.errors[0], (home.Dir() / "signature.cmc").string() + " is an invalid cm* file");
}

// The head of a project file around a zlib stream of Zeros zero bytes.
std::vector<Byte> ZeroBodyFile(size_t zeros) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 1), Z_OK);
  std::vector<Byte> packed(deflateBound(&z, uLong(zeros)) + 1024), chunk(1 << 20, 0);
  z.next_out = packed.data();
  z.avail_out = uInt(packed.size());
  for (size_t done = 0; done < zeros;) {
    const size_t n = std::min(chunk.size(), zeros - done);
    z.next_in = chunk.data();
    z.avail_in = uInt(n);
    done += n;
    EXPECT_NE(deflate(&z, done == zeros ? Z_FINISH : Z_NO_FLUSH), Z_STREAM_ERROR);
  }
  // total_out has to be read before deflateEnd releases the stream's state.
  packed.resize(z.total_out);
  deflateEnd(&z);
  TMemoryStream f;
  StreamWriteSignature(f, kSignatureSong);
  StreamWriteVersion(f);
  StreamWriteByte(f, 1);
  StreamWriteInteger(f, Integer(packed.size()));
  StreamWriteBytes(f, packed.data(), packed.size());
  return f.Data();
}

TEST_F(ProjectFileSong, ADamagedBarCountIsRefusedNamingTheFile) {
  Fill();
  // A bar count of its own for the open song, so that the check after the refusal can tell whether
  // the file's number reached it.
  song.ProjSettings().NumBars = 300;
  song.SetBarCount(300);
  // A file written by another program: its settings say 184,549,876 bars.
  const std::string path = std::string(VORNA_TEST_DATA) + "/fuzz/project/numbars-184549876.cmc";
  Captured boxes;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(song.LoadProject(path));
  // The limit holds only if the number is refused before a list of that many bars is built.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_NE(boxes.errors[0].find(path), std::string::npos) << boxes.errors[0];
  EXPECT_NE(boxes.errors[0].find("bar count 184549876"), std::string::npos) << boxes.errors[0];
  EXPECT_EQ(song.Bars()->Count(), 300);
  EXPECT_EQ(song.Tracks()->GetTrack(0)->Name(), "Piano");

  // The longest bar list a song keeps still saves and opens.
  song.ProjSettings().NumBars = kMaxBarCount;
  const std::string longest = (home.Dir() / "longest.cmc").string();
  ASSERT_TRUE(song.SaveToFile(longest, true));
  TSequencer back;
  std::string error;
  ASSERT_TRUE(back.LoadFromFile(longest, &error)) << error;
  back.SongLoaded();
  EXPECT_EQ(back.Bars()->Count(), kMaxBarCount);
  // Asked for more, the bar list stops there.
  back.SetBarCount(kMaxBarCount + 1000);
  EXPECT_EQ(back.Bars()->Count(), kMaxBarCount);
}

TEST_F(ProjectFileSong, AnOversizedBodyIsRefusedAsOversizedBeforeItUnpacks) {
  Fill();
  // 300 MB of zeros packs into some 300 KB: more than a song holds, less
  // than a project with its banks may.
  const std::vector<Byte> bomb = ZeroBodyFile(size_t(300) << 20);
  // The file itself is small, so a check of its size on disk could not be what refuses it.
  ASSERT_LT(bomb.size(), size_t(2) << 20);
  // The same bytes under two names: the file's ending decides which limit applies.
  struct Case {
    const char* name;
    const char* expect;
  } cases[] = {
      {"bomb.cmc", "is too large : its body unpacks to more than 256 MB"},
      // Within a ".cmw"'s limit: unpacked, then refused for what it holds.
      {"bomb.cmw", "This is not a valid project file !"},
  };
  for (const Case& c : cases) {
    const std::string path = (home.Dir() / c.name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bomb.data()), std::streamsize(bomb.size()));
    std::string why;
    EXPECT_FALSE(song.LoadFromFile(path, &why)) << c.name;
    EXPECT_NE(why.find(c.expect), std::string::npos) << c.name << ": " << why;
    if (std::string(c.name) == "bomb.cmc") EXPECT_NE(why.find(path), std::string::npos) << why;
    EXPECT_EQ(song.Tracks()->Count(), 2) << c.name;
  }
  // Counting stops at the limit, and a damaged stream counts as such.
  EXPECT_EQ(InflatedSize(bomb.data() + kProjectHeadSize, bomb.size() - kProjectHeadSize, 1 << 20), (1 << 20) + 1);
  // The first 100 bytes are a valid start without an end. The limit of 2 to the power 40 is far
  // out of reach, so -1 can only come from the broken stream.
  EXPECT_EQ(InflatedSize(bomb.data() + kProjectHeadSize, 100, Int64(1) << 40), -1);
}

// Cut, flipped and inflated forms of a whole project, in its body and in
// its head: each opens or is refused with a message naming the file, in
// bounded time, and a refusal leaves the open song as it was.
TEST_F(ProjectFileSong, DamagedVariantsOpenOrAreRefusedNamingTheFile) {
  Fill();
  const std::string good = (home.Dir() / "good.cmc").string();
  ASSERT_TRUE(song.SaveToFile(good, false));
  const std::vector<Byte> file = Bytes(good);
  std::vector<Byte> body;
  ASSERT_TRUE(DecompressBody(file.data() + kProjectHeadSize, file.size() - kProjectHeadSize, body));
  // Keeps the head of the good file and replaces only the packed size at offset 13, so the damage
  // stays within the body.
  auto withBody = [&](const std::vector<Byte>& b) {
    std::vector<Byte> packed;
    CompressBody(b, packed);
    std::vector<Byte> f(file.begin(), file.begin() + kProjectHeadSize);
    PutLE32(f.data() + 13, Cardinal(packed.size()));
    f.insert(f.end(), packed.begin(), packed.end());
    return f;
  };
  // What the song is, as its next save would write it.
  const std::string probe = (home.Dir() / "probe.cmc").string();
  // Compares a song through its saved bytes, which covers whatever a save writes without listing
  // fields. It needs the fixture's fixed clock to give the same bytes each time.
  auto state = [&] {
    EXPECT_TRUE(song.SaveToFile(probe, false));
    return Bytes(probe);
  };
  const std::vector<Byte> before = state();
  // A damaged version text can read as an old version, and loading such a file asks a question.
  // Answering yes lets the load go on to the damaged part.
  SetConfirmationHandler([](const std::string&) { return true; });
  // The fixed seed gives the same variants on each run, so the number in a failure message is
  // enough to find one again.
  std::mt19937 random(5122);
  int refused = 0, opened = 0;
  const std::string path = (home.Dir() / "variant.cmc").string();
  for (int v = 0; v < 2000; ++v) {
    std::vector<Byte> b = body, f;
    switch (v % 5) {
      case 0:  // the body cut short
        // The remainder is at most the size less one, so at least one byte is lost, and the body
        // may become empty.
        b.resize(random() % b.size());
        f = withBody(b);
        break;
      case 1:  // bytes of the body flipped
        // The mask is from 1 to 255 and never 0, so each flip really changes its byte.
        for (int k = 0; k < 1 + v % 4; ++k) b[random() % b.size()] ^= Byte(1 + random() % 255);
        f = withBody(b);
        break;
      case 2: {  // a count or length of the body inflated
        // Leaves room for the four bytes written at this place, even at the highest position.
        const size_t at = random() % (b.size() - 4);
        const Cardinal values[] = {0x7FFFFFFF, 0x10000000, 0xFFFFFFFF, 0x00010000, 0x80000000, 0x0000FFFF};
        PutLE32(b.data() + at, values[random() % 6]);
        f = withBody(b);
        break;
      }
      case 3:  // the whole file cut short
        f = file;
        f.resize(random() % f.size());
        break;
      default:  // bytes of the whole file flipped, the head's among them
        f = file;
        // Odd variants flip only within the head, which random places in the whole file would
        // rarely hit. Variant 9 flips one byte of the head; variant 4 flips two bytes anywhere in
        // the file.
        for (int k = 0; k < 1 + v % 3; ++k) f[random() % (v % 2 ? kProjectHeadSize : f.size())] ^= Byte(1 + random() % 255);
        break;
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
    std::string why;
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = song.LoadFromFile(path, &why);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << "variant " << v;
    if (ok) {
      ++opened;
      song.SongLoaded();
      // A variant that opened has replaced the song. The good file is loaded again so that the
      // following refusals are measured against the same state.
      ASSERT_TRUE(song.LoadFromFile(good, &why)) << why;
      song.SongLoaded();
      continue;
    }
    ++refused;
    // An empty message is a declined question; none is asked here.
    EXPECT_FALSE(why.empty()) << "variant " << v;
    // This one text is fixed and names no file, so it is exempt.
    if (why != kNotAProjectText) EXPECT_NE(why.find(path), std::string::npos) << "variant " << v << ": " << why;
    // Each check saves the whole project, so it is made for one variant in fifty; the check after
    // the loop covers the refusals since the last reload.
    if (v % 50 == 0) ASSERT_EQ(state(), before) << "variant " << v << ": " << why;
  }
  SetConfirmationHandler(nullptr);
  // More than half must be refused, or the damage would be too mild to test the refusals.
  EXPECT_GT(refused, 1000);
  EXPECT_EQ(state(), before);
}

TEST_F(ProjectFileSong, OldVersionsOfferTheTransposeAndResetInputs) {
  Fill();
  const std::string path = (home.Dir() / "old.cmc").string();
  ASSERT_TRUE(song.SaveToFile(path, true));
  std::vector<Byte> file = Bytes(path);
  std::vector<Byte> body;
  ASSERT_TRUE(DecompressBody(file.data() + 17, file.size() - 17, body));
  std::vector<Byte> packed;
  ASSERT_TRUE(CompressBody(body, packed));
  // Overwrites the version text behind the eight bytes of signature. The body's header still says
  // 1.51, so the offer made below follows from the version in the head.
  std::memcpy(file.data() + 8, "1.01", 4);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  std::vector<std::string> asked;
  // Records each question and accepts it; the count afterwards shows that just one was asked.
  SetConfirmationHandler([&](const std::string& t) {
    asked.push_back(t);
    return true;
  });
  TSequencer back;
  std::string error;
  ASSERT_TRUE(back.LoadFromFile(path, &error)) << error;
  SetConfirmationHandler(nullptr);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("transposed by 12"), std::string::npos);
  // Synth tracks only; the MIDI track's note stays.
  EXPECT_EQ(back.Tracks()->FindTrack(7)->Events()->Event(0)->Data1, 60);
  EXPECT_EQ(back.Tracks()->FindTrack(1)->Events()->Event(0)->Data1, 40000);
  // 1.01 is below 1.11: the inputs and the sync and thru settings go.
  EXPECT_EQ(back.Tracks()->FindTrack(1)->InOn(), 0);
  EXPECT_EQ(back.ProjSettings().ThruMode, 2);
  EXPECT_EQ(back.ProjSettings().StopAfterBeats, 16);
}

// A child process saves over the same file again and again until it is killed at some point of a
// save. The file must then still open as a whole project, whichever save was the last to finish.
TEST_F(ProjectFileSong, AKilledSaveNeverLosesTheOldProject) {
  // Big enough that a save takes a while.
  TSequencerTrack* t = song.Tracks()->AddTrack(1);
  for (Integer i = 0; i < 300000; ++i) t->Events()->Add(MakeEvent(i, ekNoteOn, i % 128, (i * 7) % 128, i % 500));
  const std::string path = (home.Dir() / "kept.cmc").string();
  ASSERT_TRUE(song.SaveToFile(path, true));
  const std::vector<Byte> before = Bytes(path);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child never leaves this loop, so it cannot run on into the test framework's own code. It
    // works on its copy of the song, and the toggled bit makes each save differ from the one
    // before.
    for (;;) {
      song.Tracks()->GetTrack(0)->Events()->Event(0)->Data2 ^= 1;
      song.SaveToFile(path, false);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  // SIGKILL cannot be caught, so the child gets no chance to finish or tidy up a save.
  kill(child, SIGKILL);
  int status = 0;
  // Waits until the child is really gone; before that it could still be writing the file read
  // below.
  waitpid(child, &status, 0);
  TSequencer back;
  std::string error;
  EXPECT_TRUE(back.LoadFromFile(path, &error)) << error;
  // The velocity of the first note depends on how many saves finished, so only the number of
  // events is compared.
  EXPECT_EQ(back.Tracks()->GetTrack(0)->Events()->Count(), 300000);
}

// Two songs without a name must not write over each other's autosave, so their file names have to
// differ.
TEST_F(ProjectFileSong, EachSongHasItsOwnAutosaveInTheDataFolder) {
  TSequencer other;
  EXPECT_NE(song.AutosaveFileName(), other.AutosaveFileName());
  // rfind from position 0 finds the folder only at the very start of the name, so this is a test
  // for a prefix.
  EXPECT_EQ(song.AutosaveFileName().rfind(AppDir, 0), 0u);
  song.Tracks()->AddTrack(1)->SetName("Mine");
  EXPECT_TRUE(song.Autosave(true));
  TSequencer back;
  ASSERT_TRUE(back.LoadFromFile(song.AutosaveFileName()));
  EXPECT_EQ(back.Tracks()->GetTrack(0)->Name(), "Mine");
  // An autosave must not give the song a name, or the next ordinary save would go to the autosave
  // file.
  EXPECT_TRUE(song.Untitled());
  EXPECT_FALSE(std::filesystem::exists("Autosave fUntitled.cmc"));
}

}  // namespace

// MIDI files imported into songs: tracks and channels by format, events,
// tempo map, meter and key changes, markers and durations; damaged files
// and values that cannot be converted leave the open song as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sequencer/tests/midifile_builder.h"
#include "sequencer/tests/songtestutil.h"

namespace {

using smf::Bytes;

// Scans from index from and returns the first event of that kind, or null when none is left. Later
// checks pass from to step over an earlier match, and some tests rely on the null to show that a
// kind was not imported.
TEventRecord* FirstOfKind(TSequencerTrack* t, Byte kind, Integer from = 0) {
  for (Integer i = from; i < t->Events()->Count(); ++i)
    if (t->Events()->Event(i)->Kind == kind) return t->Events()->Event(i);
  return nullptr;
}

// One row of the song's meter and key list. A row holds both values, so a change of only one
// repeats the other from the row before. Bars count from 1, and key is signed: sharps positive,
// flats negative.
struct MeterKey {
  Integer bar, beats, unit, key;
  bool operator==(const MeterKey&) const = default;
};
std::vector<MeterKey> MeterKeysOf(const TSequencer& s) {
  std::vector<MeterKey> out;
  for (Integer i = 0; i < s.MeterKeys()->Count(); ++i) {
    const TMeterKeyRecord* r = s.MeterKeys()->GetRecord(i);
    // The cast reads the key as a signed number, so three flats compare as -3.
    out.push_back({r->Bar, r->BeatsPerBar, r->BeatUnit, ShortInt(r->Key)});
  }
  return out;
}

// A conductor track and three instrument tracks.
Bytes FormatOneSong() {
  // In a format 1 file the first track is read as the conductor: its tempo, meter and key shape
  // the song, but it gives no track of its own. Its text and marker are here to show that they are
  // left out.
  smf::Track conductor;
  conductor.Text(0, 3, "Conductor").Tempo(0, 500000).TimeSig(0, 6, 3).KeySig(0, -3);
  conductor.Text(0, 6, "Not imported").Text(0, 1, "Not imported either").Tempo(960, 468750).End();
  smf::Track piano;
  piano.Text(0, 3, "Piano").Ev(0, {0xC0, 5}).Ev(0, {0x90, 60, 100}).Ev(96, {0x80, 60, 64});
  // Starts at tick 96, where note 60 ends, and stops 10 ticks later at 106. The second message has
  // no status byte and reuses 0x90, so it also tests that velocity 0 counts as a note-off.
  piano.Ev(0, {0x90, 62, 90}).Ev(10, {62, 0});  // running status, velocity 0
  // The explicit length of 7 keeps the zero byte and the x after it in the marker; a plain C
  // string would end at "Verse" and test nothing about the cut.
  piano.Text(0, 6, std::string("Verse\0x", 7)).Text(0, 1, "hello").Text(0, 5, "la la").End();
  smf::Track bass;
  // Status nibble 3 is channel 4 in the song, which counts from 1. This track has no name, no
  // end-of-track event and a note that never stops, so it covers what the importer fills in by
  // itself.
  bass.Ev(0, {0xE3, 0, 64}).Ev(0, {0xE3, 127, 127}).Ev(5, {0xB3, 7, 99}).Ev(0, {0xA3, 40, 33});
  bass.Ev(0, {0xD3, 77}).Ev(0, {0xF0, 2, 0x01, 0xF7}).Ev(0, {0x93, 40, 80});  // no note-off
  smf::Track empty;
  empty.Text(0, 3, "Empty").End();
  return smf::File(1, 96, {conductor, piano, bass, empty});
}

TEST(MidiImport, FormatOneTracksEventsTempoAndMarkers) {
  TSequencer s;
  std::string error;
  // The path only supplies a name here, as the bytes come from memory: the folder is dropped and
  // the extension becomes .cmc. An import from memory leaves the song titled, unlike
  // ImportMidiFile in a later test.
  ASSERT_TRUE(s.ImportMidiFromMemory(FormatOneSong(), "/music/My Song.mid", &error)) << error;
  EXPECT_EQ(s.TPQN(), 96);
  EXPECT_EQ(s.FileName(), "My Song.cmc");
  EXPECT_TRUE(s.Modified());
  EXPECT_FALSE(s.Untitled());

  // Four chunks give three tracks. Numbers start at 1 with the first track after the conductor,
  // and a track holding nothing but a name still gets its place.
  ASSERT_EQ(s.Tracks()->Count(), 3);
  TSequencerTrack* piano = s.Tracks()->FindTrack(1);
  TSequencerTrack* bass = s.Tracks()->FindTrack(2);
  TSequencerTrack* empty = s.Tracks()->FindTrack(3);
  ASSERT_TRUE(piano && bass && empty);
  EXPECT_EQ(piano->Name(), "Piano");
  EXPECT_EQ(piano->Patch(), 5);
  EXPECT_EQ(piano->Channel(), 1);
  EXPECT_EQ(piano->TrackType(), ttMidi);
  EXPECT_EQ(piano->Port(), 1);
  EXPECT_EQ(bass->Channel(), 4);
  EXPECT_EQ(bass->Name(), "");
  EXPECT_EQ(empty->Events()->Count(), 0);

  // Note at 0 ending at 96: duration 95; the velocity-0 note-on is a note-off.
  TEventRecord* c = FirstOfKind(piano, ekNoteOn);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Data1, 60);
  EXPECT_EQ(c->Data2, 100);
  EXPECT_EQ(c->Duration, 95);
  EXPECT_EQ(c->Channel, 1);
  // Starting at index 3 passes the note-on for 60 and finds the one for 62. It sounds from 96 to
  // 106, so its duration is 10 - 1 = 9.
  TEventRecord* d = FirstOfKind(piano, ekNoteOn, 3);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Data1, 62);
  EXPECT_EQ(d->Duration, 9);
  TEventRecord* off = FirstOfKind(piano, ekNoteOff);
  // The file gives this note-off a release velocity of 64, but the imported event holds 0, with a
  // fixed duration of 20.
  EXPECT_EQ(off->Data2, 0);
  EXPECT_EQ(off->Duration, 20);
  TEventRecord* program = FirstOfKind(piano, ekProgramChange);
  // A program change carries its number in Data2 and leaves Data1 at 0, whereas channel aftertouch
  // below has its single value in Data1.
  EXPECT_EQ(program->Data1, 0);
  EXPECT_EQ(program->Data2, 5);
  // Text keeps no bytes and goes on channel 16; lyrics are not imported.
  TEventRecord* text = FirstOfKind(piano, ekText);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Channel, 16);
  EXPECT_TRUE(text->Data.empty());
  EXPECT_EQ(FirstOfKind(piano, ekLyric), nullptr);

  // Pitch bend: LSB 0 MSB 64 gives 0, 127 127 gives 8191.
  TEventRecord* bend = FirstOfKind(bass, ekPitchBend);
  EXPECT_EQ(bend->Data2, 0);
  // The two 7-bit halves join into 14 bits and are centred on 8192: 64 * 128 + 0 - 8192 = 0, and
  // 127 * 128 + 127 - 8192 = 8191. Searching from index 1 skips the first bend.
  EXPECT_EQ(FirstOfKind(bass, ekPitchBend, 1)->Data2, 8191);
  TEventRecord* ctrl = FirstOfKind(bass, ekController);
  EXPECT_EQ(ctrl->Data1, 7);
  EXPECT_EQ(ctrl->Data2, 99);
  EXPECT_EQ(ctrl->Time, 5);
  EXPECT_EQ(FirstOfKind(bass, ekKeyAftertouch)->Data2, 33);
  EXPECT_EQ(FirstOfKind(bass, ekChannelAftertouch)->Data1, 77);
  EXPECT_EQ(FirstOfKind(bass, ekSysEx), nullptr);
  EXPECT_EQ(FirstOfKind(bass, ekNoteOn)->Duration, 20);  // never ended

  // The piano's marker (up to its zero byte); none from the conductor.
  ASSERT_EQ(s.Markers()->Count(), 1);
  EXPECT_EQ(s.Markers()->GetMarker(0)->Name, "Verse");
  // The marker follows the end of note 62 with no delay, so its tick is 96 + 10 = 106.
  EXPECT_EQ(s.Markers()->GetMarker(0)->Tick, 106);

  // 500000 us: 120.00 BPM; 468750 us (468 ms): 128.00 BPM.
  ASSERT_EQ(s.TempoList()->Count(), 2);
  // Data1 holds hundredths of a BPM: 60,000,000 / 500,000 = 120 is stored as 12000, and 60,000,000
  // / 468,750 = 128 as 12800.
  EXPECT_EQ(s.TempoList()->Event(0)->Data1, 12000);
  EXPECT_EQ(s.TempoList()->Event(1)->Data1, 12800);
  EXPECT_EQ(s.TempoList()->Event(1)->Time, 960);
  EXPECT_EQ(s.TempoList()->Event(1)->Duration, 0);
  // The tempo event also carries its own position in milliseconds: 960 ticks are ten quarters of
  // 96, at 500 ms each, which makes 5000.
  EXPECT_NEAR(GetAuxMs(*s.TempoList()->Event(1)), 5000.0f, 0.01f);

  // 6/8 and three flats at the start.
  EXPECT_EQ(MeterKeysOf(s), (std::vector<MeterKey>{{1, 6, 8, -3}}));
  // An eighth is 96 / 2 = 48 ticks, so a 6/8 bar is 6 * 48 = 288. GetBar counts from 0, while the
  // Bar field of the meter list counts from 1.
  EXPECT_EQ(s.Bars()->GetBar(0)->Length, 288);
}

TEST(MidiImport, FormatZeroSplitsByChannel) {
  // A format 0 file has one chunk for all channels. The importer splits it by status nibble: 0, 1
  // and 9 become channels 1, 2 and 10, and the track number follows the channel rather than the
  // order of arrival.
  smf::Track t;
  t.Ev(0, {0x90, 60, 100}).Ev(0, {0x91, 61, 100}).Ev(0, {0x99, 36, 127}).Text(0, 1, "dropped");
  t.Ev(48, {0x80, 60, 0}).Ev(0, {0x81, 61, 0}).Ev(0, {0x89, 36, 0}).End();
  TSequencer s;
  std::string error;
  ASSERT_TRUE(s.ImportMidiFromMemory(smf::File(0, 120, {t}), "zero.mid", &error)) << error;
  // Channels 1, 2 and 10 give tracks 1, 2 and 10.
  ASSERT_EQ(s.Tracks()->Count(), 3);
  EXPECT_EQ(s.Tracks()->GetTrack(0)->TrackNUmber(), 1);
  EXPECT_EQ(s.Tracks()->GetTrack(0)->Channel(), 1);
  EXPECT_EQ(s.Tracks()->GetTrack(1)->TrackNUmber(), 2);
  EXPECT_EQ(s.Tracks()->GetTrack(1)->Channel(), 2);
  EXPECT_EQ(s.Tracks()->GetTrack(2)->TrackNUmber(), 10);
  EXPECT_EQ(s.Tracks()->GetTrack(2)->Channel(), 10);
  for (Integer i = 0; i < 3; ++i) {
    TSequencerTrack* tr = s.Tracks()->GetTrack(i);
    EXPECT_EQ(tr->Events()->Count(), 2) << i;  // without a channel-16 track the text is dropped
    EXPECT_EQ(FirstOfKind(tr, ekNoteOn)->Duration, 47);
  }
  // With a channel-16 track the meta events go there.
  smf::Track u;
  // Nibble F is channel 16, so its note creates the track that takes the text, sequencer-specific
  // and SMPTE events. Importing into the same song also shows that the three earlier tracks are
  // replaced, not added to.
  u.Ev(0, {0x9F, 60, 100}).Text(0, 1, "kept").Meta(0, 0x7F, {1, 2}).Meta(0, 0x54, {0, 0, 0, 0, 0});
  ASSERT_TRUE(s.ImportMidiFromMemory(smf::File(0, 120, {u}), "zero.mid", &error)) << error;
  ASSERT_EQ(s.Tracks()->Count(), 1);
  TSequencerTrack* sixteen = s.Tracks()->GetTrack(0);
  EXPECT_EQ(sixteen->TrackNUmber(), 16);
  EXPECT_TRUE(FirstOfKind(sixteen, ekText));
  EXPECT_TRUE(FirstOfKind(sixteen, ekSeqSpecific));
  EXPECT_TRUE(FirstOfKind(sixteen, ekSMPTE));
  // No tempo in the file: MIDI's 120 BPM from the start.
  ASSERT_EQ(s.TempoList()->Count(), 1);
  EXPECT_EQ(s.TempoList()->Event(0)->Data1, 12000);
}

TEST(MidiImport, MeterAndKeyChangesLandOnBars) {
  // Meter and key changes can only start on a bar line, so one that falls inside a bar moves to
  // the next. The expected rows start with a 4/4 row at bar 1 when the file sets no meter at tick
  // 0.
  struct Case {
    const char* what;
    Word tpqn;
    smf::Track track;
    std::vector<MeterKey> expected;
  };
  smf::Track a;
  // At 480 ticks a quarter a 3/4 bar is 1440 long, so 4/4 begins exactly on bar 2. That bar lasts
  // 1920 ticks, which puts the key at 1440 + 1920 = 3360, the start of bar 3.
  a.TimeSig(0, 3, 2).TimeSig(1440, 4, 2).KeySig(1920, 2).End();
  smf::Track b;
  // Bar 1 covers ticks 0 to 479 at 120 ticks a quarter, so a key at 100 waits for bar 2.
  b.KeySig(100, 1).End();
  smf::Track c;  // 2/4 arriving in the middle of the second 4/4 bar
  // Deltas add up, so the events fall at 0, 200 and 700. Tick 200 is inside the first 480-tick
  // bar, and 2/4 starts at bar 2. That bar then covers 480 to 719, so the key at 700 moves on to
  // bar 3.
  c.TimeSig(0, 4, 2).TimeSig(200, 2, 2).KeySig(500, -1).End();
  smf::Track d;  // two changes on one bar: the later holds what is in force
  d.TimeSig(10, 3, 2).KeySig(20, 4).End();  // ticks 10 and 30
  Case cases[] = {
      {"3/4, 4/4 at 1440, two sharps at 3360", 480, a, {{1, 3, 4, 0}, {2, 4, 4, 0}, {3, 4, 4, 2}}},
      {"a key at tick 100 in 4/4", 120, b, {{1, 4, 4, 0}, {2, 4, 4, 1}}},
      {"a meter within a bar", 120, c, {{1, 4, 4, 0}, {2, 2, 4, 0}, {3, 2, 4, -1}}},
      {"two changes in one bar", 120, d, {{1, 4, 4, 0}, {2, 3, 4, 4}}},
  };
  for (const Case& k : cases) {
    TSequencer s;
    std::string error;
    ASSERT_TRUE(s.ImportMidiFromMemory(smf::File(1, k.tpqn, {k.track}), "m.mid", &error)) << error;
    EXPECT_EQ(MeterKeysOf(s), k.expected) << k.what;
  }
}

// The bars reach the last event; a long silence a few bytes ask for is
// held to the bars the file's size backs, and its events still import.
TEST(MidiImport, BarsReachTheLastEventAsFarAsTheFileBacksThem) {
  struct Case {
    const char* what;
    // With 384 ticks in a bar, 384 * 530 is the first tick of bar 531, hence 531 bars and one
    // spare. The largest delta, 28 bits in four bytes, would need 699,051 bars, and there the
    // limit takes over.
    Cardinal lastTick;  // of a note-off, at 96 ticks a quarter in 4/4
    Integer bars;       // 0: as the file's size allows
  };
  const Case cases[] = {
      {"a short song keeps a new song's bars", 96 * 4 * 20, kDefaultBarCount},
      {"a note-off at bar 531 of a 36-byte file gives 531 bars and one more", 96 * 4 * 530, 532},
      {"a delta of 2^28 - 1 ticks", 0x0FFFFFFF, 0},
  };
  for (const Case& k : cases) {
    smf::Track t;
    t.Ev(0, {0x90, 60, 100}).Ev(k.lastTick, {0x80, 60, 0}).End();
    const smf::Bytes file = smf::File(0, 96, {t});
    TSequencer s;
    std::string error;
    ASSERT_TRUE(s.ImportMidiFromMemory(file, "long.mid", &error)) << error;
    // The limit is a new song's bar count plus one bar for each byte of the file, so a tiny file
    // cannot make the song allocate hundreds of thousands of bars.
    const Integer expected = k.bars ? k.bars : kDefaultBarCount + Integer(file.size());
    EXPECT_EQ(s.Bars()->Count(), expected) << k.what;
    ASSERT_EQ(s.Tracks()->Count(), 1) << k.what;
    // The limit applies to bars only: the note keeps its full length even where it runs far past
    // the last bar.
    EXPECT_EQ(FirstOfKind(s.Tracks()->GetTrack(0), ekNoteOn)->Duration, Integer(k.lastTick) - 1) << k.what;
  }
}

TEST(MidiImport, SmpteDivisionRunsInRealTime) {
  smf::Track t;
  // The file asks for 250000 us, or 240 BPM. With an SMPTE division ticks are fixed to real time,
  // so this tempo must not reach the tempo list, which holds the single entry of 60 BPM.
  t.Tempo(0, 250000).Ev(0, {0x90, 60, 100}).Ev(1000, {0x80, 60, 0}).End();
  TSequencer s;
  std::string error;
  // 25 frames of 40 ticks: 1000 ticks a second, at 60 BPM a quarter.
  ASSERT_TRUE(s.ImportMidiFromMemory(smf::File(0, 0xE728, {t}), "smpte.mid", &error)) << error;
  // The high byte 0xE7 is -25 as a signed byte and the low byte 0x28 is 40. 25 * 40 = 1000 ticks a
  // second become 1000 ticks a quarter, and at 60 BPM a quarter lasts one second.
  EXPECT_EQ(s.TPQN(), 1000);
  ASSERT_EQ(s.TempoList()->Count(), 1);
  EXPECT_EQ(s.TempoList()->Event(0)->Data1, 6000);
  EXPECT_EQ(TicksToMilliseconds(1000, &s), 1000);
}

TEST(MidiImport, RiffFilesImport) {
  smf::Track t;
  t.Ev(0, {0x90, 60, 100}).Ev(96, {0x80, 60, 0}).End();
  TSequencer s;
  std::string error;
  ASSERT_TRUE(s.ImportMidiFromMemory(smf::Rmid(smf::File(0, 96, {t})), "song.rmi", &error)) << error;
  EXPECT_EQ(s.FileName(), "song.cmc");
  ASSERT_EQ(s.Tracks()->Count(), 1);
  EXPECT_EQ(FirstOfKind(s.Tracks()->GetTrack(0), ekNoteOn)->Duration, 95);
}

TEST(MidiImport, BadFilesLeaveTheSongAsItWas) {
  smf::Track note;
  note.Ev(0, {0x90, 60, 100}).End(10);
  // Puts the damaged track first in a format 1 file, where its meta events are read as the
  // conductor's. The note track behind it is sound, so the refusal can only come from the
  // conductor.
  auto withConductor = [&note](const smf::Track& conductor) { return smf::File(1, 96, {conductor, note}); };
  smf::Track fastTempo, shortTempo, zeroMeter, bigUnit, badKey;
  // Each value is just outside what is accepted or has the wrong size: 999 us against a minimum of
  // 1000, two tempo bytes instead of three, a meter of 0 beats, a unit of 2^8 = 256, and eight
  // sharps where a key has seven at most.
  fastTempo.Tempo(0, 999);
  shortTempo.Meta(0, 0x51, {0x07, 0xA1});
  zeroMeter.TimeSig(0, 0, 2);
  bigUnit.TimeSig(0, 4, 8);
  badKey.KeySig(0, 8);
  smf::Track runningFirst;
  runningFirst.body = {0x00, 0x3C, 0x40};
  Bytes truncated = smf::File(0, 96, {note});
  // Drops two bytes but leaves the chunk's length as it was, so the track claims more than the
  // file holds.
  truncated.resize(truncated.size() - 2);
  smf::Track longStep;
  // Four bytes with the high bit set ask for a fifth, more than a MIDI variable-length number may
  // have.
  longStep.body = {0xFF, 0xFF, 0xFF, 0xFF, 0x7F};

  struct Case {
    const char* what;
    Bytes bytes;
    std::string message;
  } cases[] = {
      {"division 0", smf::File(0, 0, {note}), "Invalid midi file : the division is 0 ticks per quarter note ."},
      {"SMPTE 0 ticks per frame", smf::File(0, 0xE700, {note}), "Invalid midi file : the division is 0 ticks per frame ."},
      {"SMPTE -20 fps", smf::File(0, 0xEC08, {note}), "Invalid midi file : unknown SMPTE frame rate 20 ."},
      {"tempo of 999 us", withConductor(fastTempo),
       "Invalid tempo in midi file : less than 1000 microseconds per quarter note ."},
      {"tempo of two bytes", withConductor(shortTempo), "Damaged tempo event in midi file ."},
      {"meter 0/4", withConductor(zeroMeter), "Invalid time signature in midi file ."},
      {"meter 4/256", withConductor(bigUnit), "Invalid time signature in midi file ."},
      {"eight sharps", withConductor(badKey), "Invalid key signature in midi file ."},
      {"data byte where a status must be", smf::File(0, 96, {runningFirst}), "Error in Running Status"},
      {"truncated track", truncated, "Track length beyond the end of the file"},
      {"oversized time step", smf::File(0, 96, {longStep}), "Invalid variable-length number (more than four bytes)"},
      {"not a MIDI file", Bytes{'h', 'e', 'l', 'l', 'o'}, "Invalid MIDI file ID"},
  };
  TSequencer s;
  std::string error;
  ASSERT_TRUE(s.ImportMidiFromMemory(FormatOneSong(), "before.mid", &error));
  // A successful import marks the song modified. Clearing the mark first lets the loop detect a
  // failed import that sets it again.
  s.SetModified(false);
  for (const Case& c : cases) {
    // Cleared so that a message left by the case before cannot pass for this one's. The song
    // itself is kept through the loop, and the values checked below are those of FormatOneSong.
    error.clear();
    EXPECT_FALSE(s.ImportMidiFromMemory(c.bytes, "bad.mid", &error)) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
    EXPECT_EQ(s.FileName(), "before.cmc") << c.what;
    EXPECT_EQ(s.Tracks()->Count(), 3) << c.what;
    EXPECT_EQ(s.TPQN(), 96) << c.what;
    EXPECT_EQ(s.TempoList()->Count(), 2) << c.what;
    EXPECT_EQ(s.Markers()->Count(), 1) << c.what;
    EXPECT_FALSE(s.Modified()) << c.what;
  }
}

TEST(MidiImport, FromAFileShowsItsErrorAndMarksTheSongUntitled) {
  // ImportMidiFile is called here without an error string, so its messages are shown to the user;
  // box collects them in errors for the checks.
  Captured box;
  const std::string dir = ::testing::TempDir();
  const std::string good = dir + "/import_good.mid", bad = dir + "/import_bad.mid";
  {
    const Bytes bytes = FormatOneSong();
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before the import opens it.
    std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Four bytes pass the ID check and then end before the header's size, which selects the
    // message expected below.
    std::ofstream(bad, std::ios::binary) << "MThd";
  }
  TSequencer s;
  ASSERT_TRUE(s.ImportMidiFile(good));
  EXPECT_TRUE(box.errors.empty());
  EXPECT_TRUE(s.Untitled());
  EXPECT_EQ(s.FileName(), "import_good.cmc");
  EXPECT_FALSE(s.ImportMidiFile(bad));
  ASSERT_EQ(box.errors.size(), 1u);
  EXPECT_EQ(box.errors[0], "Invalid MIDI header size");
  EXPECT_EQ(s.Tracks()->Count(), 3);
  EXPECT_FALSE(s.ImportMidiFile(dir + "/no such file.mid"));
  EXPECT_EQ(box.errors.size(), 2u);
}

// Real format-0 files (mma's examples, written by nobody here): each
// channel's notes land on the track of that channel's number, in the first
// rows of the track list, with every note of the file.
TEST(MidiImport, RealFormatZeroFilesLandOnTheirChannelsTracks) {
  bool any = false;
  for (const char* path : {"/usr/share/doc/mma/examples/midi-inc/rec1.mid",
                           "/usr/share/doc/mma/examples/midi-inc/drum.mid"}) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    any = true;
    SCOPED_TRACE(path);
    const Bytes bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(bytes.size(), 14u);
    // The format is a big-endian word at bytes 8 and 9, so the low byte is 0 for format 0. The
    // count below reads a single track chunk and would be wrong for other formats.
    ASSERT_EQ(bytes[9], 0) << "not a format-0 file";
    // The note-ons of each channel, counted straight from the file's bytes.
    std::array<int, 16> notes{};
    // 14 bytes of header and 8 of chunk ID and length: 14 + 8 = 22.
    size_t i = 22;  // after the header and the track chunk's own header
    Byte running = 0;
    // Reads a variable-length number, seven bits a byte with the highest first; a clear top bit
    // ends it. For example 0x83 0x60 gives 3 * 128 + 96 = 480.
    auto readVar = [&]() {
      uint32_t v = 0;
      while (i < bytes.size()) {
        const Byte b = bytes[i++];
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) break;
      }
      return v;
    };
    while (i < bytes.size()) {
      readVar();
      Byte st = bytes[i];
      // A byte below 0x80 is already data, so i stays on it and the last channel status is used
      // again.
      if (st & 0x80) ++i; else st = running;
      if (st == 0xFF) {
        // Steps over the meta type byte, which stands before the length. Meta and SysEx events
        // leave through continue and so do not change the running status.
        ++i;
        const uint32_t len = readVar();
        i += len;
        continue;
      }
      if (st == 0xF0 || st == 0xF7) {
        const uint32_t len = readVar();
        i += len;
        continue;
      }
      running = st;
      const int hi = st & 0xF0;
      const int dataBytes = (hi == 0xC0 || hi == 0xD0) ? 1 : 2;
      // Note-ons with velocity 0 are note-offs and are not counted, to match the importer, which
      // turns them into ekNoteOff.
      if (hi == 0x90 && i + 1 < bytes.size() && bytes[i + 1] > 0) ++notes[size_t(st & 0x0F)];
      i += size_t(dataBytes);
    }
    TSequencer s;
    ASSERT_TRUE(s.ImportMidiFile(path));
    ASSERT_GT(s.Tracks()->Count(), 0);
    for (Integer t = 0; t < s.Tracks()->Count(); ++t) {
      TSequencerTrack* tr = s.Tracks()->GetTrack(t);
      EXPECT_EQ(tr->TrackNUmber(), tr->Channel());
      int count = 0;
      for (Integer e = 0; e < tr->Events()->Count(); ++e)
        if (tr->Events()->Event(e)->Kind == ekNoteOn) ++count;
      // Channels count from 1 in the song but from 0 in the status nibble that indexes notes.
      EXPECT_EQ(count, notes[size_t(tr->Channel() - 1)]) << "channel " << tr->Channel();
    }
  }
  if (!any) GTEST_SKIP() << "mma's examples are not installed";
}

// Every MIDI file mma installs (grooves and examples, none written here):
// the bars the song gets reach past its last event, so the bound on what a
// file's bytes can ask for never cuts a real song short.
TEST(MidiImport, RealFilesGetBarsPastTheirLastEvent) {
  int files = 0;
  for (const char* root : {"/usr/share/mma", "/usr/share/doc/mma/examples"}) {
    std::error_code ec;
    // With an error code the call returns false for a missing folder instead of throwing, so a
    // machine without these files goes on to the skip at the end.
    if (!std::filesystem::is_directory(root, ec)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".mid" && ext != ".kar") continue;
      const std::string path = entry.path().string();
      SCOPED_TRACE(path);
      TSequencer s;
      std::string error;
      ASSERT_TRUE(s.ImportMidiFile(path, &error)) << error;
      ++files;
      Integer last = 0;
      for (Integer t = 0; t < s.Tracks()->Count(); ++t) {
        TSequencerTrack* tr = s.Tracks()->GetTrack(t);
        // Events are ordered within a track but not across tracks, so the latest start is taken
        // over the whole song.
        for (Integer e = 0; e < tr->Events()->Count(); ++e) last = std::max(last, tr->Events()->Event(e)->Time);
      }
      ASSERT_GT(s.Bars()->Count(), 0);
      // The comparison is strict because EndTick must lie beyond the last event: an event exactly
      // on a bar line needs the bar that starts there.
      EXPECT_GT(s.Bars()->GetBar(s.Bars()->Count() - 1)->EndTick, last);
    }
  }
  if (files == 0) GTEST_SKIP() << "mma is not installed";
}

}  // namespace

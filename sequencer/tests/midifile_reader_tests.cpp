// The MIDI file reader on files written byte by byte: running status, SysEx
// packets, note pairing, RIFF files, and damaged files refused with the
// reader's messages.
#include <gtest/gtest.h>

#include "sequencer/midifile/mididata.h"
#include "sequencer/tests/midifile_builder.h"

namespace {

using smf::Bytes;

// Returns the reader's message, or an empty string when the load succeeds, so a damaged file that
// is accepted fails the caller's comparison. On refusal it also checks that the object is inactive
// and holds no half-read tracks.
std::string ReadError(const Bytes& bytes, const std::string& name = "t.mid") {
  TMidiData d;
  try {
    d.LoadFromMemory(bytes, name);
  } catch (const std::exception& e) {
    EXPECT_FALSE(d.Active());
    EXPECT_EQ(d.TrackCount(), 0);
    return e.what();
  }
  return std::string();
}

// A meta event's stored bytes begin with its type, which is why lengths checked below are one more
// than the text. An event without stored bytes gives 0.
Byte MetaType(const TMidiTrackStream& t, const TMidiEvent& e) {
  const Byte* b = t.EventBytes(e);
  return b ? b[0] : 0;
}

TEST(MidiReader, RunningStatusNotesAndTheAddedEndOfTrack) {
  smf::Track t;
  // The deltas put the messages at ticks 0, 10, 20, 50 and 55. Three of them have no status byte
  // and take 0x91 from the first.
  t.Ev(0, {0x91, 60, 100}).Ev(10, {62, 90}).Ev(10, {64, 80}).Ev(30, {60, 0}).Ev(5, {0x81, 62, 0});
  TMidiData d;
  d.LoadFromMemory(smf::File(0, 96, {t}), "a.mid");
  ASSERT_TRUE(d.Active());
  EXPECT_EQ(d.Format(), 0);
  EXPECT_EQ(d.PPQN(), 96);
  ASSERT_EQ(d.TrackCount(), 1);
  const TMidiTrackStream& tr = *d.Track(0);
  // Five messages and the end of track the file lacked, at the last time.
  ASSERT_EQ(tr.EventCount(), 6);
  for (Integer i = 0; i < 4; ++i) EXPECT_EQ(tr.GetEvent(i)->Status, 0x91) << i;
  EXPECT_EQ(tr.GetEvent(2)->Data[0], 64);
  EXPECT_EQ(tr.GetEvent(2)->Time, 20);
  const TMidiEvent& end = *tr.GetEvent(5);
  EXPECT_EQ(end.Status, 0xFF);
  // 47 is 0x2F, the end-of-track meta type.
  EXPECT_EQ(MetaType(tr, end), 47);
  EXPECT_EQ(end.Time, 55);
  // 60 pairs with its running-status note-off (velocity 0), 62 with 81 62.
  EXPECT_EQ(tr.GetEvent(0)->Partner, 3);
  EXPECT_EQ(tr.GetEvent(3)->Partner, 0);
  EXPECT_EQ(tr.GetEvent(1)->Partner, 4);
  EXPECT_EQ(tr.GetEvent(2)->Partner, -1);
  // The reader counts channels from 0, as the status nibble does; the importer adds 1.
  EXPECT_EQ(tr.FirstChannel(), 1);
}

TEST(MidiReader, SixOverlappingNotesOfOnePitchLeaveTheSixthUnpaired) {
  smf::Track t;
  for (int i = 0; i < 6; ++i) t.Ev(1, {0x90, 60, 100});
  t.Ev(1, {0x80, 60, 0}).Ev(1, {0x80, 60, 0});
  TMidiData d;
  d.LoadFromMemory(smf::File(0, 96, {t}), "a.mid");
  const TMidiTrackStream& tr = *d.Track(0);
  // At most five notes of one pitch are held open at a time. Indices 0 to 4 fill the places, so
  // the sixth note-on finds none, and the two note-offs close 4 and then 3.
  EXPECT_EQ(tr.GetEvent(5)->Partner, -1);
  // Note-offs pair with the latest open note-on.
  EXPECT_EQ(tr.GetEvent(6)->Partner, 4);
  EXPECT_EQ(tr.GetEvent(7)->Partner, 3);
}

TEST(MidiReader, MetaEventsNamesProgramsAndSplitSysEx) {
  smf::Track t;
  // A SysEx message split over two packets stays two events, the F0 one and the F7 one, which
  // gives seven events with the end of track.
  t.Text(0, 1, "first text").Ev(0, {0xF0, 3, 0x43, 0x10, 0x4C}).Ev(0, {0xF7, 2, 0x00, 0xF7});
  t.Text(0, 3, std::string("Bass\0junk", 9)).Ev(0, {0xC2, 33}).Ev(0, {0xC2, 34}).End(10);
  TMidiData d;
  d.LoadFromMemory(smf::File(1, 480, {t}), "a.mid");
  const TMidiTrackStream& tr = *d.Track(0);
  ASSERT_EQ(tr.EventCount(), 7);
  // The name event wins although a text event comes before it, and it is cut at its zero byte. The
  // event itself keeps the full data, as its length shows further down.
  EXPECT_EQ(tr.TrackName(), "Bass");
  EXPECT_EQ(tr.FirstProgram(), 33);
  EXPECT_EQ(tr.FirstChannel(), 2);
  const TMidiEvent& sx = *tr.GetEvent(1);
  EXPECT_EQ(sx.Status, 0xF0);
  // Only the bytes after the count are stored, without F0 or the count itself, so index 2 is the
  // last of the three.
  ASSERT_EQ(sx.DataLength, 3);
  EXPECT_EQ(tr.EventBytes(sx)[2], 0x4C);
  const TMidiEvent& name = *tr.GetEvent(3);
  EXPECT_EQ(name.DataLength, 10);  // type byte + nine
  // Without a name the first text names the track.
  smf::Track u;
  u.Text(0, 1, "one").Text(0, 1, "two");
  d.LoadFromMemory(smf::File(1, 480, {u}), "b.mid");
  EXPECT_EQ(d.Track(0)->TrackName(), "one");
}

TEST(MidiReader, FindAndInsertKeepTheEndOfTrackLast) {
  smf::Track t;
  t.Ev(0, {0x90, 60, 1}).Ev(10, {0x90, 61, 1}).Ev(0, {0x90, 62, 1}).End(10);
  TMidiData d;
  d.LoadFromMemory(smf::File(0, 96, {t}), "a.mid");
  // Track hands out a const pointer, and the cast opens the editing calls. Changing the track is
  // allowed because d itself is not const.
  auto& tr = const_cast<TMidiTrackStream&>(*d.Track(0));
  // The events stand at ticks 0, 10, 10 and 20. The search finds the first at or after the time
  // asked for, so 5 gives index 1; a second argument of 1 asks for the next one at tick 10. Past
  // the end of track it returns -1.
  EXPECT_EQ(tr.FindEventIndex(10, 0), 1);
  EXPECT_EQ(tr.FindEventIndex(10, 1), 2);
  EXPECT_EQ(tr.FindEventIndex(5, 0), 1);
  EXPECT_EQ(tr.FindEventIndex(21, 0), -1);
  const Byte off[] = {0x80, 60, 0};
  // Tick 50 is later than the end of track at 20, so that event moves to 50 and remains last. The
  // new note-off also becomes the partner of the note-on for 60.
  tr.InsertEvent(50, off, 3);
  ASSERT_EQ(tr.EventCount(), 5);
  EXPECT_EQ(tr.GetEvent(3)->Time, 50);
  EXPECT_EQ(tr.GetEvent(4)->Time, 50);
  EXPECT_EQ(MetaType(tr, *tr.GetEvent(4)), 47);
  EXPECT_EQ(tr.GetEvent(0)->Partner, 3);
  EXPECT_TRUE(tr.Modified());
  tr.InsertMeta(10, 6, 2, reinterpret_cast<const Byte*>("Hi"));
  // A new event goes behind those already at its tick: 10 is held by indices 1 and 2, so the meta
  // event gets index 3.
  EXPECT_EQ(MetaType(tr, *tr.GetEvent(3)), 6);
}

TEST(MidiReader, RiffMidiFilesReadTheirDataChunk) {
  smf::Track t;
  t.Ev(0, {0x90, 60, 100}).Ev(96, {0x80, 60, 0}).End();
  const Bytes midi = smf::File(0, 96, {t});
  TMidiData d;
  d.LoadFromMemory(smf::Rmid(midi), "/songs/song.rmi");
  EXPECT_TRUE(d.IsRiff());
  EXPECT_EQ(d.FileName(), "/songs/song.MID");
  ASSERT_EQ(d.TrackCount(), 1);
  EXPECT_EQ(d.Track(0)->EventCount(), 3);
  // A RIFF body is known by its bytes also under a plain name.
  d.LoadFromMemory(smf::Rmid(midi), "song.mid");
  EXPECT_EQ(d.TrackCount(), 1);
  // The .rmi extension alone demands a RIFF file, so plain MIDI bytes under such a name are
  // refused.
  EXPECT_EQ(ReadError(midi, "x.rmi"), "Unable to descend into RMID");
  Bytes noData = smf::Rmid(midi);
  noData[24] = 'x';  // the "data" id
  EXPECT_EQ(ReadError(noData, "x.rmi"), "Unable to descend into data");
  Bytes longChunk = smf::Rmid(midi);
  // RIFF lengths are little-endian, so this is the lowest byte. The chunk held 34 bytes and now
  // claims 255, more than the file has.
  longChunk[28] = 0xFF;  // the data chunk's length
  EXPECT_EQ(ReadError(longChunk, "x.rmi"), "RIFF chunk runs past the end of the file");
}

TEST(MidiReader, DamagedFilesAreRefusedWithTheirMessage) {
  smf::Track good;
  good.Ev(0, {0x90, 60, 100}).End(10);
  const Bytes ok = smf::File(0, 96, {good});

  Bytes truncated = ok;
  truncated.resize(truncated.size() - 3);
  Bytes cutInside = smf::Header(0, 1, 96);
  // The chunk is as long as it says, but its two bytes are a delta and a note-on status, so the
  // event lacks its data.
  smf::Append(cutInside, Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 2, 0x00, 0x90});
  Bytes bigSysEx = smf::Header(0, 1, 96);
  {
    smf::Track t;
    // 0x84 0x80 0x00 is 4 * 16384 = 65536, one more than a 16-bit length can hold. The bytes are
    // really there, so the size limit is what refuses the event and not the end of the track.
    t.body = {0x00, 0xF0, 0x84, 0x80, 0x00};  // 65536 bytes follow
    t.body.resize(t.body.size() + 65536, 0x01);
    smf::Append(bigSysEx, t.Chunk());
  }
  Bytes bigMeta = smf::Header(0, 1, 96);
  {
    smf::Track t;
    // 3 * 16384 + 127 * 128 + 127 = 65535. The type byte is stored with the data and makes it
    // 65536, so the limit for meta events is one lower than for SysEx.
    t.body = {0x00, 0xFF, 0x01, 0x83, 0xFF, 0x7F};  // 65535 bytes follow
    t.body.resize(t.body.size() + 65535, 'a');
    smf::Append(bigMeta, t.Chunk());
  }
  auto withTrack = [](std::initializer_list<Byte> body) {
    smf::Track t;
    t.body = body;
    return smf::File(0, 96, {t});
  };
  Bytes missingTrack = smf::Header(1, 2, 96);
  smf::Append(missingTrack, good.Chunk());
  Bytes wrongChunk = ok;
  // Byte 14 is the first of the track chunk's ID, right behind the 14-byte header.
  wrongChunk[14] = 'X';

  // The exact message matters, since it shows which check refused the file. The meta count past
  // the track is 33554431, far over the size limit too, yet the track's end is reported: bounds
  // are checked before size.
  struct Case {
    const char* what;
    Bytes bytes;
    std::string message;
  } cases[] = {
      {"not a MIDI file", Bytes{'R', 'I', 'F', 'X', 0, 0}, "Invalid MIDI file ID"},
      {"header shorter than six", {'M', 'T', 'h', 'd', 0, 0, 0, 5, 0, 0, 0, 0, 0}, "Invalid MIDI header size"},
      {"header longer than the file", {'M', 'T', 'h', 'd', 0, 0, 1, 0, 0, 0, 0, 1, 0, 96}, "Invalid MIDI header size"},
      {"track chunk id", wrongChunk, "Invalid track start ID"},
      {"truncated track", truncated, "Track length beyond the end of the file"},
      {"event cut by the track's end", cutInside, "Track data ends inside an event"},
      {"fewer tracks than the header says", missingTrack, "The file ends before all its tracks"},
      {"data byte first", withTrack({0x00, 0x3C, 0x40}), "Error in Running Status"},
      {"data byte after SysEx only", withTrack({0x00, 0xF0, 0x01, 0x43, 0x00, 0x3C, 0x40}), "Error in Sysex"},
      {"five-byte time step", withTrack({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 1}),
       "Invalid variable-length number (more than four bytes)"},
      {"SysEx count past the track", withTrack({0x00, 0xF0, 0x7F, 0x01, 0x02}),
       "Event data runs past the end of the track"},
      {"meta count past the track", withTrack({0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 'a'}),
       "Event data runs past the end of the track"},
      {"SysEx of 65536 bytes", bigSysEx, "SysEx message too long (65536 bytes or more)"},
      {"meta of 65535 bytes", bigMeta, "Meta event too long (65535 bytes or more)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadError(c.bytes), c.message) << c.what;
}

TEST(MidiReader, LongestAcceptedEventsAndTheTrackCapacity) {
  // 65535 SysEx bytes and 65534 meta bytes still fit the 16-bit lengths.
  smf::Track t;
  t.body = {0x00, 0xF0, 0x83, 0xFF, 0x7F};
  t.body.resize(t.body.size() + 65535, 0x01);
  smf::Track m;
  // 0x83 0xFF 0x7E is 65534, and with the type byte the event fills the same 65535 as the SysEx
  // message above.
  m.body = {0x00, 0xFF, 0x01, 0x83, 0xFF, 0x7E};
  m.body.resize(m.body.size() + 65534, 'a');
  TMidiData d;
  d.LoadFromMemory(smf::File(1, 96, {t, m}), "a.mid");
  EXPECT_EQ(d.Track(0)->GetEvent(0)->DataLength, 65535);
  EXPECT_EQ(d.Track(1)->GetEvent(0)->DataLength, 65535);
  // One event more than the importer's capacity.
  smf::Track many;
  // The <= adds one event beyond the capacity. 0xF8 is a message of one status byte, so two bytes
  // with its delta are enough for an event.
  for (Integer i = 0; i <= kMidiTrackCapacity; ++i) many.body.insert(many.body.end(), {0x00, 0xF8});
  EXPECT_EQ(ReadError(smf::File(0, 96, {many})), "Size exceeds capacity");
}

TEST(MidiReader, EmptyNameAndInactiveData) {
  TMidiData d;
  // Without a file name, activation gives an empty set with a default of 180 ticks a quarter. Once
  // a name is set, activation loads that file, and a failed load must leave the object inactive.
  d.SetActive(true);
  EXPECT_TRUE(d.Active());
  EXPECT_EQ(d.TrackCount(), 0);
  EXPECT_EQ(d.PPQN(), 180);
  d.SetFileName("/nonexistent/folder/x.mid");
  EXPECT_THROW(d.SetActive(true), EMidiData);
  EXPECT_FALSE(d.Active());
}

}  // namespace

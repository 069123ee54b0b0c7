/*
 * Checks how a song turns ticks into milliseconds, bars and beats, and how its tempo, meter,
 * marker and system exclusive records are edited and stored. A new song has 120 ticks per quarter,
 * 100 BPM and 4/4 bars; tempos are kept in hundredths of a BPM, so 12000 is 120 BPM. The time
 * conversions use values worked out beforehand, so PrepareTempoMap or RecalcTempoMap has to run
 * after a tempo event is edited in place. In the same way RebuildBars derives the bars from the
 * meter records. Those records number bars from 1, while GetBar takes an index from 0.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "sequencer/tests/songtestutil.h"

namespace {

// Changes the first tempo event found at the tick, or adds one when there is none. Editing in
// place matters for tick 0, where a new song already has its start tempo. The tempo map is not
// recalculated here; the caller does that.
void SetTempo(TSequencer& s, Integer tick, Integer bpm100) {
  for (Integer i = 0; i < s.TempoList()->Count(); ++i)
    if (s.TempoList()->Event(i)->Time == tick) {
      s.TempoList()->Event(i)->Data1 = bpm100;
      return;
    }
  // A failed ASSERT leaves this helper but not the test that called it; the test is still marked
  // as failed.
  ASSERT_TRUE(s.AddTempoEvent(tick, bpm100));
}

// Adds a meter record from the given bar on. The records are sorted before the bars are rebuilt
// from them, so callers may add bars in any order and read the new bar positions at once.
void AddMeter(TSequencer& s, Integer bar, Byte beats, Byte unit, Byte key = 0) {
  TMeterKeyRecord r;
  r.Bar = bar;
  r.BeatsPerBar = beats;
  r.BeatUnit = unit;
  r.Key = key;
  ASSERT_NE(s.MeterKeys()->AddRecord(r), nullptr);
  s.MeterKeys()->SortByBar();
  RebuildBars(s.Bars(), s.MeterKeys(), &s);
}

TEST(TempoMap, ANewSongHasItsStartTempoAtOnce) {
  TSequencer s;
  ASSERT_EQ(s.TempoList()->Count(), 1);
  EXPECT_EQ(s.TempoList()->Event(0)->Time, 0);
  EXPECT_EQ(s.TempoList()->Event(0)->Data1, 10000);
  // 100 BPM at 120 ticks per quarter: 5 ms per tick, before any other call.
  EXPECT_EQ(TicksToMilliseconds(120, &s), 600);
  EXPECT_EQ(MillisecondsToTicks(600, &s), 120);
}

TEST(TempoMap, StartTempoRules) {
  TSequencer s;
  s.PrepareTempoMap();
  ASSERT_EQ(s.TempoList()->Count(), 1);
  EXPECT_EQ(s.TempoList()->Event(0)->Time, 0);
  EXPECT_EQ(s.TempoList()->Event(0)->Data1, 10000);

  // Lists filled from nothing (as a reader fills them).
  TSequencer late;
  // Removes the start tempo the constructor put in, so that the list looks like one being filled
  // from a file.
  late.TempoList()->Clear();
  late.AddTempoEvent(480, 9000);
  // With nothing at tick 0, the first tempo found is also put there: 9000 at tick 0 beside the
  // event at 480.
  late.PrepareTempoMap();
  ASSERT_EQ(late.TempoList()->Count(), 2);
  EXPECT_EQ(late.TempoList()->Event(0)->Time, 0);
  EXPECT_EQ(late.TempoList()->Event(0)->Data1, 9000);
  EXPECT_EQ(late.StartTempo(), 9000);

  TSequencer three;
  three.TempoList()->Clear();
  three.AddTempoEvent(0, 11000);
  three.AddTempoEvent(0, 12000);
  three.AddTempoEvent(0, 13000);
  three.AddTempoEvent(240, 14000);
  // Of several tempos at tick 0 the one added first stays. 12000 and 13000 go, and the event at
  // 240 makes the count two.
  three.PrepareTempoMap();
  ASSERT_EQ(three.TempoList()->Count(), 2);
  EXPECT_EQ(three.TempoList()->Event(0)->Data1, 11000);
}

TEST(TempoMap, ZeroTempoIsRefusedNeverDividedBy) {
  TSequencer s;
  EXPECT_FALSE(s.AddTempoEvent(0, 0));
  EXPECT_FALSE(s.AddTempoEvent(100, -5));
  // A zero tempo that got into the list some other way (a file) goes.
  s.TempoList()->Clear();
  s.TempoList()->Add(MakeEvent(0, ekTempo, 0, 0, 0));
  s.TempoList()->Add(MakeEvent(480, ekTempo, 12000, 0, 0));
  s.PrepareTempoMap();
  // The zero tempo is gone and the 12000 of tick 480 now also stands at tick 0, which gives 500 ms
  // per quarter.
  ASSERT_EQ(s.TempoList()->Count(), 2);
  EXPECT_EQ(s.TempoList()->Event(0)->Data1, 12000);
  EXPECT_EQ(TicksToMilliseconds(120, &s), 500);
  // A zero tempo or a zero timebase gives 1 ms per tick in place of a division by zero.
  EXPECT_EQ(TSequencer::MsPerTick(100, 120, 0.0f), 1.0f);
  EXPECT_EQ(TSequencer::MsPerTick(100, 0, 120.0f), 1.0f);
  // A refused percentage leaves the one in force.
  EXPECT_FALSE(s.SetTempoPercentage(0));
  EXPECT_EQ(s.TempoPercentage(), 100);
}

TEST(TempoMap, TicksAndMillisecondsThroughTempoChanges) {
  TSequencer s;
  s.PrepareTempoMap();
  SetTempo(s, 0, 12000);
  s.RecalcTempoMap();
  EXPECT_EQ(TicksToMilliseconds(120, &s), 500);
  EXPECT_EQ(MillisecondsToTicks(500, &s), 120);
  EXPECT_EQ(TicksToMilliseconds(0, &s), 0);

  SetTempo(s, 480, 6000);
  s.PrepareTempoMap();
  // Each tempo event carries the milliseconds at which it begins: 480 ticks at 120 BPM are 4
  // quarters of 500 ms. Tick 600 is then 2000 ms plus 120 ticks at 60 BPM, another 1000 ms.
  EXPECT_FLOAT_EQ(GetAuxMs(*s.TempoList()->Event(1)), 2000.0f);
  EXPECT_EQ(TicksToMilliseconds(600, &s), 3000);
  EXPECT_EQ(MillisecondsToTicks(3000, &s), 600);
  EXPECT_EQ(TicksToMilliseconds(480, &s), 2000);
  EXPECT_EQ(MillisecondsToTicks(1000, &s), 240);
  // Times before the song's start give tick 0, not a negative tick.
  EXPECT_EQ(MillisecondsToTicks(-5, &s), 0);
  EXPECT_FLOAT_EQ(s.MsPerTickAt(500), 60000.0f / 60.0f / 120.0f);

  // Half speed doubles every time: the quarter goes from 500 to 1000 ms, and tick 600 from 3000 to
  // 6000 ms. The stored tempos stay as they are, so the map has to be recalculated for this to
  // show.
  ASSERT_TRUE(s.SetTempoPercentage(50));
  s.RecalcTempoMap();
  EXPECT_EQ(TicksToMilliseconds(120, &s), 1000);
  EXPECT_EQ(TicksToMilliseconds(600, &s), 6000);
  EXPECT_EQ(MillisecondsToTicks(6000, &s), 600);
}

TEST(TempoMap, BarsOfANewSong) {
  TSequencer s;
  EXPECT_EQ(s.Bars()->Count(), 500);
  // 500 bars of 480 ticks each.
  EXPECT_EQ(s.SongEnd(), 240000);
  const TBarRecord* bar3 = s.Bars()->GetBar(2);
  EXPECT_EQ(bar3->StartTick, 960);
  EXPECT_EQ(bar3->TicksPerBeat, 120);
  EXPECT_EQ(bar3->BarNumber, 3);
  // Bars are drawn at one pixel for two ticks, so a 4/4 bar is 240 wide and the third one begins
  // at 480.
  EXPECT_EQ(bar3->Width, 480 / 2);
  EXPECT_EQ(bar3->XPosition, 2 * 240);
  EXPECT_EQ(BarIndexAtTick(960, s.Bars()), 2);
  EXPECT_EQ(BarIndexAtTick(959, s.Bars()), 1);
  // Ticks outside the song give the nearest bar, the first or the last, so the result can be used
  // as an index.
  EXPECT_EQ(BarIndexAtTick(-40, s.Bars()), 0);
  EXPECT_EQ(BarIndexAtTick(10000000, s.Bars()), 499);
  EXPECT_EQ(FormatBarBeatTick(0, &s), "001:01:000");
  // 250 ticks into the bar are two beats of 120 and 10 ticks. Bars and beats are counted from 1
  // but ticks from 0, hence beat 3, tick 010.
  EXPECT_EQ(FormatBarBeatTick(960 + 250, &s), "003:03:010");
}

TEST(TempoMap, MeterChangesMoveBarsAndBeats) {
  TSequencer s;
  AddMeter(s, 2, 3, 4, 1);  // 3/4 in G from bar 2
  AddMeter(s, 3, 7, 8);     // 7/8 from bar 3
  AddMeter(s, 4, 4, 4);
  const TBarRecord* b2 = s.Bars()->GetBar(1);
  const TBarRecord* b3 = s.Bars()->GetBar(2);
  EXPECT_EQ(b2->StartTick, 480);
  // A bar lasts its beats times a whole note divided by the unit: 3 x 480 / 4 = 360, and 7 x 480 /
  // 8 = 420 for the next one.
  EXPECT_EQ(b2->Length, 360);
  EXPECT_EQ(b2->Key, 1);
  EXPECT_EQ(b3->StartTick, 840);
  EXPECT_EQ(b3->Length, 420);
  EXPECT_EQ(b3->TicksPerBeat, 60);
  EXPECT_EQ(s.Bars()->GetBar(3)->StartTick, 1260);
  // Three bars end at tick 1260 and the other 497 are 4/4 again.
  EXPECT_EQ(s.SongEnd(), 1260 + 497 * 480);

  Integer bar, beat, tick;
  // A beat follows the meter's unit: in 7/8 it has 60 ticks, so 125 is two beats and 5 ticks.
  s.TickToBarBeat(840 + 125, bar, beat, tick);
  EXPECT_EQ(bar, 3);
  EXPECT_EQ(beat, 3);
  EXPECT_EQ(tick, 5);
  // The last tick of the 3/4 bar: 359 is two beats of 120 and 119 ticks.
  EXPECT_EQ(FormatBarBeatTick(480 + 359, &s), "002:03:119");
  // DescribeBar takes a tick, and 500 lies in bar 2. NumeratorOfBar and DenominatorOfBar take a
  // bar index, where 2 is the third bar, in 7/8.
  EXPECT_EQ(s.MeterKeys()->DescribeBar(500), "3/4 - G");
  EXPECT_EQ(s.MeterKeys()->DescribeBar(0), "4/4 - C");
  EXPECT_EQ(s.MeterKeys()->NumeratorOfBar(2), 7);
  EXPECT_EQ(s.MeterKeys()->DenominatorOfBar(2), 8);

  // Milliseconds follow the shorter bars: at 120 BPM bar 4 starts at
  // 1260 ticks = 5250 ms.
  s.PrepareTempoMap();
  s.TempoList()->Event(0)->Data1 = 12000;
  s.RecalcTempoMap();
  EXPECT_EQ(TicksToMilliseconds(s.Bars()->GetBar(3)->StartTick, &s), 5250);
}

// 100,000 bars of 255/1 pass the last tick an integer holds: the bars
// from there on all end at it, none wraps to before the song's start.
TEST(TempoMap, BarsPastTheLastTickEndThere) {
  TSequencer s;
  // One such bar has 255 x 480 = 122,400 ticks, so the largest 32-bit tick is passed within bar
  // 17,545, long before the last bar.
  AddMeter(s, 1, 255, 1);
  s.SetBarCount(kMaxBarCount);
  ASSERT_EQ(s.Bars()->Count(), kMaxBarCount);
  for (Integer i = 1; i < s.Bars()->Count(); ++i) {
    const TBarRecord* b = s.Bars()->GetBar(i);
    // Bars have to join without gaps and never run backwards; from the limit on they may be empty,
    // with start and end on the same tick.
    ASSERT_EQ(b->StartTick, s.Bars()->GetBar(i - 1)->EndTick) << i;
    ASSERT_GE(b->EndTick, b->StartTick) << i;
    ASSERT_GE(b->XPosition, s.Bars()->GetBar(i - 1)->XPosition) << i;
  }
  EXPECT_EQ(s.SongEnd(), INT32_MAX);
}

TEST(TempoMap, ZeroMeterIsRefusedNeverDividedBy) {
  TSequencer s;
  // The two fields are made zero one at a time, so that each check has to refuse the record by
  // itself.
  TMeterKeyRecord bad;
  bad.Bar = 2;
  bad.BeatUnit = 0;
  EXPECT_EQ(s.MeterKeys()->AddRecord(bad), nullptr);
  bad.BeatUnit = 4;
  bad.BeatsPerBar = 0;
  EXPECT_EQ(s.MeterKeys()->AddRecord(bad), nullptr);
  // A zero unit that reached the list directly (as a file reader might put
  // it there) is dropped before the bars are built.
  auto* raw = new TMeterKeyRecord();
  raw->Bar = 3;
  raw->BeatUnit = 0;
  s.MeterKeys()->Add(raw);
  RebuildBars(s.Bars(), s.MeterKeys(), &s);
  // Bar 3 keeps the 4/4 of the bars before it, as if the bad record had never been there.
  EXPECT_EQ(s.Bars()->GetBar(2)->Length, 480);
  EXPECT_EQ(s.SongEnd(), 240000);
  for (Integer i = 0; i < s.MeterKeys()->Count(); ++i) EXPECT_NE(s.MeterKeys()->GetRecord(i)->BeatUnit, 0);
}

TEST(TempoMap, MeterKeyListRules) {
  TSequencer s;
  s.MeterKeys()->EnsureFirstBar();
  ASSERT_EQ(s.MeterKeys()->Count(), 1);
  EXPECT_EQ(s.MeterKeys()->GetRecord(0)->Bar, 1);
  AddMeter(s, 5, 3, 4);
  AddMeter(s, 5, 6, 8);
  // Two records for bar 5 become one, which leaves bars 1 and 5.
  s.MeterKeys()->RemoveDuplicates();
  EXPECT_EQ(s.MeterKeys()->Count(), 2);

  TMeterKeys copy(&s);
  AddMeter(s, 9, 2, 4);
  // The range runs from the start of bar 5, tick 1920, to tick 3850. Both 3/4 and 6/8 make a bar
  // of 360 ticks, so bar 9 starts at 1920 + 4 x 360 = 3360 and is inside whichever record of bar 5
  // was kept.
  copy.CopyRange(4 * 480, 8 * 480 + 10, &s, s.MeterKeys());
  ASSERT_EQ(copy.Count(), 2);  // bars 5 and 9: with 3/4 from bar 5 the end tick lies in bar 10
}

TEST(TempoMap, MeterKeyEditsByBars) {
  TSequencer s;
  AddMeter(s, 3, 3, 4);
  AddMeter(s, 6, 5, 4);
  // Shift bars 3..6 one bar later: bar 7 (overwritten) is cleared first.
  AddMeter(s, 8, 2, 4);
  RebuildBars(s.Bars(), s.MeterKeys(), &s);
  // The range ends on the last tick of bar 6, not on the first of bar 7. The length handed on is
  // that of bar 7, 5/4 or 600 ticks.
  Integer from = s.Bars()->GetBar(2)->StartTick, to = s.Bars()->GetBar(5)->EndTick - 1;
  Integer barLen = s.Bars()->GetBar(6)->Length;
  ShiftMeterKeys(from, to, barLen, &s, s.MeterKeys());
  std::vector<Integer> bars;
  for (Integer i = 0; i < s.MeterKeys()->Count(); ++i) bars.push_back(s.MeterKeys()->GetRecord(i)->Bar);
  // The records of bars 3 and 6 have moved to 4 and 7; those of bars 1 and 8 lie outside the range
  // and stay.
  EXPECT_EQ(bars, (std::vector<Integer>{1, 4, 7, 8}));

  // The end given is the first tick of bar 7, and the record of bar 7 is deleted too, so the range
  // includes its end.
  DeleteMeterKeysInRange(s.Bars()->GetBar(3)->StartTick, s.Bars()->GetBar(6)->StartTick, s.MeterKeys(), &s);
  bars.clear();
  for (Integer i = 0; i < s.MeterKeys()->Count(); ++i) bars.push_back(s.MeterKeys()->GetRecord(i)->Bar);
  EXPECT_EQ(bars, (std::vector<Integer>{1, 8}));
}

TEST(TempoMap, TimebaseChangeRescalesTimesNotDurations) {
  TSequencer s;
  TSequencerTrack* t = s.Tracks()->AddTrack(1);
  t->Events()->Add(MakeEvent(120, ekNoteOn, 60, 100, 90));
  s.PrepareTempoMap();
  s.AddTempoEvent(240, 9000);
  AddMarkerRecord(360, "verse", s.Markers());
  // Going from 120 to 480 ticks per quarter multiplies every position by four: note 120 to 480,
  // tempo 240 to 960, marker 360 to 1440. The note's duration stays 90, as it is not counted in
  // ticks of the timebase.
  ASSERT_TRUE(s.ChangeTimebaseTo(480));
  EXPECT_EQ(s.TPQN(), 480);
  EXPECT_EQ(t->Events()->Event(0)->Time, 480);
  EXPECT_EQ(t->Events()->Event(0)->Duration, 90);
  EXPECT_EQ(s.TempoList()->Event(1)->Time, 960);
  EXPECT_EQ(s.Markers()->GetMarker(0)->Tick, 1440);
  EXPECT_EQ(s.Bars()->GetBar(1)->StartTick, 1920);
  EXPECT_FALSE(s.ChangeTimebaseTo(0));
  EXPECT_EQ(s.TPQN(), 480);
}

TEST(TempoMap, FormatSampleTime) {
  // 3723 seconds are 1 hour, 2 minutes and 3 seconds; the extra 24,000 samples are half a second,
  // shown in hundredths.
  EXPECT_EQ(FormatSampleTime(48000LL * 3723 + 24000, 48000), "0001:02:03.50");
  // The rate is taken in whole samples per millisecond (44 at 44100 Hz).
  EXPECT_EQ(FormatSampleTime(44LL * 1000, 44100), "0000:00:01.00");
  EXPECT_EQ(FormatSampleTime(0, 44100), "0000:00:00.00");
  // A rate of zero gives the zero time instead of a division.
  EXPECT_EQ(FormatSampleTime(5, 0), "0000:00:00.00");
}

TEST(SongRecords, StoredImages) {
  TMeterKeyRecord mk;
  mk.Bar = 0x0102;
  mk.BeatsPerBar = 7;
  mk.BeatUnit = 8;
  mk.Key = 253;  // 3 flats
  Byte b[20];
  MeterKeyToBytes(mk, b);
  // The bar is a 32-bit number, low byte first, and 0x0102 is used so that a wrong byte order
  // would show. Beats, unit and key follow at bytes 4 to 6, and the rest is zero.
  const Byte expected[20] = {0x02, 0x01, 0, 0, 7, 8, 253, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(b, expected, 20));
  TMeterKeyRecord back;
  MeterKeyFromBytes(b, back);
  EXPECT_EQ(back.Bar, 0x0102);
  EXPECT_EQ(back.Key, 253);

  TMarkerRecord m;
  m.Name = "Chorus";
  m.Tick = 960;
  Byte mb[272];
  MarkerToBytes(m, mb);
  // A marker's image has the length of the name, its letters and zeros up to byte 255, then the
  // tick at byte 256, low byte first: 960 is 0x03C0.
  EXPECT_EQ(mb[0], 6);
  EXPECT_EQ(0, std::memcmp(mb + 1, "Chorus", 6));
  EXPECT_EQ(mb[7], 0);
  EXPECT_EQ(mb[256], 0xC0);
  EXPECT_EQ(mb[257], 0x03);
  TMarkerRecord mback;
  MarkerFromBytes(mb, mback);
  EXPECT_EQ(mback.Name, "Chorus");
  EXPECT_EQ(mback.Tick, 960);
}

TEST(SongRecords, MarkerRangeEdits) {
  TMarkers m(nullptr);
  AddMarkerRecord(300, "c", &m);
  AddMarkerRecord(100, "a", &m);
  AddMarkerRecord(200, "b", &m);
  SortMarkers(&m);
  EXPECT_EQ(m.GetMarker(0)->Name, "a");
  ShiftMarkers(100, 200, -150, &m);  // 100 would go negative and stays
  EXPECT_EQ(m.GetMarker(0)->Tick, 100);
  // Shifting does not sort: the marker moved to tick 50 still comes after the one at 100.
  EXPECT_EQ(m.GetMarker(1)->Tick, 50);
  TMarkers copy(nullptr);
  // Both ends of the range count, so the markers at 50 and at 100 are copied, and the delete below
  // takes the same two.
  CopyMarkersInRange(&copy, 50, 100, &m);
  EXPECT_EQ(copy.Count(), 2);
  DeleteMarkersInRange(0, 100, &m);
  ASSERT_EQ(m.Count(), 1);
  EXPECT_EQ(m.GetMarker(0)->Name, "c");
}

}  // namespace

namespace {

// Keeps its own copy of every long message with its port, so the bytes can be checked after the
// call.
struct LongMidiEngine : TSequencerEngine {
  std::vector<std::pair<Integer, std::vector<Byte>>> sent;
  bool SendLongMidi(Integer port, const std::vector<Byte>& bytes) override {
    sent.emplace_back(port, bytes);
    return true;
  }
};

TEST(SongRecords, SysExBanksStreamAndSend) {
  TSysXBank b;
  b.Name = "GM On";
  b.Number = 3;
  b.Flag = 1;
  b.Port = 2;
  b.Data = {char(0xF0), 0x7E, 0x7F, 0x09, 0x01, char(0xF7)};
  TMemoryStream s;
  ASSERT_TRUE(StreamWriteSysXBank(s, b));
  // The first two bytes are the size of the name field, its length byte plus five letters. Then
  // come the number (2 bytes), the flag, the port, the data count (4 bytes), the data and twelve
  // zero bytes.
  const std::vector<Byte> expected = {6, 0, 5, 'G', 'M', ' ', 'O', 'n', 3, 0, 1, 2, 6, 0, 0, 0,
                                      0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(s.Data(), expected);
  // Writing leaves the position at the end, so the stream is rewound before it is read.
  s.SetPosition(0);
  TSysXBank back;
  ASSERT_TRUE(StreamReadSysXBank(s, back));
  EXPECT_EQ(back.Name, "GM On");
  EXPECT_EQ(back.Data, b.Data);

  std::vector<Byte> damaged = expected;
  // The count becomes 255 while 18 bytes are left. The name stands before the count, so an
  // untouched name shows that the record is filled in only after everything has been read.
  damaged[12] = 0xFF;  // data count beyond the stream
  TMemoryStream d(damaged);
  TSysXBank untouched;
  EXPECT_FALSE(StreamReadSysXBank(d, untouched));
  EXPECT_TRUE(untouched.Name.empty());

  TMarkerRecord m;
  m.Name = "A";
  m.Tick = 5;
  TMemoryStream ms;
  ASSERT_TRUE(StreamWriteMarker(ms, m));
  // Size field and length byte (3), one letter, the tick (4) and twelve spare bytes.
  EXPECT_EQ(ms.Size(), 3 + 1 + 4 + 12);

  LongMidiEngine engine;
  TSequencer seq;
  // The engine is declared before the sequencer and so outlives it.
  seq.SetEngine(&engine);
  seq.SysXBanks()->AddBank(b);
  TSysXBank empty;
  empty.Number = 1;
  seq.SysXBanks()->AddBank(empty);
  seq.SysXBanks()->SortByNumber();
  EXPECT_EQ(seq.SysXBanks()->GetBank(0)->Number, 1);
  EXPECT_FALSE(seq.SysXBanks()->SendBank(1));  // no bytes: nothing sent
  EXPECT_TRUE(seq.SysXBanks()->SendBank(3));
  ASSERT_EQ(engine.sent.size(), 1u);
  // The message goes to the port stored in the bank.
  EXPECT_EQ(engine.sent[0].first, 2);
  EXPECT_EQ(engine.sent[0].second.size(), 6u);
  // The copy belongs to the caller, who deletes it.
  TSysXBank* copy = CopySysXBank(seq.SysXBanks()->FindBank(3));
  EXPECT_EQ(copy->Data, b.Data);
  delete copy;
  EXPECT_TRUE(seq.SysXBanks()->DeleteBank(3));
  EXPECT_EQ(seq.SysXBanks()->FindBank(3), nullptr);
}

}  // namespace

// Playback without devices: the positions, the timer's tick, locate, loop,
// play and stop, the edit bracket, event output, the metronome and MIDI
// sync, thru and capture.
#include <gtest/gtest.h>

#include "sequencer/playback/eventoutput.h"
#include "sequencer/playback/metronome.h"
#include "sequencer/tests/songtestutil.h"

namespace {

// Plays songs without real devices or time. The recording engine keeps the messages it is sent and
// lets a test run the timer by hand with Tick(ms); the fake rack and card collect what synth
// tracks play. Most tests add tracks and events, call Play, tick and then compare messages and
// positions. The tempo is 120 BPM at 120 ticks a quarter, so a tick lasts 25/6 ms and a 3 ms step
// moves 0.72 ticks. Output from Play itself is cleared where just later messages matter.
class Playback : public ::testing::Test {
 protected:
  void SetUp() override {
    seq.SetEngine(&engine);
    seq.SetSynthMaster(&rack);
    seq.TempoList()->Event(0)->Data1 = 12000;  // 120.00 BPM
    // The tempo was written straight into the event, so the map has to be worked out again before
    // positions use it.
    seq.RecalcTempoMap();
  }
  TSequencerTrack* MidiTrack(Integer number, Integer channel = 1, Integer port = 1) {
    TSequencerTrack* t = seq.Tracks()->AddTrack(number);
    t->SetChannel(SmallInt(channel));
    t->SetPort(SmallInt(port));
    return t;
  }
  TSequencerTrack* SynthTrack(Integer number, Integer cardId = 3) {
    // A synth track's port is the id of its card, so the card is put in the rack under that id
    // before the track points to it. Tracks made here share the one fixture card.
    rack.Put(cardId, card);
    TSequencerTrack* t = seq.Tracks()->AddTrack(number);
    t->SetPort(SmallInt(cardId));
    t->SetTrackType(ttSynth);
    return t;
  }
  static TEventRecord Ev(Byte kind, Integer d1, Integer d2, Integer time = 0, Integer dur = 10) {
    TEventRecord e;
    e.Kind = kind, e.Data1 = d1, e.Data2 = d2, e.Time = time, e.Duration = dur, e.Channel = 1;
    return e;
  }
  RecordingEngine engine;
  FakeRack rack;
  EventCard card;
  TSequencer seq;
};

// ---- Positions ----------------------------------------------------------------

TEST_F(Playback, ThreeMillisecondStepsCarryTheFraction) {
  TSequencerPosition& p = *seq.MainPosition();
  p.SetTick(0);
  // 60000 ms / 120 beats / 120 ticks = 25/6 ms.
  EXPECT_FLOAT_EQ(p.MsPerTick(), 25.0f / 6.0f);
  // 334 x 3 = 1002 ms, and 1002 x 6 / 25 = 240.48, so tick 240. A 3 ms step is less than a tick;
  // without the carried fraction the position would not leave 0.
  for (int i = 0; i < 334; ++i) p.Advance(3.0f);
  EXPECT_EQ(p.Tick, 240);  // 1002 ms at 25/6 ms per tick
  EXPECT_EQ(p.Ms, 1002);
}

TEST_F(Playback, ATempoChangeTakesOverOnceItsTickIsReached) {
  // Tempos are in hundredths of a BPM, so 6000 is 60 BPM, half the starting tempo, and a tick
  // takes twice as long from there on.
  seq.AddTempoEvent(1920, 6000);
  seq.PrepareTempoMap();
  TSequencerPosition& p = *seq.MainPosition();
  p.SetTick(1900);
  const Single before = p.MsPerTick();
  while (p.Tick < 1920) p.Advance(3.0f);
  EXPECT_FLOAT_EQ(p.MsPerTick(), before * 2);
}

TEST_F(Playback, TheMidiPositionWaitsForTheOutputLatencyOnlyWithSynthTracks) {
  engine.latency = 40;
  MidiTrack(1)->Events()->Add(MakeEvent(0));
  seq.PreparePlayback();
  EXPECT_EQ(seq.MidiPosition()->StartDelay, 0);
  SynthTrack(2);
  // The delay is worked out in PreparePlayback, so it has to run again after a synth track is
  // added.
  seq.PreparePlayback();
  seq.Locate(false, 0);
  // 39 ms stay just below the latency of 40. The main position has moved about 9 ticks by then,
  // and the MIDI position still stands at 0.
  for (int ms = 0; ms < 39; ++ms) seq.AdvanceWithoutOutput(1.0f);
  EXPECT_EQ(seq.MidiPosition()->Tick, 0);
  EXPECT_GT(seq.MainPosition()->Tick, 0);
  // Now 49 ms have passed, 9 more than the delay, which is about 2 ticks for the MIDI position.
  for (int ms = 0; ms < 10; ++ms) seq.AdvanceWithoutOutput(1.0f);
  EXPECT_GT(seq.MidiPosition()->Tick, 0);
}

TEST_F(Playback, LocateIsLimitedToTheSong) {
  seq.Locate(true, -50.0f);
  EXPECT_EQ(seq.PlayPositionTick(), 0);
  // The end itself is a valid position; what lies past it is cut back to it.
  seq.Locate(true, Single(seq.SongEnd() + 1000));
  EXPECT_EQ(seq.PlayPositionTick(), seq.SongEnd());
}

// ---- Timer, play and stop -----------------------------------------------------------

TEST_F(Playback, TheTimerPlaysDueEventsInOrderAndStopSilences) {
  TSequencerTrack* t = MidiTrack(1, 2, 5);
  t->Events()->Add(MakeEvent(0, ekNoteOn, 60, 100, 60));
  t->Events()->Add(MakeEvent(0, ekController, 7, 90, 0));
  t->Events()->Add(MakeEvent(120, ekPitchBend, 0, 8191, 0));
  // Asks for the note-offs to be rebuilt. The list holds no note-off, so the one expected at tick
  // 60 comes from the note's duration.
  t->NoteOffsStale = 1;
  seq.ProjSettings().ChaseEvents = 0;
  ASSERT_TRUE(seq.Play());
  ASSERT_NE(engine.timer, nullptr);
  // Drops what Play sent by itself, so that just the timer's output is compared.
  engine.sent.clear();
  // A tick of 0 ms plays what is due at the current position without moving on.
  engine.Tick(0);
  // The note and the controller at tick 0, in list order.
  EXPECT_EQ(engine.ChannelMessages(), (std::vector<Cardinal>{Msg(0x91, 60, 100), Msg(0xB1, 7, 90)}));
  for (int i = 0; i < 100; ++i) engine.Tick(3);  // 300 ms = 72 ticks
  EXPECT_EQ(engine.ChannelMessages().back(), Msg(0x81, 60, 0));  // the note-off at tick 60
  for (int i = 0; i < 100; ++i) engine.Tick(3);
  // 600 ms are 144 ticks, past the bend at 120. The bend is sent with 8192 added: 8191 becomes
  // 16383, which is 127 in both data bytes.
  EXPECT_EQ(engine.ChannelMessages().back(), Msg(0xE1, 127, 127));
  for (auto& [port, m] : engine.sent) EXPECT_EQ(port, 5);
  engine.sent.clear();
  EXPECT_TRUE(seq.Stop());
  EXPECT_EQ(engine.timer, nullptr);
  EXPECT_FALSE(seq.Playing());
  // Channel 2 gets all notes off, all sound off and reset all controllers, in this order.
  EXPECT_EQ(engine.ChannelMessages(), (std::vector<Cardinal>{Msg(0xB1, 123), Msg(0xB1, 120), Msg(0xB1, 121)}));
  EXPECT_FALSE(seq.Stop());
}

TEST_F(Playback, PlayWithoutTracksStops) {
  EXPECT_FALSE(seq.Play());
  EXPECT_EQ(engine.timer, nullptr);
}

TEST_F(Playback, LoopingLocatesAndSilencesBeforeTheEventAtItsEnd) {
  TSequencerTrack* t = SynthTrack(1);
  // The note lies exactly on the loop end. The end does not belong to the loop, so the jump back
  // has to come before the note is played.
  t->Events()->Add(MakeEvent(1920, ekNoteOn, 72, 100, 10));
  seq.SetLoopStart(0);
  seq.SetLoopEnd(1920);
  seq.SetLoopOn(true);
  ASSERT_TRUE(seq.Play());
  // 20 ticks before the end need about 28 steps of 3 ms, so the 40 steps below are enough for one
  // jump and the position is still near the start.
  seq.Locate(true, 1900);
  card.events.clear();
  card.resets = 0;
  for (int i = 0; i < 40 && card.resets == 0; ++i) engine.Tick(3);
  EXPECT_GT(card.resets, 0);
  EXPECT_LT(seq.PlayPositionTick(), 100);
  for (const TToneCellEvent& e : card.events) EXPECT_NE(e.Number, 72) << "the note at the loop end played";
  seq.Stop();
}

TEST_F(Playback, AutoStopWaitsForTheEndBeatsAfterTheLastNote) {
  TSequencerTrack* t = MidiTrack(1);
  t->Events()->Add(MakeEvent(0, ekNoteOn, 60, 100, 120));
  seq.ProjSettings().StopAfterBeats = 2;
  seq.UpdateAutoStopTick();
  // The note ends at tick 120 and two beats of 120 ticks follow: 360.
  EXPECT_EQ(seq.AutoStopTick(), 120 + 2 * 120);
  ASSERT_TRUE(seq.Play());
  // The step limit ends the test with a failure, not a hang, if the song does not stop by itself.
  for (int i = 0; i < 2000 && seq.Playing(); ++i) engine.Tick(3);
  EXPECT_FALSE(seq.Playing());
  EXPECT_GT(seq.PlayPositionTick(), 360);
  // The stop may come a little after the tick, so the check allows up to two beats more.
  EXPECT_LT(seq.PlayPositionTick(), 360 + 2 * 120);
  // The idle registration goes with the next stop.
  seq.Stop();
  EXPECT_EQ(engine.timer, nullptr);
}

TEST_F(Playback, PauseFreezesThePositionAndSilences) {
  MidiTrack(1)->Events()->Add(MakeEvent(2000));
  ASSERT_TRUE(seq.Play());
  for (int i = 0; i < 10; ++i) engine.Tick(3);
  seq.TogglePause();
  // Read after the pause has begun, so ticks that ran before it do not count.
  const Integer at = seq.PlayPositionTick();
  EXPECT_EQ(engine.ChannelMessages().back(), Msg(0xB0, 120));
  for (int i = 0; i < 10; ++i) engine.Tick(3);
  EXPECT_EQ(seq.PlayPositionTick(), at);
  seq.TogglePause();
  for (int i = 0; i < 10; ++i) engine.Tick(3);
  EXPECT_GT(seq.PlayPositionTick(), at);
  seq.Stop();
}

TEST_F(Playback, ChaseSendsTheLatestControllerProgramAndBend) {
  TSequencerTrack* t = MidiTrack(1);
  t->Events()->Add(MakeEvent(0, ekController, 7, 10, 0));
  t->Events()->Add(MakeEvent(10, ekController, 7, 90, 0));
  t->Events()->Add(MakeEvent(20, ekProgramChange, 0, 5, 0));
  // The lowest bend: -8192 + 8192 = 0, so both data bytes are 0.
  t->Events()->Add(MakeEvent(30, ekPitchBend, 0, -8192, 0));
  t->Events()->Add(MakeEvent(40, ekNoteOn, 60, 100, 10));
  t->Events()->Add(MakeEvent(500, ekController, 7, 1, 0));
  // Lies behind the position at 500, so its value 2 must not be sent, while the controller exactly
  // at 500 counts.
  t->Events()->Add(MakeEvent(900, ekController, 7, 2, 0));
  seq.Locate(false, 500);
  engine.sent.clear();
  seq.ChaseControllers();
  // Backward from the play index (the first event at the position): the
  // note is skipped, the earlier controller 7 values too.
  EXPECT_EQ(engine.ChannelMessages(),
            (std::vector<Cardinal>{Msg(0xB0, 7, 1), Msg(0xE0, 0, 0), Msg(0xC0, 5, 0)}));
}

TEST_F(Playback, EditsWaitForTheTickAndRecordingRefusesThem) {
  Captured boxes;
  MidiTrack(1)->Events()->Add(MakeEvent(5000));
  ASSERT_TRUE(seq.Play());
  // While an edit is open the timer's ticks pass without playing or moving, so the event lists can
  // change without the playback reading them halfway.
  EXPECT_TRUE(seq.BeginEdit());
  const Integer at = seq.PlayPositionTick();
  for (int i = 0; i < 20; ++i) engine.Tick(3);
  EXPECT_EQ(seq.PlayPositionTick(), at) << "the tick ran during an edit";
  EXPECT_TRUE(seq.EndEdit());
  for (int i = 0; i < 20; ++i) engine.Tick(3);
  EXPECT_GT(seq.PlayPositionTick(), at);
  seq.SetRecording(true);
  EXPECT_FALSE(seq.BeginEdit());
  EXPECT_EQ(boxes.errors, (std::vector<std::string>{"Editing functions not available during recording !"}));
  // A refused BeginEdit still raises the depth, so the caller has to call EndEdit either way;
  // without it the count would stay at 1.
  EXPECT_EQ(seq.EditDepth(), 1);
  EXPECT_TRUE(seq.EndEdit());
  seq.SetRecording(false);
  seq.Stop();
}

TEST_F(Playback, TheCardsGetTheSongTime) {
  struct TimeRack : FakeRack {
    std::vector<std::pair<Integer, TSongPositionRecord>> got;
    void SendCardMessage(Integer code, const TSongPositionRecord& r) override { got.emplace_back(code, r); }
  } timeRack;
  seq.SetSynthMaster(&timeRack);
  seq.SendTimeInfoAt(0);
  ASSERT_EQ(timeRack.got.size(), 4u);
  EXPECT_EQ(timeRack.got[0].first, 8018);
  EXPECT_EQ(timeRack.got[1].first, 8026);
  EXPECT_EQ(timeRack.got[2].first, 8025);
  EXPECT_EQ(timeRack.got[3].first, 8024);
  const TSongPositionRecord& r = timeRack.got[0].second;
  // The record's values are raw 32-bit words; the floats are stored bit for bit, so they are read
  // back with bit_cast and not converted.
  EXPECT_FLOAT_EQ(std::bit_cast<Single>(r.Values[0]), 25.0f / 6.0f);
  // One word holds 120 in its lower half and a 4 in each of the two upper bytes.
  EXPECT_EQ(r.Values[3], 120 | (4 << 16) | (4 << 24));
  EXPECT_FLOAT_EQ(std::bit_cast<Single>(r.Values[4]), 120.0f);
  // timeRack is a local and ends with this test, while seq lives on in the fixture, so the
  // sequencer gets its old rack back.
  seq.SetSynthMaster(&rack);
}

// ---- Event output -------------------------------------------------------------------

TEST_F(Playback, MidiTrackRules) {
  // Channel 3 shows as 2 in the low half of the status bytes below.
  TSequencerTrack* t = MidiTrack(1, 3);
  struct Case {
    // Transposed notes are held to 0..127: 120 + 12 = 132 is sent as 127, and 5 - 12 = -7 as 0.
    SmallInt transpose, velAdd;
    // The percentage comes before the added value: 100 x 50% + 10 = 60, where the other order
    // would give 55. The result is limited too, so 200% of 100 is sent as 127.
    Integer velPercent;
    TEventRecord e;
    // An RPN or NRPN becomes four controllers: the number's high and low 7 bits, then the value's
    // low and high 7 bits. NRPN 300 is 2 x 128 + 44, so 99 gets 2 and 98 gets 44; the value 8192
    // is 64 x 128, so 38 gets 0 and 6 gets 64. An empty list means that the kind sends nothing.
    std::vector<Cardinal> want;
  } cases[] = {
      {12, 0, 100, Ev(ekNoteOn, 120, 100), {Msg(0x92, 127, 100)}},
      {-12, 0, 100, Ev(ekNoteOn, 5, 100), {Msg(0x92, 0, 100)}},
      {0, 10, 50, Ev(ekNoteOn, 60, 100), {Msg(0x92, 60, 60)}},
      {0, 0, 200, Ev(ekNoteOn, 60, 100), {Msg(0x92, 60, 127)}},
      {0, 0, 100, Ev(ekNoteOff, 60, 100), {Msg(0x82, 60, 0)}},
      {0, 0, 100, Ev(ekRPN, 2, 8192), {Msg(0xB2, 101, 0), Msg(0xB2, 100, 2), Msg(0xB2, 38, 0), Msg(0xB2, 6, 64)}},
      {0, 0, 100, Ev(ekNRPN, 300, 5), {Msg(0xB2, 99, 2), Msg(0xB2, 98, 44), Msg(0xB2, 38, 5), Msg(0xB2, 6, 0)}},
      {0, 0, 100, Ev(ekPitchBend, 0, -8192), {Msg(0xE2, 0, 0)}},
      {0, 0, 100, Ev(ekPitchBend, 0, 8191), {Msg(0xE2, 127, 127)}},
      {0, 0, 100, Ev(ekProgramChange, 0, 9), {Msg(0xC2, 9, 0)}},
      {0, 0, 100, Ev(ekController, 74, 33), {Msg(0xB2, 74, 33)}},
      {0, 0, 100, Ev(ekChannelAftertouch, 50, 0), {}},
      {0, 0, 100, Ev(ekKeyAftertouch, 60, 20), {}},
  };
  for (const Case& c : cases) {
    // The track and the sequencer are shared by the rows, so each row sets the three values again
    // and inherits nothing from the row before.
    t->SetTransPose(c.transpose);
    t->SetVelAdd(c.velAdd);
    seq.SetVelocityScale(c.velPercent);
    engine.sent.clear();
    PlayEvent(t, c.e, &seq);
    EXPECT_EQ(engine.ChannelMessages(), c.want) << "kind " << int(c.e.Kind) << " d1 " << c.e.Data1;
  }
}

TEST_F(Playback, SynthTrackNotesReachTheCardTransposed) {
  TSequencerTrack* t = SynthTrack(1);
  t->SetChannel(4);
  t->SetTransPose(-12);
  TEventRecord e = Ev(ekNoteOn, 5, 100);
  e.AudioKey = 9;
  PlayEvent(t, e, &seq);
  PlayEvent(t, Ev(ekController, 1, 64), &seq);
  ASSERT_EQ(card.events.size(), 2u);
  EXPECT_EQ(card.events[0].Kind, kCardEventNoteOn);
  // 5 - 12 = -7 goes to the card as it is; the limit to 0..127 applies to MIDI tracks.
  EXPECT_EQ(card.events[0].Number, -7);
  EXPECT_EQ(EventVelocity(card.events[0]), 100);
  EXPECT_EQ(EventChannel(card.events[0]), 9);  // the audio key rides with a note
  EXPECT_EQ(card.events[1].Kind, kCardEventControlChange);
  EXPECT_EQ(EventChannel(card.events[1]), 1);  // the event's channel with other kinds
}

TEST_F(Playback, SoloMuteAndDrumExemption) {
  TSequencerTrack* t2 = MidiTrack(2);
  TSequencerTrack* t3 = MidiTrack(3);
  t2->SetSolo(1);
  // The sequencer keeps whether some track is solo, so it is refreshed after the flag changes.
  // Track 3 is then silent because track 2 is solo.
  seq.RefreshSoloState();
  PlayEvent(t3, Ev(ekNoteOn, 60, 100), &seq);
  EXPECT_TRUE(engine.sent.empty());
  // Mute wins over solo: the track is now both, and stays silent.
  t2->SetMute(1);
  PlayEvent(t2, Ev(ekNoteOn, 60, 100), &seq);
  EXPECT_TRUE(engine.sent.empty());
  t2->SetMute(0);
  t2->SetDrumTrack(1);
  seq.SetGlobalTranspose(5);
  seq.SetDrumsExempt(1);
  PlayEvent(t2, Ev(ekNoteOn, 36, 100), &seq);
  seq.SetDrumsExempt(0);
  PlayEvent(t2, Ev(ekNoteOn, 36, 100), &seq);
  // With the exemption the drum note keeps its number 36; without it the global transpose applies
  // and gives 36 + 5 = 41.
  EXPECT_EQ(engine.ChannelMessages(), (std::vector<Cardinal>{Msg(0x90, 36, 100), Msg(0x90, 41, 100)}));
}

TEST_F(Playback, MixerTracksDriveTheEventMixerAndRefuseWideValues) {
  TSequencerTrack* m = seq.Tracks()->AddTrack(4);
  m->SetTrackType(ttMixer);
  PlayEvent(m, Ev(ekController, 0, 127), &seq);
  // The event mixer's controller 0 has its centre at 64: that gives a transpose of 0, and 127 the
  // upper limit of 36.
  EXPECT_EQ(seq.GlobalTranspose(), 36);
  PlayEvent(m, Ev(ekController, 0, 64), &seq);
  EXPECT_EQ(seq.GlobalTranspose(), 0);
  PlayEvent(m, Ev(ekController, 11, 127), &seq);
  EXPECT_EQ(seq.VelocityScale(), 100);
  // A value that does not fit its byte is dropped, never raised.
  EXPECT_FALSE(SendTrackCtrlToMixer(&seq, m, Ev(ekController, 0, 300)));
  EXPECT_EQ(seq.GlobalTranspose(), 0);
  m->SetBank(1);
  m->SetPatch(2);
  EXPECT_TRUE(SendTrackCtrlToMixer(&seq, m, Ev(ekController, 3, 100)));
  EXPECT_EQ(engine.mixerValues, (std::vector<Cardinal>{1u | (2u << 8) | (3u << 16) | (100u << 24)}));
}

TEST_F(Playback, SysExEventsSendTheirBankWithoutAllocatingABox) {
  TSysXBank b;
  b.Number = 3;
  b.Port = 2;
  b.Data = {char(0xF0), 0x43, 0x10, char(0xF7)};
  seq.SysXBanks()->AddBank(b);
  TSequencerTrack* t = MidiTrack(1);
  PlayEvent(t, Ev(ekSysEx, 3, 0), &seq);
  ASSERT_EQ(engine.longSent.size(), 1u);
  // The bank goes out on its own port 2, not on the track's port 1.
  EXPECT_EQ(engine.longSent[0].first, 2);
  EXPECT_EQ(engine.longSent[0].second, (std::vector<Byte>{0xF0, 0x43, 0x10, 0xF7}));
}

// ---- Metronome and sync -----------------------------------------------------------------

TEST_F(Playback, TheMetronomeClicksOnQuartersAndCutsLongClicks) {
  TMetronome& m = *seq.Metronome();
  m.FLength = 200;
  m.FClickWhilePlaying = 1;
  MidiTrack(1)->Events()->Add(MakeEvent(5000));
  ASSERT_TRUE(seq.Play());
  engine.sent.clear();
  std::vector<std::pair<Integer, Cardinal>> clicks;
  // 400 steps of 3 ms are 1200 ms or 288 ticks, enough for the clicks at 0, 120 and 240.
  for (int i = 0; i < 400; ++i) {
    engine.Tick(3);
    // The mask clears the bit that separates note-on 0x99 from note-off 0x89, so both kinds on
    // channel 10 pass and other messages are left out.
    for (auto& s : engine.sent)
      if ((s.second & 0xEF) == 0x89) clicks.emplace_back(seq.PlayPositionTick(), s.second);
    engine.sent.clear();
  }
  seq.Stop();
  ASSERT_GE(clicks.size(), 4u);
  EXPECT_EQ(clicks[0].second, Msg(0x99, 42, 100));
  EXPECT_EQ(clicks[1].second, Msg(0x89, 42, 0));
  // 200 ticks are cut to TPQN - 10.
  EXPECT_NEAR(clicks[1].first - clicks[0].first, 110, 2);
  // Entry 0 is the first click's start, 1 its end and 2 the next start, a quarter of 120 ticks
  // later. The tolerance allows for positions read after a whole timer step.
  EXPECT_NEAR(clicks[2].first - clicks[0].first, 120, 2);
}

TEST_F(Playback, ClockOutSendsOneClockPerFiveTicks) {
  seq.ProjSettings().SendSync = 1;
  seq.ProjSettings().SyncOutPort = 4;
  MidiTrack(1)->Events()->Add(MakeEvent(5000));
  ASSERT_TRUE(seq.Play());
  // Play sends the start message 0xFA to the sync port, not to the track's port.
  EXPECT_EQ(engine.sent.back(), (std::pair<Integer, Cardinal>{4, 0xFA}));
  engine.sent.clear();
  // Move by hand: 5 ticks wait, the sixth sends.
  seq.MainPosition()->Tick = 1;
  seq.MidiClockOut();
  seq.MainPosition()->Tick = 6;
  seq.MidiClockOut();
  EXPECT_TRUE(engine.sent.empty());
  seq.MainPosition()->Tick = 7;
  seq.MidiClockOut();
  EXPECT_EQ(engine.sent, (std::vector<std::pair<Integer, Cardinal>>{{4, 0xF8}}));
  engine.sent.clear();
  seq.Stop();
  ASSERT_FALSE(engine.sent.empty());
  // The stop message 0xFC comes first, ahead of the messages that silence the track.
  EXPECT_EQ(engine.sent.front(), (std::pair<Integer, Cardinal>{4, 0xFC}));
}

TEST_F(Playback, StartContinueAndSongPositionOut) {
  seq.ProjSettings().SendSync = 1;
  seq.ProjSettings().SyncOutPort = 1;
  seq.ProjSettings().LocalDelay = 0;
  seq.Locate(false, 480);
  seq.SendMidiStart();
  // Away from the beginning the message is continue, 0xFB; the setting below turns it into a
  // start, 0xFA.
  EXPECT_EQ(engine.sent.back().second, 0xFBu);
  seq.ProjSettings().SendStartNotContinue = 1;
  seq.SendMidiStart();
  EXPECT_EQ(engine.sent.back().second, 0xFAu);
  engine.sent.clear();
  seq.ProjSettings().DelaySongPosition = 1;
  seq.SendMidiStart();
  ASSERT_EQ(engine.sent.size(), 2u);
  // The song position goes out ahead of the start. It counts sixteenths: 480 ticks / 30 = 16, in
  // the low 7 bits.
  EXPECT_EQ(engine.sent[0].second, Msg(0xF2, 16, 0));
}

TEST_F(Playback, AnExternalClockIsFollowed) {
  seq.MidiClockReceivedAt(1000);
  EXPECT_FLOAT_EQ(seq.MeasuredBPM(), 100.0f);  // a first clock counts as 600 ms a quarter
  seq.MidiClockReceivedAt(1000 + 25);
  EXPECT_FLOAT_EQ(seq.MeasuredBPM(), 100.0f);  // 25 ms x 24
  // Waiting for the master: a song position of 8 sixteenths at TPQN 96
  // with an offset of 10 locates to 202.
  seq.ChangeTimebaseTo(96);
  seq.ProjSettings().ClockSource = 1;
  seq.ProjSettings().SongPosOffset = 10;
  MidiTrack(1)->Events()->Add(MakeEvent(5000));
  // With an external clock Play waits for the master, and this hook plays that part. The position
  // comes before the continue, because the continue starts the song from where it then stands.
  seq.SetSyncWaitHook([](TSequencer* s) {
    s->SongPositionReceived(8);
    s->ContinueReceived();
  });
  ASSERT_TRUE(seq.Play());
  EXPECT_EQ(seq.PlayPositionTick(), 202);
  EXPECT_TRUE(seq.SyncRunning());
  // Each clock moves the song by TPQN / 24 ticks.
  for (int i = 1; i <= 24; ++i) seq.MidiClockReceivedAt(1025 + Cardinal(25 * i));
  EXPECT_NEAR(seq.PlayPositionTick(), 202 + 96, 1);
  EXPECT_TRUE(seq.Stop());
  EXPECT_FALSE(seq.SyncRunning());
}

// ---- Thru and recording ---------------------------------------------------------------------

TEST_F(Playback, ManualThruTurnsASilentNoteOnIntoANoteOff) {
  TSequencerTrack* t = MidiTrack(1, 1, 6);
  seq.ProjSettings().ThruMode = 1;
  // With thru port 0 the output goes to the track's port, 6 in this test.
  seq.ProjSettings().ThruPort = 0;
  seq.ProjSettings().ThruChannel = 5;
  seq.ProjSettings().ThruTranspose = 2;
  TEventRecord e = Ev(ekNoteOn, 60, 0);
  seq.HandleMidiInput(t, e);
  // A note-on with velocity 0 goes out as a note-off: channel 5 gives 0x84, and the transpose
  // gives 60 + 2 = 62.
  EXPECT_EQ(engine.sent, (std::vector<std::pair<Integer, Cardinal>>{{6, Msg(0x84, 62, 0)}}));
  // Track thru plays on the track's own port and channel.
  seq.ProjSettings().ThruMode = 2;
  engine.sent.clear();
  TEventRecord on = Ev(ekNoteOn, 60, 90);
  seq.HandleMidiInput(t, on);
  // In this mode the thru channel and transpose set above have no effect: the note stays 60 on
  // channel 1.
  EXPECT_EQ(engine.sent, (std::vector<std::pair<Integer, Cardinal>>{{6, Msg(0x90, 60, 90)}}));
}

TEST_F(Playback, RecordingCapturesInputIntoTheRecordBufferAndMerges) {
  TSequencerTrack* t = MidiTrack(1);
  t->Events()->Add(MakeEvent(4000));
  // Without a count-in, recording starts at once and the ticks below move the song.
  seq.Metronome()->FCountInLength = 0;
  ASSERT_TRUE(seq.StartRecording());
  EXPECT_TRUE(seq.Recording());
  ASSERT_EQ(seq.RecordBuffer()->Count(), 1);
  for (int i = 0; i < 60; ++i) engine.Tick(3);
  TEventRecord on = Ev(ekNoteOn, 64, 80);
  // The input carries its own time; the test stamps it with the play position.
  on.Time = seq.PlayPositionTick();
  seq.HandleMidiInput(t, on);
  for (int i = 0; i < 20; ++i) engine.Tick(3);
  TEventRecord off = Ev(ekNoteOff, 64, 0);
  off.Time = seq.PlayPositionTick();
  seq.HandleMidiInput(t, off);
  EXPECT_EQ(seq.RecordBuffer()->GetTrack(0)->Events()->Count(), 2);
  // Stop moves the recorded events from the buffer into the track and empties the buffer, so the
  // checks on the track come after it.
  EXPECT_TRUE(seq.Stop());
  EXPECT_FALSE(seq.Recording());
  // The note is in the track with its duration, its note-off rebuilt.
  const TTrackEventList* ev = t->Events();
  bool found = false;
  for (Integer i = 0; i < ev->Count(); ++i)
    if (ev->Event(i)->Kind == ekNoteOn && ev->Event(i)->Data1 == 64) {
      found = true;
      EXPECT_EQ(ev->Event(i)->Time, on.Time);
      // The duration is one tick shorter than the distance between the two events: times 43 and 57
      // would give 13.
      EXPECT_EQ(ev->Event(i)->Duration, off.Time - on.Time - 1);
    }
  EXPECT_TRUE(found);
  EXPECT_EQ(seq.RecordBuffer()->Count(), 0);
}

TEST_F(Playback, ACancelledCountInLeavesTheSongStopped) {
  MidiTrack(1)->Events()->Add(MakeEvent(4000));
  seq.Metronome()->FCountInLength = 4;
  seq.Metronome()->FClickWhileRecording = 1;
  int asked = 0;
  // The hook takes the place of the count-in, and its false answer means that the user cancelled.
  seq.SetCountInHook([&](TMetronome*, Integer tpqn, Single) {
    ++asked;
    EXPECT_EQ(tpqn, 120);
    return false;
  });
  EXPECT_FALSE(seq.StartRecording());
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(seq.Playing());
  EXPECT_FALSE(seq.Recording());
  // The cancelled start has to leave no record track behind, or the next recording would find it
  // there.
  EXPECT_EQ(seq.RecordBuffer()->Count(), 0);
}

TEST_F(Playback, MetronomeFileRoundTrip) {
  TempHome home;
  TMetronome m(&seq);
  m.FNote = 37;
  m.FLength = 300;
  m.FCountInLength = 2;
  const std::string path = home.Config("envMetronome.env");
  ASSERT_TRUE(m.SaveToFile(path));
  EXPECT_EQ(std::filesystem::file_size(path), kMetronomeFileSize);
  // A second metronome reads the file, so the values checked below must come from there and not
  // from the object that saved them.
  TMetronome back(&seq);
  ASSERT_TRUE(back.LoadFromFile(path));
  EXPECT_EQ(back.FNote, 37);
  EXPECT_EQ(back.FLength, 300);
  EXPECT_EQ(back.FCountInLength, 2);
  EXPECT_FALSE(back.LoadFromFile(path + ".missing"));
}

}  // namespace

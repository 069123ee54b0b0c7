/*
 * Exercises the tracks of a song: defaults, change events, numbering, selection, copying and
 * deleting, and the way of a note to its output. MIDI tracks send to a fake engine and synth
 * tracks to a fake card in a FakeRack; both record what arrives, and the tests read those records.
 * A synth track finds its card by its port number in the rack given to the sequencer, so the rack
 * is filled and set before the track type changes. The fakes are declared before the sequencer and
 * so outlive it.
 */
#include <gtest/gtest.h>

#include <map>

#include "foundation/base/qnmessages.h"
#include "sequencer/names/cardnames.h"
#include "sequencer/edits/undo.h"
#include "sequencer/tests/songtestutil.h"

namespace {

// Has two mixers with 3 and 5 lines. The sizes differ so that a line number can be valid on one
// mixer and out of range on the other.
struct FakeEngine : TSequencerEngine {
  std::vector<std::pair<Integer, Cardinal>> sent;
  Integer mixers = 2;
  void SendShortMidi(Integer port, Cardinal message) override { sent.emplace_back(port, message); }
  Integer MixerCount() const override { return mixers; }
  Integer MixerLineCount(Integer mixer) const override { return mixer == 0 ? 3 : 5; }
};

// Stores two numbers for each note-on, the note and its channel. This PostEvent replaces the one
// of EventCard, so the inherited events list stays empty. The seek interface makes the card usable
// for audio tracks.
struct FakeCard : EventCard, TAudioTrackSeek {
  std::vector<Integer> notes;
  // -1 means that no seek has been asked for, which 0 could not tell apart from a seek to the
  // start.
  Integer seekMs = -1;
  Integer PostEvent(const TToneCellEvent& e) override {
    if (e.Kind == kCardEventNoteOn) {
      notes.push_back(e.Number);
      notes.push_back(EventChannel(e));
    }
    return 0;
  }
  void SeekFirstVoice(Integer ms) override { seekMs = ms; }
};

TEST(Tracks, ChangeEventsFireOnlyWhereTheRulesSay) {
  TSequencer s;
  TSequencerTrack* t = s.Tracks()->AddTrack(1);
  int fired = 0;
  s.OnTrackChange = [&](TSequencerTrack*) { ++fired; };
  t->SetPatch(t->Patch());
  t->SetVolume(t->Volume());
  t->SetChannel(t->Channel());
  EXPECT_EQ(fired, 0);
  // Unlike patch, volume and channel, pan reports a change even when the value is the same.
  t->SetPan(t->Pan());
  EXPECT_EQ(fired, 1);
  t->SetPatch(5);
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(t->Patch(), 5);
}

TEST(Tracks, DefaultsOfANewTrack) {
  TSequencer s;
  TSequencerTrack* t = s.Tracks()->AddTrack(9);
  EXPECT_EQ(t->TrackType(), ttMidi);
  EXPECT_EQ(t->TrackNUmber(), 9);
  EXPECT_EQ(t->Port(), 1);
  EXPECT_EQ(t->Channel(), 1);
  EXPECT_EQ(t->Volume(), 100);
  EXPECT_EQ(t->Pan(), 64);
  EXPECT_EQ(t->Visited, 1);
  EXPECT_EQ(TrackTypeFromName("Synth"), ttSynth);
  // An unknown type name falls back to MIDI.
  EXPECT_EQ(TrackTypeFromName("bogus"), ttMidi);
  EXPECT_EQ(TrackTypeName(ttMixer), "Mixer");
}

TEST(Tracks, HeaderIsNormalisedOnATypeChange) {
  FakeEngine engine;
  TSequencer s;
  s.SetEngine(&engine);
  TSequencerTrack* t = s.Tracks()->AddTrack(1);
  t->SetPort(0);
  t->SetTrackType(ttMidi);  // no change: port 0 stays
  EXPECT_EQ(t->Port(), 0);
  t->SetTrackType(ttSynth);
  // Leaving MIDI and coming back is a real change, so the header is checked and port 0 becomes 1.
  t->SetTrackType(ttMidi);
  EXPECT_EQ(t->Port(), 1);

  TSequencerTrack* m = s.Tracks()->AddTrack(2);
  m->SetBank(2);  // the last mixer (mixer index 1, five lines)
  m->SetPatch(4);
  m->SetTrackType(ttMixer);
  EXPECT_EQ(m->Bank(), 2);
  EXPECT_EQ(m->Patch(), 4);
  TSequencerTrack* m2 = s.Tracks()->AddTrack(3);
  m2->SetBank(1);
  m2->SetPatch(3);  // mixer 0 has 3 lines
  m2->SetTrackType(ttMixer);
  EXPECT_EQ(m2->Patch(), 0);
  TSequencerTrack* m3 = s.Tracks()->AddTrack(4);
  m3->SetBank(3);
  m3->SetPatch(1);
  m3->SetTrackType(ttMixer);
  // There is no third mixer, so bank and patch both go back to 0.
  EXPECT_EQ(m3->Bank(), 0);
  EXPECT_EQ(m3->Patch(), 0);
}

TEST(Tracks, SynthTracksFollowTheirCard) {
  FakeRack rack;
  FakeCard card;
  rack.Put(3, card);
  TSequencer s;
  s.SetSynthMaster(&rack);
  TSequencerTrack* t = s.Tracks()->AddTrack(1);
  // The port is set first because the change to a synth track looks up the card in that slot.
  t->SetPort(3);
  t->SetTrackType(ttSynth);
  EXPECT_EQ(t->Card(), &card);
  EXPECT_TRUE(t->PlayNoteOn(60, 100, 0));
  EXPECT_EQ(card.notes, (std::vector<Integer>{60, 1}));
  EXPECT_FALSE(t->PlayNoteOn(300, 100, 0));

  rack.cardSlots.clear();  // the card left the rack
  // The track keeps the card it found until it is resolved again; then an empty slot clears the
  // card and sets the port to -1.
  t->ResolveCard();
  EXPECT_EQ(t->Card(), nullptr);
  EXPECT_EQ(t->Port(), -1);
}

TEST(Tracks, MidiPreviewNotes) {
  FakeEngine engine;
  TSequencer s;
  s.SetEngine(&engine);
  TSequencerTrack* t = s.Tracks()->AddTrack(1);
  t->SetChannel(10);
  t->SetPort(4);
  EXPECT_TRUE(t->PlayNoteOn(36, 90, 0));
  EXPECT_TRUE(t->PlayNoteOff(36));
  EXPECT_FALSE(t->PlayNoteOn(128, 90, 0));
  EXPECT_FALSE(t->PlayNoteOn(60, -1, 0));
  // Notes or velocities out of range send nothing at all, so two messages are left from four
  // calls.
  ASSERT_EQ(engine.sent.size(), 2u);
  EXPECT_EQ(engine.sent[0].first, 4);
  // Channel 10 is 9 in the status byte: 0x90 + 9 for note-on and 0x80 + 9 for note-off. Note and
  // velocity follow in the next two bytes.
  EXPECT_EQ(engine.sent[0].second, 0x99u | (36u << 8) | (90u << 16));
  EXPECT_EQ(engine.sent[1].second, 0x89u | (36u << 8));
}

TEST(Tracks, DeleteRenumbersAndLeavesAnUndoEntry) {
  TSequencer s;
  for (Integer n = 1; n <= 5; ++n) s.Tracks()->AddTrack(n)->SetName("T" + std::to_string(n));
  int fired = 0;
  // The hook is set after the tracks are added and named, so that it counts the deletions alone.
  s.OnTrackChange = [&](TSequencerTrack*) { ++fired; };
  EXPECT_TRUE(s.DeleteTrack(3));
  EXPECT_FALSE(s.DeleteTrack(42));
  EXPECT_EQ(fired, 0);  // renumbering fires nothing
  ASSERT_EQ(s.Tracks()->Count(), 4);
  std::vector<std::string> names;
  for (Integer i = 0; i < 4; ++i) {
    EXPECT_EQ(s.Tracks()->GetTrack(i)->TrackNUmber(), i + 1);
    names.push_back(s.Tracks()->GetTrack(i)->Name());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"T1", "T2", "T4", "T5"}));
  // One entry, for track 3; the failed delete of track 42 adds none.
  ASSERT_EQ(s.UndoList()->Count(), 1);
  const TUndoClipboard* u = s.UndoList()->GetItem(0);
  EXPECT_EQ(u->Description(), "Delete Track");
  EXPECT_EQ(u->UndoType(), utTrackDelete);
  ASSERT_EQ(u->Tracks()->Count(), 1);
  EXPECT_EQ(u->Tracks()->GetTrack(0)->Name(), "T3");
}

TEST(Tracks, NumberingHelpers) {
  TSequencer s;
  s.Tracks()->AddTrack(1);
  s.Tracks()->AddTrack(1023);
  s.ShiftTrackNumbers(1);
  // Track 1 moves to 2, which frees number 1, while 1023 stays where it is.
  EXPECT_EQ(s.Tracks()->GetTrack(0)->TrackNUmber(), 2);
  EXPECT_EQ(s.Tracks()->GetTrack(1)->TrackNUmber(), 1023);
  EXPECT_EQ(s.FirstFreeTrackNumber(), 1);

  TSequencer t;
  for (Integer n : {1, 2, 4}) t.Tracks()->AddTrack(n);
  // The lowest gap is taken first; once 1 to 4 are all in use the answer is 5.
  EXPECT_EQ(t.FirstFreeTrackNumber(), 3);
  t.Tracks()->AddTrack(3);
  EXPECT_EQ(t.FirstFreeTrackNumber(), 5);

  t.Tracks()->FindTrack(2)->SetName("  Bass ");
  std::vector<std::string> names;
  t.Tracks()->AddTrack(7);
  t.Tracks()->FillTrackNames(names);
  // Spaces around a name are trimmed and the track number is put in front; an empty name is shown
  // as "Un-Named".
  EXPECT_EQ(names[1], "2:Bass");
  EXPECT_EQ(names.back(), "7:Un-Named");
}

TEST(Tracks, CopyTrackDialogChecksTheDestination) {
  Captured c;
  TSequencer s;
  TSequencerTrack* src = s.Tracks()->AddTrack(2);
  src->Events()->Add(MakeEvent(10));
  src->SetName("Lead");
  TSequencerTrack* full = s.Tracks()->AddTrack(5);
  full->Events()->Add(MakeEvent(0));
  Integer answer = 1025;
  std::string prompt;
  // The hook reads answer by reference, so changing that variable steers the later calls. Tracks 2
  // and 5 are in use, and a refused copy creates no track, so 1 is proposed each time.
  s.SetAskIntegerHook([&](const std::string&, const std::string& p, Integer& v) {
    prompt = p;
    EXPECT_EQ(v, 1);  // the first free number is proposed
    v = answer;
    return true;
  });
  EXPECT_FALSE(s.CopyTrackDialog(2));
  EXPECT_EQ(prompt, "Copy Track \"2\" To Track \"?\"");
  ASSERT_EQ(c.errors.size(), 1u);
  EXPECT_EQ(c.errors[0], "Valid range is 1 thru 1024");
  answer = 5;
  EXPECT_FALSE(s.CopyTrackDialog(2));
  EXPECT_EQ(c.errors.back(), "You can only copy a track to a track with no events ...");
  answer = 9;
  EXPECT_TRUE(s.CopyTrackDialog(2));
  TSequencerTrack* copy = s.Tracks()->FindTrack(9);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name(), "Lead");
  ASSERT_EQ(copy->Events()->Count(), 1);
  // The events are copied, not shared, so editing one track leaves the other alone.
  EXPECT_NE(copy->Events()->Event(0), src->Events()->Event(0));
  EXPECT_EQ(s.Tracks()->GetTrack(s.Tracks()->Count() - 1), copy);
}

TEST(Tracks, SelectionSoloAndRanges) {
  TSequencer s;
  for (Integer n = 1; n <= 4; ++n) s.Tracks()->AddTrack(n);
  s.SetSelTop(2);
  s.SetSelBottom(3);
  // Setting the top and bottom of the selection does not mark the tracks; this call does.
  s.UpdateTrackSelection();
  EXPECT_EQ(s.Tracks()->FindTrack(1)->Selected, 0);
  EXPECT_EQ(s.Tracks()->FindTrack(3)->Selected, 1);

  s.ToggleSolo(3);
  EXPECT_TRUE(s.SoloOn());
  EXPECT_EQ(s.SoloTrack(), 3);
  // Solo moves from track 3 to track 2, as one track at a time can have it. A second toggle of the
  // same track turns solo off.
  s.ToggleSolo(2);
  EXPECT_EQ(s.SoloTrack(), 2);
  EXPECT_EQ(s.Tracks()->FindTrack(3)->Solo(), 0);
  s.ToggleSolo(2);
  EXPECT_FALSE(s.SoloOn());

  TSequencerTrack* t = s.Tracks()->FindTrack(1);
  t->Events()->Add(MakeEvent(100, ekNoteOff));
  t->Events()->Add(MakeEvent(200));
  EXPECT_FALSE(s.TrackHasEventsInRange(0, 200, 0, 1));  // note-offs do not count, the end is open
  EXPECT_TRUE(s.TrackHasEventsInRange(0, 201, 0, 1));
  // A track number that does not exist has no events.
  EXPECT_FALSE(s.TrackHasEventsInRange(0, 201, 0, 77));
}

TEST(Tracks, AudioTracksUseTheRepository) {
  FakeRack rack;
  FakeCard card;
  // The card makes the track an audio track: a new track has port 1, and that is the slot this
  // card is in.
  card.FIsAudioTrack = 1;
  rack.Put(1, card);
  TSequencer s;
  s.SetSynthMaster(&rack);
  s.PrepareTempoMap();
  s.TempoList()->Event(0)->Data1 = 12000;
  s.RecalcTempoMap();
  TSequencerTrack* t = s.Tracks()->AddTrack(1);
  t->SetTrackType(ttSynth);
  ASSERT_TRUE(t->IsAudioTrack());
  t->SetInOn(1);
  EXPECT_TRUE(t->IsAudioRecordTrack());
  // An audio track that records takes no MIDI input.
  EXPECT_FALSE(t->CanMidiIn());
  s.Tracks()->AddAudioRecordEvents(240, 7, 0);
  ASSERT_EQ(t->Events()->Count(), 1);
  const TEventRecord* e = t->Events()->Event(0);
  EXPECT_EQ(e->Data1, 48);
  EXPECT_EQ(e->Duration, 1000);
  EXPECT_EQ(e->AudioKey, 7);

  // The event starts at tick 240, so the play position is 120 ticks inside it. Chasing starts the
  // note late and moves the voice forward by that much; the audio key 7 arrives in the place of
  // the channel.
  s.SetPlayPositionTick(360);
  t->ChaseNotes();
  EXPECT_EQ(card.notes, (std::vector<Integer>{48, 7}));
  EXPECT_EQ(card.seekMs, 500);  // 120 ticks at 120 BPM
}

}  // namespace

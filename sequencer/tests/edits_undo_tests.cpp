// The undo history, snapshots, and the paste and delete of the locator range
// with their undo and redo.
#include <gtest/gtest.h>

#include "foundation/app/vornaapp.h"
#include "sequencer/tests/editstestutil.h"

namespace {

// A snapshot holding nothing but its description. The list tests look only at which entries stay
// and in what order, so no song data is needed.
std::unique_ptr<TUndoClipboard> Snap(const std::string& name) {
  auto u = std::make_unique<TUndoClipboard>();
  u->SetDescription(name);
  return u;
}

// Names run from the oldest entry to the newest and include the entries past Index(), so a redo
// branch still waiting shows up here too.
std::vector<std::string> Descriptions(const TUndoList& l) {
  std::vector<std::string> out;
  for (Integer i = 0; i < l.Count(); ++i) out.push_back(l.GetItem(i)->Description());
  return out;
}

// Three tracks of notes and controllers over four bars at 120 TPQN.
class SongEdits : public ::testing::Test {
 protected:
  // Track 1 has events at 479, 480 and 481 so that a range ending at 480 is tested just before, on
  // and just after its end. Tracks 2 and 3 show whether an edit stays within the selected tracks.
  void SetUp() override {
    for (Integer n = 1; n <= 3; ++n) s.Tracks()->AddTrack(n)->SetName("T" + std::to_string(n));
    Track(1)->Events()->Add(Ev(0, ekNoteOn, 60, 90, 100));
    Track(1)->Events()->Add(Ev(240, ekNoteOn, 62, 91, 100));
    Track(1)->Events()->Add(Ev(479, ekController, 7, 64, 0));
    Track(1)->Events()->Add(Ev(480, ekNoteOn, 64, 92, 100));
    Track(1)->Events()->Add(Ev(481, ekNoteOn, 65, 93, 100));
    Track(1)->Events()->Add(Ev(960, ekNoteOn, 67, 94, 100));
    Track(2)->Events()->Add(Ev(120, ekNoteOn, 48, 80, 50));
    Track(2)->Events()->Add(Ev(600, ekPitchBend, 0, -100, 0));
    Track(3)->Events()->Add(Ev(300, ekNoteOn, 36, 70, 20));
    s.AddTempoEvent(480, 12000);
    s.AddTempoEvent(1200, 9000);
    AddMarkerRecord(500, "verse", s.Markers());
    s.RecalcTempoMap();
    // Note-offs are made last, from the finished notes. SongText lists them, so the undo
    // comparisons also notice a note-off that is lost or misplaced.
    for (Integer i = 0; i < s.Tracks()->Count(); ++i) s.AddNoteOffs(s.Tracks()->GetTrack(i));
  }
  // Looks up by track number, which starts at 1, not by list index.
  TSequencerTrack* Track(Integer n) { return s.Tracks()->FindTrack(n); }

  TSequencer s;
  // Installs itself as the edit dialogs on construction and removes itself on destruction. As it
  // is declared after the song, it is gone before the song is destroyed.
  ScriptedDialogs dialogs;
};

}  // namespace

TEST(UndoList, DepthDropsTheOldestAndAPushCutsTheRedoBranch) {
  TUndoList l;
  l.SetMaxDepth(3);
  // Four pushes at depth 3 drop "a". The index then stands on the newest entry, 2, not on the
  // number of pushes.
  for (const char* n : {"a", "b", "c", "d"}) l.Push(Snap(n));
  EXPECT_EQ(Descriptions(l), (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_EQ(l.Index(), 2);
  // Moving the index is all an undo means to the list. With the index on "c", the next push
  // removes "d" before adding "e".
  l.SetIndex(l.Index() - 1);  // undo "d"
  EXPECT_TRUE(l.CanRedo());
  l.Push(Snap("e"));
  EXPECT_EQ(Descriptions(l), (std::vector<std::string>{"b", "c", "e"}));
  EXPECT_FALSE(l.CanRedo());
  // Index -1 stands before the first entry: nothing is left to undo and every entry can be redone.
  l.SetIndex(-1);
  EXPECT_FALSE(l.CanUndo());
  EXPECT_TRUE(l.CanRedo());
  // Both bounds are included, the higher one first: entries 2 and 1 go and "b" stays. The index is
  // already below them and remains -1.
  l.DeleteRange(2, 1);
  EXPECT_EQ(Descriptions(l), (std::vector<std::string>{"b"}));
  EXPECT_EQ(l.Index(), -1);
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
}

TEST(UndoList, TheDepthComesFromTheSettings) {
  TVornaApplication app;
  TVornaApplication* saved = VornaApp;
  // The global points at a local object, so the old pointer has to be put back before the test
  // returns.
  VornaApp = &app;
  app.NumUndos = 2;
  TSequencer s;
  for (Integer n = 1; n <= 4; ++n) s.Tracks()->AddTrack(n);
  s.DeleteTrack(4);
  s.DeleteTrack(3);
  s.DeleteTrack(2);
  EXPECT_EQ(s.UndoList()->Count(), 2);
  // A lower depth reaches an existing list through ApplyAppOptions, which trims the two steps to
  // one.
  app.NumUndos = 1;
  s.ApplyAppOptions();
  EXPECT_EQ(s.UndoList()->Count(), 1);
  VornaApp = saved;
}

TEST(UndoSnapshot, ListsByTypeAndTheSongIsMarkedModified) {
  TSequencer s;
  s.Tracks()->AddTrack(1);
  s.Tracks()->AddTrack(2);
  s.Tracks()->AddTrack(5);
  // The selection goes by track number: 2 to 5 covers just two of the three tracks, as 3 and 4 do
  // not exist.
  Select(s, 2, 5, 0, 480);
  // Cleared first, so that the flag found set below can only come from taking the snapshot.
  s.SetModified(false);
  auto tempo = TakeUndoSnapshot("Draw Tempos", utTempoDraw, &s);
  EXPECT_TRUE(s.Modified());
  EXPECT_FALSE(tempo->Tracks());
  EXPECT_TRUE(tempo->TempoList() && tempo->AfterTempoList());
  auto quant = TakeUndoSnapshot("Quantize", utQuantize, &s);
  ASSERT_TRUE(quant->Tracks());
  EXPECT_EQ(quant->Tracks()->Count(), 2);  // headers of the selected tracks 2 and 5
  EXPECT_EQ(quant->AfterTracks()->Count(), 2);
  EXPECT_FALSE(quant->TempoList());
  EXPECT_TRUE(quant->HasEvents);
  // A recording snapshot holds all three tracks, whatever the selection.
  auto rec = TakeUndoSnapshot("Record", utRecord, &s);
  EXPECT_EQ(rec->Tracks()->Count(), 3);
  EXPECT_TRUE(rec->AfterTempoList());
  auto cut = TakeUndoSnapshot("Cut", utCut, &s);
  // Pruning keeps the lists whose flag is set. Only the tempo flag is set here, so markers and
  // meter keys are dropped, while locators and selection stay.
  cut->HasTempo = true;
  PruneSnapshotLists(cut.get());
  EXPECT_TRUE(cut->TempoList());
  EXPECT_FALSE(cut->Markers());
  EXPECT_FALSE(cut->AfterMeterKeys());
  EXPECT_EQ(cut->LoopEnd(), 480);
  EXPECT_EQ(cut->SelBottom(), 5);
}

TEST(UndoSnapshot, TrackDeleteUndoesAndRedoes) {
  TSequencer s;
  for (Integer n = 1; n <= 4; ++n) {
    s.Tracks()->AddTrack(n)->SetName("T" + std::to_string(n));
    // Each track gets its event at a different tick, so a track restored with the wrong events
    // changes the song text.
    s.Tracks()->FindTrack(n)->Events()->Add(Ev(n * 10));
  }
  const std::string before = SongText(s);
  ASSERT_TRUE(s.DeleteTrack(2));
  const std::string after = SongText(s);
  ASSERT_TRUE(s.Undo());
  EXPECT_EQ(SongText(s), before);
  EXPECT_FALSE(s.Undo());
  ASSERT_TRUE(s.Redo());
  EXPECT_EQ(SongText(s), after);
  EXPECT_FALSE(s.Redo());
}

TEST_F(SongEdits, DeleteClosingTheGapMovesTheEventsAtAndAfterTheEnd) {
  Select(s, 1, 1, 240, 480);
  dialogs.delEmptySpace = 1;
  const std::string before = SongText(s);
  ASSERT_TRUE(s.DeleteSelectionCmd());
  // [240, 480) goes; the gap is 241 ticks: the event on the range's last
  // tick closes up onto 240 as 481 does, and the list stays in time order.
  EXPECT_EQ(TrackTexts(s, 1), (std::vector<std::string>{"0:144:60:90:100:1", "240:144:64:92:100:1",
                                                        "240:144:65:93:100:1", "719:144:67:94:100:1"}));
  // TrackTexts sorts what it returns and would hide a wrong order; SongText checks the list as it
  // is stored.
  EXPECT_EQ(SongText(s).find("OUT OF ORDER"), std::string::npos);
  // Track 2 is not selected, so its event at 600 keeps its time although the gap closes on track
  // 1.
  EXPECT_EQ(TrackTexts(s, 2), (std::vector<std::string>{"120:144:48:80:50:1", "600:224:0:-100:0:1"}));
  ASSERT_EQ(s.UndoList()->Count(), 1);
  EXPECT_EQ(s.UndoList()->GetItem(0)->Description(), "Delete Selection");
  const std::string after = SongText(s);
  ASSERT_TRUE(s.Undo());
  EXPECT_EQ(SongText(s), before);
  ASSERT_TRUE(s.Redo());
  EXPECT_EQ(SongText(s), after);
  // A second undo after the redo shows that the step can be used again.
  ASSERT_TRUE(s.Undo());
  EXPECT_EQ(SongText(s), before);
}

TEST_F(SongEdits, DeleteWithTempoAndMarkersAndTheGapOpen) {
  Select(s, 1, 2, 400, 1200);
  dialogs.delTempos = 1;
  dialogs.delMarkers = 1;
  const std::string before = SongText(s);
  ASSERT_TRUE(s.DeleteSelectionCmd());
  EXPECT_EQ(TrackTexts(s, 1), (std::vector<std::string>{"0:144:60:90:100:1", "240:144:62:91:100:1"}));
  EXPECT_EQ(TrackTexts(s, 2), (std::vector<std::string>{"120:144:48:80:50:1"}));
  EXPECT_EQ(TrackTexts(s, 3).size(), 1u);  // not selected
  // The tempo event left is one the song had before SetUp added its two.
  ASSERT_EQ(s.TempoList()->Count(), 1);  // 480 and 1200 lie in [400, 1200]
  EXPECT_EQ(s.Markers()->Count(), 0);
  const std::string after = SongText(s);
  ASSERT_TRUE(s.Undo());
  EXPECT_EQ(SongText(s), before);
  ASSERT_TRUE(s.Redo());
  EXPECT_EQ(SongText(s), after);
}

TEST_F(SongEdits, DeleteCancelledChangesNothing) {
  Select(s, 1, 3, 0, 2000);
  dialogs.ok = false;
  const std::string before = SongText(s);
  EXPECT_FALSE(s.DeleteSelectionCmd());
  EXPECT_EQ(SongText(s), before);
  EXPECT_EQ(s.UndoList()->Count(), 0);
}

// The clipboard as a copy of tracks 1..2 over [0, 480) leaves it.
void FillClipboard(TSequencer& from, Integer first, Integer last, Integer left, Integer right) {
  // The clipboard is shared by all songs, which lets one test copy from one song and paste into
  // another.
  TAudioClipboard* c = SongClipboard();
  Select(from, first, last, left, right);
  c->TakeRange(&from);
  // Clipboard tracks are matched to the song by number, since their index starts at 0 whichever
  // track was copied first.
  for (Integer i = 0; i < c->Tracks()->Count(); ++i) {
    TSequencerTrack* ct = c->Tracks()->GetTrack(i);
    const TTrackEventList* ev = from.Tracks()->FindTrack(ct->TrackNUmber())->Events();
    for (Integer j = 0; j < ev->Count(); ++j)
      if (ev->Event(j)->Time >= left && ev->Event(j)->Time < right && ev->Event(j)->Kind != ekNoteOff)
        ct->Events()->Add(DuplicateEventRecord(ev->Event(j)));
  }
  c->HasEvents = true;
}

TEST_F(SongEdits, PasteRepeatsTheRangeAndUndoRedoRestoreTheSong) {
  FillClipboard(s, 1, 2, 0, 240);  // L = 241 ticks: notes at 0 (T1) and 120 (T2)
  // Only the left locator places the paste: the third copy of track 2's note lands at 2602, past
  // the right one. Track 2 is filled although only track 1 is selected.
  Select(s, 1, 1, 2000, 2500);
  dialogs.pasteRepetitions = 3;
  const std::string before = SongText(s);
  ASSERT_TRUE(s.PasteFromClipboard(-1));
  std::vector<std::string> t1 = TrackTexts(s, 1);
  // The pasted notes lie after everything SetUp added, so they are the last three texts. Each
  // repetition starts 241 ticks after the one before: 2000, 2241, 2482.
  EXPECT_EQ(std::vector<std::string>(t1.end() - 3, t1.end()),
            (std::vector<std::string>{"2000:144:60:90:100:1", "2241:144:60:90:100:1", "2482:144:60:90:100:1"}));
  std::vector<std::string> t2 = TrackTexts(s, 2);
  EXPECT_EQ(std::vector<std::string>(t2.end() - 3, t2.end()),
            (std::vector<std::string>{"2120:144:48:80:50:1", "2361:144:48:80:50:1", "2602:144:48:80:50:1"}));
  ASSERT_EQ(s.UndoList()->GetItem(s.UndoList()->Index())->Description(), "Paste");
  const std::string after = SongText(s);
  ASSERT_TRUE(s.Undo());
  EXPECT_EQ(SongText(s), before);
  ASSERT_TRUE(s.Redo());
  EXPECT_EQ(SongText(s), after);
}

TEST_F(SongEdits, PasteWithoutMixReplacesAndWithMixAdds) {
  FillClipboard(s, 2, 2, 0, 240);  // one note at 120 on track 2
  Select(s, 1, 1, 0, 240);
  // Into track 1 at 0: replacing removes 0 (note), keeps 240 (past the range).
  ASSERT_TRUE(s.PasteFromClipboard(1));
  EXPECT_EQ(TrackTexts(s, 1)[0], "120:144:48:80:50:1");
  EXPECT_EQ(s.UndoList()->GetItem(s.UndoList()->Index())->Description(), "Paste All Data To Single Track");
  // Undone so that the mixing paste starts from the same song as the replacing one.
  ASSERT_TRUE(s.Undo());
  dialogs.pasteMix = 1;
  const std::string before = SongText(s);
  ASSERT_TRUE(s.PasteFromClipboard(1));
  EXPECT_EQ(TrackTexts(s, 1)[0], "0:144:60:90:100:1");
  EXPECT_EQ(TrackTexts(s, 1)[1], "120:144:48:80:50:1");
  ASSERT_TRUE(s.Undo());
  EXPECT_EQ(SongText(s), before);
}

TEST_F(SongEdits, PasteIntoASongOfAnotherTimebaseScalesTheTimes) {
  TSequencer low;
  ASSERT_TRUE(low.ChangeTimebaseTo(96));
  low.Tracks()->AddTrack(1);
  low.Tracks()->FindTrack(1)->Events()->Add(Ev(96, ekNoteOn, 72, 100, 48));
  low.Tracks()->FindTrack(1)->Events()->Add(Ev(200, ekController, 10, 5, 0));
  // The end 383 is the last tick of a 384-tick bar.
  FillClipboard(low, 1, 1, 0, 4 * 96 - 1);
  ASSERT_TRUE(s.ChangeTimebaseTo(480));
  // The left locator is 3840, so the note at 96 lands on 3840 + 96 * 5 = 4320 and the controller
  // at 200 on 4840.
  Select(s, 1, 1, 4 * 480 * 2, 4 * 480 * 3);
  ASSERT_TRUE(s.PasteFromClipboard(-1));
  std::vector<std::string> t = TrackTexts(s, 1);
  // Times by 5 from the locator; durations as they were.
  EXPECT_NE(std::find(t.begin(), t.end(), "4320:144:72:100:48:1"), t.end());
  EXPECT_NE(std::find(t.begin(), t.end(), "4840:176:10:5:0:1"), t.end());
  EXPECT_EQ(SongClipboard()->TPQN(), 480);
  // The paste rescales the clipboard itself. Its length is scaled, not its last tick: 384 * 5 - 1
  // = 1919, where 383 * 5 would give 1915.
  EXPECT_EQ(SongClipboard()->LoopEnd(), 4 * 480 - 1);
}

TEST_F(SongEdits, PasteOfAnEmptyClipboardDoesNothing) {
  // Unlike FillClipboard, no events are added after taking the range, so there is nothing to
  // paste.
  SongClipboard()->TakeRange(&s);
  const std::string before = SongText(s);
  EXPECT_FALSE(s.PasteFromClipboard(-1));
  EXPECT_EQ(SongText(s), before);
  EXPECT_EQ(s.UndoList()->Count(), 0);
}

TEST(EditBracket, ARefusedEditDuringRecordingLeavesTheSoundAndTheSongAlone) {
  Captured boxes;
  RecordingEngine engine;
  TSequencer s;
  s.SetEngine(&engine);
  s.Tracks()->AddTrack(1)->Events()->Add(Ev(5000));
  ASSERT_TRUE(s.Play());
  s.SetRecording(true);
  ScriptedDialogs dialogs;
  Select(s, 1, 1, 0, 480);
  s.SetModified(false);
  // Starting playback may already have sent messages; clearing them leaves only what the refused
  // edit sends.
  engine.sent.clear();
  EXPECT_FALSE(s.DeleteSelectionCmd());
  EXPECT_EQ(boxes.errors, (std::vector<std::string>{"Editing functions not available during recording !"}));
  // No all-notes-off or reset of the controllers reached the outputs.
  EXPECT_EQ(engine.ChannelMessages(), std::vector<Cardinal>{});
  EXPECT_FALSE(s.Modified());
  // A refusal must not leave an edit bracket open.
  EXPECT_EQ(s.EditDepth(), 0);
  EXPECT_EQ(s.UndoList()->Count(), 0);
  s.SetRecording(false);
  s.Stop();
}

TEST_F(SongEdits, TrackSettingsUndoPutsTheSettingsBackAndLeavesTheEvents) {
  Track(2)->SetSolo(1);
  s.RefreshSoloState();
  // Copies made without events: the settings as they are before the change.
  TSequencerTracks before(nullptr);
  for (Integer i = 0; i < s.Tracks()->Count(); ++i) before.AddTrackCopy(s.Tracks()->GetTrack(i), false);
  EXPECT_EQ(TrackSettingsSnapshot(&s, &before), nullptr) << "nothing changed yet";

  const Integer events = Track(1)->Events()->Count();
  Track(1)->SetName("Lead");
  Track(1)->SetPort(4);
  Track(1)->SetVolume(30);
  // Track 2 is changed only through this call, which clears its solo, and so it belongs in the
  // snapshot as well.
  s.ToggleSolo(1);  // solo moves from track 2 to track 1
  auto u = TrackSettingsSnapshot(&s, &before);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->Description(), "Track Settings");
  EXPECT_EQ(u->UndoType(), utTracks);
  // Only the two tracks that changed are held.
  ASSERT_EQ(u->Tracks()->Count(), 2);
  ASSERT_EQ(u->AfterTracks()->Count(), 2);
  EXPECT_EQ(u->Tracks()->GetTrack(0)->Events()->Count(), 0);
  s.PushUndo(std::move(u));

  ASSERT_TRUE(s.Undo());
  EXPECT_EQ(Track(1)->Name(), "T1");
  EXPECT_EQ(Track(1)->Port(), 1);
  // Port 1 and volume 100 are what a new track starts with, as SetUp sets only the names.
  EXPECT_EQ(Track(1)->Volume(), 100);
  EXPECT_FALSE(Track(1)->Solo());
  EXPECT_TRUE(Track(2)->Solo());
  EXPECT_EQ(s.SoloTrack(), 2);
  // The snapshot's tracks hold no events, so undo must apply the settings alone; copying whole
  // tracks back would empty this one.
  EXPECT_EQ(Track(1)->Events()->Count(), events);
  ASSERT_TRUE(s.Redo());
  EXPECT_EQ(Track(1)->Name(), "Lead");
  EXPECT_EQ(Track(1)->Port(), 4);
  EXPECT_EQ(Track(1)->Volume(), 30);
  EXPECT_EQ(s.SoloTrack(), 1);
  EXPECT_FALSE(Track(2)->Solo());
  EXPECT_EQ(Track(1)->Events()->Count(), events);
}

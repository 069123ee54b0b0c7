// The event table: the grid lists the selected tracks' events in time
// order, follows the song position, edits notes, deletes events and puts
// SysEx events in, each as one undo step; a refresh while the song plays
// leaves playback where it is.
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QSpinBox>
#include <QTableWidget>

#include "sequencer/edits/undo.h"
#include "sequencer/song/songrecords.h"
#include "studio/ui/eventtable/eventgrid.h"
#include "studio/ui/eventtable/eventtable.h"
#include "studio/ui/tests/songdialogs_fixture.h"

namespace {

// Plays without devices: the timer is called by the test.
struct TimerEngine : TSequencerEngine {
  TSoundEngineCallback timer = nullptr;
  void* timerData = nullptr;
  void SendShortMidi(Integer, Cardinal) override {}
  bool SendLongMidiQuiet(Integer, const Byte*, Integer) override { return true; }
  Integer MixerCount() const override { return 0; }
  Integer MixerLineCount(Integer) const override { return 0; }
  void SetMixerControlValue(Cardinal) override {}
  Integer AddTimerCallback(TSoundEngineCallback callback, void* data) override {
    timer = callback;
    timerData = data;
    return 1;
  }
  void RemoveTimerCallback(Integer) override { timer = nullptr; }
  Integer OutputLatency() override { return 0; }
  void PauseClient() override {}
  void ResumeClient() override {}
  void Tick(Integer ms) {
    if (!timer) return;
    TSoundEngineTimerInfo info{ms, 0};
    TSoundEngineCallbackArg arg{timerData, &info};
    timer(&arg);
  }
};

void PumpSongNotices() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class EventTableTest : public SongDialogFixture {
 protected:
  void SetUp() override {
    SongDialogFixture::SetUp();
    SetConfirmationHandler([this](const std::string& t) {
      questions.push_back(t);
      return answer;
    });
    song.TempoList()->Event(0)->Data1 = 12000;  // 120.00 BPM: a beat is 500 ms
    song.RecalcTempoMap();
    grid = std::make_unique<TSeqEventGrid>();
    grid->resize(640, 16 * 12 + grid->horizontalHeader()->height() + 4);
    grid->show();
  }
  void TearDown() override {
    grid.reset();
    SetConfirmationHandler(nullptr);
    SongDialogFixture::TearDown();
  }
  TSequencerTrack* Track(Integer number, Integer channel = 1) {
    TSequencerTrack* t = song.Tracks()->FindTrack(number);
    if (!t) t = song.Tracks()->AddTrack(number);
    t->SetChannel(SmallInt(channel));
    return t;
  }
  TEventRecord* Add(Integer track, Byte kind, Integer time, Integer d1 = 60, Integer d2 = 100, Integer dur = 10,
                    Integer channel = 1) {
    TEventRecord* e = NewEventRecord();
    e->Kind = kind, e->Time = time, e->Data1 = d1, e->Data2 = d2, e->Duration = dur, e->Channel = SmallInt(channel);
    TSequencerTrack* t = Track(track);
    t->Events()->Insert(FindEventInsertIndex(t->Events(), time, &song), e);
    return e;
  }
  void Select(Integer top, Integer bottom) {
    song.SetSelTop(top);
    song.SetSelBottom(bottom);
    song.UpdateTrackSelection();
  }
  void Bind() {
    grid->SetSequencer(&song);
    grid->InitView();
  }
  QString Row(Integer row) const {
    QStringList cells;
    for (Integer c = 0; c < TSeqEventGrid::colCount; ++c) cells << grid->ShownText(c, row);
    return cells.join('|');
  }
  // The events of a track but the note-offs that playback adds for its notes.
  Integer Count(Integer track) const {
    Integer n = 0;
    const TSequencerTrack* t = song.Tracks()->FindTrack(track);
    for (Integer i = 0; t && i < t->Events()->Count(); ++i) n += t->Events()->Event(i)->Kind != ekNoteOff;
    return n;
  }
  std::unique_ptr<TSeqEventGrid> grid;
  std::vector<std::string> questions;
  bool answer = true;
};

TEST_F(EventTableTest, ListsTheSelectedTracksInTimeOrder) {
  // Nothing selected: only the title row.
  Add(2, ekNoteOn, 0);
  Bind();
  EXPECT_EQ(grid->RowCount(), 1);
  EXPECT_EQ(Row(0), "Trk|SMPTE|Bar:Beat:Tick|Chn|Kind|Value1|Value2|Value3");

  const Integer q = song.TPQN();
  Add(5, ekController, 0, 7, 90, 0, 0);   // channel 0 shows n/a
  Add(2, ekNoteOff, q, 60, 0, 0);         // note-offs get no row
  Add(6, ekNoteOn, q / 2);                // a track outside the selection
  Add(5, ekNoteOn, 125 * q, 64, 80, 5);   // 125 beats = 62.5 s
  Add(2, ekPitchBend, 125 * q, 0, 64);
  Select(2, 5);
  Track(4);  // an empty selected track in between
  song.UpdateTrackSelection();
  grid->RefreshRows();

  // The count includes the note-off, whose row stays empty at the end.
  EXPECT_EQ(grid->RowCount(), 6);
  struct Case {
    Integer row;
    const char* trk;
    const char* smpte;
    const char* chn;
    const char* kind;
  } cases[] = {
      {1, "2", "0000:00:00.00", "1", "Note On"},
      {2, "5", "0000:00:00.00", "n/a", "Controller"},
      // Events at one tick appear by track, track 2 first.
      {3, "2", "0000:01:02.50", "1", "Pitch Bend"},
      {4, "5", "0000:01:02.50", "1", "Note On"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(grid->Cell(TSeqEventGrid::colTrk, c.row), c.trk);
    EXPECT_EQ(grid->ShownText(TSeqEventGrid::colSMPTE, c.row), c.smpte);
    EXPECT_EQ(grid->ShownText(TSeqEventGrid::colChn, c.row), c.chn);
    EXPECT_EQ(grid->Cell(TSeqEventGrid::colKind, c.row), c.kind);
  }
  EXPECT_EQ(grid->ShownText(TSeqEventGrid::colBarBeatTick, 4),
            QString::fromStdString(FormatBarBeatTick(125 * q, &song)));
  EXPECT_EQ(grid->Cell(TSeqEventGrid::colValue2, 4), "80");
  EXPECT_EQ(grid->Cell(TSeqEventGrid::colValue3, 4), "5");
  EXPECT_EQ(Row(5), "|||||||");
  TSequencerTrack* t = nullptr;
  EXPECT_EQ(grid->GetEventAtRow(3, &t)->Kind, ekPitchBend);
  EXPECT_EQ(t->TrackNUmber(), 2);
  EXPECT_EQ(grid->GetEventAtRow(5), nullptr);

  // A change of the song reaches the grid through the song's notices.
  Add(2, ekNoteOn, 2 * q);
  song.TracksChanged();
  PumpSongNotices();
  EXPECT_EQ(grid->RowCount(), 7);
  EXPECT_EQ(grid->Cell(TSeqEventGrid::colBarBeatTick, 3), QString::number(2 * q));
}

TEST_F(EventTableTest, FollowsThePositionAndFillsOnlyTheRowsInView) {
  const Integer q = song.TPQN();
  for (Integer i = 0; i < 400; ++i) Add(1, ekNoteOn, i * q / 2, 60 + i % 12);
  Select(1, 1);
  song.SetLoopStart(8 * q);
  song.SetLoopEnd(12 * q);
  Bind();
  ASSERT_EQ(grid->RowCount(), 401);
  // The left locator's row: the last event before it.
  EXPECT_EQ(grid->Row(), 16);

  // The song at tick 2q: the last event before it (at 3q / 2) is current.
  song.SetPlayPositionTick(2 * q);
  grid->PositionChanged();
  EXPECT_EQ(grid->Row(), 4);
  song.SetPlayPositionTick(150 * q);
  grid->PositionChanged();
  EXPECT_EQ(grid->Row(), 300);
  EXPECT_LE(grid->TopRow(), 300);
  EXPECT_GT(grid->TopRow() + grid->VisibleRowCount(), 300);
  EXPECT_EQ(grid->Cell(TSeqEventGrid::colBarBeatTick, 300), QString::number(299 * q / 2));
  // Rows out of view stay empty.
  Integer filled = 0;
  for (Integer r = 1; r < grid->RowCount(); ++r) filled += !grid->Cell(TSeqEventGrid::colTrk, r).isEmpty();
  EXPECT_LE(filled, grid->VisibleRowCount() + 1);
  EXPECT_TRUE(grid->Cell(TSeqEventGrid::colTrk, 10).isEmpty());
  // Scrolling fills the rows that come into view.
  grid->SetTopRow(10);
  EXPECT_EQ(grid->Cell(TSeqEventGrid::colBarBeatTick, 10), QString::number(9 * q / 2));
  // A position before every event changes nothing.
  song.SetPlayPositionTick(0);
  grid->PositionChanged();
  EXPECT_EQ(grid->Row(), 300);
}

TEST_F(EventTableTest, DeleteEventIsOneUndoStep) {
  const Integer q = song.TPQN();
  Add(1, ekNoteOn, 0, 60);
  Add(1, ekController, q, 7, 90);
  Add(2, ekNoteOn, q, 64);
  Select(1, 2);
  Bind();
  ASSERT_EQ(grid->RowCount(), 4);
  // The controller row, picked with the mouse.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 4)).center());
  ASSERT_EQ(grid->Row(), 2);
  ASSERT_TRUE(grid->DeleteEventAtRow());
  ASSERT_EQ(Count(1), 1);
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(grid->Cell(TSeqEventGrid::colTrk, 2), "2");
  EXPECT_EQ(song.UndoList()->GetItem(song.UndoList()->Index())->Description(), "Delete Event");

  ASSERT_TRUE(song.Undo());
  ASSERT_EQ(Count(1), 2);
  EXPECT_EQ(Count(2), 1);
  grid->RefreshRows();
  EXPECT_EQ(grid->Cell(TSeqEventGrid::colKind, 2), "Controller");
  ASSERT_TRUE(song.Redo());
  EXPECT_EQ(Count(1), 1);

  // No current data row: nothing happens.
  grid->setCurrentCell(-1, -1);
  EXPECT_FALSE(grid->DeleteEventAtRow());
}

TEST_F(EventTableTest, DoubleClickEditsNotesOnly) {
  const Integer q = song.TPQN();
  Add(1, ekNoteOn, 0, 60, 100, q);
  Add(1, ekController, q, 7, 90);
  Select(1, 1);
  Bind();
  auto dbl = [&](int row) {
    QPoint at = grid->visualRect(grid->model()->index(row - 1, 4)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
  };
  dbl(2);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Edit controllers in the controllers panel ...");

  Answer([](QDialog* d) {
    Find<QSpinBox>(d, "seVelocity")->setValue(33);
    Click(d, "btnOk");
  });
  const Integer steps = song.UndoList()->Count();
  dbl(1);
  TSequencerTrack* t = song.Tracks()->FindTrack(1);
  EXPECT_EQ(t->Events()->Event(0)->Data2, 33);
  EXPECT_EQ(grid->Cell(TSeqEventGrid::colValue2, 1), "33");
  ASSERT_EQ(song.UndoList()->Count(), steps + 1);
  ASSERT_TRUE(song.Undo());
  EXPECT_EQ(t->Events()->Event(0)->Data2, 100);

  // Cancelled, or OK without a change: no step.
  Answer([](QDialog* d) { Click(d, "btnCancel"); });
  dbl(1);
  Answer([](QDialog* d) { Click(d, "btnOk"); });
  dbl(1);
  EXPECT_EQ(song.UndoList()->Index(), steps - 1);
  EXPECT_EQ(t->Events()->Event(0)->Data2, 100);
}

TEST_F(EventTableTest, InsertSysXEventPlaysABankAtTheRowsTime) {
  const Integer q = song.TPQN();
  Add(3, ekNoteOn, 2 * q);
  Select(3, 3);
  TSysXBank reset;
  reset.Name = "Reset";
  reset.Number = 1;
  song.SysXBanks()->AddBank(reset);
  Bind();
  grid->SetRow(1);
  auto pick = [](int row) {
    return [row](QDialog* d) {
      Find<QTableWidget>(d, "sgBanks")->setCurrentCell(row, 0);
      Click(d, "btnOk");
    };
  };
  // A bank without bytes asks first; No inserts nothing.
  answer = false;
  Answer(pick(1));
  EXPECT_FALSE(grid->InsertSysXAtRow());
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "There is no SysX data defined for that bank . Proceed ?");
  // A row without a bank.
  Answer(pick(4));
  EXPECT_FALSE(grid->InsertSysXAtRow());
  EXPECT_EQ(errors.back(), "That bank does not exist .");

  song.SysXBanks()->FindBank(1)->Data = {char(0xF0), 0x7E, char(0xF7)};
  Answer(pick(1));
  ASSERT_TRUE(grid->InsertSysXAtRow());
  TSequencerTrack* t = song.Tracks()->FindTrack(3);
  ASSERT_EQ(Count(3), 2);
  const TEventRecord* e = t->Events()->Event(1);
  EXPECT_EQ(e->Kind, ekSysEx);
  EXPECT_EQ(e->Data1, 1);
  EXPECT_EQ(e->Time, 2 * q);
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(grid->Cell(TSeqEventGrid::colKind, 2), QString::fromStdString(EventKindLongName(ekSysEx)));
  ASSERT_TRUE(song.Undo());
  EXPECT_EQ(Count(3), 1);
  for (Integer i = 0; i < t->Events()->Count(); ++i) EXPECT_NE(t->Events()->Event(i)->Kind, ekSysEx);
}

TEST_F(EventTableTest, RefreshWhilePlayingLeavesPlaybackAlone) {
  TimerEngine engine;
  song.SetEngine(&engine);
  const Integer q = song.TPQN();
  for (Integer n = 1; n <= 3; ++n)
    for (Integer i = 0; i < 64; ++i) Add(n, ekNoteOn, i * q / 2 + n, 50 + n, 90, q / 4);
  Select(1, 3);
  Bind();
  ASSERT_TRUE(song.Play());
  for (int i = 0; i < 400; ++i) engine.Tick(3);  // 1.2 s
  ASSERT_TRUE(song.Playing());
  const Integer tick = song.PlayPositionTick(), midiTick = song.MidiPosition()->Tick;
  ASSERT_GT(tick, 0);
  std::vector<Integer> playIndexes;
  for (Integer i = 0; i < song.Tracks()->Count(); ++i) playIndexes.push_back(song.Tracks()->GetTrack(i)->PlayIndex);
  ASSERT_GT(playIndexes[0], 0);

  grid->RefreshRows();
  grid->SetTopRow(150);
  grid->GetEventAtRow(190);
  grid->PositionChanged();
  song.TracksChanged();
  PumpSongNotices();

  EXPECT_EQ(song.PlayPositionTick(), tick);
  EXPECT_EQ(song.MidiPosition()->Tick, midiTick);
  for (Integer i = 0; i < song.Tracks()->Count(); ++i)
    EXPECT_EQ(song.Tracks()->GetTrack(i)->PlayIndex, playIndexes[size_t(i)]) << i;
  // The row of the last event before the position is current.
  EXPECT_EQ(grid->Row(), song.Tracks()->CountEventsBefore(tick));

  // Playback goes on from there.
  engine.Tick(30);
  EXPECT_GT(song.PlayPositionTick(), tick);
  song.Stop();
  song.SetEngine(nullptr);
}

}  // namespace

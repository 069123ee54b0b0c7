// The mouse gestures of the piano roll, the controller lane and the tempo
// view as a user makes them: each is one undo step, undo puts the song back
// exactly and redo makes the change again.
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"
#include "studio/ui/tests/modaldriver.h"
#include "studio/ui/tests/views_testutil.h"

#include <QListWidget>
#include <QSpinBox>


namespace {

// The note-on of the track at a pitch, or nullptr.
const TEventRecord* NoteAt(TSequencerTrack* T, Integer Pitch) {
  for (Integer I = 0; I < T->Events()->Count(); ++I) {
    const TEventRecord* E = T->Events()->Event(I);
    if (E->Kind == ekNoteOn && E->Data1 == Pitch) return E;
  }
  return nullptr;
}

std::vector<std::pair<Integer, Integer>> Lane(TSequencerTrack* T, Byte Kind, Integer Number) {
  std::vector<std::pair<Integer, Integer>> Out;
  for (Integer I = 0; I < T->Events()->Count(); ++I) {
    const TEventRecord* E = T->Events()->Event(I);
    if (E->Kind == Kind && E->Data1 == Number) Out.emplace_back(E->Time, E->Data2);
  }
  return Out;
}

}  // namespace

class ViewsGestureTest : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    // A note at tick 480, pitch 60, 90 long, and controllers of another
    // number in the lane's range, which no lane edit may touch.
    AddEvent(track, ekNoteOn, 480, 60, 90, 90);
    AddEvent(track, ekController, 100, 10, 40);
    AddEvent(track, ekController, 300, 10, 50);
    seq->AddNoteOffs(track);
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    before = SongContent(seq.get());
  }
  // One gesture made one step; undo restores the song, redo the change.
  void ExpectOneStep(const char* Description) {
    EXPECT_EQ(UndoSteps(), 1);
    EXPECT_EQ(LastStep(), Description);
    auto after = SongContent(seq.get());
    EXPECT_NE(after, before);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(SongContent(seq.get()), before) << Description;
    ASSERT_TRUE(Redo());
    EXPECT_EQ(SongContent(seq.get()), after) << Description;
  }
  std::vector<TEventKey> before;
};

TEST_F(ViewsGestureTest, DrawingANoteIsOneStep) {
  Press(notes, QPoint(242, PitchY(55)));
  Release(notes, QPoint(242, PitchY(55)));
  const TEventRecord* n = NoteAt(track, 55);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->Time, 240);
  EXPECT_EQ(n->Data2, 100);
  EXPECT_EQ(n->Duration, 30);
  EXPECT_EQ(n->Channel, 1);
  ExpectOneStep("Insert Note Event");
}

TEST_F(ViewsGestureTest, TheRButtonChangesTheResolutionOfTheNotesDrawn) {
  TModalDriver Driver;
  // Eighths: the grid and the next note's length become 60 ticks.
  Driver.On("AForm_Snap", [](QWidget* D) {
    EXPECT_EQ(Child<QSpinBox>(D, "seResolution")->value(), 30);
    auto* L = Child<QListWidget>(D, "lbResolutions");
    QTest::mouseClick(L->viewport(), Qt::LeftButton, {}, L->visualItemRect(L->item(3)).center());
    Press(D, "btnOk");
  });
  // Cancel leaves the resolution as it is.
  Driver.On("AForm_Snap", [](QWidget* D) {
    Child<QSpinBox>(D, "seResolution")->setValue(7);
    Press(D, "btnCancel");
  });
  ClickTool("ESRES");
  EXPECT_EQ(seq->Snap(), 60);
  EXPECT_EQ(seq->EditParams().NewNoteLength, 60);
  ClickTool("ESRES");
  EXPECT_EQ(seq->Snap(), 60);
  Press(notes, QPoint(100, PitchY(55)));
  Release(notes, QPoint(100, PitchY(55)));
  const TEventRecord* n = NoteAt(track, 55);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->Time, 120);
  EXPECT_EQ(n->Duration, 60);
}

TEST_F(ViewsGestureTest, MovingANoteIsOneStep) {
  Press(notes, QPoint(490, PitchY(60)));  // the first third: move
  EXPECT_EQ(notes->DragKind(), dkMove);
  DragTo(notes, QPoint(550, PitchY(60)));
  DragTo(notes, QPoint(604, PitchY(60)));
  Release(notes, QPoint(604, PitchY(60)));
  EXPECT_EQ(NoteAt(track, 60)->Time, 600);
  EXPECT_EQ(NoteAt(track, 60)->Duration, 90);
  ExpectOneStep("Note Time Change");
}

TEST_F(ViewsGestureTest, ResizingANoteIsOneStepAndSetsTheNextLength) {
  Press(notes, QPoint(480 + 70, PitchY(60)));  // the last third: length
  EXPECT_EQ(notes->DragKind(), dkLength);
  DragTo(notes, QPoint(480 + 200, PitchY(60)));
  Release(notes, QPoint(480 + 200, PitchY(60)));
  EXPECT_EQ(NoteAt(track, 60)->Duration, 210);
  EXPECT_EQ(seq->EditParams().NewNoteLength, 210);
  ExpectOneStep("Change Note Duration");
  // Below the snap value the length is the snap value.
  Press(notes, QPoint(480 + 180, PitchY(60)));
  DragTo(notes, QPoint(481, PitchY(60)));
  Release(notes, QPoint(481, PitchY(60)));
  EXPECT_EQ(NoteAt(track, 60)->Duration, seq->Snap());
}

TEST_F(ViewsGestureTest, ChangingAPitchIsOneStepAndBackToTheStartIsNone) {
  Press(notes, QPoint(480 + 45, PitchY(60)));  // the middle third: pitch
  EXPECT_EQ(notes->DragKind(), dkPitch);
  DragTo(notes, QPoint(480 + 45, PitchY(58)));
  Release(notes, QPoint(480 + 45, PitchY(58)));
  ASSERT_NE(NoteAt(track, 58), nullptr);
  ExpectOneStep("Change Note Pitch");
  ASSERT_TRUE(Undo());
  // Up and back down again leaves no step.
  Press(notes, QPoint(480 + 45, PitchY(60)));
  DragTo(notes, QPoint(480 + 45, PitchY(57)));
  DragTo(notes, QPoint(480 + 45, PitchY(60)));
  Release(notes, QPoint(480 + 45, PitchY(60)));
  EXPECT_EQ(UndoSteps(), 0);
  EXPECT_FALSE(seq->UndoList()->CanRedo());
  EXPECT_EQ(SongContent(seq.get()), before);
}

TEST_F(ViewsGestureTest, ErasingNotesIsOneStep) {
  AddEvent(track, ekNoteOn, 700, 59, 80, 60);
  seq->AddNoteOffs(track);
  before = SongContent(seq.get());
  ClickTool("ESDELETE");
  EXPECT_EQ(notes->EditMode(), emDelete);
  // One stroke across both notes.
  Press(notes, QPoint(500, PitchY(60)));
  DragTo(notes, QPoint(600, PitchY(59)));
  DragTo(notes, QPoint(720, PitchY(59)));
  Release(notes, QPoint(720, PitchY(59)));
  EXPECT_EQ(NoteAt(track, 60), nullptr);
  EXPECT_EQ(NoteAt(track, 59), nullptr);
  ExpectOneStep("Erase Notes");
}

// A note that starts left of the view is shown and can be erased; undo
// brings it back.
TEST_F(ViewsGestureTest, ErasingANoteThatStartsLeftOfTheViewIsUndone) {
  AddEvent(track, ekNoteOn, 1000, 57, 80, 400);
  seq->AddNoteOffs(track);
  before = SongContent(seq.get());
  notes->SetLeftTick(1200);
  ClickTool("ESDELETE");
  Press(notes, QPoint(50, PitchY(57)));
  Release(notes, QPoint(50, PitchY(57)));
  EXPECT_EQ(NoteAt(track, 57), nullptr);
  ExpectOneStep("Erase Notes");
}

TEST_F(ViewsGestureTest, DrawingAControllerLineIsOneStep) {
  VornaApp->CTRLPRECISION = 4;
  // The lane: controller 7, one pixel per value from 127 at the top.
  ctrl->SetLaneController(7);
  ASSERT_DOUBLE_EQ(ctrl->PixelsPerValue(), 1.0);
  ASSERT_EQ(ctrl->LeftTick(), 0);
  ClickTool("ESLINE");
  EXPECT_EQ(ctrl->EditMode(), emLine);
  Press(ctrl, QPoint(0, 127));
  DragTo(ctrl, QPoint(300, 60));
  EXPECT_TRUE(ctrl->LineDrawing());
  DragTo(ctrl, QPoint(508, 0));
  Release(ctrl, QPoint(508, 0));
  auto lane = Lane(track, ekController, 7);
  ASSERT_EQ(lane.size(), 32u);
  EXPECT_EQ(lane.front(), std::make_pair(0, 0));
  EXPECT_EQ(lane.back(), std::make_pair(496, 124));
  EXPECT_EQ(Lane(track, ekController, 10).size(), 2u);
  ExpectOneStep("Draw Controller Lines");
}

TEST_F(ViewsGestureTest, DrawingControllersFreehandReplacesTheLane) {
  ctrl->SetLaneController(10);
  Press(ctrl, QPoint(50, 27));  // value 100
  for (int x = 60; x <= 400; x += 20) DragTo(ctrl, QPoint(x, 27 + x / 10));
  Release(ctrl, QPoint(400, 67));
  auto lane = Lane(track, ekController, 10);
  // The old values at 100 and 300 are gone: one event per mouse position.
  ASSERT_EQ(lane.size(), 19u);
  EXPECT_EQ(lane.front(), std::make_pair(50, 100));
  EXPECT_EQ(lane.back(), std::make_pair(400, 60));
  ExpectOneStep("Draw Controller Events");
}

TEST_F(ViewsGestureTest, ErasingControllersIsOneStep) {
  ctrl->SetLaneController(10);
  ClickTool("ESDELETE");
  Press(ctrl, QPoint(90, 60));
  DragTo(ctrl, QPoint(320, 60));
  Release(ctrl, QPoint(320, 60));
  EXPECT_TRUE(Lane(track, ekController, 10).empty());
  ExpectOneStep("Erase Controllers");
}

TEST_F(ViewsTest, EditingATempoPointIsOneStep) {
  ASSERT_NO_FATAL_FAILURE(OpenTempo());
  TTempoWindow* w = tempo->TempoWindow();
  // Two pixels per 200 value units: 25500 at the top, 120 BPM at y 135.
  ASSERT_DOUBLE_EQ(w->PixelsPerValue(), 0.01);
  auto start = SongContent(seq.get());
  Press(w, QPoint(480, 135));
  Release(w, QPoint(480, 135));
  TTempoList* l = seq->TempoList();
  ASSERT_EQ(l->Count(), 2);
  EXPECT_EQ(l->Event(1)->Time, 480);
  EXPECT_EQ(l->Event(1)->Data1, 12000);
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_EQ(LastStep(), "Draw Tempos");
  auto after = SongContent(seq.get());
  ASSERT_TRUE(Undo());
  EXPECT_EQ(SongContent(seq.get()), start);
  ASSERT_TRUE(Redo());
  EXPECT_EQ(SongContent(seq.get()), after);
  // The mouse reads one BPM under the line it is on.
  Hover(w, QPoint(300, RoundDoubleToInt(w->LaneBottom() - 12000 * w->PixelsPerValue())));
  EXPECT_EQ(tempo->InfoBarView()->ValueText(), "119.00");
}

// A click at or below the lane's foot draws the lowest tempo the transport
// takes (10 BPM), never one at which the song would seem to stand still.
TEST_F(ViewsTest, ATempoDrawnNearZeroIsTheLowestPlayableTempo) {
  ASSERT_NO_FATAL_FAILURE(OpenTempo());
  TTempoWindow* w = tempo->TempoWindow();
  const int foot = RoundDoubleToInt(w->LaneBottom());
  struct Case { int y; Integer want; } cases[] = {
      {foot, 1000}, {foot - 5, 1000}, {foot - 20, 1900}, {w->height() - 1, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    Press(w, QPoint(240, c.y));
    Release(w, QPoint(240, c.y));
    const TEventRecord* e = nullptr;
    for (Integer i = 0; i < seq->TempoList()->Count(); ++i)
      if (seq->TempoList()->Event(i)->Time == 240) e = seq->TempoList()->Event(i);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Data1, c.want);
  }
}

TEST_F(ViewsTest, DrawingATempoLineIsOneStepAndErasingKeepsTheStartTempo) {
  ASSERT_NO_FATAL_FAILURE(OpenTempo());
  TTempoWindow* w = tempo->TempoWindow();
  auto start = SongContent(seq.get());
  QTest::mouseClick(tempo->findChild<QToolButton*>("ESLINE"), Qt::LeftButton);
  Press(w, QPoint(0, 155));  // 100 BPM
  DragTo(w, QPoint(700, 123));
  Release(w, QPoint(700, 123));  // 132 BPM
  TTempoList* l = seq->TempoList();
  EXPECT_GT(l->Count(), 5);
  EXPECT_EQ(l->Event(0)->Time, 0);
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_EQ(LastStep(), "Draw Line Of Tempos");
  ASSERT_TRUE(Undo());
  EXPECT_EQ(SongContent(seq.get()), start);
  // Erasing everything brings the start tempo back.
  QTest::mouseClick(tempo->findChild<QToolButton*>("ESDELETE"), Qt::LeftButton);
  Press(w, QPoint(0, 100));
  DragTo(w, QPoint(800, 100));
  Release(w, QPoint(800, 100));
  ASSERT_EQ(l->Count(), 1);
  EXPECT_EQ(l->Event(0)->Time, 0);
  EXPECT_EQ(l->Event(0)->Data1, 10000);
}

TEST_F(ViewsGestureTest, SelectModeAndTheTimeBarSetTheLocators) {
  ClickTool("ESSELECT");
  Press(notes, QPoint(700, PitchY(50)));
  DragTo(notes, QPoint(200, PitchY(50)));
  Release(notes, QPoint(200, PitchY(50)));
  EXPECT_EQ(seq->LoopStart(), 200);
  EXPECT_EQ(seq->LoopEnd(), 700);
  EXPECT_EQ(UndoSteps(), 0);
  TCustomBarView* bar = editor->NoteView()->TimeBar();
  Press(bar, QPoint(300, 10), Qt::ShiftModifier);
  Release(bar, QPoint(300, 10));
  EXPECT_EQ(seq->LoopStart(), 300);
  EXPECT_EQ(seq->PlayPositionTick(), 0);
  Press(bar, QPoint(400, 10), Qt::NoModifier, Qt::RightButton);
  Release(bar, QPoint(400, 10), Qt::RightButton);
  EXPECT_EQ(seq->PlayPositionTick(), 400);
}

// Dragging a note to the left of the view scrolls it, but never before the
// song start.
TEST_F(ViewsGestureTest, AutoScrollStopsAtTheSongStart) {
  notes->SetLeftTick(6);
  Press(notes, QPoint(480 - 6 + 10, PitchY(60)));
  ASSERT_EQ(notes->DragKind(), dkMove);
  DragTo(notes, QPoint(-40, PitchY(60)));
  ASSERT_TRUE(notes->AutoScrolling());
  for (int i = 0; i < 10; ++i) notes->AutoScrollStep();
  EXPECT_EQ(notes->LeftTick(), 0);
  EXPECT_FALSE(notes->AutoScrolling());
  EXPECT_EQ(editor->NoteView()->TimeBar()->LeftTick(), 0);
  Release(notes, QPoint(-40, PitchY(60)));
  EXPECT_EQ(NoteAt(track, 60)->Time, 0);
  ExpectOneStep("Note Time Change");
}


// While the song records, edits are refused: a gesture changes nothing and
// leaves no step.
TEST_F(ViewsGestureTest, GesturesChangeNothingWhileTheSongRecords) {
  std::vector<std::string> shown;
  SetErrorMessageHandler([&](const std::string& t) { shown.push_back(t); });
  seq->SetPlaying(true);
  seq->SetRecording(true);
  Press(notes, QPoint(242, PitchY(55)));
  Release(notes, QPoint(242, PitchY(55)));
  Press(notes, QPoint(490, PitchY(60)));
  DragTo(notes, QPoint(700, PitchY(60)));
  Release(notes, QPoint(700, PitchY(60)));
  ClickTool("ESLINE");
  Press(ctrl, QPoint(0, 127));
  DragTo(ctrl, QPoint(300, 0));
  Release(ctrl, QPoint(300, 0));
  seq->SetRecording(false);
  seq->SetPlaying(false);
  SetErrorMessageHandler(nullptr);
  EXPECT_EQ(SongContent(seq.get()), before);
  EXPECT_EQ(UndoSteps(), 0);
  EXPECT_EQ(seq->EditDepth(), 0);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "Editing functions not available during recording !");
}

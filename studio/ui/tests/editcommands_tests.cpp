// The edit commands as a user works them in a project window: a command
// of the edit menu opens its dialog, the values typed there reach the song,
// and Undo and Redo (with their captions) take the song back and forth;
// cut and paste move events; a card window's "Write" is one undo step.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "foundation/ui/controls/audioedit.h"
#include "rack/ui/writetotrack.h"
#include "sequencer/edits/editdialogs.h"
#include "sequencer/edits/undo.h"
#include "studio/ui/edittools/edittoollaunchers.h"
#include "studio/ui/project/editcommands.h"
#include "studio/ui/tests/projectwindow_testutil.h"

namespace {

// Runs Work on the dialog the launcher shows, once its modal loop runs.
void OnModal(std::function<void(QWidget*)> Work) {
  // Call this before the command that opens the dialog. The command does not return until the
  // dialog closes, so the timer has to be waiting already and fires inside the modal loop.
  QTimer::singleShot(0, [Work] {
    QWidget* W = QApplication::activeModalWidget();
    ASSERT_NE(W, nullptr);
    Work(W);
    // When a press failed and left the dialog open, closing it here lets the command return
    // instead of hanging the run.
    if (QApplication::activeModalWidget() == W) W->close();
  });
}

void Press(QWidget* W, const char* Name) {
  auto* B = W->findChild<QAbstractButton*>(Name);
  ASSERT_NE(B, nullptr) << Name;
  QTest::mouseClick(B, Qt::LeftButton);
}

// Sets the value directly instead of sending keys, so the range and text handling of typed input
// is not exercised.
void Type(QWidget* W, const char* Name, double V) {
  auto* E = W->findChild<TAudioEdit*>(Name);
  ASSERT_NE(E, nullptr) << Name;
  E->SetValue(V);
}

std::vector<Integer> Pitches(TSequencerTrack* t) {
  // The list also holds note-offs, which are passed over. The pitches come in event order, so a
  // test can tell which note moved.
  std::vector<Integer> p;
  for (Integer i = 0; i < t->Events()->Count(); ++i)
    if (t->Events()->Event(i)->Kind == ekNoteOn) p.push_back(t->Events()->Event(i)->Data1);
  return p;
}

// Every test starts with track 1 holding pitches 60 to 63 at ticks 0, 120, 240 and 360, and with
// the range from 120 to 360 selected. The second and third notes are inside it; the note at 360 is
// not.
class EditCommandsWindow : public ProjectWindowTest {
 protected:
  void SetUp() override {
    ProjectWindowTest::SetUp();
    Open();
    InstallEditCommands(*win);
    track = seq->Tracks()->AddTrack(1);
    for (Integer i = 0; i < 4; ++i) {
      TEventRecord* e = NewEventRecord();
      e->Kind = ekNoteOn, e->Time = i * 120, e->Data1 = 60 + i, e->Data2 = 100, e->Duration = 60, e->Channel = 1;
      track->Events()->Add(e);
    }
    seq->AddNoteOffs(track);
    seq->SetSelTop(1);
    seq->SetSelBottom(1);
    // The top and bottom rows are set first, and this call then carries them over to the tracks'
    // selection.
    seq->UpdateTrackSelection();
    seq->SetLoopStart(120);
    seq->SetLoopEnd(360);
    win->RefreshAll();
  }
  void TearDown() override {
    SetEditDialogs(nullptr);
    ProjectWindowTest::TearDown();
  }
  TSequencerTrack* track = nullptr;
};

}  // namespace

TEST_F(EditCommandsWindow, TransposeFromItsDialogThenUndoAndRedo) {
  QAction* Transpose = win->Action("actTranspose");
  // A disabled action ignores trigger, and the dialog would then not appear, so this is asserted
  // before anything else.
  ASSERT_TRUE(Transpose->isEnabled());
  EXPECT_EQ(win->Action("actUndo")->text(), "Nothing to undo");
  OnModal([](QWidget* W) {
    EXPECT_EQ(W->windowTitle(), "Transpose Notes");
    Type(W, "aeTranspose", 12);
    Press(W, "btnOk");
  });
  Transpose->trigger();
  // Only the notes of [120, 360) moved.
  EXPECT_EQ(Pitches(track), (std::vector<Integer>{60, 73, 74, 63}));
  EXPECT_EQ(win->Action("actUndo")->text(), "Undo Transpose");
  EXPECT_TRUE(win->Action("actUndo")->isEnabled());
  EXPECT_FALSE(win->Action("actRedo")->isEnabled());
  win->Action("actUndo")->trigger();
  EXPECT_EQ(Pitches(track), (std::vector<Integer>{60, 61, 62, 63}));
  EXPECT_EQ(win->Action("actRedo")->text(), "Redo Transpose");
  win->Action("actRedo")->trigger();
  EXPECT_EQ(Pitches(track), (std::vector<Integer>{60, 73, 74, 63}));

  // Cancel in the dialog leaves the song and the history as they were.
  OnModal([](QWidget* W) { Press(W, "btnCancel"); });
  Transpose->trigger();
  EXPECT_EQ(Pitches(track), (std::vector<Integer>{60, 73, 74, 63}));
  // The one step is the redone transpose. A cancelled dialog must not add an empty step or drop
  // this one.
  EXPECT_EQ(seq->UndoList()->Count(), 1);
}

TEST_F(EditCommandsWindow, CutAndPasteWithTheKeys) {
  QTest::keyClick(win, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Pitches(track), (std::vector<Integer>{60, 63}));
  EXPECT_EQ(win->Action("actUndo")->text(), "Undo Cut");
  // Paste puts its first copy at the loop start, so moving it to 480 keeps the copies clear of the
  // notes left at 0 and 360.
  seq->SetLoopStart(480);
  OnModal([](QWidget* W) {
    EXPECT_EQ(W->windowTitle(), "Paste ...");
    Type(W, "aeRepetitions", 2);
    Press(W, "btnOk");
  });
  QTest::keyClick(win, Qt::Key_V, Qt::ControlModifier);
  // [120, 360) is 241 ticks: the two notes at 480 and 721.
  std::vector<Integer> times;
  for (Integer i = 0; i < track->Events()->Count(); ++i)
    if (track->Events()->Event(i)->Kind == ekNoteOn) times.push_back(track->Events()->Event(i)->Time);
  // The first copy gives 480 and 600, the second starts 241 ticks later and gives 721 and 841.
  // Within a copy the notes keep their distance of 120.
  EXPECT_EQ(times, (std::vector<Integer>{0, 360, 480, 600, 721, 841}));
  EXPECT_EQ(win->Action("actUndo")->text(), "Undo Paste");
}

TEST_F(EditCommandsWindow, EveryBoundEditCommandIsEnabled) {
  for (const char* Name : {"actRhythmQuantize", "actHarmony", "actCut", "actCopy", "actPaste", "actDeleteSelection", "actScaleVelocities",
                           "actTimeshift", "actLengthFixed", "actLengthPercentage", "actControllersForNotes",
                           "actFillBetweenTimes", "actForceToKey", "actQuantize", "actRandomize", "actInterpolate",
                           "actCutLimited", "actCopyLimited", "actThindata"})
    EXPECT_TRUE(win->Action(Name)->isEnabled()) << Name;
}

TEST_F(EditCommandsWindow, AWriteOfCardParametersIsOneUndoStep) {
  track->SetTrackType(ttSynth);
  // Two parameters at opposite ends of their range are written together, so that one undo has to
  // remove both events.
  TToneCellControllers Params(2);
  Params[0].ControllerKind = 176, Params[0].ControllerNumber = 7, Params[0].Min = 0, Params[0].Max = 127;
  Params[0].Value = 127;
  Params[1].ControllerKind = 176, Params[1].ControllerNumber = 10, Params[1].Min = 0, Params[1].Max = 127;
  Params[1].Value = 0;
  const Integer Before = track->Events()->Count();
  WriteParametersAt(seq.get(), track, Params, 0, 240);
  // One event is added for each parameter, although the write is given a span from 0 to 240.
  EXPECT_EQ(track->Events()->Count(), Before + 2);
  ASSERT_EQ(seq->UndoList()->Count(), 1);
  EXPECT_EQ(seq->UndoList()->GetItem(0)->UndoType(), utWriteControllers);
  win->RefreshAll();
  win->Action("actUndo")->trigger();
  EXPECT_EQ(track->Events()->Count(), Before);
  win->Action("actRedo")->trigger();
  EXPECT_EQ(track->Events()->Count(), Before + 2);
}

TEST_F(EditCommandsWindow, QuantizeRunsThroughItsDialog) {
  // Off the grid by a few ticks, so that a quantize moves them.
  for (Integer i = 0; i < track->Events()->Count(); ++i)
    if (TEventRecord* e = track->Events()->Event(i); e->Time == 120) e->Time = 125;
  OnModal([](QWidget* W) {
    EXPECT_EQ(W->objectName(), "AForm_Quantize");
    Press(W, "btnCancel");
  });
  win->Action("actQuantize")->trigger();
  // The history was empty before, so a count of 0 shows that the cancelled dialog recorded
  // nothing.
  EXPECT_EQ(seq->UndoList()->Count(), 0) << "Cancel changes nothing";
  OnModal([](QWidget* W) {
    EXPECT_EQ(W->objectName(), "AForm_Quantize");
    // No value is set before OK, so the expected times rest on the settings the dialog opens with.
    Press(W, "btnOk");
  });
  win->Action("actQuantize")->trigger();
  std::vector<Integer> times;
  for (Integer i = 0; i < track->Events()->Count(); ++i)
    if (track->Events()->Event(i)->Kind == ekNoteOn) times.push_back(track->Events()->Event(i)->Time);
  // The note shifted to 125 returns to 120, and the notes already on the grid stay where they are.
  EXPECT_EQ(times, (std::vector<Integer>{0, 120, 240, 360}));
  EXPECT_EQ(win->Action("actUndo")->text(), "Undo Quantize");
}

// The project window opens the song's editors from its View actions.
#include <QAction>
#include <QMdiArea>
#include <QSplitter>

#include "projectwindow_testutil.h"
#include "studio/ui/views/trackeditor.h"

TEST_F(ProjectWindowTest, ViewActionsOpenTrackEditorsAndOneTempoWindow) {
  Open();
  seq->Tracks()->AddTrack(1);
  seq->Tracks()->SetCurrentTrack(1);
  ASSERT_TRUE(win->Action("actNewTrackEditor")->isEnabled());
  ASSERT_TRUE(win->Action("actEditTempos")->isEnabled());
  win->Action("actEditTrack")->trigger();
  win->Action("actNewTrackEditor")->trigger();
  PumpEvents();
  auto editors = win->findChildren<TAForm_TrackEditor*>();
  ASSERT_EQ(editors.size(), 2);
  EXPECT_TRUE(editors[0]->isVisible());
  EXPECT_EQ(editors[0]->Editor()->NoteView()->Sequencer(), seq.get());
  // The note pane's tool bar names the window after the bound track.
  EXPECT_TRUE(editors[0]->windowTitle().startsWith("Track Editor : ")) << editors[0]->windowTitle().toStdString();

  win->Action("actEditTempos")->trigger();
  win->Action("actEditTempos")->trigger();
  PumpEvents();
  auto tempos = win->findChildren<TAform_tempos*>();
  ASSERT_EQ(tempos.size(), 1);
  EXPECT_EQ(seq->TempoList()->Editor(), tempos[0]);
  EXPECT_EQ(tempos[0]->View()->Sequencer(), seq.get());
  // Closed, it is freed and the next request makes a new one.
  tempos[0]->close();
  PumpEvents();
  EXPECT_EQ(seq->TempoList()->Editor(), nullptr);
  win->Action("actEditTempos")->trigger();
  EXPECT_NE(seq->TempoList()->Editor(), nullptr);
}

// The piano roll comes back as it was left: the stored split is applied once
// the editor has its height, and a stored split of nothing (or of more than
// the window) still leaves both panes and a handle to grab.
TEST_F(ProjectWindowTest, TheTrackEditorReopensWithTheSplitItWasLeftWith) {
  Open();
  seq->Tracks()->AddTrack(1);
  seq->Tracks()->SetCurrentTrack(1);
  VornaApp->REMEMBERLAYOUT = true;
  auto openEditor = [&]() -> TAForm_TrackEditor* {
    win->Action("actNewTrackEditor")->trigger();
    PumpEvents();
    auto editors = win->findChildren<TAForm_TrackEditor*>();
    return editors.isEmpty() ? nullptr : editors.back();
  };
  auto closeAll = [&] {
    for (TAForm_TrackEditor* e : win->findChildren<TAForm_TrackEditor*>()) e->close();
    PumpEvents();
  };
  for (Integer stored : {0, 1, 5000}) {
    SCOPED_TRACE(stored);
    VornaApp->WriteIniInteger("TRACKEDITOR", "NOTEVIEWHEIGHT", stored);
    TAForm_TrackEditor* e = openEditor();
    ASSERT_NE(e, nullptr);
    EXPECT_GE(e->Editor()->NoteView()->height(), 80);
    EXPECT_GE(e->Editor()->CtrlView()->height(), 50);
    EXPECT_GE(e->Editor()->Splitter()->handleWidth(), 5);
    EXPECT_FALSE(e->Editor()->Splitter()->childrenCollapsible());
    closeAll();
  }
  VornaApp->WriteIniInteger("TRACKEDITOR", "NOTEVIEWHEIGHT", 150);
  TAForm_TrackEditor* e = openEditor();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Editor()->NoteView()->height(), 150);
  e->Editor()->Splitter()->setSizes({200, e->Editor()->Splitter()->height() - 205});
  PumpEvents();
  const int left = e->Editor()->NoteView()->height();
  closeAll();
  EXPECT_EQ(VornaApp->ReadIniInteger("TRACKEDITOR", "NOTEVIEWHEIGHT", -1), left);
  e = openEditor();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Editor()->NoteView()->height(), left);
  closeAll();
}

// A first track editor (nothing stored, or the layout not remembered) gives
// the notes half the editor and more once it is laid out, not half of the
// height it had before it was shown.
TEST_F(ProjectWindowTest, AFirstTrackEditorGivesTheNotesHalfTheEditorAndMore) {
  Open();
  seq->Tracks()->AddTrack(1);
  seq->Tracks()->SetCurrentTrack(1);
  VornaApp->REMEMBERLAYOUT = false;
  win->Action("actNewTrackEditor")->trigger();
  PumpEvents();
  auto editors = win->findChildren<TAForm_TrackEditor*>();
  ASSERT_FALSE(editors.isEmpty());
  TAForm_TrackEditor* e = editors.back();
  e->resize(900, 700);
  PumpEvents();
  const int total = e->Editor()->Splitter()->height();
  ASSERT_GT(total, 300);
  EXPECT_GE(e->Editor()->NoteView()->height(), total / 2) << "of " << total;
  EXPECT_GE(e->Editor()->CtrlView()->height(), 50);
  e->close();
  PumpEvents();
}

// The project window opens the song's editors from its View actions.
#include <QAction>
#include <QMdiArea>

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

// The project window opens one "Event Table" per song from its View menu;
// the window's context menu deletes the row under the mouse, but not while
// the song plays.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "projectwindow_testutil.h"
#include "studio/ui/eventtable/eventtable.h"

TEST_F(ProjectWindowTest, EventTableOpensOncePerSongAndDeletesFromItsMenu) {
  Open();
  AddNoteTrack(1, 60);
  AddNoteTrack(2, 30);
  seq->SetSelTop(1);
  seq->SetSelBottom(2);
  seq->UpdateTrackSelection();

  // The command sits in the View menu.
  QMenu* view = Find<QMenu>("View1");
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->actions().contains(win->Action("actEventTable")));
  ASSERT_TRUE(win->Action("actEventTable")->isEnabled());
  win->Action("actEventTable")->trigger();
  win->Action("actEventTable")->trigger();
  PumpEvents();
  auto tables = win->findChildren<TAForm_EventTable*>();
  ASSERT_EQ(tables.size(), 1);
  TAForm_EventTable* table = tables[0];
  EXPECT_EQ(table->objectName(), "AForm_EventTable");
  EXPECT_EQ(table->windowTitle(), "Event Table");
  EXPECT_TRUE(table->isVisible());
  EXPECT_EQ(seq->Tracks()->EventTable(), table);
  auto* grid = table->findChild<TSeqEventGrid*>("SG_Events");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->Sequencer(), seq.get());
  ASSERT_EQ(grid->RowCount(), 3);

  // The menu acts on the row under the mouse.
  auto* menu = table->findChild<QMenu*>("pmEventTable");
  auto* del = table->findChild<QAction*>("miDeleteEvent1");
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(del, nullptr);
  grid->SetRow(2);
  table->SG_EventsMouseMove(2);
  EXPECT_TRUE(del->isEnabled());
  // While the song plays both commands are off.
  seq->SetPlaying(true);
  table->pmEventTablePopup();
  EXPECT_FALSE(del->isEnabled());
  EXPECT_FALSE(table->findChild<QAction*>("miInsertSysXEvent1")->isEnabled());
  seq->SetPlaying(false);
  table->SG_EventsMouseMove(2);
  ASSERT_TRUE(del->isEnabled());
  del->trigger();
  EXPECT_EQ(seq->Tracks()->FindTrack(2)->Events()->Count(), 0);
  EXPECT_EQ(seq->Tracks()->FindTrack(1)->Events()->Count(), 1);
  EXPECT_EQ(grid->RowCount(), 2);
  // The project window's Undo puts it back.
  win->Action("actUndo")->trigger();
  PumpEvents();
  const TTrackEventList* two = seq->Tracks()->FindTrack(2)->Events();
  ASSERT_GE(two->Count(), 1);
  EXPECT_EQ(two->Event(0)->Kind, ekNoteOn);
  EXPECT_EQ(grid->Cell(TSeqEventGrid::colTrk, 2), "2");

  // Closed, it is freed and forgotten; the next request makes a new one.
  table->close();
  PumpEvents();
  EXPECT_EQ(seq->Tracks()->EventTable(), nullptr);
  EXPECT_TRUE(win->findChildren<TAForm_EventTable*>().isEmpty());
  win->Action("actEventTable")->trigger();
  PumpEvents();
  EXPECT_EQ(win->findChildren<TAForm_EventTable*>().size(), 1);
}

// Draws the "Event Table" of a project window with a song of three tracks
// on the display it is given and saves the picture to the file named by its
// argument. Prints the grid's place in the picture and its first rows.
// Exit code 0 when the picture was saved.
#include <QApplication>
#include <QTest>
#include <cstdio>

#include "foundation/app/vornaapp.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/eventtable/eventtable.h"
#include "studio/ui/project/projectwindow.h"
#include "studio/ui/tests/screenshot/screenshothome.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  QApplication app(argc, argv);
  TScreenshotHome home;
  if (!home.Start()) return 3;

  TSequencer seq;
  TProjectHost host;
  auto* win = new TAForm_Main;
  win->SetHost(&host);
  win->SetProjectObjects(&seq, nullptr, nullptr);
  win->SetAskOnClose(false);
  win->InitializeForm();
  win->showNormal();
  win->resize(900, 600);
  win->move(0, 0);
  // The song, put in once the window has set up its own empty one.
  const Integer q = seq.TPQN();
  for (Integer n = 1; n <= 3; ++n) {
    TSequencerTrack* t = seq.Tracks()->AddTrack(n);
    t->SetName("Track " + std::to_string(n));
    t->SetChannel(SmallInt(n));
    for (Integer i = 0; i < 16; ++i) {
      TEventRecord* e = NewEventRecord();
      e->Kind = i % 4 == 3 ? ekController : ekNoteOn;
      e->Time = i * q + (n - 1) * q / 4;
      e->Data1 = e->Kind == ekController ? 7 : 48 + n * 5 + i % 7;
      e->Data2 = e->Kind == ekController ? 100 - i : 90;
      e->Duration = e->Kind == ekController ? 0 : q / 2;
      e->Channel = SmallInt(n);
      t->Events()->Add(e);
    }
  }
  seq.SetSelTop(1);
  seq.SetSelBottom(3);
  seq.UpdateTrackSelection();
  // The locators hold the second bar: its rows show highlighted.
  seq.SetLoopStart(4 * q);
  seq.SetLoopEnd(8 * q);

  seq.TracksChanged();
  TAForm_EventTable* table = ShowEventTable(win, &seq);
  if (!table) return 4;
  if (QWidget* sub = table->MDISubWindow()) sub->resize(680, 420);
  if (!QTest::qWaitForWindowExposed(win)) return 5;
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(20);
  }
  table->Grid()->SetTopRow(1);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  QWidget* shown = table->MDISubWindow() ? table->MDISubWindow() : static_cast<QWidget*>(table);
  QImage shot = shown->grab().toImage();
  bool ok = shot.save(QString::fromLocal8Bit(argv[1]));
  TSeqEventGrid* grid = table->Grid();
  QWidget* port = grid->viewport();
  QPoint at = port->mapTo(shown, QPoint(0, 0));
  std::printf("grid %d %d %d %d\n", at.x(), at.y(), port->width(), port->height());
  std::printf("rowheight %d\n", grid->rowHeight(0));
  std::printf("rows %d\n", int(grid->RowCount()));
  for (Integer r = 1; r <= 14; ++r) {
    std::printf("row %d", int(r));
    for (Integer c = 0; c < TSeqEventGrid::colCount; ++c)
      std::printf("|%s", grid->ShownText(c, r).toLocal8Bit().constData());
    std::printf("\n");
  }
  delete win;
  return ok ? 0 : 6;
}

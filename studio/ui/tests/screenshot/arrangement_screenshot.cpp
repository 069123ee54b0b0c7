// Draws a project window whose arrangement window shows a song of several
// tracks on the display it is given and saves the picture to the file named
// by its argument. Prints where the grids and two of the bar cells are.
// Exit code 0 when the picture was saved.
#include <QApplication>
#include <QTest>
#include <cstdio>

#include "foundation/app/vornaapp.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/arrangement/sequencerwindow.h"
#include "studio/ui/project/projectwindow.h"
#include "studio/ui/tests/screenshot/screenshothome.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  QApplication app(argc, argv);
  TScreenshotHome home;
  if (!home.Start()) return 3;
  VornaApp->REMEMBERLAYOUT = false;

  // The song: drums in every bar, a bass from bar 3, a lead in bars 5..8
  // and 13..16, pads every fourth bar and an empty track 6.
  std::string file = home.FilePath("Arrangement Song.cmc").toStdString();
  {
    TSequencer song;
    song.NewSong();
    struct Part {
      const char* Name;
      Integer Channel, FirstBar, LastBar, Every;
    };
    const Part Parts[] = {{"Drums", 10, 0, 15, 1}, {"Bass", 2, 2, 15, 1}, {"Lead", 1, 4, 7, 1},
                          {"Lead 2", 1, 12, 15, 1}, {"Pads", 3, 0, 15, 4}};
    const Integer Bar = 4 * song.TPQN();
    Integer Number = 1;
    for (const Part& P : Parts) {
      TSequencerTrack* t = song.Tracks()->AddTrack(Number++);
      t->SetName(P.Name);
      t->SetChannel(SmallInt(P.Channel));
      if (P.Channel == 10) t->SetDrumTrack(1);
      for (Integer b = P.FirstBar; b <= P.LastBar; b += P.Every)
        for (Integer q = 0; q < 4; ++q) {
          TEventRecord* e = NewEventRecord();
          e->Kind = ekNoteOn;
          e->Time = b * Bar + q * song.TPQN();
          e->Data1 = 40 + Number * 4 + q;
          e->Data2 = 100;
          e->Duration = song.TPQN() / 2;
          e->Channel = SmallInt(P.Channel);
          t->Events()->Add(e);
        }
    }
    song.Tracks()->AddTrack(6)->SetName("Empty");
    song.Tracks()->FindTrack(4)->SetMute(1);
    AddMarkerRecord(8 * Bar, "Chorus", song.Markers());
    std::string error;
    if (!song.SaveToFile(file, true, &error)) {
      std::fprintf(stderr, "save failed: %s\n", error.c_str());
      return 4;
    }
  }

  TSequencer seq;
  TProjectHost host;
  auto* win = new TAForm_Main;
  win->SetHost(&host);
  win->SetProjectObjects(&seq, nullptr, nullptr);
  win->SetAskOnClose(false);
  win->InitializeForm();
  win->ReopenSong(QString::fromStdString(file));
  win->showNormal();
  win->setWindowState(Qt::WindowNoState);
  win->resize(1280, 720);
  win->move(0, 0);
  if (!QTest::qWaitForWindowExposed(win)) return 5;
  TAForm_Sequencer* arrangement = win->findChild<TAForm_Sequencer*>();
  if (!arrangement || !arrangement->isVisible()) return 6;
  // Tracks 1..2 over bars 2..4 selected, as a user drags them.
  TSequenceGrid* bars = arrangement->SequenceGrid();
  bars->SetSelection(1, 1, 3, 2);
  bars->SelectionToLocators();
  bars->SelectionToSequencer();
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(20);
  }
  QImage shot = win->grab().toImage();
  bool ok = shot.save(QString::fromLocal8Bit(argv[1]));
  auto Area = [&](const char* Name, QWidget* W, QRect R) {
    QPoint p = W->mapTo(win, R.topLeft());
    std::printf("%s %d %d %d %d\n", Name, p.x(), p.y(), R.width(), R.height());
  };
  TTrackInfoGrid* tracks = arrangement->TrackGrid();
  Area("tracks", tracks->viewport(), tracks->viewport()->rect());
  Area("bars", bars->viewport(), bars->viewport()->rect());
  // Lead (track 3) has data in bar 5 (index 4) but none in bar 2 (index 1).
  Area("leadbar5", bars->viewport(), bars->CellRect(3, 4));
  Area("leadbar2", bars->viewport(), bars->CellRect(3, 1));
  std::printf("names");
  for (Integer r = 1; r <= 6; ++r)
    std::printf(" [%s]", tracks->CellText(r, tracks->GridColumnWithId(tciName)).toLocal8Bit().constData());
  std::printf("\nlocators %d %d\n", seq.LoopStart(), seq.LoopEnd());
  delete win;
  return ok ? 0 : 7;
}

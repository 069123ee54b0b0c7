// Draws a project window with a song loaded from a project file on the
// display it is given and saves the picture to the file named by its
// argument. Exit code 0 when the picture was saved.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "foundation/app/vornaapp.h"
#include "studio/ui/tests/screenshot/screenshothome.h"
#include "foundation/base/qnsystem.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/project/projectwindow.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  QApplication app(argc, argv);
  TScreenshotHome home;
  if (!home.Start()) return 3;

  // The song: four tracks of notes, saved as a project file.
  std::string file = home.FilePath("Demo Song.cmc").toStdString();
  {
    TSequencer song;
    song.NewSong();
    for (Integer n = 1; n <= 4; ++n) {
      TSequencerTrack* t = song.Tracks()->AddTrack(n);
      t->SetName("Track " + std::to_string(n));
      t->SetChannel(SmallInt(n));
      for (Integer q = 0; q < 64; ++q) {
        TEventRecord* e = NewEventRecord();
        e->Kind = ekNoteOn;
        e->Time = q * song.TPQN();
        e->Data1 = 48 + n * 5 + q % 7;
        e->Data2 = 90;
        e->Duration = song.TPQN() / 2;
        e->Channel = SmallInt(n);
        t->Events()->Add(e);
      }
    }
    song.SetLoopStart(4 * 4 * song.TPQN());
    song.SetLoopEnd(8 * 4 * song.TPQN());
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
  // The arrangement window has a picture of its own: minimized here, so
  // that the MDI client's background shows.
  if (QWidget* arrangement = win->findChild<QWidget*>("AForm_Sequencer")) arrangement->close();
  seq.Locate(false, Single(2 * 4 * seq.TPQN() + seq.TPQN() + 30));
  win->showNormal();
  win->setWindowState(Qt::WindowNoState);
  win->resize(1100, 500);
  win->move(0, 0);
  if (!QTest::qWaitForWindowExposed(win)) return 5;
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(20);
  }
  QImage shot = win->grab().toImage();
  bool ok = shot.save(QString::fromLocal8Bit(argv[1]));
  std::printf("position %s\n", win->findChild<QLabel*>("PosPanel")->text().toLocal8Bit().constData());
  delete win;
  return ok ? 0 : 6;
}

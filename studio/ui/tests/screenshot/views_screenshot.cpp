// Draws a track editor (piano roll over a controller lane) on a loaded song
// on the display it is given and saves the picture to the file named by its
// argument. Exit code 0 when the picture was saved.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "foundation/app/vornaapp.h"
#include "studio/ui/tests/screenshot/screenshothome.h"
#include "foundation/base/qnsystem.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/views/trackeditor.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  QApplication app(argc, argv);
  TScreenshotHome home;
  if (!home.Start()) return 3;
  VornaApp->REMEMBERLAYOUT = false;

  // The song: a melody of eighths rising and falling over four bars and a
  // swell of controller 7 under it, saved and loaded as a project.
  std::string file = home.FilePath("Views Song.cmc").toStdString();
  {
    TSequencer song;
    song.NewSong();
    TSequencerTrack* t = song.Tracks()->AddTrack(1);
    t->SetName("Melody");
    const Integer steps[] = {0, 2, 4, 5, 7, 9, 11, 12, 11, 9, 7, 5, 4, 2};
    for (Integer i = 0; i < 28; ++i) {
      TEventRecord* e = NewEventRecord();
      e->Kind = ekNoteOn;
      e->Time = i * 60;
      e->Data1 = 48 + steps[i % 14];
      e->Data2 = 100;
      e->Duration = 50;
      e->Channel = 1;
      t->Events()->Add(e);
    }
    for (Integer i = 0; i <= 100; ++i) {
      TEventRecord* e = NewEventRecord();
      e->Kind = ekController;
      e->Time = i * 16;
      e->Data1 = 7;
      e->Data2 = i <= 50 ? 20 + i * 2 : 220 - i * 2;
      e->Channel = 1;
      t->Events()->Add(e);
    }
    t->Events()->SortByTime();
    song.SetLoopStart(480);
    song.SetLoopEnd(960);
    std::string error;
    if (!song.SaveToFile(file, true, &error)) {
      std::fprintf(stderr, "save failed: %s\n", error.c_str());
      return 4;
    }
  }
  TSequencer seq;
  std::string error;
  if (!seq.LoadFromFile(file, &error)) {
    std::fprintf(stderr, "load failed: %s\n", error.c_str());
    return 5;
  }
  seq.SongLoaded();
  seq.Tracks()->SetCurrentTrack(1);

  auto* editor = new TTrackEditor;
  editor->resize(1000, 700);
  editor->SetSequencer(&seq);
  editor->InitView();
  editor->CtrlView()->CtrlWindow()->SetLaneController(7);
  editor->NoteView()->SetXZoom(0.8f);
  editor->CtrlView()->SetXZoom(0.8f);
  // The loop range starts the view: show the song from its start instead.
  editor->NoteView()->NoteWindow()->SetLeftTick(0);
  editor->CtrlView()->Window()->SetLeftTick(0);
  editor->NoteView()->NoteWindow()->SetTopOffset(70);
  editor->show();
  if (!QTest::qWaitForWindowExposed(editor)) return 6;
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(20);
  }
  QImage shot = editor->grab().toImage();
  bool ok = shot.save(QString::fromLocal8Bit(argv[1]));
  TSequencerTrack* t = seq.Tracks()->FindTrack(1);
  Integer notes = 0, lane = 0;
  for (Integer i = 0; i < t->Events()->Count(); ++i) {
    if (t->Events()->Event(i)->Kind == ekNoteOn) ++notes;
    if (t->Events()->Event(i)->Kind == ekController) ++lane;
  }
  QWidget* noteWindow = editor->NoteView()->NoteWindow();
  QWidget* ctrlWindow = editor->CtrlView()->CtrlWindow();
  QPoint n = noteWindow->mapTo(editor, QPoint(0, 0));
  QPoint c = ctrlWindow->mapTo(editor, QPoint(0, 0));
  std::printf("notes %d lane %d\n", notes, lane);
  std::printf("notewindow %d %d %d %d\n", n.x(), n.y(), noteWindow->width(), noteWindow->height());
  std::printf("ctrlwindow %d %d %d %d\n", c.x(), c.y(), ctrlWindow->width(), ctrlWindow->height());
  delete editor;
  return ok ? 0 : 7;
}

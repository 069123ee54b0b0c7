// Shows the song's small windows on a real display with a song's values in
// them, and saves each as a PNG (the paths are the arguments, in the order
// below). The screenshot test runs it under Xvfb and checks the pictures.
#include <QApplication>
#include <QTest>

#include <cstdio>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnsystem.h"
#include "sequencer/export/audioexport.h"
#include "sequencer/playback/metronome.h"
#include "sequencer/song/markers.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/songdialogs/aboutdialogs.h"
#include "studio/ui/songdialogs/markersdialog.h"
#include "studio/ui/songdialogs/metronomedialogs.h"
#include "studio/ui/songdialogs/projectinfodialog.h"
#include "studio/ui/songdialogs/seqglobals.h"
#include "studio/ui/tests/screenshot/screenshothome.h"
#include "waveeditor/ui/songexport.h"

int main(int argc, char** argv) {
  if (argc < 10) return 2;
  QApplication app(argc, argv);
  TScreenshotHome Home;
  if (!Home.Start()) return 3;
  TSequencer Song;
  Song.NewSong();
  AddMarkerRecord(0, "Intro", Song.Markers());
  AddMarkerRecord(960, "Verse", Song.Markers());
  AddMarkerRecord(2880, "Chorus", Song.Markers());
  Song.SongInfo()[0] = "Night Drive";
  Song.SongInfo()[1] = "2";
  Song.SongInfo()[2] = "A. Composer";
  Song.Tracks()->AddTrack(1);

  TAForm_Markers Markers;
  Markers.InitView(&Song);
  TAForm_Metronome Metronome;
  Metronome.ShowMetronome(*Song.Metronome());
  TAForm_ProjectInfo Info;
  Info.ShowInfo(&Song);
  TAForm_CountIn CountIn;
  CountIn.Start(*Song.Metronome(), 120, 5.0f, false);
  CountIn.TimerTick(700);
  TAForm_SeqGlobals Globals;
  Globals.SetSequencer(&Song);
  TAForm_BeatCalculator Beats(&Song);
  TAForm_About About;
  TAForm_Images Images;
  Images.LoadAndShow();
  TAForm_ExportProgress Progress;
  Progress.SetRange(4800, &Song, "PCM 44100 Hz, 16 Bit, Stereo");
  Progress.show();
  TExportProgress P;
  P.Blocks = 12012;
  P.Ticks = 2400;
  P.TotalTicks = 4800;
  P.Bytes = 2114112;
  P.ElapsedMs = 830;
  Progress.UpdateProgress(P);
  QWidget* Windows[] = {&Markers, &Metronome, &Info, &CountIn, &Globals, &Beats, &About, &Images, &Progress};
  bool Ok = true;
  for (int I = 0; I < 9 && Ok; ++I) Ok = ShootWindow(*Windows[I], argv[I + 1]);
  return Ok ? 0 : 1;
}

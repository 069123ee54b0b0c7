// Shows the options dialog's pages, New Project with two templates and the
// project settings' pages on a real display, and saves each as a PNG (the
// paths are the arguments, in the order below). The screenshot test runs
// it under Xvfb and checks the pictures.
#include <QApplication>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

#include "foundation/app/vornaapp.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/options/newsongdialog.h"
#include "studio/ui/options/optionsdialog.h"
#include "studio/ui/options/projsettingsdialog.h"
#include "studio/ui/tests/screenshot/screenshothome.h"

int main(int argc, char** argv) {
  constexpr int kPictures = 8;
  if (argc < kPictures + 1) return 2;
  QApplication app(argc, argv);
  TScreenshotHome Home;
  if (!Home.Start()) return 3;
  VornaApp->Paths->AddPath(pkAudioFile, "/usr/share/sounds/alsa");
  VornaApp->Paths->SaveToConfig();
  TSequencer Song;
  Song.NewSong();

  int Next = 1;
  bool Ok = true;
  TAForm_Options Options;
  Options.Setup();
  Options.resize(620, 480);
  // General, File Paths, Shell, CPU.
  for (int Page : {0, 2, 4, 5}) {
    Options.PageControl1->setCurrentIndex(Page);
    Ok = Ok && ShootWindow(Options, argv[Next++]);
  }
  TAForm_NewSong NewSong;
  NewSong.Setup({"Ballad.cmc", "Groove.cmc", "Anthem.cmw"});
  Ok = Ok && ShootWindow(NewSong, argv[Next++]);
  TAForm_ProjSettings Settings(&Song);
  Settings.ShowSettings(Song.ProjSettings());
  Settings.resize(520, 380);
  // Midi Sync, Midi In, Other.
  for (int Page : {1, 2, 6}) {
    Settings.PageControl1->setCurrentIndex(Page);
    Ok = Ok && ShootWindow(Settings, argv[Next++]);
  }
  // The options dialog remembers its page: the next run starts clean.
  VornaApp->WriteIniInteger("APPOPTIONS_PANEL", "PAGEINDEX", 0);
  return Ok ? 0 : 1;
}

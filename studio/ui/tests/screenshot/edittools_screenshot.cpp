// Shows the add-controllers, timebase and MIDI conversion dialogs on a
// real display, with values set as a user would, and saves each as a PNG
// (the paths are the arguments). The screenshot test runs it under Xvfb and
// checks the pictures.
#include <QApplication>
#include <QComboBox>

#include "foundation/ui/controls/audioedit.h"
#include "studio/ui/edittools/edittooldialogs.h"
#include "studio/ui/songdialogs/importmididialog.h"
#include "studio/ui/tests/screenshot/screenshothome.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  QApplication app(argc, argv);
  TAForm_AddCtrl AddCtrl;
  AddCtrl.cbType->setCurrentIndex(1);
  AddCtrl.aeNumber->SetValue(101);
  AddCtrl.aeMax->SetValue(16000);
  TAFormTimebase Timebase;
  Timebase.SetCurrent(480);
  TfrmImportMidiFile Convert;
  TMidiConvertOptions Options;
  Options.InstrBank = Options.DrumBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  Options.SearchPatches = true;
  Convert.ShowOptions(Options);
  const bool Ok = ShootWindow(AddCtrl, argv[1], 0, 500) && ShootWindow(Timebase, argv[2], 600, 500) &&
                  ShootWindow(Convert, argv[3], 0, 500);
  return Ok ? 0 : 1;
}

// Shows the add-controllers, timebase and MIDI conversion dialogs on a
// real display, with values set as a user would, and saves each as a PNG
// (the paths are the arguments). The screenshot test runs it under Xvfb and
// checks the pictures.
#include <QApplication>
#include <QComboBox>
#include <QTest>

#include <cstdio>

#include "foundation/ui/controls/audioedit.h"
#include "studio/ui/edittools/edittooldialogs.h"
#include "studio/ui/songdialogs/importmididialog.h"

namespace {

bool Shoot(QDialog& D, const char* Path, int X) {
  D.show();
  D.move(X, 500);
  if (!QTest::qWaitForWindowExposed(&D, 5000)) {
    std::fprintf(stderr, "%s was not shown\n", D.objectName().toLatin1().constData());
    return false;
  }
  QTest::qWait(200);
  return D.grab().save(Path);
}

}  // namespace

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
  const bool Ok = Shoot(AddCtrl, argv[1], 0) && Shoot(Timebase, argv[2], 600) && Shoot(Convert, argv[3], 0);
  return Ok ? 0 : 1;
}

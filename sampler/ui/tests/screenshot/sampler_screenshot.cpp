// Shows the "Import SF2" and "Instruments" dialogs on a real display and
// saves each as a picture: the paths of the pictures are the arguments.
#include <QApplication>
#include <QPixmap>
#include <QTest>

#include "sampler/model/sampler.h"
#include "sampler/soundfont/soundfontfile.h"
#include "sampler/tests/sf2builder.h"
#include "sampler/ui/samplerdlgs.h"

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  if (argc < 3) return 2;
  TSf2Builder B;
  B.Samples.push_back({"s", std::vector<SmallInt>(200, 1000), 10, 190, 44100, 60});
  for (const char* Name : {"Grand Piano", "Strings", "Choir"})
    B.Instruments.push_back({Name, {TSf2Builder::Zone{{{54, 1}, {53, 0}}, {}}}});
  TSoundFontFile F;
  if (!F.LoadFromBytes(B.Build())) return 3;
  TfrmImportSF2 Import;
  Import.FSoundFont = &F;
  Import.Setup();
  Import.show();
  if (!QTest::qWaitForWindowExposed(&Import)) return 4;
  QTest::qWait(200);
  if (!Import.grab().save(argv[1])) return 5;

  TSampler S;
  S.NewBank(0);
  S.AddInstrument(0, 0);
  S.InstrumentAt(0, 0)->SetName("Grand Piano");
  TfrmBankInstruments Instruments;
  Instruments.FSampler = &S;
  Instruments.FillList();
  Instruments.show();
  if (!QTest::qWaitForWindowExposed(&Instruments)) return 6;
  QTest::qWait(200);
  return Instruments.grab().save(argv[2]) ? 0 : 7;
}

// Shows the sampler window on a real display with a bank imported from a
// General MIDI SoundFont and saves three pictures: the samples page with
// the wave view, the zone editor's main page and its Env1 page with the
// envelope graph. The font is named by VORNA_SCREENSHOT_FONT; the arguments
// are the three picture paths.
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMdiArea>
#include <QPixmap>
#include <QTabWidget>
#include <QTest>

#include "sampler/model/sampler.h"
#include "sampler/soundfont/soundfontfile.h"
#include "sampler/soundfont/soundfontimport.h"
#include "sampler/ui/samplerwindow.h"
#include "sequencer/song/sequencer.h"

namespace {
class TFrame : public TVornaForm {
 public:
  TFrame() { setCentralWidget(new QMdiArea(this)); }
};
}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  if (argc < 4) return 2;
  const QByteArray Font = qgetenv("VORNA_SCREENSHOT_FONT");
  TSoundFontFile F;
  if (!F.LoadFromFile(Font.toStdString())) return 3;
  TSampler S;
  TSequencer Song;
  Song.SetSampler(&S);
  TSoundFontImportOptions O;
  for (Integer I = 0; I < std::min<Integer>(24, F.InstrumentCount() - 1); ++I) O.Instruments.push_back(I);
  if (!ImportSoundFontBank(S, 0, F, O, Font.toStdString())) return 4;
  TFrame Frame;
  Frame.resize(1180, 820);
  Frame.show();
  TAForm_Sampler* W = ShowSamplerWindow(&S, &Song, &Frame);
  W->showMaximized();
  if (!QTest::qWaitForWindowExposed(&Frame)) return 5;
  W->FillBankList();
  W->PC_Banks->setCurrentWidget(W->PG_Samples);
  W->lbSamples->setCurrentRow(std::min(3, W->lbSamples->count() - 1));
  QTest::qWait(300);
  if (!Frame.grab().save(argv[1])) return 6;
  W->PC_Banks->setCurrentWidget(W->PG_Instruments);
  // The instrument of the most zones shows the editor best.
  int Best = 0;
  for (int I = 0; I < kSamplerInstrumentSlots; ++I)
    if (S.InstrumentAt(0, I) && S.InstrumentAt(0, I)->Zones.size() > S.InstrumentAt(0, Best)->Zones.size()) Best = I;
  W->cbInstr->setCurrentIndex(Best);
  emit W->cbInstr->activated(Best);
  W->lbISamples->setCurrentRow(W->lbISamples->count() / 2);
  QTest::qWait(200);
  if (!Frame.grab().save(argv[2])) return 7;
  W->PG_InstrSample->setCurrentIndex(1);
  QTest::qWait(200);
  if (!Frame.grab().save(argv[3])) return 8;
  Song.SetSampler(nullptr);
  return 0;
}

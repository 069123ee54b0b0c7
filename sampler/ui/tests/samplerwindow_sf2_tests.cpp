// The sampler window on a real General MIDI SoundFont, imported through its
// "Import SF2" button: the bank's instruments are listed, a chosen one
// previews, and a zone edit is heard. Skips when the font is not installed.
#include <QListWidget>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

#include "sampler/soundfont/soundfontfile.h"
#include "sampler/soundfont/soundfontimport.h"
#include "sampler/ui/tests/samplerwindowfixture.h"

using namespace samplerwindowtest;

namespace {
constexpr const char* kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
}

TEST_F(SamplerWindowTest, ImportsARealSoundFontAndPreviewsItsInstruments) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
  Open();
  SamplerDialogs().OpenFile = [](const TSamplerFileDialog& D) {
    EXPECT_EQ(D.Title, "Import Soundfont File");
    return std::string(kFont);
  };
  std::vector<std::string> Offered;
  SetSoundFontImportDialog([&Offered](const TSoundFontFile& F, TSoundFontImportOptions& O) {
    for (Integer I = 0; I < F.InstrumentCount(); ++I) Offered.push_back(F.Instruments[size_t(I)].Name);
    O.Instruments = {0, 1, 2, 3, 4, 5, 6, 7};
    return true;
  });
  Choose(W->cbBanks, 0);
  QTest::mouseClick(W->SpeedButton1, Qt::LeftButton);
  ASSERT_NE(S.BankAt(0), nullptr) << (Errors.empty() ? "" : Errors.back());
  EXPECT_FALSE(S.BankAt(0)->Modified);
  // An imported bank is new: it is named as an untitled one until saved.
  EXPECT_EQ(W->cbBanks->itemText(0).toStdString(), "0-Untitled1");
  ASSERT_GE(Offered.size(), 8u);
  // The imported instruments in the combo, named as the font names them.
  Integer Listed = 0;
  for (Integer I = 0; I < kSamplerInstrumentSlots; ++I)
    if (const TSamplerInstrument* In = S.InstrumentAt(0, I)) {
      EXPECT_EQ(W->cbInstr->itemText(I).toStdString(), std::to_string(I) + "-" + In->Name.Str());
      ++Listed;
    }
  EXPECT_EQ(Listed, 8);
  EXPECT_GT(W->lbSamples->count(), 0);

  W->PC_Banks->setCurrentWidget(W->PG_Instruments);
  Choose(W->cbInstr, 0);
  const TSamplerInstrument* Piano = S.InstrumentAt(0, 0);
  ASSERT_NE(Piano, nullptr);
  EXPECT_EQ(W->lbISamples->count(), static_cast<int>(Piano->Zones.size()));
  W->PlayPreviewNote(60, true);
  const std::vector<Single> Sound = Render(60);
  EXPECT_GT(Peak(Sound, 20 * 44), 0.0f);
  for (Single X : Sound) ASSERT_TRUE(std::isfinite(X));

  // The volume of every zone that note 60 sounds, lowered: the held note
  // follows the edit at once.
  W->lbISamples->clearSelection();
  for (Integer Z = 0; Z < W->lbISamples->count(); ++Z)
    if (ZoneSounds(*Piano->Zones[size_t(Z)], 60, 100)) W->lbISamples->item(Z)->setSelected(true);
  const Single Before = Peak(Render(20));
  auto* Vol = qobject_cast<QSlider*>(W->ZoneControl("tbiVol"));
  Vol->setValue(Vol->value() / 4);
  Render(10);  // past the level ramp
  const Single After = Peak(Render(20));
  EXPECT_LT(After, Before * 0.5f);
  W->PlayPreviewNote(60, false);
  W->StopPreview();
}

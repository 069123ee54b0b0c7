// The sampler's dialogs show their texts whole at the font in use.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiSubWindow>
#include <QTabWidget>

#include "foundation/ui/tests/textfitcheck.h"
#include "sampler/soundfont/soundfontimport.h"
#include "sampler/tests/sf2builder.h"
#include "sampler/ui/samplerdlgs.h"
#include "sampler/ui/samplerwindow.h"
#include "sampler/ui/tests/samplerwindowfixture.h"

namespace {

// Shows each dialog, and each tab page of the sampler window, and fails with the list of texts
// that ClippedTexts reports as cut off. The dialog test creates the application through EnsureApp,
// while the window test relies on its fixture and a bank it fills first. Both use long names, so
// that list rows and labels have something wide to hold.
void EnsureApp() {
  if (QCoreApplication::instance()) return;
  static int Argc = 1;
  static char Name[] = "sampler_ui_tests";
  static char* Argv[] = {Name, nullptr};
  new QApplication(Argc, Argv);
}

// The dialog is shown and pending events are run before measuring, because layouts settle only
// then. The failure text names the dialog by its objectName.
void ExpectWhole(QDialog& D) {
  D.show();
  QApplication::processEvents();
  const std::vector<std::string> Clipped = textfit::ClippedTexts(&D);
  EXPECT_TRUE(Clipped.empty()) << D.objectName().toStdString() << ":\n" << textfit::Joined(Clipped);
  D.hide();
}

TEST(SamplerDialogTexts, ImportInstrumentsAndSamplesDialogsShowTheirTextsWhole) {
  EnsureApp();
  TSf2Builder B;
  B.Samples.push_back({"s", std::vector<SmallInt>(200, 1000), 10, 190, 44100, 60});
  B.Instruments.push_back({"Yamaha Grand Piano", {TSf2Builder::Zone{{{54, 1}, {53, 0}}, {}}}});
  TSoundFontFile F;
  ASSERT_TRUE(F.LoadFromBytes(B.Build()));
  TfrmImportSF2 Import;
  Import.FSoundFont = &F;
  Import.Setup();
  ExpectWhole(Import);
  TfrmBankInstruments Instruments;
  // No sampler or bank is set here, so just the dialog's fixed texts are measured.
  ExpectWhole(Instruments);
  TAForm_Samples Samples;
  ExpectWhole(Samples);
}

}  // namespace

namespace {

using samplerwindowtest::SamplerWindowTest;

// Every page of the sampler window, on a bank with a long instrument name.
TEST_F(SamplerWindowTest, EveryPageShowsItsTextsWhole) {
  ASSERT_TRUE(S.NewBank(2));
  // The zone below refers to the sample by this id.
  const Word Id = S.AddSample(2, samplerwindowtest::SineSample("Yamaha Grand Piano C4", 4410, 100.0))->Id;
  ASSERT_TRUE(S.AddInstrument(2, 0));
  S.InstrumentAt(2, 0)->SetName("Yamaha Grand Piano");
  S.AddZone(2, 0, samplerwindowtest::OpenZone(Id, "Yamaha Grand Piano C4"));
  Open();
  ASSERT_NE(W, nullptr);
  Choose(W->cbBanks, 2);
  // The workspace shows the window at the size the window asks for.
  if (auto* Sub = qobject_cast<QMdiSubWindow*>(W->parentWidget())) Sub->resize(900, 640);
  QApplication::processEvents();
  // findChildren searches at every depth, so tab widgets nested inside pages are stepped through
  // too.
  for (QTabWidget* Pages : W->findChildren<QTabWidget*>()) {
    for (int i = 0; i < Pages->count(); ++i) {
      Pages->setCurrentIndex(i);
      QApplication::processEvents();
      const std::vector<std::string> Clipped = textfit::ClippedTexts(W);
      EXPECT_TRUE(Clipped.empty()) << Pages->objectName().toStdString() << " page " << i << ":\n"
                                   << textfit::Joined(Clipped);
    }
  }
  // By now the loop has left the tab widgets on their last pages, and that is the state handed
  // over for the picture.
  textfit::KeepPicture(W, VORNA_BUILD_DIR, "textfit_samplerwindow.png");
}

}  // namespace

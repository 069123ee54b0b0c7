// The "Instruments", "Import SF2" and "Select Samples" dialogs worked as a
// user works them: found by objectName, clicked with QTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <unistd.h>

#include "foundation/base/qnmessages.h"
#include "sampler/files/samplerdialogs.h"
#include "sampler/soundfont/soundfontimport.h"
#include "sampler/tests/sf2builder.h"
#include "sampler/ui/samplerdlgs.h"

namespace {

// Drives the three dialogs against small in-memory banks and fonts, then checks list rows, label
// texts, the dialog result and the selection. The fixture makes sure a QApplication exists before
// a widget is built, and gathers error messages in Errors so that a refusal can be asserted. Where
// a test owns its dialog it calls open(), which returns at once and lets the test go on clicking.
// The import test goes through the installed handlers instead: there the dialog blocks, and a
// queued timer does the clicking.
QApplication* App() {
  if (auto* A = qobject_cast<QApplication*>(QCoreApplication::instance())) return A;
  // QApplication keeps references to argc and argv, so these are static: they have to live as long
  // as the application object, not just for this call.
  static int Argc = 1;
  static char Name[] = "sampler_ui_tests";
  static char* Argv[] = {Name, nullptr};
  return new QApplication(Argc, Argv);
}

template <class T>
T* Child(QWidget* W, const char* Name) {
  T* C = W->findChild<T*>(Name);
  EXPECT_NE(C, nullptr) << Name;
  return C;
}

TSf2Builder Font(int Instruments) {
  TSf2Builder B;
  B.Samples.push_back({"s", std::vector<SmallInt>(200, 1000), 10, 190, 44100, 60});
  // The instruments share the single sample and are numbered from 0, so Font(3) ends with
  // "Instrument 2".
  for (int I = 0; I < Instruments; ++I)
    B.Instruments.push_back({"Instrument " + std::to_string(I), {TSf2Builder::Zone{{{54, 1}, {53, 0}}, {}}}});
  return B;
}

struct SamplerDialogs_ : ::testing::Test {
  void SetUp() override {
    App();
    SetErrorMessageHandler([this](const std::string& T) { Errors.push_back(T); });
  }
  // The handler captures this fixture, which is destroyed after its test, so it is replaced by an
  // empty one before Errors goes away.
  void TearDown() override { SetErrorMessageHandler({}); }
  std::vector<std::string> Errors;
};

}  // namespace

TEST_F(SamplerDialogs_, InstrumentsDialogListsEveryInstrumentOfABank) {
  TSampler S;
  ASSERT_TRUE(S.NewBank(2));
  // Slots 0 and 5 leave a gap, which shows that a row's index is its slot number and that unused
  // slots still get a row.
  S.AddInstrument(2, 0);
  S.AddInstrument(2, 5);
  S.InstrumentAt(2, 0)->SetName("Piano");
  S.InstrumentAt(2, 5)->SetName("Bass");
  TfrmBankInstruments D;
  EXPECT_EQ(D.windowTitle(), "Instruments");
  D.FSampler = &S;
  D.FBank = 2;
  D.FillList();
  QListWidget* L = Child<QListWidget>(&D, "iList");
  ASSERT_EQ(L->count(), 128);
  EXPECT_EQ(L->item(0)->text(), "0-Piano");
  EXPECT_EQ(L->item(1)->text(), "1-Undefined");
  EXPECT_EQ(L->item(5)->text(), "5-Bass");
  EXPECT_EQ(L->item(127)->text(), "127-Undefined");
  D.open();
  // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
  // list widget itself.
  QTest::mouseClick(L->viewport(), Qt::LeftButton, {}, L->visualItemRect(L->item(5)).center());
  QTest::mouseClick(Child<QPushButton>(&D, "Button1"), Qt::LeftButton);
  EXPECT_EQ(D.result(), QDialog::Accepted);
  EXPECT_EQ(D.Selected(), std::vector<int>{5});

  D.FBank = 3;  // an unused slot
  D.FillList();
  // The same list held 128 rows for bank 2, so a count of 0 also shows that FillList drops the old
  // rows.
  EXPECT_EQ(L->count(), 0);
  D.open();
  QTest::mouseClick(Child<QPushButton>(&D, "Button2"), Qt::LeftButton);
  EXPECT_EQ(D.result(), QDialog::Rejected);
}

TEST_F(SamplerDialogs_, ImportDialogOpensWithEverythingSelectedAndRefusesAnEmptyChoice) {
  TSoundFontFile F;
  ASSERT_TRUE(F.LoadFromBytes(Font(3).Build()));
  TfrmImportSF2 D;
  EXPECT_EQ(D.windowTitle(), "Import SF2");
  // The font must be set before Setup, which fills the list from it.
  D.FSoundFont = &F;
  D.Setup();
  D.open();
  QListWidget* L = Child<QListWidget>(&D, "lbInstr");
  ASSERT_EQ(L->count(), 3);  // the terminal record is left out
  EXPECT_EQ(L->item(2)->text(), "Instrument 2");
  EXPECT_EQ(L->selectedItems().size(), 3);
  EXPECT_EQ(Child<QLabel>(&D, "lblAdjustCutoff")->text(), "1.00");
  EXPECT_EQ(Child<QLabel>(&D, "lblAdjustVolume")->text(), "1.00");
  EXPECT_TRUE(Child<QCheckBox>(&D, "cbxBaseSamplesUnlooped")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(&D, "cbxClearUnusedSamples")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(&D, "cbxUseDBLog")->isChecked());
  EXPECT_EQ(Child<QLabel>(&D, "Label2")->text(), "Available instruments");
  EXPECT_EQ(Child<QPushButton>(&D, "Button4")->text(), "Select All");

  // The sliders count in hundredths: 150 reads 1.50, and the minimum of 50 reached with Home below
  // reads 0.50.
  Child<QSlider>(&D, "tbAdjustVolume")->setValue(150);
  EXPECT_EQ(Child<QLabel>(&D, "lblAdjustVolume")->text(), "1.50");
  QSlider* Cutoff = Child<QSlider>(&D, "tbAdjustCutoff");
  Cutoff->setFocus();
  QTest::keyClick(Cutoff, Qt::Key_Home);
  EXPECT_EQ(Cutoff->value(), 50);
  EXPECT_EQ(Child<QLabel>(&D, "lblAdjustCutoff")->text(), "0.50");

  // With nothing selected, Button1 must leave the dialog open and report one message. Button4 then
  // selects the rows again, so the same click is accepted.
  L->clearSelection();
  QTest::mouseClick(Child<QPushButton>(&D, "Button1"), Qt::LeftButton);
  EXPECT_TRUE(D.isVisible());
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], "Must select at least one instrument!");
  QTest::mouseClick(Child<QPushButton>(&D, "Button4"), Qt::LeftButton);
  QTest::mouseClick(Child<QPushButton>(&D, "Button1"), Qt::LeftButton);
  EXPECT_EQ(D.result(), QDialog::Accepted);
  EXPECT_FALSE(D.isVisible());
}

TEST_F(SamplerDialogs_, ImportThroughTheInstalledDialogFillsTheBank) {
  InstallSamplerDialogs();
  // The process id keeps test processes running side by side from sharing one file.
  const auto Path = std::filesystem::temp_directory_path() / ("vorna-dlg-" + std::to_string(::getpid()) + ".sf2");
  TMemoryStream File(Font(2).Build());
  ASSERT_TRUE(File.SaveToFile(Path.string()));
  // The user unchecks "Clear Unused Samples", picks the second instrument
  // only and imports.
  QTimer::singleShot(0, [] {
    // Runs inside the dialog's modal event loop. The timer has to be queued before
    // ImportSoundFont, which does not return until the dialog is closed.
    auto* D = qobject_cast<TfrmImportSF2*>(QApplication::activeModalWidget());
    ASSERT_NE(D, nullptr);
    QTest::mouseClick(D->cbxClearUnusedSamples, Qt::LeftButton);
    D->lbInstr->clearSelection();
    D->lbInstr->item(1)->setSelected(true);
    QTest::mouseClick(D->Button1, Qt::LeftButton);
  });
  TSampler S;
  ASSERT_TRUE(ImportSoundFont(S, 4, Path.string()));
  ASSERT_NE(S.BankAt(4), nullptr);
  // The font's second instrument lands in slot 0: chosen instruments fill the bank from the start
  // and do not keep their index in the font.
  EXPECT_EQ(S.BankAt(4)->Instruments[0].Name.Str(), "Instrument 1");
  EXPECT_FALSE(S.BankAt(4)->Instruments[1].Used);
  std::filesystem::remove(Path);
  // The installed handlers outlive the test, so they are emptied to leave later tests without
  // them.
  SamplerDialogs() = TSamplerDialogs{};
  SetSoundFontImportDialog({});
  SetSamplerChooseInstrumentsHandler({});
}

TEST_F(SamplerDialogs_, SelectSamplesNeedsAChoice) {
  TAForm_Samples D;
  EXPECT_EQ(D.windowTitle(), "Select Samples");
  QListWidget* L = Child<QListWidget>(&D, "lbSamples");
  // The rows are added by hand, so no bank is needed. Selected gives row indexes, here 1 for
  // "snare".
  L->addItems({"kick", "snare"});
  D.open();
  L->item(1)->setSelected(true);
  QTest::mouseClick(Child<QPushButton>(&D, "Button1"), Qt::LeftButton);
  EXPECT_EQ(D.result(), QDialog::Accepted);
  EXPECT_EQ(D.Selected(), std::vector<int>{1});
}

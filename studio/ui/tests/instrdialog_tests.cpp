// The instrument definitions dialog as the user works it, with a damaged
// definitions file from the field.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "foundation/app/instrfile.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "studio/ui/edittools/edittoollaunchers.h"
#include "studio/ui/edittools/studiodialoginstall.h"
#include "studio/ui/songdialogs/instrdialog.h"
#include "studio/ui/tests/modaldriver.h"
#include "studio/ui/tests/projectwindow_testutil.h"

namespace fs = std::filesystem;

namespace {

void Answer(TModalDriver& D, const QString& Text) {
  D.On("TAForm_GetValue", [Text](QWidget* W) {
    Child<QLineEdit>(W, "edtText")->setText(Text);
    Press(W, "btnOk");
  });
}
std::string InsFile() { return SystemDir + "Config/envInstr.Ins"; }

class InstrumentDialog : public ProjectWindowTest {
 protected:
  void SetUp() override {
    ProjectWindowTest::SetUp();
    SetErrorMessageHandler([this](const std::string& t) { errors.push_back(t); });
    InstallEditToolDialogs();
    InstallStudioDialogs();
    // The dialog's OK changes the program's definitions; the tests after
    // these ones see the definitions they started with.
    savedInstruments_ = *VornaApp->InstrumentDefinitions;
    savedPortMap_ = *VornaApp->PortMap;
  }
  void TearDown() override {
    SetErrorMessageHandler(nullptr);
    *VornaApp->InstrumentDefinitions = savedInstruments_;
    *VornaApp->PortMap = savedPortMap_;
    ProjectWindowTest::TearDown();
  }
  std::vector<std::string> errors;
  TInstrFile savedInstruments_;
  TPortMapFile savedPortMap_;
};

}  // namespace

// With one blank line between entries, deleting a copy of "Synth A" must
// leave "Synth B" and every section of the file in place.
TEST_F(InstrumentDialog, DeletingACopyInAFileWithOneBlankLineKeepsItsNeighbour) {
  fs::copy_file(std::string(VORNA_TEST_DATA) + "/instr-oneblank.Ins", InsFile(), fs::copy_options::overwrite_existing);
  TModalDriver D;
  D.On("AForm_Instr", [](QWidget* W) {
    Child<QTabWidget>(W, "PGInstr")->setCurrentIndex(1);
    auto* Box = Child<QComboBox>(W, "cmbxInstr");
    Box->setCurrentIndex(Box->findText("Synth A"));
    Press(W, "btnCopyinstr");
    EXPECT_EQ(Box->currentText(), "Synth A2");
    Press(W, "btnInstrDelete");
    QStringList Left;
    for (int i = 0; i < Box->count(); ++i) Left << Box->itemText(i);
    EXPECT_TRUE(Left.contains("Synth A"));
    EXPECT_TRUE(Left.contains("Synth B"));
    EXPECT_TRUE(Left.contains("Synth C"));
    EXPECT_FALSE(Left.contains("Synth A2"));
    Press(W, "btnOk");
  });
  Answer(D, "Synth A2");
  ASSERT_TRUE(ExecuteInstrumentDefinitionsDialog());
  EXPECT_TRUE(errors.empty()) << errors.front();
  TInstrFile Back;
  ASSERT_TRUE(Back.LoadFromFile(InsFile())) << Back.LastError();
  std::vector<std::string> Names;
  Back.GetEntryNames(kInsInstruments, Names);
  for (const char* N : {"Synth A", "Synth B", "Synth C"})
    EXPECT_NE(std::find(Names.begin(), Names.end(), N), Names.end()) << N;
  EXPECT_EQ(Back.ReadInstrumentValue("Synth B", "Control"), "General Midi");
}

// A patch list written on the names page, used by an instrument on port 1
// channel 1, names the patches of a MIDI track there.
TEST_F(InstrumentDialog, EditedPatchNamesReachTheTrack) {
  TModalDriver D;
  D.On("AForm_Instr", [](QWidget* W) {
    auto* Pages = Child<QTabWidget>(W, "PGInstr");
    Pages->setCurrentIndex(2);
    Child<QTabBar>(W, "PGNames")->setCurrentIndex(0);
    Press(W, "btnNewName");
    auto* G = Child<QTableWidget>(W, "SGNames");
    G->setItem(1, 1, new QTableWidgetItem("Warm Pad"));  // row 1 is patch 0
    G->setItem(6, 1, new QTableWidgetItem("Glass Bell"));
    Pages->setCurrentIndex(1);
    Press(W, "btnNewInstr");
    auto* Patches = Child<QComboBox>(W, "cmbxPatches");
    Patches->setCurrentIndex(Patches->findText("My Synth Patches"));
    emit Patches->activated(Patches->currentIndex());
    Pages->setCurrentIndex(0);
    Child<QListWidget>(W, "lbPort")->setCurrentRow(0);
    auto* Ins = Child<QListWidget>(W, "lbInstrument");
    auto Found = Ins->findItems("My Synth", Qt::MatchExactly);
    ASSERT_EQ(Found.size(), 1);
    Ins->setCurrentItem(Found.first());
    QTest::mouseClick(Ins->viewport(), Qt::LeftButton, {}, Ins->visualItemRect(Found.first()).center());
    EXPECT_EQ(static_cast<TAForm_Instr*>(W)->PortMap().Instrument(1, 1), "My Synth");
    EXPECT_EQ(static_cast<TAForm_Instr*>(W)->PortMap().Instrument(1, 2), "General Midi");
    Press(W, "btnOk");
  });
  Answer(D, "My Synth Patches");
  Answer(D, "My Synth");
  ASSERT_TRUE(ExecuteInstrumentDefinitionsDialog());
  EXPECT_TRUE(errors.empty()) << errors.front();
  TSequencerTrack* T = seq->Tracks()->AddTrack(1);
  T->SetPort(1);
  T->SetChannel(1);
  T->LoadInstrumentNames();
  EXPECT_EQ(T->InfoData().InstrumentName, "My Synth");
  EXPECT_EQ(T->InfoData().PatchNameSet, "My Synth Patches");
  std::vector<std::string> Names;
  VornaApp->InstrumentDefinitions->GetBankPatchNames("My Synth Patches", Names);
  EXPECT_EQ(Names, (std::vector<std::string>{"0-Warm Pad", "5-Glass Bell"}));
}

TEST_F(InstrumentDialog, GeneralMidiIsProtectedAndCancelWritesNothing) {
  std::string Before;
  {
    TModalDriver D;
    D.On("AForm_Instr", [this](QWidget* W) {
      Child<QTabWidget>(W, "PGInstr")->setCurrentIndex(1);
      auto* Box = Child<QComboBox>(W, "cmbxInstr");
      Box->setCurrentIndex(Box->findText("General Midi"));
      Press(W, "btnInstrDelete");
      Press(W, "btnRenameInstr");
      ASSERT_EQ(errors.size(), 2u);
      EXPECT_EQ(errors[0], kGeneralMidiProtectedText);
      Press(W, "btnNewInstr");
      Press(W, "btnCancel");
    });
    Answer(D, "Cancelled One");
    EXPECT_FALSE(ExecuteInstrumentDefinitionsDialog());
  }
  TInstrFile Back;
  ASSERT_TRUE(Back.LoadFromFile(InsFile()));
  EXPECT_LT(Back.FindInstrument("Cancelled One"), 0);
}

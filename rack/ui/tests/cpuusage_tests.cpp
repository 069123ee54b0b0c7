// The CPU usage window and the card properties dialog.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include "foundation/ui/controls/audioedit.h"
#include "rack/ui/cpuusage.h"
#include "rack/ui/tests/rackui_testsupport.h"
#include "rack/ui/tonecellprops.h"

namespace {

using namespace rackui;

class CPUWindowTest : public RackUiTest {
 protected:
  TAForm_CPUUsage* Open() {
    // Has to come first: it gives the rack its window host, without which ShowCPUUsage has nothing
    // to open the window and RackWindowsOf returns null.
    OpenRackWindow();
    fRack->ShowCPUUsage();
    TAForm_CPUUsage* W = RackWindowsOf(fRack.get())->CPUWindow();
    EXPECT_NE(W, nullptr);
    return W;
  }
  // Replaces the machine's own speed with a fixed one, so the percentages can be worked out by
  // hand: 1000 MHz over a 1 ms block is a budget of 1,000,000 ticks.
  static void UseKnownSpeed(TAForm_CPUUsage* W, Integer MHz) {
    W->aeKnownSpeed->SetValue(MHz);
    W->cbxUseKnownSpeed->setChecked(true);
  }
  static QString Cell(TAForm_CPUUsage* W, int Row, int Col) {
    QTableWidgetItem* I = W->sgCPU->item(Row, Col);
    // A cell that was never filled has no item; it reads as an empty text, and the comparison
    // fails instead of crashing.
    return I ? I->text() : QString();
  }
};

TEST_F(CPUWindowTest, EachCardShowsItsShareOfTheBlockBudget) {
  const Integer A = AddCardAt(racktest::kConfigCardName, 30, 30);
  TAForm_CPUUsage* W = Open();
  // The figures below hold only for a 1 ms block; with a longer one the same ticks would be a
  // smaller share.
  ASSERT_EQ(fRack->GetBlockMs(), 1);
  UseKnownSpeed(W, 1000);
  fRack->MasterCard()->FBlockTicks = 300000;
  fRack->MasterCard()->FStreamTicks = 50000;
  Card(*fRack, A)->FBlockTicks = 100000;
  Card(*fRack, A)->FLabel = "Echo";
  W->Update();
  ASSERT_EQ(W->sgCPU->rowCount(), 2);
  EXPECT_EQ(Cell(W, 1, 1), QString("%1-Echo").arg(A));
  EXPECT_EQ(Cell(W, 1, 2), "ConfigCard");
  EXPECT_EQ(Cell(W, 1, 3), "10.00%") << "100,000 cycles of a 1 GHz millisecond";
  // The master's 300,000 ticks are 30 %, and they include the 10 % of the card it pulled, which
  // leaves 20 % of its own. The label below shows the full 30.
  EXPECT_EQ(Cell(W, 0, 3), "20.00%") << "the master's own part: its pass less the cards it pulled";
  EXPECT_EQ(W->lblMaster->text(), "Master process = 30.00");
  EXPECT_EQ(W->lblWaveoutUsed->text(), "Waveout % Used = 5.00");
  EXPECT_EQ(W->lblAvailCPU->text(), "CPU % Free = 60.00");
  EXPECT_EQ(W->lblInternalSampler->text(), "Sampler :- 0.00%");
}

TEST_F(CPUWindowTest, WithOnlyTheMasterTheFreeShareIsWhatTheMasterLeaves) {
  TAForm_CPUUsage* W = Open();
  UseKnownSpeed(W, 2000);
  // At 2000 MHz the budget is 2,000,000 ticks, so 500,000 of them are 25 % and 75 % stay free.
  fRack->MasterCard()->FBlockTicks = 500000;
  W->Update();
  ASSERT_EQ(W->sgCPU->rowCount(), 1);
  EXPECT_EQ(Cell(W, 0, 3), "25.00%");
  EXPECT_EQ(W->lblAvailCPU->text(), "CPU % Free = 75.00");
}

// Timings taken at different moments can make the master's own part
// negative (cards that took longer than the master's pass) or the sum pass
// the budget; no share is shown outside 0..100.
TEST_F(CPUWindowTest, SharesStayBetweenZeroAndAHundred) {
  const Integer A = AddCardAt(racktest::kConfigCardName, 30, 30);
  TAForm_CPUUsage* W = Open();
  UseKnownSpeed(W, 1000);
  fRack->MasterCard()->FBlockTicks = 100000;
  // The card's 1,500,000 ticks are 150 % of the budget and get cut to 100. The master's own part
  // would be 10 - 150 = -140 % and is raised to 0.
  Card(*fRack, A)->FBlockTicks = 1500000;
  W->Update();
  EXPECT_EQ(Cell(W, 0, 3), "0.00%") << "the master's part less the card's longer pass";
  EXPECT_EQ(Cell(W, 1, 3), "100.00%");
  EXPECT_EQ(W->lblAvailCPU->text(), "CPU % Free = 0.00");
}

TEST_F(CPUWindowTest, ClosingAndReopeningKeepsPeriodSpeedAndTheCheckBox) {
  TAForm_CPUUsage* W = Open();
  EXPECT_TRUE(W->Timer1->isActive());
  W->aeUpdatePeriod->SetValue(750);
  UseKnownSpeed(W, 2400);
  W->close();
  // Closing only schedules the deletion, and deferred deletes wait for an event loop to process
  // them. Sending them here destroys the window now, so the next one is a new object that can know
  // the values only from the stored settings.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(RackWindowsOf(fRack.get())->CPUWindow(), nullptr);
  fRack->ShowCPUUsage();
  W = RackWindowsOf(fRack.get())->CPUWindow();
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(W->aeUpdatePeriod->IntValue(), 750);
  EXPECT_EQ(W->aeKnownSpeed->IntValue(), 2400);
  EXPECT_TRUE(W->cbxUseKnownSpeed->isChecked());
  EXPECT_EQ(W->Timer1->interval(), 750);
  TCPUDlgSettings S;
  ASSERT_TRUE(ReadCPUDlgSettings(S));
  EXPECT_EQ(S.UpdatePeriod, 750);
}

TEST_F(CPUWindowTest, TheCPUMonitorItemOpensTheWindow) {
  TAForm_Synth* R = OpenRackWindow();
  Item(R->pmSynths, "CPUMonitor1")->trigger();
  ASSERT_NE(RackWindowsOf(fRack.get())->CPUWindow(), nullptr);
  EXPECT_TRUE(RackWindowsOf(fRack.get())->CPUWindow()->isVisible());
}

// ---- Properties ------------------------------------------------------------------

class PropertiesTest : public RackUiTest {
 protected:
  void TearDown() override {
    // The hooks refer to local variables of the test that set them, so none may stay installed for
    // the next test.
    SetCardPropertiesDialogHook(nullptr);
    RackUiTest::TearDown();
  }
};

TEST_F(PropertiesTest, OkWritesCaptionDescriptionAndPropertiesAndTheCardHearsOfIt) {
  TAForm_Synth* W = OpenRackWindow();
  const Integer A = AddCardAt(racktest::kConfigCardName, 30, 30);
  racktest::TConfigCard* C = Card(*fRack, A);
  ASSERT_FALSE(C->FProperties.empty());
  C->FLabel = "Old";
  // The dialog names its editors by property index, for example edtProperty2 for index 2, so the
  // index is looked up by name instead of being fixed here.
  const size_t MidiIndex = [&] {
    for (size_t i = 0; i < C->FProperties.size(); ++i)
      if (C->FProperties[i].Name.Equals("Midi Channel")) return i;
    return size_t(0);
  }();
  SetCardPropertiesDialogHook([&](TAForm_ToneCellProperties* D) {
    EXPECT_EQ(D->edtName->text(), "ConfigCard");
    EXPECT_TRUE(D->edtName->isReadOnly());
    EXPECT_EQ(D->edtCaption->text(), "Old");
    // Runs once the dialog's event loop is up. Passing D as context drops the call if the dialog
    // is gone by then.
    QTimer::singleShot(0, D, [D, MidiIndex] {
      D->edtCaption->clear();
      QTest::keyClicks(D->edtCaption, "New");
      D->moDescription->setPlainText("About it");
      auto* Midi = D->PropertiesEditor->findChild<QSpinBox*>(QString("edtProperty%1").arg(MidiIndex));
      ASSERT_NE(Midi, nullptr);
      Midi->setValue(3);
      QTest::mouseClick(D->Button1, Qt::LeftButton);
    });
  });
  // Emptied right before the dialog opens, so the message found afterwards was sent because of
  // this edit.
  C->Messages.clear();
  RightClick(PanelOfID(A), QPoint(10, 4));
  ClickMenuItem(W->pmToneCells, Item(W->pmToneCells, "miProperties"));
  EXPECT_EQ(C->FLabel, "New");
  EXPECT_EQ(C->FDescription, "About it");
  EXPECT_EQ(C->FProperties[MidiIndex].IntValue, 3);
  EXPECT_NE(std::find(C->Messages.begin(), C->Messages.end(), kCardMsgPropertiesEdited), C->Messages.end());
  EXPECT_EQ(fRack->MidiChannelCards(3).size(), 1u) << "the card now listens on channel 3";
}

TEST_F(PropertiesTest, AnEmptyCaptionIsRefusedAndChangesNothing) {
  const Integer A = AddCardAt(racktest::kConfigCardName, 30, 30);
  racktest::TConfigCard* C = Card(*fRack, A);
  C->FLabel = "Keep";
  C->FDescription = "Old text";
  bool StillOpen = false;
  SetCardPropertiesDialogHook([&](TAForm_ToneCellProperties* D) {
    // D is captured by value because the hook has returned, and its parameter is gone, when the
    // timer fires.
    QTimer::singleShot(0, D, [&, D] {
      D->edtCaption->clear();
      D->moDescription->setPlainText("Changed");
      QTest::mouseClick(D->Button1, Qt::LeftButton);
      // Read between the two clicks: the refused OK must leave the dialog open, and only then does
      // the second button close it, which makes EditCardProperties return false.
      StillOpen = D->isVisible();
      QTest::mouseClick(D->Button2, Qt::LeftButton);
    });
  });
  EXPECT_FALSE(EditCardProperties(C));
  EXPECT_TRUE(StillOpen);
  EXPECT_EQ(gInfos, std::vector<std::string>{"Must have a caption"});
  EXPECT_EQ(C->FLabel, "Keep");
  EXPECT_EQ(C->FDescription, "Old text");
}

}  // namespace

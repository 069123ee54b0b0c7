// The plug-in editor window, the card window's presets of a plug-in card
// and the VST path menu, with the test plug-in in the rack's VST folder.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <filesystem>
#include <fstream>

#include "foundation/app/searchpaths.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnstreams.h"
#include "foundation/ui/tests/screenshotrun.h"
#include "foundation/ui/tests/textfitcheck.h"
#include "rack/tests/vst_testsupport.h"
#include "rack/ui/tests/rackui_testsupport.h"
#include "rack/ui/vsteditor.h"
#include "rack/vst/vstprogramsfile.h"

namespace {

namespace fs = std::filesystem;
using InstrVSTMaster1::TToneCellInstrument;

class VstEditorTest : public rackui::RackUiTest {
 protected:
  void SetUp() override {
    rackui::RackUiTest::SetUp();
    // The rack of the base fixture was made before the program's paths.
    fRack.reset();
    VornaApplicationStartup();
    fVst = fHome / "VST Instrument";
    fs::create_directories(fVst);
    VornaApp->Paths->AddPath(pkVSTInstr, fVst.string());
    VornaApp->Paths->SaveToConfig();
    fPath = (fVst / "TestSynth.so").string();
    fs::copy_file(VORNA_TEST_VST_SYNTH, fPath, fs::copy_options::overwrite_existing);
    fProbe = std::make_unique<racktest::TVstProbe>(fPath);
    fRack = std::make_unique<rackui::TRecordingSynth>();
    fRack->Initialize();
    InstallVSTEditorWindows();
    SetAskOkIgnoreHandler([this](const std::string& T) {
      fAsked.push_back(T);
      return fAnswer;
    });
  }
  void TearDown() override {
    SetAskOkIgnoreHandler(nullptr);
    if (fRack) RemoveRackWindows(fRack.get());
    fRack.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fProbe.reset();
    VornaApplicationShutdown();
    rackui::RackUiTest::TearDown();
  }
  TToneCellInstrument* AddPlugin(Integer ID) {
    EXPECT_TRUE(fRack->AddCard(fPath, 30, 30, ID, false)) << (Errors().empty() ? "" : Errors()[0]);
    TToneCellSlot* S = fRack->FindSlotByID(ID);
    return S ? dynamic_cast<TToneCellInstrument*>(CardOf(S->Card)) : nullptr;
  }
  static TAForm_VSTPlugin* EditorOf(TToneCellInstrument* C) {
    return dynamic_cast<TAForm_VSTPlugin*>(C->Plugin().EditorWindow());
  }
  static int EditorWindows() {
    int N = 0;
    for (QWidget* W : QApplication::topLevelWidgets())
      if (W->objectName() == "TAForm_VSTPlugin" && W->isVisible()) ++N;
    return N;
  }
  fs::path fVst;
  std::string fPath;
  std::unique_ptr<racktest::TVstProbe> fProbe;
  std::vector<std::string> fAsked;
  TOkIgnoreAnswer fAnswer = TOkIgnoreAnswer::Ok;
};

TEST_F(VstEditorTest, EditorOpensFromThePanelAndClosesWithTheCard) {
  TToneCellInstrument* C = AddPlugin(2);
  ASSERT_NE(C, nullptr);
  OpenRackWindow();
  ASSERT_NE(PanelOfID(2), nullptr);
  // A double click on a plug-in card's panel opens the plug-in's editor.
  QTest::mouseDClick(PanelOfID(2), Qt::LeftButton, {}, QPoint(20, 4));
  TAForm_VSTPlugin* E = EditorOf(C);
  ASSERT_NE(E, nullptr);
  EXPECT_TRUE(C->Plugin().EditorOpen());
  EXPECT_EQ(E->windowTitle(), "VST Plugin Editor : VST-TestVST");
  EXPECT_EQ(E->Frame()->size(), QSize(200, 120));
  ASSERT_EQ(E->cmbxPrograms->count(), 4);
  EXPECT_EQ(E->cmbxPrograms->itemText(2), "Dark");
  EXPECT_EQ(E->cmbxPrograms->toolTip(), "Select a VST Plugin program here");
  EXPECT_EQ(E->BitBtn1->toolTip(), "Click here to play the keyboard .");
  // Asking again, from the panel or the card's menu entry, shows the same
  // window.
  QTest::mouseDClick(PanelOfID(2), Qt::LeftButton, {}, QPoint(20, 4));
  EXPECT_EQ(C->HandleMessage(kCardMsgShowPluginEditor, 0, 0, 0, 0), 1);
  EXPECT_EQ(EditorOf(C), E);
  EXPECT_EQ(EditorWindows(), 1);
  // Deleting the card closes the editor before the plug-in goes.
  QPointer<TAForm_VSTPlugin> Watch(E);
  ASSERT_TRUE(fRack->DeleteCard(2));
  EXPECT_EQ(fProbe->EditCloses(), 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Watch.isNull());
  EXPECT_EQ(EditorWindows(), 0);
}

TEST_F(VstEditorTest, ClosingTheWindowClosesTheEditorAndAnotherCanOpen) {
  TToneCellInstrument* C = AddPlugin(3);
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->HandleMessage(kCardMsgShowEditor, 0, 0, 0, 0), 2);
  TAForm_VSTPlugin* E = EditorOf(C);
  ASSERT_NE(E, nullptr);
  E->close();
  EXPECT_EQ(fProbe->EditCloses(), 1);
  EXPECT_FALSE(C->Plugin().EditorOpen());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  C->HandleMessage(kCardMsgShowEditor, 0, 0, 0, 0);
  ASSERT_NE(EditorOf(C), nullptr);
  EXPECT_EQ(EditorWindows(), 1);
}

// A plug-in view narrower than the caption still leaves the window wide
// enough for its whole caption and its tool row.
TEST_F(VstEditorTest, TheEditorWindowShowsItsCaptionAndToolsWhole) {
  TToneCellInstrument* C = AddPlugin(3);
  ASSERT_NE(C, nullptr);
  C->FLabel = "VST-MVerb Large Concert Hall";
  C->HandleMessage(kCardMsgShowEditor, 0, 0, 0, 0);
  TAForm_VSTPlugin* E = EditorOf(C);
  ASSERT_NE(E, nullptr);
  QApplication::processEvents();
  EXPECT_EQ(E->windowTitle(), "VST Plugin Editor : VST-MVerb Large Concert Hall");
  const std::vector<std::string> Clipped = textfit::ClippedTexts(E);
  EXPECT_TRUE(Clipped.empty()) << textfit::Joined(Clipped);
}

TEST_F(VstEditorTest, ProgramBoxSelectsRenamesImportsAndExports) {
  TToneCellInstrument* C = AddPlugin(2);
  ASSERT_NE(C, nullptr);
  C->HandleMessage(kCardMsgShowEditor, 0, 0, 0, 0);
  TAForm_VSTPlugin* E = EditorOf(C);
  ASSERT_NE(E, nullptr);
  E->cmbxPrograms->setCurrentText("Dark");
  EXPECT_EQ(fProbe->Program(), 2);
  E->cmbxPrograms->setEditText("Nowhere");  // not a program: nothing changes
  EXPECT_EQ(fProbe->Program(), 2);
  // Names of 24 characters go as they are; 25 and empty ones are refused.
  const std::string N24(24, 'n');
  E->cmbxPrograms->setEditText(QString::fromStdString(N24));
  E->btnSaveCriteria->click();
  EXPECT_EQ(std::string(fProbe->LastProgramName()), N24);
  EXPECT_EQ(E->cmbxPrograms->itemText(2).toStdString(), N24);
  E->cmbxPrograms->setEditText(QString(25, 'x'));
  E->btnSaveCriteria->click();
  E->cmbxPrograms->setEditText("  ");
  E->btnSaveCriteria->click();
  EXPECT_EQ(std::string(fProbe->LastProgramName()), N24);
  EXPECT_EQ(rackui::gInfos, (std::vector<std::string>{
                                "Make the length of the VST program name less than 24 characters to proceed .",
                                "Type a name for the VST program to proceed ."}));
  // Export, rename, import: the box is refilled with the bank's names and
  // left empty.
  const std::string Bank = (fHome / "bank.fxb").string();
  E->OnAskSaveFile = [&] { return Bank; };
  E->btnExport->click();
  ASSERT_TRUE(fs::exists(Bank));
  E->cmbxPrograms->setEditText("Other");
  E->btnSaveCriteria->click();
  EXPECT_EQ(E->cmbxPrograms->itemText(2), "Other");
  E->OnAskOpenFile = [&] { return Bank; };
  E->btnImport->click();
  EXPECT_EQ(E->cmbxPrograms->itemText(2).toStdString(), N24);
  EXPECT_TRUE(E->cmbxPrograms->currentText().isEmpty());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(VstEditorTest, KeyboardNotesGoThroughTheCardsQueue) {
  TToneCellInstrument* C = AddPlugin(2);
  ASSERT_NE(C, nullptr);
  C->HandleMessage(kCardMsgShowEditor, 0, 0, 0, 0);
  TAForm_VSTPlugin* E = EditorOf(C);
  ASSERT_NE(E, nullptr);
  fProbe->ClearLog();
  QTest::keyPress(E->BitBtn1, Qt::Key_Z);
  // Queued by the card, not handed to the plug-in: that waits for a block.
  EXPECT_EQ(C->Plugin().QueuedMidi(), 1u);
  EXPECT_TRUE(fProbe->Midi().empty());
  QTest::keyRelease(E->BitBtn1, Qt::Key_Z);
  C->ProcessBlock();
  const auto M = fProbe->Midi();
  ASSERT_EQ(M.size(), 2u);
  EXPECT_EQ(M[0][0], 0x90);
  EXPECT_EQ(M[1][0], 0x80);
  EXPECT_EQ(M[0][1], M[1][1]);
}

TEST_F(VstEditorTest, CardWindowPresetsComeFromThePluginsPrograms) {
  TToneCellInstrument* C = AddPlugin(2);
  ASSERT_NE(C, nullptr);
  OpenRackWindow();
  PanelOfID(2)->ShowCardWindow();
  TAForm_ToneCell* W = CardWindow();
  ASSERT_EQ(W->CardRef(), C);
  // Shown for the first time: one preset per program, to be written.
  TToneCellFile* P = W->Presets();
  ASSERT_EQ(P->Presets().size(), 4u);
  EXPECT_TRUE(P->Modified());
  EXPECT_EQ(P->FileName(), fVst.string() + "/VSTPS TestSynth2400.pch");
  const TToneCellPreset& Dark = P->Presets()[2];
  EXPECT_EQ(Dark.Name, "Dark");
  EXPECT_EQ(Dark.Values, (std::vector<Integer>{64, 64, 0, 0, 256, 0, 0, 0, 0, VSTParamToInt(0.125f),
                                               VSTParamToInt(0.75f), VSTParamToInt(0.25f)}));
  EXPECT_EQ(fProbe->Program(), 0);  // left on its own program
  // Import: OK takes the plug-in's programs again.
  fAnswer = TOkIgnoreAnswer::Ok;
  W->btnImportClick();
  ASSERT_EQ(fAsked.size(), 1u);
  EXPECT_EQ(fAsked[0], "Click Ok to get presets directly from the plugin , or ignore to get presets from a file ...");
  EXPECT_EQ(P->Presets().size(), 8u);
  // Ignore: a bank file.
  const std::string Bank = (fHome / "bank.fxb").string();
  ASSERT_TRUE(C->Plugin().ExportBank(Bank));
  fAnswer = TOkIgnoreAnswer::Ignore;
  W->OnAskOpenFile = [&] { return Bank; };
  W->btnImportClick();
  EXPECT_EQ(P->Presets().size(), 12u);
  EXPECT_EQ(P->Presets()[9].Name, "Bright");  // trimmed of the bank's blanks
  // A bank in the published byte order is refused and adds nothing.
  TMemoryStream M;
  ASSERT_TRUE(M.LoadFromFile(Bank));
  std::memcpy(M.Data().data(), "CcnK", 4);
  ASSERT_TRUE(M.SaveToFile(Bank));
  racktest::gErrors.clear();
  W->btnImportClick();
  EXPECT_EQ(P->Presets().size(), 12u);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "Bad chunk found in fxb file \"" + Bank + "\" : it is not a program bank of this program .");
}

TEST_F(VstEditorTest, PathMenuInsertsThePlugin) {
  TAForm_Synth* W = OpenRackWindow();
  W->BuildPathMenus();
  QMenu* VST = W->pmSynths->findChild<QMenu*>("miVSTInstr");
  ASSERT_NE(VST, nullptr);
  EXPECT_EQ(VST->menuAction()->statusTip().toStdString(), "Load a VST Instrument");
  ASSERT_EQ(VST->actions().size(), 1);
  EXPECT_EQ(VST->actions()[0]->text(), "VST Instrument");
  QMenu* Folder = VST->actions()[0]->menu();
  ASSERT_NE(Folder, nullptr);
  ASSERT_EQ(Folder->actions().size(), 1);
  QAction* Item = Folder->actions()[0];
  // Named as the plug-in names itself, its file as the hint.
  EXPECT_EQ(Item->text(), "TestVST");
  EXPECT_EQ(Item->statusTip(), "TestSynth.so");
  const Integer Before = fRack->CardCount();
  W->InsertFromPath(Item);
  ASSERT_EQ(fRack->CardCount(), Before + 1);
  TToneCell* Card = fRack->CardOfSlot(Before);
  EXPECT_TRUE(Card->FIsVSTHost);
  EXPECT_EQ(Card->FLabel, "VST-TestVST");
  EXPECT_NE(Card->FPanelHandle, nullptr);
}

TEST_F(VstEditorTest, AMoveInThePluginsEditorShowsInTheCardWindowAtOnce) {
  OpenRackWindow();
  TToneCellInstrument* Card = AddPlugin(5);
  ASSERT_NE(Card, nullptr);
  TToneCellPanel* P = PanelOfID(5);
  ASSERT_NE(P, nullptr);
  QTest::mouseClick(P, Qt::LeftButton, {}, QPoint(20, 4));
  TAForm_ToneCell* CW = CardWindow();
  ASSERT_EQ(CW->CurrentPanel(), P);
  ASSERT_GT(CW->ParameterBars().size(), 11u);
  ASSERT_NE(CW->ParameterBars()[11], nullptr);
  // The plug-in's editor moves its third control: no timer runs between the
  // move and the look at the card window's row.
  fProbe->Automate(2, 0.3f);
  EXPECT_EQ(Card->FControllers[11].Value, RoundDoubleToInt(0.3 * 32767));
  EXPECT_EQ(CW->ParameterBars()[11]->value(), Card->FControllers[11].Value);
  fProbe->Automate(2, 0.6f);
  EXPECT_EQ(CW->ParameterBars()[11]->value(), RoundDoubleToInt(0.6 * 32767));
}

// On a fresh home the menus find Debian's plug-ins where Linux hosts look:
// instruments under "VST Instr", effects under "VST FX", named as the
// plug-ins name themselves; a file of the folders that is no plug-in is
// left out and said once.
TEST_F(VstEditorTest, FreshHomeMenusSortThePluginsByWhatTheyReport) {
  if (!fs::exists("/usr/lib/vst/Kars-vst.so")) GTEST_SKIP() << "dpf-plugins-vst is not installed";
  std::ofstream(fVst / "Broken.so") << "not a library";
  VornaApp->cpuRunTest = false;
  VornaApp->AddDefaultSearchPaths();
  TAForm_Synth* W = OpenRackWindow();
  W->BuildPathMenus();
  auto Names = [](QMenu* M, const QString& Folder) {
    QStringList R;
    for (QAction* A : M->actions())
      if (A->menu() && A->text() == Folder)
        for (QAction* I : A->menu()->actions()) R << I->text();
    return R;
  };
  QMenu* Instr = W->pmSynths->findChild<QMenu*>("miVSTInstr");
  QMenu* FX = W->pmSynths->findChild<QMenu*>("miVSTFX");
  ASSERT_TRUE(Instr && FX);
  const QStringList Instruments = Names(Instr, "vst"), Effects = Names(FX, "vst");
  EXPECT_TRUE(Instruments.contains("Kars")) << Instruments.join(",").toStdString();
  EXPECT_TRUE(Instruments.contains("Nekobi"));
  EXPECT_FALSE(Instruments.contains("3BandEQ"));
  EXPECT_TRUE(Effects.contains("3BandEQ")) << Effects.join(",").toStdString();
  EXPECT_TRUE(Effects.contains("MVerb"));
  EXPECT_TRUE(Effects.contains("ProM"));  // from its bundle folder
  EXPECT_FALSE(Effects.contains("Kars"));
  // The test plug-in of the user's own folder is an instrument.
  EXPECT_EQ(Names(Instr, "VST Instrument"), QStringList{"TestVST"});
  EXPECT_TRUE(Names(FX, "VST Instrument").isEmpty());
  QTRY_COMPARE(Errors().size(), size_t(1));
  EXPECT_NE(Errors()[0].find((fVst / "Broken.so").string()), std::string::npos) << Errors()[0];
  EXPECT_NE(Errors()[0].find("no ELF header"), std::string::npos) << Errors()[0];
  W->BuildPathMenus();
  QTest::qWait(20);
  EXPECT_EQ(Errors().size(), 1u);
  // A picture of the effects' folder menu as the user sees it.
  for (QAction* A : FX->actions())
    if (A->menu() && A->text() == "vst") {
      A->menu()->adjustSize();
      const QImage Shot = A->menu()->grab().toImage();
      EXPECT_GT(Shot.height(), 20 * Effects.size());
      Shot.save(QString::fromStdString(std::string(VORNA_BUILD_DIR) + "/vstfxmenu.png"));
    }
  // An effect from the menu inserts that plug-in.
  QAction* Eq = nullptr;
  for (QAction* A : FX->actions())
    if (A->menu() && A->text() == "vst")
      for (QAction* I : A->menu()->actions())
        if (I->text() == "3BandEQ") Eq = I;
  ASSERT_NE(Eq, nullptr);
  EXPECT_EQ(Eq->statusTip(), "3BandEQ-vst.so");
  const Integer Before = fRack->CardCount();
  W->InsertFromPath(Eq);
  ASSERT_EQ(fRack->CardCount(), Before + 1);
  EXPECT_EQ(fRack->CardOfSlot(Before)->FLabel, "VST-3BandEQ");
}

// A plug-in that answers NaN is silenced by the render; the studio's
// refresh of the rack says so once.
TEST_F(VstEditorTest, NonFiniteOutputIsSaidOnceByTheRacksRefresh) {
  const std::string Path = (fVst / "Nan.so").string();
  fs::copy_file(VORNA_TEST_VST_NAN, Path, fs::copy_options::overwrite_existing);
  // Every project's rack has its windows' host, whose refresh this is.
  ASSERT_NE(OpenRackWindow(), nullptr);
  ASSERT_TRUE(fRack->AddCard(Path, 30, 30, 20, false)) << (Errors().empty() ? "" : Errors()[0]);
  TToneCellInstrument* C = dynamic_cast<TToneCellInstrument*>(CardOf(fRack->FindSlotByID(20)->Card));
  ASSERT_NE(C, nullptr);
  fRack->RefreshPanels();
  EXPECT_TRUE(Errors().empty());
  for (int i = 0; i < 5; ++i) C->ProcessBlock();
  fRack->RefreshPanels();
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find(Path), std::string::npos) << Errors()[0];
  for (int i = 0; i < 5; ++i) C->ProcessBlock();
  fRack->RefreshPanels();
  EXPECT_EQ(Errors().size(), 1u);
}

TEST(VstEditorScreenshot, TheEditorsX11ViewIsDrawnOnARealDisplay) {
  RackUiTestApp();
  TScreenshotRun Run;
  ASSERT_NO_FATAL_FAILURE(RunScreenshotHelper(VSTEDITOR_SCREENSHOT_EXE, {"vsteditor.png"}, VORNA_BUILD_DIR, Run));
  if (::testing::Test::IsSkipped()) return;
  EXPECT_TRUE(Run.Output.contains("editor child created")) << Run.Output.toStdString();
  EXPECT_TRUE(Run.Output.contains("editor idled")) << Run.Output.toStdString();
  EXPECT_TRUE(Run.Output.contains("editor closed with the card")) << Run.Output.toStdString();
  EXPECT_TRUE(Run.Output.contains("no idles after the close")) << Run.Output.toStdString();
  // The plug-in's own X11 window is an orange square of 200 x 120.
  const QImage& I = Run.Images[0];
  int Orange = 0;
  for (int y = 0; y < I.height(); ++y)
    for (int x = 0; x < I.width(); ++x) {
      const QColor C = I.pixelColor(x, y);
      if (C.red() > 240 && C.green() > 110 && C.green() < 150 && C.blue() < 20) ++Orange;
    }
  EXPECT_GT(Orange, 200 * 120 * 9 / 10);
}

}  // namespace

// The effect cards in the program's rack: chosen from the rack window's
// insert menu, and given presets through the card window.
#include <QAction>
#include <QComboBox>

#include <filesystem>
#include <map>

#include "effects/effectcards.h"
#include "effects/filters/eqcards.h"
#include "effects/filters/filtercards.h"
#include "effects/filterdesign/filterdesigncard.h"
#include "effects/ui/filterdesigner.h"
#include "rack/presets/tonecellfile.h"
#include "rack/ui/tests/rackui_testsupport.h"

namespace {

using namespace rackui;

class EffectRackTest : public RackUiTest {
 protected:
  void SetUp() override {
    RackUiTest::SetUp();
    ASSERT_TRUE(RegisterEffectCards());
  }
  void TearDown() override {
    if (fRack) RemoveRackWindows(fRack.get());
    RackUiTest::TearDown();
  }
  TAForm_ToneCell* OpenOn(Integer ID) {
    if (!fWindow) fWindow = OpenRackWindow();
    QTest::mouseDClick(PanelOfID(ID), Qt::LeftButton, {}, QPoint(20, 4));
    TAForm_ToneCell* W = CardWindow();
    EXPECT_TRUE(W && W->isVisible());
    return W;
  }
  TToneCell* CardByID(Integer ID) {
    TToneCellSlot* S = fRack->FindSlotByID(ID);
    return S ? CardOf(S->Card) : nullptr;
  }
  // Writes a preset file of Count values (value i = 1000 + i) where the
  // card looks for its presets.
  static void WritePresets(const TToneCell& Card, const char* Name, Integer Count, Integer Base) {
    TToneCellFile F;
    F.SetFileName(CardPresetFileName(Card));
    std::filesystem::create_directories(std::filesystem::path(F.FileName()).parent_path());
    F.SetCardName("Vocoder");
    F.SetValuesPerPreset(Count);
    std::vector<Integer> V;
    for (Integer i = 0; i < Count; ++i) V.push_back(Base + i);
    F.AddPreset(Name, V);
    F.SetModified(true);
    ASSERT_TRUE(F.Save()) << F.ErrorText();
  }
  // Each insert-menu item adds a card of its name to the rack, which then
  // renders with a source linked in.
  void ExpectMenuAddsCards(const std::map<std::string, std::string>& Items) {
    fWindow = OpenRackWindow();
    ASSERT_NE(fWindow, nullptr);
    for (const auto& [Item, Name] : Items) {
      SCOPED_TRACE(Item);
      QAction* A = fWindow->findChild<QAction*>(QString::fromStdString(Item));
      ASSERT_NE(A, nullptr);
      const Integer Before = fRack->CardCount();
      A->trigger();
      ASSERT_EQ(fRack->CardCount(), Before + 1);
      TToneCell* C = fRack->CardOfSlot(fRack->CardCount() - 1);
      ASSERT_NE(C, nullptr);
      EXPECT_EQ(C->FName, Name);
    }
    EXPECT_TRUE(Errors().empty());
    EXPECT_NO_FATAL_FAILURE(Render(50));
  }
  TAForm_Synth* fWindow = nullptr;
};

}  // namespace

TEST_F(EffectRackTest, TheInsertMenuAddsEveryDelayAndReverbCard) {
  ExpectMenuAddsCards({{"miDelay", "Delay"},         {"miDelay2", "Delay2"},       {"mi4TapDelay", "4TapDelay"},
                       {"miEchoDelay", "EchoDelay"}, {"miMultiDelay", "MultiDelay"}, {"miShift", "Shift"},
                       {"miReverb", "Reverb"},       {"miReverb2", "Reverb2"},     {"miXVerb", "XVerb"},
                       {"miModVerb", "ModVerb"},     {"miFreeverb", "FreeVerb"},   {"miQNReverb", "QNReverb"},
                       {"miPRCRev", "PRCRev"},       {"miNRev", "NRev"}});
}

TEST_F(EffectRackTest, TheInsertMenuAddsTheFilterDistortionAndDynamicsCards) {
  ExpectMenuAddsCards({{"miMultiFilter", "MultiFilter"}, {"miRKFilter", "RKFilter"},       {"miBWFilter", "BWFilter"},
                       {"miRezFilter", "RezFilter"},     {"miRezFilter2", "RezFilter2"},   {"miRezFilter3", "TTCScreamFilter1"},
                       {"mi3BandEQ", "3BandEQ"},         {"mi5BandEQ", "5BandEQ"},         {"miDistortion", "Distortion"},
                       {"miDistortion2", "Distortion2"}, {"miMultiShaper", "MultiShaper"}, {"miCompressor", "Compressor"},
                       {"miMultiplexer", "MultiPlexer"}, {"miTesting", "Limiter"}});
}

TEST_F(EffectRackTest, TheInsertMenuAddsTheSpectralAndTwoInputCards) {
  ExpectMenuAddsCards({{"miConvolution", "Convolution"}, {"mi16BandEQ", "16BandEQ"},
                       {"miFFTFilter", "FFTFilter"},     {"miPitchscale", "AmpMod"},
                       {"mi16bandVocoder", "Vocoder16"}, {"miEQVocoder", "Vocoder"},
                       {"miVocoder", "Vocoder"},         {"miFilterDesigner", "FilterDesign"}});
}

// The filter designer from the card's menu in the rack window: the
// "FilterDesign" card's own entry opens it on the card's design.
TEST_F(EffectRackTest, TheFilterDesignCardsMenuOpensTheDesigner) {
  // The window maker is process-wide: leave the other tests without it.
  struct TWindowMaker {
    TWindowMaker() { InstallFilterDesignerWindow(); }
    ~TWindowMaker() { FXFilterDesign1::SetFilterDesignerFactory(nullptr); }
  } WindowMaker;
  fWindow = OpenRackWindow();
  QAction* Insert = fWindow->findChild<QAction*>("miFilterDesigner");
  ASSERT_NE(Insert, nullptr);
  Insert->trigger();
  auto* Card = dynamic_cast<FXFilterDesign1::TFXFilterDesign*>(fRack->CardOfSlot(fRack->CardCount() - 1));
  ASSERT_NE(Card, nullptr);
  RightClick(PanelOfID(Card->FCardID), QPoint(10, 4));
  QAction* Open = nullptr;
  for (QAction* A : fWindow->pmToneCells->actions())
    if (A->text() == "Open Filter Designer") Open = A;
  ASSERT_NE(Open, nullptr);
  QTest::mouseClick(fWindow->pmToneCells, Qt::LeftButton, {}, fWindow->pmToneCells->actionGeometry(Open).center());
  ASSERT_TRUE(Card->FDesignerOpen);
  auto* Designer = dynamic_cast<TAForm_FilterDesigner*>(Card->FDesignerForm);
  ASSERT_NE(Designer, nullptr);
  EXPECT_TRUE(Designer->isVisible());
  EXPECT_EQ(Designer->Design, &Card->FDesign);
  Designer->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(Card->FDesignerOpen);
}

// A preset file written for a card with more parameters sets only the
// rows this card has, each kept in its range; one written for fewer
// parameters sets those and leaves the rest.
TEST_F(EffectRackTest, PresetsOfOtherParameterCountsLoadOnlyWhatFits) {
  const Integer D = AddCardAt("KQDELAY2LIB.DLL", 30, 30);
  const Integer M = AddCardAt("KQMULTIDELAY1LIB.DLL", 30, 160);
  TToneCell* Delay = CardByID(D);
  TToneCell* Multi = CardByID(M);
  ASSERT_TRUE(Delay && Multi);
  WritePresets(*Delay, "Long", 59, 1000);
  WritePresets(*Multi, "Short", 6, 3);

  TAForm_ToneCell* W = OpenOn(D);
  ASSERT_NE(W, nullptr);
  W->cmbxPresets->setEditText("Long");
  ASSERT_EQ(Delay->FControllers.size(), 9u);
  // The card's own rows, each at the end of its range (the common rows are
  // the rack's: solo, for one, is not taken from a preset).
  const Integer Expected[5] = {200, 200, 1, 1007, 127};
  for (Integer i = 4; i < 9; ++i) EXPECT_EQ(Delay->FControllers[i].Value, Expected[i - 4]) << i;
  EXPECT_EQ(Delay->FControllers[0].Value, 127);

  QTest::mouseClick(PanelOfID(M), Qt::LeftButton, {}, QPoint(20, 4));
  ASSERT_EQ(CardWindow(), W);
  W->cmbxPresets->setEditText("Short");
  ASSERT_EQ(Multi->FControllers.size(), 59u);
  EXPECT_EQ(Multi->FControllers[0].Value, 3);
  EXPECT_EQ(Multi->FControllers[4].Value, 7);
  EXPECT_EQ(Multi->FControllers[5].Value, 8);
  EXPECT_EQ(Multi->FControllers[6].Value, 0) << "Length Unit lies past the file";
  EXPECT_EQ(Multi->FControllers[7].Value, 512) << "untouched";
}

TEST_F(EffectRackTest, TheInsertMenuAddsEveryModulationAndPitchCard) {
  ExpectMenuAddsCards({{"miFlanger", "Flanger"},     {"miFlanger2", "Flanger2"},     {"miFlanger3", "Flanger3"},
                       {"miChorus", "Chorus"},       {"miChorus2", "Chorus2"},       {"miChorus3", "Chorus3"},
                       {"miPhaser", "Phaser"},       {"miAmpMod", "AmpMod"},         {"miPanMod", "PanMod"},
                       {"miSurround", "Surround"},   {"miPitchShift", "PitchShift"}, {"miPitchShift2", "PitchShift2"}});
}

// The 22-row Chorus and the 7-row PitchShift2 swap presets: each takes
// the rows it has, each value held in its row's range.
TEST_F(EffectRackTest, ModulationPresetsOfOtherParameterCountsLoadOnlyWhatFits) {
  const Integer Ch = AddCardAt("KQCHORUS1LIB.DLL", 30, 30);
  const Integer Ps = AddCardAt("KQPITCHSHIFT2LIB.DLL", 30, 160);
  TToneCell* Chorus = CardByID(Ch);
  TToneCell* Pitch = CardByID(Ps);
  ASSERT_TRUE(Chorus && Pitch);
  WritePresets(*Pitch, "Wide", 22, 10);
  WritePresets(*Chorus, "Narrow", 6, 20);

  TAForm_ToneCell* W = OpenOn(Ps);
  ASSERT_NE(W, nullptr);
  W->cmbxPresets->setEditText("Wide");
  ASSERT_EQ(Pitch->FControllers.size(), 7u);
  EXPECT_EQ(Pitch->FControllers[4].Value, 14);
  EXPECT_EQ(Pitch->FControllers[5].Value, 15);
  EXPECT_EQ(Pitch->FControllers[6].Value, 16);

  QTest::mouseClick(PanelOfID(Ch), Qt::LeftButton, {}, QPoint(20, 4));
  ASSERT_EQ(CardWindow(), W);
  W->cmbxPresets->setEditText("Narrow");
  ASSERT_EQ(Chorus->FControllers.size(), 22u);
  EXPECT_EQ(Chorus->FControllers[4].Value, 24);
  EXPECT_EQ(Chorus->FControllers[5].Value, 25);
  EXPECT_EQ(Chorus->FControllers[6].Value, 0) << "Unit lies past the file";
  EXPECT_EQ(Chorus->FControllers[7].Value, 90) << "untouched";
  EXPECT_EQ(Chorus->FControllers[18].Value, -321) << "untouched";
}

// The same for an equaliser and a filter card: the values that reach them
// are in range and applied, so a Q at the end of its range does not leave
// the equaliser without width.
TEST_F(EffectRackTest, FilterCardsTakePresetsOfOtherParameterCounts) {
  const Integer E = AddCardAt("KQ3BANDEQ1LIB.DLL", 30, 30);
  const Integer R = AddCardAt("KQRKFILTER1LIB.DLL", 30, 160);
  auto* Eq = dynamic_cast<FXEqualizer1::TToneCellEffect*>(CardByID(E));
  auto* Rk = dynamic_cast<FXRKFilter1::TToneCellEffect*>(CardByID(R));
  ASSERT_TRUE(Eq && Rk);
  WritePresets(*Eq, "Long", 59, 1000);
  WritePresets(*Rk, "Short", 6, 3);

  TAForm_ToneCell* W = OpenOn(E);
  ASSERT_NE(W, nullptr);
  W->cmbxPresets->setEditText("Long");
  const Integer Expected[7] = {200, 200, 1006, 1007, 1008, 1009, 1000};
  for (Integer i = 4; i < 11; ++i) EXPECT_EQ(Eq->FControllers[i].Value, Expected[i - 4]) << i;
  EXPECT_FLOAT_EQ(Eq->FEqL.FFrequency, 1009.0f);
  EXPECT_FLOAT_EQ(Eq->FEqR.FWidth, 0.01f);
  EXPECT_FLOAT_EQ(Eq->FWetLevel, 2.0f);

  QTest::mouseClick(PanelOfID(R), Qt::LeftButton, {}, QPoint(20, 4));
  ASSERT_EQ(CardWindow(), W);
  W->cmbxPresets->setEditText("Short");
  EXPECT_EQ(Rk->FControllers[4].Value, 7);
  EXPECT_FLOAT_EQ(Rk->FDryLevel, 0.07f);
  EXPECT_EQ(Rk->FControllers[6].Value, 4096) << "Cutoff lies past the file";
  EXPECT_FLOAT_EQ(Rk->FCutoffScale, 16.0f);
  EXPECT_NO_FATAL_FAILURE(Render(20));
}

// Texts of the rack's windows fit their widgets at the font in use: the card
// window's tool row, rows and caption, the panels' painted titles, the CPU
// usage window's columns.
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

#include "foundation/ui/tests/textfitcheck.h"
#include "rack/ui/cpuusage.h"
#include "rack/ui/tests/rackui_testsupport.h"

namespace {

using namespace rackui;

class TextFitTest : public RackUiTest {
 protected:
  TAForm_ToneCell* OpenOn(Integer ID) {
    if (!fWindow) fWindow = OpenRackWindow();
    QTest::mouseDClick(PanelOfID(ID), Qt::LeftButton, {}, QPoint(20, 4));
    TAForm_ToneCell* W = CardWindow();
    EXPECT_TRUE(W && W->isVisible());
    return W;
  }
  TAForm_Synth* fWindow = nullptr;
};

// A card with a long label, a long parameter name and a long preset name:
// each is shown whole, and the rows are as tall as their letters.
TEST_F(TextFitTest, CardWindowShowsLabelPresetAndRowNamesWhole) {
  const Integer A = AddCardAt(racktest::kConfigCardName, 30, 30);
  TToneCell* C = Card<TToneCell>(*fRack, A);
  C->FLabel = "MonoSynth Lead Voice";
  C->FControllers[1].Name.Assign("Filter Envelope Release Time (ms)");
  TAForm_ToneCell* W = OpenOn(A);
  W->Presets()->AddPreset("Yamaha Grand Piano", std::vector<Integer>(C->FControllers.size(), 0));
  W->FillPresetBox();
  W->cmbxPresets->setEditText("Yamaha Grand Piano");
  QApplication::processEvents();
  textfit::KeepPicture(W, VORNA_BUILD_DIR, "textfit_cardwindow.png");
  EXPECT_EQ(W->edtToneCellLabel->text(), "MonoSynth Lead Voice");
  const std::vector<std::string> Clipped = textfit::ClippedTexts(W);
  EXPECT_TRUE(Clipped.empty()) << textfit::Joined(Clipped);
  // The rows do not overlap: each starts below the one before it.
  const auto& Rows = W->Rows();
  ASSERT_GE(Rows.size(), 2u);
  EXPECT_GE(Rows[1].NameLabel->y(), Rows[0].NameLabel->y() + Rows[0].NameLabel->height());
  // A window narrowed by the user keeps the tool row whole.
  W->resize(200, W->height());
  QApplication::processEvents();
  EXPECT_TRUE(textfit::ClippedTexts(W).empty()) << textfit::Joined(textfit::ClippedTexts(W));
}

// Panels paint their title into a rectangle of their own: it holds the
// label at the panel's font and leaves the LED beside it.
TEST_F(TextFitTest, PanelTitlesHoldTheirLabels) {
  const Integer A = AddCardAt(racktest::kConfigCardName, 30, 30);
  const Integer B = AddCardAt("KQREVERB1LIB.DLL", 30, 200);
  for (Integer ID : {A, B}) ASSERT_NE(Card<TToneCell>(*fRack, ID), nullptr) << ID;
  Card<TToneCell>(*fRack, A)->FLabel = "MonoSynth";
  Card<TToneCell>(*fRack, B)->FLabel = "Yamaha Grand Piano Reverb";
  OpenRackWindow();
  QFont Bold;
  Bold.setPointSize(7);
  Bold.setBold(true);
  const QFontMetrics BM(Bold);
  const int Led = LoadLedBitmap(0).width();
  for (Integer ID : {A, B}) {
    TToneCellPanel* P = PanelOfID(ID);
    ASSERT_NE(P, nullptr);
    P->Refresh();
    const QString Label = QString::fromStdString(Card<TToneCell>(*fRack, ID)->FLabel);
    // The text starts at x 2; the LED sits one pixel in from the right.
    EXPECT_LE(2 + BM.horizontalAdvance(Label), P->width() - Led - 1) << Label.toStdString();
    EXPECT_GE(P->height(), BM.height() + 5);
  }
  const std::vector<std::string> Clipped = textfit::ClippedTexts(RackWindowsOf(fRack.get())->RackWindow());
  EXPECT_TRUE(Clipped.empty()) << textfit::Joined(Clipped);
}

TEST_F(TextFitTest, CpuUsageColumnsHoldTheirHeaders) {
  TAForm_CPUUsage W(fRack.get());
  W.Setup();
  W.show();
  QApplication::processEvents();
  const std::vector<std::string> Clipped = textfit::ClippedTexts(&W);
  EXPECT_TRUE(Clipped.empty()) << textfit::Joined(Clipped);
}

}  // namespace

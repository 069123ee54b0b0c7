// The filter designer as a user works it: opened from the card's menu
// command, poles and zeros placed by clicks on the z-plane, the card's
// sound left as it came in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <complex>
#include <memory>

#include "effects/effectcards.h"
#include "effects/ui/filterdesigner.h"
#include "effects/tests/fxharness.h"
#include "foundation/ui/tests/controls_testapp.h"

namespace {

class FilterDesignerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ControlsTestApp();
    InstallFilterDesignerWindow();
    fHarness = std::make_unique<TFXHarness>("NewCardForFilterDesign");
    fCard = dynamic_cast<FXFilterDesign1::TFXFilterDesign*>(fHarness->Card.get());
    ASSERT_NE(fCard, nullptr);
  }
  void TearDown() override {
    fHarness.reset();
    QApplication::processEvents();
  }
  // The card menu's command, as the rack's card menu sends it.
  TAForm_FilterDesigner* Open() {
    EXPECT_EQ(fCard->HandleMessage(kCardMsgMenuCommand2, 0, 0, 0, 0), 1);
    auto* F = dynamic_cast<TAForm_FilterDesigner*>(fCard->FDesignerForm);
    EXPECT_NE(F, nullptr);
    if (F) EXPECT_TRUE(QTest::qWaitForWindowExposed(F));
    return F;
  }
  // A click on the paint box at the pixel of z.
  void ClickAt(TAForm_FilterDesigner* F, std::complex<double> Z) {
    auto* Box = F->findChild<QWidget*>("pbFilterDesign");
    ASSERT_NE(Box, nullptr);
    Integer X = 0, Y = 0;
    fCard->FDesign.ZToScreen(Single(Z.real()), Single(Z.imag()), X, Y);
    QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(X, Y));
  }
  void Click(TAForm_FilterDesigner* F, const char* Button) {
    auto* B = F->findChild<QToolButton*>(Button);
    ASSERT_NE(B, nullptr);
    QTest::mouseClick(B, Qt::LeftButton);
  }
  std::unique_ptr<TFXHarness> fHarness;
  FXFilterDesign1::TFXFilterDesign* fCard = nullptr;
};

}  // namespace

TEST_F(FilterDesignerTest, PlacingPolesAndZerosLeavesTheSoundAsItCame) {
  TAForm_FilterDesigner* F = Open();
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->windowTitle(), "Filter Designer");
  EXPECT_TRUE(fCard->FDesignerOpen);
  // Before any point the card passes its input.
  EXPECT_NEAR(SineGain(*fHarness, 1000), 1.0, 1e-3);

  Click(F, "btnZeros");
  EXPECT_TRUE(F->findChild<QToolButton*>("btnZeros")->isChecked());
  EXPECT_FALSE(F->findChild<QToolButton*>("btnPoles")->isChecked());
  ClickAt(F, {-1, 0});
  Click(F, "btnPoles");
  ClickAt(F, {0.55, 0.55});
  ASSERT_EQ(fCard->FDesign.FZeros.size(), 1u);
  ASSERT_EQ(fCard->FDesign.FPoles.size(), 1u);
  // A pixel's worth of the unit circle's radius.
  const Single Pixel = 1.0f / static_cast<Single>(fCard->FDesign.FRadius);
  EXPECT_NEAR(fCard->FDesign.FZeros[0].Re, -1.0f, Pixel);
  EXPECT_EQ(fCard->FDesign.FZeros[0].Im, 0.0f);
  EXPECT_NEAR(fCard->FDesign.FPoles[0].Im, 0.55f, Pixel);

  // The design is a drawing: the card still passes its input.
  for (const double Hz : {200.0, 3000.0, 12000.0}) EXPECT_NEAR(SineGain(*fHarness, Hz), 1.0, 1e-3) << Hz << " Hz";
}

TEST_F(FilterDesignerTest, DeleteModeAndNewLeaveThePointsAndTheStatusShowsZ) {
  TAForm_FilterDesigner* F = Open();
  ASSERT_NE(F, nullptr);
  ClickAt(F, {0.5, 0});
  Click(F, "btnDelete");
  EXPECT_EQ(F->Mode, 2);
  ClickAt(F, {0.5, 0});
  EXPECT_EQ(fCard->FDesign.FPoles.size(), 1u) << "a click in delete mode changes nothing";
  QAction* New1 = F->findChild<QAction*>("New1");
  ASSERT_NE(New1, nullptr);
  New1->trigger();
  EXPECT_EQ(fCard->FDesign.FPoles.size(), 1u) << "\"New\" leaves the points";

  auto* Box = F->findChild<QWidget*>("pbFilterDesign");
  Integer X = 0, Y = 0;
  fCard->FDesign.ZToScreen(0.25f, -0.5f, X, Y);
  QTest::mouseMove(Box, QPoint(X, Y));
  QApplication::processEvents();
  EXPECT_EQ(F->findChild<QLabel*>("pnlStatus")->text(), "0.25,-0.50");
}

TEST_F(FilterDesignerTest, TheUnitCircleFollowsThePanelSize) {
  TAForm_FilterDesigner* F = Open();
  ASSERT_NE(F, nullptr);
  auto* Box = F->findChild<QWidget*>("pbFilterDesign");
  Box->setFixedSize(300, 100);
  QApplication::processEvents();
  EXPECT_EQ(fCard->FDesign.FRadius, 40);
  EXPECT_EQ(fCard->FDesign.FCenterX, 150);
  EXPECT_EQ(fCard->FDesign.FCenterY, 50);
}

// Closing frees only the window; the next command opens a new one on the
// same points, and freeing the card frees an open window first.
TEST_F(FilterDesignerTest, CloseAndReopenKeepTheDesign) {
  QPointer<TAForm_FilterDesigner> F = Open();
  ASSERT_TRUE(F);
  ClickAt(F, {0.3, 0.3});
  F->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(F);
  EXPECT_FALSE(fCard->FDesignerOpen);
  QPointer<TAForm_FilterDesigner> G = Open();
  ASSERT_TRUE(G);
  EXPECT_EQ(fCard->FDesign.FPoles.size(), 1u);
  // A second command shows the same window.
  fCard->HandleMessage(kCardMsgMenuCommand2, 0, 0, 0, 0);
  EXPECT_EQ(fCard->FDesignerForm, static_cast<FXFilterDesign1::TFilterDesignerWindow*>(G.data()));
  fHarness.reset();
  EXPECT_FALSE(G);
}

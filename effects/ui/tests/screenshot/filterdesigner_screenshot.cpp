// Opens the filter designer of a "FilterDesign" card on a real display,
// places poles and zeros with clicks and saves the window as a picture (the
// argument). Prints the window coordinates of the unit circle's left and
// right crossings of the horizontal axis.
#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <memory>

#include "effects/effectcards.h"
#include "effects/ui/filterdesigner.h"

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  if (argc < 2) return 2;
  InstallFilterDesignerWindow();
  const TEffectCardInfo* I = FindEffectCardByFactory("NewCardForFilterDesign");
  if (!I || !I->Factory) return 3;
  std::unique_ptr<TToneCell> Card(CardOf(I->Factory()));
  auto* FD = dynamic_cast<FXFilterDesign1::TFXFilterDesign*>(Card.get());
  if (!FD) return 4;
  FD->SetSampleRate(44100, 1);
  FD->SetupParameters();
  FD->HandleMessage(kCardMsgMenuCommand2, 0, 0, 0, 0);
  auto* F = dynamic_cast<TAForm_FilterDesigner*>(FD->FDesignerForm);
  if (!F || !QTest::qWaitForWindowExposed(F)) return 5;
  QWidget* Box = F->findChild<QWidget*>("pbFilterDesign");
  const auto Click = [&](Single Re, Single Im) {
    Integer X = 0, Y = 0;
    FD->FDesign.ZToScreen(Re, Im, X, Y);
    QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(X, Y));
  };
  QTest::mouseClick(F->findChild<QToolButton*>("btnZeros"), Qt::LeftButton);
  Click(-1, 0);
  Click(0.7f, 0.7f);
  Click(0.7f, -0.7f);
  QTest::mouseClick(F->findChild<QToolButton*>("btnPoles"), Qt::LeftButton);
  Click(0.5f, 0.6f);
  Click(0.5f, -0.6f);
  Click(0.2f, 0);
  QTest::qWait(200);
  const QPoint L = Box->mapTo(F, QPoint(FD->FDesign.FCenterX - FD->FDesign.FRadius, FD->FDesign.FCenterY));
  const QPoint R = Box->mapTo(F, QPoint(FD->FDesign.FCenterX + FD->FDesign.FRadius, FD->FDesign.FCenterY));
  std::printf("%d %d %d\n", L.x(), R.x(), L.y());
  std::fflush(stdout);
  return F->grab().save(argv[1]) ? 0 : 6;
}

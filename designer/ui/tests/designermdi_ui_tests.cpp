// The designer window and the inner design's window in a project window:
// MDI children of it with [WINDOW] MDITCDStructure on, windows of their own
// (at the design's bounds, on top with [TCD] fKeepTCDOnTop) with it off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <cstdlib>
#include <filesystem>

#include "designer/tcdesignhost.h"
#include "designer/tests/cardfixture.h"
#include "designer/ui/designcards.h"
#include "designer/ui/designerwindow.h"
#include "designer/ui/structure/kqstructureeditor.h"
#include "designer/ui/tests/designerfixture.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnsystem.h"
#include "modular/custom/kqcustom.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"
#include "rack/ui/rackwindows.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/project/projectwindow.h"

namespace {

namespace fs = std::filesystem;
using designtest::Messages;

void PumpMdi() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class DesignerMDI : public ::testing::Test {
 protected:
  void SetUp() override {
    designerui::EnsureApp();
    designerui::OpenDesignerTestHome("vorna-designmdi", Home, Vorna);
    Rack.Initialize();
    Win = new TAForm_Main;
    Win->SetProjectObjects(&Song, nullptr, nullptr);
    Win->SetAskOnClose(false);
    Win->InitializeForm();
    Win->resize(1000, 700);
    Win->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Win));
    // The arrangement window opens maximised; the MDI area would maximise
    // every window shown after it.
    for (QMdiSubWindow* Sub : Win->MDIClient()->subWindowList()) Sub->showNormal();
    // The rack's windows live in the project window, as a project sets it up.
    InstallRackWindows(&Rack, &Song, Win);
    ASSERT_TRUE(Rack.AddCard(kDesignCardLibrary, 20, 20, 2, false));
    Card = dynamic_cast<TToneCellDesignHost*>(CardOf(Rack.FindSlotByID(2)->Card));
    ASSERT_NE(Card, nullptr);
  }
  void TearDown() override {
    if (Card) Card->CloseDesignWindows();
    delete Win.data();
    RemoveRackWindows(&Rack);
    PumpMdi();
    VornaApp = nullptr;
    Vorna.reset();
    fs::remove_all(Home);
  }

  TKQList& L() { return *Card->Master().Design; }
  TAForm_MasterStructureDlg* OpenDesigner() {
    Card->ShowDesigner();
    PumpMdi();
    return static_cast<TAForm_MasterStructureDlg*>(Card->Designer);
  }
  static void SetStoredBounds(TKQList& List, QRect R) {
    List.Header.StructureWindowLeft = R.left();
    List.Header.StructureWindowTop = R.top();
    List.Header.StructureWindowWidth = R.width();
    List.Header.StructureWindowHeight = R.height();
    List.Header.StructureWindowState = 0;
  }
  static QRect StoredBounds(const TKQList& List) {
    const TKQDesignHeader& H = List.Header;
    return {H.StructureWindowLeft, H.StructureWindowTop, H.StructureWindowWidth, H.StructureWindowHeight};
  }
  TCustomSignalProcessor* AddCustomProcessor() {
    return static_cast<TCustomSignalProcessor*>(L().AddProcessor(kTypeCustomProcessor, 200, 100, "Custom Processor"));
  }
  // The project window's own children (its arrangement window).
  qsizetype Frames() const { return Win->MDIClient()->subWindowList().size(); }
  bool CentredInArea(QWidget* Sub) const {
    const QPoint D = Sub->geometry().center() - Win->MDIClient()->viewport()->rect().center();
    return std::abs(D.x()) <= 1 && std::abs(D.y()) <= 1;
  }
  // Geometry settles through the event loop (the area's layout, the
  // frame's own); wait for the state rather than for a time.
  ::testing::AssertionResult BecomesCentred(QWidget* Sub) const {
    if (QTest::qWaitFor([&] { return CentredInArea(Sub); })) return ::testing::AssertionSuccess();
    const QRect F = Sub->geometry(), A = Win->MDIClient()->viewport()->rect();
    return ::testing::AssertionFailure() << "frame at " << F.x() << "," << F.y() << " " << F.width() << "x"
                                         << F.height() << " in an area of " << A.width() << "x" << A.height();
  }
  QStringList WindowMenuTitles() {
    Win->BuildWindowMenu();
    QStringList T;
    for (QAction* A : Win->findChild<QMenu*>("pmWindows")->actions()) T << A->text();
    return T;
  }

  designtest::TMessageCapture Capture;
  fs::path Home;
  std::unique_ptr<TVornaApplication> Vorna;
  TSequencer Song;
  TSynth Rack;
  QPointer<TAForm_Main> Win;
  TToneCellDesignHost* Card = nullptr;
};

const QRect kStored(60, 50, 640, 410);

TEST_F(DesignerMDI, TheDesignerIsACentredMDIChildOfTheProjectWindow) {
  Vorna->fKeepTCDOnTop = true;  // counts only for a window of its own
  SetStoredBounds(L(), kStored);
  L().Header.StructureWindowState = 2;  // maximised
  TAForm_MasterStructureDlg* W = OpenDesigner();
  ASSERT_NE(W, nullptr);
  ASSERT_TRUE(W->IsMDIChild());
  auto* Sub = qobject_cast<QMdiSubWindow*>(W->MDISubWindow());
  EXPECT_EQ(Sub->mdiArea(), Win->MDIClient());
  EXPECT_TRUE(Sub->isVisible());
  EXPECT_EQ(Win->ActiveMDIChild(), W);
  EXPECT_EQ(W->Sequencer(), &Song);
  EXPECT_FALSE(W->windowFlags() & Qt::WindowStaysOnTopHint);
  // Its own size in the middle of the area; the design's bounds are not taken.
  EXPECT_EQ(W->size(), QSize(609, 393));
  EXPECT_TRUE(BecomesCentred(Sub));
  EXPECT_NE(Sub->geometry(), kStored);
  EXPECT_FALSE(Sub->isMaximized());
  // The project's Window menu lists it and brings it back.
  const QStringList Titles = WindowMenuTitles();
  ASSERT_TRUE(Titles.contains(W->windowTitle())) << Titles.join(", ").toStdString();
  EXPECT_TRUE(W->windowTitle().startsWith("Tonecell Designer :- "));
  W->hide();
  QMenu* Menu = Win->findChild<QMenu*>("pmWindows");
  Menu->actions().at(Titles.indexOf(W->windowTitle()))->trigger();
  PumpMdi();
  EXPECT_TRUE(Sub->isVisible());
  // Showing it again from the card keeps the one window where it is.
  Sub->move(12, 14);
  EXPECT_EQ(OpenDesigner(), W);
  EXPECT_EQ(Sub->pos(), QPoint(12, 14));
  EXPECT_TRUE(Messages().empty());
}

// The project window's Edit menu reaches the designer as its active MDI child.
TEST_F(DesignerMDI, ProjectEditMenuEditsTheDesignOfTheActiveDesigner) {
  TKQBAse* Sine = L().AddProcessor(92, 200, 100, "Sine");
  ASSERT_NE(Sine, nullptr);
  for (TKQBAse* M : L().Modules) M->SetSelected(M == Sine ? 1 : 0);
  TAForm_MasterStructureDlg* W = OpenDesigner();
  ASSERT_TRUE(W && W->IsMDIChild());
  Win->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Win));
  ASSERT_EQ(Win->ActiveMDIChild(), W);
  const size_t Start = L().Modules.size();
  Win->Action("actCopy")->trigger();
  Win->Action("actPaste")->trigger();
  ASSERT_EQ(L().Modules.size(), Start + 1);
  EXPECT_NE(W->Editor->NodeOf(L().Modules.back()), nullptr);
  Win->Action("actDeleteSelection")->trigger();
  EXPECT_EQ(L().Modules.size(), Start);
}

// Closing the frame frees the window; the design keeps the frame's bounds.
// The project window going first takes its designer with it.
TEST_F(DesignerMDI, ClosingOrLosingTheProjectWindowReleasesTheCard) {
  const qsizetype Own = Frames();
  TAForm_MasterStructureDlg* W = OpenDesigner();
  ASSERT_TRUE(W && W->IsMDIChild());
  EXPECT_EQ(Frames(), Own + 1);
  QMdiSubWindow* Sub = qobject_cast<QMdiSubWindow*>(W->MDISubWindow());
  Sub->setGeometry(30, 20, 500, 360);
  QPointer<QWidget> Guard = W;
  Sub->close();
  PumpMdi();
  EXPECT_TRUE(Guard.isNull());
  EXPECT_FALSE(Card->DesignerOpen);
  EXPECT_EQ(StoredBounds(L()), QRect(30, 20, 500, 360));
  EXPECT_EQ(Frames(), Own);

  Guard = OpenDesigner();
  ASSERT_FALSE(Guard.isNull());
  delete Win.data();
  PumpMdi();
  EXPECT_TRUE(Guard.isNull());
  EXPECT_FALSE(Card->DesignerOpen);
  EXPECT_EQ(Card->Designer, nullptr);
  // With no project window left it opens as a window of its own.
  TAForm_MasterStructureDlg* Alone = OpenDesigner();
  ASSERT_NE(Alone, nullptr);
  EXPECT_FALSE(Alone->IsMDIChild());
  EXPECT_TRUE(Alone->isWindow());
  EXPECT_TRUE(Alone->isVisible());
}

// With the setting off: a window of its own, owned by the project window
// but not in its MDI list, at the design's bounds, on top as the setting says.
TEST_F(DesignerMDI, SettingOffOpensWindowsOfTheirOwnAtTheDesignsBounds) {
  Vorna->MDITCDStructure = false;
  const qsizetype Own = Frames();
  for (bool OnTop : {false, true}) {
    SCOPED_TRACE(OnTop ? "kept on top" : "normal");
    Vorna->fKeepTCDOnTop = OnTop;
    SetStoredBounds(L(), kStored);
    TAForm_MasterStructureDlg* W = OpenDesigner();
    ASSERT_NE(W, nullptr);
    EXPECT_FALSE(W->IsMDIChild());
    EXPECT_TRUE(W->isWindow());
    EXPECT_TRUE(W->isVisible());
    EXPECT_EQ(W->OwnerForm(), Win.data());
    EXPECT_EQ(W->Sequencer(), &Song);
    EXPECT_EQ(bool(W->windowFlags() & Qt::WindowStaysOnTopHint), OnTop);
    EXPECT_EQ(W->pos(), kStored.topLeft());
    EXPECT_EQ(W->size(), kStored.size());
    EXPECT_EQ(Frames(), Own);
    EXPECT_FALSE(WindowMenuTitles().contains(W->windowTitle()));
    // Moved and sized, then closed: the design keeps where it was.
    W->move(90, 70);
    W->resize(560, 380);
    PumpMdi();
    const QRect Now(W->pos(), W->size());
    W->close();
    PumpMdi();
    EXPECT_FALSE(Card->DesignerOpen);
    EXPECT_EQ(StoredBounds(L()).size(), Now.size());
    EXPECT_EQ(StoredBounds(L()).topLeft(), Now.topLeft());
  }
}

TEST_F(DesignerMDI, TheInnerDesignsWindowFollowsTheSameSetting) {
  for (bool MDI : {true, false}) {
    SCOPED_TRACE(MDI ? "MDI child" : "window of its own");
    Vorna->MDITCDStructure = MDI;
    Vorna->fKeepTCDOnTop = true;
    TCustomSignalProcessor* P = AddCustomProcessor();
    ASSERT_NE(P, nullptr);
    SetStoredBounds(*P->InnerList, kStored);
    P->RunCommand(kCustomCommandStructure);
    PumpMdi();
    TAForm_KQStructureDlg* S = FindStructureWindow(*P);
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(S->IsMDIChild(), MDI);
    EXPECT_EQ(S->OwnerForm(), Win.data());
    EXPECT_EQ(S->Sequencer(), &Song);
    EXPECT_TRUE(S->isVisible());
    EXPECT_EQ(bool(S->windowFlags() & Qt::WindowStaysOnTopHint), !MDI);
    if (MDI) {
      EXPECT_EQ(S->size(), QSize(500, 350));
      EXPECT_TRUE(BecomesCentred(S->MDISubWindow()));
      EXPECT_TRUE(WindowMenuTitles().contains(S->windowTitle()));
      EXPECT_EQ(Win->ActiveMDIChild(), S);
    } else {
      EXPECT_EQ(S->pos(), kStored.topLeft());
      EXPECT_EQ(S->size(), kStored.size());
    }
    QWidget* Frame = MDI ? S->MDISubWindow() : static_cast<QWidget*>(S);
    Frame->move(40, 30);
    Frame->resize(520, 340);
    PumpMdi();
    const QSize Size = Frame->size();
    S->close();
    PumpMdi();
    EXPECT_EQ(FindStructureWindow(*P), nullptr);
    EXPECT_FALSE(P->StructureWindowOpen);
    EXPECT_EQ(StoredBounds(*P->InnerList), QRect(QPoint(40, 30), Size));
  }
}

}  // namespace

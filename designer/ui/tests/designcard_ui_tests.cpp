// The design card reached as the user reaches it: the rack window's
// "Designer" item and its Insert > TCD menu, with the program's own card
// registration. A picture of the rack holding both cards is kept in the
// build folder (designcard-rack.png).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QTest>

#include <filesystem>

#include "designer/tests/cardfixture.h"
#include "designer/ui/designcards.h"
#include "foundation/app/searchpaths.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnsystem.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"
#include "rack/ui/rackwindow.h"
#include "rack/ui/rackwindows.h"
#include "rack/ui/tonecellpanel.h"

using namespace designtest;
namespace fs = std::filesystem;

namespace {

QApplication* App() {
  if (auto* A = qobject_cast<QApplication*>(QCoreApplication::instance())) return A;
  static int Argc = 1;
  static char Name[] = "designer_ui_tests";
  static char* Argv[] = {Name, nullptr};
  return new QApplication(Argc, Argv);
}

class DesignCardWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    Home = fs::temp_directory_path() / ("vorna-designui-" + std::to_string(::getpid()));
    fs::remove_all(Home);
    fs::create_directories(Home / "Designs");
    ::setenv("VORNA_HOME", Home.c_str(), 1);
    InitializeBaseFolders();
    RegisterDesignCards();
    VornaApp = &Vorna;
    Vorna.Paths->ClearAll();
    Vorna.Paths->AddPath(pkTCDInstr, (Home / "Designs").string());
    Vorna.Paths->SaveToConfig();
    Rack.Initialize();
    Frame.setCentralWidget(new QMdiArea);
    Frame.resize(820, 560);
    Frame.show();
    W = ShowRackWindowFor(&Rack, nullptr, &Frame);
    ASSERT_NE(W, nullptr);
    W->MDISubWindow()->resize(780, 520);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame));
  }
  void TearDown() override {
    RemoveRackWindows(&Rack);
    VornaApp = nullptr;
    fs::remove_all(Home);
  }

  TToneCellDesignHost* LastCard() {
    TToneCellSlot* S = Rack.SlotAt(Rack.CardCount() - 1);
    return dynamic_cast<TToneCellDesignHost*>(CardOf(S->Card));
  }
  TToneCellPanel* PanelOfLast() { return static_cast<TToneCellPanel*>(Rack.SlotAt(Rack.CardCount() - 1)->Panel); }

  // Opens the rack's menu at a place on the rack, as a right click does.
  void OpenMenuAt(QPoint P) {
    QTest::mouseClick(W->pbSynth, Qt::RightButton, {}, P);
    ASSERT_TRUE(W->pmSynths->isVisible());
  }
  static void Click(QMenu* Menu, QAction* A) {
    ASSERT_NE(A, nullptr);
    // The click lands on the item once the menu is shown and laid out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Menu->isVisible() && !Menu->actionGeometry(A).isEmpty(); }));
    QTest::mouseClick(Menu, Qt::LeftButton, {}, Menu->actionGeometry(A).center());
  }

  QApplication* Qt = App();
  TMessageCapture Capture;
  fs::path Home;
  TVornaApplication Vorna;
  TSynth Rack;
  TVornaForm Frame;
  TAForm_Synth* W = nullptr;
};

TEST_F(DesignCardWindow, DesignerItemAndInsertTcdPutPlayingDesignCardsInTheRack) {
  // The synth design saved as a file in the design folder.
  {
    TSynthCard Model;
    ASSERT_EQ(SaveDesignFile(*Model.M().Design, (Home / "Designs" / "Bell Pad.tcd").string(), nullptr,
                             kDesignFile),
              1);
  }
  const Integer Before = Rack.CardCount();

  // "Designer": an empty design card, an instrument with the card's four
  // parameters, where the menu opened.
  OpenMenuAt(QPoint(40, 60));
  Click(W->pmSynths, W->pmSynths->findChild<QAction*>("miDesigner"));
  ASSERT_EQ(Rack.CardCount(), Before + 1);
  TToneCellDesignHost* Empty = LastCard();
  ASSERT_NE(Empty, nullptr);
  EXPECT_EQ(Empty->FParamCount, 4);
  EXPECT_EQ(Empty->FLabel, "TCDesign");
  ASSERT_NE(PanelOfLast(), nullptr);
  EXPECT_TRUE(PanelOfLast()->isVisible());

  // Insert > TCD: the file's design, named after it, its controls as
  // parameters, its output channel as a port.
  OpenMenuAt(QPoint(260, 60));
  QMenu* TCD = W->pmSynths->findChild<QMenu*>("miTCDInstr");
  ASSERT_NE(TCD, nullptr);
  // The folder's submenu lists the file by its name.
  QAction* Pad = nullptr;
  for (QAction* A : TCD->findChildren<QAction*>())
    if (A->text() == "Bell Pad") Pad = A;
  ASSERT_NE(Pad, nullptr);
  W->InsertFromPath(Pad);
  ASSERT_EQ(Rack.CardCount(), Before + 2);
  TToneCellDesignHost* Card = LastCard();
  ASSERT_NE(Card, nullptr);
  EXPECT_EQ(Card->FLabel, "Bell Pad");
  ASSERT_EQ(Card->FParamCount, 6);
  EXPECT_EQ(Card->FControllers[4].Name.Str(), "Sustain");
  EXPECT_EQ(Card->FControllers[5].Name.Str(), "Mute");
  EXPECT_EQ(Card->FOutputs.size(), 1u);
  EXPECT_TRUE(Messages().empty());

  // The inserted card plays a note.
  Card->HandleEvent(MakeNoteEvent(kCardEventNoteOn, 69, 100, 1));
  Single Peak = 0;
  for (int b = 0; b < 50; ++b) {
    Card->FConsumerCount = 1;
    Card->ProcessBlock();
    for (Single V : Card->FOutputs[0].OutputSum->FBlock) Peak = std::max(Peak, std::fabs(V));
  }
  EXPECT_GT(Peak, 0.05f);

  W->SyncPanels();
  QTest::qWait(200);
  const QString Shot = QString::fromStdString((fs::current_path() / "designcard-rack.png").string());
  EXPECT_TRUE(W->MDISubWindow()->grab().save(Shot));
}

// The card's "show designer" command opens the designer window on the
// card's design, once; the panel command still says it is missing.
TEST_F(DesignCardWindow, ShowDesignerOpensTheDesignerWindowOnce) {
  OpenMenuAt(QPoint(40, 60));
  Click(W->pmSynths, W->pmSynths->findChild<QAction*>("miDesigner"));
  TToneCellDesignHost* Card = LastCard();
  ASSERT_NE(Card, nullptr);
  Card->ShowDesigner();
  EXPECT_TRUE(Messages().empty());
  ASSERT_TRUE(Card->DesignerOpen);
  QWidget* Designer = static_cast<QWidget*>(Card->Designer);
  EXPECT_EQ(Designer->objectName(), "TAForm_MasterStructureDlg");
  Card->ShowDesigner();
  EXPECT_EQ(static_cast<QWidget*>(Card->Designer), Designer);
  Card->CloseDesignWindows();
  EXPECT_FALSE(Card->DesignerOpen);
}

}  // namespace

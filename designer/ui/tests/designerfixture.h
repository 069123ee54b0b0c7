// A design card with its designer window open, as the card's "Open
// Tonecell designer" menu entry opens it, and the mouse work of the tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "designer/tests/cardfixture.h"
#include "designer/ui/designcards.h"
#include "designer/ui/designerwindow.h"
#include "designer/ui/structure/kqnodecontrol.h"
#include "designer/ui/structure/kqstructureeditor.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnsystem.h"
#include "rack/cardevents.h"

namespace designerui {

inline QApplication* EnsureApp() {
  if (auto* A = qobject_cast<QApplication*>(QCoreApplication::instance())) return A;
  static int Argc = 1;
  static char Name[] = "designer_ui_tests";
  static char* Argv[] = {Name, nullptr};
  return new QApplication(Argc, Argv);
}

namespace fs = std::filesystem;

// A fresh home folder of the given name and an application object in it,
// with the design cards registered.
inline void OpenDesignerTestHome(const std::string& Name, fs::path& Home, std::unique_ptr<TVornaApplication>& Vorna) {
  Home = fs::temp_directory_path() / (Name + "-" + std::to_string(::getpid()));
  fs::remove_all(Home);
  fs::create_directories(Home);
  ::setenv("VORNA_HOME", Home.c_str(), 1);
  InitializeBaseFolders();
  Vorna = std::make_unique<TVornaApplication>();
  VornaApp = Vorna.get();
  RegisterDesignCards();
}

class DesignerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenDesignerTestHome("vorna-designer", Home, Vorna);
    Card = std::make_unique<designtest::TCard>();
    // The card's menu entry, as the rack window sends it.
    EXPECT_EQ(Card->Card->HandleMessage(kCardMsgMenuCommand1, 0, 0, 0, 0), 1);
    W = static_cast<TAForm_MasterStructureDlg*>(Card->Card->Designer);
    ASSERT_NE(W, nullptr);
    W->resize(700, 480);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(W));
  }
  void TearDown() override {
    Card.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DesignerWindowHooks() = {};
    ResetKQDesignDialogs();
    VornaApp = nullptr;
    Vorna.reset();
    fs::remove_all(Home);
  }

  TKQList& L() { return Card->L(); }
  TKQMaster& M() { return Card->M(); }
  TKQStructureEditor* E() { return W->Editor; }
  TSignalProcessorControl* Node(TKQBAse* Module) { return E()->NodeOf(Module); }

  // The canvas point in the middle of a pin.
  QPoint PinPoint(TKQBAse* Module, Integer Port, bool Input) {
    TSignalProcessorControl* N = Module ? Node(Module) : nullptr;
    if (!N) {
      ADD_FAILURE() << "no node for the module";
      return {};
    }
    for (const TKQPin& P : N->Pins)
      if (P.IsInput == Input && P.PortIndex == Port) return N->pos() + QPoint(P.Rect.left() + 2, P.Rect.top() + 2);
    ADD_FAILURE() << "no such pin";
    return {};
  }
  // A left-button drag from a pin of From to a canvas point, as the user
  // drags a wire (the node holds the mouse while the button is down).
  void DragWire(TKQBAse* From, Integer Port, bool Input, QPoint To) {
    TSignalProcessorControl* N = From ? Node(From) : nullptr;
    if (!N) {
      ADD_FAILURE() << "no node to drag from";
      return;
    }
    const QPoint Start = PinPoint(From, Port, Input) - N->pos();
    QTest::mousePress(N, Qt::LeftButton, {}, Start);
    QTest::mouseMove(N, (Start + To - N->pos()) / 2);
    QTest::mouseMove(N, To - N->pos());
    QTest::mouseRelease(N, Qt::LeftButton, {}, To - N->pos());
  }
  // Right click on the canvas; the context menu is open afterwards.
  QMenu* RightClickCanvas(QPoint P) {
    QTest::mouseClick(E()->Canvas(), Qt::RightButton, {}, P);
    return E()->ContextMenu;
  }
  // Runs Work on the modal dialog the next call opens.
  static void OnModal(std::function<void(QWidget*)> Work) {
    QTimer::singleShot(0, [Work] {
      QWidget* D = QApplication::activeModalWidget();
      ASSERT_NE(D, nullptr);
      Work(D);
    });
  }
  // Renders Blocks blocks; the peak of the left channel.
  Single RenderPeak(Integer Blocks = 40) { return designtest::Peak(Card->Render(Blocks)); }
  void SaveShot(QWidget* Widget, const char* Name) {
    const QString Shot = QString::fromStdString((fs::current_path() / Name).string());
    EXPECT_TRUE(Widget->grab().save(Shot));
  }

  QApplication* Qt = EnsureApp();
  fs::path Home;
  std::unique_ptr<TVornaApplication> Vorna;
  std::unique_ptr<designtest::TCard> Card;
  TAForm_MasterStructureDlg* W = nullptr;
};

}  // namespace designerui

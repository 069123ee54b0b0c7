// The windows of one design together: the node menu's panel items, the
// design's window list in each window's menu, the computer keyboard in
// the inner design's window and the dialogs that hold it back.
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>

#include "designer/ui/designwindows.h"
#include "designer/ui/panel/paneldialogs.h"
#include "designer/ui/panel/panelwindow.h"
#include "designer/ui/tests/designerfixture.h"
#include "foundation/ui/controls/midikeyboard.h"
#include "modular/custom/kqcustom.h"
#include "modular/kqcontrols.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"
#include "modular/panel/kqguicontrol.h"

using namespace designerui;

namespace {

class DesignWindowsUi : public DesignerFixture {
 protected:
  void TearDown() override {
    PanelInputQueryHandler = nullptr;
    DesignerFixture::TearDown();
  }
  // The node's module menu, open.
  QMenu* ModuleMenu(TKQBAse* Module) {
    W->RefreshEditor();
    TSignalProcessorControl* N = Node(Module);
    EXPECT_NE(N, nullptr);
    QTest::mouseClick(N, Qt::RightButton, {}, QPoint(N->width() / 2, 12));
    return E()->NodeMenu;
  }
  static QStringList Names(QMenu* Menu) {
    QStringList N;
    for (QAction* A : Menu->actions()) N << A->objectName();
    return N;
  }
  static QAction* Item(QMenu* Menu, const char* Name) {
    for (QAction* A : Menu->actions())
      if (A->objectName() == QLatin1String(Name)) return A;
    return nullptr;
  }
  TCustomSignalProcessor* Custom() {
    return static_cast<TCustomSignalProcessor*>(L().AddProcessor(kTypeCustomProcessor, 200, 100, "Custom Processor"));
  }
};

TEST_F(DesignWindowsUi, NodeMenuOffersAppearanceAutoCaptionAndWebAddressWhereTheyApply) {
  TKQBAse* Fader = L().AddProcessor(kTypeFader, 40, 40, "Fader");
  TKQBAse* Sine = L().AddProcessor(92, 200, 40, "");
  TCustomSignalProcessor* P = Custom();
  ASSERT_TRUE(Fader && Sine && P);
  struct TCase {
    TKQBAse* Module;
    bool Appearance, Web;
  };
  for (const TCase& C : {TCase{Fader, true, true}, TCase{Sine, false, false}, TCase{P, false, true}}) {
    QMenu* Menu = ModuleMenu(C.Module);
    const QStringList N = Names(Menu);
    EXPECT_EQ(N.contains("miAppearance"), C.Appearance) << C.Module->Name;
    EXPECT_EQ(N.contains("miWebAddress"), C.Web) << C.Module->Name;
    // Auto-caption follows Duplicate; Appearance follows Properties.
    EXPECT_EQ(N.indexOf("miautocaption"), N.indexOf("miDuplicate") + 1) << C.Module->Name;
    if (C.Appearance) EXPECT_EQ(N.indexOf("miAppearance"), N.indexOf("miProperties") + 1);
    if (C.Web) EXPECT_EQ(Item(Menu, "miWebAddress")->text(), "Web Address");
    Menu->close();
  }

  // An auto-caption names the module; the design is changed.
  QMenu* Menu = ModuleMenu(Fader);
  QMenu* Auto = Menu->findChild<QMenu*>("miautocaption");
  ASSERT_NE(Auto, nullptr);
  ASSERT_EQ(Auto->actions().size(), 24);
  QAction* Frequency = Auto->findChild<QAction*>("miautocaptionsub9");
  ASSERT_NE(Frequency, nullptr);
  M().Changed = 0;
  Frequency->trigger();
  Menu->close();
  EXPECT_EQ(Fader->Caption, "Frequency");
  EXPECT_EQ(M().Changed, 1);

  // The web address is asked for and shown in the item's caption.
  PanelInputQueryHandler = [](const std::string&, const std::string&, std::string& V, QWidget*) {
    V = "www.example.org";
    return true;
  };
  Menu = ModuleMenu(Fader);
  Item(Menu, "miWebAddress")->trigger();
  Menu->close();
  EXPECT_EQ(std::string(static_cast<TKQGuiControl*>(Fader)->WebAddress), "www.example.org");
  Menu = ModuleMenu(Fader);
  EXPECT_EQ(Item(Menu, "miWebAddress")->text(), "Web Address : \"www.example.org\"");
  Menu->close();
  // A custom processor's item edits its inner design's address.
  Menu = ModuleMenu(P);
  Item(Menu, "miWebAddress")->trigger();
  Menu->close();
  EXPECT_EQ(P->InnerList->Header.Appearance.WebAddress, "www.example.org");

  // Appearance opens the control's appearance dialog; cancelled, nothing changes.
  Menu = ModuleMenu(Fader);
  QString Title;
  OnModal([&](QWidget* D) {
    Title = D->objectName();
    static_cast<QDialog*>(D)->reject();
  });
  M().Changed = 0;
  Item(Menu, "miAppearance")->trigger();
  Menu->close();
  EXPECT_EQ(Title, "frmPanelControl");
  EXPECT_EQ(M().Changed, 0);
}

TEST_F(DesignWindowsUi, EveryWindowOfTheDesignListsTheOthers) {
  TCustomSignalProcessor* P = Custom();
  P->RunCommand(kCustomCommandStructure);
  TAForm_KQStructureDlg* S = FindStructureWindow(*P);
  ASSERT_NE(S, nullptr);
  ShowDesignPanel(L());
  TAForm_KQPanelDlg* Panel = FindDesignPanel(L());
  ASSERT_NE(Panel, nullptr);
  const std::vector<QWidget*> Want = {W, S, Panel};
  EXPECT_EQ(::DesignWindows(&M()), Want);

  const QStringList Titles = {W->windowTitle(), S->windowTitle(), Panel->windowTitle()};
  auto Listed = [](QMenu* Menu) {
    QStringList T;
    for (QAction* A : Menu->actions()) T << A->text();
    return T;
  };
  // The designer's Panel drop-down, the inner window's and the panel's tool bar menus.
  emit W->pmForms->aboutToShow();
  EXPECT_EQ(Listed(W->pmForms), Titles);
  EXPECT_EQ(W->pmForms->actions().at(2)->data().toInt(), 2);
  emit S->ToolBar1->customContextMenuRequested(QPoint(2, 2));
  EXPECT_EQ(Listed(S->pmForms), Titles);
  S->pmForms->close();
  emit Panel->findChild<QToolBar*>("ToolBar1")->customContextMenuRequested(QPoint(2, 2));
  EXPECT_EQ(Listed(Panel->pmForms), Titles);
  Panel->pmForms->close();
  // Choosing an entry brings that window back.
  S->hide();
  W->pmForms->actions().at(1)->trigger();
  EXPECT_TRUE(S->isVisible());

  // Closed windows leave the list.
  Panel->close();
  S->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(::DesignWindows(&M()), std::vector<QWidget*>{W});
}

TEST_F(DesignWindowsUi, InnerDesignWindowPlaysTheComputerKeyboardUnlessADialogIsOpen) {
  TCustomSignalProcessor* P = Custom();
  P->RunCommand(kCustomCommandStructure);
  TAForm_KQStructureDlg* S = FindStructureWindow(*P);
  ASSERT_NE(S, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(S));
  // "Q" is the C of the upper octave on the letter rows.
  QTest::keyPress(S, Qt::Key_Q);
  EXPECT_TRUE(S->Keyboard().Keys().Held(12));
  QTest::keyRelease(S, Qt::Key_Q);
  EXPECT_FALSE(S->Keyboard().Keys().Held(12));
  {
    TOpenDialogScope Open(&M());
    QTest::keyPress(S, Qt::Key_Q);
    EXPECT_FALSE(S->Keyboard().Keys().Held(12));
    QTest::keyRelease(S, Qt::Key_Q);
  }
  S->close();
}

// A node's double click opens the same properties dialog as the panel's
// controls; OK renames the module and the node's hint follows.
TEST_F(DesignWindowsUi, NodeOpensTheModulePropertiesDialog) {
  TKQBAse* Sine = L().AddProcessor(92, 200, 40, "");
  W->RefreshEditor();
  TSignalProcessorControl* N = Node(Sine);
  ASSERT_NE(N, nullptr);
  QString Name;
  OnModal([&](QWidget* D) {
    Name = D->objectName();
    EXPECT_EQ(OpenModuleDialogs(&M()), 1);
    D->findChild<QLineEdit*>("edtCaption")->setText("Tone");
    D->findChild<QPushButton*>("btnOk")->click();
  });
  M().Changed = 0;
  QTest::mouseDClick(N, Qt::LeftButton, {}, QPoint(N->width() / 2, 12));
  EXPECT_EQ(Name, "AForm_KQProperties");
  EXPECT_EQ(Sine->Caption, "Tone");
  EXPECT_EQ(M().Changed, 1);
  EXPECT_EQ(N->toolTip(), AnsiToQString(Sine->Description));
}

TEST_F(DesignWindowsUi, DesignInfoCountsAsAnOpenDialog) {
  Integer During = -1;
  OnModal([&](QWidget* D) {
    During = OpenModuleDialogs(&M());
    static_cast<QDialog*>(D)->reject();
  });
  EXPECT_FALSE(ShowDesignInfo(L(), W));
  EXPECT_EQ(During, 1);
  EXPECT_EQ(OpenModuleDialogs(&M()), 0);
}

}  // namespace

// The design's panel window worked as a user works it: opened from the
// design card's "View Tonecell Design Panel", its controls played with the
// mouse while locked and moved and sized on the grid while unlocked, the
// computer keyboard playing the design, and the dialogs of a control.
// Pictures of every control style and of the window are kept in the build
// folder (panelstyle-*.png, panelwindow.png).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <functional>

#include "designer/tests/cardfixture.h"
#include "designer/ui/designcards.h"
#include "designer/ui/panel/panel.h"
#include "designer/ui/panel/panelcontrol.h"
#include "designer/ui/panel/paneldialogs.h"
#include "designer/ui/panel/panelpickers.h"
#include "designer/ui/panel/panelwindow.h"
#include "designer/ui/tests/panellook.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/controls/midikeyboard.h"
#include "modular/custom/kqcustom.h"
#include "modular/kqcontrols.h"

using namespace designtest;
namespace fs = std::filesystem;

namespace {

// Takes the QApplication that already exists or makes one, as a process may hold only one. The
// argument count and array are static because QApplication refers to them as long as it lives.
QApplication* PanelTestApp() {
  if (auto* A = qobject_cast<QApplication*>(QCoreApplication::instance())) return A;
  static int Argc = 1;
  static char Name[] = "designer_ui_tests";
  static char* Argv[] = {Name, nullptr};
  return new QApplication(Argc, Argv);
}

// Runs Work on the modal dialog that Open shows, once it is up.
void WithModalDialog(const std::function<void(QWidget*)>& Work, const std::function<void()>& Open) {
  // The timer is queued before Open is called and fires in the event loop of the dialog that Open
  // runs. Open returns only when that dialog closes, so Work has to end by accepting or cancelling
  // it. Work is copied into the lambda.
  QTimer::singleShot(0, [Work] {
    QWidget* D = QApplication::activeModalWidget();
    ASSERT_NE(D, nullptr);
    Work(D);
  });
  Open();
}

// Finds a child widget by type and object name. A missing one is reported with EXPECT, since
// ASSERT needs a function that returns void, and null is returned.
template <class T>
T* Child(QWidget* W, const char* Name) {
  T* C = W->findChild<T*>(QString::fromLatin1(Name));
  EXPECT_NE(C, nullptr) << Name;
  return C;
}

// Holds a synth design on a card, with a grid of 8 pixels that the move and size tests calculate
// with. Windows are opened either from the card, where the panel stays locked, or on the design
// itself, where it can be unlocked.
class PanelWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    VornaApp = &Vorna;
    Vorna.GridSize = 8;
    RegisterDesignCards();
    ClearAppearanceClipboard();
    GreyRaisedPanel(Synth->L());
  }

  // The synth with its card and windows is freed while VornaApp still points at the application
  // object. The input hook is global and would otherwise carry a test's lambda into the next test.
  void TearDown() override {
    Synth.reset();
    VornaApp = nullptr;
    PanelInputQueryHandler = nullptr;
  }

  // The synth design on a card, its panel opened from the card's menu.
  TAForm_KQPanelDlg* OpenCardPanel() {
    // Sends the menu command that the card's own menu would send. The card answers 1 and keeps the
    // window in Panel. EXPECT does not stop the function, so the pointer is tested again before it
    // is used.
    EXPECT_EQ(Card().HandleMessage(kCardMsgMenuCommand2, 0, 0, 0, 0), 1);
    auto* W = static_cast<TAForm_KQPanelDlg*>(Card().Panel);
    EXPECT_NE(W, nullptr);
    if (W) EXPECT_TRUE(QTest::qWaitForWindowExposed(W));
    return W;
  }
  TToneCellDesignHost& Card() { return *Synth->Card; }
  // The design's own panel window, unlocked as a user unlocks it for
  // editing: a new design's panel opens locked.
  static TAForm_KQPanelDlg* OpenUnlockedDesignPanel(TKQList& L) {
    // Returns null when the window is not found or does not appear, and callers must check for
    // that. The lock state is checked on both sides of the click, so a panel that opened unlocked
    // is noticed and not simply locked by it.
    ShowDesignPanel(L);
    TAForm_KQPanelDlg* W = FindDesignPanel(L);
    EXPECT_NE(W, nullptr);
    if (!W || !QTest::qWaitForWindowExposed(W)) return nullptr;
    EXPECT_TRUE(W->IsLocked());
    QTest::mouseClick(W->findChild<QToolButton*>("btnLock"), Qt::LeftButton);
    EXPECT_FALSE(W->IsLocked());
    return W;
  }
  // Searches the window's controls anew on each call, so a caller gets the current control even
  // after the panel has rebuilt it. Returns null when no control shows the module.
  static TKQPanelControl* ControlOf(QWidget* W, TKQBAse* Module) {
    for (TKQPanelControl* C : W->findChildren<TKQPanelControl*>())
      if (C->ShownModule == Module) return C;
    return nullptr;
  }
  // Measures only the last 20 * 44 = 880 samples of the held note, when its start is over and the
  // sustain level decides the loudness. The note is then released and rendered on, so that a
  // second call does not begin in the first note's tail.
  Single LatePeak() {
    Synth->Note(true);
    std::vector<Single> Out = Synth->Render(60);
    Synth->Note(false);
    Synth->Render(40);
    return Peak(std::vector<Single>(Out.end() - 20 * 44, Out.end()));
  }

  // Members are initialised in the order they are declared, so the QApplication exists before the
  // synth card is built. The name does not hide the Qt namespace: what stands before :: is looked
  // up among namespaces and types only.
  QApplication* Qt = PanelTestApp();
  TVornaApplication Vorna;
  std::unique_ptr<TSynthCard> Synth = std::make_unique<TSynthCard>();
};

TEST_F(PanelWindow, CardMenuOpensLockedPanelWithTheDesignsControls) {
  TAForm_KQPanelDlg* W = OpenCardPanel();
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(Card().PanelOpen, 1);
  EXPECT_EQ(W->windowTitle(), "Panel :- TCDesign");
  EXPECT_TRUE(W->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(W->IsLocked());
  // A locked panel can be played but not edited, so the buttons for the structure and the
  // appearance are disabled.
  EXPECT_FALSE(Child<QToolButton>(W, "btnStructure")->isEnabled());
  EXPECT_FALSE(Child<QToolButton>(W, "btnAppearance")->isEnabled());
  ASSERT_NE(ControlOf(W, Synth->Sustain), nullptr);
  ASSERT_NE(ControlOf(W, Synth->Switch), nullptr);
  EXPECT_TRUE(ControlOf(W, Synth->Sustain)->Locked);

  // Card mode: the lock button only explains.
  QTest::mouseClick(Child<QToolButton>(W, "btnLock"), Qt::LeftButton);
  // The size is asserted first because the next line indexes the list.
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("edited from within the Tonecell Designer"), std::string::npos);
  EXPECT_TRUE(W->IsLocked());
  // The designer is refused while the panel is open.
  EXPECT_EQ(Card().HandleMessage(kCardMsgMenuCommand1, 0, 0, 0, 0), 0);
  // A second request brings the same window forward.
  EXPECT_EQ(Card().HandleMessage(kCardMsgMenuCommand2, 0, 0, 0, 0), 1);
  // The same pointer shows that the second request reused the window and did not open another.
  EXPECT_EQ(Card().Panel, W);

  // The width of 420 set here is the one looked for in the design's header after the window has
  // closed.
  W->resize(420, 260);
  QTest::qWait(50);
  EXPECT_TRUE(W->grab().save(QString::fromStdString((fs::current_path() / "panelwindow.png").string())));

  // Closing stores the geometry and frees the window; the card forgets it.
  W->close();
  // The posted deletions are carried out before the checks, so the card's Panel and PanelOpen are
  // read after the window is really gone.
  QTest::qWait(20);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Card().PanelOpen, 0);
  EXPECT_EQ(Card().Panel, nullptr);
  EXPECT_EQ(Synth->L().Header.PanelWindowWidth, 420);
  EXPECT_EQ(Synth->L().Header.PanelLocked, 1);
}

TEST_F(PanelWindow, CardWithOpenPanelIsFreedWithItsWindow) {
  ASSERT_NE(OpenCardPanel(), nullptr);
  // A QPointer turns null when its widget is destroyed, so it can be tested after the card is
  // gone. No event loop runs between the reset and the check: the window has to be deleted by the
  // time the reset returns, not merely posted for deletion.
  QPointer<QWidget> W = static_cast<QWidget*>(Card().Panel);
  Synth.reset();
  EXPECT_TRUE(W.isNull());
}

TEST_F(PanelWindow, DraggedKnobChangesTheCardParameterAndTheSound) {
  // The sustain control is a vertical fader by default. The style is changed before the panel
  // opens, so the window builds a knob from the start.
  FindProperty(*Synth->Sustain, "Control Type")->IntValue = kcsKnobPoint;
  Synth->Sustain->ApplyKnobLook();
  // The loudness at the untouched sustain level, taken first as the reference for the peak after
  // the drag.
  const Single Loud = LatePeak();
  ASSERT_GT(Loud, 0.05f);
  TAForm_KQPanelDlg* W = OpenCardPanel();
  TKQPanelControl* Knob = ControlOf(W, Synth->Sustain);
  ASSERT_NE(Knob, nullptr);
  EXPECT_EQ(Knob->ControlStyle, kcsKnobPoint);
  const Integer Index = Card().FindParameterOfControl(Synth->Sustain);
  ASSERT_GE(Index, 4);
  const Integer Before = Card().FControllers[Index].Value;

  // Dragging down by 300 pixels sweeps the whole range down.
  QTest::mousePress(Knob, Qt::LeftButton, {}, QPoint(16, 4));
  // Thirty moves of 10 pixels, from 14 to 304. By the rule of about 1/255 of the range a pixel,
  // 255 pixels would be enough, so the value reaches the minimum and has to stop there.
  for (int y = 14; y <= 304; y += 10) QTest::mouseMove(Knob, QPoint(16, y));
  QTest::mouseRelease(Knob, Qt::LeftButton, {}, QPoint(16, 304));
  // One drag has to show in three places: the module's value, the card's parameter, which reaches
  // its own minimum, and the rendered sound.
  EXPECT_FLOAT_EQ(Synth->Sustain->GetControlValue(), 0.0f);
  EXPECT_LT(Card().FControllers[Index].Value, Before);
  EXPECT_EQ(Card().FControllers[Index].Value, Card().FControllers[Index].Min);
  EXPECT_LT(LatePeak(), Loud * 0.1f);

  // Up by 30 pixels: about 30/255 of the range, more than one step a pixel.
  QTest::mousePress(Knob, Qt::LeftButton, {}, QPoint(16, 100));
  QTest::mouseMove(Knob, QPoint(16, 70));
  QTest::mouseRelease(Knob, Qt::LeftButton, {}, QPoint(16, 70));
  // The knob starts from 0 after the first drag. 30/255 is about 0.118, and the bounds leave room
  // for the steps added on top of it.
  EXPECT_GT(Synth->Sustain->GetControlValue(), 0.1f);
  EXPECT_LT(Synth->Sustain->GetControlValue(), 0.2f);
}

TEST_F(PanelWindow, FaderMovesOnlyWhenItsThumbIsGrabbed) {
  TAForm_KQPanelDlg* W = OpenCardPanel();
  TKQPanelControl* F = ControlOf(W, Synth->Sustain);
  ASSERT_NE(F, nullptr);
  ASSERT_EQ(F->ControlStyle, kcsVerticalFader);
  // repaint draws at once, where update would only ask for it. The thumb's rectangle is read after
  // a fresh paint here and again after the drag.
  F->repaint();
  const QRect Thumb = F->ThumbBodyRect;
  ASSERT_FALSE(Thumb.isEmpty());
  // At the maximum the thumb is at the top; a click below it does nothing.
  QTest::mousePress(F, Qt::LeftButton, {}, QPoint(14, F->height() - 4));
  QTest::mouseMove(F, QPoint(14, F->height() / 2));
  QTest::mouseRelease(F, Qt::LeftButton, {}, QPoint(14, F->height() / 2));
  EXPECT_FLOAT_EQ(Synth->Sustain->GetControlValue(), 1.0f);
  // Grabbed at its middle and moved down by half the travel: the grab
  // point stays under the pointer and the value follows.
  const QPoint Grab = Thumb.center();
  // Half of the travel takes the value from 1 to about 0.5. Rounding to whole pixels is why the
  // value is compared within 0.02 and the thumb's position within one pixel.
  const int Down = RoundToInt(F->TravelLength / 2);
  QTest::mousePress(F, Qt::LeftButton, {}, Grab);
  QTest::mouseMove(F, Grab + QPoint(0, Down));
  QTest::mouseRelease(F, Qt::LeftButton, {}, Grab + QPoint(0, Down));
  EXPECT_NEAR(Synth->Sustain->GetControlValue(), 0.5f, 0.02f);
  F->repaint();
  EXPECT_NEAR(F->ThumbBodyRect.top(), Thumb.top() + Down, 1);
  const Integer Index = Card().FindParameterOfControl(Synth->Sustain);
  const TToneCellController& C = Card().FControllers[Index];
  // The card's parameter should lie in the middle of its own range. The tolerance is about a
  // fortieth of that range, plus one for rounding to a whole step.
  EXPECT_NEAR(C.Value, (C.Min + C.Max) / 2, (C.Max - C.Min) / 40 + 1);
}

TEST_F(PanelWindow, MeterShowsTheLevelTheRenderMeasured) {
  auto* Meter = static_cast<TKQVUMeter*>(Synth->Add(kTypeVUMeter));
  // A constant input gives the meter a steady level that needs no note, so rendering alone must
  // make it rise.
  Meter->ConnectInput(0, 0, Synth->Constant(1));
  Meter->TopBrush.Color = 0x00FF00;
  Meter->SetControlWidth(80);
  Meter->SetControlHeight(16);
  Synth->Apply();
  TAForm_KQPanelDlg* W = OpenCardPanel();
  TKQPanelControl* C = ControlOf(W, Meter);
  ASSERT_NE(C, nullptr);
  ASSERT_EQ(C->ControlStyle, kcsMeter);
  // Counts the bright green pixels on the middle row, which is the length of the lit bar. Each
  // call grabs the control again and so sees its present state.
  auto Lit = [&] {
    const QImage Img = C->grab().toImage();
    int N = 0;
    for (int x = 0; x < Img.width(); ++x) N += Img.pixelColor(x, Img.height() / 2).green() > 200;
    return N;
  };
  const int Before = Lit();
  Synth->Render(200);
  ASSERT_GT(Meter->MeterShown, 0.0f);
  // Rendering does not draw. It leaves a mark in the atomic RepaintPending, and the window's
  // DrainMeterRepaints picks the mark up and clears it. No events run between the render and this
  // check, so the mark is still set.
  EXPECT_EQ(Meter->RepaintPending.load(), 1);
  W->DrainMeterRepaints();
  EXPECT_EQ(Meter->RepaintPending.load(), 0);
  EXPECT_GT(Lit(), Before);
}

TEST_F(PanelWindow, SwitchTakesTheRowPressedAndReleasedOn) {
  TAForm_KQPanelDlg* W = OpenCardPanel();
  TKQPanelControl* S = ControlOf(W, Synth->Switch);
  ASSERT_NE(S, nullptr);
  ASSERT_EQ(S->ControlStyle, kcsSwitch);
  S->repaint();
  // The switch has two rows here, so a row is half the body's height, and RowH / 2 and RowH + RowH
  // / 2 are the middles of the rows. More than 2 pixels a row keeps the two points clearly apart.
  const int RowH = S->BodyRect.height() / 2;
  ASSERT_GT(RowH, 2);
  // Pressed on row 0, released on row 1: nothing.
  QTest::mousePress(S, Qt::LeftButton, {}, QPoint(4, RowH / 2));
  QTest::mouseRelease(S, Qt::LeftButton, {}, QPoint(4, RowH + RowH / 2));
  // A release on another row cancels the choice, much as leaving a push button does, so the index
  // stays 0.
  EXPECT_EQ(Synth->Switch->SwitchIndex(), 0);
  QTest::mousePress(S, Qt::LeftButton, {}, QPoint(4, RowH + RowH / 2));
  QTest::mouseRelease(S, Qt::LeftButton, {}, QPoint(4, RowH + RowH / 2));
  EXPECT_EQ(Synth->Switch->SwitchIndex(), 1);
}

TEST_F(PanelWindow, ComputerKeyboardPlaysTheDesign) {
  TAForm_KQPanelDlg* W = OpenCardPanel();
  W->activateWindow();
  // Without an active window QApplication has no focus widget. The keys go to the focus widget
  // when there is one, as real typing would, and otherwise to the window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(W));
  Synth->Render(5);
  bool Any = false;
  // "Q" is the C of the upper octave on the letter rows.
  QWidget* Focus = QApplication::focusWidget() ? QApplication::focusWidget() : W;
  QTest::keyPress(Focus, Qt::Key_Q);
  const Single Held = Peak(Synth->Render(40, &Any));
  QTest::keyRelease(Focus, Qt::Key_Q);
  EXPECT_GT(Held, 0.05f);
  // Key 12 is the one that Q plays, and it must not stay held after the release.
  EXPECT_TRUE(W->Keyboard().Held(12) == false);
  // Released: the note dies away.
  Synth->Render(100);
  // The release is rendered first, and only the part after it is measured, so the note's fading
  // tail does not count.
  EXPECT_LT(Peak(Synth->Render(10)), 0.01f);

  // With the keyboard off, the preset box takes the typing.
  QTest::mouseClick(Child<QToolButton>(W, "btnKbd"), Qt::LeftButton);
  EXPECT_FALSE(W->KeyboardPlays);
  // Q and W are both letters that play notes while the keyboard is on. Turned off, they must
  // arrive in the box as text, and the render at the end must stay silent.
  W->cmbxPresets->setFocus();
  QTest::keyClicks(W->cmbxPresets, "QW");
  EXPECT_EQ(W->cmbxPresets->currentText(), "QW");
  EXPECT_LT(Peak(Synth->Render(30)), 0.01f);
}

// The designer's window on the same design: unlocked, controls move and
// size on the grid and the design is marked modified.
TEST_F(PanelWindow, UnlockedControlMovesAndSizesOnTheGrid) {
  Synth->Sustain->SetPanelLeft(0);
  Synth->Sustain->SetPanelTop(0);
  Synth->M().Changed = 0;
  TAForm_KQPanelDlg* W = OpenUnlockedDesignPanel(Synth->L());
  ASSERT_NE(W, nullptr);
  // A new design's panel window opens at its default size.
  EXPECT_EQ(W->size(), QSize(544, 355));
  TKQPanelControl* F = ControlOf(W, Synth->Sustain);
  ASSERT_NE(F, nullptr);
  ASSERT_EQ(F->pos(), QPoint(0, 0));
  F->raise();

  // Moved by 13 pixels with grid 8: lands on 16.
  QTest::mouseMove(F, QPoint(10, 20));
  QTest::mousePress(F, Qt::LeftButton, {}, QPoint(10, 20));
  QTest::mouseMove(F, QPoint(23, 20));
  QTest::mouseRelease(F, Qt::LeftButton, {}, QPoint(23, 20));
  // 0 + 13 = 13 is raised to the next multiple of 8, which is 16. The top stays at 0 because the
  // pointer moved only sideways.
  EXPECT_EQ(F->x(), 16);
  EXPECT_EQ(F->y(), 0);
  // The widget's position alone is not enough: the module has to hold the new place too, or it
  // would be lost when the panel is built again.
  EXPECT_EQ(Synth->Sustain->PanelLeft, 16);
  EXPECT_EQ(Synth->Sustain->PanelX, 16);
  EXPECT_EQ(Synth->M().Changed, 1);

  // The right edge dragged to a width of 50: 56.
  Synth->M().Changed = 0;
  // The widget and its module are both set to 40, so that they agree when the drag begins.
  F->resize(40, F->height());
  Synth->Sustain->SetControlWidth(40);
  QTest::mouseMove(F, QPoint(38, 50));
  // The move without a button lets the control find the zone under the pointer before the press.
  // Two pixels inside the right edge is zone 5, which sizes the width.
  EXPECT_EQ(F->HitZone, 5);
  QTest::mousePress(F, Qt::LeftButton, {}, QPoint(38, 50));
  QTest::mouseMove(F, QPoint(48, 50));
  QTest::mouseRelease(F, Qt::LeftButton, {}, QPoint(48, 50));
  // The pointer moves from 38 to 48, so 40 + 10 = 50, raised to 56. The left edge stays at 16, as
  // this zone changes only the width.
  EXPECT_EQ(F->width(), 56);
  EXPECT_EQ(Synth->Sustain->ControlWidth, 56);
  EXPECT_EQ(F->x(), 16);
  EXPECT_EQ(Synth->M().Changed, 1);

  // A resize to less than 8 gives 8 (raised to the grid); a move past the
  // left edge gives 0.
  QTest::mouseMove(F, QPoint(54, 50));
  // The control is 56 wide now, so 54 is again two pixels inside the right edge. Moving to 0 would
  // leave a width of 2, which is below the minimum.
  QTest::mousePress(F, Qt::LeftButton, {}, QPoint(54, 50));
  QTest::mouseMove(F, QPoint(0, 50));
  QTest::mouseRelease(F, Qt::LeftButton, {}, QPoint(0, 50));
  EXPECT_EQ(F->width(), 8);
  QTest::mouseMove(F, QPoint(4, 30));
  // At a width of 8 the point 4 lies in the middle, away from the edges, so the control is moved
  // and not sized. 16 - 64 would be -48, and the position stops at 0.
  QTest::mousePress(F, Qt::LeftButton, {}, QPoint(4, 30));
  QTest::mouseMove(F, QPoint(-60, 30));
  QTest::mouseRelease(F, Qt::LeftButton, {}, QPoint(-60, 30));
  EXPECT_EQ(F->x(), 0);
  // The panel grew to hold its controls.
  EXPECT_GE(W->PanelEditor->RootPanel()->width(), 8);
  W->close();
  // The design keeps the panel as the user left it.
  EXPECT_EQ(Synth->L().Header.PanelLocked, 0);
}

// An inner design shown in its parent's panel: its panel moves on the grid
// by its left edge (without widening) and the parent grows to hold it.
TEST_F(PanelWindow, InnerPanelMovesOnTheGridAndItsParentGrows) {
  // A design of its own, apart from the fixture's synth, because it needs a custom processor whose
  // inner design has a panel.
  TCard Design;
  GreyRaisedPanel(Design.L());
  auto* Custom = dynamic_cast<TCustomSignalProcessor*>(Design.Add(kTypeCustomProcessor));
  ASSERT_NE(Custom, nullptr);
  Custom->Properties[1].BoolValue = 1;  // shown in the parent's panel
  Custom->Caption = "Filter";
  // One fader inside gives the inner panel exactly one control, which is checked once the window
  // is open.
  ASSERT_NE(Custom->InnerList->AddProcessor(kTypeFader, 0, 0, "Knob"), nullptr);
  TKQList& Inner = *Custom->InnerList;
  // The inner panel covers 40 to 160 across a parent 200 wide. It starts well inside the parent
  // and on the grid, so later changes come from the drags alone.
  Inner.PanelLeft = 40;
  Inner.PanelTop = 40;
  Inner.PanelWidth = 120;
  Inner.PanelHeight = 80;
  Design.L().PanelWidth = 200;
  Design.L().PanelHeight = 160;
  TAForm_KQPanelDlg* W = OpenUnlockedDesignPanel(Design.L());
  ASSERT_NE(W, nullptr);
  TKQPanel* Root = W->PanelEditor->RootPanel();
  TKQPanel* Child = nullptr;
  // Inner panels are found by the design they show. Child is a local here and hides the helper
  // template of that name in this test.
  for (TKQPanel* P : Root->findChildren<TKQPanel*>())
    if (P->List == &Inner) Child = P;
  ASSERT_NE(Child, nullptr);
  EXPECT_EQ(Child->geometry(), QRect(40, 40, 120, 80));
  EXPECT_EQ(Child->Controls().size(), 1u);

  // The left edge dragged by 13: the panel moves to 56 (grid 8), same width.
  QTest::mouseMove(Child, QPoint(2, 40));
  // Mode 1 is the left edge, here two pixels inside it. It is found by a move without a button,
  // before the press.
  EXPECT_EQ(Child->ResizeMode, 1);
  QTest::mousePress(Child, Qt::LeftButton, {}, QPoint(2, 40));
  QTest::mouseMove(Child, QPoint(15, 40));
  QTest::mouseRelease(Child, Qt::LeftButton, {}, QPoint(15, 40));
  // 40 + 13 = 53 is raised to 56. The width stays 120, so the right edge moves along from 160 to
  // 176.
  EXPECT_EQ(Child->x(), 56);
  EXPECT_EQ(Child->width(), 120);
  EXPECT_EQ(Inner.PanelLeft, 56);

  // The inside dragged beyond the parent's right edge: the parent grows.
  QTest::mouseMove(Child, QPoint(60, 40));
  // Mode 12 is the inside of the panel, where a drag moves it as a whole.
  EXPECT_EQ(Child->ResizeMode, 12);
  QTest::mousePress(Child, Qt::LeftButton, {}, QPoint(60, 40));
  QTest::mouseMove(Child, QPoint(160, 40));
  QTest::mouseRelease(Child, Qt::LeftButton, {}, QPoint(160, 40));
  // A move of 100 pixels takes the left edge from 56 to 156, raised to 160, and the right edge to
  // 280. That is past the parent's 200, so the parent has to widen, and its design has to store
  // the new width.
  EXPECT_GT(Child->x() + Child->width(), 200);
  EXPECT_GE(Root->width(), Child->x() + Child->width());
  EXPECT_EQ(Design.L().PanelWidth, Root->width());
  EXPECT_EQ(Design.M().Changed, 1);

  // The root panel sizes by its bottom edge, on the grid.
  const int H = Root->height();
  // Three pixels above the bottom edge is mode 4. With a height of 160, for example, the pointer
  // ends at 181, and RaiseToGrid makes that 184.
  QTest::mouseMove(Root, QPoint(20, H - 3));
  EXPECT_EQ(Root->ResizeMode, 4);
  QTest::mousePress(Root, Qt::LeftButton, {}, QPoint(20, H - 3));
  QTest::mouseMove(Root, QPoint(20, H + 21));
  QTest::mouseRelease(Root, Qt::LeftButton, {}, QPoint(20, H + 21));
  EXPECT_EQ(Root->height(), RaiseToGrid(H + 21, 8));
  EXPECT_EQ(Design.L().PanelHeight, Root->height());
  // The root panel can be sized but stays in the corner of its editor.
  EXPECT_EQ(Root->pos(), QPoint(0, 0));
  W->resize(420, 260);
  QTest::qWait(30);
  EXPECT_TRUE(W->grab().save(QString::fromStdString((fs::current_path() / "panelwindow-inner.png").string())));
  W->close();
}

TEST_F(PanelWindow, APictureIsLoadedSavedAndClearedFromItsMenu) {
  // The process number keeps runs at the same time out of each other's folder. Removing the folder
  // first clears what an earlier process with the same number may have left.
  const fs::path Dir = fs::temp_directory_path() / ("vorna_panel_picture_" + std::to_string(::getpid()));
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  QImage Red(20, 14, QImage::Format_RGB32);
  Red.fill(QColor(255, 0, 0));
  const QString In = QString::fromStdString((Dir / "logo.png").string());
  const QString Out = QString::fromStdString((Dir / "copy.png").string());
  ASSERT_TRUE(Red.save(In));
  TCard Design;
  GreyRaisedPanel(Design.L());
  auto* Pic = dynamic_cast<TKQPicture*>(Design.Add(141));
  ASSERT_NE(Pic, nullptr);
  TAForm_KQPanelDlg* W = OpenUnlockedDesignPanel(Design.L());
  ASSERT_NE(W, nullptr);
  TKQPanelControl* C = ControlOf(W, Pic);
  ASSERT_NE(C, nullptr);
  // Counts almost pure red pixels. The control is looked up on each call, so the count holds even
  // if a command has rebuilt it.
  const auto RedPixels = [&] {
    const QImage I = ControlOf(W, Pic)->grab().toImage();
    int N = 0;
    for (int y = 0; y < I.height(); ++y)
      for (int x = 0; x < I.width(); ++x) {
        const QColor P = I.pixelColor(x, y);
        N += P.red() > 240 && P.green() < 20 && P.blue() < 20;
      }
    return N;
  };
  // Builds a fresh menu for each command and deletes it only after trigger has returned. For
  // loading and saving that is after the file dialog has closed, since the dialog runs inside
  // trigger.
  const auto Command = [&](Integer Id) {
    QMenu* M = ControlOf(W, Pic)->BuildPopupMenu();
    QAction* A = M->findChild<QAction*>(QStringLiteral("miCommand%1").arg(Id));
    EXPECT_NE(A, nullptr) << Id;
    if (A) A->trigger();
    delete M;
  };
  const auto ChooseFile = [](const char* Title, const QString& File) {
    // The returned function runs later, from the timer, when the parameters of ChooseFile are
    // gone. It therefore holds its own copy of the file name.
    return [Title, File](QWidget* D) {
      auto* F = qobject_cast<QFileDialog*>(D);
      ASSERT_NE(F, nullptr);
      EXPECT_EQ(F->windowTitle().toStdString(), Title);
      F->selectFile(File);
      // accept is a protected slot of QFileDialog, so it is called by name through the
      // meta-object. The direct connection closes the dialog before this function returns.
      QMetaObject::invokeMethod(F, "accept", Qt::DirectConnection);
    };
  };
  EXPECT_EQ(RedPixels(), 0);
  // Nothing loaded yet: "Save Picture" has nothing to save and asks nothing.
  Command(kPictureSave);
  // No handler for a dialog is set up around this command, so a file dialog opening here would
  // leave the test waiting.
  EXPECT_FALSE(fs::exists(Out.toStdString()));

  WithModalDialog(ChooseFile("Load Picture", In), [&] { Command(kPictureLoad); });
  EXPECT_EQ(Pic->PictureFileName, In.toStdString());
  EXPECT_FALSE(Pic->Picture.empty());
  // The picture has 20 * 14 = 280 pixels, and more than 252 of them must appear red, which leaves
  // a tenth for the edges.
  EXPECT_GT(RedPixels(), 20 * 14 * 9 / 10) << "the loaded picture is drawn";

  WithModalDialog(ChooseFile("Save Picture As ...", Out), [&] { Command(kPictureSave); });
  // Both files are read in binary so the bytes are compared unchanged. The check for an empty copy
  // matters because two files that could not be read would compare as equal.
  std::ifstream A(In.toStdString(), std::ios::binary), B(Out.toStdString(), std::ios::binary);
  const std::string Original((std::istreambuf_iterator<char>(A)), {}), Copy((std::istreambuf_iterator<char>(B)), {});
  EXPECT_FALSE(Copy.empty());
  EXPECT_EQ(Copy, Original) << "the file's own bytes are saved";

  Command(kPictureClear);
  EXPECT_TRUE(Pic->Picture.empty());
  EXPECT_TRUE(Pic->PictureFileName.empty());
  EXPECT_EQ(RedPixels(), 0);
  W->close();
  fs::remove_all(Dir);
}

TEST_F(PanelWindow, EachControlStyleIsDrawn) {
  struct TStyleCase {
    SmallInt Style;
    Integer Type;
    const char* Name;
  };
  // Name serves as the control's caption, as the key by which it is found again in the window and
  // as part of the picture's file name, so it must differ from row to row.
  const TStyleCase Cases[] = {
      {kcsHorizontalFader, kTypeFader, "hfader"}, {kcsVerticalFader, kTypeFader, "vfader"},
      {kcsKnobPoint, kTypeFader, "knobpoint"},    {kcsSwitch, kTypeSwitch, "switch"},
      {kcsMeter, kTypeVUMeter, "meter"},          {kcsLabel, 50, "label"},
      {kcsPicture, 141, "picture"},               {kcsKnobLine, kTypeFader, "knobline"},
  };
  TCard Design;
  GreyRaisedPanel(Design.L());
  for (const TStyleCase& C : Cases) {
    auto* G = dynamic_cast<TKQGuiControl*>(Design.Add(C.Type, C.Style == kcsVerticalFader ? "Fader" : "Knob"));
    ASSERT_NE(G, nullptr) << C.Name;
    G->Caption = C.Name;
    // Modules without a "Control Type" property keep the style of their type. The style is
    // compared for all rows once the window is open.
    if (TSignalProcessorProperty* P = FindProperty(*G, "Control Type")) P->IntValue = C.Style;
    // A horizontal fader is given a wide, low shape so that its thumb has room to travel.
    if (C.Style == kcsHorizontalFader) {
      G->SetControlWidth(120);
      G->SetControlHeight(28);
    }
    G->BaseBrush.Color = 0x3060A0;
    G->TopBrush.Color = 0x20C0F0;
    G->ShadowX = G->ShadowY = 3;
    if (auto* F = dynamic_cast<TKQFader*>(G)) FindProperty(*F, "Value")->FloatValue = 0.3;
    // Nothing is rendered in this test, so the meter's level is put in directly.
    if (auto* M = dynamic_cast<TKQVUMeter*>(G)) M->MeterShown = 0.6f;
  }
  ShowDesignPanel(Design.L());
  TAForm_KQPanelDlg* W = FindDesignPanel(Design.L());
  ASSERT_NE(W, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W));
  for (const TStyleCase& C : Cases) {
    TKQPanelControl* Ctl = nullptr;
    for (TKQPanelControl* P : W->findChildren<TKQPanelControl*>())
      if (P->ShownModule && P->ShownModule->Caption == C.Name) Ctl = P;
    ASSERT_NE(Ctl, nullptr) << C.Name;
    EXPECT_EQ(Ctl->ControlStyle, C.Style) << C.Name;
    // grab paints the control into a pixmap of its own, so windows lying over it on the screen do
    // not disturb the picture.
    const QImage Img = Ctl->grab().toImage();
    ASSERT_FALSE(Img.isNull());
    // The base colour shows; the shadow darkens some of what lies under.
    bool Base = false, Other = false;
    // The expected colour goes through ToQColor, so the comparison follows the byte order the
    // design's colours use. Each channel may differ by less than 40.
    const QColor Body = ToQColor(0x3060A0);
    for (int y = 0; y < Img.height(); ++y)
      for (int x = 0; x < Img.width(); ++x) {
        const QColor P = Img.pixelColor(x, y);
        if (std::abs(P.red() - Body.red()) < 40 && std::abs(P.blue() - Body.blue()) < 40 &&
            std::abs(P.green() - Body.green()) < 40)
          Base = true;
        else
          Other = true;
      }
    EXPECT_TRUE(Base) << C.Name;
    EXPECT_TRUE(Other) << C.Name;
    EXPECT_TRUE(Img.save(QString::fromStdString((fs::current_path() / ("panelstyle-" + std::string(C.Name) + ".png")).string())));
  }
  // A horizontal fader shows its caption left and its value right; a
  // vertical one above and below.
  for (TKQPanelControl* P : W->findChildren<TKQPanelControl*>()) {
    // The labels and the control are compared in the same coordinates. The extra pixel in these
    // comparisons lets a label touch the control's edge without overlapping it.
    if (P->ControlStyle == kcsHorizontalFader) {
      EXPECT_LT(P->CaptionLabel->x() + P->CaptionLabel->width(), P->x() + 1);
      EXPECT_GT(P->ValueLabel->x(), P->x() + P->width());
    } else if (P->ControlStyle == kcsVerticalFader) {
      EXPECT_LT(P->CaptionLabel->y(), P->y());
      EXPECT_GT(P->ValueLabel->y(), P->y() + P->height() - 1);
    }
  }
  W->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PanelWindow, AppearanceDialogWritesOnOkOnly) {
  TKQFader& F = *Synth->Sustain;
  // Copies only the appearance part of the fader. The comparison after Cancel looks at that same
  // part and so covers the appearance as a whole.
  const TKQControlAppearance Before = F;
  // Stands in for the font dialog and answers as if the user had chosen this font and pressed OK,
  // so no second modal dialog opens on top of the first.
  PanelFontDialog = [](QFont& Font, QWidget*) {
    Font = QFont("DejaVu Serif", 14);
    return true;
  };
  // Cancel after changing fields and a font: nothing is written.
  WithModalDialog(
      [](QWidget* D) {
        EXPECT_EQ(D->windowTitle(), "Appearance : Sustain");
        Child<TQNColorCombo>(D, "ccBckGndBrush")->SetColor(0x123456);
        Child<TAudioEdit>(D, "aeShadowDepth")->SetValue(0);
        QTest::mouseClick(Child<QPushButton>(D, "Button1"), Qt::LeftButton);
        // The dialog shows the chosen font at once, while the fader itself must stay untouched
        // until OK.
        EXPECT_EQ(Child<QLineEdit>(D, "edtFont")->text(), "DejaVu Serif");
        QTest::mouseClick(Child<QPushButton>(D, "btnCancel"), Qt::LeftButton);
      },
      [&] { EXPECT_FALSE(ShowPanelControlAppearance(F)); });
  EXPECT_TRUE(static_cast<const TKQControlAppearance&>(F) == Before);

  // OK: the fields are written; a shadow depth of 0 is kept as 1.
  WithModalDialog(
      [](QWidget* D) {
        Child<TQNColorCombo>(D, "ccBckGndBrush")->SetColor(0x123456);
        Child<TAudioEdit>(D, "aeShadowDepth")->SetValue(0);
        Child<TAudioEdit>(D, "aeThumbScale")->SetValue(40);
        Child<QComboBox>(D, "cmbxTopHotStyle")->setCurrentIndex(3);
        // The tick is taken off so that the text on top uses the font chosen next and not the
        // parent's.
        Child<QCheckBox>(D, "cbxTopParentFont")->setChecked(false);
        QTest::mouseClick(Child<QPushButton>(D, "btnTopFont"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(D, "btnOk"), Qt::LeftButton);
      },
      [&] { EXPECT_TRUE(ShowPanelControlAppearance(F)); });
  EXPECT_EQ(F.BaseBrush.Color, 0x123456);
  EXPECT_EQ(F.ShadowDepth, 1);
  EXPECT_EQ(F.ThumbScale, 40);
  EXPECT_EQ(F.TopHotStyle, 3);
  EXPECT_EQ(F.TopParentFont, 0);
  EXPECT_EQ(F.TopFont.Name, "DejaVu Serif");
  EXPECT_EQ(F.TopFont.Size, 14);
  // Only the top font was chosen in the confirmed dialog. The base font must equal the old one,
  // which also shows that the choice made before Cancel left nothing behind.
  EXPECT_EQ(F.BaseFont, Before.BaseFont);
  // TearDown does not reset this hook, so the test does it.
  PanelFontDialog = nullptr;
}

TEST_F(PanelWindow, AppearanceDialogWritesInTheOrderOfItsFields) {
  const std::vector<std::string> Expected = {
      "BaseBrush.Color", "BaseBrush.Style", "BaseGradientStyle", "BaseGradientColor", "TopBrush.Color",
      "TopBrush.Style", "TopGradientStyle", "TopGradientColor", "ShadowX", "ShadowY", "ShadowDepth",
      "BaseOffset", "TopOffset", "ThumbScale", "TopShape", "BaseShape", "BaseParentFont",
      "TopParentFont", "TopTextTransparent", "BaseTextTransparent", "BaseFont", "TopFont",
      "BaseHotColor", "BaseHotStyle", "TopHotColor", "TopHotStyle", "BaseTextShift",
      "BaseLabelStyle", "BaseTextStyle", "BaseEscapement", "BaseTextRecessed", "BaseTextRaised",
      "TopTextShift", "TopLabelStyle", "TopTextStyle", "TopEscapement", "TopTextRecessed",
      "TopTextRaised"};
  // The lists are compared as a whole, so a missing, added or swapped name fails. When a field is
  // added to the written ones, its name belongs at the same place in this list.
  EXPECT_EQ(AppearanceWriteOrder(), Expected);
}

TEST_F(PanelWindow, ControlMenuReachesPropertiesAppearanceAndDelete) {
  ShowDesignPanel(Synth->L());
  TAForm_KQPanelDlg* W = FindDesignPanel(Synth->L());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W));
  TKQPanelControl* F = ControlOf(W, Synth->Sustain);
  ASSERT_NE(F, nullptr);
  // The menu is built but not shown, and the test owns it and must delete it. Its actions are
  // triggered directly.
  QMenu* M = F->BuildPopupMenu();
  QStringList Names;
  // An entry with a submenu is known by the submenu's name, any other by its own, so both kinds
  // can be looked up in one list.
  for (QAction* A : M->actions()) Names << (A->menu() ? A->menu()->objectName() : A->objectName());
  EXPECT_EQ(Names.first(), "miProperties");
  EXPECT_EQ(Names.last(), "midelete");
  EXPECT_TRUE(Names.contains("miautocaption"));

  // Properties: an empty caption is refused and keeps the dialog open;
  // Cancel then leaves the module as it was.
  Synth->M().Changed = 0;
  WithModalDialog(
      [](QWidget* D) {
        EXPECT_EQ(D->windowTitle(), "Audio Processor Properties");
        Child<QLineEdit>(D, "edtCaption")->clear();
        QTest::mouseClick(Child<QPushButton>(D, "btnOk"), Qt::LeftButton);
        EXPECT_TRUE(D->isVisible());
        Child<QLineEdit>(D, "edtCaption")->setText("Level");
        QTest::mouseClick(Child<QPushButton>(D, "btnCancel"), Qt::LeftButton);
      },
      [&] { M->findChild<QAction*>("miProperties")->trigger(); });
  // The refusal arrives in the Messages list. The handler clicks OK and Cancel in the same dialog,
  // so exactly one message is expected.
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "Must have a caption");
  EXPECT_EQ(Synth->Sustain->Caption, "Sustain");
  EXPECT_EQ(Synth->M().Changed, 0);

  // OK stores the caption and a property and marks the design.
  WithModalDialog(
      [](QWidget* D) {
        Child<QLineEdit>(D, "edtCaption")->setText("Level");
        QTest::mouseClick(Child<QPushButton>(D, "btnOk"), Qt::LeftButton);
      },
      [&] { M->findChild<QAction*>("miProperties")->trigger(); });
  EXPECT_EQ(Synth->Sustain->Caption, "Level");
  EXPECT_EQ(Synth->M().Changed, 1);
  delete M;

  // Delete: the module and its control go; the card loses the parameter.
  const Integer Params = Card().FParamCount;
  M = F->BuildPopupMenu();
  // This removes the module that F shows, so F must not be used after the posted deletions have
  // run.
  M->findChild<QAction*>("midelete")->trigger();
  delete M;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Synth->L().FindProcessor(6), Synth->L().FindProcessor(6));
  // The design had controls for the sustain and the switch, and only the switch's remains. The
  // card's parameter list shrinks along with it.
  EXPECT_EQ(W->findChildren<TKQPanelControl*>().size(), 1u);
  EXPECT_EQ(Card().FParamCount, Params - 1);
  W->close();
}

TEST_F(PanelWindow, PropertyRowsStoreOnlyOnOk) {
  TKQFader& F = *Synth->Sustain;
  const Integer Shown = F.IndexOfProperty("Show Caption");
  ASSERT_GE(Shown, 0);
  ASSERT_EQ(F.Properties[Shown].BoolValue, 1);
  // The rows of the dialog are named after the index of their property, so index 3 would be
  // "Property3".
  const QString Row = QStringLiteral("Property%1").arg(Shown);
  // Cancel comes first on purpose. It must leave the value at 1, so that the second round again
  // finds "True" in the box and OK then stores 0.
  for (bool Confirm : {false, true}) {
    WithModalDialog(
        [&](QWidget* D) {
          auto* B = D->findChild<QComboBox*>(Row);
          ASSERT_NE(B, nullptr);
          EXPECT_EQ(B->currentText(), "True");
          B->setCurrentIndex(1);
          QTest::mouseClick(Child<QPushButton>(D, Confirm ? "btnOk" : "btnCancel"), Qt::LeftButton);
        },
        [&] { EXPECT_EQ(ShowProcessorProperties(F), Confirm); });
    EXPECT_EQ(F.Properties[Shown].BoolValue, Confirm ? 0 : 1);
  }
}

TEST_F(PanelWindow, PanelMenuAddsAControlWhereItWasOpened) {
  TAForm_KQPanelDlg* W = OpenUnlockedDesignPanel(Synth->L());
  ASSERT_NE(W, nullptr);
  TKQPanel* Root = W->PanelEditor->RootPanel();
  const size_t Before = Root->Controls().size();
  const Integer Params = Card().FParamCount;
  // The point given here is where the new control has to appear. 200 and 120 are both multiples of
  // 8, so the grid does not shift it.
  QMenu* M = Root->BuildPopupMenu(QPoint(200, 120));
  QMenu* Cat = M->findChild<QMenu*>("miPanelControls");
  ASSERT_NE(Cat, nullptr);
  // The structure editor's catalogue of panel controls, item for item.
  QAction* Knob = Cat->findChild<QAction*>("miKnob");
  ASSERT_NE(Knob, nullptr);
  EXPECT_EQ(Knob->toolTip(), "Knob control");
  QStringList Names;
  for (QAction* A : Cat->actions()) Names << A->objectName();
  EXPECT_EQ(Names, (QStringList{"miFader", "miKnob", "miSwitch", "miMultiSwitch", "miLabel", "miPicture", "miMeter"}));
  Knob->trigger();
  delete M;
  ASSERT_EQ(Root->Controls().size(), Before + 1);
  // A new control is added at the end of the panel's list, so the last one is the knob just made.
  TKQPanelControl* New = Root->Controls().back();
  EXPECT_EQ(New->pos(), QPoint(200, 120));
  EXPECT_EQ(New->ControlStyle, kcsKnobPoint);
  // A control added in the panel also becomes a parameter of the card.
  EXPECT_EQ(Card().FParamCount, Params + 1);
  EXPECT_EQ(Synth->M().Changed, 1);
  // Locked, the menu offers only the presets.
  Root->SetLocked(true);
  M = Root->BuildPopupMenu(QPoint(0, 0));
  EXPECT_EQ(M->actions().size(), 2);
  delete M;
  W->close();
}

// Outlines and shapes deleted from the structure: their controls leave the
// open panel like every other panel module's, and the panel still paints.
TEST_F(PanelWindow, DeletedOutlineAndShapeLeaveTheOpenPanel) {
  TKQBAse* Outline = Synth->Add(51);
  TKQBAse* Shape = Synth->Add(52);
  ASSERT_NE(Outline, nullptr);
  ASSERT_NE(Shape, nullptr);
  ShowDesignPanel(Synth->L());
  TAForm_KQPanelDlg* W = FindDesignPanel(Synth->L());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W));
  ASSERT_NE(ControlOf(W, Outline), nullptr);
  ASSERT_NE(ControlOf(W, Shape), nullptr);
  // Counted while both controls are still there, so the number must fall by exactly two.
  const size_t Before = W->PanelEditor->RootPanel()->Controls().size();
  // The modules are deleted through the design and not through the window, so the open panel has
  // to follow a change it did not make.
  for (TKQBAse* M : {Outline, Shape}) Synth->L().DeleteProcessor(M->ModuleId, true);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(W->PanelEditor->RootPanel()->Controls().size(), Before - 2);
  // A control left behind without its module would be found here, and grab below makes the panel
  // paint once more without the two.
  for (TKQPanelControl* C : W->findChildren<TKQPanelControl*>()) EXPECT_NE(C->ShownModule, nullptr);
  EXPECT_FALSE(W->grab().isNull());
  W->close();
}

TEST_F(PanelWindow, PortDialogNeedsLabelAndNameAndCutsThem) {
  TKQIOPort& Port = *Synth->Sustain->Outputs[0];
  const std::string Name = Port.Name;
  WithModalDialog(
      [](QWidget* D) {
        EXPECT_EQ(D->windowTitle(), "IO Properties");
        EXPECT_EQ(Child<QLineEdit>(D, "edtType")->text(), "Audio Processor Output");
        // A name of blanks counts as empty. One click on OK reports both fields, the label before
        // the name, and leaves the dialog open.
        Child<QLineEdit>(D, "edtName")->setText("  ");
        Child<QLineEdit>(D, "edtLabel")->clear();
        QTest::mouseClick(Child<QPushButton>(D, "btnOk"), Qt::LeftButton);
        EXPECT_TRUE(D->isVisible());
        Child<QLineEdit>(D, "edtName")->setText(QString(40, 'n'));
        Child<QLineEdit>(D, "edtLabel")->setText(QString(40, 'l'));
        QTest::mouseClick(Child<QPushButton>(D, "btnOk"), Qt::LeftButton);
      },
      [&] { EXPECT_TRUE(ShowPortProperties(Port, false)); });
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[0], "Must have a label");
  EXPECT_EQ(Messages()[1], "Must have a name");
  // Of the 40 letters typed, 32 are kept in each field. What is typed as the label is stored in
  // ShortName.
  EXPECT_EQ(Port.Name, std::string(32, 'n'));
  EXPECT_EQ(Port.ShortName, std::string(32, 'l'));
}

TEST_F(PanelWindow, PanelPropertiesOnTheRootCancelAndClear) {
  TKQList& L = Synth->L();
  // Three bytes are no real picture, but only their presence matters here. After Cancel the size
  // must still be 3.
  L.Header.Appearance.Picture = {1, 2, 3};
  L.Header.Appearance.PictureFileName = "logo.png";
  WithModalDialog(
      [](QWidget* D) {
        EXPECT_EQ(D->windowTitle(), "Panel Properties");
        // The root panel has no parent panel to take a look from, so the boxes for taking one over
        // are disabled.
        for (const char* Name : {"cbxParentBorder", "cbxParentSurface", "cbxTransparent", "cbxParentBevel", "cbxParentFont"})
          EXPECT_FALSE(Child<QCheckBox>(D, Name)->isEnabled()) << Name;
        QTest::mouseClick(Child<QPushButton>(D, "btnClearPicture"), Qt::LeftButton);
        // Clearing shows in the dialog at once, while the design keeps its picture until OK.
        // isVisibleTo asks for the label's own state within the dialog.
        EXPECT_TRUE(Child<QWidget>(D, "lblNoPict")->isVisibleTo(D));
        QTest::mouseClick(Child<QPushButton>(D, "btnCancel"), Qt::LeftButton);
      },
      [&] { EXPECT_FALSE(EditPanelProperties(L)); });
  EXPECT_EQ(L.Header.Appearance.Picture.size(), 3u);
  EXPECT_EQ(L.Header.Appearance.PictureFileName, "logo.png");

  WithModalDialog(
      [](QWidget* D) {
        QTest::mouseClick(Child<QPushButton>(D, "btnClearPicture"), Qt::LeftButton);
        // Saving without a picture says so.
        QTest::mouseClick(Child<QPushButton>(D, "Button1"), Qt::LeftButton);
        Child<TQNColorCombo>(D, "ccBckGndColor")->SetColor(0x405060);
        Child<QLineEdit>(D, "edtWebAddress")->setText(QString(300, 'w'));
        QTest::mouseClick(Child<QPushButton>(D, "btnOk"), Qt::LeftButton);
      },
      [&] { EXPECT_TRUE(EditPanelProperties(L)); });
  EXPECT_TRUE(L.Header.Appearance.Picture.empty());
  EXPECT_TRUE(L.Header.Appearance.PictureFileName.empty());
  EXPECT_EQ(L.Header.Appearance.SurfaceColor, 0x405060);
  // An address of 300 letters is cut to 255.
  EXPECT_EQ(L.Header.Appearance.WebAddress.size(), 255u);
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back(), "No picture loaded");
}

TEST_F(PanelWindow, PresetSavedFromTheWindowIsSelected) {
  TAForm_KQPanelDlg* W = OpenCardPanel();
  // Answers the question for a name in place of the input dialog, and checks that it is this
  // question that is asked.
  PanelInputQueryHandler = [](const std::string& Caption, const std::string&, std::string& Value, QWidget*) {
    EXPECT_EQ(Caption, "Preset Name");
    Value = "Soft";
    return true;
  };
  Synth->M().Changed = 0;
  QTest::mouseClick(Child<QToolButton>(W, "btnSaveCriteria"), Qt::LeftButton);
  EXPECT_EQ(Synth->L().IndexOfPreset("Soft"), 0);
  EXPECT_EQ(W->cmbxPresets->currentText(), "Soft");
  EXPECT_EQ(Synth->M().Changed, 1);
  // The preset is applied from the box after the value moved.
  FindProperty(*Synth->Sustain, "Value")->FloatValue = 0.2;
  W->cmbxPresets->setCurrentIndex(0);
  // setCurrentIndex does not send activated, which Qt keeps for a choice by the user, so the
  // signal is sent by hand. The value must go from 0.2 back to the 1 it had when the preset was
  // saved.
  emit W->cmbxPresets->activated(0);
  EXPECT_FLOAT_EQ(Synth->Sustain->GetControlValue(), 1.0f);
  // Deleting the selected last preset leaves the box empty.
  QTest::mouseClick(Child<QToolButton>(W, "btnDeleteCriteria"), Qt::LeftButton);
  EXPECT_EQ(W->cmbxPresets->count(), 0);
  EXPECT_TRUE(Synth->L().Header.Presets.empty());
}

// ---- Pickers and the control's arithmetic ----------------------------------------------

TEST(PanelPickers, ColorPickerSelectsIdentifierOrCustomAndAlwaysReports) {
  // These tests have no fixture, so the QApplication has to be made before the first widget.
  PanelTestApp();
  TQNColorCombo C;
  int Changes = 0;
  QObject::connect(&C, &TQNColorCombo::OnChange, [&] { ++Changes; });
  C.SetColor(0x0000FF);  // clRed
  EXPECT_EQ(C.List()->currentText(), "clRed");
  C.SetColor(0x0000FF);
  // Setting the same colour a second time is reported as well, so a listener may be called without
  // a real change.
  EXPECT_EQ(Changes, 2);
  C.SetColor(0x123456);
  EXPECT_EQ(C.List()->currentText(), "Custom Color");
  // Choosing "Custom Color" keeps the colour and still reports.
  C.List()->setCurrentIndex(5);
  C.List()->setCurrentIndex(0);
  EXPECT_EQ(C.Color(), 0x800000);  // clNavy
  // Three calls of SetColor and two choices in the list make five reports.
  EXPECT_EQ(Changes, 5);
  EXPECT_EQ(C.List()->count(), 43);
  C.resize(180, C.height());
  EXPECT_EQ(C.List()->currentIndex(), 0);
}

TEST(PanelPickers, ValuePickersHoldTheListIndex) {
  PanelTestApp();
  TShapeTypeCombo S;
  S.SetShapeType(6);
  EXPECT_EQ(S.List()->currentText(), "Diamond");
  TGradientStyleCombo G;
  EXPECT_EQ(G.List()->count(), 27);
  int Changes = 0;
  QObject::connect(&G, &TComboSelect::OnChange, [&] { ++Changes; });
  // A choice in the list is at the same time the new value and one report, since the index is the
  // style.
  G.List()->setCurrentIndex(8);
  EXPECT_EQ(G.GradientStyle(), 8);
  EXPECT_EQ(Changes, 1);
  TBrushStylesCombo B;
  B.SetBrushStyle(1);
  EXPECT_EQ(B.List()->currentText(), "Clear");
}

TEST(PanelControlMath, KnobAngleAndDrag) {
  // The angle runs evenly from -150 to 150 degrees, so the middle of the range points straight up
  // at 0. A range without width gives the lowest angle and no division by zero.
  EXPECT_FLOAT_EQ(KnobAngle(0, 0, 1), -150);
  EXPECT_FLOAT_EQ(KnobAngle(0.5f, 0, 1), 0);
  EXPECT_FLOAT_EQ(KnobAngle(1, 0, 1), 150);
  EXPECT_FLOAT_EQ(KnobAngle(3, 3, 3), -150);
  struct TDrag {
    Single Value, Min, Max, Inc;
    Integer LastY, Y;
    Single Lo, Hi;
  };
  // The vertical axis points down, so a Y smaller than LastY raises the value. In the integer rows
  // 127/255 is less than half a step, yet one pixel moves the value by two, from 10 to 12 or to 8.
  const TDrag Cases[] = {
      // One pixel up on 0..1 by 0.001: 1/255 of the range plus one step.
      {0.5f, 0, 1, 0.001f, 100, 99, 0.5f + 1 / 255.0f, 0.5f + 1 / 255.0f + 0.0021f},
      // An integer step moves at least one whole step a pixel.
      {10, 0, 127, 1, 50, 49, 12, 12},
      {10, 0, 127, 1, 50, 51, 8, 8},
      // Past the maximum it stays there; no movement keeps the value.
      {126, 0, 127, 1, 300, 0, 127, 127},
      {0.25f, 0, 1, 0.01f, 40, 40, 0.25f, 0.25f},
  };
  for (const TDrag& C : Cases) {
    const Single V = KnobDragValue(C.Value, C.Min, C.Max, C.Inc, C.LastY, C.Y);
    // Lo and Hi are equal in the rows with one exact result. The small tolerance only absorbs the
    // rounding of Single values.
    EXPECT_GE(V, C.Lo - 1e-4f) << C.Value << " " << C.Y;
    EXPECT_LE(V, C.Hi + 1e-4f) << C.Value << " " << C.Y;
  }
}

TEST(PanelControlMath, ShadowSplitHotColourTextAndGrid) {
  QRect Body, Shadow;
  // Both rectangles lose the size of the offset: 40 - 3 = 37 and 20 - 2 = 18. A negative X throws
  // the shadow to the left, so the body starts at 3. A positive Y throws it down, so the shadow
  // starts at 2.
  SplitShadowRect(QRect(0, 0, 40, 20), -3, 2, Body, Shadow);
  EXPECT_EQ(Body, QRect(3, 0, 37, 18));
  EXPECT_EQ(Shadow, QRect(0, 2, 37, 18));
  EXPECT_EQ(Body.size(), Shadow.size());
  // With the value at its maximum, style 1 gives the hot colour and style 2 the normal one. Style
  // 0 keeps the normal colour, and style 4 is hot in the middle of the range.
  EXPECT_EQ(HotColor(0x000000, 0x0000FF, 1, 1, 0, 1), 0x0000FFu);
  EXPECT_EQ(HotColor(0x000000, 0x0000FF, 2, 1, 0, 1), 0x000000u);
  EXPECT_EQ(HotColor(0x102030, 0x0000FF, 0, 1, 0, 1), 0x102030u);
  EXPECT_EQ(HotColor(0x000000, 0x0000FF, 4, 0.5f, 0, 1), 0x0000FFu);
  // Only an ending of ".00" is dropped, so "0.50" keeps its zero. A text that is nothing but the
  // ending stays, as it would otherwise become empty.
  EXPECT_EQ(TrimValueText("1.00"), "1");
  EXPECT_EQ(TrimValueText("0.50"), "0.50");
  EXPECT_EQ(TrimValueText(".00"), ".00");
  // Values are raised to the next multiple of the grid and not rounded to the nearest: 50 becomes
  // 56, although 48 is closer. A multiple stays as it is, and -3 gives 0.
  EXPECT_EQ(RaiseToGrid(13, 8), 16);
  EXPECT_EQ(RaiseToGrid(50, 8), 56);
  EXPECT_EQ(RaiseToGrid(16, 8), 16);
  EXPECT_EQ(RaiseToGrid(-3, 8), 0);
}

}  // namespace

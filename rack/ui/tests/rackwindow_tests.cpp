// The rack window and its card panels, worked as the user works them: by
// object name, with mouse events.
#include <QMenu>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <filesystem>
#include <fstream>

#include "foundation/app/audioimages.h"
#include "foundation/app/searchpaths.h"
#include "foundation/app/vornacolors.h"
#include "foundation/app/vornaapp.h"
#include "foundation/ui/qnforms.h"
#include "rack/ui/tests/rackui_testsupport.h"
#include "rack/ui/tests/songhelpers.h"

namespace {

using namespace rackui;

// A card without ports, named by its label.
class TBareCard : public TToneCellBase {
 public:
  // The port counts are set before CreatePorts, so the card is built with neither inputs nor
  // outputs.
  explicit TBareCard(const char* Label) {
    FInputCount = 0;
    FOutputCount = 0;
    CreatePorts();
    FLabel = Label;
    FKind = kCardKindEffect;
    FEnabled = 1;
  }
};

class RackWindowTest : public RackUiTest {
 protected:
  // The middle of a panel's first connector of a side, in the panel.
  static QPoint ConnectorCentre(TToneCellPanel* P, Byte Side) {
    // The connector rectangles are read only after the bounds are brought up to date, as they
    // depend on the panel's layout.
    P->UpdateBounds();
    for (const TConnectorRecord& C : P->Connectors())
      if (C.Side == Side) return QPoint((C.Left + C.Right) / 2, (C.Top + C.Bottom) / 2);
    // This marks the test as failed but does not stop it; the caller goes on with the point (0,
    // 0).
    ADD_FAILURE() << "no connector on that side";
    return {};
  }
};

TEST_F(RackWindowTest, PanelOfACardWithoutPortsAndAOneLetterLabelIs55Wide) {
  RackUiTestApp();
  TBareCard Card("A");
  Card.SetupParameters();
  Card.ApplyAllParameters(false);
  QWidget Parent;
  // The panel is declared after its parent and its card, so it is destroyed first. It then leaves
  // the parent's child list in time, and the parent does not try to delete an object that lives on
  // the stack.
  TToneCellPanel Panel(&Parent, fRack.get(), &Card, nullptr);
  Panel.UpdateBounds();
  EXPECT_EQ(Panel.width(), 55);
  EXPECT_TRUE(Panel.Connectors().empty());
}

TEST_F(RackWindowTest, LedAndCrossesFollowTheCardsState) {
  TAForm_Synth* W = OpenRackWindow();
  const Integer ID = AddCardAt(racktest::kConfigCardName, 40, 40);
  TToneCellPanel* P = PanelOfID(ID);
  ASSERT_NE(P, nullptr);
  TToneCell* Card = CardOf(fRack->FindSlotByID(ID)->Card);

  // Grabbing the panel paints it at once. LedShown is checked after a paint, so each change of
  // state below is followed by a grab before the LED is read.
  P->grab();
  EXPECT_EQ(P->LedShown(), kLedSilver);
  Card->FOutputPresent = 1;
  P->grab();
  EXPECT_EQ(P->LedShown(), kLedYellow) << "an effect that sounded in its last block";
  Card->FOutputPresent = 0;
  P->grab();
  EXPECT_EQ(P->LedShown(), kLedSilver) << "until a silent block";

  // Muted: black LED and a red cross over every connector.
  {
    // The card's state is changed under the application lock. Controller 2 is the mute, and
    // UpdateEnabled carries its new value over to the card's enabled state.
    TAppLockGuard G;
    Card->FControllers[2].Value = 1;
    Card->UpdateEnabled();
  }
  P->grab();
  EXPECT_EQ(P->LedShown(), kLedBlack);
  for (const TConnectorRecord& C : P->Connectors()) {
    // The sample point lies on the cross, close to the panel's edge: x = 3 for an input on the
    // left, width - 4 for an output on the right. On a panel 55 wide the latter is x = 51.
    const QColor Mid = P->Offscreen().pixelColor(C.Side == kConnectorInput ? 3 : P->width() - 4, C.Top + 2);
    EXPECT_GT(Mid.red(), 200) << "connector of side " << int(C.Side);
    EXPECT_LT(Mid.green(), 60);
  }
  (void)W;
}

TEST_F(RackWindowTest, CardMenuOfTheMasterDiffersFromOtherCards) {
  TAForm_Synth* W = OpenRackWindow();
  const Integer ID = AddCardAt(racktest::kConfigCardName, 40, 40);
  struct Case {
    Integer CardID;
    bool Master;
  } Cases[] = {{MasterID(*fRack), true}, {ID, false}};
  for (const Case& C : Cases) {
    TToneCellPanel* P = PanelOfID(C.CardID);
    ASSERT_NE(P, nullptr);
    RightClick(P, QPoint(10, 4));
    ASSERT_TRUE(W->pmToneCells->isVisible());
    EXPECT_EQ(Item(W->pmToneCells, "miOscilloscope1")->isVisible(), C.Master);
    EXPECT_EQ(Item(W->pmToneCells, "miStreamToDisk1")->isVisible(), C.Master);
    EXPECT_EQ(Item(W->pmToneCells, "miDeleteToneCell")->isEnabled(), !C.Master);
    // One menu serves the whole rack, so the delete item carries the ID of the card it was opened
    // on. A stale ID from the previous case would show up here.
    EXPECT_EQ(Item(W->pmToneCells, "miDeleteToneCell")->data().toInt(), C.CardID);
    // Hidden again, so that the visibility check of the next case cannot be met by this popup.
    W->pmToneCells->hide();
  }
}

TEST_F(RackWindowTest, CardMenuCommandsOfTheLastCardOnly) {
  TAForm_Synth* W = OpenRackWindow();
  const Integer A = AddCardAt(racktest::kConfigCardName, 40, 40);
  const Integer B = AddCardAt(racktest::kConfigCardName, 200, 40);
  // Each card gets one entry with its own number, 9001 for A and 9002 for B. Opening the menu on A
  // and then on B shows whether A's entry is cleared out of the shared menu.
  Card(*fRack, A)->FMenuEntries.push_back({{}, 9001});
  Card(*fRack, A)->FMenuEntries.back().Caption.Assign("Editor A");
  Card(*fRack, B)->FMenuEntries.push_back({{}, 9002});
  Card(*fRack, B)->FMenuEntries.back().Caption.Assign("Editor B");
  RightClick(PanelOfID(A), QPoint(10, 4));
  W->pmToneCells->hide();
  RightClick(PanelOfID(B), QPoint(10, 4));
  QStringList Commands;
  // The entries that come from a card are told from the fixed ones by a status tip starting with
  // COMM.
  for (QAction* X : W->pmToneCells->actions())
    if (X->statusTip().startsWith("COMM")) Commands << X->text();
  EXPECT_EQ(Commands, QStringList{"Editor B"});
  // Chosen, the entry goes to the card as a card message.
  QAction* Cmd = nullptr;
  for (QAction* X : W->pmToneCells->actions())
    if (X->text() == "Editor B") Cmd = X;
  ASSERT_NE(Cmd, nullptr);
  QTest::mouseClick(W->pmToneCells, Qt::LeftButton, {}, W->pmToneCells->actionGeometry(Cmd).center());
  const auto& M = Card(*fRack, B)->Messages;
  // The number given with the entry, 9002, is what the card receives. The whole list is searched
  // because other messages may have reached the card as well.
  EXPECT_NE(std::find(M.begin(), M.end(), 9002), M.end());
}

TEST_F(RackWindowTest, InsertingABuiltInCardFromTheMenuPlacesItWhereTheMenuOpened) {
  TAForm_Synth* W = OpenRackWindow();
  const Integer Before = fRack->CardCount();
  RightClick(W->pbSynth, QPoint(300, 220));
  ASSERT_TRUE(W->pmSynths->isVisible());
  // The place is remembered when the menu opens, since the click that chooses a card happens
  // somewhere else on the screen.
  EXPECT_EQ(W->InsertPoint(), QPoint(300, 220));
  QMenu* Reverbs = W->pmSynths->findChild<QMenu*>("mnReverb");
  ASSERT_NE(Reverbs, nullptr);
  // ClickMenuItem pops the submenu up at (10, 10) itself. A panel that ends up at (300, 220) can
  // therefore only have taken its place from the right click.
  ClickMenuItem(Reverbs, Item(Reverbs, "miReverb"));
  ASSERT_EQ(fRack->CardCount(), Before + 1);
  // A new card takes the last slot, so the last index finds it without knowing its ID.
  TToneCellSlot* S = fRack->SlotAt(fRack->CardCount() - 1);
  EXPECT_NE(dynamic_cast<racktest::TRackSource*>(CardOf(S->Card)), nullptr);
  auto* P = static_cast<TToneCellPanel*>(S->Panel);
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->pos(), QPoint(300, 220));
  EXPECT_TRUE(P->isVisible());

  // An ampersand in the caption names the same card; a caption that is no
  // card inserts nothing.
  QAction* Amp = Item(Reverbs, "miReverb");
  // The card is looked up by the item's caption when it is triggered, so changing the text of the
  // same action is enough to try other names.
  Amp->setText("&Reverb");
  Amp->trigger();
  EXPECT_EQ(fRack->CardCount(), Before + 2);
  Amp->setText("Nothing Like It");
  Amp->trigger();
  EXPECT_EQ(fRack->CardCount(), Before + 2);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(RackWindowTest, DraggingALinkBetweenPanelsAndRemovingIt) {
  TAForm_Synth* W = OpenRackWindow();
  const Integer A = AddCardAt("KQREVERB1LIB.DLL", 30, 30);
  const Integer B = AddCardAt(racktest::kConfigCardName, 260, 120);
  TToneCellPanel* PA = PanelOfID(A);
  TToneCellPanel* PB = PanelOfID(B);
  const QPoint Out = ConnectorCentre(PA, kConnectorOutput);
  // The whole drag is sent to PA, where the button went down, so points on PB are converted to
  // PA's coordinates. With PA at (30, 30) and PB at (260, 120), a point (3, 20) on PB becomes
  // (233, 110).
  const QPoint In = ConnectorCentre(PB, kConnectorInput) + PB->pos() - PA->pos();
  QTest::mousePress(PA, Qt::LeftButton, {}, Out);
  QTest::mouseMove(PA, (Out + In) / 2);
  QTest::mouseMove(PA, In);
  QTest::mouseRelease(PA, Qt::LeftButton, {}, In);
  TToneCell* Src = CardOf(fRack->FindSlotByID(A)->Card);
  TToneCell* Dst = CardOf(fRack->FindSlotByID(B)->Card);
  ASSERT_NE(Src->FindOutputLink(0, B), nullptr) << "the drop made the link";
  EXPECT_NE(Dst->FindInputLink(0, A), nullptr);

  // Dropping on an output connector is refused with a message.
  const QPoint OutB = ConnectorCentre(PB, kConnectorOutput) + PB->pos() - PA->pos();
  // The same source is dropped on PB's output this time. The refusal arrives through the message
  // handler of the fixture, which collects it in gInfos instead of opening a dialog.
  QTest::mousePress(PA, Qt::LeftButton, {}, Out);
  QTest::mouseMove(PA, OutB);
  QTest::mouseRelease(PA, Qt::LeftButton, {}, OutB);
  EXPECT_EQ(gInfos, std::vector<std::string>{"Cannot connect an output to an output."});

  // The line's arrow head: left click shows the gain slider, right click the
  // link menu, whose first item removes the link.
  W->RebuildLinks();
  // Where the arrow head lies depends on the panels' layout, so the paint box is scanned row by
  // row until a pixel answers with a link. The clicks then go to the middle of that link's hit
  // rectangle.
  const TLinkHitRecord* Hit = nullptr;
  for (int y = 0; y < W->pbSynth->height() && !Hit; ++y)
    for (int x = 0; x < W->pbSynth->width() && !Hit; ++x) Hit = fRack->FindLinkAt(x, y);
  ASSERT_NE(Hit, nullptr);
  const QPoint Head((Hit->Left + Hit->Right) / 2, (Hit->Top + Hit->Bottom) / 2);
  QTest::mouseClick(W->pbSynth, Qt::LeftButton, {}, Head);
  ASSERT_NE(W->LinkGainSlider(), nullptr);
  // The slider runs from loud to silent as its value grows. The gains checked here fit (254 -
  // value) / 127: 0 gives 2, 127 gives 1, 254 gives 0, and 255 would give -1/127.
  EXPECT_EQ(W->LinkGainSlider()->value(), 127) << "unity gain sits in the middle";
  // Dragging the thumb to the top is the loudest gain, to the bottom silence.
  QSlider* S = W->LinkGainSlider();
  struct TOpenSlider : QSlider {
    using QSlider::initStyleOption;
  };
  // The style is asked for the thumb's rectangle on each call, because the thumb moves with the
  // value and its size depends on the style.
  const auto Thumb = [S] {
    QStyleOptionSlider O;
    static_cast<TOpenSlider*>(S)->initStyleOption(&O);
    return S->style()->subControlRect(QStyle::CC_Slider, &O, QStyle::SC_SliderHandle, S).center();
  };
  // The drag starts on the thumb, wherever it is now, and keeps its x. Targets beyond the slider,
  // such as -40, make sure the thumb is pushed right to the end.
  const auto Drag = [&](int ToY) {
    const QPoint From = Thumb();
    QTest::mousePress(S, Qt::LeftButton, {}, From);
    QTest::mouseMove(S, QPoint(From.x(), (From.y() + ToY) / 2));
    QTest::mouseMove(S, QPoint(From.x(), ToY));
    QTest::mouseRelease(S, Qt::LeftButton, {}, QPoint(From.x(), ToY));
  };
  Drag(-40);
  // The gain is kept at both ends of a link, in the source's output link and in the target's input
  // link, so the two must change together.
  EXPECT_FLOAT_EQ(Src->FindOutputLink(0, B)->Gain, 2.0f);
  EXPECT_FLOAT_EQ(Dst->FindInputLink(0, A)->Gain, 2.0f);
  EXPECT_LT(Thumb().y(), S->height() / 4) << "loud sits at the top";
  Drag(S->height() + 40);
  // The last step (255) would be a slightly negative gain: the bottom stays
  // silence, and the thumb shows it at 254.
  EXPECT_EQ(S->value(), 254);
  EXPECT_EQ(Dst->FindInputLink(0, A)->Gain, 0.0f);
  EXPECT_GT(Thumb().y(), S->height() * 3 / 4);
  // A lower value is louder, so the up key takes the value down from 254 to 253.
  QTest::keyClick(S, Qt::Key_Up);
  EXPECT_EQ(S->value(), 253) << "the up key moves the thumb up, louder";

  RightClick(W->pbSynth, Head);
  EXPECT_FALSE(W->pmSynths->isVisible()) << "on a link the insert menu stays shut";
  ASSERT_TRUE(W->pmHotSpots->isVisible());
  ClickMenuItem(W->pmHotSpots, Item(W->pmHotSpots, "miDeleteConnection"));
  // Removing the link has to clear both ends; one left behind would refer to a connection that the
  // other card no longer knows.
  EXPECT_EQ(Src->FindOutputLink(0, B), nullptr);
  EXPECT_EQ(Dst->FindInputLink(0, A), nullptr);
}

TEST_F(RackWindowTest, APanelDraggedPastTheLeftEdgeStopsAtTheOrigin) {
  OpenRackWindow();
  const Integer A = AddCardAt(racktest::kConfigCardName, 80, 60);
  TToneCellPanel* P = PanelOfID(A);
  QTest::mousePress(P, Qt::LeftButton, {}, QPoint(20, 4));
  // The pointer goes from (20, 4) to (-400, 30), a shift of -420 and +26. From (80, 60) that would
  // put the panel at x = -340, which is held at 0, while y becomes 86.
  QTest::mouseMove(P, QPoint(-400, 30));
  QTest::mouseRelease(P, Qt::LeftButton, {}, QPoint(-400, 30));
  EXPECT_EQ(P->x(), 0);
  EXPECT_EQ(P->y(), 60 + 26);
  EXPECT_EQ(fRack->FindSlotByID(A)->Left, 0) << "the slot keeps the place for the configuration";
}

TEST_F(RackWindowTest, ClickingAPanelRetargetsTheCardWindowAndADoubleClickOpensIt) {
  OpenRackWindow();
  const Integer A = AddCardAt(racktest::kConfigCardName, 80, 60);
  TAForm_ToneCell* CW = CardWindow();
  ASSERT_NE(CW, nullptr);
  QTest::mouseClick(PanelOfID(A), Qt::LeftButton, {}, QPoint(20, 4));
  // A single click changes which card the card window refers to but leaves the window hidden; the
  // double click below does both.
  EXPECT_EQ(CW->CardRef(), CardOf(fRack->FindSlotByID(A)->Card));
  EXPECT_EQ(CW->CurrentPanel(), PanelOfID(A));
  EXPECT_FALSE(CW->isVisible());
  QTest::mouseDClick(PanelOfID(MasterID(*fRack)), Qt::LeftButton, {}, QPoint(20, 4));
  EXPECT_TRUE(CW->isVisible());
  EXPECT_EQ(CW->CardRef(), fRack->MasterCard());
  // The title joins the card's name and its label with a colon between spaces.
  EXPECT_EQ(CW->windowTitle().toStdString(), fRack->MasterCard()->FName + " : " + fRack->MasterCard()->FLabel);
}

TEST_F(RackWindowTest, DeletingAndMutingFromTheCardMenu) {
  TAForm_Synth* W = OpenRackWindow();
  const Integer A = AddCardAt(racktest::kConfigCardName, 80, 60);
  // The click points the card window at A. Without it, the check after the deletion that the
  // window let the card go would prove nothing.
  QTest::mouseClick(PanelOfID(A), Qt::LeftButton, {}, QPoint(20, 4));

  RightClick(PanelOfID(A), QPoint(10, 4));
  ClickMenuItem(W->pmToneCells, Item(W->pmToneCells, "miMute"));
  // The mute shows in two places: the controller holds 1 and the card is no longer enabled.
  EXPECT_EQ(Card(*fRack, A)->FControllers[2].Value, 1);
  EXPECT_EQ(Card(*fRack, A)->FEnabled, 0);

  RightClick(PanelOfID(A), QPoint(10, 4));
  ClickMenuItem(W->pmToneCells, Item(W->pmToneCells, "miCenterPan"));
  // Controller 1 is the pan, with 64 as its centre. The panel's slider must follow the menu
  // command.
  EXPECT_EQ(Card(*fRack, A)->FControllers[1].Value, 64);
  EXPECT_EQ(PanelOfID(A)->PanSlider()->value(), 64);

  const Integer Before = fRack->CardCount();
  RightClick(PanelOfID(A), QPoint(10, 4));
  ClickMenuItem(W->pmToneCells, Item(W->pmToneCells, "miDeleteToneCell"));
  EXPECT_EQ(fRack->CardCount(), Before - 1);
  EXPECT_EQ(fRack->FindSlotByID(A), nullptr);
  EXPECT_EQ(CardWindow()->CardRef(), nullptr) << "the card window let the deleted card go";
  // Panels waiting for a deferred delete would still be found as children, so they are destroyed
  // before the count.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  int Panels = 0;
  // Only panels that still have a card are counted, and their number must match the cards left in
  // the rack, the master included.
  for (TToneCellPanel* P : W->pbSynth->findChildren<TToneCellPanel*>()) Panels += P->Card() != nullptr;
  EXPECT_EQ(Panels, fRack->CardCount());
}

TEST_F(RackWindowTest, ClearAsksFirstAndKeepsOnlyTheMaster) {
  TAForm_Synth* W = OpenRackWindow();
  const Integer A = AddCardAt(racktest::kConfigCardName, 80, 60);
  // The answers are queued before the command runs, as the question is put and answered inside
  // trigger(). With an empty queue the handler answers no.
  gConfirmAnswers = {false};
  Item(W->pmSynths, "ClearSynth1")->trigger();
  EXPECT_EQ(gQuestions, std::vector<std::string>{"Clear synth ?"});
  // The refusal leaves both cards, the master and A.
  EXPECT_EQ(fRack->CardCount(), 2);
  // The card window shows a card and the CPU window is open: clearing lets
  // the card go and closes the CPU window.
  QTest::mouseDClick(PanelOfID(A), Qt::LeftButton, {}, QPoint(20, 4));
  // Both windows must really be in use before the second clearing, or the null checks after it
  // would pass without testing it.
  ASSERT_NE(CardWindow()->CardRef(), nullptr);
  fRack->ShowCPUUsage();
  ASSERT_NE(RackWindowsOf(fRack.get())->CPUWindow(), nullptr);
  gConfirmAnswers = {true};
  Item(W->pmSynths, "ClearSynth1")->trigger();
  ASSERT_EQ(fRack->CardCount(), 1);
  EXPECT_NE(PanelOfID(MasterID(*fRack)), nullptr);
  EXPECT_EQ(CardWindow()->CardRef(), nullptr);
  EXPECT_EQ(RackWindowsOf(fRack.get())->CPUWindow(), nullptr);
}

TEST_F(RackWindowTest, ARackDestroyedWithItsWindowsOpenTakesThemAlong) {
  OpenRackWindow();
  const Integer A = AddCardAt(racktest::kConfigCardName, 80, 60);
  QTest::mouseDClick(PanelOfID(A), Qt::LeftButton, {}, QPoint(20, 4));
  fRack->ShowCPUUsage();
  // The address is kept only to ask for the windows registered under it; the rack is gone by then.
  // TearDown finds fRack empty and leaves it alone.
  TSynth* Gone = fRack.get();
  fRack.reset();
  EXPECT_EQ(RackWindowsOf(Gone), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(fFrame->findChildren<TAForm_Synth*>().isEmpty());
  EXPECT_TRUE(fFrame->findChildren<TAForm_ToneCell*>().isEmpty());
}

TEST_F(RackWindowTest, PathMenusListTheFoldersAndInsertFromTheFirstFolderHoldingTheFile) {
  TVornaApplication App;
  VornaApp = &App;
  // Takes the global pointer back on each way out, including an ASSERT that returns early.
  // Declared after App, it runs before App is destroyed, so the pointer never refers to a dead
  // object.
  struct TAppReset {
    ~TAppReset() { VornaApp = nullptr; }
  } AppReset;
  namespace fs = std::filesystem;
  const fs::path One = fHome / "Designs1", Two = fHome / "Designs2";
  fs::create_directories(One);
  fs::create_directories(Two);
  // Pad.tcd lies in both folders and Bell.tcd in the second one only. The contents do not matter,
  // since the test looks at which path the rack was asked for.
  for (const fs::path& F : {One / "Pad.tcd", Two / "Pad.tcd", Two / "Bell.tcd"}) std::ofstream(F) << "x";
  App.Paths->ClearAll();
  // The order of these two calls is the order of the search: Designs1 comes before Designs2.
  App.Paths->AddPath(pkTCDInstr, One.string());
  App.Paths->AddPath(pkTCDInstr, Two.string());
  App.Paths->SaveToConfig();

  TAForm_Synth* W = OpenRackWindow();
  W->BuildPathMenus();
  QMenu* TCD = W->pmSynths->findChild<QMenu*>("miTCDInstr");
  ASSERT_NE(TCD, nullptr);
  EXPECT_EQ(TCD->menuAction()->statusTip().toStdString(), "Load a Tonecell Design Instrument");
  QMenu* VST = W->pmSynths->findChild<QMenu*>("miVSTInstr");
  EXPECT_EQ(VST->menuAction()->statusTip().toStdString(),
            "No paths defined for VST Instruments . Define paths in Application Options.");
  // A kind without folders keeps its submenu, empty, and its status tip says why.
  EXPECT_TRUE(VST->actions().isEmpty());
  ASSERT_EQ(TCD->actions().size(), 2);
  EXPECT_EQ(TCD->actions()[0]->text(), "Designs1");
  QMenu* Second = TCD->actions()[1]->menu();
  ASSERT_NE(Second, nullptr);
  ASSERT_EQ(Second->actions().size(), 2);
  // The files are listed by name, Bell before Pad, so Pad is at index 1.
  QAction* Pad = Second->actions()[1];
  EXPECT_EQ(Pad->text(), "Pad");

  // The same file name in both folders comes from the first folder.
  fRack->Asked.clear();
  // The item chosen belongs to the submenu of Designs2, yet the path asked for is in Designs1. The
  // name alone is looked up, folder by folder, and the first match wins.
  W->InsertFromPath(Pad);
  ASSERT_EQ(fRack->Asked.size(), 1u);
  EXPECT_EQ(fs::path(fRack->Asked[0]), One / "Pad.tcd");
  // A file gone from every folder inserts nothing and says nothing.
  Pad->setText("Gone");
  // The file holding only "x" may have caused an error of its own when it was asked for. The count
  // is compared with this one for that reason, not with zero.
  const size_t Shown = Errors().size();
  W->InsertFromPath(Pad);
  EXPECT_EQ(fRack->Asked.size(), 1u);
  EXPECT_EQ(Errors().size(), Shown);
}

}  // namespace

namespace {

// The paint box as it is drawn, at a point in the visible area.
QColor PaintedAt(TAForm_Synth* W, QPoint At) {
  // Paints at once instead of on the next turn of the event loop, so settings changed just before
  // the call are on the picture that is read.
  W->pbSynth->repaint();
  const QImage Img = W->pbSynth->grab().toImage();
  return Img.pixelColor(At);
}

TEST_F(RackWindowTest, TheBackgroundIsTheUsersPictureElseTheirColour) {
  // As the program does: the picture classes are known before the
  // application object loads its picture.
  SetAudioImagesPictureFactory([] { return std::make_unique<TQNPicture>(); });
  TVornaApplication App;
  VornaApp = &App;
  // Undoes both global settings, the application pointer and the picture factory, before App is
  // destroyed, also when an ASSERT leaves the test early.
  struct TAppReset {
    ~TAppReset() {
      VornaApp = nullptr;
      SetAudioImagesPictureFactory(nullptr);
    }
  } AppReset;
  TAForm_Synth* W = OpenRackWindow();
  W->resize(400, 300);
  // Lets the new size take effect before pixels are read.
  QCoreApplication::processEvents();
  const QPoint At(5, 5);

  // The gradient starts from the "Background" colour.
  App.xAllowFade = true;
  // With no file name there is no picture, so the background falls back to the colours.
  App.Images->FileName.clear();
  App.Colors->Colors[ecBackground] = 0x0000FF;  // red, as 0x00BBGGRR
  // The point (5, 5) is already a little way into the gradient, so the colour is checked within
  // limits: clearly red, with little green.
  const QColor Shaded = PaintedAt(W, At);
  EXPECT_GT(Shaded.red(), 150);
  EXPECT_LT(Shaded.green(), 100);
  // Without the fade, the plain "Synth Background".
  App.xAllowFade = false;
  App.Colors->Colors[ecSynthBackground] = 0x00FF00;
  W->UpdateDisplay();
  EXPECT_EQ(PaintedAt(W, At), QColor(0, 255, 0));

  // A picture, tiled: every tile shows it, whatever the colours say.
  namespace fs = std::filesystem;
  const fs::path Pic = fHome / "wall.png";
  QImage Tile(8, 8, QImage::Format_RGB32);
  Tile.fill(QColor(10, 20, 200));
  // One yellow pixel marks the corner of the otherwise blue 8 by 8 tile. The point (16, 24) is two
  // tiles across and three down, exactly on such a corner, while (5, 5) falls inside the first
  // tile on blue.
  Tile.setPixelColor(0, 0, QColor(255, 255, 0));
  ASSERT_TRUE(Tile.save(QString::fromStdString(Pic.string())));
  App.Images->FileName = Pic.string();
  App.Images->Tile = 1;
  // The settings are saved before the reload, and the file name is checked afterwards to see that
  // it survived the round trip.
  ASSERT_TRUE(App.Images->SaveSettings());
  App.Images->Reload();
  ASSERT_EQ(App.Images->FileName, Pic.string());
  EXPECT_EQ(PaintedAt(W, QPoint(5, 5)), QColor(10, 20, 200));
  EXPECT_EQ(PaintedAt(W, QPoint(16, 24)), QColor(255, 255, 0));  // a tile's corner
}

TEST_F(RackWindowTest, CenterAndRandomPanTakeEffectAtOnce) {
  TAForm_Synth* W = OpenRackWindow();
  const Integer A = AddCardAt(racktest::kConfigCardName, 40, 40);
  TToneCell* Card = CardOf(fRack->FindSlotByID(A)->Card);
  {
    TAppLockGuard G;
    // The pan starts at the far end, 0, so that centring it has a change to make. ParameterChanged
    // passes the value on to FPanTarget, which the next check confirms.
    Card->FControllers[1].Value = 0;
    Card->ParameterChanged(1);
  }
  ASSERT_FLOAT_EQ(Card->FPanTarget, 0.0f);
  RightClick(PanelOfID(A), QPoint(10, 4));
  ClickMenuItem(W->pmToneCells, Item(W->pmToneCells, "miCenterPan"));
  // The target is the controller's value over 127, so the centre is 64 / 127, about 0.504 and not
  // exactly one half.
  EXPECT_FLOAT_EQ(Card->FPanTarget, 64.0f / 127.0f);
  RightClick(PanelOfID(A), QPoint(10, 4));
  ClickMenuItem(W->pmToneCells, Item(W->pmToneCells, "miRandomPan"));
  // The random value cannot be foreseen, so the target and the slider are compared with whatever
  // the controller now holds.
  EXPECT_FLOAT_EQ(Card->FPanTarget, Card->FControllers[1].Value / 127.0f);
  EXPECT_EQ(PanelOfID(A)->PanSlider()->value(), Card->FControllers[1].Value);
}

}  // namespace

namespace {

// Every change a user makes to the rack marks the song changed, so that the
// project asks before its cards are lost; looking, clicking and opening
// windows do not.
TEST_F(RackWindowTest, EditsMarkTheSongChangedAndLookingDoesNot) {
  TSequencer* Song = songtest::NewSong();
  TAForm_Synth* W = OpenRackWindow(Song);
  // The lambdas below capture these by reference, so they work on the cards made afresh for each
  // case.
  Integer A = 0, B = 0;
  // The arrow head of the one link on the rack.
  auto LinkHead = [&] {
    // The records are rebuilt on each call since the cases make and remove links. If no link is
    // found the test is marked as failed and the point (0, 0) is returned.
    W->RebuildLinks();
    const TLinkHitRecord* Hit = nullptr;
    for (int y = 0; y < W->pbSynth->height() && !Hit; ++y)
      for (int x = 0; x < W->pbSynth->width() && !Hit; ++x) Hit = fRack->FindLinkAt(x, y);
    EXPECT_NE(Hit, nullptr);
    return Hit ? QPoint((Hit->Left + Hit->Right) / 2, (Hit->Top + Hit->Bottom) / 2) : QPoint();
  };
  // Looked up on each call, because the card behind A is deleted and replaced between cases.
  auto CardA = [&] { return CardOf(fRack->FindSlotByID(A)->Card); };
  auto CardMenu = [&](const char* Name) {
    RightClick(PanelOfID(A), QPoint(10, 4));
    ClickMenuItem(W->pmToneCells, Item(W->pmToneCells, Name));
  };
  // Edits is the state expected of the song after Do has run: true for a change to the rack, false
  // for mere looking.
  struct TCase {
    const char* Name;
    bool Edits;
    std::function<void()> Do;
  };
  const std::vector<TCase> Cases = {
      {"insert from the menu", true,
       [&] {
         // The point lies clear of the panels at (30, 30) and (260, 120), so the click reaches the
         // rack itself and opens the insert menu.
         RightClick(W->pbSynth, QPoint(420, 300));
         QMenu* Reverbs = W->pmSynths->findChild<QMenu*>("mnReverb");
         ClickMenuItem(Reverbs, Item(Reverbs, "miReverb"));
       }},
      {"delete", true, [&] { CardMenu("miDeleteToneCell"); }},
      {"link", true,
       [&] {
         TToneCellPanel* PA = PanelOfID(A);
         TToneCellPanel* PB = PanelOfID(B);
         const QPoint Out = ConnectorCentre(PA, kConnectorOutput);
         const QPoint In = ConnectorCentre(PB, kConnectorInput) + PB->pos() - PA->pos();
         QTest::mousePress(PA, Qt::LeftButton, {}, Out);
         QTest::mouseMove(PA, In);
         QTest::mouseRelease(PA, Qt::LeftButton, {}, In);
         EXPECT_NE(CardA()->FindOutputLink(0, B), nullptr);
       }},
      {"unlink", true,
       [&] {
         fRack->Connect(A, 0, B, 0);
         // The link is only set-up for this case. Clearing the mark after it makes sure that the
         // unlinking alone is judged.
         songtest::SetModified(Song, false);
         RightClick(W->pbSynth, LinkHead());
         ClickMenuItem(W->pmHotSpots, Item(W->pmHotSpots, "miDeleteConnection"));
         EXPECT_EQ(CardA()->FindOutputLink(0, B), nullptr);
       }},
      {"link gain", true,
       [&] {
         fRack->Connect(A, 0, B, 0);
         songtest::SetModified(Song, false);
         QTest::mouseClick(W->pbSynth, Qt::LeftButton, {}, LinkHead());
         // An ASSERT in a lambda leaves the lambda only; the loop still goes on to check the
         // song's mark and then the next case.
         ASSERT_NE(W->LinkGainSlider(), nullptr);
         W->LinkGainSlider()->setValue(10);
       }},
      {"move", true,
       [&] {
         TToneCellPanel* P = PanelOfID(A);
         QTest::mousePress(P, Qt::LeftButton, {}, QPoint(20, 4));
         // The shift is (40, 36), from (20, 4) to (60, 40), which moves the panel from (30, 30) to
         // (70, 66).
         QTest::mouseMove(P, QPoint(60, 40));
         QTest::mouseRelease(P, Qt::LeftButton, {}, QPoint(60, 40));
       }},
      {"volume slider", true, [&] { PanelOfID(A)->VolumeSlider()->setValue(20); }},
      {"center pan", true, [&] { CardMenu("miCenterPan"); }},
      {"mute", true, [&] { CardMenu("miMute"); }},
      {"mute all", true,
       [&] {
         RightClick(W->pbSynth, QPoint(420, 300));
         ClickMenuItem(W->pmSynths, Item(W->pmSynths, "MuteAll1"));
       }},
      {"click a panel", false, [&] { QTest::mouseClick(PanelOfID(A), Qt::LeftButton, {}, QPoint(20, 4)); }},
      {"open the card window", false, [&] { QTest::mouseDClick(PanelOfID(A), Qt::LeftButton, {}, QPoint(20, 4)); }},
      {"open and close the menus", false,
       [&] {
         RightClick(PanelOfID(A), QPoint(10, 4));
         W->pmToneCells->close();
         RightClick(W->pbSynth, QPoint(420, 300));
         W->pmSynths->close();
       }},
      {"click the empty rack", false, [&] { QTest::mouseClick(W->pbSynth, Qt::LeftButton, {}, QPoint(500, 400)); }},
      {"show a link's gain", false,
       [&] {
         // The link is made and the mark cleared first. The click then opens the slider and sets
         // its starting value, which must not count as an edit.
         fRack->Connect(A, 0, B, 0);
         songtest::SetModified(Song, false);
         QTest::mouseClick(W->pbSynth, Qt::LeftButton, {}, LinkHead());
       }},
  };
  // The cases share one rack, so each starts by deleting the cards of the one before, except the
  // master. That runs from the last slot down, so a removal does not shift the slots still to be
  // visited.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Two cards, no links, an unchanged song.
    for (Integer i = fRack->CardCount() - 1; i >= 0; --i)
      if (TToneCellSlot* S = fRack->SlotAt(i); S && CardOf(S->Card) != fRack->MasterCard())
        fRack->DeleteCard(CardOf(S->Card)->FCardID);
    A = AddCardAt("KQREVERB1LIB.DLL", 30, 30);
    B = AddCardAt(racktest::kConfigCardName, 260, 120);
    // Brings the panels in line with the cards just replaced, before they are looked up by ID.
    W->SyncPanels();
    ASSERT_NE(PanelOfID(A), nullptr);
    ASSERT_NE(PanelOfID(B), nullptr);
    // Adding the two cards may itself have marked the song, so the mark is cleared last, right
    // before the action under test.
    songtest::SetModified(Song, false);
    C.Do();
    EXPECT_EQ(songtest::Modified(Song), C.Edits);
  }
  // The rack window was opened with this song, so it is removed before the song is freed. TearDown
  // would be too late, as it runs after this body.
  RemoveRackWindows(fRack.get());
  songtest::FreeSong(Song);
}

}  // namespace

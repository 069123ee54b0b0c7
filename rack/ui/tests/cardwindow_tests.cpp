// The card window worked by object name and key and mouse events.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <filesystem>
#include <set>

#include "rack/presets/tonecellfile.h"
#include "rack/ui/tests/rackui_testsupport.h"
#include "rack/ui/tests/songhelpers.h"
#include "rack/ui/writetotrack.h"

namespace {

using namespace rackui;

// Gives the tests a rack with real windows. fSong stays null unless a test sets it, and that has
// to happen before the first OpenOn, because the song is passed along only when the rack window is
// opened.
class CardWindowTest : public RackUiTest {
 protected:
  void TearDown() override {
    SetWriteTrackDialogHook(nullptr);
    SetWriteControllersUndoSink(nullptr);
    // The windows bound to the song go before it.
    if (fRack) RemoveRackWindows(fRack.get());
    if (fSong) songtest::FreeSong(fSong);
    RackUiTest::TearDown();
  }
  // Opens the rack window and the card window on the card, by a double
  // click on its panel.
  TAForm_ToneCell* OpenOn(Integer ID) {
    // Opened once per test; later calls reuse the rack window and move the same card window to
    // another card, so bars fetched for the earlier card should be fetched again.
    if (!fWindow) fWindow = OpenRackWindow(fSong);
    QTest::mouseDClick(PanelOfID(ID), Qt::LeftButton, {}, QPoint(20, 4));
    TAForm_ToneCell* W = CardWindow();
    EXPECT_TRUE(W->isVisible());
    return W;
  }
  // Uses at(), so a card with fewer rows than expected throws instead of reading past the end.
  static TauTrackBar* Bar(TAForm_ToneCell* W, Integer Index) { return W->ParameterBars().at(Index); }
  static void TypePreset(TAForm_ToneCell* W, const char* Name) {
    // setEditText emits the edit signal, so the window reacts as it does to typing: a known name
    // recalls its preset.
    W->cmbxPresets->setEditText(QString::fromLatin1(Name));
  }
  TAForm_Synth* fWindow = nullptr;
  TSequencer* fSong = nullptr;
};

// Largest absolute sample, so negative swings count too; an empty block gives 0.
Single Peak(const std::vector<Single>& B) {
  Single M = 0;
  for (Single V : B) M = std::max(M, std::fabs(V));
  return M;
}

TEST_F(CardWindowTest, MovingAParameterRowSetsTheCardAndTheRenderedBlockShowsIt) {
  const Integer A = AddCardAt("KQREVERB1LIB.DLL", 30, 30);
  const Integer M = MasterID(*fRack);
  fRack->Connect(A, 0, M, 0);
  // Shows that the source is audible before the volume is touched, so the silence checked later
  // can only come from the slider.
  EXPECT_GT(Peak(Render(20)), 0.1f);
  // The master's volume row: the rendered slice follows it.
  TAForm_ToneCell* W = OpenOn(M);
  ASSERT_GE(W->ParameterBars().size(), 4u);
  EXPECT_EQ(W->Rows().back().NameLabel->text().isEmpty(), false);
  TauTrackBar* Volume = Bar(W, 0);
  Volume->setFocus();
  // Home and End send the slider to its ends, 0 and 127, through the same key handling a user
  // would reach. The silent block is compared with exactly 0, so even a faint remainder fails.
  QTest::keyClick(Volume, Qt::Key_Home);
  EXPECT_EQ(fRack->MasterCard()->FControllers[0].Value, 0);
  EXPECT_EQ(Peak(Render(20)), 0.0f) << "volume 0 silences the rack";
  QTest::keyClick(Volume, Qt::Key_End);
  EXPECT_EQ(fRack->MasterCard()->FControllers[0].Value, 127);
  EXPECT_GT(Peak(Render(20)), 0.1f);
  EXPECT_EQ(PanelOfID(M)->VolumeSlider()->value(), 127) << "the panel follows";
}

// The first card shown sizes the window to its rows: every parameter row
// of a card with a few parameters is in view without scrolling.
TEST_F(CardWindowTest, TheWindowOpensTallEnoughForItsParameters) {
  const Integer A = AddCardAt("KQREVERB1LIB.DLL", 30, 30);
  TAForm_ToneCell* W = OpenOn(A);
  ASSERT_FALSE(W->ParameterBars().empty());
  EXPECT_GE(W->ParameterBars().size(), 4u) << W->height();
  auto* Scroll = W->findChild<QScrollArea*>("sbControllers");
  ASSERT_NE(Scroll, nullptr);
  const QWidget* Last = W->ParameterBars().back();
  // The rows are laid out once the window's layout has run: wait for that.
  const auto Bottom = [&] { return Last->mapTo(Scroll->viewport(), QPoint(0, Last->height())).y(); };
  EXPECT_TRUE(QTest::qWaitFor([&] { return Last->height() > 0 && Bottom() <= Scroll->viewport()->height(); }))
      << "the last row ends at " << Bottom() << ", below the view of " << Scroll->viewport()->height();
}

TEST_F(CardWindowTest, LinkRowsShowEveryInputLinkAndSetBothSidesOfTheLink) {
  const Integer A = AddCardAt("KQREVERB1LIB.DLL", 30, 30);
  const Integer B = AddCardAt("KQREVERB1LIB.DLL", 30, 160);
  const Integer M = MasterID(*fRack);
  fRack->Connect(A, 0, M, 0);
  fRack->Connect(B, 0, M, 0);
  TAForm_ToneCell* W = OpenOn(M);
  ASSERT_EQ(W->LinkBars().size(), 2u);
  EXPECT_EQ(W->Rows()[0].ValueLabel->text(), "50 %") << "the first showing halves the gain";
  EXPECT_EQ(W->LinkBars()[0]->value(), 128);
  // 64 on the bar means a gain of 0.5, so 128 steps make a gain of 1. The second bar belongs to
  // the link from B, the second one connected. The gain is kept at both ends, on the master's
  // input link and on B's output link, and the two must agree.
  W->LinkBars()[1]->setValue(64);
  EXPECT_FLOAT_EQ(fRack->MasterCard()->FindInputLink(0, B)->Gain, 0.5f);
  EXPECT_FLOAT_EQ(Source(*fRack, B)->FindOutputLink(0, M)->Gain, 0.5f);
  EXPECT_EQ(W->Rows()[1].ValueLabel->text(), "50 %");
}

TEST_F(CardWindowTest, PresetsAreStoredByNameOverwrittenWithoutRegardToCaseAndDeletedByExactName) {
  const Integer A = AddCardAt(racktest::kConfigCardName, 30, 30);
  const Integer B = AddCardAt("KQREVERB1LIB.DLL", 30, 160);
  // The preset file belongs to the card, so the name is set before the window opens on it and
  // looks for stored presets.
  Card(*fRack, A)->FPresetFile = "ConfigCard.pch";
  TAForm_ToneCell* W = OpenOn(A);
  Bar(W, 4)->setValue(300);
  TypePreset(W, "Pad");
  QTest::mouseClick(W->btnSaveCriteria, Qt::LeftButton);
  // Typing a known name (in any case) recalls it; the moves after it are
  // stored over it.
  TypePreset(W, "pad");
  EXPECT_EQ(Card(*fRack, A)->FControllers[4].Value, 300);
  Bar(W, 4)->setValue(700);
  QTest::mouseClick(W->btnSaveCriteria, Qt::LeftButton);
  // Saving as "pad" found the stored "Pad": there is still one entry, with its first spelling and
  // the new value 700 in place of 300.
  ASSERT_EQ(W->Presets()->Presets().size(), 1u);
  EXPECT_EQ(W->Presets()->Presets()[0].Name, "Pad");
  EXPECT_EQ(W->Presets()->Presets()[0].Values[4], 700);

  // Choosing it from the box applies it to the card.
  TypePreset(W, "");
  // Moves the parameter away from the stored 700, so the 700 read after the key press must come
  // from the preset.
  Bar(W, 4)->setValue(5);
  W->cmbxPresets->setFocus();
  QTest::keyClick(W->cmbxPresets, Qt::Key_Down);
  EXPECT_EQ(Card(*fRack, A)->FControllers[4].Value, 700);

  // Switching cards writes the presets; coming back reads them.
  QTest::mouseClick(PanelOfID(B), Qt::LeftButton, {}, QPoint(20, 4));
  const std::string File = CardPresetFileName(*Card(*fRack, A));
  EXPECT_TRUE(std::filesystem::exists(File));
  QTest::mouseClick(PanelOfID(A), Qt::LeftButton, {}, QPoint(20, 4));
  ASSERT_EQ(W->Presets()->Presets().size(), 1u);
  EXPECT_EQ(W->cmbxPresets->count(), 1);

  // The box showing "pad" (typed over a recalled "Pad") deletes nothing.
  W->cmbxPresets->blockSignals(true);
  W->cmbxPresets->setEditText("pad");
  W->cmbxPresets->blockSignals(false);
  QTest::mouseClick(W->btnDeleteCriteria, Qt::LeftButton);
  EXPECT_EQ(W->Presets()->Presets().size(), 1u) << "deleting takes the exact name";
  TypePreset(W, "Pad");
  QTest::mouseClick(W->btnDeleteCriteria, Qt::LeftButton);
  EXPECT_TRUE(W->Presets()->Presets().empty());
  EXPECT_EQ(W->cmbxPresets->count(), 0);
}

TEST_F(CardWindowTest, ExportedPresetsImportIntoTheSameKindOfCardOnly) {
  const Integer A = AddCardAt(racktest::kConfigCardName, 30, 30);
  const Integer B = AddCardAt(racktest::kConfigCardName, 30, 160);
  const Integer C = AddCardAt("KQREVERB1LIB.DLL", 200, 160);
  // Two cards of the same kind get separate files. With a shared one, B would load A's preset on
  // the switch and the import would prove nothing.
  Card(*fRack, A)->FPresetFile = "ConfigCardA.pch";
  Card(*fRack, B)->FPresetFile = "ConfigCardB.pch";
  Source(*fRack, C)->FPresetFile = "RackSource.pch";
  TAForm_ToneCell* W = OpenOn(A);
  Bar(W, 5)->setValue(42);
  TypePreset(W, "Lead");
  QTest::mouseClick(W->btnSaveCriteria, Qt::LeftButton);
  const std::string File = (fHome / "lead.PCH").string();
  // Stands in for the file chooser. The name has to be used as given, upper-case extension
  // included: with a second extension added, the file would not be found under File.
  W->OnAskSaveFile = [&] { return File; };
  QTest::mouseClick(W->btnExport, Qt::LeftButton);
  ASSERT_TRUE(std::filesystem::exists(File));

  W->OnAskOpenFile = [&] { return File; };
  QTest::mouseClick(PanelOfID(B), Qt::LeftButton, {}, QPoint(20, 4));
  // Empty before the import, so the 42 found afterwards came from the file.
  ASSERT_TRUE(W->Presets()->Presets().empty());
  QTest::mouseClick(W->btnImport, Qt::LeftButton);
  ASSERT_EQ(W->Presets()->Presets().size(), 1u);
  EXPECT_EQ(W->Presets()->Presets()[0].Values[5], 42);
  // Imported presets count as unsaved changes of B's own preset list.
  EXPECT_TRUE(W->Presets()->Modified());

  // C is another kind of card. Its list stays empty, and the message names the kind stored in the
  // file, not the kind of C.
  QTest::mouseClick(PanelOfID(C), Qt::LeftButton, {}, QPoint(20, 4));
  QTest::mouseClick(W->btnImport, Qt::LeftButton);
  EXPECT_TRUE(W->Presets()->Presets().empty());
  ASSERT_FALSE(Errors().empty());
  EXPECT_EQ(Errors().back(), "That patch preset file is for ConfigCard");
}

TEST_F(CardWindowTest, RandomDrawsInsideARangeStoredUpsideDown) {
  const Integer A = AddCardAt(racktest::kConfigCardName, 30, 30);
  {
    // Parameter 4 is randomizable with its minimum above its maximum.
    TToneCellController& P = Card(*fRack, A)->FControllers[4];
    // Minimum 100 and maximum 10 must be read as the range 10 to 100, which holds 91 values. An
    // even draw gives about 81 different ones in 200 clicks, so asking for more than 20 leaves
    // ample room for chance.
    P.Min = 100;
    P.Max = 10;
    P.Flag = 1;
  }
  TAForm_ToneCell* W = OpenOn(A);
  std::set<Integer> Seen;
  for (int i = 0; i < 200; ++i) {
    QTest::mouseClick(W->btnRandom, Qt::LeftButton);
    const Integer V = Card(*fRack, A)->FControllers[4].Value;
    EXPECT_GE(V, 10);
    EXPECT_LE(V, 100);
    Seen.insert(V);
  }
  EXPECT_GT(Seen.size(), 20u) << "the draw covers the range rather than sticking to one end";
  // Only randomizable parameters move with "Random".
  EXPECT_EQ(Card(*fRack, A)->FControllers[5].Value, 0);
}

TEST_F(CardWindowTest, AllRandomizesFromParameterFourOnAndLeavesTheFirstFour) {
  const Integer A = AddCardAt(racktest::kConfigCardName, 30, 30);
  TAForm_ToneCell* W = OpenOn(A);
  std::set<Integer> Seen[8];
  for (int i = 0; i < 60; ++i) {
    QTest::mouseClick(W->Button1, Qt::LeftButton);
    for (int p = 0; p < 8; ++p) Seen[p].insert(Card(*fRack, A)->FControllers[p].Value);
  }
  // One distinct value over 60 clicks means the parameter read the same after each of them; the
  // randomized ones need more than ten.
  for (int p = 0; p < 4; ++p) EXPECT_EQ(Seen[p].size(), 1u) << "parameter " << p;
  for (int p = 4; p < 8; ++p) EXPECT_GT(Seen[p].size(), 10u) << "parameter " << p;
}

TEST_F(CardWindowTest, DefaultResetsEveryParameter) {
  const Integer A = AddCardAt(racktest::kConfigCardName, 30, 30);
  TAForm_ToneCell* W = OpenOn(A);
  // One value below the default of 64 and one above it, so the reset has to move parameters in
  // both directions.
  Bar(W, 0)->setValue(3);
  Bar(W, 1)->setValue(100);
  QTest::mouseClick(W->btnSetDefault, Qt::LeftButton);
  EXPECT_EQ(Card(*fRack, A)->FControllers[0].Value, 64);
  EXPECT_EQ(Card(*fRack, A)->FControllers[1].Value, 64);
}

TEST_F(CardWindowTest, PortNumberChangesAreCheckedAgainstTheRack) {
  const Integer A = AddCardAt(racktest::kConfigCardName, 30, 30);
  Card(*fRack, A)->FLabel = "Echo";
  // Made before OpenOn, so the window is bound to the song and a port change can mark it as
  // modified.
  fSong = songtest::NewSong();
  TAForm_ToneCell* W = OpenOn(A);
  // The handler reads both by reference. Answer is what the next question returns, and Current is
  // the number that question should offer as its default, so Current has to follow each accepted
  // change.
  Integer Answer = 0, Current = A;
  SetAskIntegerHandler([&](const std::string& Caption, const std::string&, Integer Default, Integer& V) {
    EXPECT_EQ(Caption, "Enter new port number ...");
    EXPECT_EQ(Default, Current);
    V = Answer;
    return true;
  });
  Answer = A;
  QTest::mouseClick(W->btnChangeBank, Qt::LeftButton);
  EXPECT_EQ(Errors().back(), "That is the same port number ...");
  Answer = MasterID(*fRack);
  QTest::mouseClick(W->btnChangeBank, Qt::LeftButton);
  EXPECT_EQ(Errors().back(), "That port number is already being used by " + fRack->MasterCard()->FName + " - " +
                                 fRack->MasterCard()->FLabel);
  EXPECT_EQ(Card(*fRack, A)->FCardID, A);
  // Links keep port numbers in 16 bits.
  for (Integer Outside : {0, -1, 32768, 65535}) {
    Answer = Outside;
    QTest::mouseClick(W->btnChangeBank, Qt::LeftButton);
    EXPECT_EQ(Errors().back(), kPortNumberRangeText) << Outside;
    EXPECT_EQ(Card(*fRack, A)->FCardID, A) << Outside;
  }
  // None of the refused answers may mark the song as modified; the accepted ones do, as the end of
  // the test checks.
  EXPECT_FALSE(songtest::Modified(fSong));
  Answer = 32767;
  QTest::mouseClick(W->btnChangeBank, Qt::LeftButton);
  // The card moves rather than being copied: the old number finds nothing and the new one finds
  // the card.
  EXPECT_EQ(Card(*fRack, A), nullptr);
  ASSERT_NE(Card(*fRack, 32767), nullptr);
  Current = 32767;
  Answer = 50;
  QTest::mouseClick(W->btnChangeBank, Qt::LeftButton);
  EXPECT_NE(fRack->FindSlotByID(50), nullptr);
  EXPECT_TRUE(songtest::Modified(fSong));
}

TEST_F(CardWindowTest, TheSoloRowSolosThisInstrumentAndUnsolosTheOthers) {
  const Integer A = AddCardAt("KQREVERB1LIB.DLL", 30, 30);
  const Integer B = AddCardAt("KQREVERB1LIB.DLL", 30, 160);
  TAForm_ToneCell* W = OpenOn(A);
  Bar(W, 3)->setValue(1);
  EXPECT_EQ(Source(*fRack, A)->FControllers[3].Value, 1);
  W = OpenOn(B);
  Bar(W, 3)->setValue(1);
  EXPECT_EQ(Source(*fRack, B)->FControllers[3].Value, 1);
  // Row 3 is the solo switch. Soloing B has to reach into A and clear its switch, although the
  // window no longer shows A.
  EXPECT_EQ(Source(*fRack, A)->FControllers[3].Value, 0);
}

TEST_F(CardWindowTest, TheLabelEditRenamesTheCardAndTheKeyboardPlaysIt) {
  const Integer A = AddCardAt(racktest::kConfigCardName, 30, 30);
  TAForm_ToneCell* W = OpenOn(A);
  W->edtToneCellLabel->clear();
  QTest::keyClicks(W->edtToneCellLabel, "Dub");
  EXPECT_EQ(Card(*fRack, A)->FLabel, "Dub");
  EXPECT_EQ(W->windowTitle().toStdString(), "ConfigCard : Dub");
  // Drops whatever the card received so far, so the two events counted below are the note on and
  // note off of the one key.
  Card(*fRack, A)->Events.clear();
  W->sbControllers->setFocus();
  QTest::keyPress(W, Qt::Key_Q);
  QTest::keyRelease(W, Qt::Key_Q);
  Render(2);
  auto& E = Card(*fRack, A)->Events;
  ASSERT_EQ(E.size(), 2u);
  EXPECT_EQ(E[0].Kind, kCardEventNoteOn);
  EXPECT_EQ(EventChannel(E[0]), 1);
  EXPECT_EQ(E[1].Kind, kCardEventNoteOff);
}

// ---- Writing to tracks ------------------------------------------------------------

class WriteTest : public CardWindowTest {
 protected:
  void SetUp() override {
    CardWindowTest::SetUp();
    fSong = songtest::NewSong();
    fCard = AddCardAt(racktest::kConfigCardName, 30, 30);
    songtest::CatchUndoSteps();
    SetWriteTrackDialogHook([this](TAForm_WriteTrack* D) {
      // Lines are appended, so they pile up when a test opens the dialog more than once.
      for (int i = 0; i < D->lbTracks->count(); ++i) fLines << D->lbTracks->item(i)->text();
      // A zero timer fires only once an event loop runs, which puts the click inside the dialog's
      // own loop and lets the hook return first.
      QTimer::singleShot(0, D->btnOk, &QPushButton::click);
    });
    SetAskSongTimeHandler([](const std::string& Caption, const TSongTimeQuestion&, Integer& Tick) {
      EXPECT_EQ(Caption, "Enter time ...");
      Tick = 480;
      return true;
    });
  }
  Integer fCard = 0;
  QStringList fLines;
};

TEST_F(WriteTest, WriteWithoutTheFirstFourParametersIsOneUndoStep) {
  songtest::AddSynthTrack(fSong, 3, fCard, "Bass", 5);
  songtest::AddSynthTrack(fSong, 7, fCard, "", 2);
  // Sits on the next port, so it must be missing from the list offered, while the unnamed track 7
  // appears with a placeholder text.
  songtest::AddSynthTrack(fSong, 9, fCard + 1, "Other", 1);
  songtest::AddEvent(fSong, 3, 144, 480, 60, 100);
  Card(*fRack, fCard)->FControllers[4].Value = 500;
  TAForm_ToneCell* W = OpenOn(fCard);
  // Answering no leaves out parameters 0 to 3. Of the eight, four are written, which with the
  // existing note makes five events on track 3, the first track listed.
  gConfirmAnswers = {false};
  QTest::mouseClick(W->btnWriteTrack, Qt::LeftButton);
  EXPECT_EQ(fLines, (QStringList{"3-Bass", "7-Track is not named ..."}));
  EXPECT_EQ(gQuestions.back(), "Write Volume,Pan,Mute And Solo ?");
  const auto Events = songtest::TrackEvents(fSong, 3);
  ASSERT_EQ(Events.size(), 5u);
  EXPECT_EQ(Events[0].Kind, 144) << "the note at the same tick stays first";
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Events[1 + i].Kind, 176);
    EXPECT_EQ(Events[1 + i].Time, 480);
    EXPECT_EQ(Events[1 + i].Data1, 20 + i);
    EXPECT_EQ(Events[1 + i].Channel, 5);
  }
  // 500 * 127 / 1000 is 63.5, which rounds up to 64.
  EXPECT_EQ(Events[1].Data2, 64) << "500 of 0..1000 on a control change";
  const auto Steps = songtest::TakeUndoSteps();
  ASSERT_EQ(Steps.size(), 1u);
  EXPECT_EQ(Steps[0].Caption, "Write controllers");
  EXPECT_EQ(Steps[0].TrackNumber, 3);
  // The undo step holds just the four added events. The note at index 0 was there before and must
  // survive an undo.
  EXPECT_EQ(Steps[0].Events, std::vector<songtest::TEventView>(Events.begin() + 1, Events.end()));
  EXPECT_TRUE(songtest::Modified(fSong));

  // "Yes" writes all eight.
  gConfirmAnswers = {true};
  QTest::mouseClick(W->btnWriteTrack, Qt::LeftButton);
  EXPECT_EQ(songtest::TrackEvents(fSong, 3).size(), 5u + 8u);
}

TEST_F(WriteTest, ACardWithoutASynthTrackOnItsPortGetsAMessageAndNoDialog) {
  songtest::AddSynthTrack(fSong, 1, fCard + 5, "Elsewhere", 1);
  TAForm_ToneCell* W = OpenOn(fCard);
  QTest::mouseClick(W->btnWriteTrack, Qt::LeftButton);
  // The hook fills fLines whenever the dialog opens, so an empty list shows that it never did.
  EXPECT_TRUE(fLines.isEmpty());
  EXPECT_EQ(gInfos, std::vector<std::string>{"No track to write to !"});
  EXPECT_TRUE(songtest::TakeUndoSteps().empty());
}

TEST_F(WriteTest, RecordingWritesEachMoveAtThePlayPositionUntilTheSongStopsRecording) {
  songtest::AddSynthTrack(fSong, 2, fCard, "Keys", 4);
  TAForm_ToneCell* W = OpenOn(fCard);
  QTest::mouseClick(W->btnCtrlRecord, Qt::LeftButton);
  EXPECT_EQ(Errors().back(), "Start recording first");
  EXPECT_FALSE(W->Recording());

  // The card window records only while the song does, hence the refusal above and the success
  // after this call.
  songtest::SetTransport(fSong, true, true, 240);
  QTest::mouseClick(W->btnCtrlRecord, Qt::LeftButton);
  ASSERT_TRUE(W->Recording());
  Bar(W, 5)->setValue(1000);
  auto Events = songtest::TrackEvents(fSong, 2);
  ASSERT_EQ(Events.size(), 1u);
  // Parameter 5 goes out as controller 21, following the same numbering as parameter 4 on 20. Its
  // full value 1000 becomes 127, placed at tick 240 on the track's channel 4.
  EXPECT_EQ(Events[0], (songtest::TEventView{176, 240, 21, 127, 4}));
  EXPECT_TRUE(songtest::TakeUndoSteps().empty()) << "recorded moves take no undo step";

  songtest::SetTransport(fSong, true, false, 300);
  W->TransportChanged();
  EXPECT_FALSE(W->Recording());
  Bar(W, 5)->setValue(0);
  // Still one event: the move to 0 came after recording had ended and reached only the card.
  EXPECT_EQ(songtest::TrackEvents(fSong, 2).size(), 1u);
}

}  // namespace

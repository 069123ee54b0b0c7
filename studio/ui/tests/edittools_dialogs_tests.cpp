// The edit commands' small dialogs worked as a user works them: controls
// found by their names, values set, OK or Cancel clicked, and the record
// the launcher hands back checked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "foundation/ui/controls/audioedit.h"
#include "sequencer/edittools/quantize.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/edittools/edittooldialogs.h"
#include "studio/ui/edittools/edittoollaunchers.h"
#include "studio/ui/edittools/presetbox.h"
#include "studio/ui/mainform/vornamainform.h"
#include "studio/ui/project/timeedit.h"
#include "studio/ui/tests/studiouitest.h"

namespace {

// A missing child is reported as a non-fatal failure and null is returned, so a caller that goes
// on must test the pointer first, as the helpers below do.
template <class T>
T* Find(QWidget* W, const char* Name) {
  T* C = W->findChild<T*>(QString::fromLatin1(Name));
  EXPECT_NE(C, nullptr) << Name;
  return C;
}

void Click(QWidget* W, const char* Name) {
  auto* B = Find<QAbstractButton>(W, Name);
  if (!B) return;
  // A null point makes QTest click the widget's centre, which on a wide check box or radio button
  // can fall beyond the mark and its text, where a click has no effect. Those two are clicked 6
  // pixels from the left edge instead.
  const bool Mark = qobject_cast<QCheckBox*>(B) || qobject_cast<QRadioButton*>(B);
  QTest::mouseClick(B, Qt::LeftButton, {}, Mark ? QPoint(6, B->height() / 2) : QPoint());
}

// The value goes through the control's own SetValue rather than through key presses, so the tests
// can hand it numbers outside the range and check what the record gets.
void SetNumber(QWidget* W, const char* Name, double V) {
  if (auto* E = Find<TAudioEdit>(W, Name)) E->SetValue(V);
}

void SetCheck(QWidget* W, const char* Name, bool On) {
  auto* C = Find<QCheckBox>(W, Name);
  // A click toggles the box, so it is sent only when the state differs; the box ends up as On
  // asks, whatever the form opened with.
  if (C && C->isChecked() != On) Click(W, Name);
}

// Runs Work on the form the launcher shows, once its modal loop runs.
void OnToolDialog(std::function<void(QWidget*)> Work) {
  // This must be called before the launcher, because the launcher blocks in its modal loop and
  // that loop is what fires the timer. Work is captured by value since OnToolDialog has returned
  // by then. Each call serves one dialog.
  QTimer::singleShot(0, [Work] {
    QWidget* W = QApplication::activeModalWidget();
    ASSERT_NE(W, nullptr);
    // Makes sure the steps act on the form the launcher opened and not on some other modal window.
    ASSERT_EQ(W, ShownEditToolDialog());
    Work(W);
    // A form left open by a failed step is closed so the test ends.
    if (QApplication::activeModalWidget() == W) W->close();
  });
}

// Replaces the message, question and warning boxes with handlers that record the text and answer
// at once, so that no second modal window blocks a test. The tests then compare the recorded lists
// with the expected texts.
class EditToolDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    StudioTestApp();
    SetErrorMessageHandler([this](const std::string& T) { Errors.push_back(T); });
    SetConfirmationHandler([this](const std::string& T) {
      Questions.push_back(T);
      // Answer is read when the question comes, not when the handler is set, so a step may change
      // it between two clicks on OK.
      return Answer;
    });
    EditToolWarningHandler() = [this](const std::string& T) {
      Warnings.push_back(T);
      return WarningAnswer;
    };
  }
  void TearDown() override {
    // The handlers are global and hold a pointer to this fixture, so they must be gone before it
    // is destroyed.
    SetErrorMessageHandler(nullptr);
    SetConfirmationHandler(nullptr);
    EditToolWarningHandler() = nullptr;
  }
  std::vector<std::string> Errors, Questions, Warnings;
  bool Answer = true, WarningAnswer = true;
};

}  // namespace

TEST_F(EditToolDialogs, TransposeReturnsTheValuesOnOkOnly) {
  Integer Amount = 3;
  Byte Limited = 0, Diatonic = 1;
  OnToolDialog([](QWidget* W) {
    EXPECT_EQ(W->windowTitle(), "Transpose Notes");
    // The form has to open with the values the caller passed in: 3 here, and Diatonic checked.
    EXPECT_EQ(Find<TAudioEdit>(W, "aeTranspose")->IntValue(), 3);
    EXPECT_TRUE(Find<QCheckBox>(W, "cbDiatonic")->isChecked());
    SetNumber(W, "aeTranspose", -12);
    SetCheck(W, "cbLimit", true);
    SetCheck(W, "cbDiatonic", false);
    Click(W, "btnOk");
  });
  EXPECT_TRUE(ExecuteTransposeDialog(Amount, Limited, Diatonic));
  EXPECT_EQ(Amount, -12);
  EXPECT_EQ(Limited, 1);
  EXPECT_EQ(Diatonic, 0);

  // Cancel, and OK with an amount of 0, change nothing.
  for (const char* Way : {"btnCancel", "btnOk"}) {
    SCOPED_TRACE(Way);
    OnToolDialog([Way](QWidget* W) {
      // Cancel is tried with a valid 7 and OK with 0. Both also clear the limit box, so a Limited
      // that is still 1 afterwards shows that nothing was written back.
      SetNumber(W, "aeTranspose", std::string(Way) == "btnOk" ? 0 : 7);
      SetCheck(W, "cbLimit", false);
      Click(W, Way);
    });
    EXPECT_FALSE(ExecuteTransposeDialog(Amount, Limited, Diatonic));
    EXPECT_EQ(Amount, -12);
    EXPECT_EQ(Limited, 1);
  }
}

TEST_F(EditToolDialogs, ValueDialogsOfTheSongEditRecord) {
  // One record goes through all the dialogs of this test; each launcher gets references to its own
  // fields.
  TSongEditParams P;
  OnToolDialog([](QWidget* W) {
    EXPECT_EQ(W->windowTitle(), "Shift Notes");
    SetNumber(W, "aeShift", -100000);
    SetCheck(W, "cbLimit", true);
    Click(W, "btnOk");
  });
  EXPECT_TRUE(ExecuteTimeShiftDialog(P.TimeShift, P.TimeShiftLimited));
  EXPECT_EQ(P.TimeShift, -100000);
  EXPECT_EQ(P.TimeShiftLimited, 1);

  OnToolDialog([](QWidget* W) {
    EXPECT_EQ(W->windowTitle(), "Length");
    SetNumber(W, "aePercent", 5000);  // kept to 1..1000
    // The two boxes are set to opposite states, so the checks below would notice if the durations
    // and start times arguments were swapped.
    SetCheck(W, "cbStartTimes", true);
    SetCheck(W, "cbDurations", false);
    Click(W, "btnOk");
  });
  EXPECT_TRUE(ExecuteLengthPercentDialog(P.LengthPercent, P.LengthLimited, P.ScaleDurations, P.ScaleStartTimes));
  EXPECT_EQ(P.LengthPercent, 1000);
  EXPECT_EQ(P.ScaleStartTimes, 1);
  EXPECT_EQ(P.ScaleDurations, 0);

  OnToolDialog([](QWidget* W) {
    EXPECT_EQ(W->windowTitle(), "Length Fixed");
    SetNumber(W, "aeLength", 0);
    Click(W, "btnOk");
  });
  EXPECT_FALSE(ExecuteLengthFixedDialog(P.FixedLength, P.FixedLengthLimited));
  // A length of 0 is refused even with OK, and the record keeps the 15 it started with.
  EXPECT_EQ(P.FixedLength, 15);

  OnToolDialog([](QWidget* W) {
    EXPECT_EQ(W->windowTitle(), "Scale Velocities");
    SetNumber(W, "aeStart", 20);
    SetNumber(W, "aeEnd", 900);  // kept to 0..500
    SetCheck(W, "cbRandom", true);
    SetCheck(W, "cbPercentages", true);
    Click(W, "btnOk");
  });
  EXPECT_TRUE(ExecuteScaleVelocityDialog(P.ScaleVelStart, P.ScaleVelEnd, P.ScaleVelLimited, P.ScaleVelRandom,
                                         P.ScaleVelPercent));
  EXPECT_EQ(P.ScaleVelStart, 20);
  EXPECT_EQ(P.ScaleVelEnd, 500);
  EXPECT_EQ(P.ScaleVelRandom, 1);
  EXPECT_EQ(P.ScaleVelPercent, 1);

  // Negative repetitions: OK does nothing and the form stays.
  OnToolDialog([](QWidget* W) {
    EXPECT_EQ(W->windowTitle(), "Paste ...");
    SetNumber(W, "aeRepetitions", -1);
    Click(W, "btnOk");
    // The click is handled before Click returns, so the form's state can be checked here and the
    // same form used for a second try.
    EXPECT_TRUE(W->isVisible());
    SetNumber(W, "aeRepetitions", 4);
    SetCheck(W, "cbPasteMix", true);
    Click(W, "btnOk");
  });
  EXPECT_TRUE(ExecutePasteDialog(P.PasteRepetitions, P.PasteMix));
  EXPECT_EQ(P.PasteRepetitions, 4);
  EXPECT_EQ(P.PasteMix, 1);
}

TEST_F(EditToolDialogs, DeleteWithNoKindAsksFirst) {
  TSongEditParams P;
  // No kind checked: No keeps the form open, Yes gives up.
  Answer = false;
  OnToolDialog([this](QWidget* W) {
    EXPECT_EQ(W->windowTitle(), "Delete");
    SetCheck(W, "cbEvents", false);
    // Empty space alone does not count as a kind to delete, so OK still asks the question with
    // this box checked.
    SetCheck(W, "cbEmptySpace", true);
    Click(W, "btnOk");
    EXPECT_TRUE(W->isVisible());
    Answer = true;
    Click(W, "btnOk");
  });
  EXPECT_FALSE(ExecuteDeleteDialog(P));
  ASSERT_EQ(Questions.size(), 2u);
  EXPECT_EQ(Questions[0], kDeleteNothingText);
  // Giving up leaves the record as it was, although the form had events off and empty space on.
  EXPECT_EQ(P.DeleteEvents, 1);
  EXPECT_EQ(P.DeleteEmptySpace, 0);

  OnToolDialog([](QWidget* W) {
    SetCheck(W, "cbEvents", false);
    SetCheck(W, "cbMarkers", true);
    SetCheck(W, "cbEmptySpace", true);
    Click(W, "btnOk");
  });
  EXPECT_TRUE(ExecuteDeleteDialog(P));
  // With markers checked there is something to delete, so no third question is added to the two
  // from before.
  EXPECT_EQ(Questions.size(), 2u);
  EXPECT_EQ(P.DeleteEvents, 0);
  EXPECT_EQ(P.DeleteMarkers, 1);
  EXPECT_EQ(P.DeleteEmptySpace, 1);
  EXPECT_EQ(P.DeleteTempos, 0);
}

TEST_F(EditToolDialogs, AddControllersSetsRangesByTypeAndNeedsMaxAboveMin) {
  TAddCtrlParams P;
  OnToolDialog([this](QWidget* W) {
    EXPECT_EQ(W->windowTitle(), "Add Controllers For Notes");
    auto* Type = Find<QComboBox>(W, "cbType");
    EXPECT_EQ(Type->currentText(), "Controller");
    Type->setCurrentIndex(Type->findText("Wheel"));
    EXPECT_FALSE(Find<TAudioEdit>(W, "aeNumber")->isEnabled());
    // Choosing a type changes the ranges of the fields at once: Wheel gives -8192 to 8191 and has
    // no number to enter, while NRPN allows numbers up to 16383.
    EXPECT_EQ(Find<TAudioEdit>(W, "aeMin")->MinValue(), -8192);
    EXPECT_EQ(Find<TAudioEdit>(W, "aeMax")->MaxValue(), 8191);
    Type->setCurrentIndex(Type->findText("NRPN"));
    EXPECT_EQ(Find<TAudioEdit>(W, "aeNumber")->MaxValue(), 16383);
    SetNumber(W, "aeNumber", 300);
    SetNumber(W, "aeMin", 10);
    // Equal bounds are refused too: 10 and 10 bring the error and leave the form open.
    SetNumber(W, "aeMax", 10);
    SetCheck(W, "cbAssignMin", true);
    Click(W, "btnOk");
    EXPECT_TRUE(W->isVisible());
    EXPECT_EQ(Errors, std::vector<std::string>{kMaxNotGreaterText});
    // 9000 is above the Wheel's limit of 8191, so getting it back also shows that the change to
    // NRPN widened the range.
    SetNumber(W, "aeMax", 9000);
    SetCheck(W, "cbAssignMin", false);
    SetCheck(W, "cbLimited", true);
    Click(W, "btnOk");
  });
  EXPECT_TRUE(ExecuteAddControllerDialog(P));
  EXPECT_EQ(P.Kind, 21);
  EXPECT_EQ(P.Number, 300);
  EXPECT_EQ(P.MinValue, 10);
  EXPECT_EQ(P.MaxValue, 9000);
  EXPECT_EQ(P.Randomize, 1);
  EXPECT_EQ(P.Limited, 1);

  // A kind of none of the five shows the first type; Cancel keeps it.
  TAddCtrlParams Odd;
  Odd.Kind = 99;
  OnToolDialog([](QWidget* W) {
    EXPECT_EQ(Find<QComboBox>(W, "cbType")->currentIndex(), 0);
    Click(W, "btnCancel");
  });
  EXPECT_FALSE(ExecuteAddControllerDialog(Odd));
  EXPECT_EQ(Odd.Kind, 99);
}

TEST_F(EditToolDialogs, TimebaseAsksTwiceBeforeAChange) {
  Integer Out = 0;
  OnToolDialog([](QWidget* W) {
    EXPECT_TRUE(Find<QRadioButton>(W, "rbTimebase120")->isChecked());
    Click(W, "btnOk");
  });
  // OK on the timebase the song already has returns false without a warning, since there is
  // nothing to change.
  EXPECT_FALSE(ExecuteTimebaseDialog(120, Out));
  EXPECT_TRUE(Warnings.empty());

  // The warning's Cancel keeps the form; OK there, then No to the second
  // question: false, but the chosen value is given.
  WarningAnswer = false;
  Answer = false;
  OnToolDialog([this](QWidget* W) {
    Click(W, "rbTimebase480");
    Click(W, "btnOk");
    EXPECT_TRUE(W->isVisible());
    WarningAnswer = true;
    Click(W, "btnOk");
  });
  EXPECT_FALSE(ExecuteTimebaseDialog(120, Out));
  EXPECT_EQ(Out, 480);
  // Both clicks on OK brought the warning, but the sure question came once, because it follows
  // only an accepted warning.
  EXPECT_EQ(Warnings, (std::vector<std::string>{kTimebaseUndoText, kTimebaseUndoText}));
  EXPECT_EQ(Questions, std::vector<std::string>{kTimebaseSureText});

  Answer = true;
  // Out still holds 480 from the call before, so it is cleared to prove that the 96 comes from
  // this one. WarningAnswer is already true from the steps above.
  Out = 0;
  OnToolDialog([](QWidget* W) {
    Click(W, "rbTimebase96");
    Click(W, "btnOk");
  });
  EXPECT_TRUE(ExecuteTimebaseDialog(120, Out));
  EXPECT_EQ(Out, 96);
}

TEST_F(EditToolDialogs, GetValueInItsThreeModes) {
  std::string Text = "unchanged";
  OnToolDialog([this](QWidget* W) {
    auto* Edit = Find<QLineEdit>(W, "edtText");
    EXPECT_TRUE(Edit->isVisibleTo(W));
    EXPECT_EQ(Edit->text(), "Track 1");
    Edit->setText("   ");
    Click(W, "btnOk");
    EXPECT_TRUE(W->isVisible());
    EXPECT_EQ(Errors, std::vector<std::string>{kNotAValidStringText});
    // Enter takes the blanks as they are.
    QTest::keyClick(Edit, Qt::Key_Return);
  });
  EXPECT_TRUE(AskStringValue("Name", "Track 1", Text));
  EXPECT_EQ(Text, "   ");

  OnToolDialog([](QWidget* W) {
    Find<QLineEdit>(W, "edtText")->setText("Other");
    Click(W, "btnCancel");
  });
  EXPECT_FALSE(AskStringValue("Name", "Track 1", Text));
  // Cancel returns false but still sets Text, to the default that was passed in, so callers must
  // go by the result.
  EXPECT_EQ(Text, "Track 1");

  Integer Value = 0;
  OnToolDialog([](QWidget* W) {
    auto* E = Find<TAudioEdit>(W, "aeValue");
    EXPECT_EQ(E->MaxValue(), 16383);
    // 20000 is brought down to the field's maximum, and OK returns 16383.
    SetNumber(W, "aeValue", 20000);
    Click(W, "btnOk");
  });
  EXPECT_TRUE(AskPatchBankValue("Bank", 5, Value));
  EXPECT_EQ(Value, 16383);

  // A number typed and taken with Enter.
  OnToolDialog([](QWidget* W) {
    auto* E = Find<TAudioEdit>(W, "aeValue");
    E->EditBox()->setFocus();
    // The field opens with 5; selecting it first makes the typed digits replace it instead of
    // joining it.
    E->EditBox()->selectAll();
    QTest::keyClicks(E->EditBox(), "1234");
    QTest::keyClick(E->EditBox(), Qt::Key_Return);
  });
  EXPECT_TRUE(AskPatchBankValue("Bank", 5, Value));
  EXPECT_EQ(Value, 1234);

  // The rack's integer question is this form once installed.
  InstallEditToolDialogs();
  OnToolDialog([](QWidget* W) {
    EXPECT_EQ(Find<QLabel>(W, "lblPrompt")->text(), "How many ?");
    SetNumber(W, "aeValue", -40);
    Click(W, "btnOk");
  });
  EXPECT_TRUE(AskIntegerValue("Count", "How many ?", 3, Value));
  EXPECT_EQ(Value, -40);
  // The handler is global and would otherwise stay installed for later tests.
  SetAskIntegerHandler(nullptr);
}

TEST_F(EditToolDialogs, GetTimeGivesTheTickOfTheChosenPosition) {
  TSequencer Seq;
  Integer Tick = -1;
  OnToolDialog([](QWidget* W) {
    auto* T = Find<TTimeEdit>(W, "teTime");
    EXPECT_EQ(T->Bar(), 2);
    T->BarEdit()->setValue(3);
    T->BeatEdit()->setValue(2);
    Click(W, "btnOk");
  });
  EXPECT_TRUE(AskSongTime(&Seq, 4 * 120, Tick));
  // Bars and beats count from 1. With 120 ticks to a beat and four beats to a bar, tick 480 opens
  // as bar 2, and bar 3 beat 2 is 960 + 120 = 1080.
  EXPECT_EQ(Tick, 2 * 4 * 120 + 120);
}

TEST_F(EditToolDialogs, HelpOpensTheFormsTopic) {
  Integer Topic = -1;
  EditToolHelpHandler() = [&](Integer T) { Topic = T; };
  // The form is built directly and not run modally, so the button can be clicked without
  // OnToolDialog.
  TAForm_Transpose F;
  Click(&F, "btnHelp");
  EXPECT_EQ(Topic, 1019);
  // The handler refers to the local Topic, so it has to be removed before the test returns.
  EditToolHelpHandler() = nullptr;
}

TEST(EditToolPresetBox, ListsChoosesSavesAndDeletesByName) {
  StudioTestApp();
  TQuantizeFile File;
  for (const char* N : {"zeta", "Alpha", "mid"}) {
    TQuantizePreset P;
    P.Name = N;
    // Each preset carries the code of its name's first letter, so Shown tells which one was loaded
    // last.
    P.Params.Resolution = static_cast<SmallInt>(N[0]);
    File.Add(P);
  }
  QComboBox Box;
  TToolPresetBox<TQuantizePreset> Presets(&Box, &File);
  SmallInt Shown = 0;
  Presets.SetOnLoad([&](const TQuantizePreset& P) { Shown = P.Params.Resolution; });
  Presets.Refill();
  ASSERT_EQ(Box.count(), 3);
  // The box sorts without regard to letter case, while the file keeps the order of adding: zeta,
  // Alpha, mid.
  EXPECT_EQ(Box.itemText(0), "Alpha");
  EXPECT_EQ(Box.itemText(2), "zeta");

  // Typing a name in other letter case with blanks loads that preset.
  QTest::keyClicks(Box.lineEdit(), " MID ");
  EXPECT_EQ(Shown, 'm');
  // Saving under it overwrites that preset in place and takes the new name.
  TQuantizePreset* Saved = Presets.Save([](TQuantizePreset& P) { P.Params.Resolution = 99; });
  ASSERT_NE(Saved, nullptr);
  EXPECT_EQ(File.Count(), 3);
  // Index 2 is where mid was added, so the preset kept its place in the file while its name
  // changed.
  EXPECT_EQ(File.Items(2)->Name, "MID");
  EXPECT_EQ(File.Items(2)->Params.Resolution, 99);
  // A new name is appended.
  Box.setEditText("beta");
  Presets.Save([](TQuantizePreset& P) { P.Params.Resolution = 7; });
  ASSERT_EQ(File.Count(), 4);
  EXPECT_EQ(Box.itemText(1), "beta");
  Box.setEditText("  ");
  // A name of blanks only is not saved, and null is returned.
  EXPECT_EQ(Presets.Save([](TQuantizePreset&) {}), nullptr);

  // Deleting takes exactly the trimmed text, then shows the item before.
  Box.setEditText("Beta");
  // Loading ignores letter case but deleting does not: Beta leaves beta alone, while the trailing
  // blank in the next try is trimmed away.
  EXPECT_FALSE(Presets.Delete([&](const ShortString& N) { return File.DeletePreset(N); }));
  Box.setEditText("beta ");
  EXPECT_TRUE(Presets.Delete([&](const ShortString& N) { return File.DeletePreset(N); }));
  EXPECT_EQ(File.Count(), 3);
  // beta stood at index 1, so the box goes to index 0, and the load callback runs again for Alpha.
  EXPECT_EQ(Box.currentText(), "Alpha");
  EXPECT_EQ(Shown, 'A');
}

TEST(EditToolsMenu, TheMainWindowListsTheStoredTools) {
  StudioTestApp();
  TEnvToolsFile Tools;
  Tools.Add(TEnvTool{"Notes", "/bin/true"});
  Tools.Add(TEnvTool{"Other", "/bin/false --quiet"});
  // The tools are written to the default file, which is where the LoadTools hook set by
  // InstallEditToolDialogs finds them.
  ASSERT_TRUE(Tools.Save());
  InstallEditToolDialogs();
  auto Listed = MainFormHooks().LoadTools();
  ASSERT_EQ(Listed.size(), 2u);
  EXPECT_EQ(Listed[1].first, "Other");
  EXPECT_EQ(Listed[1].second, "/bin/false --quiet");
  // The hook, the handler and the saved file all outlive the test, so each is taken away again.
  MainFormHooks().LoadTools = nullptr;
  SetAskIntegerHandler(nullptr);
  std::remove(TEnvToolsFile::DefaultFileName().c_str());
}

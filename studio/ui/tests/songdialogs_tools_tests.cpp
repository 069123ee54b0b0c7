// The quantize, rhythm quantize and randomizer dialogs as the user works
// them: values set by objectName, the records the launchers hand back,
// presets saved only by OK, and Cancel changing nothing.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>

#include "foundation/base/qnmessages.h"
#include "sequencer/song/sequencer.h"
#include "studio/projects/projecthooks.h"
#include "sequencer/edittools/builtinpresets.h"
#include "studio/ui/songdialogs/limiterdialog.h"
#include "studio/ui/songdialogs/quantizedialogs.h"
#include "studio/ui/songdialogs/randomizedialog.h"
#include "studio/ui/tests/songdialogs_fixture.h"

namespace fs = std::filesystem;

namespace {

// Every test starts without preset files.
class ToolDialogTest : public SongDialogFixture {
 protected:
  void SetUp() override {
    SongDialogFixture::SetUp();
    for (const std::string& f : {TEventRangerFile::DefaultFileName(), TQuantizeFile::DefaultFileName(),
                                 TRhythmQuantizeFile::DefaultFileName(), TRandomizerFile::DefaultFileName()})
      fs::remove(f);
  }
};

TQuantizeParams CallerQuantize() {
  TQuantizeParams p;
  p.Resolution = 60;
  p.Strength = 80;
  p.Reserved11[3] = 0xAB;
  p.Extra = 1234;
  return p;
}

TEST_F(ToolDialogTest, QuantizeShowsAndReturnsItsFieldsOnly) {
  TQuantizeParams p = CallerQuantize();
  Answer([this](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Quantize");
    EXPECT_EQ(Find<QSpinBox>(d, "edResolution")->value(), 60);
    EXPECT_EQ(Find<QLabel>(d, "lblStrength")->text(), "80%");
    EXPECT_FALSE(Find<QSpinBox>(d, "edOffset")->isEnabled());
    Find<QSlider>(d, "tbSwing")->setValue(65);
    EXPECT_EQ(Find<QLabel>(d, "lblSwing")->text(), "65%");
    Find<QCheckBox>(d, "cbDurations")->setChecked(false);
    Find<QCheckBox>(d, "cbLimit")->setChecked(true);
    // "..." asks for a resolution, starting at a sixteenth.
    Answer([](QDialog* r) {
      EXPECT_EQ(r->windowTitle(), "Resolution");
      EXPECT_EQ(Find<QSpinBox>(r, "seResolution")->value(), 30);
      Find<QSpinBox>(r, "seResolution")->setValue(40);
      Click(r, "btnOk");
    });
    Click(d, "btnResolution");
    EXPECT_EQ(Find<QSpinBox>(d, "edResolution")->value(), 40);
    // A preset needs a name; a named one is kept only by OK.
    Click(d, "btnSavePreset");
    EXPECT_EQ(errors, (std::vector<std::string>{"Must have a name for the sequence ..."}));
    Type(d, "cbPresets", "  Tight ");
    Click(d, "btnSavePreset");
    EXPECT_EQ(Find<QComboBox>(d, "cbPresets")->count(), 1);
    Click(d, "btnCancel");
  });
  EXPECT_FALSE(ExecuteQuantizeDialog(120, p));
  EXPECT_EQ(p, CallerQuantize());
  EXPECT_FALSE(fs::exists(TQuantizeFile::DefaultFileName()));

  Answer([](QDialog* d) {
    Find<QSlider>(d, "tbStrength")->setValue(33);
    Type(d, "cbPresets", "Tight");
    Click(d, "btnSavePreset");
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteQuantizeDialog(120, p));
  EXPECT_EQ(p.Strength, 33);
  EXPECT_EQ(p.Reserved11[3], 0xAB);
  EXPECT_EQ(p.Extra, 1234);

  // Choosing the preset (in other letter case) loads only the fields shown;
  // the caller's reserved bytes and its word at 28 come back as they were.
  TQuantizeParams q;
  q.Reserved11[0] = 7;
  q.Extra = -5;
  Answer([](QDialog* d) {
    auto* box = Find<QComboBox>(d, "cbPresets");
    ASSERT_EQ(box->count(), 1);
    EXPECT_EQ(box->itemText(0), "Tight");
    box->setEditText("TIGHT");
    EXPECT_EQ(Find<QSlider>(d, "tbStrength")->value(), 33);
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteQuantizeDialog(120, q));
  EXPECT_EQ(q.Strength, 33);
  EXPECT_EQ(q.Resolution, 60);
  EXPECT_EQ(q.Reserved11[0], 7);
  EXPECT_EQ(q.Extra, -5);
}

// Clipboard tracks holding a bar of quarter notes at 120 ticks.
struct Clip {
  TSequencerTracks tracks{nullptr};
  Clip() {
    TSequencerTrack* t = tracks.AddTrack(1);
    for (Integer i = 0; i < 4; ++i) {
      TEventRecord* e = NewEventRecord();
      e->Kind = ekNoteOn, e->Time = i * 120, e->Data1 = 60, e->Data2 = 100, e->Duration = 60;
      t->Events()->Add(e);
    }
  }
  TRhythmClipboard Get() { return {&tracks, 0, 480}; }
};

TEST_F(ToolDialogTest, RhythmQuantizeWithAndWithoutTheClipboard) {
  TRhythmQuantizeParams p;
  p.Resolution = 15;
  p.Limited = 1;
  // No notes and no presets: OK stays disabled; Cancel gives false.
  Answer([](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Quantize To Rhythm");
    EXPECT_FALSE(Find<QPushButton>(d, "btnOk")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(d, "btnNewFromClipboard")->isEnabled());
    EXPECT_EQ(Find<QSpinBox>(d, "edResolution")->value(), 15);
    Click(d, "btnCancel");
  });
  EXPECT_FALSE(ExecuteRhythmQuantizeDialog(120, p, TRhythmClipboard(), true));
  EXPECT_TRUE(p.Steps.empty());

  // With notes on the clipboard and no preset chosen the clipboard's
  // pattern comes back; a new preset from it keeps its name.
  Clip clip;
  Answer([this](QDialog* d) {
    EXPECT_TRUE(Find<QPushButton>(d, "btnOk")->isEnabled());
    Click(d, "btnNewFromClipboard");
    EXPECT_EQ(infos, (std::vector<std::string>{"Type a name for the new preset ..."}));
    Type(d, "cbSequences", "Quarters");
    Click(d, "btnNewFromClipboard");
    ASSERT_EQ(Find<QComboBox>(d, "cbSequences")->count(), 1);
    Type(d, "cbSequences", "quarters");
    Click(d, "btnNewFromClipboard");
    EXPECT_EQ(errors, (std::vector<std::string>{"That preset name is already being used !"}));
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteRhythmQuantizeDialog(120, p, clip.Get(), false));
  ASSERT_EQ(p.StepCount(), 4);
  EXPECT_EQ(p.Steps[1].Time, 480);  // at 480 ticks per quarter
  EXPECT_EQ(p.Length, 1920);
  EXPECT_EQ(p.Limited, 0);  // not kept

  // The saved file imported twice lists its presets twice.
  const std::string rhm = ::testing::TempDir() + "/two.rhm";
  fs::copy_file(TRhythmQuantizeFile::DefaultFileName(), rhm, fs::copy_options::overwrite_existing);
  SetSongFileQuestion([&rhm](bool, const std::string& title, const std::string&, const std::string&) {
    EXPECT_EQ(title, "Import Rhythm Quantize Presets");
    return rhm;
  });
  TRhythmQuantizeParams q;
  Answer([](QDialog* d) {
    Click(d, "btnImport");
    Click(d, "btnImport");
    auto* box = Find<QComboBox>(d, "cbSequences");
    EXPECT_EQ(box->count(), 3);
    // Choosing a preset chooses its pattern, so OK is there without notes.
    box->setCurrentIndex(0);
    EXPECT_TRUE(Find<QPushButton>(d, "btnOk")->isEnabled());
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteRhythmQuantizeDialog(120, q, TRhythmClipboard(), true));
  EXPECT_EQ(q.StepCount(), 4);
}

TEST_F(ToolDialogTest, RandomizerChecksItsSourceAndStoresTheSteps) {
  TRandomizerStruct p;
  p.TimeSource = 0;
  p.MinRandomDuration = 100;
  p.MaxRandomDuration = 100;
  p.PatternAssigned = 1;
  p.Pattern.Steps = {{0, 60, 100}};
  p.Pattern.Resolution = 15;
  const TRandomizerStruct before = p;
  Answer([this](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Event Randomizer");
    EXPECT_TRUE(Find<QGroupBox>(d, "gbRandomTimes")->isVisibleTo(d));
    EXPECT_FALSE(Find<QGroupBox>(d, "gbSteps")->isVisibleTo(d));
    Click(d, "btnOk");
    EXPECT_EQ(errors, (std::vector<std::string>{"Max Duration must be greater than Min Duration ..."}));
    Find<QRadioButton>(d, "rbSteps")->setChecked(true);
    EXPECT_TRUE(Find<QGroupBox>(d, "gbSteps")->isVisibleTo(d));
    Click(d, "btnNoSteps");
    Click(d, "btnOk");
    EXPECT_EQ(errors.back(), "You must at least select one step ...");
    Find<QRadioButton>(d, "rbRhythmPreset")->setChecked(true);
    EXPECT_EQ(Find<QLabel>(d, "lblRhythm")->text(), "Preset Assigned");
    Type(d, "cbPresets", "Mine");
    Click(d, "btnSavePreset");
    Click(d, "btnCancel");
  });
  EXPECT_FALSE(ExecuteRandomizeDialog(&song, p));
  EXPECT_EQ(p, before);
  EXPECT_FALSE(fs::exists(TRandomizerFile::DefaultFileName()));

  Answer([](QDialog* d) {
    Find<QRadioButton>(d, "rbSteps")->setChecked(true);
    Find<QSpinBox>(d, "seSteps")->setValue(4);
    Click(d, "btnNoSteps");
    QCheckBox* first = d->findChild<QCheckBox*>("cbStep1");
    ASSERT_NE(first, nullptr);
    first->setChecked(true);
    // A change of the probability sets the boxes from the loaded flags again.
    Find<QSpinBox>(d, "seProbability")->setValue(50);
    EXPECT_TRUE(d->findChild<QCheckBox*>("cbStep2")->isChecked());
    Click(d, "btnNoSteps");
    d->findChild<QCheckBox*>("cbStep1")->setChecked(true);
    d->findChild<QCheckBox*>("cbStep3")->setChecked(true);
    Click(d, "btnOk");
  });
  p.Steps.fill(1);
  ASSERT_TRUE(ExecuteRandomizeDialog(&song, p));
  EXPECT_EQ(p.TimeSource, 2);
  EXPECT_EQ(p.StepCount, 4);
  EXPECT_EQ(p.Probability, 50);
  EXPECT_EQ((std::vector<Byte>(p.Steps.begin(), p.Steps.begin() + 4)), (std::vector<Byte>{1, 0, 1, 0}));
  // A preset of steps keeps no pattern, although one had been assigned.
  EXPECT_EQ(p.Pattern.StepCount(), 0);
  EXPECT_EQ(p.Pattern.TimeStrength, 50);
  EXPECT_EQ(p.Pattern.Resolution, 0);
}

TEST_F(ToolDialogTest, LimiterRestrictsByToolAndKeepsPresetsPerTool) {
  TEventLimits quantize;
  InitEventFilter(etlQuantize, quantize);
  quantize.Tool = etlQuantize;
  const TEventLimits before = quantize;
  // Quantize leaves every group enabled; a preset saved and a change made
  // are dropped by Cancel.
  Answer([](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Event Limiter - Quantize");
    EXPECT_TRUE(Find<QCheckBox>(d, "cbControl")->isEnabled());
    EXPECT_TRUE(Find<QSpinBox>(d, "seWheelAmountMin")->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(d, "cbRandomizeDiatonic")->isEnabled());
    Find<QSpinBox>(d, "seNoteKeyMin")->setValue(36);
    Type(d, "cbPresets", "Low notes");
    Click(d, "btnSavePreset");
    Click(d, "btnCancel");
  });
  TEventLimits l = quantize;
  EXPECT_FALSE(ExecuteEventLimiterDialog(etlQuantize, l));
  EXPECT_EQ(l, before);
  EXPECT_FALSE(fs::exists(TEventRangerFile::DefaultFileName()));

  // Saved with OK; the enable box sets its first "inc" box; the two table
  // filters exclude each other.
  Answer([](QDialog* d) {
    Find<QSpinBox>(d, "seNoteKeyMin")->setValue(36);
    auto* control = Find<QCheckBox>(d, "cbControl");
    auto* number = Find<QCheckBox>(d, "cbCtrlNumberInc");
    Tick(control);
    EXPECT_TRUE(number->isChecked());
    Tick(control);
    EXPECT_FALSE(number->isChecked());
    Tick(Find<QCheckBox>(d, "cbNoteTableInc"));
    Tick(Find<QCheckBox>(d, "cbChordsInc"));
    EXPECT_FALSE(Find<QCheckBox>(d, "cbNoteTableInc")->isChecked());
    Type(d, "cbPresets", "Low notes");
    Click(d, "btnSavePreset");
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteEventLimiterDialog(etlQuantize, l));
  EXPECT_EQ(l.NoteKeyMin, 36);
  EXPECT_EQ(l.ControllersOn, 0);
  EXPECT_EQ(l.CtrlNumberOn, 0);
  EXPECT_EQ(l.ChordsOn, 1);
  EXPECT_EQ(l.NoteTableOn, 0);
  EXPECT_EQ(l.Name, "Low notes");

  // Scale Velocity edits notes only, and does not list Quantize's presets;
  // "&No Events" then OK gives every kind off, full ranges, ticks 0..999.
  TEventLimits v;
  InitEventFilter(etlScaleVelocity, v);
  Answer([](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Event Limiter - Scale Velocity");
    EXPECT_EQ(Find<QComboBox>(d, "cbPresets")->count(), 0);
    for (const char* n : {"cbKeyAft", "cbControl", "cbWheel", "cbText", "cbTempoChanges", "cbMarkers"}) {
      EXPECT_FALSE(Find<QCheckBox>(d, n)->isEnabled()) << n;
      EXPECT_FALSE(Find<QCheckBox>(d, n)->isChecked()) << n;
    }
    EXPECT_FALSE(Find<QSpinBox>(d, "seRpnValueMax")->isEnabled());
    EXPECT_TRUE(Find<QCheckBox>(d, "cbNote")->isEnabled());
    Find<QSpinBox>(d, "seTickMax")->setValue(1500);
    Find<QSpinBox>(d, "seNoteVelocityMin")->setValue(20);
    Click(d, "btnNoEvents");
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteEventLimiterDialog(etlScaleVelocity, v));
  EXPECT_EQ(v.Tool, etlScaleVelocity);
  EXPECT_FALSE(AnyEventFilterActive(v));
  EXPECT_EQ(v.NoteKeyOn, 0);
  EXPECT_EQ(v.NoteVelocityMin, 0);
  EXPECT_EQ(v.WheelAmountMin, -8192);
  EXPECT_EQ(v.TickMin, 0);
  EXPECT_EQ(v.TickMax, 999);
  EXPECT_EQ(v.TemposOn, 0);

  // Randomize: the diatonic switch is on and free; "&All Events" checks
  // every box.
  TEventLimits r;
  Answer([](QDialog* d) {
    EXPECT_TRUE(Find<QCheckBox>(d, "cbRandomizeDiatonic")->isEnabled());
    EXPECT_TRUE(Find<QCheckBox>(d, "cbRandomizeDiatonic")->isChecked());
    Click(d, "btnNoEvents");
    Click(d, "btnAllEvents");
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteEventLimiterDialog(etlRandomize, r));
  EXPECT_EQ(r.MarkersOn, 1);
  EXPECT_EQ(r.NrpnValueOn, 1);
  EXPECT_EQ(r.RandomizeDiatonic, 1);
}

}  // namespace

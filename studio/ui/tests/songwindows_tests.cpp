// The song's small windows: markers with their undo steps, the metronome
// and its count-in, project information, the globals window, the beat
// calculator, the about box and the images dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTableWidget>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "foundation/app/audioimages.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnsystem.h"
#include "foundation/base/qnsysutils.h"
#include "foundation/ui/controls/audioedit.h"
#include "sequencer/edits/undo.h"
#include "sequencer/playback/metronome.h"
#include "sequencer/song/songseams.h"
#include "studio/ui/project/timeedit.h"
#include "studio/ui/songdialogs/aboutdialogs.h"
#include "studio/ui/songdialogs/markersdialog.h"
#include "studio/ui/songdialogs/metronomedialogs.h"
#include "studio/ui/songdialogs/projectinfodialog.h"
#include "studio/ui/songdialogs/seqglobals.h"
#include "studio/ui/tests/songdialogs_fixture.h"

namespace {

// Drives the windows through a queue of answers: a test first hands Answer one function for each
// dialog it expects, in the order they will open, then calls the launcher, which runs those
// functions against the live widgets before it returns. Results are then read back from the song,
// from a freshly loaded settings object or from captured MIDI messages. The globals window and the
// beat calculator are not answered this way; they stay open while the test works their controls
// directly. The count-in form is also stepped by hand, so its click ticks can be checked exactly.
class SongWindows : public SongDialogFixture {
 protected:
  // The marker editor's answer: time and name, then OK.
  std::function<void(QDialog*)> MarkerAnswer(Integer Tick, const QString& Name) {
    // Captures by value, because the function runs later, when the editor opens, and by then the
    // arguments of this call are gone.
    return [Tick, Name](QDialog* d) {
      Find<TTimeEdit>(d, "teTime")->SetTime(Tick);
      Find<QLineEdit>(d, "edtDescription")->setText(Name);
      Click(d, "btnOk");
    };
  }
  // Copies the song's markers in list order into tick and name pairs, so one comparison checks
  // times, names, order and count together.
  std::vector<std::pair<Integer, std::string>> Markers() const {
    std::vector<std::pair<Integer, std::string>> m;
    for (Integer i = 0; i < song.Markers()->Count(); ++i)
      m.emplace_back(song.Markers()->GetMarker(i)->Tick, song.Markers()->GetMarker(i)->Name);
    return m;
  }
  using MarkerList = std::vector<std::pair<Integer, std::string>>;
};

// Three windows are run one after another on the same song, and each starts from the markers the
// one before it left. The undo checks at the end depend on that chain.
TEST_F(SongWindows, MarkersAreAddedMovedRenamedAndRemovedAsUndoSteps) {
  // Empty: only the header shows.
  Answer([this](QDialog* d) {
    EXPECT_EQ(Find<QTableWidget>(d, "SG_Markers")->rowCount(), 0);
    EXPECT_EQ(d->windowTitle(), "Song Markers");
    // Each press opens the marker editor inside this handler, and the editor takes the next queued
    // answer: Chorus first, then Verse.
    Click(d, "btnNew");
    Click(d, "btnNew");
    EXPECT_EQ(Find<QTableWidget>(d, "SG_Markers")->rowCount(), 2);
    // Sorted by time; the row shows number, time, position and name.
    EXPECT_EQ(Find<QTableWidget>(d, "SG_Markers")->item(0, 2)->text(), "001:03:000");
    EXPECT_EQ(Find<QTableWidget>(d, "SG_Markers")->item(0, 3)->text(), "Verse");
    EXPECT_EQ(Find<QTableWidget>(d, "SG_Markers")->item(1, 0)->text(), "2");
    Click(d, "btnOk");
  });
  // Queued after the dialog's own answer because the editor opens second. The later marker is
  // entered first, so finding Verse in row 0 proves the sorting. At 120 ticks a quarter, tick 240
  // is two quarters in, which is bar 1, beat 3.
  Answer(MarkerAnswer(960, "Chorus"));
  Answer(MarkerAnswer(240, "Verse"));
  ASSERT_TRUE(ShowMarkersDialog(&song));
  const MarkerList added{{240, "Verse"}, {960, "Chorus"}};
  EXPECT_EQ(Markers(), added);
  // Two markers were added in one window, yet there is a single undo item: the step belongs to the
  // window, not to the marker.
  ASSERT_EQ(song.UndoList()->Count(), 1);
  EXPECT_EQ(song.UndoList()->GetItem(0)->Description(), "Markers");

  // Moved and renamed: the chorus goes before the verse.
  Answer([this](QDialog* d) {
    auto* grid = Find<QTableWidget>(d, "SG_Markers");
    // Row 1 is the Chorus at 960. Its new time of 120 puts it ahead of the Verse at 240.
    grid->setCurrentCell(1, 0);
    Click(d, "btnEdit");
    Click(d, "btnOk");
  });
  Answer(MarkerAnswer(120, "Intro"));
  ASSERT_TRUE(ShowMarkersDialog(&song));
  const MarkerList moved{{120, "Intro"}, {240, "Verse"}};
  EXPECT_EQ(Markers(), moved);

  // Removed.
  Answer([this](QDialog* d) {
    // After the move row 1 is the Verse, so the Intro is what remains.
    Find<QTableWidget>(d, "SG_Markers")->setCurrentCell(1, 0);
    Click(d, "btnRemove");
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ShowMarkersDialog(&song));
  const MarkerList removed{{120, "Intro"}};
  EXPECT_EQ(Markers(), removed);
  ASSERT_EQ(song.UndoList()->Count(), 3);

  // Each window's changes are one step back and forth.
  ASSERT_TRUE(song.Undo());
  EXPECT_EQ(Markers(), moved);
  ASSERT_TRUE(song.Undo());
  EXPECT_EQ(Markers(), added);
  ASSERT_TRUE(song.Undo());
  EXPECT_TRUE(Markers().empty());
  ASSERT_TRUE(song.Redo());
  ASSERT_TRUE(song.Redo());
  EXPECT_EQ(Markers(), moved);
}

TEST_F(SongWindows, CancelRestoresTheMarkersAndOkWithoutChangesLeavesNoStep) {
  // Adds the marker directly to the song, not through the dialog, so the undo list is still empty.
  // The modified flag is then cleared so that the later check sees just what the dialogs do.
  AddMarkerRecord(480, "Bridge", song.Markers());
  song.SetModified(false);
  Answer([this](QDialog* d) {
    Click(d, "btnNew");
    // The new marker at tick 0 sorts ahead of Bridge at 480, so row 0 is the one just added, and
    // the edit moves it to 1200. Cancel has to discard both the addition and the edit.
    Find<QTableWidget>(d, "SG_Markers")->setCurrentCell(0, 0);
    Click(d, "btnEdit");
    EXPECT_EQ(Find<QTableWidget>(d, "SG_Markers")->rowCount(), 2);
    Click(d, "btnCancel");
  });
  Answer(MarkerAnswer(0, "Start"));
  Answer(MarkerAnswer(1200, "Renamed"));
  EXPECT_FALSE(ShowMarkersDialog(&song));
  const MarkerList before{{480, "Bridge"}};
  EXPECT_EQ(Markers(), before);
  Answer([](QDialog* d) { Click(d, "btnOk"); });
  // OK without a change returns false, the same as Cancel, so a caller can't tell the two apart by
  // the result.
  EXPECT_FALSE(ShowMarkersDialog(&song));
  EXPECT_EQ(song.UndoList()->Count(), 0);
  EXPECT_FALSE(song.Modified());
  // A blank name keeps the editor open; nothing is added.
  Answer([this](QDialog* d) {
    Click(d, "btnNew");
    Click(d, "btnOk");
  });
  Answer([this](QDialog* d) {
    Find<QLineEdit>(d, "edtDescription")->setText("   ");
    Click(d, "btnOk");
    // The spaces count as a blank name, so OK must leave the editor open. The handler then has to
    // cancel it, or the outer window would never get to its own OK.
    EXPECT_TRUE(d->isVisible());
    Click(d, "btnCancel");
  });
  EXPECT_FALSE(ShowMarkersDialog(&song));
  EXPECT_EQ(Markers(), before);
}

// The engine side of the song: the short messages it sent and the main
// position's tick at each.
struct ClickEngine : TSequencerEngine {
  TSequencer* song = nullptr;
  std::vector<std::pair<Integer, Cardinal>> sent;
  // Notes the play position at the moment of sending, which lets the test compare click times in
  // ticks. Without a song the tick is recorded as -1.
  void SendShortMidi(Integer, Cardinal m) override { sent.emplace_back(song ? song->PlayPositionTick() : -1, m); }
  // Returns a fixed handle and keeps no callback, so time advances through the test's own
  // TimerTick calls.
  Integer AddTimerCallback(TSoundEngineCallback, void*) override { return 7; }
};

TEST_F(SongWindows, MetronomeSettingsAreKeptAndClickOnTheBeatsOfAPlayedSong) {
  // With an empty directory the path below would be relative to the working directory. The
  // settings file is removed so that the dialog opens with the defaults.
  ASSERT_FALSE(SystemDir.empty());
  std::filesystem::remove(SystemDir + "Config/envMetronome.env");
  Answer([this](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Metronome");
    // 42 is 3 times 12 plus 6: octave 3, and the sixth semitone above C is F#.
    EXPECT_EQ(Find<TAudioEdit>(d, "aeNote")->ValueText(), "F#3");  // the default note 42
    Tick(Find<QCheckBox>(d, "cbxPlayback"));
    Find<TAudioEdit>(d, "aeCountIn")->SetValue(2);
    Find<TAudioEdit>(d, "aeNote")->SetValue(37);
    Find<TAudioEdit>(d, "aeChannel")->SetValue(10);
    Find<TAudioEdit>(d, "aeVelocity")->SetValue(90);
    Find<TAudioEdit>(d, "aeDuration")->SetValue(30);
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteMetronomeDialog(&song));
  EXPECT_EQ(song.Metronome()->FClickWhilePlaying, 1);
  EXPECT_EQ(song.Metronome()->FCountInLength, 2);
  // Saved as the settings every song starts with.
  TSequencer next;
  // A new sequencer has seen nothing of the dialog, so these values can have come only from the
  // stored settings.
  next.LoadSettings();
  EXPECT_EQ(next.Metronome()->FNote, 37);
  EXPECT_EQ(next.Metronome()->FCountInLength, 2);
  EXPECT_EQ(next.Metronome()->FClickWhilePlaying, 1);
  // Cancel changes nothing.
  Answer([this](QDialog* d) {
    Find<TAudioEdit>(d, "aeNote")->SetValue(60);
    Click(d, "btnCancel");
  });
  EXPECT_FALSE(ExecuteMetronomeDialog(&song));
  EXPECT_EQ(song.Metronome()->FNote, 37);

  // Played without a device, 10 ms a step at 100 BPM (5 ms a tick): a
  // click on every quarter, 30 ticks long.
  ClickEngine engine;
  engine.song = &song;
  song.SetEngine(&engine);
  song.Tracks()->AddTrack(1);
  ASSERT_TRUE(song.Play());
  // 300 steps of 10 ms are 3000 ms, or 600 ticks at 5 ms each. That is five quarters, enough for
  // the four clicks required below.
  for (int i = 0; i < 300; ++i) song.TimerTick(10);
  song.Stop();
  // The engine is a local and is destroyed before the fixture's song, so the song must let go of
  // it first.
  song.SetEngine(nullptr);
  std::vector<Integer> ons, offs;
  for (auto& [tick, m] : engine.sent) {
    // A short message packs status, note and velocity from the low byte up. 0x99 is note-on for
    // channel 10, since channels count from 0 in the status byte; 0x89 below is the matching
    // note-off, with velocity 0.
    if (m == (0x99u | (37u << 8) | (90u << 16))) ons.push_back(tick);
    if (m == (0x89u | (37u << 8))) offs.push_back(tick);
  }
  ASSERT_GE(ons.size(), 4u);
  for (size_t i = 0; i < ons.size(); ++i) {
    // The tick must lie past the beat because the position moves on before the click is sent. A
    // step is 2 ticks, so the click for beat 1 may come at 121 or 122, but not at 120.
    EXPECT_GT(ons[i], Integer(i) * 120) << i;
    EXPECT_LE(ons[i], Integer(i) * 120 + 2) << i;  // within the step after the beat
  }
  ASSERT_GE(offs.size(), 3u);
  EXPECT_GT(offs[0], 30);
  EXPECT_LE(offs[0], 32);
}

// Four quarters of 120 ticks make a count-in of 480 ticks. Steps of 8 land exactly on 480 and end
// it with four clicks; steps of 7 reach 476 and then 483, past the fifth beat, so one more click
// is sent. The first note-off falls on the first step past the click's length: 32 for steps of 8
// and 35 for steps of 7, with a length of 30.
TEST(CountIn, ClicksEveryQuarterAndEndsAtItsLength) {
  StudioTestApp();
  struct Case {
    Integer Step;       // ms a timer step, at 1 ms a tick
    Integer Duration;   // the metronome's length
    size_t Clicks;
    Integer FirstOff;   // tick of the first note-off
  } cases[] = {
      {8, 200, 4, 112},  // a long click is cut to 110 ticks: off at the first step past 110
      {8, 30, 4, 32},
      {7, 30, 5, 35},    // the last step lands past 480: a fifth click, cut off at once
  };
  for (const Case& c : cases) {
    TSequencer s;
    TMetronome m(&s);
    m.FCountInLength = 4;
    m.FLength = SmallInt(c.Duration);
    m.FChannel = 10;
    m.FNote = 37;
    m.FVelocity = 100;
    TAForm_CountIn form;
    std::vector<std::pair<Integer, Cardinal>> sent;
    // The sender stands in for a MIDI output and stamps each message with the form's position,
    // rounded to a whole tick.
    form.SetSender([&](Integer, Cardinal msg) { sent.emplace_back(RoundToInt(form.Position()), msg); });
    form.Start(m, 120, 1.0f, false);
    // Caps the loop below, so a count-in that never reports its end fails the test instead of
    // hanging it.
    Integer steps = 0;
    while (!form.TimerTick(c.Step)) ASSERT_LT(++steps, 1000);
    size_t ons = 0;
    Integer firstOff = -1;
    for (auto& [tick, msg] : sent) {
      if ((msg & 0xFF) == 0x99) ++ons;
      if ((msg & 0xFF) == 0x89 && firstOff < 0) firstOff = tick;
    }
    EXPECT_EQ(ons, c.Clicks) << c.Step;
    EXPECT_EQ(firstOff, c.FirstOff) << c.Step << " " << c.Duration;
    // The end is noticed at a step, so the position may overshoot 480, but by less than one step.
    EXPECT_GE(form.Position(), 480.0f);
    EXPECT_LT(form.Position(), 480.0f + Single(c.Step));
    // The last message must be a note-off, even when a click began on the final step; otherwise
    // that note would keep sounding.
    EXPECT_EQ((sent.back().second & 0xFF), 0x89u);  // ends with a note-off
    EXPECT_EQ(form.BeatsDone(), Integer(c.Clicks));
  }
}

TEST_F(SongWindows, TheCountInWindowRunsOnItsTimerOrIsCancelled) {
  TMetronome m(&song);
  m.FCountInLength = 2;
  // 0.5 ms a tick: two quarters take 120 ms.
  Answer([](QDialog* d) { EXPECT_EQ(d->windowTitle(), "Counting-In"); });
  // The answer only reads the title and presses nothing, so true here means the window finished on
  // its own timer.
  EXPECT_TRUE(RunCountIn(&song, &m, 120, 0.5f));
  // 1000 quarters at 60 ms each would take a minute, so the Cancel arrives long before the natural
  // end.
  m.FCountInLength = 1000;
  Answer([](QDialog* d) { Click(d, "btnCancel"); });
  EXPECT_FALSE(RunCountIn(&song, &m, 120, 0.5f));
}

TEST_F(SongWindows, ProjectInformationIsShownAndStored) {
  song.SongInfo()[0] = "Song A";
  song.SongInfo()[9] = "555-0100";
  // The information text is kept in the song as one comma text. The empty last line must survive,
  // and shows up as the newline at the end of the memo's text.
  const std::string data = LinesToCommaText({"first line", "second, with comma", ""});
  song.SongData().assign(data.begin(), data.end());
  AddMarkerRecord(10, "m", song.Markers());
  // The time is a fraction of a day: 1/24 is one hour and 61/86400 is 61 seconds, giving 1 hour, 1
  // minute and 1 second.
  song.SetEditingTime(1.0 / 24.0 + 61.0 / 86400.0);
  std::vector<std::string> mailed;
  auto oldMail = ProjectInfoMailTo;
  // The mail hook is global, so it is replaced to record addresses and put back after the dialog.
  // The replacement refers to the local list and must not outlive this test.
  ProjectInfoMailTo = [&](const std::string& a) {
    mailed.push_back(a);
    return true;
  };
  Answer([this](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Project Information");
    EXPECT_EQ(Find<QLineEdit>(d, "edtSongName")->text(), "Song A");
    EXPECT_EQ(Find<QLineEdit>(d, "edtFax")->text(), "555-0100");
    EXPECT_EQ(Find<QLabel>(d, "lblMarkers")->text(), "Number of markers = 1");
    EXPECT_EQ(Find<QLabel>(d, "lblEditingTime")->text(), "Editing Time : 1 hours : 1 minutes : 1 seconds");
    EXPECT_EQ(Find<QPlainTextEdit>(d, "moInfo")->toPlainText(), "first line\nsecond, with comma\n");
    Find<QLineEdit>(d, "edtFax")->setText("555-0199");
    Find<QComboBox>(d, "edtCountry")->setEditText("Atlantis");
    Find<QLineEdit>(d, "edtEmail")->setText("me@example.org");
    // The address comes from the edit box as it stands, before OK has stored anything.
    Click(d, "btnMail");
    Find<QPlainTextEdit>(d, "moInfo")->setPlainText("one\ntwo words");
    Click(d, "btnOk");
  });
  song.SetModified(false);
  ASSERT_TRUE(ProjectInfoDialog(&song));
  ProjectInfoMailTo = oldMail;
  EXPECT_TRUE(song.Modified());
  EXPECT_EQ(song.SongInfo()[9], "555-0199");
  EXPECT_EQ(song.SongInfo()[6], "Atlantis");
  EXPECT_EQ(mailed, std::vector<std::string>{"me@example.org"});
  EXPECT_EQ(CommaTextToLines(CharArrayToString(song.SongData())), (std::vector<std::string>{"one", "two words"}));
  // Shown again the next time; Cancel keeps what is stored.
  Answer([this](QDialog* d) {
    EXPECT_EQ(Find<QLineEdit>(d, "edtFax")->text(), "555-0199");
    Find<QLineEdit>(d, "edtFax")->setText("x");
    Click(d, "btnCancel");
  });
  EXPECT_FALSE(ProjectInfoDialog(&song));
  EXPECT_EQ(song.SongInfo()[9], "555-0199");
}

TEST(CommaText, RoundTripsLinesWithBlanksCommasAndQuotes) {
  const std::vector<std::string> lines{"plain", "two words", "a,b", "say \"hi\"", "", "end"};
  EXPECT_EQ(LinesToCommaText({"a", "b c"}), "a,\"b c\"");
  // The round trip covers the cases that need quoting: a blank or comma inside an item, a quote
  // mark itself, and an empty item between others.
  EXPECT_EQ(CommaTextToLines(LinesToCommaText(lines)), lines);
  // Unquoted blanks part items as commas do.
  EXPECT_EQ(CommaTextToLines("one two,three"), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_TRUE(CommaTextToLines("").empty());
}

TEST_F(SongWindows, TheGlobalsWindowSetsTheSongsOutputValues) {
  song.SetGlobalTranspose(-3);
  TAForm_SeqGlobals* w = ShowGlobalsWindow(&song, nullptr);
  ASSERT_NE(w, nullptr);
  // A second call must return the window already open, not create another.
  EXPECT_EQ(ShowGlobalsWindow(&song, nullptr), w);  // one per song
  EXPECT_EQ(w->windowTitle(), "Sequencer Globals");
  EXPECT_EQ(w->tbTranspose->value(), -3);
  EXPECT_EQ(w->lblGlobalTranspose->text(), "-3 semi-tones");
  // There is no OK here: moving a slider writes to the song at once and updates the label beside
  // it.
  w->tbVelocity->setValue(80);
  EXPECT_EQ(song.VelocityScale(), 80);
  EXPECT_EQ(w->lblGlobalVelScale->text(), "80%");
  w->tbTranspose->setValue(12);
  EXPECT_EQ(song.GlobalTranspose(), 12);
  w->tbiMidiAdjust->setValue(-40);
  EXPECT_FLOAT_EQ(song.MidiAdjust(), -40.0f);
  EXPECT_EQ(w->lblMidiAdjust->text(), "-40");
  if (VornaApp) {
    EXPECT_FLOAT_EQ(VornaApp->xmidiadjust, -40.0f);
  }
  Tick(w->cbxExcludeDrums);
  EXPECT_EQ(song.DrumsExempt(), 0);
  w->close();
  // Closing leaves the deletion to a deferred event, and no event loop runs here to deliver it.
  // Sending it by hand lets the lookup below find the window gone; w must not be used after this.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(GlobalsWindowOf(&song), nullptr);
  // The adjustment is also held by the application object, which outlives this song, so it is set
  // back for later tests.
  if (VornaApp) VornaApp->xmidiadjust = 0;
}

TEST_F(SongWindows, TheBeatCalculatorGivesTheValuesOfItsTempo) {
  song.SetTPQN(120);
  TAForm_BeatCalculator* c = ShowBeatCalculator(&song, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->windowTitle(), "Beat Calculator");
  // At 120 BPM a quarter lasts 500 ms: 2 beats a second, 500/120 = 4.1667 ms a tick, 125 ms a
  // sixteenth and 16 times 125 = 2000 ms for a 4/4 bar.
  EXPECT_DOUBLE_EQ(c->aeTPQN->Value(), 120);
  EXPECT_DOUBLE_EQ(c->aeFrequency->Value(), 2.0);
  EXPECT_NEAR(c->aeTickLength->Value(), 4.1667, 1e-4);
  EXPECT_NEAR(c->aeSixteenth->Value(), 125.0, 1e-9);
  EXPECT_NEAR(c->aeBarLength->Value(), 2000.0, 1e-9);
  // 7/8 holds 14 sixteenths.
  c->aeBeatsPerMeasure->SetValue(7);
  c->cmbxBeatValue->setCurrentText("8");
  EXPECT_EQ(c->SixteenthsPerBar(), 14);
  // The values were set from code, so the test calls the handler itself to recalculate: 14
  // sixteenths of 125 ms make 1750 ms.
  c->TempoChanged();
  EXPECT_NEAR(c->aeBarLength->Value(), 1750.0, 1e-9);
  // A bar of 875 ms in 7/8: 62.5 ms sixteenths, 240 BPM.
  c->aeBarLength->SetValue(875);
  // Works backwards from the bar: 875/14 = 62.5 ms a sixteenth, so a quarter is 250 ms, which is
  // 240 BPM or 4 beats a second.
  c->BarLengthChanged();
  EXPECT_NEAR(c->aeSixteenth->Value(), 62.5, 1e-9);
  EXPECT_NEAR(c->aeTempo->Value(), 240.0, 1e-9);
  EXPECT_NEAR(c->aeFrequency->Value(), 4.0, 1e-9);
  // The user types a frequency: the tempo follows.
  QLineEdit* box = c->aeFrequency->EditBox();
  // Selecting the text makes the typed 3 replace the old value. The entry is taken over when the
  // box loses focus, hence the event sent by hand; 3 beats a second are 180 BPM.
  box->selectAll();
  QTest::keyClicks(box, "3");
  QFocusEvent leave(QEvent::FocusOut);
  QApplication::sendEvent(box, &leave);
  EXPECT_NEAR(c->aeTempo->Value(), 180.0, 1e-9);
  EXPECT_NEAR(c->aeTickLength->Value(), 60000.0 / 180.0 / 120.0, 1e-9);
  QTest::mouseClick(c->btnDefaults, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(c->aeTempo->Value(), 120);
  EXPECT_EQ(c->cmbxBeatValue->currentText(), "4");
  QTest::mouseClick(c->btnOk, Qt::LeftButton);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(BeatCalculatorOf(&song), nullptr);
}

TEST_F(SongWindows, TheAboutBoxNamesTheProgramAndItsVersion) {
  Answer([this](QDialog* d) {
    EXPECT_EQ(Find<QLabel>(d, "lblAppName")->text(), "Vorna KQ 1.51");
    QTest::mouseClick(Find<QPushButton>(d, "Button1"), Qt::LeftButton);
  });
  ShowAboutBox();
  Answer([this](QDialog* d) {
    Find<QTabWidget>(d, "PageControl1")->setCurrentIndex(1);
    // This second run has no expectation of its own; it relies on ShowAboutBox returning after the
    // click on the label.
    QTest::mouseClick(Find<QLabel>(d, "lblThanks"), Qt::LeftButton);
  });
  ShowAboutBox();
}

TEST_F(SongWindows, TheImagesDialogKeepsOneOfTileAndStretchAndStoresAClearedName) {
  // The dialog takes no arguments, so its starting state is passed through the saved settings.
  TAudioImages stored;
  stored.FileName = "/nowhere/wall.png";
  stored.Tile = 1;
  ASSERT_TRUE(stored.SaveSettings());
  Answer([this](QDialog* d) {
    EXPECT_TRUE(Find<QCheckBox>(d, "cbxTile")->isChecked());
    // Each tick must clear the other box, in both directions. The sequence ends with Tile on,
    // which is what the reloaded settings have to show.
    Tick(Find<QCheckBox>(d, "cbxStretch"));
    EXPECT_FALSE(Find<QCheckBox>(d, "cbxTile")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(d, "cbxStretch")->isChecked());
    Tick(Find<QCheckBox>(d, "cbxTile"));
    EXPECT_FALSE(Find<QCheckBox>(d, "cbxStretch")->isChecked());
    Click(d, "btnClear");
    EXPECT_TRUE(Find<QLineEdit>(d, "edtFilename")->text().isEmpty());
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteImagesDialog());
  TAudioImages back;
  back.LoadSettings();
  EXPECT_EQ(back.FileName, "");
  EXPECT_EQ(back.Tile, 1);
  EXPECT_EQ(back.Stretch, 0);
}

}  // namespace

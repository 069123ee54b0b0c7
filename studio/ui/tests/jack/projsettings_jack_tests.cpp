// The project settings dialog against a running JACK server: the MIDI
// clock and the song position pointer that a JACK MIDI client sees follow
// what the user chose in "Project Settings". Skips when no server is given.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <chrono>

#include "sequencer/project/newsong.h"
#include "studio/ui/options/projsettingsdialog.h"
#include "studio/ui/tests/jack/studiojacktest.h"

namespace {

using namespace std::chrono_literals;
using jacktest::JackProbe;

class ProjSettingsJack : public StudioJackTest {
 protected:
  // The hooks are global and hold lambdas from the test, so they are cleared first, before the
  // base class takes the window and the engine down. This runs after a skipped test too.
  void TearDown() override {
    SetSongDialogHook(nullptr);
    SetProjSettingsDialogHook(nullptr);
    StudioJackTest::TearDown();
  }
};

TEST_F(ProjSettingsJack, TheClockAndSongPositionAClientSeesFollowTheDialog) {
  const std::string name = jacktest::UniqueName("vornasync");
  JackProbe sink(name, JackProbe::MidiCapture, 8192);
  ASSERT_TRUE(sink.Ok());
  SetProjSettingsDialogHook([](TSequencer* S, TProjSettings& R) { return ExecuteProjSettingsDialog(S, R); });
  Open(name + ":in", "");
  TSequencerTrack* t = seq->Tracks()->AddTrack(1);
  // One note a quarter for 32 quarters, about 19 s at 100 BPM, so the song outlasts the 8 s wait
  // for notes below.
  for (Integer q = 0; q < 32; ++q) {
    TEventRecord* e = NewEventRecord();
    e->Kind = ekNoteOn;
    e->Time = q * seq->TPQN();
    e->Data1 = 60;
    e->Data2 = 90;
    e->Duration = seq->TPQN() / 2;
    e->Channel = 1;
    t->Events()->Add(e);
  }
  seq->RebuildBarsUnderEdit();
  win->RefreshAll();
  std::this_thread::sleep_for(300ms);

  struct Case {
    bool Sync, Position;
  } cases[] = {{false, false}, {true, true}, {true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sync " << c.Sync << " position " << c.Position);
    // The timer is queued on the dialog before its event loop runs, so the lambda fills in and
    // accepts the dialog while trigger() below is still waiting. It copies c because it runs after
    // the hook has returned.
    SetSongDialogHook([c](QDialog* d) {
      QTimer::singleShot(0, d, [c, d] {
        auto* f = qobject_cast<TAForm_ProjSettings*>(d);
        ASSERT_NE(f, nullptr);
        f->cbxSendSync->setChecked(c.Sync);
        f->cbxSendSPP->setChecked(c.Position);
        f->seLocalDelay->setValue(5);
        f->seSyncPort->setValue(1);
        QTest::mouseClick(f->btnOk, Qt::LeftButton);
      });
    });
    QAction* options = win->Action("actProjectOptions");
    ASSERT_TRUE(options->isEnabled());
    options->trigger();
    ASSERT_EQ(seq->ProjSettings().SendSync != 0, c.Sync);

    // The sink keeps the events of earlier cases, so each case counts from here.
    const size_t from = sink.EventCount();
    win->Action("actPlay")->trigger();
    auto notes = [&] {
      size_t n = 0;
      // The status is in the low byte and the velocity in the third: 0x5A3C90 is a note-on for
      // note 60 at velocity 90. A note-on with velocity 0 is a note-off and is not counted.
      for (size_t i = from; i < sink.EventCount(); ++i)
        if ((sink.Event(i) & 0xF0) == 0x90 && ((sink.Event(i) >> 16) & 0x7F) > 0) ++n;
      return n >= 4;
    };
    EXPECT_TRUE(PumpUntil(notes, 8000ms)) << sink.EventCount() - from << " events arrived";
    win->Action("actStop")->trigger();
    // Lets the messages sent on stopping reach the sink before they are counted.
    PumpUntil([] { return false; }, 200ms);
    size_t clocks = 0, positions = 0, starts = 0, stops = 0;
    bool positionFirst = false;
    for (size_t i = from; i < sink.EventCount(); ++i) {
      const uint32_t status = sink.Event(i) & 0xFF;
      if (status == 0xF8) ++clocks;
      if (status == 0xF2) {
        ++positions;
        // True only if no start or continue came before the latest song position pointer.
        positionFirst = starts == 0;
      }
      if (status == 0xFA || status == 0xFB) ++starts;
      if (status == 0xFC) ++stops;
    }
    // Three quarters and more played: 24 clocks a quarter, with room for a
    // loaded machine's late ticks.
    if (c.Sync) {
      // Four note-ons span three quarters, 72 clocks, so 48 leaves a third of them as slack.
      EXPECT_GE(clocks, 48u);
      EXPECT_EQ(starts, 1u);
      EXPECT_GE(stops, 1u);
    } else {
      EXPECT_EQ(clocks + starts + stops, 0u);
    }
    EXPECT_EQ(positions > 0, c.Position);
    if (c.Position) {
      EXPECT_TRUE(positionFirst);
    }
    // Back to the start, so that the next case has the whole song to play.
    seq->Locate(true, 0);
  }
}

}  // namespace

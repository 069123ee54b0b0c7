// The project window working a song through a running JACK server: the
// transport buttons drive playback from the engine's timer, the position
// display follows it, the song's notes reach a JACK MIDI client, and notes
// played by a JACK MIDI client are recorded into the song. Skips when no
// server is given.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

#include "engine/devices/mididevices.h"
#include "engine/devices/systemdrivers.h"
#include "engine/engineclient.h"
#include "engine/soundengine.h"
#include "engine/tests/jack/jackprobe.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "sequencer/engine/songengine.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/project/projectwindow.h"
#include "studio/ui/tests/jack/studiojacktest.h"

namespace {

using namespace std::chrono_literals;
using jacktest::JackProbe;

class ProjectWindowJack : public StudioJackTest {
 protected:
  QToolButton* Button(const char* name) { return win->findChild<QToolButton*>(name); }
};

}  // namespace

TEST_F(ProjectWindowJack, PlayingSendsTheSongToAJackClientAndThePositionFollows) {
  const std::string name = jacktest::UniqueName("vornawinsink");
  JackProbe sink(name, JackProbe::MidiCapture, 4096);
  ASSERT_TRUE(sink.Ok());
  Open(name + ":in", "");
  // A note on every quarter for eight bars, channel 3.
  TSequencerTrack* t = seq->Tracks()->AddTrack(1);
  t->SetChannel(3);
  for (Integer q = 0; q < 32; ++q) {
    TEventRecord* e = NewEventRecord();
    e->Kind = ekNoteOn;
    e->Time = q * seq->TPQN();
    e->Data1 = 60 + q % 12;
    e->Data2 = 100;
    e->Duration = seq->TPQN() / 2;
    e->Channel = 3;
    t->Events()->Add(e);
  }
  seq->RebuildBarsUnderEdit();
  win->RefreshAll();
  auto* pos = win->findChild<QLabel*>("PosPanel");
  ASSERT_EQ(pos->text(), "001:01:000");

  QTest::mouseClick(Button("btnPlay"), Qt::LeftButton);
  ASSERT_TRUE(seq->Playing());
  EXPECT_TRUE(win->Action("actPlay")->isChecked());
  // The display moves with the song: a second at 100 BPM is past beat 2.
  EXPECT_TRUE(PumpUntil([&] { return pos->text() >= "001:03:000"; }, 5000ms)) << pos->text().toStdString();
  auto noteOnsAtSink = [&] {
    size_t n = 0;
    for (size_t i = 0; i < sink.EventCount(); ++i)
      if ((sink.Event(i) & 0xFF) == 0x92 && ((sink.Event(i) >> 16) & 0xFF) > 0) ++n;
    return n;
  };
  EXPECT_TRUE(PumpUntil([&] { return noteOnsAtSink() >= 2; }, 5000ms)) << sink.EventCount() << " events arrived";

  QTest::mouseClick(Button("btnPause"), Qt::LeftButton);
  PumpUntil([&] { return win->Action("actPause")->isChecked(); }, 1000ms);
  EXPECT_TRUE(seq->Paused());
  QString held = pos->text();
  PumpUntil([] { return false; }, 400ms);
  EXPECT_EQ(pos->text(), held);
  QTest::mouseClick(Button("btnPause"), Qt::LeftButton);

  QTest::mouseClick(Button("btnStop"), Qt::LeftButton);
  EXPECT_FALSE(seq->Playing());
  PumpUntil([&] { return win->Action("actStop")->isChecked(); }, 1000ms);
  EXPECT_TRUE(win->Action("actStop")->isChecked());

  // Rewind to start, fast forward and rewind step by the project's steps.
  QTest::mouseClick(Button("btnFullRewind"), Qt::LeftButton);
  PumpUntil([&] { return pos->text() == "001:01:000"; }, 1000ms);
  EXPECT_EQ(pos->text(), "001:01:000");
  seq->ProjSettings().FastForwardStep = Integer(4 * seq->TPQN());
  seq->ProjSettings().RewindStep = Integer(seq->TPQN());
  QTest::mouseClick(Button("btnFF"), Qt::LeftButton);
  PumpUntil([&] { return pos->text() == "002:01:000"; }, 1000ms);
  EXPECT_EQ(pos->text(), "002:01:000");
  QTest::mouseClick(Button("btnRewind"), Qt::LeftButton);
  PumpUntil([&] { return pos->text() == "001:04:000"; }, 1000ms);
  EXPECT_EQ(pos->text(), "001:04:000");
}

TEST_F(ProjectWindowJack, LoopingPlaybackStaysBetweenTheLocators) {
  const std::string name = jacktest::UniqueName("vornawinloop");
  JackProbe sink(name, JackProbe::MidiCapture, 64);
  ASSERT_TRUE(sink.Ok());
  Open(name + ":in", "");
  TSequencerTrack* t = seq->Tracks()->AddTrack(1);
  TEventRecord* e = NewEventRecord();
  e->Kind = ekNoteOn;
  e->Time = 0;
  e->Data1 = 60;
  e->Data2 = 100;
  e->Duration = 40 * seq->TPQN();
  e->Channel = 1;
  t->Events()->Add(e);
  seq->SetLoopStart(0);
  seq->SetLoopEnd(seq->TPQN());  // one beat: 0.6 s at 100 BPM
  win->RefreshAll();
  QTest::mouseClick(win->findChild<QToolButton*>("btnLoopOn"), Qt::LeftButton);
  ASSERT_TRUE(seq->LoopOn());
  QTest::mouseClick(Button("btnPlay"), Qt::LeftButton);
  ASSERT_TRUE(seq->Playing());
  Integer highest = 0;
  PumpUntil([&] {
    highest = std::max(highest, seq->PlayPositionTick());
    return false;
  }, 1500ms);
  QTest::mouseClick(Button("btnStop"), Qt::LeftButton);
  EXPECT_GT(highest, 0);
  EXPECT_LE(highest, seq->TPQN());
}

TEST_F(ProjectWindowJack, NotesFromAJackClientAreRecordedIntoTheSong) {
  const std::string name = jacktest::UniqueName("vornawinsrc");
  JackProbe src(name, JackProbe::MidiSource, 1);
  ASSERT_TRUE(src.Ok());
  Open("", name + ":out");
  TSequencerTrack* t = seq->Tracks()->AddTrack(1);
  t->SetInOn(1);
  seq->Tracks()->SetCurrentTrack(1);
  seq->ProjSettings().MidiInMode = 1;
  win->RefreshAll();

  QTest::mouseClick(Button("btnRecord"), Qt::LeftButton);
  ASSERT_TRUE(seq->Recording());
  EXPECT_TRUE(win->Action("actRecord")->isChecked());
  // Until the server has made the connection, what is played goes nowhere:
  // the note is played again until the window saw input.
  auto recorded = [&] {
    for (Integer i = 0; i < seq->RecordBuffer()->Count(); ++i)
      if (seq->RecordBuffer()->GetTrack(i)->Events()->Count() > 0) return true;
    return false;
  };
  for (int attempt = 0; attempt < 20 && !recorded(); ++attempt) {
    src.Play({0x00503E90});
    PumpUntil(recorded, 500ms);
  }
  ASSERT_TRUE(recorded());
  PumpUntil([] { return false; }, 300ms);
  src.Play({0x00003E80});
  // The window's own timer lights the input light at its next tick.
  auto* light = win->findChild<QLabel*>("imgMidiIn");
  EXPECT_TRUE(PumpUntil([&] { return light->property("picture").toString() == "XLEDLIME"; }, 1000ms));
  PumpUntil([] { return false; }, 200ms);

  QTest::mouseClick(Button("btnStop"), Qt::LeftButton);
  EXPECT_FALSE(seq->Recording());
  const TEventRecord* note = nullptr;
  for (Integer i = 0; i < t->Events()->Count(); ++i)
    if (t->Events()->Event(i)->Kind == ekNoteOn) note = t->Events()->Event(i);
  ASSERT_NE(note, nullptr) << "nothing recorded into the track";
  EXPECT_EQ(note->Data1, 0x3E);
  EXPECT_EQ(note->Data2, 0x50);
  EXPECT_EQ(note->Channel, 1);
  EXPECT_GT(note->Duration, 1);
}

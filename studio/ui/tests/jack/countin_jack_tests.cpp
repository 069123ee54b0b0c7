// The count-in through a running JACK server: recording a song first
// clicks the metronome's count-in bars at a JACK MIDI client, and only then
// do the song's own notes arrive. Skips when no server is given.
#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>
#include <chrono>

#include "sequencer/playback/metronome.h"
#include "studio/ui/project/songwindows.h"
#include "studio/ui/tests/jack/studiojacktest.h"

namespace {

using namespace std::chrono_literals;
using jacktest::JackProbe;

class CountInJack : public StudioJackTest {};

TEST_F(CountInJack, RecordingClicksTheCountInBeforeTheSongStarts) {
  const std::string name = jacktest::UniqueName("vornacountin");
  JackProbe sink(name, JackProbe::MidiCapture, 4096);
  ASSERT_TRUE(sink.Ok());
  Open(name + ":in", "");
  BindSongWindows(*win);
  TSequencerTrack* t = seq->Tracks()->AddTrack(1);
  t->SetChannel(3);
  for (Integer q = 0; q < 16; ++q) {
    TEventRecord* e = NewEventRecord();
    e->Kind = ekNoteOn;
    e->Time = q * seq->TPQN();
    e->Data1 = 60;
    e->Data2 = 100;
    e->Duration = seq->TPQN() / 2;
    e->Channel = 3;
    t->Events()->Add(e);
  }
  seq->RebuildBarsUnderEdit();
  TMetronome* m = seq->Metronome();
  m->FCountInLength = 3;
  m->FClickWhileRecording = 1;
  m->FChannel = 10;
  m->FNote = 37;
  win->RefreshAll();
  // The server connects the sink to the port a moment after it opened.
  std::this_thread::sleep_for(300ms);

  const auto start = std::chrono::steady_clock::now();
  QTest::mouseClick(win->findChild<QToolButton*>("btnRecord"), Qt::LeftButton);
  const auto counted = std::chrono::steady_clock::now() - start;
  // Three quarters at 100 BPM: 1.8 s of count-in before recording began.
  EXPECT_GE(counted, 1700ms);
  ASSERT_TRUE(seq->Recording());
  auto songNotes = [&] {
    for (size_t i = 0; i < sink.EventCount(); ++i)
      if ((sink.Event(i) & 0xFF) == 0x92 && ((sink.Event(i) >> 16) & 0xFF) > 0) return true;
    return false;
  };
  EXPECT_TRUE(PumpUntil(songNotes, 5000ms)) << sink.EventCount() << " events arrived";
  win->Action("actStop")->trigger();
  // The clicks on channel 10 came first: the count-in's three (the
  // recording's own click may meet the first note).
  size_t clicksBefore = 0;
  for (size_t i = 0; i < sink.EventCount(); ++i) {
    const uint32_t e = sink.Event(i);
    if ((e & 0xFF) == 0x92) break;
    if ((e & 0xFF) == 0x99 && ((e >> 8) & 0x7F) == 37 && ((e >> 16) & 0xFF) > 0) ++clicksBefore;
  }
  EXPECT_GE(clicksBefore, 3u);
  EXPECT_LE(clicksBefore, 4u);
}

}  // namespace

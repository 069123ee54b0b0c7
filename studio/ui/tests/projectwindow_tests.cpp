/*
 * Drives a project window through its actions, buttons, keys, MIDI input and timer ticks, then
 * reads the result back from the song, the transport or the widgets. The fixture lends the window,
 * the song, a host that counts pauses and resumes, and a clock the tests move by hand; Open()
 * brings the window up. Transports and commands of a test's own are set before Open(), and a lent
 * transport is taken back before it dies. PumpEvents() stands between an action and any check that
 * depends on queued work, and the autosave, wind and light tests call NTTimerTick() themselves
 * instead of waiting.
 */
#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <thread>

#include "engine/enginetypes.h"
#include "foundation/ui/controls/audioedit.h"
#include "projectwindow_testforms.h"
#include "projectwindow_testutil.h"
#include "sequencer/ui/seqforms.h"
#include "foundation/app/vornacolors.h"
#include "studio/projects/projectlist.h"
#include "studio/ui/project/projectwindowutil.h"
#include "studio/ui/projectwindowfactory.h"
#include "studio/ui/project/timeedit.h"

namespace {

// A transport that records the input road and the sync calls.
struct TInputSpy : TSongTransport {
  using TSongTransport::TSongTransport;
  // One event offered to one track. Time is the event's own, so a test can see which position the
  // window stamped on it.
  struct TCall {
    Integer Track;
    Integer Kind, Channel, Time;
  };
  std::vector<TCall> Calls;
  std::vector<std::string> Sync;
  // The thread StopReceived ran on, compared with the test's own thread to prove that the stop
  // changed threads on its way.
  std::thread::id StopThread;
  // Keeps the call without passing it to the base class, so the song gets no events from a test
  // that uses this spy.
  void MidiInput(TSequencerTrack* t, const TEventRecord& e) override {
    Calls.push_back({t->TrackNUmber(), e.Kind, e.Channel, e.Time});
  }
  void StartReceived() override { Sync.push_back("Start"); }
  void MidiClockReceived() override { Sync.push_back("Clock"); }
  void StopReceived() override {
    Sync.push_back("Stop");
    StopThread = std::this_thread::get_id();
  }
};

// A fixed history of two entries standing at index 0: entry 0 is the one to undo and entry 1 the
// one to redo. Undo() only counts its calls, so the captions stay the same however often it runs.
struct TUndoSpy : TSongTransport {
  using TSongTransport::TSongTransport;
  int Undos = 0;
  bool Undo() override { ++Undos; return true; }
  Integer UndoIndex() override { return 0; }
  Integer UndoCount() override { return 2; }
  std::string UndoDescription(Integer i) override { return i == 0 ? "Transpose" : "Quantize"; }
};

// Packs a short message with the status in the low byte: 0x90, 64, 90 gives 0x5A4090.
Integer MidiMessage(Byte status, Byte d1, Byte d2) { return status | (d1 << 8) | (d2 << 16); }

// Collects the error boxes shown while it lives.
struct Captured {
  std::vector<std::string> texts;
  // The handler holds this object's address, so the destructor has to clear it. It sets no handler
  // rather than the earlier one, so use one Captured at a time.
  Captured() { SetErrorMessageHandler([this](const std::string& t) { texts.push_back(t); }); }
  ~Captured() { SetErrorMessageHandler(nullptr); }
};

}  // namespace

// An empty QKeySequence in the table means that the action must have no shortcut, not that the
// shortcut goes unchecked.
TEST_F(ProjectWindowTest, ActionsHaveTheirCaptionsAndShortcuts) {
  Open();
  struct {
    const char* Name;
    const char* Caption;
    QKeySequence Key;
  } cases[] = {
      {"actTranspose", "Transpose", QKeySequence(Qt::Key_F2)},
      {"actForceToKey", "Force To Key", QKeySequence(Qt::Key_F12)},
      {"actCut", "Cut", QKeySequence(Qt::CTRL | Qt::Key_X)},
      {"actCutLimited", "Cut Limited", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_X)},
      {"actPasteToOneTrack", "Paste To One Track", QKeySequence(Qt::CTRL | Qt::Key_W)},
      {"actDeleteSelection", "Delete Selection", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
      {"actRedo", "Redo", QKeySequence(Qt::CTRL | Qt::Key_A)},
      {"actRecord", "Record", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_A)},
      {"actPlay", "Play", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_S)},
      {"actRewind", "Rewind", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_D)},
      {"actFastForward", "Fast Forward", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_F)},
      {"actStop", "Stop", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_G)},
      {"actPause", "Pause", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_H)},
      {"actFullRewind", "Rewind To Start", QKeySequence()},
      {"actLoop", "Loop On", QKeySequence()},
  };
  for (auto& c : cases) {
    QAction* a = win->Action(c.Name);
    ASSERT_NE(a, nullptr) << c.Name;
    EXPECT_EQ(a->text(), c.Caption) << c.Name;
    EXPECT_EQ(a->shortcut(), c.Key) << c.Name;
  }
  EXPECT_EQ(win->Action("actFileClose")->isEnabled(), false);
  EXPECT_FALSE(win->Action("actSoundFonts")->isVisible());
  EXPECT_EQ(win->menuBar()->objectName(), "mmMenu1");
}

// However narrow the user makes the window, the transport bar's controls
// keep their own places and every button shows its whole caption.
TEST_F(ProjectWindowTest, TransportBarControlsNeverOverlapAndEachCaptionFits) {
  Open();
  QWidget* site = Find("pnlSite");
  ASSERT_NE(site, nullptr);
  // The first width is below the 600 the bar must keep, so it shows that the bar holds its size
  // when the window gets narrower than that.
  for (int width : {500, 800, 1100, 1400}) {
    SCOPED_TRACE(width);
    win->resize(width, 600);
    PumpEvents();
    std::vector<QWidget*> parts;
    // isVisibleTo() leaves out controls hidden on purpose, which may share a place with a visible
    // one.
    for (QWidget* w : site->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->isVisibleTo(site)) parts.push_back(w);
    // Without this a bar with few or no controls would pass the loops below unchecked.
    ASSERT_GE(parts.size(), 20u);
    EXPECT_GE(site->width(), 600);
    for (size_t i = 0; i < parts.size(); ++i) {
      const QRect a = parts[i]->geometry();
      EXPECT_TRUE(site->rect().contains(a)) << parts[i]->objectName().toStdString() << " leaves the bar";
      // Starting at i + 1 compares each pair once. Rectangles that only touch do not intersect, so
      // neighbours may stand edge to edge.
      for (size_t j = i + 1; j < parts.size(); ++j)
        EXPECT_FALSE(a.intersects(parts[j]->geometry()))
            << parts[i]->objectName().toStdString() << " overlaps " << parts[j]->objectName().toStdString();
    }
    for (QToolButton* b : site->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
      // A picture button shows no caption.
      if (b->text().isEmpty() || (!b->icon().isNull() && b->toolButtonStyle() == Qt::ToolButtonIconOnly)) continue;
      // The size hint covers the caption with the style's margins; the next check asks for the
      // bare text with at least a pixel to spare.
      EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString();
      EXPECT_GT(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->objectName().toStdString();
    }
  }
}

TEST_F(ProjectWindowTest, TransportButtonsRunTheSongAndShowItsState) {
  Open();
  AddNoteTrack(1, 4000);
  QAction* play = win->Action("actPlay");
  QAction* stop = win->Action("actStop");
  QAction* pause = win->Action("actPause");
  QAction* rec = win->Action("actRecord");
  EXPECT_TRUE(stop->isChecked());

  // The buttons are clicked instead of triggering the actions, so the whole way is covered: button
  // to action to song, and back to the actions' checked state.
  QTest::mouseClick(Find<QToolButton>("btnPlay"), Qt::LeftButton);
  PumpEvents();
  EXPECT_TRUE(seq->Playing());
  EXPECT_TRUE(play->isChecked());
  EXPECT_FALSE(stop->isChecked());
  // Not while playing.
  EXPECT_FALSE(win->Action("actTimebase")->isEnabled());

  QTest::mouseClick(Find<QToolButton>("btnPause"), Qt::LeftButton);
  PumpEvents();
  EXPECT_TRUE(pause->isChecked());
  // Pause is a toggle: the same button that set it lets it go.
  QTest::mouseClick(Find<QToolButton>("btnPause"), Qt::LeftButton);
  PumpEvents();
  EXPECT_FALSE(pause->isChecked());

  QTest::mouseClick(Find<QToolButton>("btnStop"), Qt::LeftButton);
  PumpEvents();
  EXPECT_FALSE(seq->Playing());
  EXPECT_TRUE(stop->isChecked());
  EXPECT_FALSE(play->isChecked());
  EXPECT_TRUE(win->Action("actTimebase")->isEnabled());

  QTest::mouseClick(Find<QToolButton>("btnRecord"), Qt::LeftButton);
  PumpEvents();
  EXPECT_TRUE(seq->Recording());
  EXPECT_TRUE(rec->isChecked());
  // Recording from a stopped song also plays it, so Record and Play are checked together.
  EXPECT_TRUE(play->isChecked());
  // The keyboard works the same actions.
  QTest::keyClick(win, Qt::Key_G, Qt::ShiftModifier | Qt::AltModifier);
  PumpEvents();
  EXPECT_FALSE(seq->Recording());
  EXPECT_FALSE(rec->isChecked());
  EXPECT_EQ(Find<QDockWidget>("pnlTransport")->windowTitle().toStdString(), "Transport - " + seq->FileName());
}

TEST_F(ProjectWindowTest, PositionDisplaysFollowTheSong) {
  Open();
  AddNoteTrack(1, 4000);
  win->RefreshAll();
  seq->SetPlayPositionTick(4 * 120 * 2 + 120 + 5);  // 1085: bar 3, beat 2, tick 5
  seq->Controls()->Broadcast(kNoticePositionMoved);
  PumpEvents();
  // Bars and beats count from 1, ticks from 0: 1085 is two bars of 480, one beat of 120 and 5
  // ticks over.
  EXPECT_EQ(Find<QLabel>("PosPanel")->text(), "003:02:005");
  // 5 ms a tick at 100 BPM and 120 per quarter: 5.425 s.
  EXPECT_EQ(Find<QLabel>("pnlSMPTE")->text(), "0:00:05.42");
  // The bar works in plain ticks, and its range ends where the 4000-tick track does.
  EXPECT_EQ(Find<QScrollBar>("SBSongPos")->value(), 1085);
  EXPECT_EQ(Find<QScrollBar>("SBSongPos")->maximum(), 4000);
}

TEST_F(ProjectWindowTest, TheTempoBoxShowsTheTempoRoundedAndNeverWritesIt) {
  Open();
  // Tempo events hold hundredths of a BPM, so this is 120.5, an exact half, which the box shows as
  // 120.
  seq->TempoList()->Event(0)->Data1 = 12050;
  // The event was changed directly in the list, so the tempo map has to be worked out again by
  // hand.
  seq->RecalcTempoMap();
  win->UpdatePositionDisplay();
  auto* tempo = Find<TAudioEdit>("aeTempo");
  EXPECT_EQ(tempo->Value(), 120.0);
  // Showing the value must not count as an edit; writing the rounded number back would turn 12050
  // into 12000.
  EXPECT_EQ(seq->TempoList()->Event(0)->Data1, 12050);
  // A user's change goes into the tempo event in force.
  QTest::keyClick(tempo->EditBox(), Qt::Key_Up);
  QTest::keyRelease(tempo->EditBox(), Qt::Key_Up);
  PumpEvents();
  ASSERT_GT(tempo->Value(), 120.0);
  // Adding 0.5 before the cut to an integer rounds to the nearest hundredth, so 121.0 in the box
  // means 12100 in the event.
  EXPECT_EQ(seq->TempoList()->Event(0)->Data1, Integer(tempo->Value() * 100 + 0.5));
}

TEST_F(ProjectWindowTest, LocatingFromThePositionBarMovesThePlayPosition) {
  Open();
  AddNoteTrack(1, 4000);
  win->RefreshAll();
  auto* bar = Find<QScrollBar>("SBSongPos");
  // A scroll bar limits setValue() to its range, so the range must already cover the track or 480
  // could not be reached. 480 ticks are one bar, hence bar 2 in the display.
  bar->setValue(480);
  PumpEvents();
  EXPECT_EQ(seq->PlayPositionTick(), 480);
  EXPECT_EQ(Find<QLabel>("PosPanel")->text(), "002:01:000");
}

TEST_F(ProjectWindowTest, WindButtonsStepOncePerTimerTickWhileHeld) {
  Open();
  AddNoteTrack(1, 4000);
  win->RefreshAll();
  seq->ProjSettings().RewindStep = 120;
  seq->ProjSettings().FastForwardStep = 120;
  seq->SetPlayPositionTick(1200);
  auto* rewind = Find<QToolButton>("btnRewind");
  // Pressed without a release, so the button stays held through the ticks below.
  QTest::mousePress(rewind, Qt::LeftButton);
  EXPECT_TRUE(win->RewindHeld());
  // Read after the press, so a step made by the press itself would not be counted as a timer step.
  Integer before = seq->PlayPositionTick();
  win->NTTimerTick();
  win->NTTimerTick();
  // Read before the release, whose click moves the position too.
  Integer held = seq->PlayPositionTick();
  QTest::mouseRelease(rewind, Qt::LeftButton);
  EXPECT_FALSE(win->RewindHeld());
  Integer released = seq->PlayPositionTick();
  win->NTTimerTick();
  // Two ticks held: two steps back (the release's click adds one more).
  EXPECT_LT(held, before);
  // Two ticks at 120 a step make 240.
  EXPECT_EQ(before - held, 2 * seq->ProjSettings().RewindStep);
  // The tick after the release must leave the position where the release put it.
  EXPECT_EQ(seq->PlayPositionTick(), released);

  QTest::mousePress(Find<QToolButton>("btnFF"), Qt::LeftButton);
  win->NTTimerTick();
  QTest::mouseRelease(Find<QToolButton>("btnFF"), Qt::LeftButton);
  // Only the direction is checked, because the tick and the release's click may both have moved
  // the position.
  EXPECT_GT(seq->PlayPositionTick(), released);
}

TEST_F(ProjectWindowTest, LocatorBoxesSetTheLoopAndNeverCross) {
  Open();
  auto* start = Find<TTimeEdit>("LoopStartEdit");
  auto* end = Find<TTimeEdit>("LoopEndEdit");
  // The right locator goes first, to make room for the left one, which may not pass it.
  end->SetTime(4 * 120 * 4);  // bar 5
  PumpEvents();
  EXPECT_EQ(seq->LoopEnd(), 1920);
  start->BarEdit()->setValue(3);
  // Bar 3 starts after two bars of 480 ticks.
  EXPECT_EQ(seq->LoopStart(), 960);
  // Past the right locator the left box stops one tick before it.
  start->BarEdit()->setValue(7);
  // Bar 7 would be tick 2880, beyond the right locator at 1920, so the left one ends at 1920 - 1.
  EXPECT_EQ(seq->LoopStart(), 1919);
  // The sequencer's change shows in the boxes.
  seq->SetLoopStart(480);
  PumpEvents();
  // Tick 480 is the start of bar 2. The box follows a change it did not make itself.
  EXPECT_EQ(start->Bar(), 2);
}

TEST_F(ProjectWindowTest, TurningTheLoopOnBeforeTheLeftLocatorSilencesFirst) {
  // The plain transport is enough here, since it lists what it sends in SentControllers. The
  // unique_ptr owns it and the raw pointer is for reading.
  auto* spy = new TSongTransport(seq.get());
  std::unique_ptr<TSongTransport> own(spy);
  win->SetTransport(spy);
  Open();
  seq->SetLoopStart(960);
  seq->SetLoopEnd(1920);
  // Ahead of the left locator at 960, the case in which turning the loop on must silence what
  // sounds.
  seq->SetPlayPositionTick(0);
  QTest::mouseClick(Find<QToolButton>("btnLoopOn"), Qt::LeftButton);
  EXPECT_TRUE(seq->LoopOn());
  EXPECT_TRUE(Find<QToolButton>("btnLoopOn")->isChecked());
  // Controller 120 is All Sound Off in the MIDI standard; it must go out once and alone.
  EXPECT_EQ(spy->SentControllers, std::vector<Integer>{120});
  win->Action("actLoop")->trigger();
  EXPECT_FALSE(seq->LoopOn());
  // Inside the loop nothing is silenced.
  seq->SetPlayPositionTick(1000);
  win->Action("actLoop")->trigger();
  EXPECT_TRUE(seq->LoopOn());
  // Still the one from the first click: neither turning the loop off nor turning it on at tick
  // 1000, between 960 and 1920, sent anything.
  EXPECT_EQ(spy->SentControllers.size(), 1u);
  // The window belongs to the fixture and outlives this test's locals, so it must let go of the
  // transport before the transport is destroyed.
  win->SetTransport(nullptr);
}

TEST_F(ProjectWindowTest, ResetSilencesAndResetsControllers) {
  auto spy = std::make_unique<TSongTransport>(seq.get());
  win->SetTransport(spy.get());
  Open();
  seq->SetPlaying(true);
  QTest::mouseClick(Find<QToolButton>("btnReset"), Qt::LeftButton);
  EXPECT_FALSE(seq->Playing());
  // The order counts: 120 silences the notes first, then 121 resets the controllers.
  EXPECT_EQ(spy->SentControllers, (std::vector<Integer>{120, 121}));
  // Each pause of the host needs its resume; a difference would leave the host paused or resumed
  // once too often.
  EXPECT_EQ(host.Pauses, host.Resumes);
  win->SetTransport(nullptr);
}

TEST_F(ProjectWindowTest, AudioInWithoutActivePortsTellsSoAndChangesNothing) {
  Open();
  win->Action("actAudioIn")->trigger();
  // An ASSERT, because the next line reads the first entry.
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0], "No Audio-Input ports active , go to Zedor Adirid configuration and enable ...");
  EXPECT_EQ(seq->ProjSettings().Hidden88, 0);
  // Triggering a checkable action flips its mark by itself, so a refusal has to put the mark back.
  EXPECT_FALSE(win->Action("actAudioIn")->isChecked());
  // From here the host reports an active input, so the same action goes through.
  host.AudioIn = true;
  win->Action("actAudioIn")->trigger();
  EXPECT_EQ(seq->ProjSettings().Hidden88, 1);
  EXPECT_TRUE(win->AudioInputOn());
  EXPECT_TRUE(win->Action("actAudioIn")->isChecked());
  win->Action("actAudioIn")->trigger();
  EXPECT_FALSE(win->AudioInputOn());
  // The light gives its picture's name as a property, which saves comparing pixels.
  EXPECT_EQ(Find<QLabel>("imgAudioIn")->property("picture").toString(), "XLEDBLACK");
}

TEST_F(ProjectWindowTest, MidiInputByChannelGoesToTheMatchingTracks) {
  auto spy = std::make_unique<TInputSpy>(seq.get());
  win->SetTransport(spy.get());
  Open();
  // Track 1 keeps the input port and channel a new track has; the cases expect it to take
  // everything. Track 2 is narrowed to port 2, channel 5.
  TSequencerTrack* any = seq->Tracks()->AddTrack(1);
  TSequencerTrack* port2ch5 = seq->Tracks()->AddTrack(2);
  for (TSequencerTrack* t : {any, port2ch5}) t->SetInOn(1);
  port2ch5->SetInPort(2);
  port2ch5->SetInChannel(5);
  seq->ProjSettings().MidiInMode = 2;
  seq->SetPlayPositionTick(333);
  struct {
    Integer Port;
    Byte Status;
    std::vector<Integer> Tracks;
  } cases[] = {
      {2, 0x94, {1, 2}},  // port 2, channel 5
      {1, 0x94, {1}},     // another port
      {2, 0x90, {1}},     // another channel
  };
  for (auto& c : cases) {
    spy->Calls.clear();
    // The low four bits of the status count channels from 0, so 0x94 is a note on for channel 5
    // and 0x90 one for channel 1.
    TSoundEngineMidiRecord r{0, c.Port, MidiMessage(c.Status, 60, 100), 0, 0};
    // Input is delivered from a thread other than the GUI's. Joining before Calls is read keeps
    // the two from touching it together, and finding the calls there without PumpEvents() shows
    // that tracks are served inside MidiInData().
    std::thread t([&] { win->MidiInData(r); });
    t.join();
    std::vector<Integer> got;
    for (auto& call : spy->Calls) {
      got.push_back(call.Track);
      // The record carries no time of its own, so 333 can only come from the song's play position.
      EXPECT_EQ(call.Time, 333);
      EXPECT_EQ(call.Kind, ekNoteOn);
    }
    EXPECT_EQ(got, c.Tracks) << "port " << c.Port << " status " << int(c.Status);
  }
  // The light shows the input at the next tick and goes dark at the one after.
  win->NTTimerTick();
  EXPECT_EQ(Find<QLabel>("imgMidiIn")->property("picture").toString(), "XLEDLIME");
  win->NTTimerTick();
  EXPECT_EQ(Find<QLabel>("imgMidiIn")->property("picture").toString(), "XLEDBLACK");
  win->SetTransport(nullptr);
}

TEST_F(ProjectWindowTest, UnderMidiSyncAStopIsHandledOnTheGuiThread) {
  auto spy = std::make_unique<TInputSpy>(seq.get());
  win->SetTransport(spy.get());
  Open();
  seq->Tracks()->AddTrack(1);
  // Puts the song under MIDI sync, without which this test's start, clock and stop would not be
  // expected to reach the sync calls.
  seq->ProjSettings().ClockSource = 1;
  std::thread t([&] {
    // Start, clock and stop in the MIDI standard, sent in the order a running master gives them.
    for (Byte status : {Byte(0xFA), Byte(0xF8), Byte(0xFC)}) {
      TSoundEngineMidiRecord r{0, 1, status, 0, 0};
      win->MidiInData(r);
    }
  });
  t.join();
  // Nothing has been pumped yet: start and clock were handled at once on the input thread, while
  // the stop still waits in the GUI thread's queue.
  EXPECT_EQ(spy->Sync, (std::vector<std::string>{"Start", "Clock"}));
  PumpEvents();
  EXPECT_EQ(spy->Sync, (std::vector<std::string>{"Start", "Clock", "Stop"}));
  EXPECT_EQ(spy->StopThread, std::this_thread::get_id());
  // Sync messages must not reach a track as events.
  EXPECT_TRUE(spy->Calls.empty());
  win->SetTransport(nullptr);
}

TEST_F(ProjectWindowTest, RecordingFromMidiInputPutsTheNotesIntoTheSong) {
  Open();
  TSequencerTrack* t = seq->Tracks()->AddTrack(1);
  t->SetInOn(1);
  seq->ProjSettings().MidiInMode = 1;
  // The notes are expected in the current track, which is also the one with its input on.
  seq->Tracks()->SetCurrentTrack(1);
  win->Action("actRecord")->trigger();
  ASSERT_TRUE(seq->Recording());
  // The position is set by hand in place of a running engine; it becomes the note's start time.
  seq->SetPlayPositionTick(240);
  TSoundEngineMidiRecord on{0, 1, MidiMessage(0x90, 64, 90), 0, 0};
  win->MidiInData(on);
  // The release comes at 300 - 240 = 60 ticks after the start, the duration expected below with
  // one tick either way.
  seq->SetPlayPositionTick(300);
  TSoundEngineMidiRecord off{0, 1, MidiMessage(0x80, 64, 0), 0, 0};
  win->MidiInData(off);
  win->Action("actStop")->trigger();
  EXPECT_FALSE(seq->Recording());
  // Searched for by kind, since the track may hold other events besides the recorded note.
  TEventRecord* note = nullptr;
  for (Integer i = 0; i < t->Events()->Count(); ++i)
    if (t->Events()->Event(i)->Kind == ekNoteOn) note = t->Events()->Event(i);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->Data1, 64);
  EXPECT_EQ(note->Data2, 90);
  EXPECT_EQ(note->Time, 240);
  // Up to the release.
  EXPECT_NEAR(note->Duration, 60, 1);
}

TEST_F(ProjectWindowTest, AutosaveRunsAtTheFirstTickAfterItsTimeAndWaitsForStop) {
  VornaApp->Autosave = true;
  // Minutes, while the test's clock counts milliseconds: 7 * 60 * 1000 = 420000.
  VornaApp->AutoSaveTime = 7;
  VornaApp->xAutoSavePrompt = true;
  Open();
  // Exactly seven minutes is not yet more than seven minutes.
  now += 420000;
  win->NTTimerTick();
  EXPECT_TRUE(questions.empty());
  seq->SetPlaying(true);
  // One millisecond over the limit, so from here only the playing song holds the autosave back.
  now += 1;
  win->NTTimerTick();
  EXPECT_TRUE(questions.empty());
  seq->SetPlaying(false);
  answer = false;
  // The clock has not moved since the last tick; stopping the song is what lets the overdue
  // question through.
  win->NTTimerTick();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Autosave timeout . Proceed ?");
  // Answered No: skipped, and the count starts again.
  EXPECT_EQ(win->AutosaveElapsed(), 0u);
  // Answering No must not touch the host at all.
  EXPECT_EQ(host.Pauses, 0);
  answer = true;
  now += 420001;
  win->NTTimerTick();
  EXPECT_EQ(questions.size(), 2u);
  // Answered Yes, the autosave pauses the host once and resumes it once.
  EXPECT_EQ(host.Pauses, 1);
  EXPECT_EQ(host.Resumes, 1);
}

TEST_F(ProjectWindowTest, AutosaveCountsOnlyFromTheLastCheck) {
  Open();
  // Off for an hour: no check, no count.
  now += 3600000;
  win->NTTimerTick();
  // With autosave off the tick neither asks nor adds to the elapsed time.
  EXPECT_EQ(win->AutosaveElapsed(), 0u);
  // The interval is left as the fixture has it, and the test relies on its being shorter than an
  // hour.
  VornaApp->Autosave = true;
  VornaApp->xAutoSavePrompt = true;
  win->NTTimerTick();
  // The first check counts the hour since the set-up's clock reading.
  EXPECT_EQ(questions.size(), 1u);
}

TEST_F(ProjectWindowTest, CutCopyPasteGoFirstToTheActiveForm) {
  int pasted = 0;
  // The window's own paste, which may run only when the active form does not keep the command.
  win->SetCommand("actPaste", [&] { ++pasted; return true; });
  Open();
  // A child form that notes the command offered to it and, while Keep is set, claims it through
  // Result.
  struct TKeeper : TSequencerMDIForm {
    using TSequencerMDIForm::TSequencerMDIForm;
    Integer Seen = 0;
    bool Keep = true;
    bool event(QEvent* e) override {
      if (e->type() == TFormCommandEvent::EventType()) {
        auto* c = static_cast<TFormCommandEvent*>(e);
        Seen = c->Message;
        // Result is what tells the window that the form took the command. Returning true only ends
        // the event's handling, so with Keep off the window's own command still runs.
        if (Keep) c->Result = 1;
        return true;
      }
      return TSequencerMDIForm::event(e);
    }
  };
  auto* child = new TKeeper(win);
  child->SetSequencer(seq.get());
  child->show();
  win->activateWindow();
  // Shortcuts work only in the active window, so the keys below would be lost without this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(win));
  PumpEvents();
  QTest::keyClick(win, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(child->Seen, kMsgPaste);
  EXPECT_EQ(pasted, 0);
  child->Keep = false;
  QTest::keyClick(win, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(pasted, 1);
  win->Action("actDeleteSelection")->trigger();
  // The form is offered the command even though it no longer keeps any.
  EXPECT_EQ(child->Seen, kMsgDeleteSelection);
}

// A window of its own that is active (a designer window) is the active
// form, not the project window's active MDI child.
TEST_F(ProjectWindowTest, EditCommandsGoToTheActiveTopLevelFormBeforeTheMDIChild) {
  int cut = 0;
  win->SetCommand("actCut", [&] { ++cut; return true; });
  Open();
  // Records the commands offered to it and keeps them.
  struct TSeen {
    std::vector<Integer> Messages;
    bool Take(QEvent* e) {
      // False lets the caller's || pass every other event on to the form's base class, so painting
      // and showing still work.
      if (e->type() != TFormCommandEvent::EventType()) return false;
      auto* c = static_cast<TFormCommandEvent*>(e);
      Messages.push_back(c->Message);
      c->Result = 1;
      return true;
    }
  };
  struct TChild : TSequencerMDIForm, TSeen {
    using TSequencerMDIForm::TSequencerMDIForm;
    bool event(QEvent* e) override { return Take(e) || TSequencerMDIForm::event(e); }
  };
  struct TDesignerLike : TVornaForm, TSeen {
    bool event(QEvent* e) override { return Take(e) || TVornaForm::event(e); }
  };
  auto* child = new TChild(win);
  child->SetSequencer(seq.get());
  child->show();
  PumpEvents();
  // Makes sure that the child would be the receiver if the window looked no further than its MDI
  // children.
  ASSERT_EQ(win->ActiveMDIChild(), child);
  // Made without a parent, so it is a top-level window and the test owns it.
  auto designer = std::make_unique<TDesignerLike>();
  designer->show();
  designer->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(designer.get()));
  for (const char* name : {"actCut", "actCopy", "actPaste", "actDeleteSelection"}) win->Action(name)->trigger();
  EXPECT_EQ(designer->Messages, (std::vector<Integer>{kMsgCut, kMsgCopy, kMsgPaste, kMsgDeleteSelection}));
  EXPECT_TRUE(child->Messages.empty());
  // The designer claimed the cut, so the window's own command stayed out of it.
  EXPECT_EQ(cut, 0);
  // With the project window active again its MDI child is the active form.
  designer->hide();
  win->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(win));
  win->Action("actCut")->trigger();
  // A single entry proves that none of the four earlier commands reached the child as well.
  EXPECT_EQ(child->Messages, (std::vector<Integer>{kMsgCut}));
  EXPECT_EQ(cut, 0);
}

TEST_F(ProjectWindowTest, UndoWhileRecordingKeepsTheEditBracketBalanced) {
  auto spy = std::make_unique<TUndoSpy>(seq.get());
  // Set before Open(), because the captions are read right after it and must already come from
  // this history.
  win->SetTransport(spy.get());
  Open();
  EXPECT_EQ(win->Action("actUndo")->text(), "Undo Transpose");
  EXPECT_EQ(win->Action("actRedo")->text(), "Redo Quantize");
  EXPECT_EQ(win->Action("actClearUndos")->text(), "Clear Undos ( 2 )");
  Captured errors;
  seq->SetPlaying(true);
  seq->SetRecording(true);
  win->Action("actUndo")->trigger();
  EXPECT_EQ(spy->Undos, 0);
  // The refused undo has to close any edit bracket it opened; a depth left above 0 would make
  // later edits look nested.
  EXPECT_EQ(seq->EditDepth(), 0);
  // The user is told once why nothing was undone.
  EXPECT_EQ(errors.texts.size(), 1u);
  seq->SetRecording(false);
  seq->SetPlaying(false);
  // Goes by the shortcut this time, with recording over, and reaches the transport exactly once.
  QTest::keyClick(win, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(spy->Undos, 1);
  EXPECT_EQ(seq->EditDepth(), 0);
  win->SetTransport(nullptr);
}

TEST_F(ProjectWindowTest, NothingToUndoWithAnEmptyHistory) {
  Open();
  EXPECT_EQ(win->Action("actUndo")->text(), "Nothing to undo");
  // The caption alone would not be enough: only a disabled action ignores its menu item and its
  // shortcut.
  EXPECT_FALSE(win->Action("actUndo")->isEnabled());
  EXPECT_FALSE(win->Action("actClearUndos")->isEnabled());
}

TEST_F(ProjectWindowTest, FunctionKeysRunTheirCommandsFromAChildWindow) {
  int transposed = 0, quantized = 0;
  win->SetCommand("actTranspose", [&] { ++transposed; return true; });
  win->SetCommand("actQuantize", [&] { ++quantized; return true; });
  Open();
  auto* child = new TSequencerMDIForm(win);
  // A line edit takes the focus in the child, the place where a key is most likely to be used up
  // before it gets to the frame.
  auto* edit = new QLineEdit(child);
  child->setCentralWidget(edit);
  child->show();
  win->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(win));
  edit->setFocus();
  PumpEvents();
  // Sent to the edit and not to the window, so the commands run only if the frame's shortcuts
  // reach into its children.
  QTest::keyClick(edit, Qt::Key_F2);
  QTest::keyClick(edit, Qt::Key_F4);
  EXPECT_EQ(transposed, 1);
  EXPECT_EQ(quantized, 1);
  // An unbound command's action is disabled.
  EXPECT_FALSE(win->Action("actHarmony")->isEnabled());
}

TEST_F(ProjectWindowTest, TrackEditorShowsTheFirstOneOrMakesOne) {
  int made = 0;
  win->SetCommand("actNewTrackEditor", [&] { ++made; return true; });
  Open();
  win->Action("actEditTrack")->trigger();
  // With no track editor yet, the command falls back to the one that makes a new one, which only
  // counts here.
  EXPECT_EQ(made, 1);
  // A child of another class, made first, which the search for a track editor has to pass over.
  auto* other = new TSequencerMDIForm(win);
  other->show();
  // Made before the second but not shown, so the test can tell the first editor from the visible
  // one.
  auto* first = new TAForm_TrackEditor(win);
  auto* second = new TAForm_TrackEditor(win);
  second->show();
  PumpEvents();
  EXPECT_FALSE(first->isVisible());
  win->Action("actEditTrack")->trigger();
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(first->isVisible());
  // New Track Editor always makes another.
  win->Action("actNewTrackEditor")->trigger();
  EXPECT_EQ(made, 2);
}

TEST_F(ProjectWindowTest, MinimizeAllLeavesOtherProjectsAlone) {
  Open();
  auto* a = new TSequencerMDIForm(win);
  auto* b = new TSequencerMDIForm(win);
  a->show();
  b->show();
  // Declared before its window, so it is destroyed after it and the window never points to a dead
  // song.
  TSequencer otherSeq;
  TAForm_Main otherWin;
  otherWin.SetProjectObjects(&otherSeq, nullptr, nullptr);
  // Keeps this window from asking about its song when it goes away at the end of the test.
  otherWin.SetAskOnClose(false);
  otherWin.InitializeForm();
  otherWin.show();
  auto* c = new TSequencerMDIForm(&otherWin);
  c->show();
  PumpEvents();
  win->Action("actMinimizeAll")->trigger();
  PumpEvents();
  EXPECT_TRUE(a->MDISubWindow()->isMinimized());
  EXPECT_TRUE(b->MDISubWindow()->isMinimized());
  EXPECT_FALSE(c->MDISubWindow()->isMinimized());
}

TEST_F(ProjectWindowTest, WindowMenuListsTheChildren) {
  Open();
  auto* a = new TSequencerMDIForm(win);
  a->setWindowTitle("Tracks");
  a->show();
  // Called by hand after the child is shown, so the list includes it.
  win->BuildWindowMenu();
  QMenu* pm = win->findChild<QMenu*>("pmWindows");
  ASSERT_NE(pm, nullptr);
  // The arrangement window, which every project window has, then the new one.
  ASSERT_EQ(pm->actions().size(), 2);
  EXPECT_EQ(pm->actions()[0]->text(), "Sequencer");
  EXPECT_EQ(pm->actions()[1]->text(), "Tracks");
  a->hide();
  // The item still leads to its form after the form was hidden, and brings it back without the
  // menu being built again.
  pm->actions()[1]->trigger();
  EXPECT_TRUE(a->isVisible());
}

TEST_F(ProjectWindowTest, ClosingTheWindowHidesIt) {
  Open();
  // A QPointer turns null when its object is deleted, so the test can check that win still exists
  // before using it.
  QPointer<TAForm_Main> watch(win);
  win->close();
  PumpEvents();
  ASSERT_FALSE(watch.isNull());
  EXPECT_FALSE(win->isVisible());
}

TEST_F(ProjectWindowTest, SongChangedShowsTheSongAndFillsTheHistory) {
  Open();
  seq->SetFileName("/songs/demo.cmc");
  // Marked as changed on purpose, to show that the call below clears the mark.
  seq->SetModified(true);
  win->SongChanged(true);
  // The maximized arrangement window adds its name to the frame's title.
  EXPECT_EQ(win->windowTitle(), "/songs/demo.cmc - [Sequencer]");
  EXPECT_FALSE(seq->Modified());
  ASSERT_FALSE(host.History.empty());
  // The song just shown stands at the front of the history.
  EXPECT_EQ(host.History[0], "/songs/demo.cmc");
}

TEST_F(ProjectWindowTest, ReopenListsOnlyExistingProjectFiles) {
  std::string song = (home_ / "a.cmc").string(), text = (home_ / "b.txt").string();
  for (auto& f : {song, text}) {
    // The files stay empty: the list goes by name and existence, not by content.
    FILE* h = std::fopen(f.c_str(), "wb");
    std::fclose(h);
  }
  // One project file, one file that exists but is no project, and one that is not on disk; only
  // the first may be listed.
  host.History = {song, text, (home_ / "gone.cmw").string()};
  Open();
  QMenu* reopen = win->findChild<QMenu*>("miReopen");
  ASSERT_NE(reopen, nullptr);
  ASSERT_EQ(reopen->actions().size(), 1);
  EXPECT_EQ(reopen->actions()[0]->text().toStdString(), song);
  EXPECT_TRUE(reopen->actions()[0]->objectName().startsWith("mirSongHistoryItem"));
  EXPECT_TRUE(reopen->actions()[0]->objectName().endsWith("x0zovx"));
}

TEST_F(ProjectWindowTest, TheLayoutValueIsKeptInItsFile) {
  // Written before Open(), so the window can only have it from the file. A negative number shows
  // that the sign survives.
  ASSERT_TRUE(SaveLayoutValue(-3));
  Open();
  EXPECT_EQ(win->LayoutValue(), -3);
}

TEST_F(ProjectWindowTest, InstrumentDefinitionsChangeIsAnswered) {
  Open();
  TQNMessage m{};
  m.Msg = 1561;
  EXPECT_TRUE(win->HandleAppMessage(m));
}

TEST_F(ProjectWindowTest, EveryNewWindowLoadsTheProjectNamedOnTheCommandLine) {
  std::string file = (home_ / "cmdline.cmc").string();
  {
    // This song ends with its block, so the windows below can get track 3 only from the file.
    TSequencer song;
    song.NewSong();
    song.Tracks()->AddTrack(3)->SetName("Lead");
    std::string error;
    ASSERT_TRUE(song.SaveToFile(file, true, &error)) << error;
  }
  std::string other = (home_ / "notes.CMC").string();
  // The same content under another name, so a refusal can be due only to the upper-case extension.
  std::filesystem::copy_file(file, other);
  struct {
    std::vector<std::string> Args;
    bool Loads;
  } cases[] = {
      {{file}, true},
      {{other}, false},  // the extension is compared with its letter case
      {{(home_ / "missing.cmc").string()}, false},
  };
  for (auto& c : cases) {
    // Static, so it holds for every window made afterwards.
    TAForm_Main::SetCommandLine(c.Args);
    // Two windows for each case: loading the file in the first must not use up the command line
    // for the second.
    for (int copy = 0; copy < 2; ++copy) {
      TSequencer s;
      TAForm_Main w;
      w.SetHost(&host);
      w.SetProjectObjects(&s, nullptr, nullptr);
      w.SetAskOnClose(false);
      w.InitializeForm();
      // Track 3 is the mark of a loaded file; a window that loaded nothing has none.
      EXPECT_EQ(s.Tracks()->TrackExists(3), c.Loads) << c.Args[0] << " copy " << copy;
    }
  }
  // The setting outlives this test, and a name left in it would make windows of later tests load a
  // project.
  TAForm_Main::SetCommandLine({});
}

TEST_F(ProjectWindowTest, ANewProjectOfTheListGetsAProjectWindowOnItsSong) {
  InstallProjectWindowFactory();
  {
    // Lives in its own block, so the list and its project are gone before the factory is taken
    // out.
    TProjectList list(nullptr);
    ASSERT_TRUE(list.NewProject());
    auto* project = dynamic_cast<TVornaProject*>(list.GetProject(0));
    ASSERT_NE(project, nullptr);
    auto* w = dynamic_cast<TAForm_Main*>(project->MainForm());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Sequencer(), project->Sequencer());
    EXPECT_EQ(w->Synth(), project->Rack());
    EXPECT_EQ(w->ProjectIndex(), 0);
    // The song plays its rack.
    EXPECT_EQ(static_cast<void*>(project->Sequencer()->SynthMaster()), static_cast<void*>(project->Rack()));
    project->BringToFront();
    PumpEvents();
    EXPECT_TRUE(w->isVisible());
    // Gives the song a track before it is played.
    project->Sequencer()->Tracks()->AddTrack(1);
    w->Action("actPlay")->trigger();
    EXPECT_TRUE(project->Sequencer()->Playing());
    EXPECT_TRUE(w->Action("actPlay")->isChecked());
    w->Action("actStop")->trigger();
    EXPECT_FALSE(project->Sequencer()->Playing());
    // View > Synth shows the project's rack in its window; the export
    // command is there.
    w->Action("actEditSynth")->trigger();
    PumpEvents();
    // Looked up by object name, so the test finds the rack's window wherever it sits below the
    // project window.
    QWidget* rack = w->findChild<QWidget*>("TAForm_Synth");
    ASSERT_NE(rack, nullptr);
    EXPECT_TRUE(rack->isVisible());
    EXPECT_TRUE(w->Action("actExportToAudio")->isEnabled());
  }
  // The factory is shared by the whole program, so it is removed for the tests that follow.
  SetProjectWindowFactory(nullptr);
}

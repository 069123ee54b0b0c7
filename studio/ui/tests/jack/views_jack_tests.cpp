// The track editor following playback through a running JACK server: the
// play cursor follows the song position, the view pages with it and never
// leaves the song. Skips when no server is given.
#include <QAction>
#include <QTest>
#include <QToolButton>

#include "engine/devices/mididevices.h"
#include "foundation/base/qnmath.h"
#include "studio/ui/tests/jack/studiojacktest.h"
#include "studio/ui/views/trackeditor.h"

namespace {

using namespace std::chrono_literals;
using jacktest::JackProbe;

class ViewsJack : public StudioJackTest {
 protected:
  void SetUp() override {
    StudioJackTest::SetUp();
    if (started_) VornaApp->REMEMBERLAYOUT = false;
  }
};

}  // namespace

TEST_F(ViewsJack, ThePlayCursorFollowsTheSongAndPagesWithinIt) {
  // The song plays to a JACK MIDI client of the test's own.
  const std::string name = jacktest::UniqueName("vornaviewsink");
  JackProbe sink(name, JackProbe::MidiCapture, 256);
  ASSERT_TRUE(sink.Ok());
  Open(name + ":in", "");
  // The window set up a new song: the test's song goes into it.
  // A short song: two bars, a note on every beat.
  seq->SetBarCount(2);
  TSequencerTrack* t = seq->Tracks()->AddTrack(1);
  for (Integer q = 0; q < 8; ++q) {
    TEventRecord* e = NewEventRecord();
    e->Kind = ekNoteOn;
    e->Time = q * seq->TPQN();
    e->Data1 = 60 + q;
    e->Data2 = 100;
    e->Duration = seq->TPQN() / 2;
    e->Channel = 1;
    t->Events()->Add(e);
  }
  seq->Tracks()->SetCurrentTrack(1);
  seq->RebuildBarsUnderEdit();
  ASSERT_EQ(seq->SongEnd(), 960);
  win->RefreshAll();
  QCoreApplication::processEvents();

  // The track editor as the user opens it, zoomed so that a few beats fill it.
  win->Action("actNewTrackEditor")->trigger();
  auto* form = win->findChild<TAForm_TrackEditor*>();
  ASSERT_NE(form, nullptr);
  TNotationView* view = form->Editor()->NoteView();
  view->SetXZoom(4.0f);
  TNotationWindow* w = view->NoteWindow();
  QCoreApplication::processEvents();
  ASSERT_GT(w->width(), 100);
  ASSERT_LT(w->VisibleTicks(), 480);

  QTest::mouseClick(win->findChild<QToolButton*>("btnPlay"), Qt::LeftButton);
  ASSERT_TRUE(seq->Playing());
  Integer pages = 0, lastLeft = w->LeftTick(), checks = 0, highest = 0;
  auto until = std::chrono::steady_clock::now() + 8s;
  while (seq->Playing() && std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(5ms);
    QCoreApplication::processEvents();
    // Between two notices the position runs ahead of the view: compare
    // against the position the view was last told of.
    const Integer left = w->LeftTick();
    EXPECT_GE(left, 0);
    EXPECT_LE(left, seq->SongEnd() - 1);
    if (left != lastLeft) ++pages, lastLeft = left;
    TSeqPosControl* cursor = w->PositionCursor();
    if (cursor->isVisible()) {
      ++checks;
      const Integer x = cursor->x();
      EXPECT_GE(x, 0);
      EXPECT_LT(x, w->width());
      // Notices come every beat: the cursor is never more than a beat
      // behind the song, nor ahead of it.
      const Double cursorTick = left + x / w->PixelsPerTick();
      const Integer now = seq->PlayPositionTick();
      EXPECT_LE(cursorTick, now + 2);
      EXPECT_GE(cursorTick, now - seq->TPQN() - 40);
      highest = std::max(highest, now);
    }
  }
  QTest::mouseClick(win->findChild<QToolButton*>("btnStop"), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_GT(checks, 10);
  EXPECT_GE(pages, 2) << "the view did not page with the song";
  EXPECT_GT(highest, 480);
  // Stopped, the cursor stands where the song stands, inside the view.
  seq->Locate(true, 700);
  QCoreApplication::processEvents();
  const Integer p = seq->PlayPositionTick();
  ASSERT_EQ(p, 700);
  w->SetLeftTick(std::max(p - 20, 0));
  w->PositionChanged();
  ASSERT_TRUE(w->PositionCursor()->isVisible());
  EXPECT_EQ(w->PositionCursor()->x(), RoundDoubleToInt((p - w->LeftTick()) * w->PixelsPerTick()));
  // The time bar and the controller pane follow the note pane.
  EXPECT_EQ(view->TimeBar()->LeftTick(), w->LeftTick());
  EXPECT_EQ(form->Editor()->CtrlView()->Window()->LeftTick(), w->LeftTick());
}

/*
 * Runs the sequencer's forms and controls against a real TSequencer, with real Qt widgets and an
 * event loop turned by hand. A typical test binds a window or control with SetSequencer, causes a
 * notice or calls a method, runs Pump and then looks at recorded calls, list counts or widget
 * state. The order matters: a posted notice waits in a queue until the loop runs, so a check made
 * before Pump sees the old state. Windows that may delete themselves are created on the heap and
 * watched through QPointer, which turns null when they go.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <memory>
#include <thread>
#include <vector>

#include "dsp/tests/base_alloccount.h"
#include "sequencer/song/sequencer.h"
#include "sequencer/ui/seqforms.h"

namespace {

// Reuses a running QApplication or creates one that is never deleted. QApplication keeps
// references to argc and argv, so these are static and live as long as it does. The offscreen
// platform is chosen only when the environment names none, and before the constructor, which reads
// that variable.
QApplication* App() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "sequencer_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

// Several passes let events posted by earlier events arrive as well. Deferred deletes are sent
// explicitly because processEvents, called outside a running event loop, leaves deleteLater
// objects alive; without this line the QPointer checks for freed windows would fail.
void Pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Records which virtual operation each notice reached.
class TRecordingForm : public TSequencerForm {
 public:
  using TSequencerForm::TSequencerForm;
  std::vector<std::string> Calls;
  void TracksChanged() override { Calls.push_back("TracksChanged"); }
  void SequenceChanged() override { Calls.push_back("SequenceChanged"); }
  void PositionChanged() override { Calls.push_back("PositionChanged"); }
  void LoopChanged() override { Calls.push_back("LoopChanged"); }
  void TransportChanged() override { Calls.push_back("TransportChanged"); }
  // Replaces the base version, so a recorded call here does not touch the double buffering
  // setting.
  void OptionsChanged() override { Calls.push_back("OptionsChanged"); }
  void SongLoaded() override { Calls.push_back("SongLoaded"); }
};

// An MDI frame like the project window.
class TFrame : public TVornaForm {
 public:
  TFrame() {
    // The MDI area is what makes this form a frame: a TVornaForm without one is refused as owner
    // in AnMDIChildNeedsAnMDIFrame.
    setCentralWidget(new QMdiArea(this));
    resize(800, 600);
  }
};

class SeqForms : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
};

}  // namespace

TEST_F(SeqForms, NoticesReachTheirVirtualOperationsOnTheEventLoop) {
  TSequencer seq;
  TRecordingForm form;
  form.SetSequencer(&seq);
  // The pairs do not match name for name: a changed selection arrives as TracksChanged, while
  // changed tracks arrive as SequenceChanged.
  struct {
    Integer Notice;
    const char* Call;
  } cases[] = {
      {kNoticeSelectionChanged, "TracksChanged"},  {kNoticeTracksChanged, "SequenceChanged"},
      {kNoticePositionMoved, "PositionChanged"},   {kNoticeLocatorsChanged, "LoopChanged"},
      {kNoticeTransportChanged, "TransportChanged"}, {kNoticeOptionsApplied, "OptionsChanged"},
      {kNoticeSongLoaded, "SongLoaded"},
  };
  for (auto& c : cases) {
    form.Calls.clear();
    seq.Controls()->Broadcast(c.Notice);
    // Posted, never sent: nothing arrives before the event loop runs.
    EXPECT_TRUE(form.Calls.empty()) << c.Call;
    Pump();
    ASSERT_EQ(form.Calls.size(), 1u) << c.Call;
    EXPECT_EQ(form.Calls[0], c.Call);
  }
}

TEST_F(SeqForms, NoticesPostedFromAnotherThreadArriveOnTheGuiThread) {
  TSequencer seq;
  TRecordingForm form;
  form.SetSequencer(&seq);
  // Joined before Pump, so the notice is already queued when the loop runs. Calls needs no lock,
  // as only the GUI thread touches it.
  std::thread t([&] { seq.Controls()->Broadcast(kNoticePositionMoved); });
  t.join();
  Pump();
  ASSERT_EQ(form.Calls.size(), 1u);
  EXPECT_EQ(form.Calls[0], "PositionChanged");
}

// The engine's timer posts while the song plays: handing a notice to the
// GUI allocates nothing on its thread, and every notice arrives, in order,
// with its numbers.
TEST_F(SeqForms, NoticesFromTheTimerThreadAllocateNothingAndKeepTheirOrder) {
  // A bare sink that keeps the message and first number of each notice, so that order and content
  // can be compared.
  struct TLog : TSequencerNoticeSink {
    std::vector<std::pair<Integer, Integer>> Got;
    void HandleNotice(Integer message, Integer wParam, Integer) override { Got.emplace_back(message, wParam); }
  };
  TSequencer seq;
  TRecordingForm form;
  // Binding the form also installs the notice pump. The log below joins the list directly and
  // relies on that pump for its own notices.
  form.SetSequencer(&seq);
  TLog log;
  seq.Controls()->AddControl(&log);
  constexpr Integer kPosts = 1500;
  // Gives the notice for step i, for posting and checking alike: 3 yields kNoticePositionMoved
  // with 3, 4 yields kNoticeTransportChanged with 4.
  auto Posted = [](Integer i) {
    return std::pair<Integer, Integer>(i % 2 ? kNoticePositionMoved : kNoticeTransportChanged, i);
  };
  // Starts at -1 so that a count never taken cannot pass for zero.
  int64_t allocations = -1;
  std::thread timer([&] {
    // Read inside the thread, around the loop alone, which keeps the cost of starting the thread
    // out of the count.
    const int64_t before = DSPTestAllocationCount();
    for (Integer i = 0; i < kPosts; ++i) seq.Controls()->Broadcast(Posted(i).first, i);
    allocations = DSPTestAllocationCount() - before;
  });
  timer.join();
  EXPECT_EQ(allocations, 0);
  Pump();
  ASSERT_EQ(log.Got.size(), size_t(kPosts));
  for (Integer i = 0; i < kPosts; ++i)
    ASSERT_EQ(log.Got[size_t(i)], Posted(i)) << i;
  // Both kinds of notice end in one recorded call each, so equal counts show that repeated notices
  // are not merged.
  EXPECT_EQ(form.Calls.size(), size_t(kPosts));
  // Woken again after the drain, the pump delivers the next notice too.
  std::thread([&] { seq.Controls()->Broadcast(kNoticeLocatorsChanged, 7); }).join();
  Pump();
  ASSERT_EQ(log.Got.size(), size_t(kPosts) + 1);
  EXPECT_EQ(log.Got.back(), (std::pair<Integer, Integer>(kNoticeLocatorsChanged, 7)));
  // The log was added by hand and is removed by hand while both it and the sequencer still exist.
  seq.Controls()->RemoveControl(&log);
}

TEST_F(SeqForms, BindingTwiceRegistersOnceAndDestructionLeavesTheList) {
  TSequencer seq;
  {
    TRecordingForm form;
    form.SetSequencer(&seq);
    form.SetSequencer(&seq);
    EXPECT_EQ(seq.Controls()->Count(), 1);
    EXPECT_EQ(form.Sequencer(), &seq);
    TSequencer other;
    form.SetSequencer(&other);
    EXPECT_EQ(seq.Controls()->Count(), 0);
    EXPECT_EQ(other.Controls()->Count(), 1);
    // Back to the first sequencer before the block ends: other was declared after the form and is
    // destroyed before it, so the form must no longer be bound to it.
    form.SetSequencer(&seq);
  }
  EXPECT_EQ(seq.Controls()->Count(), 0);
  // A notice queued for a window that is gone reaches nothing.
  seq.Controls()->Broadcast(kNoticePositionMoved);
  Pump();
}

TEST_F(SeqForms, RackAndSamplerComeFromTheResolver) {
  TSequencer seq;
  // These addresses are only compared. No object lies behind them, so nothing may dereference
  // them.
  auto* fakeSynth = reinterpret_cast<TSynth*>(0x1000);
  auto* fakeSampler = reinterpret_cast<TSampler*>(0x2000);
  // Must be set before SetSequencer, since the form takes its rack and sampler while binding.
  SetSequencerRackResolver([&](TSequencer* s) {
    return s == &seq ? TSequencerRackInfo{fakeSynth, fakeSampler} : TSequencerRackInfo{};
  });
  TRecordingForm form;
  form.SetSequencer(&seq);
  EXPECT_EQ(form.Synth(), fakeSynth);
  EXPECT_EQ(form.Sampler(), fakeSampler);
  // The resolver is shared by all forms and captures this test's locals by reference, so it is
  // cleared before they go.
  SetSequencerRackResolver(nullptr);
}

TEST_F(SeqForms, ClearSongClosesEverySequencerWindow) {
  TSequencer seq;
  TFrame frame;
  frame.show();
  QPointer<TSequencerMDIForm> child = new TSequencerMDIForm(&frame);
  // Without this attribute closing would only hide the window, and the null checks below would
  // fail.
  child->setAttribute(Qt::WA_DeleteOnClose);
  child->SetSequencer(&seq);
  child->InitView();
  child->show();
  auto* plain = new TRecordingForm;
  QPointer<TRecordingForm> plainWatch = plain;
  plain->setAttribute(Qt::WA_DeleteOnClose);
  plain->SetSequencer(&seq);
  plain->show();
  Pump();
  ASSERT_TRUE(child->MDISubWindow()->isVisible());
  EXPECT_EQ(frame.MDIChildCountOwned(), 1);

  seq.ClearSong();
  Pump();
  // A second round catches work set off by the deletions at the end of the first.
  Pump();
  EXPECT_TRUE(child.isNull());
  EXPECT_TRUE(plainWatch.isNull());
  // The MDI frame window has to go with its form; otherwise an empty one would stay in the area.
  EXPECT_EQ(frame.MDIClient()->subWindowList().size(), 0);
  EXPECT_EQ(seq.Controls()->Count(), 0);
}

TEST_F(SeqForms, AClosedMDIChildWithoutDeleteOnCloseIsOnlyHidden) {
  TFrame frame;
  frame.show();
  auto* child = new TSequencerMDIForm(&frame);
  child->setWindowTitle("Tracks");
  child->show();
  Pump();
  EXPECT_TRUE(child->isVisible());
  EXPECT_EQ(frame.ActiveMDIChild(), child);
  child->close();
  Pump();
  EXPECT_FALSE(child->isVisible());
  EXPECT_FALSE(child->MDISubWindow()->isVisible());
  child->show();
  Pump();
  EXPECT_TRUE(child->MDISubWindow()->isVisible());
  EXPECT_EQ(frame.MDIChildOwnedAt(0), child);
}

TEST_F(SeqForms, AnMDIChildNeedsAnMDIFrame) {
  TVornaForm notAFrame;
  // Two owners that must be refused: none at all, and a form without an MDI area. The cast gives
  // both list elements the same type, which the range needs.
  for (TVornaForm* owner : {static_cast<TVornaForm*>(nullptr), &notAFrame}) {
    try {
      TSequencerMDIForm form(owner);
      ADD_FAILURE() << "created without an MDI frame";
    } catch (const EInvalidOperation& e) {
      EXPECT_STREQ(e.what(), "Cannot create form. No MDI forms are currently active");
    }
  }
}

// The first show puts the frame in the middle of the MDI area; where the
// user moves it afterwards, showing again keeps it.
TEST_F(SeqForms, AnMDIChildIsCentredWhenFirstShown) {
  TFrame frame;
  frame.show();
  // The area has its real size only once the frame is laid out and shown, and the centre depends
  // on it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  auto* child = new TSequencerMDIForm(&frame);
  child->MDISubWindow()->resize(300, 200);
  child->show();
  Pump();
  const QRect Room = frame.MDIClient()->viewport()->rect();
  // With an area 800 wide and a window 300 wide, the window would start at 250 and cover 250 to
  // 549; its centre, 399, is also that of 0 to 799.
  EXPECT_EQ(child->MDISubWindow()->geometry().center(), Room.center())
      << "room " << Room.width() << "x" << Room.height();
  child->MDISubWindow()->move(5, 7);
  child->hide();
  child->show();
  Pump();
  EXPECT_EQ(child->MDISubWindow()->pos(), QPoint(5, 7));
  // Larger than the area: it starts at the area's top left corner.
  auto* big = new TSequencerMDIForm(&frame);
  // Plain centring would place this window at about (-100, -50), with its title bar out of reach.
  big->MDISubWindow()->resize(Room.width() + 200, Room.height() + 100);
  big->show();
  Pump();
  EXPECT_EQ(big->MDISubWindow()->pos(), QPoint(0, 0));
}

// A child made top-level leaves its frame (which goes) but stays owned by
// the project window, out of its MDI list.
TEST_F(SeqForms, MakeTopLevelLeavesTheMDIFrame) {
  TFrame frame;
  frame.show();
  auto* child = new TSequencerMDIForm(&frame);
  // Watches the frame window itself. It is checked without a Pump, so MakeTopLevel must delete it
  // before returning.
  QPointer<QWidget> Sub = child->MDISubWindow();
  child->MakeTopLevel();
  EXPECT_TRUE(Sub.isNull());
  EXPECT_EQ(child->MDISubWindow(), nullptr);
  EXPECT_TRUE(child->isWindow());
  EXPECT_EQ(child->OwnerForm(), &frame);
  EXPECT_EQ(frame.MDIChildCountOwned(), 0);
  child->show();
  Pump();
  EXPECT_TRUE(child->isVisible());
  EXPECT_EQ(frame.MDIClient()->subWindowList().size(), 0);
  // A second call changes nothing.
  child->MakeTopLevel();
  EXPECT_TRUE(child->isWindow());
  EXPECT_TRUE(child->isVisible());
}

TEST_F(SeqForms, TheFramesShortcutsWorkWhileAChildHasTheFocus) {
  TFrame frame;
  int transposed = 0;
  auto* act = new QAction("Transpose", &frame);
  act->setShortcut(QKeySequence(Qt::Key_F2));
  QObject::connect(act, &QAction::triggered, [&] { ++transposed; });
  // The action belongs to the frame, not the child. Its default shortcut context is the window
  // holding the focus, and an MDI child lies inside the frame's window.
  frame.addAction(act);
  frame.show();
  auto* child = new TSequencerMDIForm(&frame);
  auto* edit = new QLineEdit(child);
  child->setCentralWidget(edit);
  child->show();
  frame.activateWindow();
  // Focus and window shortcuts depend on the active window, so the test waits for activation
  // before it sets the focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  edit->setFocus();
  Pump();
  QTest::keyClick(edit, Qt::Key_F2);
  EXPECT_EQ(transposed, 1);
}

TEST_F(SeqForms, AClosedFloatingDockWindowIsFreedWithItsControl) {
  QPointer<TSequencerDockForm> dock = new TSequencerDockForm;
  // The dock is the view's Qt parent, so deleting the dock deletes the view.
  QPointer<TSequencerControl> view = new TSequencerControl(dock);
  dock->show();
  Pump();
  dock->close();
  Pump();
  EXPECT_TRUE(dock.isNull());
  EXPECT_TRUE(view.isNull());
}

TEST_F(SeqForms, ControlRegistrationFollowsRegisterSeqControl) {
  TSequencer seq;
  {
    TSequencerControl view;
    view.SetSequencer(&seq);
    EXPECT_EQ(seq.Controls()->Count(), 0);
    view.SetRegisterSeqControl(true);
    EXPECT_EQ(seq.Controls()->Count(), 1);
    view.SetRegisterSeqControl(false);
    EXPECT_EQ(seq.Controls()->Count(), 0);
    // Left registered on purpose, so that the destructor has to take the control off the list.
    view.SetRegisterSeqControl(true);
  }
  EXPECT_EQ(seq.Controls()->Count(), 0);
}

TEST_F(SeqForms, ControlTrackIsTheCurrentOneOrByNumber) {
  TSequencer seq;
  TSequencerControl view;
  EXPECT_EQ(view.GetTrack(), nullptr);
  view.SetSequencer(&seq);
  TSequencerTrack* t1 = seq.Tracks()->AddTrack(1);
  TSequencerTrack* t5 = seq.Tracks()->AddTrack(5);
  t5->SetName("Bass");
  seq.Tracks()->SetCurrentTrack(1);
  // The track index is still its default, -1, so GetTrack follows the current track.
  EXPECT_EQ(view.GetTrack(), t1);
  view.SetTrackIndex(5);
  EXPECT_EQ(view.GetTrack(), t5);
  // No track has number 7, and the result is null rather than a fall back to the current track.
  view.SetTrackIndex(7);
  EXPECT_FALSE(view.HasTrack());
  std::vector<std::string> names;
  view.FillTrackNames(names);
  // One heading plus the two tracks; a named track reads as number, colon, name.
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "Active track");
  EXPECT_EQ(names[2], "5:Bass");
}

TEST_F(SeqForms, ControlMouseFlagsFollowTheButtons) {
  TSequencerControl view;
  view.resize(50, 50);
  view.show();
  QTest::mousePress(&view, Qt::LeftButton);
  EXPECT_TRUE(view.LeftButtonHeld());
  QTest::mouseRelease(&view, Qt::LeftButton);
  EXPECT_FALSE(view.LeftButtonHeld());
  QTest::mousePress(&view, Qt::RightButton);
  EXPECT_TRUE(view.RightButtonHeld());
  QTest::mouseRelease(&view, Qt::RightButton);
  EXPECT_FALSE(view.RightButtonHeld());
}

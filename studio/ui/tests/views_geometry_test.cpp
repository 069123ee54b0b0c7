// The geometry of the views: ticks to pixels, the clamp of the mouse ticks,
// snapping of drawn notes, zoom limits and steps, pitch rows, value lanes,
// and the ramps of the controller and tempo lines.
#include <QScrollBar>

#include "studio/ui/tests/views_testutil.h"

namespace {

// A bar view of its own size on the song.
struct TProbeView : TBarViewWindow {
  using TBarViewWindow::TBarViewWindow;
};

// The overrides only count and don't call the base class, so the zoom rules can be tested without
// anything to redraw.
struct TCountingPort : TCustomViewPort {
  int Applied = 0, Changed = 0;
  void ZoomChanged() override { ++Changed; }
  void ApplyZoom() override { ++Applied; }
};

}  // namespace

// Ticks per pixel is 1 / zoom, the visible ticks are width times that, and the right tick is left
// plus visible. At zoom 2, 300 pixels show 150 ticks, so a view starting at 480 ends at 630 and x
// = 10 is tick 485.
TEST_F(ViewsTest, TicksMapToPixelsByZoomWidthAndLeftTick) {
  struct {
    Double Zoom;
    int Width;
    Integer Left;
    Double TicksPerPixel, Visible;
    Integer Right;
  } cases[] = {
      {0.5, 400, 1000, 2.0, 800, 1800},
      {1.0, 400, 0, 1.0, 400, 400},
      {2.0, 300, 480, 0.5, 150, 630},
      {0.25, 100, 7, 4.0, 400, 407},
  };
  TProbeView v;
  v.SetSequencer(seq.get());
  for (const auto& c : cases) {
    v.resize(c.Width, 50);
    v.SetXZoom(c.Zoom);
    v.SetLeftTick(c.Left);
    v.UpdateView();
    EXPECT_DOUBLE_EQ(v.TicksPerPixel(), c.TicksPerPixel) << c.Zoom;
    EXPECT_DOUBLE_EQ(v.PixelsPerTick(), c.Zoom);
    EXPECT_DOUBLE_EQ(v.VisibleTicks(), c.Visible);
    EXPECT_EQ(v.RightTick(), c.Right);
    EXPECT_DOUBLE_EQ(v.TickAtX(10), c.Left + 10 * c.TicksPerPixel);
  }
}

TEST_F(ViewsTest, MouseTicksStayInsideTheSongAndReadAsBarBeatTick) {
  TProbeView v;
  v.SetSequencer(seq.get());
  v.resize(400, 50);
  v.UpdateView();
  const Integer end = seq->SongEnd();
  // The later numbers depend on this song: 500 bars of 480 ticks. The last tick a mouse position
  // can give is one less than the end.
  ASSERT_EQ(end, 500 * 480);
  EXPECT_EQ(v.TickAtX(-30), 0);
  // Without the clamp, x = 100 would lie 90 ticks behind the song's end.
  v.SetLeftTick(end - 10);
  EXPECT_EQ(v.TickAtX(100), end - 1);
  // The left tick never goes below the song start.
  v.SetLeftTick(-500);
  EXPECT_EQ(v.LeftTick(), 0);
  // Bars and beats count from 1, ticks from 0, with 480 ticks to a bar and 120 to a beat. 1325 is
  // 2 bars (960), 3 beats (360) and 5 ticks, so it reads 3:04:005.
  struct {
    Integer Tick;
    const char* Text;
  } positions[] = {{0, "1:01:000"}, {479, "1:04:119"}, {480, "2:01:000"}, {510, "2:01:030"}, {1325, "3:04:005"}};
  for (const auto& p : positions) EXPECT_EQ(v.FormatTickPosition(p.Tick), p.Text) << p.Tick;
  // A view without a sequencer has no song to measure, so it must answer with zeros instead of
  // reading through a null pointer.
  TProbeView bare;
  EXPECT_EQ(bare.FormatTickPosition(480), "0:00:000");
  EXPECT_EQ(bare.TickAtX(50), 0);
}

TEST_F(ViewsTest, ZoomsClampAtAFloorAndStepByTheirRules) {
  TCountingPort p;
  p.SetXZoom(0.01f);
  EXPECT_FLOAT_EQ(p.XZoom(), 0.05f);
  EXPECT_EQ(p.Applied, 1);
  p.SetXZoom(0.05f);  // the stored value: nothing happens
  EXPECT_EQ(p.Applied, 1);
  EXPECT_EQ(p.Changed, 1);
  p.SetXZoom(0.01f);  // differs from the stored one: clamped and applied again
  EXPECT_EQ(p.Applied, 2);
  p.SetXZoom(2.0f);
  // A horizontal step is 5 percent of the current zoom: 2.0 goes up to 2.1, and 5 percent of that
  // (0.105) comes off again. In and out therefore end at 1.995, not back at 2.0.
  p.HorzZoomIn();
  EXPECT_FLOAT_EQ(p.XZoom(), 2.1f);
  p.HorzZoomOut();
  EXPECT_FLOAT_EQ(p.XZoom(), 2.1f - 0.105f);
  // The vertical zoom starts at 12 here and moves by whole units, unlike the horizontal one.
  EXPECT_FLOAT_EQ(p.YZoom(), 12.0f);
  p.VertZoomIn();
  EXPECT_FLOAT_EQ(p.YZoom(), 13.0f);

  // The controller view steps its vertical zoom by 5 percent too: 2.0, 2.1, then 1.995.
  TControllerView c;
  c.SetYZoom(2.0f);
  c.VertZoomIn();
  EXPECT_FLOAT_EQ(c.YZoom(), 2.1f);
  c.VertZoomOut();
  EXPECT_FLOAT_EQ(c.YZoom(), 2.1f * 0.95f);
}

TEST_F(ViewsTest, TheHorizontalRangeEndsAtTheNextToLastBar) {
  TSequencerViewPort port;
  port.SetSequencer(seq.get());
  QScrollBar* h = port.HorzScrollBar()->ScrollBar();
  EXPECT_EQ(h->maximum(), 499 * 480);
  // One page is one bar: the range of 499 bars divided by 480 ticks gives 499.
  EXPECT_EQ(h->pageStep(), 499 * 480 / 480);
  // With no bars there is no length to derive a range from, and 50000 is used instead. The port
  // isn't told of the change, so ApplyZoom is called to work the range out again.
  seq->Bars()->Clear();
  port.ApplyZoom();
  EXPECT_EQ(h->maximum(), 50000);
  // Scrolling moves the window and the time bar together.
  port.HorzScrollBar()->ScrollBar()->setSliderPosition(960);
  // Setting the position and triggering SliderMove acts like a user dragging the slider.
  port.HorzScrollBar()->ScrollBar()->triggerAction(QAbstractSlider::SliderMove);
  EXPECT_EQ(port.Window()->LeftTick(), 960);
  EXPECT_EQ(port.TimeBar()->LeftTick(), 960);
}

// A drawn note goes to the nearest grid line, and a point exactly halfway goes to the later one.
// With snap 30, x = 14 gives 0 and x = 15 gives 30; with snap 120, 181 is past the middle at 180
// and gives 240. In these cases x equals the tick.
TEST_F(ViewsTest, NotesSnapToTheGridWhereTheyAreDrawn) {
  // A fatal failure in a helper ends only the helper. This wrapper stops the test too, before it
  // uses an editor that did not open.
  ASSERT_NO_FATAL_FAILURE(OpenEditor());
  struct {
    Integer Snap;
    int X;
    Integer Time;
  } cases[] = {{30, 14, 0}, {30, 15, 30}, {30, 244, 240}, {120, 181, 240}, {60, 89, 60}};
  // Every case draws on a pitch of its own, from 50 downwards, so the search below can't find a
  // note left by an earlier case.
  int pitch = 50;
  for (const auto& c : cases) {
    seq->SetSnap(c.Snap);
    Press(notes, QPoint(c.X, PitchY(pitch)));
    Release(notes, QPoint(c.X, PitchY(pitch)));
    bool found = false;
    for (Integer i = 0; i < track->Events()->Count(); ++i) {
      const TEventRecord* e = track->Events()->Event(i);
      if (e->Kind == ekNoteOn && e->Data1 == pitch) {
        EXPECT_EQ(e->Time, c.Time) << "snap " << c.Snap << " at x " << c.X;
        found = true;
      }
    }
    EXPECT_TRUE(found);
    --pitch;
  }
}

TEST_F(ViewsTest, PitchRowsAndNoteZones) {
  TNotationWindow w;
  w.SetSequencer(seq.get());
  w.resize(400, 300);
  w.SetYZoom(2.0);
  // The offset counts rows down from pitch 127, and 127 - 151 = -24 is the lowest row. The rows
  // further down the window would be lower still, so they are held at -24 as well.
  w.SetTopOffset(151);
  EXPECT_EQ(w.TopPitch(), -24);
  EXPECT_EQ(w.BottomPitch(), -24);
  EXPECT_EQ(w.PitchAtY(299), -24);
  w.SetTopOffset(0);
  EXPECT_EQ(w.TopPitch(), 127);
  // At 2 pixels a row, y = 3 falls in the second row, which is pitch 126 and covers y from 2 to 4.
  EXPECT_EQ(w.PitchAtY(3), 126);
  EXPECT_EQ(w.RowTop(126), 2);
  EXPECT_EQ(w.RowBottom(126), 4);

  TEventRecord n;
  n.Time = 1000;
  n.Duration = 90;
  // The note is divided into thirds of 30 ticks: move, pitch, length. A tick on a border belongs
  // to the later third, and the note's very end still counts as length.
  struct {
    Integer After;
    Byte Kind;
  } zones[] = {{0, dkMove}, {29, dkMove}, {30, dkPitch}, {59, dkPitch}, {60, dkLength}, {90, dkLength}};
  for (const auto& z : zones) EXPECT_EQ(TNotationWindow::DragKindAt(n, n.Time + z.After), z.Kind) << z.After;

  // The expected values fit 1000 divided by the first argument, which counts as at least 1: 10
  // gives 100 and 0.5 gives 1000. With true, the result is also multiplied by 30 over the second
  // argument, so 30 / 480 = 0.0625; with false the second has no effect.
  EXPECT_DOUBLE_EQ(TNotationWindow::AutoScrollInterval(10, 480, true), 100 * 0.0625);
  EXPECT_DOUBLE_EQ(TNotationWindow::AutoScrollInterval(0.5, 120, true), 1000 * 0.25);
  EXPECT_DOUBLE_EQ(TNotationWindow::AutoScrollInterval(4, 120, false), 250);
  // The octave number is the pitch divided by 12, so pitch 0 is C0 and the rows below it get
  // negative octaves.
  EXPECT_EQ(TNotationLegend::OctaveLabel(60), "C5");
  EXPECT_EQ(TNotationLegend::OctaveLabel(-12), "C-1");
  EXPECT_EQ(TNotationLegend::OctaveLabel(0), "C0");
}

TEST_F(ViewsTest, ValueLanesMapValuesToHeights) {
  TControllerWindow w;
  w.SetSequencer(seq.get());
  w.resize(400, 300);
  w.SetYZoom(2.0);
  w.SetTopOffset(0);
  // YOfValue gives the lower edge of a value's row: (128 - value) times 2 pixels, so 127 is at 2
  // and 0 at 256. ValueAtY counts down from 127 by one every 2 pixels; y = 300 would give -23 and
  // is held at 0.
  EXPECT_DOUBLE_EQ(w.YOfValue(127), 2);
  EXPECT_DOUBLE_EQ(w.YOfValue(0), 256);
  EXPECT_DOUBLE_EQ(w.ValueAtY(0), 127);
  EXPECT_DOUBLE_EQ(w.ValueAtY(2), 126);
  EXPECT_DOUBLE_EQ(w.ValueAtY(300), 0);
  // Lanes with 16384 values divide the zoom by 128, so they fill the same 256 pixels as a lane
  // with 128 values. Tempo divides by 200, which brings 25500 down to 127.5 units. Pitch bend is
  // stored as 0 to 16383 but labelled around its centre, from 8191 to -8192.
  struct {
    Integer Kind;
    Integer Max;
    Double PixelsPerValue;
    const char* Top;
    const char* Bottom;
  } kinds[] = {
      {ekController, 127, 2.0, "127", "0"},       {ekPitchBend, 16383, 2.0 / 128, "8191", "-8192"},
      {ekRPN, 16383, 2.0 / 128, "16383", "0"},    {ekChannelAftertouch, 127, 2.0, "127", "0"},
      {ekTempo, 25500, 2.0 / 200, "?", "?"},
  };
  for (const auto& k : kinds) {
    w.SetLaneKind(k.Kind);
    EXPECT_EQ(w.MaxValue(), k.Max) << k.Kind;
    EXPECT_DOUBLE_EQ(w.PixelsPerValue(), k.PixelsPerValue) << k.Kind;
    std::vector<QString> labels = TControllerLegend::Labels(k.Kind);
    EXPECT_EQ(labels.front(), k.Top);
    EXPECT_EQ(labels.back(), k.Bottom);
  }
}

TEST_F(ViewsTest, ControllerRampsStepByValueAndThinByPrecision) {
  // 127 values over 508 ticks is 4 ticks a value. Precision 4 keeps every fourth step, so points
  // lie 16 ticks and 4 values apart. 128 steps make 32 points; the last is tick 496 with value
  // 124, and the end at 508 is not written.
  auto r = TCustomControllerWindow::ControllerRamp(ekController, 0, 0, 508, 127, 4, 100000);
  ASSERT_EQ(r.size(), 32u);
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i].Tick, Integer(16 * i));
    EXPECT_DOUBLE_EQ(r[i].Value, 4.0 * i);
  }
  // Precision 1 writes every step and the end.
  r = TCustomControllerWindow::ControllerRamp(ekController, 100, 10, 110, 20, 1, 100000);
  ASSERT_EQ(r.size(), 11u);
  EXPECT_EQ(r.back().Tick, 110);
  EXPECT_DOUBLE_EQ(r.back().Value, 20);
  // Downwards in time and value alike.
  r = TCustomControllerWindow::ControllerRamp(ekController, 110, 20, 100, 10, 1, 100000);
  EXPECT_EQ(r.front().Tick, 110);
  EXPECT_EQ(r.back().Tick, 100);
  EXPECT_DOUBLE_EQ(r.back().Value, 10);
}

// The walk is held to the song: a ramp that ends on the song's last tick
// or on tick 0 ends there instead of stepping forever.
TEST_F(ViewsTest, RampsEndingOnTheTickLimitEnd) {
  // With 999 as the last tick, the spans end on the upper limit, on tick 0 going backwards, and on
  // the upper limit after less than one tick.
  struct {
    Double From, To;
  } spans[] = {{900, 999}, {100, 0}, {998.5, 999}};
  for (const auto& s : spans) {
    // Thinned, the end is written only when its step is due.
    auto c = TCustomControllerWindow::ControllerRamp(ekController, s.From, 0, s.To, 127, 3, 999);
    ASSERT_FALSE(c.empty());
    // The value runs from 0 to 127 in single steps, so there can't be more than 128 points. A walk
    // that fails to end would go past this.
    ASSERT_LE(c.size(), 128u);
    for (const auto& pt : c) {
      EXPECT_GE(pt.Tick, 0);
      EXPECT_LE(pt.Tick, 999);
    }
    c = TCustomControllerWindow::ControllerRamp(ekController, s.From, 0, s.To, 127, 1, 999);
    EXPECT_EQ(c.back().Tick, Integer(s.To));
    EXPECT_DOUBLE_EQ(c.back().Value, 127);
    auto p = TCustomControllerWindow::ControllerRamp(ekPitchBend, s.From, 0, s.To, 16383, 1, 999);
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.back().Tick, Integer(s.To));
    auto t = TCustomTempoWindow::TempoRamp(s.From, 10000, s.To, 13200, 16, 999);
    ASSERT_FALSE(t.empty());
    for (const auto& pt : t) {
      EXPECT_GE(pt.Tick, 0);
      EXPECT_LE(pt.Tick, 999);
    }
    // A tempo ramp otherwise writes one step past its end. Here that step would leave the song, so
    // the last point is held on the limit.
    EXPECT_EQ(t.back().Tick, Integer(s.To));
  }
}

TEST_F(ViewsTest, TempoRampsWriteEverySixteenthStepAndOneBeyondTheEnd) {
  // The 960 ticks are walked in 100 steps of 9.6 ticks and 32 tempo units. Sixteen steps are 153.6
  // ticks, rounded to 154, and 512 units; thirty-two are 307.2 ticks, rounded to 307, and 1024
  // units.
  auto t = TCustomTempoWindow::TempoRamp(0, 10000, 960, 13200, 16, 100000);
  ASSERT_GE(t.size(), 4u);
  EXPECT_EQ(t[0].Tick, 0);
  EXPECT_DOUBLE_EQ(t[0].Value, 10000);
  EXPECT_EQ(t[1].Tick, 154);
  EXPECT_NEAR(t[1].Value, 10512, 1e-6);
  EXPECT_EQ(t[2].Tick, 307);
  EXPECT_NEAR(t[2].Value, 11024, 1e-6);
  // The last tempo lies one step (9.6 ticks) past the end, its value
  // carried on beyond 132 BPM.
  EXPECT_EQ(t.back().Tick, 970);
  EXPECT_NEAR(t.back().Value, 10000 + 3200 * 969.6 / 960, 1e-6);
}

TEST_F(ViewsTest, ControllerPrecisionIsOneByte) {
  // Numbers are held between 1 and 255. Text that isn't wholly a number is refused and leaves the
  // setting alone, so the last three rows expect the 255 set by the row before them, and the order
  // of the rows matters.
  struct {
    const char* Text;
    bool Ok;
    Byte Value;
  } cases[] = {{"8", true, 8}, {"0", true, 1}, {"-5", true, 1}, {"300", true, 255}, {"1024", true, 255},
               {"abc", false, 255}, {"", false, 255}, {"12x", false, 255}};
  for (const auto& c : cases) {
    EXPECT_EQ(TNotationToolBar::ApplyControllerPrecisionText(c.Text), c.Ok) << c.Text;
    EXPECT_EQ(VornaApp->CTRLPRECISION, c.Value) << c.Text;
  }
}

TEST_F(ViewsTest, BooleanMatrixIgnoresCellsOutsideIt) {
  // A new matrix has 100 by 100 cells, so 99 is the last index and 100 is outside. Reading outside
  // gives false and writing there is dropped.
  TBooleanMatrix m;
  EXPECT_FALSE(m.Get(100, 0));
  m.Set(100, 0, true);
  EXPECT_FALSE(m.Get(100, 0));
  m.Set(99, 99, true);
  EXPECT_TRUE(m.Get(99, 99));
  m.SetSize(3, 2);
  // After SetSize(3, 2) this is the last cell; it must read false until it is set.
  EXPECT_FALSE(m.Get(2, 1));
  m.Set(2, 1, true);
  EXPECT_TRUE(m.Get(2, 1));
  EXPECT_FALSE(m.Get(-1, 0));
  m.Clear();
  EXPECT_EQ(m.ColumnCount(), 0);
  EXPECT_FALSE(m.Get(0, 0));
}

TEST_F(ViewsTest, ToolBarsFollowTheBoundTrack) {
  // No track index has been set yet, so the bar goes by the current track.
  TBarViewToolBar bar;
  bar.SetSequencer(seq.get());
  bar.UpdateView();
  EXPECT_TRUE(bar.ModeButton(emDraw)->isEnabled());  // the current track
  bar.SetTrackIndex(7);                              // names no track
  EXPECT_EQ(bar.GetTrack(), nullptr);
  bar.UpdateToolState();
  for (Integer m = 0; m < 4; ++m) EXPECT_FALSE(bar.ModeButton(m)->isEnabled());
  bar.SetTrackIndex(1);
  bar.UpdateToolState();
  EXPECT_TRUE(bar.ModeButton(emLine)->isEnabled());
  // A click chooses the mode for both targets; the piano roll has no line
  // mode and draws instead.
  TNotationWindow w;
  TControllerWindow c;
  // Both windows are given to the bar before the click, since the click is what passes the mode on
  // to them.
  bar.SetTargets(&w, &c);
  QTest::mouseClick(bar.ModeButton(emLine), Qt::LeftButton);
  EXPECT_EQ(bar.Mode(), emLine);
  EXPECT_EQ(c.EditMode(), emLine);
  EXPECT_EQ(w.EditMode(), emDraw);
}

TEST_F(ViewsTest, LayoutsAreKeptOnlyWhileTheyAreRemembered) {
  VornaApp->WriteIniString("TEMPOEDITOR", "XZOOM", "3.5");
  VornaApp->WriteIniString("TRACKEDITOR", "YZOOM", "7");
  {
    // The braces destroy the views before the setting is read back, so a value written on their
    // way out is noticed as well. Without the remember flag the views keep their own zooms, 1.0
    // and 10.0, and the stored 3.5 survives the change to 2.5.
    TTempoView v;
    v.RestoreZoom();
    EXPECT_FLOAT_EQ(v.XZoom(), 1.0f);
    v.SetXZoom(2.5f);
    TTrackEditor e;
    e.InitView();
    EXPECT_FLOAT_EQ(e.NoteView()->YZoom(), 10.0f);
  }
  ShortString text;
  VornaApp->ReadIniString("TEMPOEDITOR", "XZOOM", "", text);
  EXPECT_EQ(text, "3.5");
  // With the flag on, the same steps must use the stored zooms and replace 3.5 with 2.5.
  VornaApp->REMEMBERLAYOUT = true;
  {
    TTempoView v;
    v.RestoreZoom();
    EXPECT_FLOAT_EQ(v.XZoom(), 3.5f);
    v.SetXZoom(2.5f);
    TTrackEditor e;
    e.InitView();
    EXPECT_FLOAT_EQ(e.NoteView()->YZoom(), 7.0f);
  }
  VornaApp->ReadIniString("TEMPOEDITOR", "XZOOM", "", text);
  EXPECT_EQ(text, "2.5");
}

TEST_F(ViewsTest, AValueTooWideIsShrunkThenWrapped) {
  TBarViewInfoBar bar;
  bar.resize(100, 42);
  bar.SetValueText("C#5");
  // grab paints the bar without showing it. The font size and wrapping are read after each grab,
  // so they belong to the text set just before.
  bar.grab();
  EXPECT_EQ(bar.ValueFontSize(), 7);
  EXPECT_FALSE(bar.ValueWrapped());
  bar.SetValueText("Controller 7 Main Volume , 127 of a long description");
  bar.grab();
  // Size 7 is kept for text that fits the 100 pixel bar. The long text is still too wide at size
  // 5, so it is wrapped and not made any smaller.
  EXPECT_EQ(bar.ValueFontSize(), 5);
  EXPECT_TRUE(bar.ValueWrapped());
}

// The oscilloscope, the VU meter, the stream-to-disk window and the
// wait-for-sync panel as a user sees and works them.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/ui/audiovumeter.h"
#include "engine/ui/oscilloscope.h"
#include "engine/ui/streamtodisk.h"
#include "engine/ui/tests/engineui_testsupport.h"
#include "engine/ui/waitsyncpanel.h"
#include "foundation/base/qnsystem.h"
#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/tests/screenshotrun.h"

namespace enginetest {
namespace {

using Monitors = EngineUiTest;

// Feeds Ms slices of a sine of Amplitude at Hz (left; right at half).
void Feed(TOutputMonitor& M, int Ms, double Hz, double Amplitude, long& n, int& clock) {
  // 44 stereo pairs, close to one millisecond at 44100 Hz, where an exact one would be 44.1.
  std::vector<Single> block(88);
  for (int t = 0; t < Ms; ++t) {
    for (int i = 0; i < 44; ++i, ++n) {
      const double s = Amplitude * std::sin(2 * M_PI * Hz * double(n) / 44100.0);
      block[size_t(2 * i)] = Single(s);
      block[size_t(2 * i + 1)] = Single(s / 2);
    }
    // n and clock belong to the caller, so a further call continues the sine without a jump in
    // phase and the block times keep rising.
    M.MonitorBuffer(block.data(), 88, ++clock);
  }
}

// Blue is not looked at; strong green with little red is enough to tell a trace.
bool IsTrace(QRgb p) { return qGreen(p) > 200 && qRed(p) < 50; }

TEST_F(Monitors, TheWaveformShowsTheSinesAmplitude) {
  auto* w = new TfrmOscilloscope1;
  w->InitView();
  w->resize(600, 400);
  w->show();
  auto* scale = w->findChild<TAudioEdit*>("aeScale");
  scale->SetValue(100);
  // Emitted by hand so that the listeners of the field take up the new scale before sound is fed.
  emit scale->OnChange(scale);
  long n = 0;
  int clock = 1000;
  bool drawn = false;
  // Feeds 20 ms at a time until a picture is drawn, and gives up after 50 rounds, about one second
  // of sound.
  for (int i = 0; i < 50 && !drawn; ++i) {
    Feed(*w, 20, 441.0, 0.6, n, clock);
    drawn = w->DrawPending();
  }
  ASSERT_TRUE(drawn);
  const QImage& img = w->Picture();
  // Left: 0.6 x scale 100 = 60 pixels either side of the quarter line.
  const int centre = img.height() / 4;
  // The start values lie at the wrong ends on purpose: with no trace in the upper half, top stays
  // at the full height and the checks below fail.
  int top = img.height(), bottom = 0;
  for (int y = 0; y < img.height() / 2; ++y)
    for (int x = 0; x < img.width(); ++x)
      if (IsTrace(img.pixel(x, y))) top = std::min(top, y), bottom = std::max(bottom, y);
  EXPECT_NEAR(centre - top, 60, 2);
  EXPECT_NEAR(bottom - centre, 60, 2);
  // Right at half the amplitude: 30 pixels around three quarters.
  int rtop = img.height();
  for (int y = img.height() / 2; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (IsTrace(img.pixel(x, y))) rtop = std::min(rtop, y);
  EXPECT_NEAR(img.height() * 3 / 4 - rtop, 30, 2);
  EXPECT_EQ(w->windowTitle(), "Oscilloscope");
  w->SetWatched("Master", -1);
  EXPECT_EQ(w->windowTitle(), "Oscilloscope - Master , Master Output");
  w->close();
}

TEST_F(Monitors, TheSpectrumPeaksAtTheSinesFrequency) {
  auto* w = new TfrmOscilloscope1;
  w->InitView();
  w->resize(600, 400);
  w->show();
  w->findChild<QAction*>("miMode2")->trigger();  // FFT Spectrum
  w->findChild<QAction*>("miFFT1024")->trigger();
  ASSERT_EQ(w->Mode(), smSpectrum);
  // Bin 128 of 1024: 5512.5 Hz. With the whole range over the width each
  // column is 512 / width bins, so the peak lies at column 128 x width / 512.
  long n = 0;
  int clock = 1000;
  bool drawn = false;
  for (int i = 0; i < 50 && !drawn; ++i) {
    // The frequency lies exactly on a bin, 128 x 44100 / 1024 = 5512.5, so the peak is not shared
    // evenly between two neighbours.
    Feed(*w, 20, 5512.5, 0.5, n, clock);
    drawn = w->DrawPending();
  }
  ASSERT_TRUE(drawn);
  const QImage& img = w->Picture();
  // The smallest y is the highest point, and the strict comparison keeps the leftmost of equal
  // columns. A picture 600 wide should give column 150; with no trace found, best stays -1 and the
  // check fails.
  int best = -1, bestY = img.height();
  for (int x = 0; x < img.width(); ++x)
    for (int y = 0; y < img.height() / 2 - 20; ++y)
      if (IsTrace(img.pixel(x, y)) && y < bestY) bestY = y, best = x;
  EXPECT_NEAR(best, 128.0 * img.width() / 512.0, 2.0);
  w->close();
}

TEST_F(Monitors, BandsRiseInTheSinesBand) {
  auto* w = new TfrmOscilloscope1;
  w->InitView();
  w->show();
  w->findChild<QAction*>("miMode1")->trigger();  // EQ
  w->findChild<QAction*>("miFFT1024")->trigger();
  w->findChild<QAction*>("miBands16")->trigger();
  ASSERT_EQ(w->Mode(), smBands);
  // 512 bins in 16 bands of 32: bin 100 (4306.6 Hz) falls in band 3.
  long n = 0;
  int clock = 1000;
  bool drawn = false;
  for (int i = 0; i < 50 && !drawn; ++i) {
    // Written as bin times bin width to hit bin 100 exactly; band 3 covers bins 96 to 127.
    Feed(*w, 20, 100 * 44100.0 / 1024.0, 0.5, n, clock);
    drawn = w->DrawPending();
  }
  ASSERT_TRUE(drawn);
  const auto& h = w->BandHeights(0);
  // Looks at the first 16 heights only, the bands chosen above, so the container must hold at
  // least that many.
  const auto peak = std::max_element(h.begin(), h.begin() + 16) - h.begin();
  EXPECT_EQ(peak, 3);
  w->close();
}

TEST_F(Monitors, AVuMeterDrawsSegmentsUpToItsLevel) {
  TAudioVUMeter m;
  m.resize(100, 12);
  // A negative sample counts by its size, so the level is 20000.
  m.SetInPut(-20000);
  EXPECT_EQ(m.Level(), 20000);
  m.SetInPut(32767);
  const auto segs = m.Segments();
  ASSERT_EQ(segs.size(), 10u);
  EXPECT_EQ(segs.front().At, 5);
  EXPECT_EQ(segs.back().At, 95);
  // The colour depends on the position: red up to 65, the others not.
  for (const auto& s : segs) EXPECT_EQ(s.Red, s.At <= 65) << s.At;
  const QImage img = m.grab().toImage();
  // Ten segments spread evenly from 5 to 95 stand 10 pixels apart: column 7 lies in the first, 97
  // in the last and 12 in a gap.
  EXPECT_EQ(QColor(img.pixel(7, 6)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(img.pixel(97, 6)), QColor(0, 255, 0));
  EXPECT_EQ(QColor(img.pixel(12, 6)), QColor(0, 0, 0));
}

TEST_F(Monitors, StreamingWritesTheOutputAndRefusesToCloseMeanwhile) {
  auto* w = new TAForm_StreamToDisk;
  TWaveFormat f;
  MakePCMFormat(2, 44100, 16, f);
  Byte audible = 1;
  // Given before InitView, which already writes to the flag. The variable has to live until the
  // window is closed, since closing writes to it again.
  w->SetAudibleFlag(&audible);
  w->InitView(f);
  w->show();
  const std::string file = (fHome / "take.wav").string();
  w->findChild<QLineEdit*>("edtStreamFile")->setText(QString::fromStdString(file));
  auto* buf = w->findChild<TAudioEdit*>("aeBufSize");
  buf->SetValue(512);
  // click() emits clicked as a user's click does, which setChecked would not. The box has to be
  // off beforehand for this to switch silence on.
  w->findChild<QCheckBox*>("cbxSilentStream")->click();
  EXPECT_EQ(audible, 0);
  QTest::mouseClick(w->findChild<QPushButton*>("btnControl"), Qt::LeftButton);
  EXPECT_EQ(w->findChild<QPushButton*>("btnControl")->text(), "Stop Streaming");
  EXPECT_FALSE(w->findChild<QLineEdit*>("edtStreamFile")->isEnabled());
  long n = 0;
  int clock = 0;
  std::vector<Single> block(88, 8.0f);  // beyond full scale: every value clips
  w->MonitorBuffer(block.data(), 88, ++clock);
  EXPECT_EQ(block[0], 0.0f);  // silent: the rack hands on silence
  // With the clipped block these make twelve blocks. Five hold 440 values and a sixth would make
  // 528, more than 512, so two lots of 440 give the 880 expected below.
  for (int i = 0; i < 11; ++i) Feed(*w, 1, 441, 0.5, n, clock);
  // Closing while streaming is refused.
  gErrors.clear();
  w->close();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(gErrors, std::vector<std::string>{kNotDuringStreamingText});
  // The same button now stops the stream, having stayed enabled while the other controls were
  // locked.
  QTest::mouseClick(w->findChild<QPushButton*>("btnControl"), Qt::LeftButton);
  w->RefreshDisplay();
  EXPECT_EQ(w->findChild<QLabel*>("lblNumClipped")->text(), "Samples clipped (32767..-32768) = 88");
  // 12 blocks of 88 into a buffer of 512: written at the 6th and 11th block.
  EXPECT_EQ(w->findChild<QLabel*>("lblSamplesWritten")->text(), "Samples Written 880");
  // 880 values of two bytes are 1760, and the header adds 44.
  EXPECT_EQ(w->findChild<QLabel*>("lblFileSize")->text(), "File size = 0,001,804 bytes");
  std::ifstream in(file, std::ios::binary);
  std::vector<Byte> b(std::istreambuf_iterator<char>(in), {});
  ASSERT_EQ(b.size(), 44u + 1760u);
  SmallInt first;
  std::memcpy(&first, b.data() + 44, 2);
  // The first value after the header is 8.0 limited to the 16-bit maximum. A zero here would mean
  // that the block was silenced before it was recorded.
  EXPECT_EQ(first, 32767);
  // Accepted this time, so the window deletes itself and w must not be used from here on.
  w->close();
  EXPECT_EQ(audible, 1);
  // The settings are kept for the next window.
  EXPECT_EQ(LoadStreamSettings(StreamSettingsPath(), AppDir).FileName, file);
}

TEST_F(Monitors, TheWaitPanelCancelsOnEscapeAndAnimates) {
  QWidget owner;
  owner.resize(800, 600);
  owner.show();
  // Declared after its owner so that it is destroyed first; in the other order the owner would try
  // to delete a child that lives on the stack.
  TWaitSyncPanel panel(&owner);
  int cancels = 0;
  panel.OnCancel = [&](TWaitSyncPanel*) { ++cancels; };
  ASSERT_TRUE(panel.StartWaiting());
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.geometry().center(), owner.rect().center());
  const QColor before = panel.PanelColor();
  // 40 ticks for 320 segments are 8 each. Two phases of 151 use up 302, so the remaining 18 fall
  // in the third.
  for (int i = 0; i < 40; ++i) panel.Tick();
  EXPECT_NE(panel.PanelColor(), before);
  EXPECT_GE(panel.PanelColor().red(), 128);
  // 320 segments: each phase takes 75 + 75 moves and the change.
  EXPECT_EQ(panel.Phase(), 3);
  QTest::keyClick(&panel, Qt::Key_Escape);
  EXPECT_EQ(cancels, 1);
  panel.StopWaiting();
  EXPECT_FALSE(panel.isVisible());
}

TEST(MonitorScreenshot, ScopeSpectrumAndMetersAreDrawnOnARealDisplay) {
  EngineUiTestApp();
  TScreenshotRun run;
  // A fatal failure in the helper only leaves the helper; this macro ends the test as well, before
  // the pictures are used.
  ASSERT_NO_FATAL_FAILURE(RunScreenshotHelper(ENGINEUI_SCREENSHOT_EXE,
                                              {"oscilloscope.png", "spectrum.png", "streamtodisk.png"},
                                              VORNA_BUILD_DIR, run));
  // A skip inside the helper likewise returns only from there, so the test has to leave by itself.
  if (IsSkipped()) return;
  for (const QImage& i : run.Images) EXPECT_GE(i.width(), 300);
  int green = 0;
  const QImage& s = run.Images[0];
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) green += IsTrace(s.pixel(x, y));
  EXPECT_GT(green, 500);
  // The meters: red segments on the left, at full scale green ones too.
  int red = 0;
  // Pictures are taken by their place in the list of names above, so index 2 is the stream window.
  const QImage& m = run.Images[2];
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x) red += QColor(m.pixel(x, y)) == QColor(255, 0, 0);
  EXPECT_GT(red, 100);
}

}  // namespace
}  // namespace enginetest

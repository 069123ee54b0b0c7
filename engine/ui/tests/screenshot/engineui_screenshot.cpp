// Draws the oscilloscope (waveform and spectrum of a known sine) and the
// stream-to-disk window's level meters on the display it is given and
// saves them: engineui_screenshot SCOPE.png SPECTRUM.png STREAM.png.
#include <QAction>
#include <QApplication>
#include <QTest>

#include <cmath>
#include <filesystem>

#include "engine/tests/fakemixers.h"
#include "engine/ui/audiovumeter.h"
#include "engine/ui/mixersdlg.h"
#include "engine/ui/oscilloscope.h"
#include "engine/ui/streamtodisk.h"
#include "foundation/base/qnsystem.h"
#include "foundation/ui/controls/audioedit.h"

namespace {

// Left 0.5 x sin, right 0.25 x sin, at 1378.125 Hz (bin 32 of 1024).
void FeedSine(TfrmOscilloscope1& W, int Ms) {
  // 88 singles hold 44 interleaved stereo frames, about one millisecond at 44100 Hz, so the outer
  // loop sends one block for each of the Ms milliseconds.
  std::vector<Single> block(88);
  // The frame counter outlives the call to keep the sine in phase across blocks and calls. A
  // period is 44100 / 1378.125 = 32 frames, so a 44-frame block ends partway through one;
  // restarting at 0 each time would put a jump in the wave and smear its spectrum.
  static long n = 0;
  for (int t = 1; t <= Ms; ++t) {
    for (int i = 0; i < 44; ++i, ++n) {
      const double s = std::sin(2 * M_PI * 1378.125 * double(n) / 44100.0);
      block[size_t(2 * i)] = Single(0.5 * s);
      block[size_t(2 * i + 1)] = Single(0.25 * s);
    }
    W.MonitorBuffer(block.data(), 88, 100000 + t + n / 44);
  }
}

// Runs the event loop for 200 ms first, so that pending repaints and layout are done when the
// widget is rendered. The false of a failed save becomes an exit code in main.
bool Grab(QWidget* W, const char* Path) {
  QTest::qWait(200);
  return W->grab().save(QString::fromLocal8Bit(Path));
}

}  // namespace

// Returns 2 for too few arguments and 3 to 9 for the step that failed. A failure doesn't end the
// run, so the remaining pictures are still tried and a later failure replaces an earlier code.
int main(int argc, char** argv) {
  QApplication App(argc, argv);
  if (argc < 4) return 2;
  // The process id keeps two runs at the same time out of each other's folder. It is made after
  // the argument check, so a refused call leaves nothing behind.
  const auto Home = std::filesystem::temp_directory_path() / ("vorna-engineshot-" + std::to_string(::getpid()));
  std::filesystem::create_directories(Home);
  ::setenv("VORNA_HOME", Home.c_str(), 1);
  InitializeBaseFolders();
  int Code = 0;
  {
    auto* W = new TfrmOscilloscope1;
    W->InitView();
    W->SetWatched("Master", -1);
    W->resize(640, 420);
    W->findChild<TAudioEdit*>("aeScale")->SetValue(100);
    emit W->findChild<TAudioEdit*>("aeScale")->OnChange(W->findChild<TAudioEdit*>("aeScale"));
    W->show();
    if (!QTest::qWaitForWindowExposed(W)) Code = 3;
    // Feeds at most 40 x 50 blocks, about two seconds of sound, and stops as soon as a drawing is
    // due; the bound keeps a window that never gets there from hanging the run.
    for (int i = 0; i < 40 && !W->DrawPending(); ++i) FeedSine(*W, 50);
    if (!Grab(W, argv[1])) Code = 4;
    W->findChild<QAction*>("miMode2")->trigger();   // FFT Spectrum
    W->findChild<QAction*>("miFFT1024")->trigger();
    for (int i = 0; i < 40 && !W->DrawPending(); ++i) FeedSine(*W, 50);
    if (!Grab(W, argv[2])) Code = 5;
    W->close();
  }
  {
    auto* S = new TAForm_StreamToDisk;
    TWaveFormat f;
    MakePCMFormat(2, 44100, 16, f);
    S->InitView(f);
    S->SetWatched("Master", -1);
    // Left at full scale, right at half.
    std::vector<Single> block(88);
    for (int i = 0; i < 44; ++i) block[size_t(2 * i)] = 8.0f, block[size_t(2 * i + 1)] = 4.0f;
    S->MonitorBuffer(block.data(), 88, 0);
    S->resize(420, 320);
    S->show();
    if (!QTest::qWaitForWindowExposed(S)) Code = 6;
    // Comes after the feeding and the exposure, so the grabbed picture shows the levels sent
    // above.
    S->RefreshDisplay();
    if (!Grab(S, argv[3])) Code = 7;
    S->close();
  }
  if (argc >= 5) {
    // The mixers window over a card with every kind of control.
    using F = TFakeMixerSystem;
    F fake;
    fake.AddDevice("HDA Intel PCH", {F::Line("Playback", kMixerDstSpeakers,
                                             {F::Fader(1, "Master Volume", 0, 87), F::Switch(2, "Master Mute")},
                                             {F::Line("Headphone", kMixerSrcUndefined, {F::Fader(3, "Headphone Volume", 0, 87)}),
                                              F::Line("PCM", kMixerSrcWaveOut, {F::Fader(4, "PCM Volume", 0, 255)}),
                                              F::Line("Mic", kMixerSrcMicrophone, {F::Fader(5, "Mic Volume", 0, 31), F::Switch(6, "Mic Mute")}),
                                              F::Line("Bass", kMixerSrcUndefined, {F::Fader(7, "Bass", 0, 50, TMixerControlType::Bass)}),
                                              F::Line("Treble", kMixerSrcUndefined, {F::Fader(8, "Treble", 0, 50, TMixerControlType::Treble)})}),
                                     F::Line("Capture", kMixerDstWaveIn, {F::List(9, "Input Source", {"Mic", "Line", "CD"})})});
    // Moves Master Volume to 60 of its 0 to 87 before the window is created.
    fake.Devices[0].Destinations[0].Controls[0].Values = {60};
    CreateMixersWindow();
    TAForm_Mixers* W = MixersWindow();
    W->show();
    if (!QTest::qWaitForWindowExposed(W)) Code = 8;
    W->SystemMixersControl1->EnsureBuilt();
    if (!Grab(W, argv[4])) Code = 9;
    // The window shows the card held by fake, so it is freed before fake leaves its scope.
    FreeMixersWindow();
  }
  std::filesystem::remove_all(Home);
  return Code;
}

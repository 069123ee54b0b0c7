// A card deleted from the rack window while the rack renders into a running
// JACK server: the render goes on, with what is left of the rack. The
// engine's audio output drives the rack here, as the song's playback does.
// Skips when no server is given.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QTest>

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/devices/mmaudio.h"
#include "engine/devices/systemdrivers.h"
#include "engine/engineclient.h"
#include "engine/tests/enginetestsupport.h"
#include "engine/tests/jack/jackoutput.h"
#include "engine/tests/jack/jackprobe.h"
#include "rack/tests/rack_testsupport.h"
#include "rack/ui/rackwindow.h"
#include "rack/ui/rackwindows.h"

namespace {

using namespace std::chrono_literals;

// Returns the application that already exists, if there is one, because Qt allows one per process.
// The argument count and name are static since QApplication keeps references to them for as long
// as it lives.
QApplication* App() {
  if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) return a;
  static int argc = 1;
  static char name[] = "rack_ui_jack_tests";
  static char* argv[] = {name, nullptr};
  return new QApplication(argc, argv);
}

class JackRackWindow : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    App();
    EngineTest::SetUp();
    // Skipping here leaves the test body out, but TearDown still runs. It therefore has to cope
    // with no rack and with a client that was never opened.
    if (jacktest::TestServer().empty())
      GTEST_SKIP() << "VORNA_JACK_SERVER is not set; no JACK server to test against";
    jacktest::JackProbe probe(jacktest::UniqueName("rackwinprobe"), jacktest::JackProbe::MidiCapture, 1);
    if (!probe.Ok()) GTEST_SKIP() << "the JACK server cannot be reached";
    InstallSystemSoundDrivers();
    // Both cards in the test are cast to TRackSource, which relies on this factory standing in for
    // the reverb's own. TearDown takes it out again so later tests do not inherit it.
    RegisterToneCellFactory("NewCardForReverb", &racktest::NewRackSource);
  }
  void TearDown() override {
    // The order matters: the windows go before the rack they show, and the rack before the client
    // it was built on. Widgets released with deleteLater are destroyed by the posted events in
    // between, as no event loop runs here.
    if (fRack) RemoveRackWindows(fRack.get());
    fRack.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (fClient.Engine != nullptr) SoundEngineCloseClient(&fClient);
    RegisterToneCellFactory("NewCardForReverb", nullptr);
    EngineTest::TearDown();
  }
  TSoundEngineClient fClient;
  std::unique_ptr<TSynth> fRack;
};

// Waits, keeping the GUI's event loop turning, until Frames have arrived.
bool WaitFrames(jacktest::JackProbe& Cap, size_t Frames) {
  return jacktest::WaitFrames(Cap, Frames, 15s, [] { QTest::qWait(5); });
}

TEST_F(JackRackWindow, DeletingACardFromItsMenuWhileTheRackRendersKeepsTheRenderGoing) {
  const std::string name = jacktest::UniqueName("rackwincap");
  // The test waits for 44100 frames before the deletion and 88200 after it, 132300 together, well
  // within the 352800 asked for.
  jacktest::JackProbe cap(name, jacktest::JackProbe::AudioCapture, 44100 * 8);
  ASSERT_TRUE(cap.Ok());
  ASSERT_EQ(SoundEngineOpenClient(&fClient, &enginetest::Note), 0);
  TMMAudioOutDevices* out = jacktest::SelectJackOutput(name);
  ASSERT_NE(out, nullptr);

  fRack = std::make_unique<TSynth>(&fClient);
  fRack->Initialize();
  const Integer M = fRack->MasterCard()->FCardID;
  ASSERT_TRUE(fRack->AddCard("KQREVERB1LIB.DLL", 20, 20, 2, false));
  ASSERT_TRUE(fRack->AddCard("KQREVERB1LIB.DLL", 120, 20, 3, false));
  auto* Doomed = dynamic_cast<racktest::TRackSource*>(CardOf(fRack->FindSlotByID(2)->Card));
  auto* Kept = dynamic_cast<racktest::TRackSource*>(CardOf(fRack->FindSlotByID(3)->Card));
  // The doomed card is four times as loud as the kept one. Together they make five times the kept
  // level, so a leftover of the deleted card cannot pass for the kept one.
  Doomed->Left = 4.0f;
  Doomed->Right = 4.0f;
  Kept->Left = 1.0f;
  Kept->Right = 1.0f;
  fRack->Connect(2, 0, M, 0);
  fRack->Connect(3, 0, M, 0);

  TVornaForm Frame;
  Frame.setCentralWidget(new QMdiArea);
  Frame.resize(800, 600);
  Frame.show();
  TAForm_Synth* W = ShowRackWindowFor(fRack.get(), nullptr, &Frame);
  ASSERT_NE(W, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame));
  cap.Arm();
  fRack->SetRendering(true);
  // Frames must already be arriving before the deletion, or the test would not show that a running
  // render survives it.
  ASSERT_TRUE(WaitFrames(cap, 44100));

  auto* Panel = static_cast<TToneCellPanel*>(fRack->FindSlotByID(2)->Panel);
  ASSERT_NE(Panel, nullptr);
  QTest::mouseClick(Panel, Qt::RightButton, {}, QPoint(10, 4));
  ASSERT_TRUE(W->pmToneCells->isVisible());
  QAction* Delete = W->pmToneCells->findChild<QAction*>("miDeleteToneCell");
  // The item is clicked at its place in the menu, which is why the menu has to be visible first.
  QTest::mouseClick(W->pmToneCells, Qt::LeftButton, {}, W->pmToneCells->actionGeometry(Delete).center());
  ASSERT_EQ(fRack->FindSlotByID(2), nullptr);
  const size_t AtDelete = cap.Frames();

  ASSERT_TRUE(WaitFrames(cap, AtDelete + 88200)) << "the render stopped with the deletion";
  fRack->SetRendering(false);
  // Past the deletion (and the output's half second of buffers) only the
  // kept card sounds: its level arrives, the deleted card's is gone.
  const auto& L = cap.Left();
  const float Want = 1.0f * racktest::kGainLeft;
  size_t Near = 0, Loud = 0;
  for (size_t k = AtDelete + 44100; k < AtDelete + 88200 && k < L.size(); ++k) {
    // The factor 4096 / 32768 is 1/8, so a source at 1.0 arrives as kGainLeft / 8. Loud starts at
    // twice that level.
    if (std::fabs(L[k] - Want * 4096.0f / 32768.0f) < 0.002f) ++Near;
    if (std::fabs(L[k]) > 2.0f * Want * 4096.0f / 32768.0f) ++Loud;
  }
  // The window holds 44100 samples, from one to two times 44100 frames past the deletion. More
  // than 40000 must sit at the kept level, which leaves room for a few strays, while not one may
  // be loud.
  EXPECT_GT(Near, size_t(40000));
  EXPECT_EQ(Loud, size_t(0));
  // Frame is local and dies with this body, before TearDown runs, so the windows inside it are
  // removed while it still stands.
  RemoveRackWindows(fRack.get());
}

}  // namespace

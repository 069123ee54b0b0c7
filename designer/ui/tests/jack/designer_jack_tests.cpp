// A design card edited in its designer window while the rack renders it
// into a running JACK server: the render goes on, and the design the
// editor recompiles is what the server receives. Skips when no server is
// given.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <chrono>
#include <cmath>

#include "designer/tcdesignhost.h"
#include "designer/ui/designcards.h"
#include "designer/ui/designerwindow.h"
#include "designer/ui/structure/kqnodecontrol.h"
#include "designer/ui/structure/kqstructureeditor.h"
#include "engine/devices/mmaudio.h"
#include "engine/devices/systemdrivers.h"
#include "engine/engineclient.h"
#include "engine/tests/enginetestsupport.h"
#include "engine/tests/jack/jackoutput.h"
#include "engine/tests/jack/jackprobe.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"
#include "modular/math/kqmaths.h"
#include "rack/cardevents.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"

namespace {

using namespace std::chrono_literals;

// Reuses the process's QApplication when there is one. Otherwise it makes one that is not deleted
// here. QApplication keeps references to argc and argv for its whole life, so both are static and
// not locals.
QApplication* JackApp() {
  if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) return a;
  static int argc = 1;
  static char name[] = "designer_ui_jack_tests";
  static char* argv[] = {name, nullptr};
  return new QApplication(argc, argv);
}

// The rack holds a design card and renders through fClient, so the client must outlive the rack.
// Only the test body opens the client and builds the rack, so both may still be unset when a
// skipped test is torn down.
class JackDesigner : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    JackApp();
    EngineTest::SetUp();
    if (jacktest::TestServer().empty())
      GTEST_SKIP() << "VORNA_JACK_SERVER is not set; no JACK server to test against";
    // This probe exists only to learn whether a client can be made on the server at all. The
    // test's own capture probe comes later under another name.
    jacktest::JackProbe probe(jacktest::UniqueName("designprobe"), jacktest::JackProbe::MidiCapture, 1);
    if (!probe.Ok()) GTEST_SKIP() << "the JACK server cannot be reached";
    InstallSystemSoundDrivers();
    RegisterDesignCards();
  }
  void TearDown() override {
    // TearDown also runs after a skip in SetUp, so it copes with a null rack and an unopened
    // client. The rack goes first, then the window deletions that were posted, and the client last
    // because the rack was built on it.
    fRack.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (fClient.Engine != nullptr) SoundEngineCloseClient(&fClient);
    EngineTest::TearDown();
  }
  TSoundEngineClient fClient;
  std::unique_ptr<TSynth> fRack;
};

// Waits in steps of QTest::qWait and not in a plain sleep, so the designer's window goes on
// handling its events while the frames come in.
bool WaitDesignFrames(jacktest::JackProbe& Cap, size_t Frames) {
  return jacktest::WaitFrames(Cap, Frames, 15s, [] { QTest::qWait(5); });
}

// Peak over the half-open range From to To, cut at the end of the recording. A range that was not
// recorded gives 0, so a check for sound fails there.
float PeakBetween(const std::vector<float>& L, size_t From, size_t To) {
  float P = 0;
  for (size_t k = From; k < To && k < L.size(); ++k) P = std::max(P, std::fabs(L[k]));
  return P;
}

TEST_F(JackDesigner, AWireDrawnInTheDesignerReachesTheServerWhileTheRackRenders) {
  const std::string name = jacktest::UniqueName("designcap");
  // The three waits below ask for at least 44100 + 88200 + 88200 = 220500 frames, about half of
  // the 441000 given here.
  jacktest::JackProbe cap(name, jacktest::JackProbe::AudioCapture, 44100 * 10);
  ASSERT_TRUE(cap.Ok());
  ASSERT_EQ(SoundEngineOpenClient(&fClient, &enginetest::Note), 0);
  ASSERT_NE(jacktest::SelectJackOutput(name), nullptr);

  fRack = std::make_unique<TSynth>(&fClient);
  fRack->Initialize();
  const Integer Master = fRack->MasterCard()->FCardID;
  ASSERT_TRUE(fRack->AddCard(kDesignCardLibrary, 20, 20, 2, false));
  auto* Card = dynamic_cast<TToneCellDesignHost*>(CardOf(fRack->FindSlotByID(2)->Card));
  ASSERT_NE(Card, nullptr);
  TKQList& L = *Card->Master().Design;
  TKQBAse* Out = L.AddProcessor(kTypeOutputChannelSum, 400, 60);
  TKQBAse* Sine = L.AddProcessor(92, 200, 60);
  auto* Pitch = static_cast<TKQConstant*>(L.AddProcessor(28, 40, 40));
  auto* Level = static_cast<TKQConstant*>(L.AddProcessor(28, 40, 110));
  ASSERT_TRUE(Out && Sine && Pitch && Level);
  // Sine gets its pitch and level but is not connected to Out. The silence checked first, and the
  // meaning of the wire drawn later, depend on that gap.
  Card->Master().BeginUpdate();
  Pitch->Properties[0].FloatValue = 69;
  Level->Properties[0].FloatValue = 1;
  Pitch->PropertiesChanged();
  Level->PropertiesChanged();
  Sine->ConnectInput(0, 0, Pitch);
  Sine->ConnectInput(1, 0, Level);
  Card->Master().Compile();
  Card->Master().EndUpdate();
  fRack->Connect(2, 0, Master, 0);

  // The card's menu entry opens the designer.
  ASSERT_EQ(Card->HandleMessage(kCardMsgMenuCommand1, 0, 0, 0, 0), 1);
  auto* W = static_cast<TAForm_MasterStructureDlg*>(Card->Designer);
  ASSERT_NE(W, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W));
  TKQStructureEditor* E = W->Editor;

  cap.Arm();
  fRack->SetRendering(true);
  ASSERT_TRUE(WaitDesignFrames(cap, 44100));
  const size_t Unwired = cap.Frames();
  // Before the wire the card is already connected to the master card and rendering, so silence
  // here can only come from the open link inside the design.
  EXPECT_LT(PeakBetween(cap.Left(), 0, Unwired), 1e-4f);

  // The wire: from the sine's output pin onto the output's left input.
  TSignalProcessorControl* From = E->NodeOf(Sine);
  TSignalProcessorControl* To = E->NodeOf(Out);
  ASSERT_TRUE(From && To);
  QPoint A, B;
  ASSERT_TRUE(From->GetPinPoint(0, false, A));
  ASSERT_TRUE(To->GetPinPoint(0, true, B));
  // Both ends are given in From's own coordinates, because the press, the move and the release all
  // go to From even though the wire ends over To. The start lies three pixels left of the output
  // pin, the end two pixels right of the input pin.
  const QPoint Start = A - From->pos() + QPoint(-3, 0);
  const QPoint End = B - From->pos() + QPoint(2, 0);
  QTest::mousePress(From, Qt::LeftButton, {}, Start);
  QTest::mouseMove(From, End);
  QTest::mouseRelease(From, Qt::LeftButton, {}, End);
  ASSERT_EQ(Out->Inputs[0]->LinkCount, 1);
  // Read after the release, so the frames counted from here were received with the link already
  // made.
  const size_t AtWire = cap.Frames();

  ASSERT_TRUE(WaitDesignFrames(cap, AtWire + 88200)) << "the render stopped with the edit";
  // Past the output's half second of buffers the sine arrives.
  EXPECT_GT(PeakBetween(cap.Left(), AtWire + 44100, AtWire + 88200), 0.01f);

  // Recalculated while playing: the sound goes on.
  W->findChild<QAction*>("ToolButton10")->trigger();
  // The first 44100 frames after the trigger are left out of the peak, so sound buffered before
  // the recalculation cannot pass the check.
  const size_t AtRecompile = cap.Frames();
  ASSERT_TRUE(WaitDesignFrames(cap, AtRecompile + 88200));
  EXPECT_GT(PeakBetween(cap.Left(), AtRecompile + 44100, AtRecompile + 88200), 0.01f);
  fRack->SetRendering(false);
  W->close();
}

}  // namespace

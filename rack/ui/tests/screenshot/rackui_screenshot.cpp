// Draws a rack window with several linked cards and a card window on the
// display it is given and saves both as pictures: rackui_screenshot
// RACK.png CARD.png SCOPE.png (the oscilloscope on a card's output).
#include <QApplication>
#include <QMdiArea>
#include <QTest>

#include <filesystem>

#include "rack/tests/rack_testsupport.h"
#include "engine/ui/oscilloscope.h"
#include "rack/ui/cardwindow.h"
#include "rack/ui/monitorwindows.h"
#include "rack/ui/rackwindow.h"
#include "rack/ui/rackwindows.h"
#include "rack/ui/tonecellpanel.h"

// Builds a throwaway home folder and a rack in it, then shows the rack through the same windows a
// user works with and grabs each one. The two card factories must be registered before the cards
// are added, and are reset after the rack is gone. Failures after the window opens do not stop the
// run: each overwrites the exit code, so the last one is reported.
int main(int argc, char** argv) {
  QApplication App(argc, argv);
  if (argc < 4) return 2;
  const auto Home = std::filesystem::temp_directory_path() / ("vorna-rackshot-" + std::to_string(::getpid()));
  std::filesystem::create_directories(Home);
  ::setenv("VORNA_HOME", Home.c_str(), 1);
  InitializeBaseFolders();
  RegisterToneCellFactory("NewCardForReverb", &racktest::NewRackSource);
  RegisterToneCellFactory("NewCardForEchoDelay", &racktest::NewConfigCard);
  int Code = 0;
  {
    TSynth Rack;
    Rack.Initialize();
    const Integer M = Rack.MasterCard()->FCardID;
    Rack.AddCard("KQREVERB1LIB.DLL", 30, 30, 2, false);
    Rack.AddCard("KQREVERB1LIB.DLL", 130, 30, 3, false);
    Rack.AddCard(racktest::kConfigCardName, 80, 220, 4, false);
    CardOf(Rack.FindSlotByID(2)->Card)->FLabel = "Lead";
    CardOf(Rack.FindSlotByID(3)->Card)->FLabel = "Bass";
    CardOf(Rack.FindSlotByID(4)->Card)->FLabel = "Echo";
    Rack.FindSlotByID(M)->Top = 90;
    Rack.FindSlotByID(M)->Left = 420;
    // Cards 2 and 3 both feed card 4, and card 3 also goes straight to the master, so the picture
    // holds joining and branching links.
    Rack.Connect(2, 0, 4, 0);
    Rack.Connect(3, 0, 4, 0);
    Rack.Connect(4, 0, M, 0);
    Rack.Connect(3, 0, M, 0);
    TVornaForm Frame;
    Frame.setCentralWidget(new QMdiArea);
    Frame.resize(700, 480);
    Frame.show();
    TAForm_Synth* W = ShowRackWindowFor(&Rack, nullptr, &Frame);
    if (!W) return 7;
    W->MDISubWindow()->resize(660, 440);
    W->SyncPanels();
    if (!QTest::qWaitForWindowExposed(&Frame)) Code = 3;
    QTest::qWait(300);
    if (!W->grab().save(QString::fromLocal8Bit(argv[1]))) Code = 4;
    // The card window is fetched before the double click on card 4's title, which brings it up for
    // that card.
    TAForm_ToneCell* C = RackWindowsOf(&Rack)->CardWindow();
    QTest::mouseDClick(static_cast<TToneCellPanel*>(Rack.FindSlotByID(4)->Panel), Qt::LeftButton, {}, QPoint(20, 4));
    if (!QTest::qWaitForWindowExposed(C)) Code = 5;
    QTest::qWait(300);
    if (!C->grab().save(QString::fromLocal8Bit(argv[2]))) Code = 6;
    Rack.ScopeCard(3);
    TfrmOscilloscope1* Scope = RackOscilloscope(&Rack);
    if (!Scope || !QTest::qWaitForWindowExposed(Scope)) Code = 8;
    std::vector<Single> Buf(88);
    // The scope needs sound to draw: 30 passes of 20 blocks render 600 blocks of 88 samples. The
    // wait after each pass runs the event loop so the window can repaint.
    for (int i = 0; i < 30 && Scope; ++i) {
      for (int j = 0; j < 20; ++j) {
        TSoundEngineAudioBlock R{Buf.data(), 88, 88 * 4, nullptr, 0};
        Rack.RenderBuffer(R);
      }
      QTest::qWait(20);
    }
    if (Scope && !Scope->grab().save(QString::fromLocal8Bit(argv[3]))) Code = 9;
    // The windows were made for this rack, so they go while it still exists.
    RemoveRackWindows(&Rack);
  }
  RegisterToneCellFactory("NewCardForReverb", nullptr);
  RegisterToneCellFactory("NewCardForEchoDelay", nullptr);
  std::filesystem::remove_all(Home);
  return Code;
}

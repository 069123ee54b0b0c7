// The rack's monitors watch any card's output port: the rack hands them the
// slice of that port's block that matches the slice the engine got.
#include <gtest/gtest.h>

#include "foundation/app/vornaapp.h"
#include "rack/tests/rack_testsupport.h"

namespace racktest {
namespace {

struct TRecordingMonitor : TOutputMonitor {
  std::vector<Single> Got;
  // The samples are copied because the pointer belongs to the caller. Each call replaces the
  // previous slice, so Got holds the latest one.
  void MonitorBuffer(Single* Data, Integer Count, Integer) override { Got.assign(Data, Data + Count); }
};

// Records what the rack asks of its windows.
struct TFakeHost : TSynthWindowHost {
  void ShowRackWindow(TSynth*) override {}
  void CloseRackWindow(TSynth*) override {}
  void OpenCardWindow(TSynth*) override {}
  void CloseCardWindow(TSynth*) override {}
  void ShowCPUUsage(TSynth*) override {}
  void CloseCPUUsage(TSynth*) override {}
  bool StreamToDiskCloseQuery() override { return true; }
  // Slot and port go into Shown and the name into Names at the same index, so a test can match the
  // two lists.
  void ShowMonitor(TSynth*, Integer Slot, const std::string& Name, Integer Port) override {
    Shown.push_back({Slot, Port});
    Names.push_back(Name);
  }
  void CloseMonitor(TSynth*, Integer Slot) override { Closed.push_back(Slot); }
  bool MonitorStreaming(TSynth*) override { return Streaming; }
  void ShowInformation(const std::string& Text) override { Infos.push_back(Text); }
  std::vector<std::pair<Integer, Integer>> Shown;
  std::vector<std::string> Names, Infos;
  std::vector<Integer> Closed;
  // The rack's question whether a stream is running is answered from here, so a test can stage a
  // running stream without writing a file.
  bool Streaming = false;
};

class RackMonitors : public RackTest {
 protected:
  void SetUp() override {
    RackTest::SetUp();
    fRack = std::make_unique<TSynth>();
    fRack->Initialize();
    fRack->SetWindowHost(&fHost);
    fSrc = fRack->NextCardID();
    ASSERT_TRUE(fRack->AddCard("KQREVERB1LIB.DLL", 10, 10, fSrc, false));
    TRackSource* S = Source(*fRack, fSrc);
    {
      // The ports are rebuilt under the application lock, so nothing that takes the same lock can
      // meet them half built.
      TAppLockGuard G;
      S->FOutputCount = 2;
      S->CreatePorts();
    }
    // This comes after CreatePorts because rebuilding a card's ports drops the links they had. The
    // second output is the one heard through the master.
    fRack->Connect(fSrc, 1, MasterID(*fRack), 0);
  }
  void TearDown() override {
    // A monitor declared inside a test body no longer exists at this point, so the rack's pointers
    // to it are cleared first. The window host is detached next, before the rack is destroyed.
    fRack->SetOutputMonitor(0, nullptr);
    fRack->SetOutputMonitor(1, nullptr);
    fRack->SetWindowHost(nullptr);
    fRack.reset();
    RackTest::TearDown();
  }
  std::vector<Single> Render() {
    // 88 values are 44 stereo frames, left and right in turn, at 4 bytes per value.
    std::vector<Single> Buf(88, 0.0f);
    TSoundEngineAudioBlock R{Buf.data(), 88, 88 * 4, nullptr, 0};
    fRack->RenderBuffer(R);
    return Buf;
  }
  TFakeHost fHost;
  std::unique_ptr<TSynth> fRack;
  Integer fSrc = 0;
};

TEST_F(RackMonitors, TheWatchedPortsSliceReachesTheMonitorAndTheEngineStillGetsTheMaster) {
  TRecordingMonitor Rec;
  ASSERT_TRUE(fRack->StreamCardToDisk(fSrc));  // port 0 of the card
  // Streaming uses monitor slot 1, scopes use slot 0. The second number is the watched port.
  EXPECT_EQ(fHost.Shown.back(), (std::pair<Integer, Integer>{1, 0}));
  // The link's source port instead, as the link menu asks for it.
  TToneCell* Card = Source(*fRack, fSrc);
  // Redirects slot 1 to the port that is linked to the master, so the monitor and the engine can
  // be compared on the same signal.
  fRack->SetMonitorSource(1, Card, 1);
  fRack->SetOutputMonitor(1, &Rec);
  for (int i = 0; i < 6; ++i) Render();  // past the gain ramps
  const std::vector<Single> Out = Render();
  ASSERT_EQ(Rec.Got.size(), 88u);
  for (size_t i = 0; i < 88; i += 2) {
    EXPECT_EQ(Rec.Got[i], 0.75f) << i;  // the card's own output, before the master's gains
    EXPECT_EQ(Rec.Got[i + 1], -0.5f) << i;
    EXPECT_NEAR(Out[i], 0.75f * kGainLeft, 1e-6) << i;
    EXPECT_NEAR(Out[i + 1], -0.5f * kGainRight, 1e-6) << i;
  }
  // Port 0 carries the card's other frame.
  fRack->SetMonitorSource(1, Card, 0);
  Render();
  ASSERT_EQ(Rec.Got.size(), 88u);
  for (size_t i = 0; i < 88; i += 2) {
    EXPECT_EQ(Rec.Got[i], 0.5f) << i;
    EXPECT_EQ(Rec.Got[i + 1], -0.25f) << i;
  }
  // The master watched: the monitor gets what the engine got.
  fRack->SetMonitorSource(1, fRack->MasterCard(), 0);
  const std::vector<Single> Master = Render();
  // With the master as source, the monitor's slice must equal the engine's block value for value,
  // gains included.
  EXPECT_EQ(Rec.Got, Master);
  // A deleted card leaves its monitor silent, never reading freed storage.
  fRack->SetMonitorSource(1, Card, 1);
  Render();
  ASSERT_TRUE(fRack->DeleteCard(fSrc));
  // Deleting the card has to clear the monitor's source as well, or the next render would read
  // through a dangling pointer. The render before the deletion left nonzero values in Got, so the
  // zeros below show that a silent slice was really delivered.
  EXPECT_EQ(fRack->MonitorCard(1), nullptr);
  Render();
  for (Single V : Rec.Got) EXPECT_EQ(V, 0.0f);
}

TEST_F(RackMonitors, ScopesAndStreamsNameTheirSourceOrAnswerFalse) {
  struct Case {
    const char* What;
    // Lambdas without captures convert to plain function pointers, so one table can drive both
    // calls.
    bool (*Call)(TSynth&, Integer);
    Integer Slot;
  } Cases[] = {
      {"scope", [](TSynth& R, Integer ID) { return R.ScopeCard(ID); }, 0},
      {"stream", [](TSynth& R, Integer ID) { return R.StreamCardToDisk(ID); }, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    fHost.Shown.clear();
    EXPECT_FALSE(C.Call(*fRack, 999));
    EXPECT_TRUE(fHost.Shown.empty());
    ASSERT_TRUE(C.Call(*fRack, MasterID(*fRack)));
    // The master is shown with port -1 and no card, meaning the rack's final output. The master's
    // stream hook is switched on for it.
    EXPECT_EQ(fHost.Shown.back(), (std::pair<Integer, Integer>{C.Slot, -1}));  // the master output
    EXPECT_EQ(fRack->MonitorCard(C.Slot), nullptr);
    EXPECT_EQ(fRack->MasterCard()->FStreamHookOn, 1);
  }
  // Links: the point must lie on a line's arrow head.
  EXPECT_FALSE(fRack->ScopeLink(50, 50));
  EXPECT_FALSE(fRack->StreamLinkToDisk(50, 50));
  TLinkHitRecord Hit;
  // The test point (50, 50) lies inside this 40..60 box. Before the record was added, the same
  // point found no link.
  Hit.Left = 40, Hit.Top = 40, Hit.Right = 60, Hit.Bottom = 60;
  Hit.FromID = fSrc, Hit.OutPort = 1, Hit.ToID = MasterID(*fRack), Hit.InPort = 0;
  fRack->AddLinkHit(Hit);
  ASSERT_TRUE(fRack->ScopeLink(50, 50));
  // A link is watched at its source: the slot shows output 1 of the sending card, not the master's
  // input.
  EXPECT_EQ(fHost.Shown.back(), (std::pair<Integer, Integer>{0, 1}));
  EXPECT_EQ(fHost.Names.back(), Source(*fRack, fSrc)->FName);
  EXPECT_EQ(fRack->MonitorCard(0), Source(*fRack, fSrc));
  EXPECT_EQ(fRack->MonitorPort(0), 1);
  ASSERT_TRUE(fRack->StreamLinkToDisk(50, 50));
  EXPECT_EQ(fRack->MonitorPort(1), 1);
  EXPECT_TRUE(fHost.Infos.empty());
}

TEST_F(RackMonitors, ASecondStreamIsRefusedWhileStreaming) {
  fHost.Streaming = true;
  TLinkHitRecord Hit;
  // The point (5, 5) lies inside this box, so the link is found and the running stream is what
  // stops the call.
  Hit.Left = 0, Hit.Top = 0, Hit.Right = 9, Hit.Bottom = 9, Hit.FromID = fSrc, Hit.OutPort = 1;
  fRack->AddLinkHit(Hit);
  EXPECT_FALSE(fRack->StreamCardToDisk(fSrc));
  EXPECT_FALSE(fRack->StreamLinkToDisk(5, 5));
  // Each refused call gives one notice, and no monitor window is opened.
  EXPECT_EQ(fHost.Infos, (std::vector<std::string>{kStreamingNowText, kStreamingNowText}));
  EXPECT_STREQ(kStreamingNowText, "Cannot start streaming during streaming !");
  EXPECT_TRUE(fHost.Shown.empty());
  // Scopes are not streams.
  EXPECT_TRUE(fRack->ScopeCard(fSrc));
  fRack->CloseScope();
  fRack->CloseStreamWindow();
  EXPECT_EQ(fHost.Closed, (std::vector<Integer>{0, 1}));
}

}  // namespace
}  // namespace racktest

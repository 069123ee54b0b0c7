#include <gtest/gtest.h>

#include <thread>

#include "rack/tests/rack_testsupport.h"

namespace racktest {
namespace {

// Counts what the rack asks of the panels.
class TPanelLog : public TSynthPanelView {
 public:
  std::vector<std::pair<TToneCell*, Integer>> Calls;  // (card, code or index)
  int CardWindowRefreshes = 0, ValueRefreshes = 0;
  void RepaintPanel(TToneCell* C) override { Calls.push_back({C, 8007}); }
  void CardReloaded(TToneCell* C) override { Calls.push_back({C, 8009}); }
  void BankReloaded(TToneCell* C) override { Calls.push_back({C, 8010}); }
  void ParameterSetByController(TToneCell* C, Integer Index) override {
    Calls.push_back({C, 10000 + Index});
  }
  void LinksChanged(TToneCell* C) override { Calls.push_back({C, 8012}); }
  void RefreshValues(TToneCell*) override { ++ValueRefreshes; }
  void RefreshLevels(TToneCell*) override {}
  void RefreshCardWindow() override { ++CardWindowRefreshes; }
  void RecordingDone() override {}
  void ConfigApplied() override {}
};

class RackMidi : public RackTest {
 protected:
  void SetUp() override {
    RackTest::SetUp();
    fRack = std::make_unique<TSynth>();
    fRack->AddHiddenSamplerCard();
    fRack->AddMasterCard();
    // Cards on the channels 0, 1, 3, 3 and 17, in list order.
    for (Integer Ch : {0, 1, 3, 3, 17}) {
      const Integer ID = fRack->NextCardID();
      ASSERT_TRUE(fRack->AddCard(kConfigCardName, 0, 0, ID, false));
      Card(*fRack, ID)->SetMidiChannel(Ch);
      fIDs.push_back(ID);
    }
    fRack->BuildMidiChannelLists();
  }
  void TearDown() override {
    fRack.reset();
    RackTest::TearDown();
  }
  TConfigCard* C(int I) { return Card(*fRack, fIDs[static_cast<size_t>(I)]); }

  std::unique_ptr<TSynth> fRack;
  std::vector<Integer> fIDs;
};

TEST_F(RackMidi, ChannelListsFollowTheMidiChannelProperty) {
  // Channels 0 and 17 are in no list; the two cards on 3 keep list order.
  for (Integer Ch = 1; Ch <= 16; ++Ch)
    for (TToneCell* T : fRack->MidiChannelCards(Ch)) {
      EXPECT_NE(T, C(0));
      EXPECT_NE(T, C(4));
    }
  EXPECT_EQ(fRack->MidiChannelCards(3), (std::vector<TToneCell*>{C(2), C(3)}));
  const std::vector<TToneCell*> One = fRack->MidiChannelCards(1);
  EXPECT_NE(std::find(One.begin(), One.end(), C(1)), One.end());
  EXPECT_TRUE(fRack->MidiChannelCards(0).empty());
  EXPECT_TRUE(fRack->MidiChannelCards(17).empty());

  // A changed property counts once the lists are rebuilt; a deleted card
  // leaves its list.
  C(1)->SetMidiChannel(16);
  fRack->BuildMidiChannelLists();
  EXPECT_EQ(fRack->MidiChannelCards(16), std::vector<TToneCell*>{C(1)});
  ASSERT_TRUE(fRack->DeleteCard(fIDs[2]));
  EXPECT_EQ(fRack->MidiChannelCards(3).size(), 1u);
}

TEST_F(RackMidi, EveryKindArrivesWithItsValueIntactOnlyOnItsChannel) {
  struct Row {
    Byte Kind;
    Integer Data1, Data2;
    SmallInt Number;
    Integer Value;
  } Rows[] = {
      {144, 127, 127, 127, (3 << 16) | 127},  // note on: channel beside the velocity
      {144, 0, 0, 0, 3 << 16},
      {128, 60, 64, 60, (3 << 16) | 64},
      {176, 127, 127, 127, 127},
      {176, 0, 0, 0, 0},
      {224, 0, -8192, 0, -8192},
      {224, 0, 8191, 0, 8191},
      {224, 0, 16383, 0, 16383},
      {20, 16383, 16383, 16383, 16383},  // assembled RPN
      {20, 0, 0, 0, 0},
      {21, 16383, 16383, 16383, 16383},  // assembled NRPN
      {21, 510, 8191, 510, 8191},
  };
  for (const Row& R : Rows) {
    fRack->RouteMidiEvent({R.Kind, R.Data1, R.Data2, 2});  // MIDI channel 3
  }
  for (int Card : {2, 3}) {
    ASSERT_EQ(C(Card)->Events.size(), std::size(Rows));
    for (size_t i = 0; i < std::size(Rows); ++i) {
      const TToneCellEvent& E = C(Card)->Events[i];
      EXPECT_EQ(E.Kind, Rows[i].Kind) << i;
      EXPECT_EQ(E.Number, Rows[i].Number) << i;
      EXPECT_EQ(E.Value, Rows[i].Value) << i;
    }
  }
  for (int Card : {0, 1, 4}) EXPECT_TRUE(C(Card)->Events.empty());

  // Channel field 0 is MIDI channel 1; fields outside 0..15 go nowhere.
  fRack->RouteMidiEvent({176, 7, 100, 0});
  ASSERT_EQ(C(1)->Events.size(), 1u);
  EXPECT_EQ(C(1)->Events[0].Value, 100);
  for (Integer Bad : {-1, 16, 255}) fRack->RouteMidiEvent({176, 7, 1, Bad});
  EXPECT_EQ(C(1)->Events.size(), 1u);
  EXPECT_EQ(C(2)->Events.size(), std::size(Rows));
}

TEST_F(RackMidi, ControllerValueReachesTheMappedParameterInRange) {
  // Parameter 4 listens on CC 20 with the range 0..1000.
  fRack->RouteMidiEvent({176, 20, 127, 2});
  EXPECT_EQ(C(2)->FControllers[4].Value, 1000);
  fRack->RouteMidiEvent({176, 20, 0, 2});
  EXPECT_EQ(C(2)->FControllers[4].Value, 0);
}

TEST_F(RackMidi, BroadcastSongMessagesAndCloseQuery) {
  EXPECT_EQ(fRack->BroadcastMessage(7777, 1, 2, 3, 4), 0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(C(i)->Broadcast[0], 1);
    EXPECT_EQ(C(i)->Broadcast[3], 4);
  }
  // Only cards that want song information get song messages, with the record.
  C(1)->FWantsSongInfo = 1;
  TSongPositionRecord P;
  for (int i = 0; i < 6; ++i) P.Values[i] = 100 + i;
  fRack->SendCardMessage(kCardMsgTempoChanged, P);
  EXPECT_EQ(C(1)->Messages.back(), kCardMsgTempoChanged);
  EXPECT_EQ(C(1)->FSongInfo[5], 105);
  EXPECT_NE(C(2)->Messages.back(), kCardMsgTempoChanged);
  EXPECT_EQ(C(2)->FSongInfo[5], 0);

  EXPECT_TRUE(fRack->CloseQuery());
  C(3)->MayClearAnswer = 0;
  EXPECT_FALSE(fRack->CloseQuery());
  const Integer Before = fRack->CardCount();
  fRack->ClearRack();
  EXPECT_EQ(fRack->CardCount(), Before);
}

TEST_F(RackMidi, CardCallbacksReachThePanelsAndTheObserver) {
  TPanelLog Log;
  fRack->SetPanelView(&Log);
  struct Seen {
    int Count = 0;
    Integer Msg = 0, P1 = 0, P2 = 0;
    Single X = 0;
    TToneCell* Card = nullptr;
  } S;
  fRack->SetParamObserver({[](void* D, Integer Msg, TToneCell* Card, Single X, Integer P1, Integer P2) {
                             Seen& S = *static_cast<Seen*>(D);
                             ++S.Count;
                             S.Msg = Msg, S.Card = Card, S.X = X, S.P1 = P1, S.P2 = P2;
                           },
                           &S});
  TToneCell* Card = C(1);
  TToneCellHostCallback& H = Card->FHostCallback;
  EXPECT_EQ(H.Code(H.Data, Card, kCardMsgParameterShown, 2.6f, 0, 0, 0), 1);
  H.Code(H.Data, Card, kCardMsgRefreshPanel, 0, 0, 0, 0);
  H.Code(H.Data, Card, kCardMsgLinkGainShown, 0, 0, 0, 0);
  H.Code(H.Data, Card, kCardMsgDesignChanged, 0.5f, 7, 8, 9);
  H.Code(H.Data, Card, 8099, 0, 0, 0, 0);
  const std::vector<std::pair<TToneCell*, Integer>> Expected{
      {Card, 10003}, {Card, 8007}, {Card, 8012}, {Card, 8009}};
  EXPECT_EQ(Log.Calls, Expected);
  EXPECT_EQ(S.Count, 1);
  EXPECT_EQ(S.Card, Card);
  EXPECT_EQ(S.X, 0.5f);
  EXPECT_EQ(S.P1, 7);
  EXPECT_EQ(S.P2, 8);

  // The hidden card has no panel: it reaches only the observer.
  TToneCell* Hidden = CardOf(fRack->HiddenSlot()->Card);
  Log.Calls.clear();
  Hidden->FHostCallback.Code(Hidden->FHostCallback.Data, Hidden, kCardMsgDesignChanged, 0, 0, 0, 0);
  EXPECT_TRUE(Log.Calls.empty());
  EXPECT_EQ(S.Count, 2);
  fRack->SetPanelView(nullptr);
}

TEST_F(RackMidi, PeriodicRefreshAtMostOncePerElevenCallsAndHalfSecond) {
  TPanelLog Log;
  fRack->SetPanelView(&Log);
  int Observed = 0;
  fRack->SetRefreshObserver({[](void* D, TSynth*) { ++*static_cast<int*>(D); }, &Observed});
  Integer Now = 100000;
  auto Calls = [&](int N) {
    for (int i = 0; i < N; ++i) fRack->PeriodicRefreshAt(Now);
  };
  Calls(10);
  EXPECT_EQ(Log.CardWindowRefreshes, 0);
  Calls(1);
  EXPECT_EQ(Log.CardWindowRefreshes, 1);
  EXPECT_EQ(Observed, 1);
  EXPECT_EQ(Log.ValueRefreshes, fRack->CardCount());
  Now += 500;  // not more than 500 ms
  Calls(11);
  EXPECT_EQ(Log.CardWindowRefreshes, 1);
  Now += 1;
  Calls(10);
  EXPECT_EQ(Log.CardWindowRefreshes, 1);
  Calls(1);
  EXPECT_EQ(Log.CardWindowRefreshes, 2);
  EXPECT_EQ(Observed, 2);
  fRack->SetPanelView(nullptr);
}

TEST_F(RackMidi, RoutingWhileCardsComeAndGoReachesOnlyLivingCards) {
  std::atomic<bool> Stop{false};
  std::atomic<int> Routed{0};
  std::thread Midi([&] {
    while (!Stop) {
      fRack->RouteMidiEvent({144, 60, 100, 2});
      ++Routed;
    }
  });
  while (Routed.load() == 0) std::this_thread::yield();
  for (int i = 0; i < 200; ++i) {
    const Integer ID = fRack->NextCardID();
    ASSERT_TRUE(fRack->AddCard(kConfigCardName, 0, 0, ID, false));
    Card(*fRack, ID)->SetMidiChannel(3);
    fRack->BuildMidiChannelLists();
    ASSERT_TRUE(fRack->DeleteCard(ID));
  }
  Stop = true;
  Midi.join();
  EXPECT_GT(Routed.load(), 0);
  EXPECT_EQ(fRack->MidiChannelCards(3), (std::vector<TToneCell*>{C(2), C(3)}));
}

}  // namespace
}  // namespace racktest

// Sampler1 in a rack: the rack loads it by its library name, links it to
// the master and renders slices as the engine asks for them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/enginetypes.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnsystem.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/mastercard.h"
#include "rack/rack/synth.h"
#include "sampler/model/sampler.h"

namespace {

// Pan 64 of 127 under a law that gives left 2 × (1 − p) and right 2 × p: about 0.9921 and 1.0079,
// so the middle setting is slightly right of centre.
constexpr Single kGainLeft = 1.0f * 2 * (1 - 64.0f / 127.0f);
constexpr Single kGainRight = 1.0f * 2 * (64.0f / 127.0f);

// A sample that holds V in each of its Count frames, so the rendered level does not depend on the
// play position. The pad values after the last frame stay zero.
std::unique_ptr<TSamplerSample> Level(const std::string& Name, SmallInt V) {
  auto S = std::make_unique<TSamplerSample>();
  S->Name.Assign(Name);
  S->Count = 30000;
  S->Scale = 1.0f;
  S->Data.assign(S->Count + kSampleDataPadValues, 0);
  for (Integer K = 0; K < S->Count; ++K) S->Data[K] = V;
  return S;
}

// With no attack, hold or decay time the note stands at its full level from the start, which lets
// the tests compare output with constants.
TSamplerZone Zone(Word Id) {
  TSamplerZone Z = MakeDefaultZone();
  Z.SampleId = Id;
  Z.Env1Attack = Z.Env1Hold0 = Z.Env1Decay = 0;
  Z.Env1Log = 0;
  return Z;
}

// S is declared before Rack and so outlives it, as the rack works on a pointer to S.
class Sampler1Rack : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folders.
    Home = std::filesystem::temp_directory_path() / ("vorna-sampler1-" + std::to_string(::getpid()));
    std::filesystem::remove_all(Home);
    std::filesystem::create_directories(Home);
    ::setenv("VORNA_HOME", Home.c_str(), 1);
    InitializeBaseFolders();
    // Registration comes before the rack is built, because the rack's hidden card is a Sampler1 as
    // well.
    ASSERT_TRUE(RegisterSampler1Card());
    // Both banks have the same layout and differ only in level, 1000 against 2000, so the output
    // tells which bank is playing.
    for (Integer B = 0; B < 2; ++B) {
      ASSERT_TRUE(S.NewBank(B));
      const Word Id = S.AddSample(B, Level("lvl", B == 0 ? 1000 : 2000))->Id;
      S.AddInstrument(B, 0);
      S.AddZone(B, 0, Zone(Id));
    }
    Rack = std::make_unique<TSynth>(nullptr, nullptr, &S);
    // Only the message code is passed on to the cards; the four parameters are dropped.
    S.SetRack(Rack.get(), [this](Integer Code, intptr_t, intptr_t, intptr_t, intptr_t) {
      Rack->BroadcastMessage(Code);
    });
    Rack->Initialize();
  }
  void TearDown() override {
    // The callback dereferences Rack, so it is unhooked before the rack goes.
    S.SetRack(nullptr, nullptr);
    Rack.reset();
    RegisterToneCellFactory("NewCardForSampler1", nullptr);
    std::filesystem::remove_all(Home);
  }
  std::vector<Single> Slice() {
    // 88 values are 44 interleaved stereo frames, or 352 bytes. The −7 fill makes a render that
    // leaves the buffer untouched fail the checks for silence.
    std::vector<Single> Data(88, -7.0f);
    TSoundEngineAudioBlock B{Data.data(), 88, 88 * 4, nullptr, 0};
    Rack->RenderBuffer(B);
    return Data;
  }
  void Send(TToneCell* Card, SmallInt Kind, SmallInt Number, Integer Value) {
    TAppLockGuard Guard;  // as the sequencer plays due events
    Card->PostEvent(TToneCellEvent{Kind, Number, Value});
  }

  std::filesystem::path Home;
  TSampler S;
  std::unique_ptr<TSynth> Rack;
};

}  // namespace

TEST_F(Sampler1Rack, PlaysAnInstrumentAndFollowsProgramChanges) {
  ASSERT_TRUE(Rack->AddCard(kSampler1LibraryName, 10, 10, Rack->NextCardID(), false));
  TToneCell* Card = Rack->CardOfSlot(Rack->CardCount() - 1);
  ASSERT_NE(dynamic_cast<InstrSamplerCard1::TToneCellInstrument*>(Card), nullptr);
  EXPECT_EQ(Card->FSampler, &S);
  Rack->Connect(Card->FCardID, 0, Rack->MasterCard()->FCardID, 0);

  for (Single V : Slice()) EXPECT_EQ(V, 0.0f);
  Send(Card, kCardEventNoteOn, 60, 127);
  std::vector<Single> Out;
  // Six slices are 264 frames, and only the last one is kept.
  for (int I = 0; I < 6; ++I) Out = Slice();  // past the volume and pan ramps
  // The card's volume and pan, then the master's (both at their defaults).
  for (size_t I = 0; I < Out.size(); I += 2) {
    // The zone's pan halves 1000 to 500, then two equal gain stages follow: about 492.16 on the
    // left and 507.90 on the right.
    EXPECT_NEAR(Out[I], 500.0f * kGainLeft * kGainLeft, 1e-3) << I;
    EXPECT_NEAR(Out[I + 1], 500.0f * kGainRight * kGainRight, 1e-3) << I;
  }
  // The event's number is the bank and its value the instrument.
  Send(Card, kCardEventProgramChange, 1, 0);
  for (Single V : Slice()) EXPECT_EQ(V, 0.0f);  // the old note is gone
  Send(Card, kCardEventNoteOn, 60, 127);
  Out = Slice();
  // One slice is enough here because the ramps have already settled. Index 10 is the left value of
  // frame 5, about 984.31.
  EXPECT_NEAR(Out[10], 1000.0f * kGainLeft * kGainLeft, 1e-3);
}

TEST_F(Sampler1Rack, HiddenCardPreviewsAndBankChangesReachTheCards) {
  ASSERT_NE(Rack->HiddenSlot(), nullptr);
  TToneCell* Hidden = CardOf(Rack->HiddenSlot()->Card);
  ASSERT_NE(dynamic_cast<InstrSamplerCard1::TToneCellInstrument*>(Hidden), nullptr);
  Send(Hidden, kCardEventVoiceKind, 2, 0);
  Send(Hidden, kCardEventProgramChange, 0, 0);
  Send(Hidden, kCardEventNoteOn, 60, 127);
  std::vector<Single> Out;
  for (int I = 0; I < 6; ++I) Out = Slice();
  // The master mixes the hidden card's output in after its own gains.
  EXPECT_NEAR(Out[0], 500.0f * kGainLeft, 1e-3);
  // One gain stage instead of two gives about 503.94 here, against 507.90 for a card linked to the
  // master.
  EXPECT_NEAR(Out[1], 500.0f * kGainRight, 1e-3);

  // A card in the list re-selects from its parameters on the sampler's
  // change message, and the sampler's structural edit reaches it.
  ASSERT_TRUE(Rack->AddCard(kSampler1LibraryName, 10, 10, Rack->NextCardID(), false));
  auto* Card = static_cast<InstrSamplerCard1::TToneCellInstrument*>(Rack->CardOfSlot(Rack->CardCount() - 1));
  Slice();
  // Cleared by hand after a rendered slice, so the 1 expected below can only come from the message
  // that the deletion sends through the rack.
  Card->FBankPending = 0;
  EXPECT_TRUE(S.DeleteInstrument(1, 0));
  EXPECT_EQ(Card->FBankPending, 1);
}

// Damaged rack files from the field, loaded into a rack of real cards.
TEST_F(Sampler1Rack, StoredGlideBeyondItsRangeIsClampedOnLoad) {
  const std::string File = std::string(VORNA_TEST_DATA) + "/fuzz/tcf/tcf-glide-overflow.tcf";
  ASSERT_TRUE(Rack->LoadConfigFile(File));
  Integer Samplers = 0;
  for (Integer I = 0; I < Rack->CardCount(); ++I) {
    auto* Card = dynamic_cast<InstrSamplerCard1::TToneCellInstrument*>(Rack->CardOfSlot(I));
    if (!Card) continue;
    ++Samplers;
    const TToneCellController& Glide = Card->FControllers[InstrSamplerCard1::kParamGlideTime];
    EXPECT_GE(Glide.Value, Glide.Min);
    EXPECT_LE(Glide.Value, Glide.Max);
    // The length in samples is derived from the glide time, so its sign is checked separately from
    // the parameter's range.
    EXPECT_GE(Card->FGlideLength, 0);
  }
  // Without this count the test would pass on a file that yields no Sampler1 at all.
  EXPECT_GT(Samplers, 0);
  Send(Rack->CardOfSlot(0), kCardEventNoteOn, 60, 127);
  for (Single V : Slice()) EXPECT_TRUE(std::isfinite(V));
}

TEST_F(Sampler1Rack, OneSidedStoredLinkLoadsWholeAndFreesCleanly) {
  const std::string File = std::string(VORNA_TEST_DATA) + "/fuzz/tcf/tcf-onesided-link.tcf";
  ASSERT_TRUE(Rack->LoadConfigFile(File));
  // Every link the rack holds is known to both of its cards.
  for (Integer I = 0; I < Rack->CardCount(); ++I) {
    TToneCell* C = Rack->CardOfSlot(I);
    for (size_t P = 0; P < C->FOutputs.size(); ++P)
      for (TToneCellLink* L : C->FOutputs[P].Links) {
        TToneCell* Peer = CardOf(L->Peer);
        ASSERT_NE(Peer, nullptr);
        EXPECT_NE(Peer->FindInputLink(L->PeerPort, C->FCardID), nullptr) << C->FCardID << " -> " << Peer->FCardID;
      }
    // The inputs are walked as well, since a link missing from the sender's side would not show up
    // in the walk over outputs.
    for (size_t P = 0; P < C->FInputs.size(); ++P)
      for (TToneCellLink* L : C->FInputs[P].Links) {
        TToneCell* Peer = CardOf(L->Peer);
        ASSERT_NE(Peer, nullptr);
        EXPECT_NE(Peer->FindOutputLink(L->PeerPort, C->FCardID), nullptr) << Peer->FCardID << " -> " << C->FCardID;
      }
  }
  Slice();
  // A second load, then deleting every card, renders and frees cleanly.
  ASSERT_TRUE(Rack->LoadConfigFile(File));
  Slice();
  while (Rack->CardCount() > 0) {
    TToneCell* C = Rack->CardOfSlot(Rack->CardCount() - 1);
    // The assertion also ends the loop if a deletion fails, as the card count would then never
    // reach zero.
    ASSERT_TRUE(Rack->DeleteCard(C->FCardID));
    // After each deletion no remaining card may hold an output link whose peer no longer resolves
    // to a card.
    for (Integer I = 0; I < Rack->CardCount(); ++I) {
      TToneCell* Left = Rack->CardOfSlot(I);
      for (const TInputOutputs& P : Left->FOutputs)
        for (TToneCellLink* L : P.Links) EXPECT_NE(CardOf(L->Peer), nullptr);
    }
    // Rendering between deletions exercises each partly emptied rack, and the last pass runs with
    // no cards in the list.
    Slice();
  }
}

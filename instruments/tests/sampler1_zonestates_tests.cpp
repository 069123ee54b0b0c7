// The zone states of Sampler1's voices: only the zones that sound on a
// voice's key take one, from a pool the card makes when it is set up, and
// a state holds only the signal objects some zone uses.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/app/vornaapp.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "instruments/tests/carddriver.h"
#include "sampler/model/sampler.h"
#include "sampler/model/samplermessages.h"
#include "sampler/voices/samplerinstr.h"

using InstrSamplerCard1::TToneCellInstrument;
namespace P = InstrSamplerCard1;

namespace {

constexpr Integer kZoneBlock = 44;

std::unique_ptr<TSamplerSample> Wave(Integer Frames) {
  auto S = std::make_unique<TSamplerSample>();
  S->Name.Assign("wave");
  S->Count = Frames;
  S->Scale = 1.0f / 32767;
  S->RootKey = 60;
  S->LoopMode = kLoopForward;
  S->LoopStart = 100;
  S->LoopEnd = Frames;
  S->Data.assign(static_cast<size_t>(Frames) + kSampleDataPadValues, 0);
  for (Integer K = 0; K < Frames; ++K)
    S->Data[K] = static_cast<SmallInt>(std::lround(12000.0 * std::sin(K * 0.3)));
  return S;
}

TSamplerZone Ranged(Word Id, Byte Lo, Byte Hi) {
  TSamplerZone Z = MakeDefaultZone();
  Z.SampleId = Id;
  Z.KeyMin = Lo;
  Z.KeyMax = Hi;
  return Z;
}

class Sampler1ZoneStates : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(S.NewBank(0));
    const Word Id = S.AddSample(0, Wave(4000))->Id;
    S.AddInstrument(0, 0);
    // Keys 0-59: zones 0 and 1; keys 60-127: zones 2, 3 and 4.
    for (auto [Lo, Hi] : {std::pair<Byte, Byte>{0, 59}, {0, 59}, {60, 127}, {60, 127}, {60, 127}})
      S.AddZone(0, 0, Ranged(Id, Lo, Hi));
    Card = static_cast<TToneCellInstrument*>(CardOf(NewCardForSampler1()));
    Card->FSampler = &S;
    Card->SetSampleRate(44100, 1);
    Card->SetupParameters();
    Card->ApplyAllParameters(false);
    SetCardParam(*Card, P::kParamVoices, 2);
    RenderCard(*Card, 1, kZoneBlock);
  }
  void TearDown() override { delete Card; }

  TDSPSamplerInstr* Engine(Integer I) { return static_cast<TDSPSamplerInstr*>(Card->VoiceEngine(I)); }
  // The zones of the instrument voice I holds states for.
  std::vector<Integer> Bound(Integer I) {
    std::vector<Integer> Z;
    for (Integer K = 0; K < Engine(I)->FBound; ++K) Z.push_back(Engine(I)->FZones[K]->Zone);
    return Z;
  }
  Single Peak(Integer Blocks) {
    Single P = 0;
    for (Single V : RenderCard(*Card, Blocks, kZoneBlock)) P = std::max(P, std::fabs(V));
    return P;
  }

  TSampler S;
  TToneCellInstrument* Card = nullptr;
};

}  // namespace

TEST(SamplerZonesOnOneKey, CountsTheZonesWhoseRangesMeet) {
  struct TCase {
    std::vector<std::pair<Byte, Byte>> Ranges;
    Integer Expected;
  };
  const TCase Cases[] = {
      {{}, 0},
      {{{0, 127}}, 1},
      {{{0, 59}, {60, 127}}, 1},
      {{{0, 60}, {60, 127}}, 2},
      {{{10, 20}, {15, 30}, {18, 19}, {40, 50}}, 3},
      {{{20, 10}}, 0},  // an empty range holds no key
  };
  for (const TCase& C : Cases) {
    TSamplerInstrument I;
    for (auto [Lo, Hi] : C.Ranges) I.Zones.push_back(std::make_unique<TSamplerZone>(Ranged(0, Lo, Hi)));
    EXPECT_EQ(MaxZonesOnOneKey(I), C.Expected) << C.Ranges.size() << " zones";
  }
}

// Velocity layers on one key count only where their velocities meet.
TEST(SamplerZonesOnOneKey, CountsVelocityLayersWhereTheyMeet) {
  struct TZone {
    Byte KeyLo, KeyHi;
    bool Layer;
    Byte VelLo, VelHi;
  };
  struct TCase {
    std::vector<TZone> Zones;
    Integer Expected;
  };
  const TCase Cases[] = {
      {{{0, 127, true, 0, 63}, {0, 127, true, 64, 127}}, 1},
      {{{0, 127, true, 0, 64}, {0, 127, true, 64, 127}}, 2},
      {{{0, 127, true, 0, 63}, {0, 127, true, 64, 127}, {0, 127, false, 0, 0}}, 2},  // one for every velocity
      {{{0, 59, true, 0, 127}, {60, 127, true, 0, 127}, {50, 70, true, 100, 127}}, 2},
      {{{0, 127, true, 90, 20}}, 0},  // an empty layer holds no velocity
  };
  for (const TCase& C : Cases) {
    TSamplerInstrument I;
    for (const TZone& Z : C.Zones) {
      auto R = std::make_unique<TSamplerZone>(Ranged(0, Z.KeyLo, Z.KeyHi));
      R->OwnVelRange = Z.Layer;
      R->VelMin = Z.VelLo;
      R->VelMax = Z.VelHi;
      I.Zones.push_back(std::move(R));
    }
    EXPECT_EQ(MaxZonesOnOneKey(I), C.Expected) << C.Zones.size() << " zones";
  }
}

TEST_F(Sampler1ZoneStates, TheCardMakesStatesForTheMostZonesOnOneKeyWithoutSignalObjectsNoZoneUses) {
  for (Integer V = 0; V < 2; ++V) {
    ASSERT_EQ(Engine(V)->FZones.size(), 3u);
    for (const auto& Z : Engine(V)->FZones) {
      EXPECT_FALSE(Z->Filter1 || Z->Filter2 || Z->Dist || Z->Shape1 || Z->Shape2 || Z->FM);
      EXPECT_FALSE(Z->Lfo[0] || Z->Lfo[1] || Z->Lfo[2]);
    }
  }
}

TEST_F(Sampler1ZoneStates, OnlyTheZonesOfTheKeyTakeStatesAndANewKeyTakesItsOwn) {
  CardNoteOn(*Card, 40);
  EXPECT_GT(Peak(5), 0.01f);
  EXPECT_EQ(Bound(0), (std::vector<Integer>{0, 1}));
  CardNoteOff(*Card, 40);
  Peak(20);
  CardNoteOn(*Card, 72);
  EXPECT_GT(Peak(5), 0.01f);
  // Whichever voice took the note holds the three zones of its key.
  const Integer V = Engine(0)->FKey == 72 && Engine(0)->FNoteState != kSamplerNoteFinished ? 0 : 1;
  EXPECT_EQ(Bound(V), (std::vector<Integer>{2, 3, 4}));
  EXPECT_EQ(Engine(V)->ZoneState(0), nullptr);
}

TEST_F(Sampler1ZoneStates, AZoneEditThatSwitchesAFilterOnGivesThePlayingStatesOne) {
  CardNoteOn(*Card, 72);
  const Single Open = Peak(10);
  ASSERT_GT(Open, 0.01f);
  for (Integer Z = 2; Z < 5; ++Z) {
    TSamplerZone& R = *S.InstrumentAt(0, 0)->Zones[Z];
    R.Filter1Type = 20;
    R.Filter1Cutoff = 200;
    R.Filter1On = 1;
  }
  {
    TAppLockGuard G;  // as the sampler window sends its edits
    for (Integer Code : {92, 90})
      Card->HandleMessage(kSamplerZoneEditedMessage, 0, SingleToMessageParam(0), SingleToMessageParam(0),
                          SingleToMessageParam(static_cast<Single>(Code)));
  }
  TDSPSamplerInstr* E = Engine(0)->FBound == 3 ? Engine(0) : Engine(1);
  for (Integer K = 0; K < E->FBound; ++K) {
    ASSERT_TRUE(E->FZones[K]->Filter1);
    EXPECT_EQ(E->FZones[K]->Filter1->L.FilterType(), 20);
  }
  // The wave (about 2.1 kHz) is well above the new cutoff.
  Peak(10);
  EXPECT_LT(Peak(10), 0.3f * Open);
}

// A key range edit moves no record: the sampler's Changed() alone tells
// the card, which makes the states the wider overlap needs before the
// message and puts them in place with it.
TEST_F(Sampler1ZoneStates, AKeyRangeEditTheSamplerIsToldOfGivesEveryVoiceTheStatesItNeeds) {
  S.SetRack(nullptr, [this](Integer Code, intptr_t, intptr_t, intptr_t, intptr_t) {
    TAppLockGuard G;  // as the rack tells its cards
    Card->HandleMessage(Code, 0, 0, 0, 0);
  });
  for (Integer Z = 0; Z < 2; ++Z) S.InstrumentAt(0, 0)->Zones[Z]->KeyMax = 127;
  S.Changed();
  for (Integer V = 0; V < 2; ++V) EXPECT_EQ(Engine(V)->FZones.size(), 5u) << "voice " << V;
  CardNoteOn(*Card, 72);
  EXPECT_GT(Peak(5), 0.01f);
  const Integer V = Engine(0)->FKey == 72 && Engine(0)->FNoteState != kSamplerNoteFinished ? 0 : 1;
  EXPECT_EQ(Bound(V), (std::vector<Integer>{0, 1, 2, 3, 4}));
  S.SetRack(nullptr, nullptr);
}

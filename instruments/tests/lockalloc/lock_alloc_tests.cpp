// The sampler's edits, and the Sampler1 cards' handling of the change
// message, allocate nothing while they hold the application lock (which
// every render pass takes): copies of instruments and samples, new banks,
// the room of grown lists and the zone states the voices need are made
// before the lock, and what the edit dropped is freed after it. This
// program replaces the global allocation functions and counts the calls a
// thread makes while the sampler says it holds the lock, or while it tells
// the cards (under the lock, as the rack does). A count, not a time: it
// holds on a loaded machine, and fails on the first copy made in the lock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dsp/tests/base_alloccount.h"
#include "foundation/app/vornaapp.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "rack/cardevents.h"
#include "rack/channelsums.h"
#include "sampler/model/sampler.h"
#include "sampler/tests/samplertestutil.h"
#include "sampler/voices/samplerinstr.h"

namespace {

// The calling thread's allocations while it holds the lock, counted by the
// program's replacement allocation functions (dsp/tests/base_alloccount).
thread_local int tLockDepth = 0;
thread_local int64_t tLockEntered = 0;
thread_local long tLockAllocations = 0;

void LockTaken() {
  if (tLockDepth++ > 0) return;
  tLockEntered = DSPTestAllocationCount();
  DSPTestTraceAllocations("allocation under the application lock:\n");
}

void LockLetGo() {
  if (--tLockDepth > 0) return;
  DSPTestTraceAllocations(nullptr);
  tLockAllocations += static_cast<long>(DSPTestAllocationCount() - tLockEntered);
}

}  // namespace

namespace {

using InstrSamplerCard1::TToneCellInstrument;
namespace P = InstrSamplerCard1;

constexpr Integer kInstruments = 32;
constexpr Integer kZonesEach = 8;
constexpr Integer kCards = 4;
constexpr Integer kBigFrames = 2 * 1024 * 1024;  // 4 MB of values

std::unique_ptr<TSamplerSample> LockSample(const std::string& Name, Integer Frames) {
  return SawLoopSample(Name, Frames, 97, 3000, Frames / 2);
}


// Zones over the whole keyboard, so a key sounds every zone of its
// instrument: the states a voice needs are the instrument's zone count.
TSamplerZone LockTestZone(Word Id, Integer N) {
  TSamplerZone Z = MakeDefaultZone();
  Z.SampleId = Id;
  Z.Env1Release = 40;
  Z.Filter1On = N % 2;
  Z.LFO1On = 1;
  Z.Volume = 0.02f;
  return Z;
}

// Two banks of 32 instruments of eight zones over six samples (one of
// them 4 MB), and four Sampler1 cards of eight voices told of the changes
// under the lock, as the rack tells its cards.
class SamplerLockAllocations : public ::testing::Test {
 public:
  void TearDown() override { Clear(); }

  void Build() {
    SetSamplerAskHandler([](const std::string&, bool) { return TSamplerAnswer::Yes; });
    for (Integer B : {0, 1}) {
      ASSERT_TRUE(S.NewBank(B));
      std::vector<Word> Ids;
      for (Integer N = 0; N < 5; ++N)
        Ids.push_back(S.AddSample(B, LockSample("s" + std::to_string(N), 20000 + 1000 * N))->Id);
      Ids.push_back(S.AddSample(B, LockSample("zbig", kBigFrames))->Id);
      for (Integer I = 0; I < kInstruments; ++I) {
        ASSERT_TRUE(S.AddInstrument(B, I));
        for (Integer Z = 0; Z < kZonesEach; ++Z)
          S.AddZone(B, I, LockTestZone(Ids[static_cast<size_t>((I + Z) % Ids.size())], Z));
      }
    }
    S.SetRack(nullptr, [this](Integer Code, intptr_t, intptr_t, intptr_t, intptr_t) {
      TAppLockGuard G;
      LockTaken();
      for (TToneCellInstrument* C : Cards) C->HandleMessage(Code, 0, 0, 0, 0);
      LockLetGo();
    });
    for (Integer K = 0; K < kCards; ++K) {
      auto* Card = static_cast<TToneCellInstrument*>(CardOf(NewCardForSampler1()));
      Card->FSampler = &S;
      Card->SetSampleRate(44100, 1);
      Card->SetupParameters();
      Card->ApplyAllParameters(false);
      Card->FControllers[P::kParamVoices].Value = 8;
      TAppLockGuard G;
      Card->HandleEvent(TToneCellEvent{kCardEventParameterChanged, P::kParamVoices, 0});
      Card->ApplyPolyphony();
      Card->HandleMessage(kSamplerChangedMessage, 0, 0, 0, 0);
      Cards.push_back(Card);
    }
    SetSamplerLockObserver([](bool Held) { Held ? LockTaken() : LockLetGo(); });
  }
  void Clear() {
    SetSamplerLockObserver(nullptr);
    S.SetRack(nullptr, nullptr);
    for (TToneCellInstrument* C : Cards) delete C;
    Cards.clear();
    S.ClearAllBanks();
    SetSamplerAskHandler(nullptr);
  }

  // Every card plays a few notes of instrument 0 of bank 0: their voices'
  // zone states are bound and sounding.
  void Play() {
    for (TToneCellInstrument* C : Cards) {
      TAppLockGuard G;
      for (SmallInt Key = 48; Key < 54; ++Key) C->HandleEvent(MakeNoteEvent(kCardEventNoteOn, Key, 100, 1));
    }
    Render(20);
  }
  Single Render(Integer Blocks) {
    Single Peak = 0;
    for (Integer B = 0; B < Blocks; ++B)
      for (TToneCellInstrument* C : Cards) {
        TAppLockGuard G;
        C->ProcessBlock();
        for (Single V : C->FOutputs[0].OutputSum->FBlock) Peak = std::max(Peak, std::fabs(V));
      }
    return Peak;
  }
  // The fewest zone states an instrument voice of the cards holds.
  size_t FewestStates() const {
    size_t Fewest = SIZE_MAX;
    for (TToneCellInstrument* C : Cards)
      for (Integer V = 0; V < static_cast<Integer>(C->FVoices.size()); ++V)
        if (auto* E = dynamic_cast<TDSPSamplerInstr*>(C->VoiceEngine(V))) Fewest = std::min(Fewest, E->FZones.size());
    return Fewest;
  }

  TSampler S;
  std::vector<TToneCellInstrument*> Cards;
};

struct TLockedEdit {
  const char* Name;
  bool Sounding;  // notes sound while the edit runs
  std::function<void(TSampler&)> Run;
  std::function<void(SamplerLockAllocations&)> Check;
};

TEST_F(SamplerLockAllocations, StructuralEditsOfALargeBankAllocateNothingUnderTheLock) {
  auto FullRange = [](TSampler& S, Integer Bank, Integer Instr, ShortInt FilterType) {
    TSamplerZone Z = LockTestZone(S.BankAt(Bank)->Samples[0]->Id, 0);
    Z.Filter2On = FilterType != 0;
    Z.Filter2Type = FilterType;
    ASSERT_GE(S.AddZone(Bank, Instr, Z), 0);
  };
  const TLockedEdit Edits[] = {
      {"import a 4 MB sample", true,
       [](TSampler& S) { ASSERT_NE(S.AddSample(0, LockSample("import", kBigFrames)), nullptr); },
       [](SamplerLockAllocations& T) { EXPECT_EQ(T.S.BankAt(0)->Samples.size(), 7u); }},
      {"delete a sample zones play", true,
       [](TSampler& S) { ASSERT_TRUE(S.DeleteSampleAt(0, 5)); },  // the 4 MB one
       [](SamplerLockAllocations& T) { EXPECT_EQ(T.S.BankAt(0)->Samples.size(), 5u); }},
      {"paste the playing instrument into the other bank", true,
       [](TSampler& S) {
         ASSERT_TRUE(S.CopyInstrument(0, 0));
         ASSERT_TRUE(S.PasteInstrument(1, 100, true));
       },
       [](SamplerLockAllocations& T) {
         EXPECT_EQ(T.S.InstrumentAt(1, 100)->Zones.size(), static_cast<size_t>(kZonesEach));
       }},
      {"paste mixed into a used instrument", true,
       [](TSampler& S) {
         ASSERT_TRUE(S.CopyInstrument(0, 0));
         ASSERT_TRUE(S.PasteInstrument(0, 1, false));
       },
       [](SamplerLockAllocations& T) {
         EXPECT_EQ(T.S.InstrumentAt(0, 1)->Zones.size(), static_cast<size_t>(2 * kZonesEach));
         EXPECT_GE(T.FewestStates(), static_cast<size_t>(2 * kZonesEach)) << "the voices' states grew";
       }},
      {"delete the playing instrument", true, [](TSampler& S) { ASSERT_TRUE(S.DeleteInstrument(0, 0)); },
       [](SamplerLockAllocations& T) { EXPECT_EQ(T.S.InstrumentAt(0, 0), nullptr); }},
      {"replace a used bank", true, [](TSampler& S) { ASSERT_TRUE(S.NewBank(1)); },
       [](SamplerLockAllocations& T) { EXPECT_TRUE(T.S.BankAt(1)->Samples.empty()); }},
      {"close a bank", true, [](TSampler& S) { ASSERT_TRUE(S.CloseBank(1)); },
       [](SamplerLockAllocations& T) { EXPECT_EQ(T.S.BankAt(1), nullptr); }},
      {"install a bank read elsewhere", true,
       [](TSampler& S) {
         auto B = std::make_unique<TSamplerBank>();
         S.InitNewBank(*B);
         S.InstallBank(1, std::move(B));
       },
       [](SamplerLockAllocations& T) { EXPECT_EQ(T.S.BankAt(1)->Instruments[0].Used, 0); }},
      {"add a zone every key sounds", true, [&](TSampler& S) { FullRange(S, 1, 3, 0); },
       [](SamplerLockAllocations& T) {
         EXPECT_GE(T.FewestStates(), static_cast<size_t>(kZonesEach + 1)) << "the voices' states grew";
       }},
      {"duplicate a zone", true, [](TSampler& S) { ASSERT_TRUE(S.DuplicateZone(1, 4, 0)); },
       [](SamplerLockAllocations& T) { EXPECT_GE(T.FewestStates(), static_cast<size_t>(kZonesEach + 1)); }},
      {"remove zones", true, [](TSampler& S) { ASSERT_TRUE(S.RemoveZones(0, 2, {0, 3, 5})); },
       [](SamplerLockAllocations& T) {
         EXPECT_EQ(T.S.InstrumentAt(0, 2)->Zones.size(), static_cast<size_t>(kZonesEach - 3));
       }},
      {"purge the samples no zone plays", true,
       [](TSampler& S) {
         ASSERT_NE(S.AddSample(0, LockSample("unused", 1000)), nullptr);
         ASSERT_TRUE(S.PurgeUnusedSamples(0));
       },
       [](SamplerLockAllocations& T) { EXPECT_EQ(T.S.BankAt(0)->Samples.size(), 6u); }},
      // A filter type no zone had: every voice's free states are replaced
      // by states made with it before the lock. (A state that sounds keeps
      // its own and would take the new object under the lock: no notes.)
      {"add a zone of a filter type no zone had", false, [&](TSampler& S) { FullRange(S, 1, 5, 13); },
       [](SamplerLockAllocations& T) {
         for (TToneCellInstrument* C : T.Cards)
           for (Integer V = 0; V < static_cast<Integer>(C->FVoices.size()); ++V) {
             auto* E = dynamic_cast<TDSPSamplerInstr*>(C->VoiceEngine(V));
             ASSERT_NE(E, nullptr);
             for (const auto& State : E->FZones) ASSERT_NE(State->Filter2, nullptr);
           }
       }},
      {"clear every bank", true, [](TSampler& S) { S.ClearAllBanks(); },
       [](SamplerLockAllocations& T) { EXPECT_EQ(T.S.UsedBankCount(), 0); }},
  };
  for (const TLockedEdit& Edit : Edits) {
    SCOPED_TRACE(Edit.Name);
    Clear();
    Build();
    if (Edit.Sounding) {
      Play();
      ASSERT_GT(Render(4), 0.0f) << "the cards play";
    }
    tLockAllocations = 0;
    const int64_t Before = DSPTestAllocationCount();
    Edit.Run(S);
    const long Locked = tLockAllocations, All = static_cast<long>(DSPTestAllocationCount() - Before);
    EXPECT_EQ(Locked, 0) << "of " << All << " allocations";
    EXPECT_GT(All, 0) << "the edit made what it needed (outside the lock)";
    Edit.Check(*this);
    // The cards play on with what the edit left.
    Render(10);
  }
}

}  // namespace

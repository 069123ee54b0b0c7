/*
 * Checks the edits of the bank model by the records they leave behind: samples sorted by name,
 * zones that go with their sample, loop points inside the frames, and questions asked before
 * something is overwritten. The tests share a fixture that builds a small bank, answers the
 * sampler's questions from a field that a test can change between calls, and counts change
 * messages. One test uses a second thread to check that a delete waits for the application lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/app/vornaapp.h"
#include "sampler/model/sampler.h"
#include "samplertestutil.h"

namespace {

class SamplerModel : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler reads Answer at the moment of each question, so a test can switch it between two
    // calls. It captures the fixture and must therefore be removed in TearDown, before the fixture
    // is destroyed.
    SetSamplerAskHandler([this](const std::string& Text, bool WithIgnore) {
      Asked = Text;
      return Answer;
    });
    S.SetRack(nullptr, [this](Integer Code, intptr_t, intptr_t, intptr_t, intptr_t) {
      if (Code == 8022) ++ChangedCount;
    });
  }
  void TearDown() override { SetSamplerAskHandler(nullptr); }

  // Bank B with samples "a" (id returned in A) and "b", instrument 0 with a
  // zone on each and instrument 1 with a zone on "a".
  void MakeBank(Integer B, Word& A, Word& Bid) {
    ASSERT_TRUE(S.NewBank(B));
    // Ids are handed back rather than indexes, because the list is sorted by name and an index can
    // shift when samples come or go.
    A = S.AddSample(B, RampSample("a", 100))->Id;
    Bid = S.AddSample(B, RampSample("b", 50))->Id;
    ASSERT_TRUE(S.AddInstrument(B, 0));
    ASSERT_TRUE(S.AddInstrument(B, 1));
    S.AddZone(B, 0, FlatZone(A));
    S.AddZone(B, 0, FlatZone(Bid));
    S.AddZone(B, 1, FlatZone(A));
  }

  TSampler S;
  TSamplerAnswer Answer = TSamplerAnswer::Yes;
  std::string Asked;
  int ChangedCount = 0;
};

}  // namespace

TEST_F(SamplerModel, NamesForDisplays) {
  EXPECT_EQ(S.GetInstrumentName(0, 5), "Bank Empty");
  EXPECT_EQ(S.GetInstrumentName(200, 0), "Unknown");
  EXPECT_EQ(S.GetBankName(-1), "Unknown");
  EXPECT_EQ(S.GetBankName(3), "Empty");
  ASSERT_TRUE(S.NewBank(3));
  EXPECT_EQ(S.GetBankName(3), "Untitled");
  EXPECT_EQ(S.GetInstrumentName(3, 5), "Empty");
  S.AddInstrument(3, 5);
  S.InstrumentAt(3, 5)->SetName("A very long instrument name indeed");
  // The display name is cut to 20 characters; the record itself keeps up to 47.
  EXPECT_EQ(S.GetInstrumentName(3, 5), "A very long instrume");
  EXPECT_EQ(S.GetSampleName(3, 0), "Empty");
}

TEST_F(SamplerModel, NewBankNumbersUntitledPathsAndAsksBeforeReplacing) {
  ASSERT_TRUE(S.NewBank(0));
  ASSERT_TRUE(S.NewBank(1));
  EXPECT_EQ(S.BankAt(0)->Path, "Untitled1.wbf");
  EXPECT_EQ(S.BankAt(1)->Path, "Untitled2.wbf");
  EXPECT_EQ(S.BankAt(0)->Header.Author.Str(), "Quennard");
  EXPECT_TRUE(S.BankAt(0)->Modified && S.BankAt(0)->Untitled);
  EXPECT_TRUE(S.IsModified());
  EXPECT_EQ(S.UsedBankCount(), 2);

  // Instrument 7 is a marker: it is still there after the refused replacement only if the old bank
  // was left alone.
  S.AddInstrument(0, 7);
  Answer = TSamplerAnswer::No;
  EXPECT_FALSE(S.NewBank(0));
  EXPECT_EQ(Asked, "That bank is already being used , would you like to continue anyway ?");
  EXPECT_NE(S.InstrumentAt(0, 7), nullptr) << "the old bank stays";
  EXPECT_EQ(S.BankAt(0)->Path, "Untitled1.wbf");

  EXPECT_TRUE(S.CloseBank(1));
  EXPECT_FALSE(S.CloseBank(1));
  EXPECT_EQ(S.UsedBankCount(), 1);
}

TEST_F(SamplerModel, InstrumentNamesHoldFortySevenCharacters) {
  ASSERT_TRUE(S.NewBank(0));
  S.AddInstrument(0, 0);
  const std::string Long(60, 'x');
  S.InstrumentAt(0, 0)->SetName(Long);
  EXPECT_EQ(S.InstrumentAt(0, 0)->Name.Str(), std::string(47, 'x'));
  EXPECT_EQ(S.InstrumentAt(0, 0)->Name.Len, 47);
  // A new instrument is named "Instr", one character and a number.
  S.AddInstrument(0, 1);
  const std::string N = S.InstrumentAt(0, 1)->Name.Str();
  EXPECT_EQ(N.substr(0, 5), "Instr");
  // Five letters, one character and at least one digit make 7.
  EXPECT_GE(N.size(), 7u);
}

TEST_F(SamplerModel, DeleteSampleWithPurgeRemovesOnlyItsZones) {
  Word A, B;
  MakeBank(0, A, B);
  const Integer Index = S.IndexOfSampleId(0, A);
  ASSERT_GE(Index, 0);
  // Sample "a" is used by both instruments. Instrument 0 keeps its zone on "b", while instrument 1
  // loses its only zone but stays in the bank with an empty list.
  EXPECT_TRUE(S.DeleteSampleAt(0, Index));
  EXPECT_EQ(S.FindSample(0, A), nullptr);
  ASSERT_EQ(S.InstrumentAt(0, 0)->Zones.size(), 1u);
  EXPECT_EQ(S.InstrumentAt(0, 0)->Zones[0]->SampleId, B);
  EXPECT_TRUE(S.InstrumentAt(0, 1)->Zones.empty());
  EXPECT_FALSE(S.DeleteSampleAt(0, 5));
}

TEST_F(SamplerModel, PurgeUnusedSamples) {
  Word A, B;
  MakeBank(0, A, B);
  // The result tells whether anything was removed: both samples have zones here, so it is false.
  EXPECT_FALSE(S.PurgeUnusedSamples(0));
  S.AddSample(0, RampSample("unused", 10));
  EXPECT_EQ(S.BankAt(0)->Samples.size(), 3u);
  EXPECT_TRUE(S.PurgeUnusedSamples(0));
  EXPECT_EQ(S.BankAt(0)->Samples.size(), 2u);
}

TEST_F(SamplerModel, SamplesStaySortedByName) {
  ASSERT_TRUE(S.NewBank(0));
  for (const char* N : {"m", "B", "a", "Z"}) S.AddSample(0, RampSample(N, 4));
  std::string Order;
  for (const auto& X : S.BankAt(0)->Samples) Order += X->Name.Str();
  // Character codes decide: B is 66, Z 90, a 97 and m 109.
  EXPECT_EQ(Order, "BZam");  // ordinal: capitals first
}

TEST_F(SamplerModel, PasteIntoSameBankCopiesNoSampleAndReusesEqualOnesElsewhere) {
  Word A, B;
  MakeBank(0, A, B);
  ASSERT_TRUE(S.CopyInstrument(0, 0));
  ASSERT_TRUE(S.PasteInstrument(0, 9, true));
  EXPECT_EQ(S.BankAt(0)->Samples.size(), 2u);
  ASSERT_EQ(S.InstrumentAt(0, 9)->Zones.size(), 2u);
  EXPECT_EQ(S.InstrumentAt(0, 9)->Name.Str(), S.InstrumentAt(0, 0)->Name.Str());

  // Bank 1 already holds an equal "a": only "b" is copied.
  ASSERT_TRUE(S.NewBank(1));
  // Same name and same ramp as the "a" of bank 0, so the paste brings the count to 2, not 3.
  S.AddSample(1, RampSample("a", 100));
  ASSERT_TRUE(S.PasteInstrument(1, 0, true));
  EXPECT_EQ(S.BankAt(1)->Samples.size(), 2u);
  for (const auto& Z : S.InstrumentAt(1, 0)->Zones) {
    ASSERT_NE(Z->SampleRef, nullptr);
    // A zone names its sample twice, by id and by pointer; after a paste both must lead to the
    // same sample of the target bank.
    EXPECT_EQ(S.FindSample(1, Z->SampleId), Z->SampleRef);
  }
}

TEST_F(SamplerModel, PasteOverAnActiveInstrumentFollowsTheAnswer) {
  Word A, B;
  MakeBank(0, A, B);
  ASSERT_TRUE(S.CopyInstrument(0, 0));
  Answer = TSamplerAnswer::No;
  // The source has 2 zones and the target 1. No leaves 1, Ignore adds up to 1 + 2 = 3, and Yes
  // drops those and leaves the 2 pasted ones.
  EXPECT_FALSE(S.PasteInstrument(0, 1, true));
  EXPECT_EQ(S.InstrumentAt(0, 1)->Zones.size(), 1u);
  Answer = TSamplerAnswer::Ignore;  // mix
  EXPECT_TRUE(S.PasteInstrument(0, 1, true));
  EXPECT_EQ(S.InstrumentAt(0, 1)->Zones.size(), 3u);
  Answer = TSamplerAnswer::Yes;  // replace
  EXPECT_TRUE(S.PasteInstrument(0, 1, true));
  EXPECT_EQ(S.InstrumentAt(0, 1)->Zones.size(), 2u);
  // Mixing an instrument into itself doubles its zones.
  EXPECT_TRUE(S.PasteInstrument(0, 0, false));
  EXPECT_EQ(S.InstrumentAt(0, 0)->Zones.size(), 4u);
  // The clipboard empties when its instrument is gone.
  S.DeleteInstrument(0, 0);
  EXPECT_FALSE(S.PasteInstrument(0, 3, false));
  EXPECT_EQ(S.FClipBank, 255);
}

TEST_F(SamplerModel, MoveAndDuplicateZones) {
  Word A, B;
  MakeBank(0, A, B);
  // The first zone cannot move towards the front, nor the last one towards the end; both calls
  // return false and keep the order.
  EXPECT_FALSE(S.MoveZone(0, 0, true, 0));
  EXPECT_FALSE(S.MoveZone(0, 0, false, 1));
  EXPECT_EQ(S.InstrumentAt(0, 0)->Zones[0]->SampleId, A);
  EXPECT_TRUE(S.MoveZone(0, 0, false, 0));
  EXPECT_EQ(S.InstrumentAt(0, 0)->Zones[0]->SampleId, B);
  EXPECT_TRUE(S.DuplicateZone(0, 0, 0));
  ASSERT_EQ(S.InstrumentAt(0, 0)->Zones.size(), 3u);
  // The copy goes right behind its original, giving B, B, A; index 3 is then just past the end.
  EXPECT_EQ(S.InstrumentAt(0, 0)->Zones[1]->SampleId, B);
  EXPECT_FALSE(S.DuplicateZone(0, 0, 3));
}

TEST_F(SamplerModel, NewSampleIdReportsAFullBank) {
  ASSERT_TRUE(S.NewBank(0));
  TSamplerBank& B = *S.BankAt(0);
  // The records are pushed straight into the bank with only an id set, taking up every id from 1
  // to kSampleIdMax. NewSampleId then returns 0, which is no valid id but the sign of a full bank.
  for (Integer Id = 1; Id <= kSampleIdMax; ++Id) {
    auto X = std::make_unique<TSamplerSample>();
    X->Id = static_cast<Word>(Id);
    B.Samples.push_back(std::move(X));
  }
  EXPECT_EQ(S.NewSampleId(0), 0);
  B.Samples.erase(B.Samples.begin() + 1234);  // frees id 1235
  EXPECT_EQ(S.NewSampleId(0), 1235);
  TSamplerSample* X = S.AddSample(0, RampSample("x", 4));
  EXPECT_EQ(X, S.FindSample(0, 1235));
  EXPECT_EQ(S.AddSample(0, RampSample("y", 4)), nullptr) << "no id left";
}

TEST_F(SamplerModel, LoopPointsStayInsideTheFrames) {
  ASSERT_TRUE(S.NewBank(0));
  auto St = RampSample("st", 1000, 2);  // 2000 values, 1000 frames
  St->LoopMode = kLoopForward;
  St->LoopStart = 1500;
  St->LoopEnd = 2000;  // values, not frames: past the end
  TSamplerSample* P = S.AddSample(0, std::move(St));
  EXPECT_EQ(P->LoopEnd, 1000);
  EXPECT_EQ(P->LoopStart, 999);
  struct {
    Integer Start, End, WantStart, WantEnd;
  } Cases[] = {{-5, 10, 0, 10}, {10, 5, 4, 5}, {0, 0, 0, 1}, {100, 5000, 100, 1000}, {3000, 4000, 999, 1000}};
  // The end is held to 1..1000 first, then the start to 0..end - 1, so a loop has at least one
  // frame. For 10..5 the end stays 5 and the start becomes 4; for 3000..4000 the end becomes 1000
  // and the start 999.
  for (const auto& C : Cases) {
    S.SetLoopPoints(*P, C.Start, C.End);
    EXPECT_EQ(P->LoopStart, C.WantStart) << C.Start << ".." << C.End;
    EXPECT_EQ(P->LoopEnd, C.WantEnd) << C.Start << ".." << C.End;
  }
  // A zone's own loop is kept inside its sample too.
  S.AddInstrument(0, 0);
  TSamplerZone Z = FlatZone(P->Id);
  Z.OwnLoopPoints = 1;
  Z.LoopStart = 10;
  Z.LoopEnd = 99999;
  S.AddZone(0, 0, Z);
  EXPECT_EQ(S.InstrumentAt(0, 0)->Zones[0]->LoopEnd, 1000);
}

TEST_F(SamplerModel, DefaultZoneAndInstrumentRecords) {
  TSamplerZone Z = MakeDefaultZone();
  EXPECT_EQ(Z.Volume, 1.0f);
  EXPECT_EQ(Z.KeyMax, 127);
  EXPECT_EQ(Z.Env1Release, 4);
  EXPECT_EQ(Z.Filter1Cutoff, 4096.0f);
  EXPECT_EQ(Z.DistNegClamp, -0.2f);
  EXPECT_EQ(Z.Env1Log, 1);
  EXPECT_EQ(Z.ScaleTune, 100);
  EXPECT_EQ(Z.SampleScale, kSampleScale16);
  Z.Name.Assign("keep");
  Z.SampleId = 9;
  // Restoring the defaults leaves the name and the sample id alone, so a zone keeps playing its
  // sample.
  SetDefaultZone(Z);
  EXPECT_EQ(Z.Name.Str(), "keep");
  EXPECT_EQ(Z.SampleId, 9);
  // These defaults differ from the zone's own: the cutoff goes from 4096 to 20000 and the release
  // from 4 to 1.
  S.SetDefaultInstrument(Z);
  EXPECT_EQ(Z.Filter1Type, 9);
  EXPECT_EQ(Z.Filter1Cutoff, 20000.0f);
  EXPECT_EQ(Z.LFO2Wave, 3);
  EXPECT_EQ(Z.Env2On, 1);
  EXPECT_EQ(Z.Env1Release, 1);
  EXPECT_EQ(Z.Env1Log, 0);
}

TEST_F(SamplerModel, StructuralChangesWaitForARenderHoldingTheLock) {
  Word A, B;
  MakeBank(0, A, B);
  std::atomic<bool> Locked{false}, Deleted{false};
  std::thread Render([&] {
    TAppLockGuard Guard;  // a render in progress
    // Set only once the lock is held, so the main thread cannot start its delete before the render
    // has it. Without the wait inside DeleteInstrument, Deleted would be set long before the 60 ms
    // are over.
    Locked = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_FALSE(Deleted.load()) << "the instrument went while the render ran";
  });
  while (!Locked) std::this_thread::yield();
  const uint32_t Before = S.Generation();
  EXPECT_TRUE(S.DeleteInstrument(0, 0));
  Deleted = true;
  Render.join();
  EXPECT_NE(S.Generation(), Before);
  EXPECT_GT(ChangedCount, 0);
}

TEST_F(SamplerModel, CombineMixesTheChosenInstrumentsAndKeepsTheClipboard) {
  Word A, B;
  MakeBank(0, A, B);
  S.AddInstrument(0, 2);
  S.CopyInstrument(0, 1);
  SetSamplerChooseInstrumentsHandler([](TSampler&, Integer, std::vector<Integer>& Chosen) {
    Chosen = {0, 1, 2};  // 2 is the target itself: skipped
    return true;
  });
  EXPECT_TRUE(S.ChooseInstruments(0, 2));
  // Instrument 0 gives 2 zones, instrument 1 gives 1 and the target adds none of its own.
  EXPECT_EQ(S.InstrumentAt(0, 2)->Zones.size(), 3u);
  EXPECT_EQ(S.FClipBank, 0);
  // The clipboard still names instrument 1, as copied before the mix.
  EXPECT_EQ(S.FClipInstr, 1);
  SetSamplerChooseInstrumentsHandler([](TSampler&, Integer, std::vector<Integer>&) { return false; });
  EXPECT_FALSE(S.ChooseInstruments(0, 2));
  // TearDown removes only the ask handler, so this one is removed here.
  SetSamplerChooseInstrumentsHandler(nullptr);
}

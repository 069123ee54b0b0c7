// The sampler's edits hold the application lock (which every render takes)
// only to swap records: with a 16 MB sample, copying, padding and freeing
// it happen outside the lock, and each hold stays far below a block.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "sampler/model/sampler.h"
#include "sampler/tests/samplertestutil.h"

namespace {

constexpr Integer kLargeFrames = 8 * 1024 * 1024;  // 16 MB of 16-bit values
constexpr int64_t kMaxHoldNs = 1000000;            // 1 ms

// Data holds Count values plus the pad. Each 4096th value is set to its own index cast to 16 bits,
// so Data[4096] is 4096 while Data[65536] wraps to 0; the paste check reads the first of these
// marks back.
std::unique_ptr<TSamplerSample> LargeSample(const std::string& Name) {
  auto S = std::make_unique<TSamplerSample>();
  S->Name.Assign(Name);
  S->Count = kLargeFrames;
  S->Data.assign(static_cast<size_t>(kLargeFrames) + kSampleDataPadValues, 0);
  for (size_t I = 0; I < S->Data.size(); I += 4096) S->Data[I] = static_cast<SmallInt>(I);
  return S;
}

// Bank 0 with the large sample and an instrument of two zones playing it.
void Fill(TSampler& S) {
  ASSERT_TRUE(S.NewBank(0));
  const Word Id = S.AddSample(0, LargeSample("big"))->Id;
  ASSERT_TRUE(S.AddInstrument(0, 0));
  // Both zones play one sample, so a paste has to bring it over once for two zones, and deleting
  // it has to take both zones away.
  for (int Z = 0; Z < 2; ++Z) S.AddZone(0, 0, FlatZone(Id));
}

// Only Run is measured: Prepare comes before the lock record is reset, and Check after it is read.
struct TOperation {
  std::string Name;
  std::function<void(TSampler&)> Prepare;
  std::function<void(TSampler&)> Run;
  std::function<void(TSampler&)> Check;
};

TEST(SamplerLockHold, LargeSampleEditsHoldTheLockUnderAMillisecond) {
  // Replacing a bank in use asks first, and Yes lets it go through. The handler is not tied to one
  // TSampler, so it serves each one made in the loop and has to be removed at the end.
  SetSamplerAskHandler([](const std::string&, bool) { return TSamplerAnswer::Yes; });
  const TOperation Operations[] = {
      {"paste into another bank", [](TSampler& S) {
         Fill(S);
         ASSERT_TRUE(S.NewBank(1));
         ASSERT_TRUE(S.CopyInstrument(0, 0));
       },
       [](TSampler& S) { ASSERT_TRUE(S.PasteInstrument(1, 3, true)); },
       [](TSampler& S) {
         ASSERT_NE(S.InstrumentAt(1, 3), nullptr);
         ASSERT_EQ(S.InstrumentAt(1, 3)->Zones.size(), 2u);
         ASSERT_EQ(S.BankAt(1)->Samples.size(), 1u);
         // The pasted zone must point at bank 1's own copy, not at the sample of bank 0 it came
         // from.
         EXPECT_EQ(S.InstrumentAt(1, 3)->Zones[1]->SampleRef, S.BankAt(1)->Samples[0].get());
         EXPECT_EQ(S.BankAt(1)->Samples[0]->Data[4096], 4096);
       }},
      {"import", [](TSampler& S) { ASSERT_TRUE(S.NewBank(0)); },
       [](TSampler& S) { ASSERT_NE(S.AddSample(0, LargeSample("imported")), nullptr); },
       [](TSampler& S) { EXPECT_EQ(S.BankAt(0)->Samples.size(), 1u); }},
      {"delete sample", Fill, [](TSampler& S) { ASSERT_TRUE(S.DeleteSampleAt(0, 0)); },
       [](TSampler& S) {
         EXPECT_TRUE(S.BankAt(0)->Samples.empty());
         EXPECT_TRUE(S.InstrumentAt(0, 0)->Zones.empty());
       }},
      {"delete instrument", Fill, [](TSampler& S) { ASSERT_TRUE(S.DeleteInstrument(0, 0)); },
       [](TSampler& S) { EXPECT_EQ(S.InstrumentAt(0, 0), nullptr); }},
      {"replace bank", Fill, [](TSampler& S) { ASSERT_TRUE(S.NewBank(0)); },
       [](TSampler& S) { EXPECT_TRUE(S.BankAt(0)->Samples.empty()); }},
      {"close bank", Fill, [](TSampler& S) { ASSERT_TRUE(S.CloseBank(0)); },
       [](TSampler& S) { EXPECT_EQ(S.BankAt(0), nullptr); }},
  };
  for (const TOperation& Op : Operations) {
    // The best of three: a preemption inside the lock is the machine's
    // doing, not the operation's.
    int64_t Best = INT64_MAX;
    for (int Try = 0; Try < 3; ++Try) {
      // Each try gets a new sampler, since Run uses up what Prepare built: a second delete would
      // find nothing to delete.
      TSampler S;
      Op.Prepare(S);
      S.ResetLockHold();
      Op.Run(S);
      Best = std::min(Best, S.LongestLockHoldNs());
      Op.Check(S);
    }
    EXPECT_LT(Best, kMaxHoldNs) << Op.Name << " held the lock " << Best << " ns";
    // A hold of 0 would meet the limit above without proving anything, so the lower bound shows
    // that a hold was measured.
    EXPECT_GT(Best, 0) << Op.Name << " never took the lock";
  }
  SetSamplerAskHandler(nullptr);
}

// What each edit marks as changed: only the records a voice may hold.
TEST(SamplerGenerations, EditsMarkOnlyWhatTheyChange) {
  TSampler S;
  ASSERT_TRUE(S.NewBank(0));
  ASSERT_TRUE(S.NewBank(1));
  ASSERT_TRUE(S.AddInstrument(0, 0));
  ASSERT_TRUE(S.AddInstrument(0, 1));
  const Word Id = S.AddSample(0, RampSample("r", 100))->Id;
  S.AddZone(0, 0, FlatZone(Id));
  struct TMark {
    uint32_t I00, I01, I10, Samples0;
  };
  // Instrument 0 of bank 1 is read although none is ever added there; replacing that bank must
  // still change its generation.
  auto Mark = [&] {
    return TMark{S.InstrumentGeneration(0, 0), S.InstrumentGeneration(0, 1),
                 S.InstrumentGeneration(1, 0), S.SampleListGeneration(0)};
  };
  struct TCase {
    const char* Name;
    std::function<void()> Edit;
    bool I00, I01, I10, Samples0;
  };
  // The cases run in order on one sampler and build on each other. "s" sorts behind "r", so it is
  // the unused sample at index 1 that the third case deletes. The zone from the first case is why
  // deleting sample 0 changes instrument 1 as well as instrument 0.
  const TCase Cases[] = {
      {"zone added to instrument 1", [&] { S.AddZone(0, 1, FlatZone(Id)); }, false, true, false, false},
      {"sample added", [&] { S.AddSample(0, RampSample("s", 50)); }, false, false, false, true},
      {"unused sample deleted", [&] { S.DeleteSampleAt(0, 1); }, false, false, false, true},
      {"other bank replaced", [&] { S.FreeBank(1); S.NewBank(1); }, false, false, true, false},
      {"sample of instrument 0 deleted", [&] { S.DeleteSampleAt(0, 0); }, true, true, false, true},
      {"bank replaced", [&] { S.FreeBank(0); S.NewBank(0); }, true, true, false, true},
  };
  for (const TCase& C : Cases) {
    const TMark A = Mark();
    C.Edit();
    const TMark B = Mark();
    // Comparing whether a generation moved, not by how much, fails on a missing mark as well as on
    // one too many.
    EXPECT_EQ(A.I00 != B.I00, C.I00) << C.Name;
    EXPECT_EQ(A.I01 != B.I01, C.I01) << C.Name;
    EXPECT_EQ(A.I10 != B.I10, C.I10) << C.Name;
    EXPECT_EQ(A.Samples0 != B.Samples0, C.Samples0) << C.Name;
  }
}

}  // namespace

// A bank file's extension blocks (the header's, an instrument's, a zone's,
// the end's), which this program writes none of, come back byte for byte.
#include <gtest/gtest.h>

#include "sampler/files/bankfile.h"
#include "sampler/files/bankrecords.h"
#include "sampler/tests/samplerfiletestutil.h"
#include "sampler/tests/samplertestutil.h"

namespace {

TEST(BankFileExtensions, AreReadKeptAndWrittenBack) {
  TSampler S;
  TCaughtMessages Caught;
  ASSERT_TRUE(S.NewBank(0));
  const Word Id = S.AddSample(0, RampSample("take", 200))->Id;
  S.AddInstrument(0, 3);
  S.AddZone(0, 3, FlatZone(Id));
  S.AddZone(0, 3, FlatZone(Id));
  TSamplerBank* B = S.BankAt(0);
  TSamplerInstrument* I = S.InstrumentAt(0, 3);
  B->HeaderExtension = {1, 2, 3};
  B->EndExtension = {0xEE};
  I->Extension = {4, 0, 5};
  std::vector<Byte> Record(kZoneRecordSize);
  ZoneToBytes(*I->Zones[1], Record.data());
  I->ZoneExtensions.push_back({I->Zones[1].get(), Record, {6, 7}});
  TMemoryStream First;
  ASSERT_TRUE(WriteBank(S, First, 0));

  First.SetPosition(0);
  ASSERT_TRUE(ReadBank(S, First, 1, "/banks/later.wbf"));
  const TSamplerBank* Back = S.BankAt(1);
  ASSERT_NE(Back, nullptr);
  EXPECT_EQ(Back->HeaderExtension, (std::vector<Byte>{1, 2, 3}));
  EXPECT_EQ(Back->EndExtension, (std::vector<Byte>{0xEE}));
  const TSamplerInstrument* J = S.InstrumentAt(1, 3);
  ASSERT_NE(J, nullptr);
  EXPECT_EQ(J->Extension, (std::vector<Byte>{4, 0, 5}));
  ASSERT_EQ(J->ZoneExtensions.size(), 1u);
  EXPECT_EQ(J->ZoneExtensions[0].Zone, J->Zones[1].get());
  EXPECT_EQ(J->ZoneExtensions[0].Bytes, (std::vector<Byte>{6, 7}));
  TMemoryStream Second;
  ASSERT_TRUE(WriteBank(S, Second, 1));
  EXPECT_EQ(Second.Data(), First.Data());

  // A zone changed since (here, its key range) no longer takes the block.
  S.InstrumentAt(1, 3)->Zones[1]->KeyMax = 40;
  TMemoryStream Third;
  ASSERT_TRUE(WriteBank(S, Third, 1));
  EXPECT_EQ(Third.Data().size(), First.Data().size() - 2);

  // A length beyond the image is refused, not skipped past the end.
  std::vector<Byte> Cut(First.Data().begin(), First.Data().end() - 1);
  TMemoryStream Short(Cut);
  EXPECT_FALSE(ReadBank(S, Short, 2, "/banks/cut.wbf"));
  EXPECT_EQ(S.BankAt(2), nullptr);
}

}  // namespace

// A card record's extension block, which this program writes none of, is
// kept through a rack and written back byte for byte.
#include <gtest/gtest.h>

#include "rack/tests/rack_testsupport.h"

namespace racktest {
namespace {

class RackConfigExtension : public RackTest {};

const TSynthConfigParms* RecordOf(const TSynthConfig& Config, Integer ID) {
  for (const TSynthConfigParms& R : Config)
    if (R.CardID == ID) return &R;
  return nullptr;
}

std::vector<Byte> Stored(const TSynthConfig& Config) {
  TMemoryStream M;
  EXPECT_TRUE(WriteSynthConfig(M, Config));
  return M.Data();
}

TEST_F(RackConfigExtension, ExtensionsOfHostedAndKeptCardsComeBackAsTheyWere) {
  TSynthConfigParms Known, Missing;
  Known.CardID = 2;
  Known.LibraryName = kConfigCardName;
  Known.Extension = {1, 2, 3, 0, 255};
  Missing.CardID = 3;
  Missing.LibraryName = "Cards\\NoSuchCard.DLL";
  Missing.Extension = {9, 8, 7};
  // Through the stream form first: the bytes are read, not skipped.
  TSynthConfig Read;
  std::string Error;
  TMemoryStream In(Stored({Known, Missing}));
  ASSERT_TRUE(ReadSynthConfig(In, Read, Error)) << Error;
  ASSERT_EQ(Read.size(), 2u);
  EXPECT_EQ(Read[0].Extension, Known.Extension);
  EXPECT_EQ(Read[1].Extension, Missing.Extension);

  TSynth Rack;
  ASSERT_TRUE(Rack.ApplyConfig(Read));
  const TSynthConfig Built = Rack.BuildConfig();
  ASSERT_NE(RecordOf(Built, 2), nullptr);
  ASSERT_NE(RecordOf(Built, 3), nullptr);
  EXPECT_EQ(RecordOf(Built, 2)->Extension, Known.Extension);
  EXPECT_EQ(RecordOf(Built, 3)->Extension, Missing.Extension);
  // Applied again, the rack stores the same bytes.
  TSynth Again;
  ASSERT_TRUE(Again.ApplyConfig(Built));
  EXPECT_EQ(Stored(Again.BuildConfig()), Stored(Built));

  // A length beyond what follows is refused, not skipped past the end.
  std::vector<Byte> Bad = Stored({Known});
  TMemoryStream Cut(std::vector<Byte>(Bad.begin(), Bad.begin() + 2 + 2 + 4 + 4 + 4 + 4 + 32 + 4 + 3));
  TSynthConfig None;
  EXPECT_FALSE(ReadSynthConfig(Cut, None, Error));
}

}  // namespace
}  // namespace racktest

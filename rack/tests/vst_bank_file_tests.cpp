// Program banks read from damaged files and applied to a plug-in of other
// counts: every refusal says so, naming the file, and changes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>

#include "rack/tests/vst_testsupport.h"
#include "rack/vst/vstplugin.h"
#include "rack/vst/vstprogramsfile.h"

namespace racktest {
namespace {

// Banks are built in memory, turned into bytes, spoiled or left whole, written to a scratch folder
// and read back through TVSTProgramsFile or a loaded TVSTPlugin. The fixture owns that folder and
// gathers error messages in fErrors, so a test can demand one message for a refusal and none for a
// success. Tests clear fErrors before each load they judge, because the list otherwise grows
// through the whole test. The handler captures the fixture, so TearDown unhooks it before the
// fixture goes.
class VstBankFile : public ::testing::Test {
 protected:
  void SetUp() override {
    SetErrorMessageHandler([this](const std::string& T) { fErrors.push_back(T); });
    fDir = std::filesystem::temp_directory_path() / ("vorna_fxb_" + std::to_string(::getpid()));
    std::filesystem::create_directories(fDir);
  }
  void TearDown() override {
    SetErrorMessageHandler(nullptr);
    std::error_code Ec;
    std::filesystem::remove_all(fDir, Ec);
  }
  std::string Write(const std::string& Name, const std::vector<Byte>& Bytes) {
    const std::string Path = (fDir / Name).string();
    // The stream is a temporary: it closes at the end of this statement, so the file is complete
    // before its path is returned. Opening also truncates, so a short variant keeps no tail of a
    // longer one written under the same name.
    std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
    return Path;
  }
  std::vector<std::string> fErrors;
  std::filesystem::path fDir;
};

// Values run from 0 to below 1 and shift by one step from program to program: with 5 programs of 7
// parameters, value 6 of program 4 is 10 / 12.
TVSTProgramsFile Bank(Integer Programs, Integer Params) {
  TVSTProgramsFile B;
  B.FParamsPerProgram = Params;
  for (Integer n = 0; n < Programs; ++n) {
    TVStProgram P;
    P.Name = "Program " + std::to_string(n);
    for (Integer i = 0; i < Params; ++i) P.Values.push_back(Single(i + n) / Single(Programs + Params));
    B.FPrograms.push_back(P);
  }
  return B;
}

TEST_F(VstBankFile, EveryDamagedVariantIsReadOrRefusedWithItsReason) {
  const std::vector<Byte> Good = Bank(5, 7).SaveToBytes();
  // The fixed seed gives the same 2000 variants on each run, so a failing variant number can be
  // reproduced.
  std::mt19937 Random(4131);
  const auto T0 = std::chrono::steady_clock::now();
  int Refused = 0;
  for (int v = 0; v < 2000; ++v) {
    std::vector<Byte> B = Good;
    switch (v % 4) {
      case 0:  // cut short anywhere
        // The remainder is below the full size, so at least one byte is always lost; a length of 0
        // can occur too.
        B.resize(Random() % B.size());
        break;
      case 1:  // flipped bytes
        for (int k = 0; k < 1 + v % 5; ++k) B[Random() % B.size()] ^= Byte(1 + Random() % 255);
        break;
      case 2: {  // an inflated or negative count: the bank's or a program's
        // The bank header takes 156 bytes, a program 56 plus 7 values of 4 bytes, which makes 84.
        // Offset 24 holds the program count in the bank header and the parameter count in a
        // program header, so program 2's count is at 156 + 168 + 24 = 348.
        const size_t At = (Random() % 2) ? 24 : 156 + (Random() % 5) * (56 + 28) + 24;
        const int32_t Values[] = {-1, 6, 1 << 20, 0x7FFFFFFF, int32_t(0x80000000), 65537};
        const int32_t V = Values[Random() % 6];
        for (int s = 0; s < 4; ++s) B[At + size_t(s)] = Byte(uint32_t(V) >> (8 * s));
        break;
      }
      default:  // a chunk code of one program changed
        // A program header has codes at offsets 0 and 8; the flipped bit changes the first byte of
        // one of them.
        B[156 + (Random() % 5) * (56 + 28) + (Random() % 2) * 8] ^= 0x20;
        break;
    }
    const std::string Path = Write("variant.fxb", B);
    fErrors.clear();
    TVSTProgramsFile Read;
    const bool Ok = Read.LoadFromFile(Path);
    if (Ok) {
      EXPECT_TRUE(fErrors.empty()) << v;
      continue;
    }
    ++Refused;
    ASSERT_EQ(fErrors.size(), 1u) << "variant " << v << " was refused without a word";
    EXPECT_EQ(fErrors[0].rfind("Bad chunk found in fxb file \"" + Path + "\" : ", 0), 0u) << fErrors[0];
  }
  // The cut files and the changed codes make up 1000 of the 2000 variants, so passing this bound
  // takes refusals among the flipped bytes or the counts as well.
  EXPECT_GT(Refused, 1000);
  EXPECT_LT(std::chrono::steady_clock::now() - T0, std::chrono::seconds(30));

  struct Case {
    const char* What;
    std::vector<Byte> Bytes;
    const char* Reason;
  };
  std::vector<Byte> Cut(Good.begin(), Good.end() - 3), Negative = Good, BadProgram = Good, Giant = Good;
  // The count is stored lowest byte first: 05 00 00 00 becomes 05 00 00 80, which is -2147483643
  // as a signed number.
  Negative[27] = 0x80;
  BadProgram[156 + 84 + 8] = 'x';  // the second program's code
  // The third byte adds 0x100000 to the 7 already there: 1048576 + 7 = 1048583.
  Giant[156 + 24 + 2] = 0x10;     // the first program claims 1 million parameters
  const Case Cases[] = {
      {"header", std::vector<Byte>(Good.begin(), Good.begin() + 100), "shorter than a bank's header"},
      {"cut", Cut, "claims 7 parameters , more than the file holds"},
      {"negative", Negative, "program count -2147483643 is out of range"},
      {"program", BadProgram, "program 2 is not a program chunk"},
      {"giant", Giant, "claims 1048583 parameters"},
  };
  for (const Case& C : Cases) {
    fErrors.clear();
    TVSTProgramsFile Read;
    EXPECT_FALSE(Read.LoadFromFile(Write("case.fxb", C.Bytes))) << C.What;
    ASSERT_EQ(fErrors.size(), 1u) << C.What;
    EXPECT_NE(fErrors[0].find(C.Reason), std::string::npos) << C.What << ": " << fErrors[0];
  }
  fErrors.clear();
  TVSTProgramsFile Missing;
  EXPECT_FALSE(Missing.LoadFromFile((fDir / "none.fxb").string()));
  ASSERT_EQ(fErrors.size(), 1u);
  EXPECT_NE(fErrors[0].find("none.fxb\" : the file cannot be read"), std::string::npos) << fErrors[0];
}

TEST_F(VstBankFile, ABankOfOtherCountsIsSaidAndChangesNothing) {
  TVstProbe Probe(VORNA_TEST_VST_EFFECT);
  TVSTPlugin P;
  ASSERT_EQ(P.Load(VORNA_TEST_VST_EFFECT), TVSTLoadResult::Loaded);
  const Integer Programs = P.NumPrograms(), Params = P.NumParams();
  ASSERT_GT(Programs, 0);
  const std::string Name = P.GetProgramNameIndexed(0);
  struct Case {
    const char* What;
    Integer Programs, Params;
  } Cases[] = {{"one program more", Programs + 1, Params}, {"one parameter less", Programs, Params - 1}};
  for (const Case& C : Cases) {
    const std::string Path = Write(std::string(C.What) + ".fxb", Bank(C.Programs, C.Params).SaveToBytes());
    fErrors.clear();
    EXPECT_FALSE(P.ImportBank(Path)) << C.What;
    ASSERT_EQ(fErrors.size(), 1u) << C.What;
    EXPECT_NE(fErrors[0].find(Path), std::string::npos) << fErrors[0];
    EXPECT_NE(fErrors[0].find("holds " + std::to_string(C.Programs) + " programs of " + std::to_string(C.Params) +
                              " parameters , the plug-in " + std::to_string(Programs) + " programs of " +
                              std::to_string(Params)),
              std::string::npos)
        << fErrors[0];
    // Had anything been applied before the counts were compared, this name would now begin with
    // "Program 0".
    EXPECT_EQ(P.GetProgramNameIndexed(0), Name) << C.What;
  }
  // The plug-in's own counts import without a word.
  const std::string Same = Write("same.fxb", Bank(Programs, Params).SaveToBytes());
  fErrors.clear();
  EXPECT_TRUE(P.ImportBank(Same));
  EXPECT_TRUE(fErrors.empty());
  // Only the start is compared, since names can come back padded with blanks.
  EXPECT_EQ(P.GetProgramNameIndexed(0).rfind("Program 0", 0), 0u);
}

TEST_F(VstBankFile, AnExportedBankImportsIntoAChangedPlugInAndExportsTheSameBytes) {
  TVstProbe Probe(VORNA_TEST_VST_EFFECT);
  TVSTPlugin P;
  ASSERT_EQ(P.Load(VORNA_TEST_VST_EFFECT), TVSTLoadResult::Loaded);
  const Integer Programs = P.NumPrograms(), Params = P.NumParams();
  ASSERT_GT(Programs, 1);
  ASSERT_GT(Params, 0);
  // Every program named and every value of it set, then the whole bank
  // overwritten before the import.
  auto Fill = [&](const std::string& Stem, Single Base) {
    for (Integer n = 0; n < Programs; ++n) {
      // Naming and setting act on the current program, so it has to be selected first.
      P.SetProgram(n);
      P.SetProgramName(Stem + std::to_string(n));
      // The added fraction stays below a quarter and differs for each value. With 4 programs of 3
      // parameters it ends at 11 / 48, so "Saved" spans 0.125 to 0.354 and "Other" 0.5 to 0.729:
      // no value left over from the second fill can pass for a restored one.
      for (Integer i = 0; i < Params; ++i) P.SetParameter(i, Base + Single(n * Params + i) / Single(4 * Programs * Params));
    }
  };
  Fill("Saved ", 0.125f);
  const std::string First = (fDir / "first.fxb").string(), Second = (fDir / "second.fxb").string();
  ASSERT_TRUE(P.ExportBank(First));
  Fill("Other ", 0.5f);
  ASSERT_TRUE(P.ImportBank(First));
  for (Integer n = 0; n < Programs; ++n) EXPECT_EQ(P.GetProgramNameIndexed(n).rfind("Saved " + std::to_string(n), 0), 0u) << n;
  ASSERT_TRUE(P.ExportBank(Second));
  TMemoryStream A, B;
  ASSERT_TRUE(A.LoadFromFile(First));
  ASSERT_TRUE(B.LoadFromFile(Second));
  // Equal bytes show that names, counts and the exact bits of the values survive the round trip.
  EXPECT_EQ(B.Data(), A.Data());
  EXPECT_TRUE(fErrors.empty());
}

}  // namespace
}  // namespace racktest

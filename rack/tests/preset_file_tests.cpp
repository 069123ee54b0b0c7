/*
 * Checks how TToneCellFile stores a card's presets on disk and reads them back, and which path
 * CardPresetFileName gives a card. The fixture gives each test a fresh home folder under /tmp and
 * collects reported messages in Errors, so a test can check the return value and the report
 * together. The layout tests save with one object and load with another, so nothing kept in memory
 * can hide a wrong file. TwoPresetFixture builds the bytes by hand; it is the reference for the
 * layout and the raw material for the damaged files.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "rack/presets/tonecellfile.h"
#include "rack/tonecellbase.h"

namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<unsigned char>;

class PresetFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the template must be a writable array, and
    // Home is copied from it only afterwards.
    char Template[] = "/tmp/vorna-presets-XXXXXX";
    ASSERT_NE(::mkdtemp(Template), nullptr);
    Home = Template;
    ::setenv("VORNA_HOME", Home.c_str(), 1);
    // The home variable is set before this call so that the base folders come out under Home and
    // not in the user's own. Dir then spells out by hand the folder that CardPresetFileName is
    // expected to use.
    ASSERT_TRUE(InitializeBaseFolders());
    Dir = Home + "/System/Media/Presets/";
    fs::create_directories(Dir);
    SetErrorMessageHandler([this](const std::string& T) { Errors.push_back(T); });
  }
  void TearDown() override {
    // The handler captures this, so it is removed before the fixture object dies; a later message
    // would otherwise go into a destroyed vector.
    SetErrorMessageHandler(nullptr);
    fs::remove_all(Home);
  }

  static TBytes ReadAll(const std::string& Name) {
    // Binary mode keeps the bytes as stored. A file that cannot be opened comes back as an empty
    // vector, not as an error.
    std::ifstream F(Name, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(F), {});
  }
  static void WriteAll(const std::string& Name, const TBytes& B) {
    // Opening for output truncates, so a short case written over a longer one leaves no old tail
    // behind.
    std::ofstream F(Name, std::ios::binary);
    F.write(reinterpret_cast<const char*>(B.data()), static_cast<std::streamsize>(B.size()));
  }
  size_t FilesInDir() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(Dir), {}));
  }

  std::string Home, Dir;
  std::vector<std::string> Errors;
};

// Low byte first whatever the host's byte order: 70000 is 0x00011170 and goes out as 70 11 01 00.
void Put32(TBytes& B, uint32_t V) {
  for (int i = 0; i < 4; ++i) B.push_back(static_cast<unsigned char>(V >> (8 * i)));
}
// A length byte, the characters, then zeros up to Capacity, so Capacity + 1 bytes: "Delay" in 64
// gives the byte 5, five letters and 59 zeros. S must not be longer than Capacity, or the unsigned
// subtraction wraps to a huge fill count.
void PutName(TBytes& B, const std::string& S, size_t Capacity) {
  B.push_back(static_cast<unsigned char>(S.size()));
  B.insert(B.end(), S.begin(), S.end());
  B.insert(B.end(), Capacity - S.size(), 0);
}

// The file of two presets "Soft" (5, -1) and "Hard" (127, 70000) for the
// card "Delay": 81 + 2 x (129 + 8) = 355 bytes.
TBytes TwoPresetFixture() {
  TBytes B = {'Q', 'V', 'K', 'Q', 'T', 'C', 'P', 'R'};
  PutName(B, "Delay", 64);
  // The preset count lies at offset 8 + 65 = 73, the values per preset at 77, and the first preset
  // starts at 81. The damaged-file cases patch these offsets, so a change of layout here must be
  // followed there.
  Put32(B, 2);
  Put32(B, 2);
  PutName(B, "Soft", 128);
  Put32(B, 5);
  Put32(B, 0xFFFFFFFFu);
  PutName(B, "Hard", 128);
  Put32(B, 127);
  Put32(B, 70000);
  return B;
}

}  // namespace

TEST_F(PresetFile, SaveWritesTheStoredLayoutAndLoadReadsItBack) {
  const std::string Name = Dir + "TTCDelay1.pch";
  {
    TToneCellFile F;
    F.SetFileName(Name);
    F.SetCardName("Delay");
    F.SetValuesPerPreset(2);
    F.AddPreset("Soft", {5, -1});
    F.AddPreset("Hard", {127, 70000, 99});  // more values than stored: cut
    F.SetModified(true);
    ASSERT_TRUE(F.Save()) << F.ErrorText();
    EXPECT_FALSE(F.Modified());
    EXPECT_EQ(F.PresetCount(), 2);
  }
  const TBytes Expected = TwoPresetFixture();
  ASSERT_EQ(Expected.size(), 355u);
  // Comparing with hand-made bytes catches a layout error that Save and Load share and that a mere
  // round trip would miss.
  EXPECT_EQ(ReadAll(Name), Expected);
  EXPECT_EQ(FilesInDir(), 1u);  // no temporary file left beside it

  // Read back with the count the file holds, whatever the caller set.
  TToneCellFile G;
  G.SetFileName(Name);
  G.SetValuesPerPreset(7);
  ASSERT_TRUE(G.Load()) << G.ErrorText();
  EXPECT_EQ(G.ValuesPerPreset(), 2);
  EXPECT_EQ(G.PresetCount(), 2);
  EXPECT_EQ(G.CardName(), "Delay");
  EXPECT_FALSE(G.Modified());
  ASSERT_EQ(G.Presets().size(), 2u);
  EXPECT_EQ(G.Presets()[0].Name, "Soft");
  EXPECT_EQ(G.Presets()[0].Values, (std::vector<Integer>{5, -1}));
  EXPECT_EQ(G.Presets()[1].Name, "Hard");
  EXPECT_EQ(G.Presets()[1].Values, (std::vector<Integer>{127, 70000}));
  EXPECT_TRUE(Errors.empty());
}

TEST_F(PresetFile, LongNamesAreCutAndShortPresetsPaddedWithZeros) {
  const std::string Name = Dir + "x.pch";
  TToneCellFile F;
  F.SetFileName(Name);
  F.SetCardName(std::string(80, 'c'));
  F.SetValuesPerPreset(3);
  F.AddPreset(std::string(200, 'n'), {1});
  F.SetModified(true);
  ASSERT_TRUE(F.Save());
  // The header of 81 bytes, a name field of 129 and three values of 4 bytes: the lengths given by
  // the caller do not change the field sizes.
  EXPECT_EQ(ReadAll(Name).size(), 81u + 129u + 12u);
  TToneCellFile G;
  G.SetFileName(Name);
  ASSERT_TRUE(G.Load());
  EXPECT_EQ(G.CardName(), std::string(64, 'c'));
  ASSERT_EQ(G.Presets().size(), 1u);
  EXPECT_EQ(G.Presets()[0].Name, std::string(128, 'n'));
  EXPECT_EQ(G.Presets()[0].Values, (std::vector<Integer>{1, 0, 0}));
}

TEST_F(PresetFile, SharedFileLoadsOnlyWhatFitsTheCardAndKeepsTheRest) {
  // Two cards with 2 and 3 parameters share one preset file.
  const std::string Name = Dir + "TCPercussion1.pch";
  {
    TToneCellFile Wide;
    Wide.SetFileName(Name);
    Wide.SetCardName("Mesh2D");
    Wide.SetValuesPerPreset(3);
    Wide.AddPreset("Wide", {7, 8, 9});
    Wide.SetModified(true);
    ASSERT_TRUE(Wide.Save());
  }
  // The loaded list shows two values per preset, but the third has to survive inside the object,
  // since Save must write it back.
  TToneCellFile Narrow;
  Narrow.SetFileName(Name);
  Narrow.SetValuesPerPreset(2);  // the smaller card's parameter count
  ASSERT_TRUE(Narrow.Load()) << Narrow.ErrorText();
  ASSERT_EQ(Narrow.Presets().size(), 1u);
  EXPECT_EQ(Narrow.Presets()[0].Values, (std::vector<Integer>{7, 8}));
  EXPECT_EQ(Narrow.ValuesPerPreset(), 3);  // the file keeps its layout

  // The smaller card stores one preset of its own and changes the shared
  // one; the value it could not hold is written back as it was.
  Narrow.Presets()[0].Values[1] = 80;
  Narrow.AddPreset("Narrow", {1, 2});
  Narrow.SetModified(true);
  ASSERT_TRUE(Narrow.Save());

  TToneCellFile Again;
  Again.SetFileName(Name);
  Again.SetValuesPerPreset(3);
  ASSERT_TRUE(Again.Load());
  ASSERT_EQ(Again.Presets().size(), 2u);
  // The 80 comes from the smaller card and the 9 from the value it never saw. Its own preset had
  // two values and is filled up with 0 to the file's three.
  EXPECT_EQ(Again.Presets()[0].Values, (std::vector<Integer>{7, 80, 9}));
  EXPECT_EQ(Again.Presets()[1].Values, (std::vector<Integer>{1, 2, 0}));
  EXPECT_EQ(ReadAll(Name).size(), 81u + 2 * (129u + 12u));

  // A larger card gets the values the file holds and no more.
  TToneCellFile Larger;
  Larger.SetFileName(Name);
  Larger.SetValuesPerPreset(10);
  ASSERT_TRUE(Larger.Load());
  EXPECT_EQ(Larger.Presets()[0].Values.size(), 3u);
  EXPECT_TRUE(Errors.empty());
}

// Walks one object through the states of Save. Adding or deleting a preset does not mark the
// object as modified; that is left to the caller.
TEST_F(PresetFile, SaveRules) {
  const std::string Name = Dir + "KQSynth1.pch";
  TToneCellFile F;
  F.SetFileName(Name);
  F.SetValuesPerPreset(1);
  F.AddPreset("A", {1});
  // Not modified: nothing is written, even with no file.
  ASSERT_TRUE(F.Save());
  EXPECT_FALSE(fs::exists(Name));

  F.SetModified(true);
  ASSERT_TRUE(F.Save());
  EXPECT_TRUE(fs::exists(Name));

  // The last preset deleted: the file goes and Modified is cleared.
  EXPECT_TRUE(F.DeletePreset("A"));
  EXPECT_FALSE(F.Modified());  // the caller sets it
  F.SetModified(true);
  ASSERT_TRUE(F.Save());
  EXPECT_FALSE(fs::exists(Name));
  EXPECT_FALSE(F.Modified());

  // No file and no presets: nothing to do, Modified stays.
  F.SetModified(true);
  ASSERT_TRUE(F.Save());
  EXPECT_FALSE(fs::exists(Name));
  EXPECT_TRUE(F.Modified());
}

TEST_F(PresetFile, FailedSaveIsReportedAndKeepsModified) {
  TToneCellFile F;
  F.SetFileName(Home + "/no/such/folder/p.pch");
  F.SetValuesPerPreset(1);
  F.AddPreset("A", {1});
  F.SetModified(true);
  // The parent folder does not exist and Save does not create it. Modified stays set, so the
  // changes still count as unsaved.
  EXPECT_FALSE(F.Save());
  EXPECT_TRUE(F.Modified());
  EXPECT_EQ(Errors.size(), 1u);
}

TEST_F(PresetFile, MissingFileLeavesTheListAlone) {
  TToneCellFile F;
  F.AddPreset("Kept", {3});
  F.SetFileName(Dir + "none.pch");
  // A missing file counts as success without a message, and presets already in the list stay.
  EXPECT_TRUE(F.Load());
  ASSERT_EQ(F.Presets().size(), 1u);
  EXPECT_EQ(F.Presets()[0].Name, "Kept");
  EXPECT_TRUE(Errors.empty());
}

TEST_F(PresetFile, WrongSignatureIsRefusedAndTheFileKept) {
  const std::string Name = Dir + "mine.pch";
  TBytes B = TwoPresetFixture();
  // Damages just the last signature byte; the rest is a valid file, so the refusal can come from
  // the signature check alone.
  B[7] = 'X';
  WriteAll(Name, B);
  TToneCellFile F;
  F.AddPreset("Kept", {3});
  F.SetFileName(Name);
  EXPECT_FALSE(F.Load());
  EXPECT_EQ(Errors.size(), 1u);
  EXPECT_EQ(ReadAll(Name), B);  // the user's file is still there, untouched
  ASSERT_EQ(F.Presets().size(), 1u);
  EXPECT_EQ(F.Presets()[0].Name, "Kept");
}

TEST_F(PresetFile, DamagedFilesAreRefusedAndChangeNothing) {
  struct Case {
    const char* What;
    TBytes Bytes;
  };
  auto Fixture = TwoPresetFixture();
  // Returns a copy of the fixture with the bytes from At overwritten, the length unchanged. At +
  // Patch.size() must stay within the 355 bytes.
  auto With = [&](size_t At, std::vector<unsigned char> Patch) {
    TBytes B = Fixture;
    for (size_t i = 0; i < Patch.size(); ++i) B[At + i] = Patch[i];
    return B;
  };
  // Sizes must be checked in wide arithmetic: 0x3FFFFFFF values take 4294967292 bytes, which wraps
  // to -4 in 32 bits, and the record would seem to be 129 - 4 = 125 bytes long.
  std::vector<Case> Cases = {
      {"shorter than a signature", TBytes{'Q', 'V', 'K'}},
      {"ends in the card name", TBytes{'Q', 'V', 'K', 'Q', 'T', 'C', 'P', 'R', 1, 'x'}},
      {"ends in the header", TBytes(Fixture.begin(), Fixture.begin() + 79)},
      {"last value cut", TBytes(Fixture.begin(), Fixture.end() - 1)},
      {"count beyond the file", With(73, {3, 0, 0, 0})},
      {"huge count", With(73, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"negative count", With(73, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"negative values per preset", With(77, {0xFE, 0xFF, 0xFF, 0xFF})},
      {"huge values per preset", With(77, {0xFF, 0xFF, 0xFF, 0x3F})},
      // Count x record size passes 2^63: a check by multiplication would
      // let it through and the load would then allocate the count.
      {"count times record size overflows",
       [&] {
         // The count is 1610612736 and a record 129 + 4 x 2147483647 = 8589934717 bytes, a product
         // of about 1.38 x 10^19 against 9.22 x 10^18 for 2^63. The cut to 81 bytes leaves the
         // bare header.
         TBytes B = With(73, {0x00, 0x00, 0x00, 0x60, 0xFF, 0xFF, 0xFF, 0x7F});
         B.resize(81);
         return B;
       }()},
      {"values per preset beyond the file, one preset", With(77, {0x00, 0x00, 0x01, 0x00})},
      {"card name longer than its field", With(8, {65})},
      {"preset name longer than its field", With(81, {200})},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Name = Dir + "damaged.pch";
    WriteAll(Name, C.Bytes);
    Errors.clear();
    TToneCellFile F;
    F.SetFileName(Name);
    F.SetValuesPerPreset(4);
    F.SetCardName("Card");
    F.AddPreset("Kept", {1, 2, 3, 4});
    EXPECT_FALSE(F.Load());
    EXPECT_EQ(Errors.size(), 1u);
    EXPECT_FALSE(F.ErrorText().empty());
    // The object must look as it did before the call. Where just the last value is cut, nearly the
    // whole file reads well, so Load may not change the list, the name or the count before the
    // file has proved whole.
    ASSERT_EQ(F.Presets().size(), 1u);
    EXPECT_EQ(F.Presets()[0].Name, "Kept");
    EXPECT_EQ(F.ValuesPerPreset(), 4);
    EXPECT_EQ(F.CardName(), "Card");
    EXPECT_EQ(ReadAll(Name), C.Bytes);
  }
}

TEST_F(PresetFile, DeletePresetMatchesTheNameExactly) {
  TToneCellFile F;
  F.AddPreset("Bright", {1});
  F.AddPreset("bright", {2});
  F.AddPreset("Bright", {3});
  EXPECT_FALSE(F.DeletePreset("BRIGHT"));
  EXPECT_FALSE(F.DeletePreset("Brigh"));
  // Removes the first match and leaves the second "Bright", so the values 2 and 3 remain in their
  // order.
  EXPECT_TRUE(F.DeletePreset("Bright"));
  ASSERT_EQ(F.Presets().size(), 2u);
  EXPECT_EQ(F.Presets()[0].Values[0], 2);
  EXPECT_EQ(F.Presets()[1].Values[0], 3);
}

TEST_F(PresetFile, NameFoundWithoutRegardToCase) {
  WriteAll(Dir + "kqsynth1.PCH", TwoPresetFixture());
  TToneCellFile F;
  F.SetFileName(Dir + "KQSynth1.pch");
  ASSERT_TRUE(F.Load());
  EXPECT_EQ(F.Presets().size(), 2u);
  // The save replaces the file that was found instead of adding a second.
  F.DeletePreset("Soft");
  F.SetModified(true);
  ASSERT_TRUE(F.Save());
  EXPECT_EQ(FilesInDir(), 1u);
  EXPECT_EQ(ReadAll(Dir + "kqsynth1.PCH").size(), 81u + 137u);
}

TEST_F(PresetFile, WhereACardsPresetsLie) {
  // The folder is removed first so that the check below shows CardPresetFileName creating it.
  fs::remove_all(Dir);
  TToneCellBase Card;
  Card.FPresetFile = "KQSynth1.pch";
  EXPECT_EQ(CardPresetFileName(Card), SystemDir + "Media/Presets/KQSynth1.pch");
  EXPECT_TRUE(fs::is_directory(Dir));
  // With this flag set, FPresetFile is taken as a complete path and the presets folder is not put
  // in front.
  Card.FIsVSTHost = 1;
  Card.FPresetFile = "/opt/plugins/VSTPS Verb 2.pch";
  EXPECT_EQ(CardPresetFileName(Card), "/opt/plugins/VSTPS Verb 2.pch");
}

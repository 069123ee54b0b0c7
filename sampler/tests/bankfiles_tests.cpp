// Banks by file: load with folder search, save, the close questions, the
// wavetable configuration, project references and embedded banks.
#include <gtest/gtest.h>

#include <fstream>

#include "foundation/base/qnsystem.h"
#include "sampler/files/bankfile.h"
#include "sampler/files/bankfiles.h"
#include "sampler/tests/samplerfiletestutil.h"
#include "sampler/tests/samplertestutil.h"

namespace {

// Points the global AppDir at a folder of the test's own, so the file search and the bank folder
// never reach the real program folder. MakeBankFile puts its files there as well.
struct BankFiles : ::testing::Test {
  void SetUp() override {
    Dir = TestFolder("files");
    OldAppDir = AppDir;
    // The slash is needed because paths are made by appending straight to AppDir.
    AppDir = Dir.string() + "/";
  }
  // AppDir outlives the fixture, so later tests would search a deleted folder if it were not put
  // back.
  void TearDown() override {
    AppDir = OldAppDir;
    std::filesystem::remove_all(Dir);
  }
  // A saved bank file with one sample named after it.
  std::string MakeBankFile(const std::string& Name) {
    // Built in a sampler of its own, which leaves the slots of S as the test set them. The checks
    // are EXPECT because ASSERT cannot be used in a function that returns a value.
    TSampler T;
    T.NewBank(0);
    T.AddSample(0, RampSample(Name, 10));
    TMemoryStream Image;
    EXPECT_TRUE(WriteBank(T, Image, 0));
    const std::string Path = (Dir / (Name + ".wbf")).string();
    EXPECT_TRUE(Image.SaveToFile(Path));
    return Path;
  }
  std::string SampleNameAt(Integer Bank) { return SampleNameAt(S, Bank); }
  static std::string SampleNameAt(const TSampler& Of, Integer Bank) {
    const TSamplerBank* B = Of.BankAt(Bank);
    // A free slot or a bank without samples gives "", so a failed load shows as a wrong name
    // instead of a crash.
    return B && !B->Samples.empty() ? B->Samples[0]->Name.Str() : "";
  }
  std::filesystem::path Dir;
  std::string OldAppDir;
  TSampler S;
  TCaughtMessages Caught;
};

}  // namespace

TEST_F(BankFiles, LoadFindsAMovedFileByNameAndAsksAboutAUsedSlot) {
  const std::string Path = MakeBankFile("piano");
  // Moved from where the reference says: found in the program folder.
  ASSERT_TRUE(LoadBankFile(S, 2, "C:\\Old\\Banks\\PIANO.wbf", false));
  // The file is found although the reference is a Windows path and its name differs in case, and
  // the bank then keeps the path where it was found.
  EXPECT_EQ(SampleNameAt(2), "piano");
  EXPECT_EQ(S.BankAt(2)->Path, Path);
  // A used slot with Ask: No keeps it.
  EXPECT_FALSE(LoadBankFile(S, 2, MakeBankFile("organ"), true));
  EXPECT_EQ(SampleNameAt(2), "piano");
  EXPECT_NE(Caught.Questions.back().find("already in use"), std::string::npos);
  // Missing everywhere: asked, No answers false and the slot stays.
  EXPECT_FALSE(LoadBankFile(S, 2, "/nowhere/missing.wbf", false));
  EXPECT_NE(Caught.Questions.back().find("Samplerbank \"missing.wbf\" cannot be found"), std::string::npos);
  EXPECT_EQ(SampleNameAt(2), "piano");
}

TEST_F(BankFiles, SavesAskForANameAndNeverOverwriteAFileThatIsNoBank) {
  ASSERT_TRUE(S.NewBank(0));
  std::vector<std::string> Asked;
  std::string Answer;
  // Answer is captured by reference, so each later assignment changes what the next dialog
  // returns; "" stands for a cancelled dialog.
  SamplerDialogs().SaveFile = [&](const TSamplerFileDialog& D) {
    Asked.push_back(D.Title);
    return Answer;
  };
  // Untitled: the dialog; cancelled, nothing is saved.
  EXPECT_FALSE(SaveModifiedBanks(S));
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0], "Save Bank As ...");
  Answer = (Dir / "Saved Bank.wbf").string();
  ASSERT_TRUE(SaveBank(S, 0, false));
  EXPECT_FALSE(S.BankAt(0)->Untitled || S.BankAt(0)->Modified);
  // The bank takes its name from the chosen file, without folder and extension.
  EXPECT_EQ(S.BankAt(0)->Header.Name.Str(), "Saved Bank");
  EXPECT_EQ(S.BankAt(0)->Path, Answer);
  EXPECT_FALSE(SaveBank(S, 0, false));  // nothing to save

  // A bank whose path names a file of something else asks for a name.
  const std::string Other = (Dir / "notes.txt").string();
  std::ofstream(Other) << "not a bank";
  S.BankAt(0)->Path = Other;
  // Without this mark SaveBank would return false for having nothing to save, as above, and the
  // check of the foreign file would not be reached.
  S.BankAt(0)->Modified = 1;
  Answer = "";
  EXPECT_FALSE(SaveBank(S, 0, false));
  std::ifstream In(Other);
  std::string Text;
  std::getline(In, Text);
  EXPECT_EQ(Text, "not a bank");
}

TEST_F(BankFiles, CloseQueryAnswersNoFreeUntitledBanksAndCancelStops) {
  ASSERT_TRUE(S.NewBank(0));
  ASSERT_TRUE(S.NewBank(1));
  // Used up in order, one for each question: No for bank 0, Cancel for bank 1. A third question
  // would find the list empty.
  std::vector<TSamplerChoice> Answers = {TSamplerChoice::No, TSamplerChoice::Cancel};
  std::vector<std::string> Texts;
  SamplerDialogs().AskYesNoCancel = [&](const std::string& T) {
    Texts.push_back(T);
    const TSamplerChoice A = Answers.front();
    Answers.erase(Answers.begin());
    return A;
  };
  EXPECT_FALSE(CloseQuery(S));
  EXPECT_EQ(Texts[0], "Save changes to sampler bank 0 : " + std::string("Untitled1.wbf") + " ?");
  // Banks are dealt with one by one, so the No has already freed bank 0 when Cancel stops the
  // query; bank 1 stays.
  EXPECT_EQ(S.BankAt(0), nullptr);
  EXPECT_NE(S.BankAt(1), nullptr);
}

TEST_F(BankFiles, ReferencesKeepTheSameFileAndLoadTheOthers) {
  const std::string Piano = MakeBankFile("piano"), Organ = MakeBankFile("organ");
  ASSERT_TRUE(LoadBankFile(S, 0, Piano, false));
  ASSERT_TRUE(LoadBankFile(S, 5, Organ, false));
  TMemoryStream Refs;
  ASSERT_TRUE(WriteBankReferences(S, Refs));
  // The references begin with a 16-bit count, followed by the slot number of the first bank.
  EXPECT_EQ(GetLE16(Refs.Data().data()), 2);
  EXPECT_EQ(GetLE16(Refs.Data().data() + 2), 0);

  TSampler Back;
  ASSERT_TRUE(LoadBankFile(Back, 0, Piano, false));
  // The address is kept because a bank read again from the same file would have equal content but
  // be another object.
  const TSamplerBank* Kept = Back.BankAt(0);
  // Writing left the position at the end, and the reader starts from the current position.
  Refs.SetPosition(0);
  ASSERT_TRUE(ReadBankReferences(Back, Refs));
  EXPECT_EQ(Back.BankAt(0), Kept);  // the same file: not read again
  ASSERT_NE(Back.BankAt(5), nullptr);
  EXPECT_EQ(Back.BankAt(5)->Samples[0]->Name.Str(), "organ");
}

TEST_F(BankFiles, AWavetableFileReplacesTheSlots) {
  const std::string A = MakeBankFile("a"), B = MakeBankFile("b"), C = MakeBankFile("c");
  ASSERT_TRUE(LoadBankFile(S, 1, A, false));
  ASSERT_TRUE(LoadBankFile(S, 2, B, false));
  TMemoryStream Config;
  WriteConfig(S, Config);
  // 13 letters of magic and 4 of version, with no terminator.
  EXPECT_EQ(std::string(Config.Data().begin(), Config.Data().begin() + 17), "WAVETABLEFILE1.51");
  const std::string Path = (Dir / "two.wtf").string();
  ASSERT_TRUE(Config.SaveToFile(Path));

  TSampler T;
  // Slot 7 is not in the file, so this bank shows that loading replaces all slots instead of
  // adding to them.
  ASSERT_TRUE(LoadBankFile(T, 7, C, false));
  ASSERT_TRUE(LoadConfig(T, Path));
  EXPECT_EQ(T.BankAt(7), nullptr);
  EXPECT_EQ(T.BankAt(1)->Samples[0]->Name.Str(), "a");
  EXPECT_EQ(T.BankAt(2)->Samples[0]->Name.Str(), "b");

  const std::string Bad = (Dir / "bad.wtf").string();
  // One letter of the magic differs. The unnamed stream closes at the end of the statement, so the
  // text is on disk before LoadConfig opens it.
  std::ofstream(Bad) << "WAVETABLEFILX1.51";
  EXPECT_FALSE(LoadConfig(T, Bad));
  EXPECT_TRUE(Caught.Saw("That is not a valid wavetable file !"));
  // The file is refused before any slot is freed, so the banks loaded earlier remain.
  EXPECT_NE(T.BankAt(1), nullptr);
}

TEST_F(BankFiles, AWavetableFileOpensIntoAnotherSamplerAndSavesTheSameBytes) {
  // Banks in the first, a middle and the last slot.
  const Integer Slots[] = {0, 5, kSamplerBankSlots - 1};
  // Each file is named after its slot, so a bank loaded into the wrong slot is noticed by its
  // sample's name.
  for (Integer Slot : Slots) ASSERT_TRUE(LoadBankFile(S, Slot, MakeBankFile("slot" + std::to_string(Slot)), false));
  TMemoryStream First;
  WriteConfig(S, First);
  const std::string Path = (Dir / "three.wtf").string();
  ASSERT_TRUE(First.SaveToFile(Path));

  TSampler T;
  ASSERT_TRUE(LoadConfig(T, Path));
  for (Integer Slot : Slots) EXPECT_EQ(SampleNameAt(T, Slot), "slot" + std::to_string(Slot));
  TMemoryStream Second;
  WriteConfig(T, Second);
  EXPECT_EQ(Second.Data(), First.Data());
}

TEST_F(BankFiles, EmbeddedBanksRoundTripAndTheirNamesStayInTheBankFolder) {
  // One bank that came from a file and one that was never saved: both must be embedded.
  ASSERT_TRUE(LoadBankFile(S, 3, MakeBankFile("strings"), false));
  ASSERT_TRUE(S.NewBank(9));
  S.AddSample(9, RampSample("new one", 20, 2));
  TMemoryStream Image;
  ASSERT_TRUE(WriteEmbeddedBanks(S, Image));
  TSampler Back;
  ASSERT_TRUE(Back.NewBank(100));
  Image.SetPosition(0);
  ASSERT_TRUE(ReadEmbeddedBanks(Back, Image));
  EXPECT_EQ(Back.BankAt(100), nullptr);  // every bank was freed first
  EXPECT_EQ(Back.BankAt(3)->Samples[0]->Name.Str(), "strings");
  // 20 frames, not 40 values: the sample has two channels.
  EXPECT_EQ(Back.BankAt(9)->Samples[0]->Frames(), 20);
  const std::string Folder = AppDir + "Media/SamplerBanks/";
  // The stored name is joined to the program's bank folder; the folder it was loaded from is
  // dropped.
  EXPECT_EQ(Back.BankAt(3)->Path, Folder + "strings.wbf");

  // Only what follows the last slash, backslash or colon is kept, so "C:evil.wbf" gives
  // "evil.wbf".
  for (const char* Stored : {"../../evil.wbf", "..\\..\\evil.wbf", "/etc/evil.wbf", "C:evil.wbf"})
    EXPECT_EQ(EmbeddedBankPath(Stored), Folder + "evil.wbf") << Stored;
  // ".." leaves no usable file name, so a fixed one takes its place.
  EXPECT_EQ(EmbeddedBankPath(".."), Folder + "Embedded.wbf");
}

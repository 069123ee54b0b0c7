// Designs as documents: open, save, save as and the question on close,
// with the user's answers and file choices played by the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "modular/custom/kqcustom.h"
#include "modular/kqdesignfile.h"
#include "modular/tests/designfixture.h"

namespace fs = std::filesystem;

namespace {

// Each test sets Answer, OpenName and SaveName, calls the design's master, and then reads
// Questions, Asked and Errors to see which dialogs came up. The dialogs are replaced by lambdas,
// so nothing waits for a real user.
class DesignDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder.
    Dir = fs::temp_directory_path() / ("vorna_designdocs_" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    TKQDesignDialogs& Dl = KQDesignDialogs();
    // The lambdas hold this fixture's address while the dialogs object is shared, so TearDown has
    // to reset it before the fixture is gone.
    Dl.AskSaveChanges = [this](const std::string& T) {
      Questions.push_back(T);
      return Answer;
    };
    Dl.AskOpenFileName = [this](Integer Kind, const std::string&) {
      Asked.push_back("open " + std::to_string(Kind));
      return OpenName;
    };
    Dl.AskSaveFileName = [this](Integer Kind, bool SaveAs, const std::string&, const std::string& Proposed) {
      // The record spells out kind, mode and proposed name: kind 1 with SaveAs set gives "save 1
      // as Untitled.tcd", without it "save 1 Untitled.tcd".
      Asked.push_back("save " + std::to_string(Kind) + (SaveAs ? " as " : " ") + Proposed);
      return SaveName;
    };
    Dl.ShowError = [this](const std::string& T) { Errors.push_back(T); };
  }
  void TearDown() override {
    ResetKQDesignDialogs();
    fs::remove_all(Dir);
  }
  std::string Path(const char* Name) { return (Dir / Name).string(); }
  // A file that cannot be read fails the test but does not stop it, so the caller still gets a
  // vector to compare.
  std::vector<Byte> Bytes(const std::string& P) {
    TMemoryStream S;
    EXPECT_TRUE(S.LoadFromFile(P));
    return S.Data();
  }
  // A design with a constant on the left channel.
  void Fill(TDesign& D, Single V) {
    D.Out->ConnectInput(0, 0, D.Constant(V));
    D.Master.Recompile();
  }

  fs::path Dir;
  std::vector<std::string> Questions, Asked, Errors;
  // The defaults play a user who refuses: Cancel to the question, and an empty name for a file
  // dialog that was cancelled.
  TKQSaveAnswer Answer = TKQSaveAnswer::Cancel;
  std::string OpenName, SaveName;
};

TEST_F(DesignDocuments, QuerySaveAsksOnlyForChangedDesignsAndKeepsThemOnCancel) {
  struct TCase {
    const char* Name;
    bool Changed, Untitled;
    TKQSaveAnswer Answer;
    bool SaveAsChoosesFile;
    // Expected outcome. Asked here means that the save question was put; it is not the fixture's
    // list of file dialogs.
    bool Result, Asked, Written, ChangedAfter;
  } Cases[] = {
      {"unchanged", false, false, TKQSaveAnswer::Cancel, false, true, false, false, false},
      {"no", true, false, TKQSaveAnswer::No, false, true, true, false, true},
      {"cancel", true, false, TKQSaveAnswer::Cancel, false, false, true, false, true},
      {"yes, titled", true, false, TKQSaveAnswer::Yes, false, true, true, true, false},
      {"yes, untitled, name chosen", true, true, TKQSaveAnswer::Yes, true, true, true, true, false},
      {"yes, untitled, save as cancelled", true, true, TKQSaveAnswer::Yes, false, false, true, false, true},
  };
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.Name);
    TDesign D;
    Fill(D, 2);
    const std::string Target = Path("query.tcd");
    // A row that saves leaves the file behind, and the next row may expect none, as the last one
    // does after "name chosen".
    fs::remove(Target);
    D.Master.FileName = K.Untitled ? "Untitled.tcd" : Target;
    D.Master.Untitled = K.Untitled;
    // Set after Fill, so the row's value stands whatever the edit did to the flag.
    D.Master.Changed = K.Changed;
    Answer = K.Answer;
    // In the "yes, titled" row the name is empty as well, so a written file proves that the save
    // used FileName and not a file dialog.
    SaveName = K.SaveAsChoosesFile ? Target : "";
    Questions.clear();
    // True means the caller may go on. No also gives true, though nothing is written and the
    // design stays changed.
    EXPECT_EQ(D.Master.QuerySave(), K.Result);
    EXPECT_EQ(!Questions.empty(), K.Asked);
    if (K.Asked) {
      EXPECT_EQ(Questions[0], "Save changes to Tonecell Design - \"" +
                                  (K.Untitled ? std::string("Untitled.tcd") : Target) + "\" ?");
    }
    EXPECT_EQ(fs::exists(Target), K.Written);
    EXPECT_EQ(D.Master.Changed != 0, K.ChangedAfter);
  }
  EXPECT_TRUE(Errors.empty());
}

TEST_F(DesignDocuments, CancelledSaveAsIsNoSaveAndAChosenNameIsTaken) {
  TDesign D;
  Fill(D, 2);
  D.Master.Changed = 1;
  // SaveName is still empty here, so the file dialog counts as cancelled and name and flags must
  // stay as they were.
  EXPECT_FALSE(D.Master.SaveDesignAs());
  EXPECT_EQ(D.Master.Changed, 1);
  EXPECT_EQ(D.Master.Untitled, 1);
  EXPECT_EQ(D.Master.FileName, "Untitled.tcd");
  ASSERT_EQ(Asked.back(), "save 1 as Untitled.tcd");
  SaveName = Path("pad.tcd");
  EXPECT_TRUE(D.Master.SaveDesign());  // untitled: goes to Save As
  EXPECT_EQ(D.Master.FileName, SaveName);
  EXPECT_EQ(D.Master.Changed, 0);
  EXPECT_EQ(D.Master.Untitled, 0);
  // The next save writes without asking.
  Asked.clear();
  D.Master.Changed = 1;
  EXPECT_TRUE(D.Master.SaveDesign());
  EXPECT_TRUE(Asked.empty());
  // Nothing but the design is left in the folder: the temporary file of
  // the save was put in its place.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
}

// A module that claims to be a custom processor but cannot give its
// design: its design cannot be written.
class TUnwritable : public TSignalProcessor {
 public:
  TUnwritable() { SetPortCounts(0, 0); }
};

TEST_F(DesignDocuments, AFailedSaveLeavesTheOldFileWholeAndTheDesignModified) {
  TDesign D;
  Fill(D, 2);
  const std::string Target = Path("keep.tcd");
  // The test relies on this save leaving the master titled: an untitled one would go to Save As,
  // which is cancelled here and would report no error.
  ASSERT_EQ(SaveDesignFile(D.L(), Target, &D.Master, kDesignFile), 1);
  const std::vector<Byte> Old = Bytes(Target);
  auto* Bad = D.Adopt(new TUnwritable());
  Bad->TypeId = kTypeCustomProcessor;
  D.Master.Changed = 1;
  EXPECT_FALSE(D.Master.SaveDesign());
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], "The design could not be written");
  EXPECT_EQ(Bytes(Target), Old);
  EXPECT_EQ(D.Master.Changed, 1);
  // Into a folder that does not exist: the reason is shown.
  D.L().Modules.pop_back();
  // The module has to be out of the list before it is deleted, or the next save would walk over a
  // dangling pointer.
  delete Bad;
  D.Master.FileName = Path("missing/keep.tcd");
  EXPECT_FALSE(D.Master.SaveDesign());
  ASSERT_EQ(Errors.size(), 2u);
  EXPECT_NE(Errors[1].find("missing/keep.tcd"), std::string::npos);
}

TEST_F(DesignDocuments, OpenReplacesTheDesignOnlyWithAWholeFile) {
  TDesign Source;
  Fill(Source, 4);
  const std::string Good = Path("good.tcd");
  ASSERT_EQ(SaveDesignFile(Source.L(), Good, &Source.Master, kDesignFile), 1);
  const std::vector<Byte> All = Bytes(Good);
  const std::string Cut = Path("cut.tcd");
  {
    // The inner block closes the stream, so all bytes are on disk before the file is opened. Nine
    // bytes are missing at the end, which leaves the signature intact.
    std::ofstream F(Cut, std::ios::binary);
    F.write(reinterpret_cast<const char*>(All.data()), static_cast<std::streamsize>(All.size() - 9));
  }
  TDesign D;
  Fill(D, 3);
  D.Master.FileName = Path("mine.tcd");
  D.Master.Untitled = 0;
  // With the flag set, OpenDesign would put the save question first, and the default Cancel would
  // end each row before a file was chosen.
  D.Master.Changed = 0;
  struct TCase {
    const char* Name;
    std::string Choice;
    Integer Result;
    bool Message;
  } Cases[] = {
      {"cancelled", "", 0, false},
      {"damaged", Cut, 0, true},
      {"missing", Path("gone.tcd"), 0, true},
  };
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.Name);
    Errors.clear();
    OpenName = K.Choice;
    EXPECT_EQ(D.Master.OpenDesign(), K.Result);
    EXPECT_EQ(!Errors.empty(), K.Message);
    // Two modules are the output and the constant from Fill. The rendered 3 shows the old design
    // still plays, as the good file would give 4.
    EXPECT_EQ(D.L().Count(), 2);
    EXPECT_EQ(D.Render(1).back(), 3.0f);
    EXPECT_EQ(D.Master.FileName, Path("mine.tcd"));
  }
  // Searching backwards from position 0 tests for a prefix; the reason after the colon is left
  // open. The last error belongs to the "missing" row.
  EXPECT_EQ(Errors.back().rfind("Cannot open \"" + Path("gone.tcd") + "\" : ", 0), 0u) << Errors.back();
  // A changed design is asked about first; Cancel opens nothing.
  D.Master.Changed = 1;
  Answer = TKQSaveAnswer::Cancel;
  OpenName = Good;
  Asked.clear();
  EXPECT_EQ(D.Master.OpenDesign(), 0);
  EXPECT_TRUE(Asked.empty());
  Answer = TKQSaveAnswer::No;
  ASSERT_EQ(D.Master.OpenDesign(), 1);
  EXPECT_EQ(D.Master.FileName, Good);
  EXPECT_EQ(D.Master.Changed, 0);
  EXPECT_EQ(D.Master.Untitled, 0);
  // The load replaced the modules, so D.Out still refers to the old output and must be found again
  // before rendering.
  for (TKQBAse* M : D.L().Modules)
    if (M->TypeId == kTypeOutputChannelSum) D.Out = static_cast<TOutPutChannelSum*>(M);
  EXPECT_EQ(D.Render(1).back(), 4.0f);
}

TEST_F(DesignDocuments, AProcessorSavedAloneIsInsertedAgainIntoAnInnerLevel) {
  TDesign D;
  auto* C = static_cast<TCustomSignalProcessor*>(D.Add(kTypeCustomProcessor));
  C->Caption = "Echo";
  // One module inside the processor lets the count at the end show that the inner level travelled
  // with the file.
  C->InnerList->AddProcessor(28, 0, 0);
  EXPECT_FALSE(D.Master.SaveModuleAs(*C));  // cancelled
  EXPECT_EQ(Asked.back(), "save 0 as Echo.tci");
  SaveName = Path("echo.tci");
  ASSERT_TRUE(D.Master.SaveModuleAs(*C));
  EXPECT_EQ(D.L().Count(), 2);  // the design keeps its module
  EXPECT_EQ(D.Master.InsertDesignModule(*C->InnerList), nullptr);  // cancelled
  OpenName = SaveName;
  // The processor goes into its own inner level. The file was written before that, so the inserted
  // copy holds one module, while C's inner list now holds two.
  TKQBAse* M = D.Master.InsertDesignModule(*C->InnerList);
  ASSERT_NE(M, nullptr);
  EXPECT_EQ(M->List, C->InnerList);
  EXPECT_EQ(M->Caption, "Echo");
  EXPECT_EQ(static_cast<TCustomSignalProcessor*>(M)->InnerList->Count(), 1);
  // A design file is no design module: refused with a message.
  ASSERT_EQ(SaveDesignFile(D.L(), Path("whole.tcd"), &D.Master, kDesignFile), 1);
  OpenName = Path("whole.tcd");
  EXPECT_EQ(D.Master.InsertDesignModule(D.L()), nullptr);
  ASSERT_FALSE(Errors.empty());
  EXPECT_EQ(Errors.back(), "Cannot open \"" + OpenName + "\" : The file is not a Tonecell design module .");
}

}  // namespace

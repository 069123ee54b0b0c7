// A design opened from the program is a project: it is listed, saved,
// saved under another name and asked about on close; a damaged design is
// refused with a message. The user's answers are played by the test.
#include "studio/projects/designproject.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "modular/kqdesignfile.h"
#include "modular/kqmaster.h"
#include "studio/projects/projectlist.h"

namespace fs = std::filesystem;

namespace {

class DesignProjectTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    dir = SystemDir + "designtest/";
    fs::create_directories(dir);
    fs::remove(TProjectList::HistoryFileName());
    if (VornaApp) VornaApp->WriteIniString("PATHS", "TCDFILES", "");
    SetErrorMessageHandler([this](const std::string& t) { errors.push_back(t); });
    TKQDesignDialogs& d = KQDesignDialogs();
    d.AskSaveChanges = [this](const std::string& t) {
      questions.push_back(t);
      return answer;
    };
    d.AskOpenFileName = [this](Integer, const std::string& folder) {
      folders.push_back(folder);
      return openName;
    };
    d.AskSaveFileName = [this](Integer, bool, const std::string& folder, const std::string&) {
      folders.push_back(folder);
      return saveName;
    };
    d.ShowError = [this](const std::string& t) { errors.push_back(t); };
    list = std::make_unique<TProjectList>();
  }
  void TearDown() override
  {
    list.reset();
    ResetKQDesignDialogs();
    SetErrorMessageHandler(nullptr);
    fs::remove_all(dir);
  }
  // A design of one constant, written by the design file writer.
  std::string DesignFile(const char* name)
  {
    TKQMaster m(nullptr);
    m.Design->AddProcessor(28, 10, 10);
    std::string p = dir + name;
    EXPECT_EQ(SaveDesignFile(*m.Design, p, &m, kDesignFile), 1);
    return p;
  }
  TDesignProject* Design(Integer i) { return dynamic_cast<TDesignProject*>(list->GetProject(i)); }

  std::string dir;
  std::unique_ptr<TProjectList> list;
  std::vector<std::string> errors, questions, folders;
  TKQSaveAnswer answer = TKQSaveAnswer::Cancel;
  std::string openName, saveName;
};

}  // namespace

TEST_F(DesignProjectTest, OpenedDesignIsAProjectThatSavesAndAsksOnClose)
{
  const std::string path = DesignFile("Pad.TCD");
  ASSERT_TRUE(list->OpenFile(path));
  ASSERT_EQ(list->Count(), 1);
  TDesignProject* p = Design(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(list->ActiveProject(), 0);
  EXPECT_EQ(p->GetFilename(), path);
  ASSERT_EQ(p->Master().Design->Count(), 1);
  // Unchanged: closes without a question.
  EXPECT_TRUE(p->CloseQuery());
  EXPECT_TRUE(questions.empty());

  // Changed, then Save As cancelled: no save, still changed, close asks.
  p->Master().Design->AddProcessor(28, 20, 20);
  EXPECT_EQ(p->Master().Changed, 1);
  EXPECT_FALSE(list->SaveProjectAs(0));
  EXPECT_EQ(p->Master().Changed, 1);
  EXPECT_EQ(p->GetFilename(), path);
  answer = TKQSaveAnswer::Cancel;
  EXPECT_FALSE(list->CloseProject(0));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Save changes to Tonecell Design - \"" + path + "\" ?");
  EXPECT_EQ(list->Count(), 1);

  // Save As a new name; it is remembered in the history and the folder.
  saveName = dir + "Pad2.tcd";
  ASSERT_TRUE(list->SaveProjectAs(0));
  EXPECT_EQ(p->GetFilename(), saveName);
  EXPECT_EQ(p->Master().Changed, 0);
  EXPECT_EQ(list->History().xFiles.front(), saveName);
  EXPECT_EQ(DesignDialogFolder(kDesignFile), dir);
  // Yes on close saves it under its name.
  p->Master().Design->AddProcessor(28, 30, 30);
  answer = TKQSaveAnswer::Yes;
  ASSERT_TRUE(list->CloseProject(0));
  EXPECT_EQ(list->Count(), 0);
  ASSERT_TRUE(list->OpenFile(saveName));
  EXPECT_EQ(Design(0)->Master().Design->Count(), 3);
  EXPECT_TRUE(errors.empty());
}

TEST_F(DesignProjectTest, DamagedOrCancelledDesignsOpenNothing)
{
  const std::string bad = dir + "bad.tcd";
  std::ofstream(bad) << "QVKQTCDM1.51 and then nothing useful";
  EXPECT_FALSE(list->OpenFile(bad));
  EXPECT_EQ(list->Count(), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Cannot open \"bad.tcd\" : The file is not a Tonecell design .");
  // The open dialog starts in the designs folder; a cancelled one opens
  // nothing, a chosen design opens.
  EXPECT_FALSE(list->OpenDesignDialog());
  EXPECT_EQ(list->Count(), 0);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0], DesignsPath);
  openName = DesignFile("Bell.tcd");
  ASSERT_TRUE(list->OpenDesignDialog());
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->GetProject(0)->GetFilename(), openName);
}

// Closing a project whose sampler banks changed, with the program's own
// question boxes answered by objectName: the project's question first when
// the song changed, then one question per changed bank.
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/base/qnmessages.h"
#include "sampler/files/samplerdialogs.h"
#include "sampler/model/sampler.h"
#include "sampler/ui/samplerdlgs.h"
#include "sequencer/song/sequencer.h"
#include "studio/projects/project.h"
#include "studio/projects/projecthooks.h"
#include "studio/projects/projectlist.h"
#include "studio/ui/projectdialogs.h"
#include "studio/ui/tests/modaldriver.h"
#include "studio/ui/tests/studiouitest.h"

namespace {

class ProjectCloseTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    StudioTestApp();
    savedProject = ProjectDialogs();
    savedSampler = SamplerDialogs();
    InstallProjectDialogs();
    InstallSamplerDialogs();
    ResetSongFileOps();
    SetErrorMessageHandler([this](const std::string& t) { errors.push_back(t); });
  }
  void TearDown() override
  {
    ProjectDialogs() = savedProject;
    SamplerDialogs() = savedSampler;
    SetErrorMessageHandler(nullptr);
  }
  // Answers a question box with one of its buttons, keeping its text.
  std::function<void(QWidget*)> Press(QMessageBox::StandardButton Button)
  {
    return [this, Button](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      asked.push_back(box->objectName().toStdString() + ": " + box->text().toStdString());
      QTest::mouseClick(box->button(Button), Qt::LeftButton);
    };
  }
  TVornaProject* WithTwoNewBanks(TProjectList& List)
  {
    if (!List.NewProject()) return nullptr;
    auto* p = dynamic_cast<TVornaProject*>(List.GetProject(0));
    for (Integer b : {0, 1}) p->Sampler()->NewBank(b);
    return p;
  }

  TProjectDialogs savedProject;
  TSamplerDialogs savedSampler;
  std::vector<std::string> errors, asked;
};

}  // namespace

TEST_F(ProjectCloseTest, AChangedSongAsksForTheProjectThenForEachChangedBank)
{
  TProjectList list(nullptr);
  TVornaProject* p = WithTwoNewBanks(list);
  ASSERT_NE(p, nullptr);
  p->Sequencer()->SetModified(true);
  {
    TModalDriver modal;
    modal.On("SaveChangesBox", Press(QMessageBox::Yes));
    modal.On("SamplerQuestionBox", Press(QMessageBox::No));
    modal.On("SamplerQuestionBox", Press(QMessageBox::Cancel));
    EXPECT_FALSE(list.CloseProject(0));
  }
  EXPECT_EQ(asked, (std::vector<std::string>{
                       "SaveChangesBox: Save changes to project - \"Untitled1.cmc\" ?",
                       "SamplerQuestionBox: Save changes to sampler bank 0 : Untitled1.wbf ?",
                       "SamplerQuestionBox: Save changes to sampler bank 1 : Untitled2.wbf ?",
                   }));
  EXPECT_EQ(list.Count(), 1) << "Cancel keeps the project open";
  EXPECT_NE(p->Sampler()->BankAt(1), nullptr);
  EXPECT_TRUE(errors.empty());
  // No lets the song go; nothing else is asked.
  asked.clear();
  {
    TModalDriver modal;
    modal.On("SaveChangesBox", Press(QMessageBox::No));
    EXPECT_TRUE(list.CloseProject(0));
  }
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(list.Count(), 0);
}

// Yes to the project's question asks about each changed bank: a bank the
// user lets go is not written, and the project's save names only files
// that exist.
TEST_F(ProjectCloseTest, YesAsksAboutEachBankAndTheProjectWritesOnlyWhatItMust)
{
  TProjectList list(nullptr);
  TVornaProject* p = WithTwoNewBanks(list);
  ASSERT_NE(p, nullptr);
  ASSERT_FALSE(p->Sequencer()->Modified());
  ASSERT_TRUE(p->AnyModified());
  const std::string dir = ::testing::TempDir() + "projectclose/";
  std::filesystem::create_directories(dir);
  ProjectDialogs().AskSaveFileName = [&](const std::string&) { return dir + "closed.cmc"; };
  SamplerDialogs().SaveFile = [&](const TSamplerFileDialog&) { return dir + "kept.wbf"; };
  {
    TModalDriver modal;
    modal.On("SaveChangesBox", Press(QMessageBox::Yes));
    // Bank 0 is saved under the name the user gives; bank 1 is let go.
    modal.On("SamplerQuestionBox", Press(QMessageBox::Yes));
    modal.On("SamplerQuestionBox", Press(QMessageBox::No));
    EXPECT_TRUE(list.CloseProject(0));
  }
  EXPECT_EQ(asked, (std::vector<std::string>{
                       "SaveChangesBox: Save changes to project - \"Untitled1.cmc\" ?",
                       "SamplerQuestionBox: Save changes to sampler bank 0 : Untitled1.wbf ?",
                       "SamplerQuestionBox: Save changes to sampler bank 1 : Untitled2.wbf ?",
                   }));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(std::filesystem::exists(dir + "kept.wbf"));
  EXPECT_TRUE(std::filesystem::exists(dir + "closed.cmc"));
  EXPECT_TRUE(errors.empty());
  // Reopened, the project has the bank that was saved and no other.
  ASSERT_TRUE(list.OpenFile(dir + "closed.cmc"));
  auto* back = dynamic_cast<TVornaProject*>(list.GetProject(0));
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->Sampler()->BankAt(0), nullptr);
  EXPECT_EQ(std::string(back->Sampler()->BankAt(0)->Path), dir + "kept.wbf");
  EXPECT_EQ(back->Sampler()->BankAt(1), nullptr);
  std::filesystem::remove_all(dir);
}

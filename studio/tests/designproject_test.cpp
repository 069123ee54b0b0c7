// A design opened from the program becomes a design card in the rack of a
// new song project, which is sent its "Open Tonecell designer" message; a
// damaged design or a cancelled dialog leaves no project. The design card
// itself is the designer's: a stand-in records what the rack hands it.
#include "studio/projects/designproject.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "modular/kqdesignfile.h"
#include "modular/kqmaster.h"
#include "rack/cardevents.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"
#include "rack/tonecellbase.h"
#include "studio/projects/project.h"
#include "studio/projects/projectlist.h"

namespace fs = std::filesystem;

namespace {

// The design card as the rack sees it: no ports, the file it was given and
// the messages it got.
class TStandInDesignCard : public TToneCellBase {
 public:
  TStandInDesignCard()
  {
    FInputCount = 0;
    FOutputCount = 0;
    CreatePorts();
    FKind = kCardKindEffect;
  }
  Integer HandleMessage(Integer Code, intptr_t P1, intptr_t P2, intptr_t P3, intptr_t P4) override
  {
    Messages.push_back(Code);
    return TToneCellBase::HandleMessage(Code, P1, P2, P3, P4);
  }
  std::vector<Integer> Messages;
};

TToneCellHandle NewStandInDesignCard() { return (new TStandInDesignCard())->GetHandle(); }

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
    d.AskOpenFileName = [this](Integer, const std::string& folder) {
      folders.push_back(folder);
      return openName;
    };
    d.ShowError = [this](const std::string& t) { errors.push_back(t); };
    ASSERT_TRUE(RegisterToneCellFactory("NewCardForDesignHost", &NewStandInDesignCard));
    list = std::make_unique<TProjectList>();
  }
  void TearDown() override
  {
    list.reset();
    RegisterToneCellFactory("NewCardForDesignHost", nullptr);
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
  // The design cards of project i's rack.
  std::vector<TStandInDesignCard*> DesignCards(Integer i)
  {
    std::vector<TStandInDesignCard*> Out;
    auto* p = dynamic_cast<TVornaProject*>(list->GetProject(i));
    if (!p || !p->Rack()) return Out;
    for (Integer c = 0; c < p->Rack()->CardCount(); ++c)
      if (auto* d = dynamic_cast<TStandInDesignCard*>(p->Rack()->CardOfSlot(c))) Out.push_back(d);
    return Out;
  }

  std::string dir;
  std::unique_ptr<TProjectList> list;
  std::vector<std::string> errors, folders;
  std::string openName;
};

}  // namespace

TEST_F(DesignProjectTest, ADesignOpensAsACardInTheRackOfANewSong)
{
  const std::string path = DesignFile("Pad.TCD");
  ASSERT_TRUE(list->OpenFile(path)) << (errors.empty() ? "" : errors[0]);
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->ActiveProject(), 0);
  auto* p = dynamic_cast<TVornaProject*>(list->GetProject(0));
  ASSERT_NE(p, nullptr) << "a song project, not a project of the design";
  const auto cards = DesignCards(0);
  ASSERT_EQ(cards.size(), 1u);
  ASSERT_FALSE(cards[0]->FStringParams.empty());
  EXPECT_EQ(cards[0]->FStringParams[0], path);
  EXPECT_EQ(cards[0]->FLabel, "Pad") << "named after its file";
  EXPECT_EQ(cards[0]->Messages, std::vector<Integer>{kCardMsgMenuCommand1}) << "told to open its designer";
  EXPECT_TRUE(errors.empty());

  // The dialog: it starts in the designs folder; the chosen design opens
  // in a second song.
  openName = DesignFile("Bell.tcd");
  ASSERT_TRUE(list->OpenDesignDialog());
  ASSERT_EQ(list->Count(), 2);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0], DesignsPath);
  ASSERT_EQ(DesignCards(1).size(), 1u);
  EXPECT_EQ(DesignCards(1)[0]->FStringParams[0], openName);
  EXPECT_EQ(DesignDialogFolder(kDesignFile), dir);
}

TEST_F(DesignProjectTest, DamagedOrCancelledDesignsOpenNothing)
{
  const std::string bad = dir + "bad.tcd";
  std::ofstream(bad) << "QVKQTCDM1.51 and then nothing useful";
  EXPECT_FALSE(list->OpenFile(bad));
  EXPECT_EQ(list->Count(), 0) << "the new song goes again";
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Cannot open \"bad.tcd\" : The file is not a Tonecell design .");
  EXPECT_FALSE(list->OpenFile(dir + "missing.tcd"));
  EXPECT_EQ(list->Count(), 0);
  // A cancelled dialog opens nothing.
  EXPECT_FALSE(list->OpenDesignDialog());
  EXPECT_EQ(list->Count(), 0);
  // Without the design card (a program built without the designer) the
  // rack makes no card and the song goes too.
  RegisterToneCellFactory("NewCardForDesignHost", nullptr);
  EXPECT_FALSE(list->OpenFile(DesignFile("Lone.tcd")));
  EXPECT_EQ(list->Count(), 0);
}

// A design opened from the studio: File > Open > Tonecell Design, Reopen and
// a design handed to the running studio each give a new song whose rack
// holds a design card playing the file's design, with its designer open.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <filesystem>
#include <memory>

#include "designer/tcdesignhost.h"
#include "designer/tests/cardfixture.h"
#include "designer/ui/designcards.h"
#include "designer/ui/tests/designerfixture.h"
#include "foundation/app/vornaapp.h"
#include "modular/kqdesignfile.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"
#include "platform/ipc/opencommand.h"
#include "rack/rack/synth.h"
#include "studio/projects/project.h"
#include "studio/projects/projectlist.h"
#include "studio/ui/mainform/vornamainform.h"
#include "studio/ui/projectwindowfactory.h"

namespace {

namespace fs = std::filesystem;

class DesignOpenedFromTheStudio : public ::testing::Test {
 protected:
  void SetUp() override {
    designerui::EnsureApp();
    designerui::OpenDesignerTestHome("vorna-designopen", Home, Vorna);
    fs::remove(TProjectList::HistoryFileName());
    // The synth design of the card tests, saved as a design file.
    designtest::TSynthCard Synth(false);
    Path = (Home / "Warm Pad.tcd").string();
    ASSERT_EQ(SaveDesignFile(*Synth.M().Design, Path, &Synth.M(), kDesignFile), 1);
    Modules = static_cast<Integer>(Synth.L().Count());
    KQDesignDialogs().AskOpenFileName = [this](Integer, const std::string&) { return Path; };
    InstallProjectWindowFactory();
    Form = new TAForm_VozivArudide();
    Form->show();
  }
  void TearDown() override {
    delete Form;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetProjectWindowFactory(nullptr);
    ResetKQDesignDialogs();
    DesignerWindowHooks() = {};
    VornaApp = nullptr;
    Vorna.reset();
    fs::remove_all(Home);
  }
  // The design card of project i, checked as the user would find it: the
  // file's design, its designer open, and a note sounding.
  void ExpectPlayingDesignCard(Integer I) {
    auto* P = dynamic_cast<TVornaProject*>(Form->Projects()->GetProject(I));
    ASSERT_NE(P, nullptr) << "a song project";
    TToneCellDesignHost* Card = nullptr;
    for (Integer c = 0; c < P->Rack()->CardCount(); ++c)
      if (auto* D = dynamic_cast<TToneCellDesignHost*>(P->Rack()->CardOfSlot(c))) Card = D;
    ASSERT_NE(Card, nullptr) << "the rack holds a design card";
    EXPECT_EQ(Card->FLabel, "Warm Pad");
    EXPECT_EQ(static_cast<Integer>(Card->Master().Design->Count()), Modules);
    EXPECT_NE(Card->Designer, nullptr) << "the designer is open";
    Card->HandleEvent(MakeNoteEvent(kCardEventNoteOn, 69, 100, 1));
    Single Peak = 0;
    for (int b = 0; b < 60; ++b) {
      Card->FConsumerCount = 1;
      Card->ProcessBlock();
      for (Single V : Card->FOutputs[0].OutputSum->FBlock) Peak = std::max(Peak, std::fabs(V));
    }
    EXPECT_GT(Peak, 0.05f) << "the card plays its design";
    Card->HandleEvent(MakeNoteEvent(kCardEventNoteOff, 69, 0, 1));
  }
  fs::path Home;
  std::unique_ptr<TVornaApplication> Vorna;
  TAForm_VozivArudide* Form = nullptr;
  std::string Path;
  Integer Modules = 0;
};

}  // namespace

TEST_F(DesignOpenedFromTheStudio, FromTheMenuReopenAndASecondLaunch) {
  QAction* Open = Form->findChild<QAction*>("TonecellDesign1");
  ASSERT_NE(Open, nullptr);
  Open->trigger();
  ASSERT_EQ(Form->Projects()->Count(), 1);
  ExpectPlayingDesignCard(0);

  // Reopen: the file in the history opens the same way, in another song.
  Form->Projects()->History().AddItem(Path);
  Form->Projects()->History().Changed();
  Form->RefreshMainWindow();
  QMenu* Reopen = Form->findChild<QMenu*>("miReopen1");
  ASSERT_NE(Reopen, nullptr);
  QAction* Item = nullptr;
  for (QAction* A : Reopen->actions())
    if (A->text().toStdString() == Path) Item = A;
  ASSERT_NE(Item, nullptr);
  Item->trigger();
  ASSERT_EQ(Form->Projects()->Count(), 2);
  ExpectPlayingDesignCard(1);

  // Handed over by a second launch.
  Form->HandleDDECommand(nullptr, MakeOpenCommand("open", Path));
  ASSERT_EQ(Form->Projects()->Count(), 3);
  ExpectPlayingDesignCard(2);
}

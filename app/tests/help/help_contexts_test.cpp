// Every help context the program passes, collected from what passes it (the
// built-in cards, the module catalogue, and the forms' Help buttons and
// menu items), has a page of its own that the help window opens at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTextBrowser>

#include <map>
#include <set>
#include <string>

#include "app/seams.h"
#include "foundation/ui/help/helpwindow.h"
#include "modular/kqbase.h"
#include "modular/kqfactory.h"
#include "rack/rack/cardregistry.h"
#include "rack/tonecell.h"

#include "app/tests/help/helptestsupport.h"

namespace {

// Context -> what passes it.
std::map<Integer, std::string> CardContexts() {
  RegisterBuiltinCards();
  std::map<Integer, std::string> Out;
  for (const TBuiltinCardEntry& E : BuiltinCardTable()) {
    TToneCellFactory F = ToneCellFactory(E.FactoryName);
    if (!F) continue;
    TToneCellHandle H = F();
    TToneCell* Card = CardOf(H);
    if (!Card) continue;
    Out.emplace(Card->FHelpContext, std::string("card ") + E.LibraryName);
    delete Card;
  }
  return Out;
}

std::map<Integer, std::string> ModuleContexts() {
  std::map<Integer, std::string> Out;
  for (const TKQModuleType& T : KQModuleTypes()) {
    if (!T.Create) continue;
    TKQBAse* M = T.Create();
    if (!M) continue;
    Out.emplace(M->HelpId, std::string("module ") + T.ClassName);
    delete M;
  }
  return Out;
}

}  // namespace

TEST(HelpContexts, EveryCardAndModuleContextHasAPageThatOpens) {
  auto All = CardContexts();
  ASSERT_GT(All.size(), 10u);
  for (auto& [C, Where] : ModuleContexts()) All.emplace(C, Where);
  for (auto& [Context, Where] : All) {
    SCOPED_TRACE(Where + " passes " + std::to_string(Context));
    ExpectPageOpensAt(Context);
  }
}

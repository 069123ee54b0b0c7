// The design list: the factory's catalogue, ids, deletion, and cut, copy
// and paste of modules.
#include <gtest/gtest.h>

#include <set>

#include "modular/tests/designfixture.h"

namespace {

// Creates each catalogue type in turn, and success must match ModuleTypeStatus exactly: an
// available type yields a filled-in module, the others a refusal whose whole message is checked.
TEST(Factory, CreatesEveryAvailableTypeAndNamesTheOthers) {
  TDesign D;
  Integer Available = 0;
  for (const TKQModuleType& T : KQModuleTypes()) {
    if (T.TypeId == kTypeOutputChannelSum) continue;  // the design already has one
    std::string Error;
    TProcessorInfo Info;
    Info.TypeId = T.TypeId;
    Info.IsNew = 1;
    const bool Made = D.L().CreateProcessor(Info, &Error);
    EXPECT_EQ(Made, ModuleTypeStatus(T.TypeId) == TKQTypeStatus::Available) << T.TypeId;
    if (Made) {  // NOLINT
      ++Available;
      EXPECT_EQ(Info.Module->TypeId, T.TypeId);
      EXPECT_EQ(Info.Module->Name, T.Name) << T.TypeId;
      if (T.Caption) {
        EXPECT_EQ(Info.Module->Caption, T.Caption) << T.TypeId;
      }
      EXPECT_EQ(Info.Module->ModuleId, Info.ModuleId);
      EXPECT_EQ(Info.Module->List, &D.L());
    } else {
      EXPECT_EQ(Error, "Module type " + std::to_string(T.TypeId) + " (" + T.ClassName + ", \"" +
                           T.Name + "\") is not available in this build");
    }
  }
  // A lower bound, so types added to the build later do not break the test.
  EXPECT_GE(Available, 6);  // the channel sums, Mul2, Constant, VR, Add2, Z^-1
  std::string Error;
  TProcessorInfo Unknown;
  Unknown.TypeId = 7;
  EXPECT_FALSE(D.L().CreateProcessor(Unknown, &Error));
  EXPECT_EQ(Error, "Unknown module type 7");
  // The design's constructor has already made its one output sum, so a second is refused.
  TProcessorInfo Second;
  Second.TypeId = kTypeOutputChannelSum;
  EXPECT_FALSE(D.L().CreateProcessor(Second, &Error));
  // The single entry is the design's own sum: the refused one must not have been left in the
  // host's table.
  EXPECT_EQ(D.Host.OutputsTable.size(), 1u);
}

TEST(DesignList, NewModulesCascadeOnThePanelAndGetUniqueIds) {
  TDesign D;
  // Seeded with the sum's id, so 45 new modules must bring the set to 46; a repeated id would
  // leave it smaller.
  std::set<Integer> Ids{D.Out->ModuleId};
  std::vector<Integer> X, Y;
  for (Integer k = 0; k < 45; ++k) {
    TProcessorInfo Info;
    Info.TypeId = 127;
    Info.IsNew = 1;
    ASSERT_TRUE(D.L().CreateProcessor(Info));
    Ids.insert(Info.ModuleId);
    X.push_back(Info.Module->PanelX);
    Y.push_back(Info.Module->PanelY);
  }
  EXPECT_EQ(Ids.size(), 46u);
  // Steps of 12 from 10 (the sum took the first place); each coordinate
  // goes back to 12 once it passes the panel's size minus 20 (480, 230).
  auto Cascade = [](Integer Index, Integer Limit) {
    Integer V = 10;
    for (Integer k = 0; k < Index; ++k) {
      // The limit is tested after the step. Down the panel, 18 steps give 226, the 19th gives 238,
      // which is over 230 and becomes 12; across, 39 steps give 478 and the 40th gives 490, over
      // 480.
      V += 12;
      if (V > Limit) V = 12;
    }
    return V;
  };
  for (Integer k = 0; k < 45; ++k) {
    EXPECT_EQ(X[k], Cascade(k + 1, 480)) << k;
    EXPECT_EQ(Y[k], Cascade(k + 1, 230)) << k;
  }
  // Module k sits k + 1 steps along, so the 19th step is Y[18] and the 40th is X[39]. These fixed
  // values check the lambda as well as the list.
  EXPECT_EQ(Y[18], 12);
  EXPECT_EQ(X[39], 12);
}

TEST(DesignList, DeletingAModuleUnlinksItAndRecompiles) {
  TDesign D;
  auto* Adder = static_cast<TKQAdd2*>(D.Add(127));
  auto* C = D.Constant(2.0f);
  Adder->ConnectInput(0, 0, C);
  D.Out->ConnectInput(0, 0, Adder);
  D.Master.Recompile();
  // The adder's second input is free and adds nothing, so the constant 2 arrives unchanged.
  EXPECT_EQ(D.Render(1)[5], 2.0f);
  ASSERT_TRUE(D.L().DeleteProcessor(Adder->ModuleId, true));
  EXPECT_FALSE(D.L().DeleteProcessor(123456789, true));
  EXPECT_EQ(C->Outputs[0]->LinkCount, 0);
  EXPECT_EQ(D.Out->Inputs[0]->LinkCount, 0);
  EXPECT_TRUE(C->EventLinks.empty());
  // No Recompile is called after the deletion, so the silence shows that DeleteProcessor renewed
  // the compiled design itself.
  EXPECT_EQ(D.Render(1)[5], 0.0f);
}

// A -> B (input 1) in a design, both selected and copied.
struct TCopied {
  TDesign D;
  TKQAdd2* A;
  TKQAdd2* B;
  TCopied() {
    A = static_cast<TKQAdd2*>(D.Add(127));
    B = static_cast<TKQAdd2*>(D.Add(127));
    // Input 1 rather than 0, so a paste that lost the port index would show up in
    // ExpectCopiesJoined.
    B->ConnectInput(1, 0, A);
    D.Out->ConnectInput(0, 0, B);  // not copied: the sum stays unselected
    A->Selected = B->Selected = 1;
    A->Caption = "first";
    // The clipboard belongs to the class, not to one design: it outlives each test and must be
    // emptied first.
    TKQList::ClearClipboard();
    D.L().CopySelection();
  }
};

// Expects A's copy first and B's second, joined to each other and to nothing else.
void ExpectCopiesJoined(const tKQArray& P, const std::string& Caption) {
  ASSERT_EQ(P.size(), 2u);
  EXPECT_EQ(P[0]->Caption, Caption);
  ASSERT_EQ(P[1]->Inputs[1]->Links.size(), 1u);
  EXPECT_EQ(P[1]->Inputs[1]->Links[0].Module, P[0]);
  EXPECT_EQ(P[0]->Outputs[0]->Links.size(), 1u);
  EXPECT_TRUE(P[1]->Inputs[0]->Links.empty());
  EXPECT_TRUE(P[1]->Outputs[0]->Links.empty());  // the link to the sum was not copied
}

TEST(Clipboard, PasteBeforeAnyCopyDoesNothing) {
  TDesign D;
  TKQList::ClearClipboard();
  EXPECT_TRUE(D.L().PasteClipboard().empty());
  EXPECT_EQ(D.L().Count(), 1);
}

TEST(Clipboard, PasteIntoAnotherDesignKeepsFreeIdsAndTheConnections) {
  TCopied C;
  TDesign Other;
  const tKQArray P = Other.L().PasteClipboard();
  ExpectCopiesJoined(P, "first");
  // Only the sum lives in the other design, so the copied ids are free there and are kept.
  EXPECT_EQ(P[0]->ModuleId, C.A->ModuleId);
  EXPECT_EQ(P[1]->ModuleId, C.B->ModuleId);
}

TEST(Clipboard, PasteIntoItsOwnDesignGivesFreshIdsAndLinksOnlyTheCopies) {
  TCopied C;
  const tKQArray P = C.D.L().PasteClipboard();
  ExpectCopiesJoined(P, "first");
  // The sources still hold the copied ids here, so the copies must take others.
  EXPECT_NE(P[0]->ModuleId, C.A->ModuleId);
  EXPECT_NE(P[1]->ModuleId, C.B->ModuleId);
  // The sources keep exactly their own links.
  EXPECT_EQ(C.A->Outputs[0]->Links.size(), 1u);
  EXPECT_EQ(C.A->Outputs[0]->Links[0].Module, C.B);
  EXPECT_EQ(C.B->Inputs[1]->Links[0].Module, C.A);
  std::set<Integer> Ids;
  for (TKQBAse* M : C.D.L().Modules) Ids.insert(M->ModuleId);
  EXPECT_EQ(Ids.size(), C.D.L().Modules.size());
  // Pasting again gives yet other ids.
  const tKQArray Again = C.D.L().PasteClipboard();
  ASSERT_EQ(Again.size(), 2u);
  EXPECT_NE(Again[0]->ModuleId, P[0]->ModuleId);
}

TEST(Clipboard, PasteIntoAnInnerLevelGivesIdsUniqueInTheWholeDesign) {
  TCopied C;
  // Declared after C, so it is destroyed before the master and root list it points to.
  TKQList Inner(&C.D.Master, &C.D.L());
  const tKQArray P = Inner.PasteClipboard();
  ExpectCopiesJoined(P, "first");
  // The id is in use in Inner itself, so it counts as free only because Inner is passed as the
  // level to leave out.
  EXPECT_TRUE(TKQList::IsModuleIdFree(&C.D.L(), P[0]->ModuleId, &Inner));
  EXPECT_TRUE(TKQList::IsModuleIdFree(&C.D.L(), P[1]->ModuleId, &Inner));
  // A search from the root also reaches modules of inner levels.
  EXPECT_EQ(C.D.L().FindProcessor(P[1]->ModuleId), P[1]);
}

TEST(Clipboard, CutRemovesTheSelectionAndPasteRestoresItWithItsIds) {
  TCopied C;
  // Read before the cut, which takes both modules out of the design.
  const Integer IdA = C.A->ModuleId, IdB = C.B->ModuleId;
  C.D.L().CutSelection();
  EXPECT_EQ(C.D.L().Count(), 1);
  EXPECT_EQ(C.D.Out->Inputs[0]->LinkCount, 0);
  const tKQArray P = C.D.L().PasteClipboard();
  ExpectCopiesJoined(P, "first");
  // The cut freed the ids, so the paste can use them again. The link to the sum does not come
  // back.
  EXPECT_EQ(P[0]->ModuleId, IdA);
  EXPECT_EQ(P[1]->ModuleId, IdB);
}

TEST(Clipboard, AModuleWhosePropertyCountOutrunsTheBytesEndsTheRead) {
  // One module record whose property count promises two billion entries.
  TMemoryStream S;
  StreamWriteInteger(S, 1);
  for (Integer V : {127, 40, 0, 0, 0, 0}) StreamWriteInteger(S, V);
  StreamWriteLongString(S, "");
  StreamWriteLongString(S, "");
  StreamWriteByte(S, 0);
  // The property count is 2147483647, but only the four bytes of the next integer follow it.
  StreamWriteInteger(S, 0x7FFFFFFF);
  StreamWriteInteger(S, 0);
  // Writing left the position at the end; reading must start at the module count.
  S.SetPosition(0);
  TDesign D;
  // The broken record must neither be returned nor leave a module in the list, which still holds
  // just the sum.
  EXPECT_TRUE(D.L().ReadClipboard(S).empty());
  EXPECT_EQ(D.L().Count(), 1);
}

TEST(DesignList, RepairGivesEveryDuplicateAFreshId) {
  TDesign D;
  TKQList Inner(&D.Master, &D.L());
  auto* A = static_cast<TKQAdd2*>(D.Add(127));
  TProcessorInfo Info;
  Info.TypeId = 127;
  Info.ModuleId = A->ModuleId;  // stored id already used in the root
  ASSERT_TRUE(Inner.CreateProcessor(Info));
  // Copied after the first creation, so it asks for the same id: three modules on two levels now
  // share one.
  TProcessorInfo Twin = Info;
  ASSERT_TRUE(Inner.CreateProcessor(Twin));
  D.L().RepairDuplicateIds();
  std::set<Integer> Ids{A->ModuleId, Info.Module->ModuleId, Twin.Module->ModuleId};
  EXPECT_EQ(Ids.size(), 3u);
  // Whatever id the root's module ends up with must lead back to it, not to a former duplicate in
  // Inner.
  EXPECT_EQ(D.L().FindProcessor(A->ModuleId), A);
}

}  // namespace

/*
 * Drives a whole TSynth rack through adding, linking, muting, soloing and deleting cards, and
 * checks the state it leaves as well as the texts it reports. Every rack test starts from a home
 * folder with one registered card folder and a freshly initialized rack, which holds just the
 * master and a hidden card. Tests that need a real library copy a prebuilt one into place with
 * Install and hand the path to AddCard. Reported texts pile up in gErrors during a test, so a case
 * that counts its messages clears the list first.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/app/vornaapp.h"
#include "rack/rack/cardlibrary.h"
#include "rack/tests/rack_testsupport.h"

namespace racktest {
namespace {

namespace fs = std::filesystem;

class RackLoader : public RackTest {
 protected:
  // The order matters: the base class comes first because fHome is used here, the application must
  // be started before VornaApp is touched, and the card folder has to exist and be registered
  // before the rack gets to load anything.
  void SetUp() override {
    RackTest::SetUp();
    VornaApplicationStartup();
    fCards = fHome / "cards";
    fs::create_directories(fCards);
    ASSERT_TRUE(VornaApp->Paths->AddPath(pkSynthFX, fCards.string()));
    fRack = std::make_unique<TSynth>();
    fRack->Initialize();
  }
  // Teardown runs in reverse, so the rack and its cards are gone while the application object
  // still exists.
  void TearDown() override {
    fRack.reset();
    VornaApplicationShutdown();
    RackTest::TearDown();
  }
  // A copy of a built test card library inside (or outside) the card folder.
  std::string Install(const char* Built, const fs::path& Dir, const std::string& Name) {
    // The folder is created on demand, so a test can also install outside the registered card
    // folder. Overwriting lets one name be installed more than once.
    fs::create_directories(Dir);
    const fs::path To = Dir / Name;
    fs::copy_file(Built, To, fs::copy_options::overwrite_existing);
    return To.string();
  }
  fs::path fCards;
  std::unique_ptr<TSynth> fRack;
};

TEST(CardTable, HoldsEveryBuiltInNameInLookupOrder) {
  const auto& T = BuiltinCardTable();
  // The size and both ends are pinned because lookup answers a position in this table: adding,
  // removing or moving an entry shifts the results checked below.
  ASSERT_EQ(T.size(), 103u);
  EXPECT_STREQ(T.front().LibraryName, "ZQPSAMPLERCARDLIB.DLL");
  EXPECT_STREQ(T.back().FactoryName, "NewCardForShakers");
  // The repeated surround name: the first entry wins.
  TToneCellFactory F;
  EXPECT_EQ(FindBuiltinCard("KQSURROUND1LIB.DLL", F), 11);
  EXPECT_EQ(FindBuiltinCard("ffttest1.dll", F), FindBuiltinCard("FFTTest1.Dll", F));
  EXPECT_EQ(FindBuiltinCard("nothing.dll", F), -1);
  EXPECT_FALSE(RegisterToneCellFactory("NewCardForNothing", &NewRackSource));
}

TEST_F(RackLoader, RackStartsWithHiddenSamplerAndMaster) {
  // The count leaves the hidden card out: two cards live in the rack at this point, but just the
  // master is counted and reachable as slot 0.
  EXPECT_EQ(fRack->CardCount(), 1);
  ASSERT_NE(fRack->MasterCard(), nullptr);
  EXPECT_EQ(fRack->CardOfSlot(0), fRack->MasterCard());
  EXPECT_EQ(fRack->MasterCard()->FName, "Master");
  EXPECT_EQ(fRack->MasterCard()->FParamCount, 15);
  // The hidden card took ID 1 before the master was added, yet does not
  // count for the next free ID.
  EXPECT_EQ(CardOf(fRack->HiddenSlot()->Card)->FCardID, 1);
  EXPECT_EQ(fRack->MasterCard()->FCardID, 1);
  EXPECT_EQ(fRack->NextCardID(), 2);
  std::string Caption;
  // An ID that no card has gives a fixed caption instead of an error. A known ID gives number,
  // dash and card name.
  fRack->GetCardCaption(77, Caption);
  EXPECT_EQ(Caption, "Not Specified");
  fRack->GetCardCaption(1, Caption);
  EXPECT_EQ(Caption, "1-Master");
}

TEST_F(RackLoader, NamesMatchByFileNamePartWithoutRegardToCase) {
  // One name uses backslashes and the other forward slashes, whatever the platform. Both must be
  // cut down to their last part before the table lookup.
  ASSERT_TRUE(fRack->AddCard("C:\\Program Files\\Vorna\\kqreverb1lib.dll", 0, 0, 5, false));
  ASSERT_TRUE(fRack->AddCard("/opt/cards/KqReverb1Lib.Dll", 0, 0, 6, false));
  EXPECT_NE(Source(*fRack, 5), nullptr);
  EXPECT_NE(Source(*fRack, 6), nullptr);
  // A built-in card comes from the table, not from a loaded library, so its slot has no library to
  // free. The slot still keeps the name exactly as it was passed in, folder included.
  EXPECT_EQ(fRack->FindSlotByID(5)->OwnsLibrary, 0);
  EXPECT_EQ(fRack->FindSlotByID(5)->Name, "C:\\Program Files\\Vorna\\kqreverb1lib.dll");
  std::vector<std::string> Names;
  fRack->FillCardNames(Names);
  EXPECT_EQ(Names, (std::vector<std::string>{"1-Master", "5-RackSource : unNamed",
                                             "6-RackSource : unNamed"}));
}

TEST_F(RackLoader, FirstFreeIdIsReused) {
  // With the master on 1, these IDs leave a gap at 3. The next ID fills that gap first, then moves
  // past the end to 5, and falls back to 2 once card 2 is deleted.
  for (Integer ID : {2, 4}) ASSERT_TRUE(fRack->AddCard("KQREVERB1LIB.DLL", 0, 0, ID, false));
  EXPECT_EQ(fRack->NextCardID(), 3);
  ASSERT_TRUE(fRack->AddCard("KQREVERB1LIB.DLL", 0, 0, 3, false));
  EXPECT_EQ(fRack->NextCardID(), 5);
  EXPECT_TRUE(fRack->DeleteCard(2));
  EXPECT_EQ(fRack->NextCardID(), 2);
}

TEST_F(RackLoader, RefusalsAreExplained) {
  struct Case {
    const char* Name;
    const char* Message;  // nullptr: refused silently
  } Cases[] = {
      {"master.dll", "Cannot load master twice!"},
      {"KQFREEVERB1LIB.DLL",
       "The card \"KQFREEVERB1LIB.DLL\" is not available in this build of the program."},
      {"unknown-card.dll", nullptr},
      {"/no/such/folder/lib.so", nullptr},
  };
  for (const Case& C : Cases) {
    gErrors.clear();
    // A free ID is passed each time, so the name is the sole ground for the refusal.
    EXPECT_FALSE(fRack->AddCard(C.Name, 0, 0, fRack->NextCardID(), false)) << C.Name;
    if (C.Message) {
      ASSERT_EQ(Errors().size(), 1u) << C.Name;
      EXPECT_EQ(Errors()[0], C.Message);
    } else {
      EXPECT_TRUE(Errors().empty()) << C.Name;
    }
  }
  // Just the master remains: a refused card leaves no slot behind, whether or not a message was
  // shown.
  EXPECT_EQ(fRack->CardCount(), 1);
}

TEST_F(RackLoader, LinkingTheSamePortsTwiceIsRefused) {
  ASSERT_TRUE(fRack->AddCard("KQREVERB1LIB.DLL", 0, 0, 2, false));
  // The arguments are source card, output port, target card, input port: card 2 feeds the first
  // input of the master, whose ID is 1.
  fRack->Connect(2, 0, 1, 0);
  EXPECT_TRUE(Errors().empty());
  fRack->Connect(2, 0, 1, 0);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "Already connected !");
  // A port the source lacks.
  ASSERT_TRUE(fRack->AddCard("KQREVERB1LIB.DLL", 0, 0, 3, false));
  fRack->Connect(2, 3, 3, 0);
  // The earlier "Already connected !" is still in the list, so the newest entry is read instead of
  // the count.
  EXPECT_EQ(Errors().back(), "Error creating output !");
  // Unlinking by the line under a point.
  fRack->AddLinkHit({10, 10, 20, 20, 2, 0, 1, 0, nullptr, nullptr, 0});
  EXPECT_FALSE(fRack->Disconnect(10, 15));  // on the edge: not strictly inside
  EXPECT_TRUE(fRack->Disconnect(15, 15));
  // One Disconnect has to take the link off both ends, the source's output and the master's input.
  // Afterwards the same point finds nothing to unlink.
  EXPECT_EQ(Source(*fRack, 2)->FindOutputLink(0, 1), nullptr);
  EXPECT_EQ(fRack->MasterCard()->FindInputLink(0, 2), nullptr);
  EXPECT_FALSE(fRack->Disconnect(15, 15));
}

TEST_F(RackLoader, MuteAllSkipsTheFirstEntryAndSoloTogglesOneInstrument) {
  for (Integer ID : {2, 3}) ASSERT_TRUE(fRack->AddCard("KQREVERB1LIB.DLL", 0, 0, ID, false));
  TToneCellMaster* M = fRack->MasterCard();
  fRack->MuteAll(1);
  // Controller 2 is Mute and controller 3 is Solo. The master is the first entry and stays
  // unmuted, otherwise muting all would silence the rack's output as well.
  EXPECT_EQ(M->FControllers[2].Value, 0);
  EXPECT_EQ(Source(*fRack, 2)->FControllers[2].Value, 1);
  // FEnabled is derived from the mute and solo values, so it has to be brought up to date whenever
  // one of them changes on any card.
  EXPECT_FALSE(Source(*fRack, 3)->FEnabled);
  fRack->MuteAll(7);  // other modes leave the values
  EXPECT_EQ(Source(*fRack, 3)->FControllers[2].Value, 1);
  fRack->MuteAll(0);
  EXPECT_TRUE(Source(*fRack, 3)->FEnabled);

  fRack->ToggleSolo(2);
  EXPECT_EQ(Source(*fRack, 2)->FControllers[3].Value, 1);
  EXPECT_TRUE(Source(*fRack, 2)->FEnabled);
  EXPECT_FALSE(Source(*fRack, 3)->FEnabled);  // soloed out
  fRack->ToggleSolo(2);
  EXPECT_EQ(Source(*fRack, 2)->FControllers[3].Value, 0);
  EXPECT_TRUE(Source(*fRack, 3)->FEnabled);
  fRack->SoloRandomCard();
  EXPECT_TRUE(Errors().empty());
  // The pick is random, so the test adds both solo values: 1 + 0 and 0 + 1 are equally right,
  // while 0 or 2 would mean none or both were soloed.
  const int Soloed = Source(*fRack, 2)->FControllers[3].Value + Source(*fRack, 3)->FControllers[3].Value;
  EXPECT_EQ(Soloed, 1);
}

TEST_F(RackLoader, SoloRandomCardWithoutInstrumentsSaysSo) {
  // The rack holds just the master here, which is no candidate for a solo.
  fRack->SoloRandomCard();
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], kNoCardToSoloText);
}

TEST_F(RackLoader, CardLibraryFromTheSearchFolderLoadsAndIsFreedWithItsCard) {
  const Integer Before = LivingToneCells();
  const std::string Path = Install(VORNA_TEST_CARDLIB_GOOD, fCards, "MyCard.so");
  ASSERT_TRUE(fRack->AddCard(Path, 0, 0, 2, false)) << (Errors().empty() ? "" : Errors()[0]);
  TToneCellSlot* S = fRack->FindSlotByID(2);
  ASSERT_NE(S, nullptr);
  EXPECT_NE(S->Library, nullptr);
  EXPECT_EQ(S->OwnsLibrary, 1);
  EXPECT_EQ(CardOf(S->Card)->FName, "LibraryCard");
  // A card made inside the library is counted by the same counter as the built-in ones, which lets
  // the test see below that it was really freed.
  EXPECT_EQ(LivingToneCells(), Before + 1);
  // A bare name is looked for in the card folders, without regard to case.
  ASSERT_TRUE(fRack->AddCard("mycard.SO", 0, 0, 3, false));
  fRack->Connect(2, 0, 1, 0);
  // Card 2 is deleted while still linked to the master, so the deletion must also undo the link. A
  // card's code lives in its library, so the card has to be destroyed before the library is
  // unloaded.
  EXPECT_TRUE(fRack->DeleteCard(2));
  EXPECT_TRUE(fRack->DeleteCard(3));
  EXPECT_EQ(LivingToneCells(), Before);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(RackLoader, LibrariesOutsideTheCardFoldersOrWithoutACardAreRefused) {
  const fs::path Elsewhere = fHome / "elsewhere";
  struct Case {
    const char* Built;
    fs::path Dir;
    const char* File;
    std::string Expect;  // start of the message
  } Cases[] = {
      {VORNA_TEST_CARDLIB_GOOD, Elsewhere, "Good.so", "The card library \""},
      {VORNA_TEST_CARDLIB_NOENTRY, fCards, "NoEntry.so", "The card library \""},
      {VORNA_TEST_CARDLIB_NOCARD, fCards, "NoCard.so", "The card library \""},
  };
  // These endings run parallel to Cases and are picked by i, so both lists must keep the same
  // order. The full message is the common start, the resolved path and one ending.
  const char* Tails[] = {"\" lies outside the card search folders and was not loaded.",
                         "\" has no entry \"tonecellmain\" and was not loaded.",
                         "\" did not create a card and was not loaded."};
  int i = 0;
  for (const Case& C : Cases) {
    gErrors.clear();
    const std::string P = Install(C.Built, C.Dir, C.File);
    // ID 2 can be used for every case because a refusal leaves it free.
    EXPECT_FALSE(fRack->AddCard(P, 0, 0, 2, false)) << C.File;
    ASSERT_EQ(Errors().size(), 1u) << C.File;
    EXPECT_EQ(Errors()[0], C.Expect + fs::weakly_canonical(P).string() + Tails[i]) << C.File;
    ++i;
  }
  // A path that climbs out of the card folder is outside it too.
  gErrors.clear();
  // Good.so was installed in that folder by the first case, so the file exists and the refusal is
  // about its place. The path begins with the card folder's own name, so comparing prefixes
  // without resolving ".." would let it through.
  const std::string Climb = (fCards / ".." / "elsewhere" / "Good.so").string();
  EXPECT_FALSE(fRack->AddCard(Climb, 0, 0, 2, false));
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("lies outside the card search folders"), std::string::npos);
  // So is a link placed in the card folder that points elsewhere.
  gErrors.clear();
  fs::create_symlink(Elsewhere / "Good.so", fCards / "Linked.so");
  EXPECT_FALSE(fRack->AddCard((fCards / "Linked.so").string(), 0, 0, 2, false));
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("lies outside the card search folders"), std::string::npos);
  EXPECT_EQ(fRack->CardCount(), 1);
}

TEST_F(RackLoader, WithoutCardFoldersNoLibraryIsLoaded) {
  const std::string P = Install(VORNA_TEST_CARDLIB_GOOD, fCards, "Good.so");
  TLoadedCardLibrary L;
  std::string Message;
  // The loader is called directly with an empty folder list. Even a good library is then outside,
  // the handle stays null and a message is still given.
  EXPECT_EQ(LoadCardLibrary(P, {}, L, Message), TCardLibraryResult::OutsideFolders);
  EXPECT_EQ(L.Library, nullptr);
  EXPECT_FALSE(Message.empty());
}

}  // namespace
}  // namespace racktest

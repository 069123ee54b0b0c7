// A rack holding one card of every built-in card type, each with values
// away from its defaults, is saved, loaded into an empty rack and saved
// again: both files must hold the same bytes, and every card its values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "effects/effectcards.h"
#include "instruments/instrumentcards.h"
#include "physmodels/physmodelcards.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"
#include "rack/rack/synthconfig.h"

namespace {

namespace fs = std::filesystem;

std::vector<char> FileBytes(const fs::path& P)
{
  std::ifstream F(P, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(F), {});
}

std::unique_ptr<TSynth> EmptyRack()
{
  auto R = std::make_unique<TSynth>();
  R->AddHiddenSamplerCard();
  R->AddMasterCard();
  return R;
}

// A value inside the controller's range that differs from its default
// where the range allows it, and varies from one parameter to the next.
Integer ValueAwayFromDefault(const TToneCellController& C, Integer Index)
{
  if (C.Max <= C.Min) return C.Value;
  const Integer Span = C.Max - C.Min;
  Integer V = C.Min + static_cast<Integer>((static_cast<Int64>(Index) * 37 + 11) % (static_cast<Int64>(Span) + 1));
  if (V == C.Default) V = V < C.Max ? V + 1 : V - 1;
  return V;
}

class EveryCardRack : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_TRUE(RegisterInstrumentCards());
    ASSERT_TRUE(RegisterPhysModelCards());
    ASSERT_TRUE(RegisterEffectCards());
    dir_ = fs::temp_directory_path() / ("vorna_rackround_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override
  {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_F(EveryCardRack, SavesLoadsAndSavesTheSameBytesWithEveryValue)
{
  auto Rack = EmptyRack();
  std::set<std::string> Factories;
  std::vector<std::string> Made;
  Integer ID = 2;
  for (const TBuiltinCardEntry& E : BuiltinCardTable()) {
    // The hidden sampler and master come with every rack; the design card
    // needs a design window and is covered by the design tests.
    if (std::string(E.FactoryName) == kDesignCardFactory) continue;
    if (!ToneCellFactory(E.FactoryName)) continue;
    if (!Factories.insert(E.FactoryName).second) continue;
    if (Rack->HiddenSlot() && CardFileNamePart(E.LibraryName) == CardFileNamePart(Rack->HiddenSlot()->Name)) continue;
    SCOPED_TRACE(E.LibraryName);
    ASSERT_TRUE(Rack->AddCard(E.LibraryName, 10 + ID, 20 + ID, ID, false));
    TToneCellSlot* S = Rack->FindSlotByID(ID);
    ASSERT_NE(S, nullptr);
    TToneCell* C = S->Card ? *S->Card : nullptr;
    ASSERT_NE(C, nullptr);
    C->FLabel = std::string("Card ") + std::to_string(ID);
    for (Integer j = 0; j < C->FParamCount; ++j) C->FControllers[j].Value = ValueAwayFromDefault(C->FControllers[j], j);
    C->ApplyAllParameters(false);
    Made.push_back(E.LibraryName);
    ++ID;
  }
  // Every family has landed its cards.
  ASSERT_GE(Made.size(), 80u);

  const fs::path First = dir_ / "first.tcf", Second = dir_ / "second.tcf";
  ASSERT_TRUE(Rack->SaveConfigFile(First.string()));
  const TSynthConfig Was = Rack->BuildConfig();

  auto Loaded = EmptyRack();
  ASSERT_TRUE(Loaded->LoadConfigFile(First.string()));
  const TSynthConfig Now = Loaded->BuildConfig();
  ASSERT_EQ(Now.size(), Was.size());
  for (size_t i = 0; i < Was.size(); ++i) {
    SCOPED_TRACE(Was[i].LibraryName);
    EXPECT_EQ(Now[i].LibraryName, Was[i].LibraryName);
    EXPECT_EQ(Now[i].Label, Was[i].Label);
    EXPECT_EQ(Now[i].CardID, Was[i].CardID);
    EXPECT_EQ(Now[i].Top, Was[i].Top);
    EXPECT_EQ(Now[i].Left, Was[i].Left);
    EXPECT_EQ(Now[i].Values, Was[i].Values);
    ASSERT_EQ(Now[i].StringParams.size(), Was[i].StringParams.size());
    for (size_t j = 0; j < Was[i].StringParams.size(); ++j)
      EXPECT_EQ(Now[i].StringParams[j], Was[i].StringParams[j]) << j;
    const std::vector<Byte> NoState;
    EXPECT_EQ(Now[i].State ? Now[i].State->Data() : NoState, Was[i].State ? Was[i].State->Data() : NoState);
  }
  ASSERT_TRUE(Loaded->SaveConfigFile(Second.string()));
  EXPECT_EQ(FileBytes(Second), FileBytes(First));
}

}  // namespace

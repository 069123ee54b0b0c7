// Documents holding one card of every built-in card type (values away from
// their defaults, the design card with a module of every type): the rack
// configuration, each card's presets and a song project with its banks are
// saved, loaded into a fresh document and saved again, and both files must
// hold the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "designer/tcdesignhost.h"
#include "effects/effectcards.h"
#include "foundation/base/qnmessages.h"
#include "instruments/instrumentcards.h"
#include "modular/kqfactory.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"
#include "modular/math/kqmaths.h"
#include "physmodels/physmodelcards.h"
#include "rack/presets/tonecellfile.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"
#include "rack/rack/synthconfig.h"
#include "sequencer/project/projectfile.h"
#include "sequencer/song/markers.h"
#include "studio/tests/livestudio.h"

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

// Adds one card of every registered built-in type but the hidden sampler
// card, from card ID FirstID on, each with its own label and
// its values away from their defaults. Answers the library names added.
std::vector<std::string> AddEveryCard(TSynth& Rack, Integer FirstID)
{
  std::set<std::string> Factories;
  std::vector<std::string> Made;
  Integer ID = FirstID;
  for (const TBuiltinCardEntry& E : BuiltinCardTable()) {
    // The hidden sampler card comes with every rack.
    if (!ToneCellFactory(E.FactoryName)) continue;
    if (!Factories.insert(E.FactoryName).second) continue;
    if (Rack.HiddenSlot() && CardFileNamePart(E.LibraryName) == CardFileNamePart(Rack.HiddenSlot()->Name)) continue;
    if (!Rack.AddCard(E.LibraryName, 10 + ID, 20 + ID, ID, false)) {
      ADD_FAILURE() << E.LibraryName << " was not made";
      continue;
    }
    TToneCellSlot* S = Rack.FindSlotByID(ID);
    TToneCell* C = S && S->Card ? *S->Card : nullptr;
    if (!C) {
      ADD_FAILURE() << E.LibraryName << " has no card";
      continue;
    }
    C->FLabel = std::string("Card ") + std::to_string(ID);
    for (Integer j = 0; j < C->FParamCount; ++j) C->FControllers[j].Value = ValueAwayFromDefault(C->FControllers[j], j);
    C->ApplyAllParameters(false);
    Made.push_back(E.LibraryName);
    ++ID;
  }
  return Made;
}

// Gives the rack's design card a design with a module of every type this
// build makes, each fed by a constant where it has an input. Answers the
// number of modules added.
Integer FillDesignWithEveryModule(TSynth& Rack)
{
  TToneCellDesignHost* Design = nullptr;
  for (Integer i = 0; i < Rack.CardCount() && !Design; ++i)
    if (TToneCell* C = Rack.CardOfSlot(i); C && C->FIsDesign) Design = static_cast<TToneCellDesignHost*>(C);
  if (!Design) return 0;
  TKQList& L = *Design->Master().Design;
  auto* Source = static_cast<TKQConstant*>(L.AddProcessor(28, 0, 0));
  if (!Source) return 0;
  Source->Properties[0].FloatValue = 0.25f;
  Integer Count = 0;
  for (const TKQModuleType& T : KQModuleTypes()) {
    if (T.TypeId == kTypeOutputChannelSum || ModuleTypeStatus(T.TypeId) != TKQTypeStatus::Available) continue;
    TKQBAse* M = L.AddProcessor(T.TypeId, 0, 0);
    if (!M) continue;
    if (M->InputCount > 0) M->ConnectInput(0, 0, Source);
    ++Count;
  }
  Design->Master().InitialiseDesign();
  return Count;
}

class EveryCardRack : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_TRUE(RegisterInstrumentCards());
    ASSERT_TRUE(RegisterPhysModelCards());
    ASSERT_TRUE(RegisterEffectCards());
    ASSERT_TRUE(RegisterDesignCard());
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
  const std::vector<std::string> Made = AddEveryCard(*Rack, 2);
  EXPECT_GT(FillDesignWithEveryModule(*Rack), 100);
  // Every family has landed its cards, the design card among them.
  ASSERT_GE(Made.size(), 80u);
  EXPECT_NE(std::find(Made.begin(), Made.end(), std::string(kDesignCardLibrary)), Made.end());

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
  // The design card keeps its whole design in its state.
  bool SawDesign = false;
  for (const TSynthConfigParms& R : Now)
    if (CardFileNamePart(R.LibraryName) == kDesignCardLibrary) {
      SawDesign = true;
      EXPECT_GT(R.State ? R.State->Size() : 0, 4000);
    }
  EXPECT_TRUE(SawDesign);
  ASSERT_TRUE(Loaded->SaveConfigFile(Second.string()));
  EXPECT_EQ(FileBytes(Second), FileBytes(First));
}


// Presets of every card: its present values and its defaults, saved in the
// card's preset form, read back as the card window reads them and saved
// again.
TEST_F(EveryCardRack, EveryCardsPresetsLoadBackAndSaveTheSameBytes)
{
  auto Rack = EmptyRack();
  AddEveryCard(*Rack, 2);
  Integer Tried = 0;
  for (Integer i = 0; i < Rack->CardCount(); ++i) {
    TToneCell* C = Rack->CardOfSlot(i);
    if (!C || C->FParamCount <= 0) continue;
    SCOPED_TRACE(C->FLibraryName);
    std::vector<Integer> Values, Defaults;
    for (Integer j = 0; j < C->FParamCount; ++j) {
      Values.push_back(C->FControllers[j].Value);
      Defaults.push_back(C->FControllers[j].Default);
    }
    const std::string First = (dir_ / ("first" + std::to_string(i) + ".pch")).string();
    const std::string Second = (dir_ / ("second" + std::to_string(i) + ".pch")).string();
    {
      TToneCellFile F;
      F.SetFileName(First);
      F.SetCardName(C->FName);
      F.SetValuesPerPreset(C->FParamCount);
      F.AddPreset("Present values", Values);
      F.AddPreset("Defaults", Defaults);
      F.SetModified(true);
      ASSERT_TRUE(F.Save()) << F.ErrorText();
    }
    TToneCellFile G;
    G.SetFileName(First);
    G.SetValuesPerPreset(C->FParamCount);
    G.SetCardName(C->FName);
    ASSERT_TRUE(G.Load()) << G.ErrorText();
    ASSERT_EQ(G.Presets().size(), 2u);
    EXPECT_EQ(G.Presets()[0].Name, "Present values");
    EXPECT_EQ(G.Presets()[0].Values, Values);
    EXPECT_EQ(G.Presets()[1].Values, Defaults);
    G.SetFileName(Second);
    G.SetModified(true);
    ASSERT_TRUE(G.Save()) << G.ErrorText();
    EXPECT_EQ(FileBytes(Second), FileBytes(First));
    ++Tried;
  }
  EXPECT_GE(Tried, 80);
}

// A song project whose rack holds every card type, with banks, tracks,
// a tempo change and a marker, saved with its banks as files (".cmc") or
// embedded (".cmw"), opened into a second studio and saved again.
class EveryCardProject : public EveryCardRack, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override
  {
    EveryCardRack::SetUp();
    SetErrorMessageHandler([this](const std::string& T) { errors_.push_back(T); });
    SetConfirmationHandler([](const std::string&) { return false; });
    // The editing and saving times are the only fields a save may change.
    SetProjectClock([] { return 46000.25; });
  }
  void TearDown() override
  {
    SetErrorMessageHandler({});
    SetConfirmationHandler({});
    SetProjectClock(nullptr);
    EveryCardRack::TearDown();
  }
  std::string File(const std::string& Stem) const { return (dir_ / (Stem + GetParam())).string(); }
  std::string LastError() const { return errors_.empty() ? "" : errors_.back(); }
  std::vector<std::string> errors_;
  TProjectList list_;
};

TEST_P(EveryCardProject, OpensIntoAnotherStudioAndSavesTheSameBytes)
{
  livestudio::Studio A(list_);
  ASSERT_TRUE(A.Fill(400, 1, true));
  ASSERT_GE(AddEveryCard(A.Rack(), A.Rack().NextCardID()).size(), 80u);
  EXPECT_GT(FillDesignWithEveryModule(A.Rack()), 100);
  ASSERT_TRUE(A.Song().AddTempoEvent(480, 12345));
  AddMarkerRecord(960, "Chorus", A.Song().Markers());
  // A MIDI track with one event of every kind the song keeps.
  TSequencerTrack* Midi = A.Song().Tracks()->AddTrack(A.Song().Tracks()->Count() + 1);
  Integer Tick = 0;
  for (Byte Kind : {ekSeqNo, ekText, ekCopyright, ekTrackName, ekInstrName, ekLyric, ekRPN, ekNRPN, ekSMPTE,
                    ekKeySig, ekSeqSpecific, ekNoteOn, ekKeyAftertouch, ekController, ekProgramChange,
                    ekChannelAftertouch, ekPitchBend, ekSysEx, ekMeta}) {
    TEventRecord* E = NewEventRecord();
    E->Kind = Kind;
    E->Time = Tick += 7;
    E->Data1 = 60 + Kind % 7;
    E->Data2 = 1 + Kind % 100;
    E->Duration = Kind == ekNoteOn ? 20 : 0;
    E->Channel = SmallInt(1 + Kind % 16);
    E->Data = {'t', char(Kind), char(0xF7)};
    Midi->Events()->Add(E);
  }
  Midi->FChanged = 1;
  if (std::string(GetParam()) == ".cmc") ASSERT_TRUE(livestudio::GiveBanksFiles(A.Sampler(), dir_));
  ASSERT_TRUE(A.Song().SaveProject(File("first"))) << LastError();

  livestudio::Studio B(list_);
  ASSERT_TRUE(B.Project->LoadFromFile(File("first"))) << LastError();
  EXPECT_TRUE(errors_.empty()) << LastError();
  EXPECT_EQ(B.Rack().CardCount(), A.Rack().CardCount());
  EXPECT_EQ(B.TrackCards(), A.TrackCards());
  ASSERT_EQ(B.Song().Markers()->Count(), 1);
  EXPECT_EQ(B.Song().Tracks()->Count(), A.Song().Tracks()->Count());
  ASSERT_TRUE(B.Song().SaveProject(File("second"))) << LastError();
  EXPECT_EQ(FileBytes(File("second")), FileBytes(File("first")));
}

INSTANTIATE_TEST_SUITE_P(BanksAsFilesOrEmbedded, EveryCardProject, ::testing::Values(".cmc", ".cmw"),
                         [](const auto& Info) { return std::string(Info.param + 1); });

}  // namespace

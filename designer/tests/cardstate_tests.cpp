// The design card in a rack: added by its library name and by a design
// file, its state (the design body) stored with rack configurations and
// restored byte for byte, damaged state refused without a change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "designer/tests/cardfixture.h"
#include "modular/oscillators/kqramposc.h"
#include "foundation/base/qnsystem.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"

using namespace designtest;

namespace {

std::vector<Byte> FileBytes(const std::filesystem::path& P) {
  std::ifstream F(P, std::ios::binary);
  return std::vector<Byte>(std::istreambuf_iterator<char>(F), {});
}

class DesignCardRack : public ::testing::Test {
 protected:
  void SetUp() override {
    static int Serial = 0;
    Home = std::filesystem::temp_directory_path() /
           ("vorna-design-" + std::to_string(::getpid()) + "-" + std::to_string(Serial++));
    std::filesystem::remove_all(Home);
    std::filesystem::create_directories(Home);
    ::setenv("VORNA_HOME", Home.c_str(), 1);
    InitializeBaseFolders();
    RegisterDesignCard();
  }
  void TearDown() override { std::filesystem::remove_all(Home); }

  static TToneCellDesignHost* DesignCard(TSynth& Rack, Integer ID) {
    TToneCellSlot* S = Rack.FindSlotByID(ID);
    return S ? dynamic_cast<TToneCellDesignHost*>(CardOf(S->Card)) : nullptr;
  }

  // Builds the synth design on a card of the rack and gives its controls a
  // look of their own, so that the appearance blocks carry every field.
  static void BuildOn(TToneCellDesignHost& Card) {
    TSynthCard Model;
    const std::vector<Byte> Body = Model.State();
    TMemoryStream S(Body);
    ASSERT_TRUE(Card.ReadState(S));
    for (TKQBAse* M : Card.Master().Design->Modules)
      if (auto* G = dynamic_cast<TKQGuiControl*>(M)) {
        G->SetShadowDepth(77);
        G->TopFont = {"Sans", 11, 0x123456, fsBold | fsItalic};
        G->WebAddress = "www.example.org";
        G->BaseEscapement = -45;
      }
  }

  TMessageCapture Capture;
  std::filesystem::path Home;
};

TEST_F(DesignCardRack, LibraryNameMakesTheDesignCardAndADesignFileLoadsIntoIt) {
  TSynth Rack;
  ASSERT_TRUE(Rack.AddCard(kDesignCardLibrary, 10, 10, 1, true));
  TToneCellDesignHost* Empty = DesignCard(Rack, 1);
  ASSERT_NE(Empty, nullptr);
  EXPECT_EQ(Empty->FParamCount, 4);

  // A design file saved from a card, inserted as a ".TCD" in capitals.
  BuildOn(*Empty);
  const std::filesystem::path File = Home / "Lead Synth.TCD";
  ASSERT_EQ(SaveDesignFile(*Empty->Master().Design, File.string(), nullptr, kDesignFile), 1);
  ASSERT_TRUE(Rack.AddCard(File.string(), 20, 20, 2, true));
  TToneCellDesignHost* Loaded = DesignCard(Rack, 2);
  ASSERT_NE(Loaded, nullptr);
  EXPECT_EQ(Rack.FindSlotByID(2)->Name, kDesignCardLibrary);
  EXPECT_EQ(Loaded->FLabel, "Lead Synth");
  ASSERT_EQ(Loaded->FStringParams.size(), 1u);
  EXPECT_EQ(Loaded->FStringParams[0], File.string());
  ASSERT_EQ(Loaded->FParamCount, 6);
  EXPECT_EQ(Loaded->FControllers[4].Name.Str(), "Sustain");
  EXPECT_EQ(Loaded->FControllers[5].Name.Str(), "Mute");
  EXPECT_EQ(Loaded->FOutputs.size(), 1u);

  // Without the load flag the card keeps its own caption; a missing file
  // adds nothing and says nothing.
  ASSERT_TRUE(Rack.AddCard(File.string(), 30, 30, 3, false));
  EXPECT_EQ(DesignCard(Rack, 3)->FLabel, "TCDesign");
  EXPECT_FALSE(Rack.AddCard((Home / "gone.tcd").string(), 0, 0, 4, true));
  EXPECT_EQ(Rack.FindSlotByID(4), nullptr);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DesignCardRack, ConfigurationRestoresTheDesignAndSavesTheSameBytesAgain) {
  const std::filesystem::path A = Home / "a.tcf", B = Home / "b.tcf", C = Home / "c.tcf";
  std::vector<Byte> Design;
  {
    TSynth Rack;
    ASSERT_TRUE(Rack.AddCard(kDesignCardLibrary, 10, 10, 1, true));
    TToneCellDesignHost* Card = DesignCard(Rack, 1);
    BuildOn(*Card);
    // A control value away from its default, set through the parameter.
    Card->FControllers[4].Value = 30;
    Card->ParameterChanged(4);
    TMemoryStream S;
    ASSERT_TRUE(Card->WriteState(S));
    Design = S.Data();
    ASSERT_TRUE(Rack.SaveConfigFile(A.string()));
  }
  TSynth Again;
  ASSERT_TRUE(Again.LoadConfigFile(A.string()));
  EXPECT_TRUE(Messages().empty()) << Messages().front();
  TToneCellDesignHost* Card = DesignCard(Again, 1);
  ASSERT_NE(Card, nullptr);
  ASSERT_EQ(Card->FParamCount, 6);
  EXPECT_EQ(Card->FControllers[4].Value, 30);
  auto* Fader = dynamic_cast<TKQFader*>(Card->FParameterControls[4]);
  ASSERT_NE(Fader, nullptr);
  EXPECT_NEAR(Fader->GetControlValue(), 0.3, 1e-6);
  EXPECT_EQ(Fader->ShadowDepth, 77);
  EXPECT_EQ(Fader->TopFont.Name, "Sans");
  EXPECT_EQ(Fader->TopFont.Style, fsBold | fsItalic);
  EXPECT_EQ(Fader->WebAddress, "www.example.org");
  EXPECT_EQ(Fader->BaseEscapement, -45);
  TMemoryStream S;
  ASSERT_TRUE(Card->WriteState(S));
  EXPECT_EQ(S.Data(), Design);
  // The loaded rack adds its master card; from then on every save of it is
  // the same bytes.
  ASSERT_TRUE(Again.SaveConfigFile(B.string()));
  TSynth Third;
  ASSERT_TRUE(Third.LoadConfigFile(B.string()));
  ASSERT_TRUE(Third.SaveConfigFile(C.string()));
  EXPECT_EQ(FileBytes(B), FileBytes(C));
}

TEST_F(DesignCardRack, StoredParameterValuesDoNotOverrideTheDesignsControls) {
  TSynth Rack;
  ASSERT_TRUE(Rack.AddCard(kDesignCardLibrary, 10, 10, 1, true));
  TToneCellDesignHost* Card = DesignCard(Rack, 1);
  BuildOn(*Card);
  TSynthConfig Config = Rack.BuildConfig();
  ASSERT_FALSE(Config.empty());
  for (TSynthConfigParms& R : Config)
    if (R.LibraryName == kDesignCardLibrary) {
      ASSERT_EQ(R.Values.size(), 6u);
      R.Values[0] = 100;  // volume: restored
      R.Values[4] = 5;    // the fader's parameter: the design's value wins
    }
  TSynth Again;
  ASSERT_TRUE(Again.ApplyConfig(Config));
  TToneCellDesignHost* Restored = DesignCard(Again, 1);
  ASSERT_NE(Restored, nullptr);
  EXPECT_EQ(Restored->FControllers[0].Value, 100);
  EXPECT_EQ(Restored->FControllers[4].Value, 100);
  EXPECT_NEAR(Restored->FParameterControls[4]->GetControlValue(), 1.0, 1e-6);
}

TEST(DesignCardState, DamagedStateIsRefusedWithAMessageAndTheDesignStays) {
  TSynthCard C;
  const std::vector<Byte> Good = C.State();
  ASSERT_GT(Good.size(), 100u);
  const Integer Modules = C.L().Count();
  // Cut short at several places, and garbage: each refused, nothing lost.
  for (size_t Cut : {size_t(3), Good.size() / 3, Good.size() / 2, Good.size() - 1}) {
    Messages().clear();
    C.Restore(std::vector<Byte>(Good.begin(), Good.begin() + static_cast<std::ptrdiff_t>(Cut)));
    ASSERT_EQ(Messages().size(), 1u) << Cut;
    EXPECT_NE(Messages()[0].find("cannot be read"), std::string::npos);
    EXPECT_EQ(C.L().Count(), Modules) << Cut;
    EXPECT_EQ(C.Card->FParamCount, 6) << Cut;
  }
  // An empty state (a card stored before it had one) changes nothing either.
  Messages().clear();
  C.Restore({});
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(C.L().Count(), Modules);
  // Read back whole, the state writes the same bytes.
  C.Restore(Good);
  EXPECT_EQ(C.State(), Good);
  C.Note(true);
  EXPECT_GT(Peak(C.Render(30)), 0.1f);
}

// A stored ramp oscillator whose record keeps fewer inputs than its
// controls: its inputs follow its ramp count, as a new one's do.
TEST(DesignCardState, ARampOscillatorTakesTheInputsOfItsRampCount) {
  TCard C;
  C.Restore(FileBytes(VORNA_TEST_DATA "/fuzz/cardstate/ramp-fewer-inputs-than-controls.bin"));
  bool Found = false;
  for (TKQBAse* M : C.L().Modules) {
    auto* R = dynamic_cast<TKQRampOsc*>(M);
    if (!R) continue;
    Found = true;
    EXPECT_EQ(R->InputCount, 5 + 3 * R->Ramps());
  }
  EXPECT_TRUE(Found);
  const std::vector<Byte> Saved = C.State();
  TCard Again;
  Again.Restore(Saved);
  EXPECT_EQ(Again.State(), Saved);
  C.Note(true);
  C.Render(5);
}

TEST(DesignCardState, RestoredStateBringsItsPortsAndTheRestoredCardPlays) {
  TSynthCard Model;
  const std::vector<Byte> Body = Model.State();
  TCard C;
  C.Restore(Body);
  EXPECT_EQ(C.Card->FOutputs.size(), 1u);
  EXPECT_TRUE(C.Card->FInputs.empty());
  EXPECT_EQ(C.Card->FParamCount, 6);
  EXPECT_EQ(C.State(), Body);
  C.Note(true);
  EXPECT_GT(Peak(C.Render(30)), 0.1f);
}

}  // namespace

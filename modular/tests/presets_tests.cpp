// Presets, control orders, MIDI numbers and panels of a design's controls:
// faders, switches and multi-switches.
#include <gtest/gtest.h>

#include "modular/custom/kqcustom.h"
#include "modular/kqcontrols.h"
#include "modular/kqmodulehelp.h"
#include "modular/kqpanels.h"
#include "modular/kqfactory.h"
#include "modular/panel/kqguicontrol.h"
#include "modular/tests/designfixture.h"

namespace {

// The real panel controls, made by the factory and placed as a design file
// would place them.
TKQGuiControl* Control(TKQList& L, Integer Type, bool InPresets, Integer Order) {
  std::string Error;
  auto* M = dynamic_cast<TKQGuiControl*>(CreateModuleOfType(Type, &Error));
  EXPECT_NE(M, nullptr) << Error;
  FindProperty(*M, "In Presets")->BoolValue = InPresets ? 1 : 0;
  SetControlOrder(*M, Order);
  // All controls start with MIDI number 0, so different numbers seen later come from the call
  // under test.
  SetMidiNumber(*M, 0);
  M->List = &L;
  M->Master = L.Master;
  M->SetSampleRate(44100, 1);
  // The id comes from the level the control is placed in. Preset entries refer to their control by
  // this id, not by a pointer or a list position.
  M->SetModuleId(L.NewModuleId());
  L.Modules.push_back(M);
  M->SetVoiceCount(1);
  return M;
}

TCustomSignalProcessor* Custom(TKQList& L) {
  return static_cast<TCustomSignalProcessor*>(L.AddProcessor(kTypeCustomProcessor, 0, 0));
}

// Keeps the sequence of the array, so comparing the result also checks how the controls were
// sorted.
std::vector<Integer> Orders(const tKQArray& Controls) {
  std::vector<Integer> O;
  for (TKQBAse* M : Controls) O.push_back(ControlOrder(*M));
  return O;
}

// ---- Presets ------------------------------------------------------------------------------

TEST(DesignPresets, StoreApplyAndDeleteChangeExactlyThePresetControls) {
  TDesign D;
  TKQList& L = D.L();
  auto* Fader = Control(L, kTypeFader, true, 0);
  auto* Switch = Control(L, kTypeSwitch, true, 1);
  auto* Outside = Control(L, kTypeFader, false, 2);
  TCustomSignalProcessor* C = Custom(L);
  // This control sits one level deeper, yet the preset stored at the root must include it.
  auto* Inner = Control(*C->InnerList, kTypeMultiSwitch, true, 3);
  SetControlValue(*Fader, 0.25);
  SetControlValue(*Switch, 1);  // of its two positions
  SetControlValue(*Outside, 0.5);
  SetControlValue(*Inner, 1);
  // The name is stored as given, spaces included, but lookups ignore case and outer spaces: "soft
  // pad", "SOFT PAD" and " soft pad" below all find this preset.
  ASSERT_TRUE(L.StorePreset("  Soft Pad "));
  ASSERT_EQ(L.Header.Presets.size(), 1u);
  // The entries follow the control orders 0, 1 and 3; order 2 belongs to the control outside the
  // presets. E refers into Presets, so it is read only before another preset is stored.
  const auto& E = L.Header.Presets[0].Entries;
  ASSERT_EQ(E.size(), 3u);
  EXPECT_EQ(E[0], (std::pair<Integer, Double>{Fader->ModuleId, 0.25}));
  EXPECT_EQ(E[1], (std::pair<Integer, Double>{Switch->ModuleId, 1}));
  EXPECT_EQ(E[2], (std::pair<Integer, Double>{Inner->ModuleId, 1}));

  // All four values are moved away from the stored ones, so a value that returns can only come
  // from the preset.
  SetControlValue(*Fader, 0.9);
  SetControlValue(*Switch, 0);
  SetControlValue(*Outside, 0.1);
  SetControlValue(*Inner, 4);
  ASSERT_TRUE(L.ApplyPreset("soft pad"));
  EXPECT_EQ(ControlValue(*Fader), 0.25);
  EXPECT_EQ(ControlValue(*Switch), 1);
  EXPECT_EQ(ControlValue(*Inner), 1);
  EXPECT_EQ(ControlValue(*Outside), 0.1);  // not in presets: untouched
  // The applied values reach the design through the controls' outputs.
  EXPECT_EQ(Fader->Outputs[0]->Value, 0.25f);

  // Stored again under the same name: new values, same place.
  ASSERT_TRUE(L.StorePreset("Other"));
  SetControlValue(*Fader, 0.75);
  ASSERT_TRUE(L.StorePreset("SOFT PAD"));
  ASSERT_EQ(L.Header.Presets.size(), 2u);
  EXPECT_EQ(L.Header.Presets[0].Name, "  Soft Pad ");
  EXPECT_EQ(L.Header.Presets[0].Entries[0].second, 0.75);

  struct TCase {
    const char* Name;
    bool Stored, Applied, Deleted;
  } Cases[] = {{"", false, false, false}, {"   ", false, false, false}, {"Missing", true, false, false}};
  // Blank names match nothing, and "Missing" is a usable name that has not been stored yet.
  // Applying and deleting must fail for all three and leave the number of presets as it was.
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.Name);
    const size_t Before = L.Header.Presets.size();
    EXPECT_EQ(L.ApplyPreset(K.Name), K.Applied);
    EXPECT_EQ(L.DeletePreset(K.Name), K.Deleted);
    EXPECT_EQ(L.Header.Presets.size(), Before);
  }
  EXPECT_TRUE(L.StorePreset("Missing"));
  // Deleting the first of three presets moves the others up without changing their order.
  EXPECT_TRUE(L.DeletePreset(" soft pad"));
  ASSERT_EQ(L.Header.Presets.size(), 2u);
  EXPECT_EQ(L.Header.Presets[0].Name, "Other");
  EXPECT_EQ(L.Header.Presets[1].Name, "Missing");
}

TEST(DesignPresets, EntriesOfDeletedModulesAreSkipped) {
  TDesign D;
  TKQList& L = D.L();
  auto* A = Control(L, kTypeFader, true, 0);
  auto* B = Control(L, kTypeFader, true, 1);
  SetControlValue(*A, 0.3);
  SetControlValue(*B, 0.4);
  ASSERT_TRUE(L.StorePreset("P"));
  // B is changed after storing, so the 0.4 expected below proves that the preset was applied.
  SetControlValue(*B, 0);
  // The preset keeps an entry with A's id. Applying it must pass over that entry, still set B and
  // still report success.
  L.DeleteProcessor(A->ModuleId, true);
  ASSERT_TRUE(L.ApplyPreset("P"));
  EXPECT_EQ(ControlValue(*B), 0.4);
}

TEST(DesignPresets, InnerControlsCountOnlyWhenTheirLevelShowsThem) {
  // A processor whose inner level holds only a deeper processor shows that
  // one's controls only while the deeper one's "InParent" is set.
  TDesign D;
  TKQList& L = D.L();
  Control(L, kTypeFader, true, 0);
  TCustomSignalProcessor* C = Custom(L);
  TCustomSignalProcessor* Deep = Custom(*C->InnerList);
  Control(*Deep->InnerList, kTypeFader, true, 1);
  tKQArray All;
  L.CollectPresetControls(All);
  // One fader of the root and one from two levels down, which reaches the root through both
  // processors.
  EXPECT_EQ(All.size(), 2u);
  EXPECT_TRUE(C->HasPanelControls());
  // The property is addressed by position, so this test depends on the order in which the
  // processor creates its properties.
  Deep->Properties[1].BoolValue = 0;  // "InParent"
  // All still holds the two controls from before. The expected size of 1 shows that collecting
  // replaces the contents rather than adding to them.
  L.CollectPresetControls(All);
  EXPECT_EQ(All.size(), 1u);
  EXPECT_FALSE(C->HasPanelControls());
  // The flag only hides Deep's controls from the level above; Deep itself still has them.
  EXPECT_TRUE(Deep->HasPanelControls());
}

// ---- Control orders -------------------------------------------------------------------------

TEST(DesignControlOrders, AssignKeepsOrdersUniqueAndInRange) {
  // On a clash the given module keeps its order, and the others between it and the free order move
  // one step towards the gap. With others {0, 1, 3} and a given 1, the free order is 2, so the
  // other 1 becomes 2 and 3 stays. A given order outside 0 to the number of others is replaced by
  // the free one: 9 becomes 3 among {0, 1, 2}.
  struct TCase {
    const char* Name;
    std::vector<Integer> Others;  // orders of the other preset controls
    Integer Given;                // the module's order before
    Integer Kept;                 // its order after
    std::vector<Integer> After;   // the others after, in their order
  } Cases[] = {
      {"free and in range", {0, 1, 3}, 2, 2, {0, 1, 3}},
      {"clash, free order above", {0, 1, 3}, 1, 1, {0, 2, 3}},
      {"clash, free order below", {0, 2, 3}, 3, 3, {0, 1, 2}},
      {"clash at the bottom", {0, 1, 2}, 0, 0, {1, 2, 3}},
      {"clash, several move", {0, 1, 2, 4}, 0, 0, {1, 2, 3, 4}},
      {"out of range", {0, 1, 2}, 9, 3, {0, 1, 2}},
      {"negative", {1, 2, 3}, -1, 0, {1, 2, 3}},
  };
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.Name);
    // A new design for every case, so orders moved in one case cannot clash in the next.
    TDesign D;
    std::vector<TKQGuiControl*> Others;
    for (Integer O : K.Others) Others.push_back(Control(D.L(), kTypeFader, true, O));
    auto* M = Control(D.L(), kTypeSwitch, true, K.Given);
    // It shares order 0 with other controls in most cases. If it were counted, it would cause
    // clashes and widen the range by one.
    Control(D.L(), kTypeFader, false, 0);  // not a preset control: not counted
    D.Master.AssignControlOrder(M);
    EXPECT_EQ(ControlOrder(*M), K.Kept);
    std::vector<Integer> After;
    for (auto* O : Others) After.push_back(ControlOrder(*O));
    EXPECT_EQ(After, K.After);
  }
}

TEST(DesignControlOrders, ParametersFollowTheOrderAndMidiNumbersCanBeTakenFromIt) {
  TDesign D;
  TKQList& L = D.L();
  // The orders run against the sequence of creation and across two levels, so a result in list
  // order would fail.
  auto* A = Control(L, kTypeFader, true, 2);
  auto* B = Control(L, kTypeSwitch, true, 0);
  TCustomSignalProcessor* C = Custom(L);
  auto* Inner = Control(*C->InnerList, kTypeFader, true, 1);
  auto* Plain = Control(L, kTypeFader, false, 7);
  tKQArray All;
  L.CollectPresetControls(All);
  EXPECT_EQ(All, (tKQArray{B, Inner, A}));
  // Orders 0, 1 and 2 are taken. Plain has 7 but is outside the presets, so it plays no part here.
  EXPECT_EQ(L.FirstFreeControlOrder(), 3);
  EXPECT_FALSE(L.IsControlOrderFree(1));
  // A is not reported as clashing with itself.
  EXPECT_EQ(L.FindControlOrderClash(A), nullptr);
  L.MidiNumbersFromControlOrder();
  EXPECT_EQ(MidiNumber(*A), 2);
  EXPECT_EQ(MidiNumber(*B), 0);
  EXPECT_EQ(MidiNumber(*Inner), 1);
  EXPECT_EQ(MidiNumber(*Plain), 7);  // every panel control takes part
  EXPECT_FALSE(L.IsMidiNumberFree(7));
  EXPECT_TRUE(L.IsMidiNumberFree(8));
  // The numbers in use are 0, 1, 2 and 7, and the search returns the first gap, not the number
  // after the highest.
  EXPECT_EQ(L.FirstFreeMidiNumber(), 3);
}

TEST(DesignControlOrders, RenumberPutsALevelAfterTheRestAndOldDesignsAreNumberedInListOrder) {
  TDesign D;
  TKQList& L = D.L();
  Control(L, kTypeFader, true, 0);
  Control(L, kTypeFader, true, 1);
  TCustomSignalProcessor* C = Custom(L);
  auto* X = Control(*C->InnerList, kTypeFader, true, 1);
  auto* Y = Control(*C->InnerList, kTypeFader, true, 0);
  // The root's controls hold 0 and 1, so this level starts at 2. Its own sequence is kept: Y with
  // 0 comes before X with 1, although X was added first.
  C->InnerList->RenumberControlOrders();
  EXPECT_EQ(ControlOrder(*Y), 2);
  EXPECT_EQ(ControlOrder(*X), 3);
  tKQArray All;
  L.CollectPresetControls(All);
  EXPECT_EQ(Orders(All), (std::vector<Integer>{0, 1, 2, 3}));

  for (const char* V : {"1.04", "1.06"}) {
    // Set again in each round, so the second version cannot pass on the result of the first. The
    // upgrade ignores the present orders and numbers by list position, which puts X before Y.
    SetControlOrder(*X, 9);
    D.Master.UpgradeOldDesign(V);
    EXPECT_EQ(ControlOrder(*X), 2) << V;
    EXPECT_EQ(ControlOrder(*Y), 3) << V;
  }
  SetControlOrder(*X, 9);
  // From this version on the stored orders are kept, even one that leaves a gap such as 9.
  D.Master.UpgradeOldDesign("1.07");
  EXPECT_EQ(ControlOrder(*X), 9);
}

// ---- Panels ----------------------------------------------------------------------------------

struct TRecordingPanel : TKQPanelSink {
  // Parent and child panels write to the same string, which therefore shows the sequence of calls
  // across levels. The string belongs to the test and must outlive the panels.
  std::string* Log;
  // Each panel owns its children. They are held by pointer, so the address returned by
  // AddChildPanel stays valid when the vector grows.
  std::vector<std::unique_ptr<TRecordingPanel>> Children;
  explicit TRecordingPanel(std::string* L) : Log(L) {}
  void SetPanelSize(Integer W, Integer H) override {
    *Log += "size " + std::to_string(W) + "x" + std::to_string(H) + ";";
  }
  TKQPanelSink* AddChildPanel(TKQList& Level) override {
    *Log += "child at " + std::to_string(Level.PanelLeft) + "," + std::to_string(Level.PanelTop) + ";";
    Children.push_back(std::make_unique<TRecordingPanel>(Log));
    return Children.back().get();
  }
  // PanelX serves as the mark by which the log tells one control from another.
  void AddPanelControl(TKQBAse& M) override { *Log += "control " + std::to_string(M.PanelX) + ";"; }
};

TEST(DesignPanels, InnerLevelsGetChildPanelsOnlyWithControlsShownInTheirParent) {
  TDesign D;
  TKQList& L = D.L();
  L.PanelWidth = 300;
  L.PanelHeight = 120;
  Control(L, kTypeFader, true, 0)->PanelX = 5;
  TCustomSignalProcessor* Shown = Custom(L);
  Shown->InnerList->PanelLeft = 40;
  Control(*Shown->InnerList, kTypeFader, true, 1)->PanelX = 6;
  TCustomSignalProcessor* Hidden = Custom(L);
  Control(*Hidden->InnerList, kTypeFader, true, 2)->PanelX = 7;
  // Switches off "InParent", so control 7 must not appear in the log and its level must get no
  // panel.
  Hidden->Properties[1].BoolValue = 0;
  Custom(L);  // no controls: builds nothing
  std::string Log;
  TRecordingPanel Root(&Log);
  L.BuildPanel(Root, true);
  // The root reports its size and its own control before the child panel is opened at the inner
  // level's position. The size appears once, so none is set on the child.
  EXPECT_EQ(Log, "size 300x120;control 5;child at 40,0;control 6;");
  EXPECT_EQ(L.Panels.size(), 1u);
  EXPECT_EQ(Shown->InnerList->Panels.size(), 1u);
  EXPECT_TRUE(Hidden->InnerList->Panels.empty());
  // Root is declared after D and so is destroyed first; taking it out here leaves the level
  // without a pointer to a dead panel.
  L.RemovePanel(&Root);
  EXPECT_TRUE(L.Panels.empty());
}

TEST(DesignPanels, InnerLevelsInheritTheGroupsTheyTakeFromTheirParent) {
  TDesign D;
  TKQList& L = D.L();
  TKQPanelAppearance& P = L.Header.Appearance;
  // Set on purpose although the root has no parent: RefreshPanels must clear these flags.
  P.ParentText = P.ParentSurface = P.Transparent = 1;
  P.Font.Name = "Arial";
  P.SurfaceColor = 0x123456;
  P.BorderWidth = 3;
  P.BevelWidth = 2;
  P.WebAddress = "http://example.org/pad";
  TCustomSignalProcessor* C = Custom(L);
  TKQList& I = *C->InnerList;
  TKQPanelAppearance& A = I.Header.Appearance;
  // Text, surface, border and bevel each have their own flag. This level takes text and border
  // from the root and keeps its own surface and bevel.
  A.ParentText = 1;
  A.ParentSurface = 0;
  A.SurfaceColor = 0x654321;
  A.ParentBorder = 1;
  A.ParentBevel = 0;
  A.BevelWidth = 9;
  // Copies the inherited groups into the inner appearance, so the fields of A can be read directly
  // afterwards.
  L.RefreshPanels();
  // The root takes nothing from anywhere.
  EXPECT_EQ(P.ParentText + P.ParentSurface + P.ParentBorder + P.ParentBevel + P.Transparent, 0);
  EXPECT_EQ(A.Font.Name, "Arial");
  EXPECT_EQ(A.SurfaceColor, 0x654321);
  EXPECT_EQ(A.BorderWidth, 3);
  EXPECT_EQ(A.BevelWidth, 9);
  EXPECT_EQ(&I.GetEffectivePicture(), &A);
  // The picture goes with the surface group. No refresh follows, so the flag is looked up at the
  // time of the call.
  A.ParentSurface = 1;
  EXPECT_EQ(&I.GetEffectivePicture(), &P);
  EXPECT_EQ(I.GetEffectiveWebAddress(), "http://example.org/pad");
  I.PanelLeft = 13;
  I.PanelWidth = 16;
  // Position 13 goes up to 16 although 12 is nearer, so snapping rounds up; a width already on the
  // grid stays at 16.
  I.SnapPanelToGrid(4);
  EXPECT_EQ(I.PanelLeft, 16);
  EXPECT_EQ(I.PanelWidth, 16);
}

}  // namespace

// The panel modules: the stored appearance block, the value protocol and
// the writers of the control base, faders and their repairs, switches and
// their routing, the VU meter, and the conversion of older designs.
#include <gtest/gtest.h>

#include "dsp/utility/utilityblocks.h"
#include "foundation/base/qnmessages.h"
#include "modular/kqcontrols.h"
#include "modular/kqdesignfile.h"
#include "modular/panel/kqpanelmodules.h"
#include "modular/panel/kqswitches.h"
#include "modular/tests/designfixture.h"

namespace {

// Counts the panel moves the card is told of.
struct TMoveHost : TTestHost {
  // Modules are kept in the order of the calls, repeats included, so a test can tell one notice
  // from two.
  std::vector<TKQBAse*> Moved;
  void PanelControlMoved(TKQBAse* M) override { Moved.push_back(M); }
};
struct TPanelDesign : TDesign {
  TMoveHost Moves;
  // Modules made from now on report to this host.
  TPanelDesign() { Master.HostCard = &Moves; }
  // Moves is a member and is destroyed before the base class with its master. Without this line
  // the master would hold a pointer to a dead host while the base tears the design down.
  ~TPanelDesign() { Master.HostCard = &Host; }
  TMoveHost& H() { return Moves; }
};

// ---- Appearance block -----------------------------------------------------------------

TEST(PanelAppearance, DefaultBlockIsTheStoredLayout) {
  TKQFader F;
  TMemoryStream S;
  // The fader belongs to no design, so these bytes are its defaults alone.
  ASSERT_TRUE(F.WriteExtraData(S));
  // Every field in its stored width, little-endian, written by hand.
  const std::vector<Byte> Font = {14, 0, 13, 'M', 'S', ' ', 'S', 'a', 'n', 's', ' ', 'S', 'e', 'r',
                                  'i', 'f', 8, 0, 0, 0, 0, 0, 0};
  // Compared byte for byte, so a changed default fails here just as a changed width or order does.
  // Each such change would affect how stored designs are read.
  std::vector<Byte> Want = {
      32, 0, 0, 0, 32, 0, 0, 0,              // height, width
      0x80, 0x80, 0x80, 0, 0,                // base brush grey, solid
      0xC0, 0xC0, 0xC0, 0, 0,                // top brush silver, solid
      23, 0, 0xFF, 0xFF, 0xFF, 0,            // base gradient kqfdLNW, white
      24, 0, 0xFF, 0xFF, 0xFF, 0,            // top gradient kqfdUpDown, white
      1, 0, 1, 0, 50, 0, 0, 0, 0, 0, 15, 0,  // shadow x, y, depth, offsets, thumb scale
      0, 0, 0, 0,                            // shapes
  };
  // The same font is stored twice, once for the base and once for the top.
  Want.insert(Want.end(), Font.begin(), Font.end());
  Want.insert(Want.end(), Font.begin(), Font.end());
  const std::vector<Byte> Tail = {
      1, 1, 1, 1,                    // parent fonts, transparent texts
      0xFF, 0, 0, 0, 0, 0,           // base hot colour red, style
      0xFF, 0, 0, 0, 0, 0,           // top hot colour, style
      0, 0, 0, 0,                    // escapements
      0, 0, 0, 0,                    // label and text styles
      1, 0, 1, 0,                    // text shifts
      0x14, 0, 0, 0x80, 0x10, 0, 0, 0x80,  // base raised, recessed (system colours)
      0x14, 0, 0, 0x80, 0x10, 0, 0, 0x80,  // top raised, recessed
      1, 0, 0,                       // web address, empty
  };
  Want.insert(Want.end(), Tail.begin(), Tail.end());
  EXPECT_EQ(S.Data(), Want);
}

// A new design's panel is grey, framed and bevelled; a stored design keeps
// even the black, flat panel it stores.
TEST(PanelAppearance, NewDesignIsGreyAndBevelledAStoredOneKeepsItsOwn) {
  TDesign D;
  const TKQPanelAppearance& A = D.L().Header.Appearance;
  EXPECT_EQ(A.SurfaceColor, 0xC0C0C0);
  EXPECT_EQ(A.GradientColor, 0xFFFFFF);
  EXPECT_EQ(A.GradientStyle, 23);
  EXPECT_EQ(A.BorderStyle, 1);
  EXPECT_EQ(A.BorderWidth, 1);
  EXPECT_EQ(A.BevelInner, 1);
  EXPECT_EQ(A.BevelOuter, 2);
  EXPECT_EQ(A.BevelWidth, 1);
  EXPECT_EQ(A.TextColorRaised, TKQPanelAppearance::kButtonHighlight);

  // This is the same object as A above; the checks on the new design had to come before it is
  // altered.
  TKQPanelAppearance& Flat = D.L().Header.Appearance;
  Flat.SurfaceColor = 0;
  Flat.BorderStyle = Flat.BorderWidth = 0;
  Flat.BevelInner = Flat.BevelOuter = Flat.BevelWidth = 0;
  Flat.GradientStyle = 0;
  TMemoryStream S;
  // The file header goes in front of the design, as the loader expects the bytes of a complete
  // file.
  ASSERT_TRUE(WriteDesignFileHeader(S) && WriteDesign(S, D.L()));
  TDesign R;
  std::string Error;
  ASSERT_EQ(LoadDesignBytes(R.Master, nullptr, S.Data(), kDesignFile, nullptr, &Error), 1) << Error;
  // The new design R began with the grey, bevelled defaults, so these zeros can only come from the
  // file.
  const TKQPanelAppearance& B = R.L().Header.Appearance;
  EXPECT_EQ(B.SurfaceColor, 0);
  EXPECT_EQ(B.BorderStyle + B.BorderWidth + B.BevelInner + B.BevelOuter + B.BevelWidth, 0);
  EXPECT_EQ(B.GradientStyle, 0);
}

TEST(PanelAppearance, EveryFieldSurvivesADesignFileAndAnOldFileReadsNoBlock) {
  TDesign D;
  auto* F = static_cast<TKQFader*>(D.Add(kTypeFader));
  auto* Label = static_cast<TKQLabel*>(D.Add(50));
  // The values differ from the defaults in the stored layout above, so a field that is not saved
  // comes back as its default and fails the comparison.
  TKQControlAppearance Look;
  Look.TopHotColor = 0x010203;
  Look.BaseHotColor = 0x040506;
  Look.BaseHotStyle = 2;
  Look.TopHotStyle = 4;
  Look.BaseEscapement = 90;
  Look.TopEscapement = -30;
  Look.BaseLabelStyle = 1;
  Look.TopLabelStyle = 2;
  Look.TopTextStyle = 5;
  Look.BaseTextStyle = 3;
  Look.TopTextShift = -2;
  Look.BaseTextShift = 3;
  Look.TopTextRaised = 0x111111;
  Look.BaseTextRecessed = 0x222222;
  Look.TopTextRecessed = 0x333333;
  Look.BaseTextRaised = 0x444444;
  Look.WebAddress = "mailto:someone@example.org";
  Look.TopBrush = {0x556677, bsCross};
  Look.BaseBrush = {0x8899AA, bsClear};
  Look.BaseGradientColor = 0x123;
  Look.BaseGradientStyle = 3;
  Look.TopGradientColor = 0x456;
  Look.TopGradientStyle = 7;
  Look.ShadowY = -4;
  Look.ShadowX = -5;
  Look.ShadowDepth = 99;
  Look.BaseOffset = 7;
  Look.ControlHeight = 300;
  Look.ControlWidth = 17;
  Look.TopOffset = -3;
  Look.ThumbScale = 40;
  Look.TopShape = 5;
  Look.BaseShape = 6;
  Look.BaseParentFont = 0;
  Look.TopParentFont = 0;
  Look.BaseFont = {"DejaVu Sans", 12, 0x0000FF, fsUnderline};
  // The negative size checks that the sign survives its stored width.
  Look.TopFont = {"Serif", -9, 0x00FF00, fsBold | fsStrikeOut};
  Look.TopTextTransparent = 0;
  Look.BaseTextTransparent = 0;
  for (TKQGuiControl* G : {static_cast<TKQGuiControl*>(F), static_cast<TKQGuiControl*>(Label)}) {
    // The place is taken from the control itself, so that overwriting the appearance does not move
    // it.
    Look.PanelLeft = G->PanelX;
    Look.PanelTop = G->PanelY;
    // Only the appearance base is assigned; the module's ports, properties and links are left
    // alone.
    static_cast<TKQControlAppearance&>(*G) = Look;
  }
  TMemoryStream S;
  ASSERT_TRUE(WriteDesignFileHeader(S) && WriteDesign(S, D.L()));
  TDesign R;
  std::string Error;
  ASSERT_EQ(LoadDesignBytes(R.Master, nullptr, S.Data(), kDesignFile, nullptr, &Error), 1) << Error;
  Integer Checked = 0;
  for (TKQBAse* M : R.L().Modules)
    if (auto* G = dynamic_cast<TKQGuiControl*>(M)) {
      // The expected place is filled in for each loaded control, after which one comparison covers
      // all the fields.
      Look.PanelLeft = G->PanelX;
      Look.PanelTop = G->PanelY;
      EXPECT_TRUE(static_cast<TKQControlAppearance&>(*G) == Look) << G->Name;
      ++Checked;
    }
  // Without this count the loop would also pass if the loader had dropped both controls.
  EXPECT_EQ(Checked, 2);

  // Files up to 1.44 hold no block; a 1.45 label reads one, a fader does not.
  TMemoryStream Empty;
  TKQLabel Old;
  // An empty stream is accepted at this version, because nothing may be read from it.
  EXPECT_TRUE(Old.ReadExtraData(Empty, "1.44"));
  EXPECT_EQ(Old.ControlHeight, 32);
  TMemoryStream Block;
  ASSERT_TRUE(WriteAppearanceBlock(Block, Look));
  Block.SetPosition(0);
  EXPECT_TRUE(Old.ReadExtraData(Block, "1.45"));
  EXPECT_EQ(Old.ControlHeight, 300);
  // The block must be used up exactly, as other data may follow it in a file.
  EXPECT_EQ(Block.Remaining(), 0);
  TKQFader OldFader;
  Block.SetPosition(0);
  EXPECT_TRUE(OldFader.ReadExtraData(Block, "1.45"));
  // The fader succeeds without moving the position: at 1.45 it has no block to read, although the
  // stream offers one.
  EXPECT_EQ(Block.Position(), 0);
  // A block cut short is damaged and changes nothing.
  TMemoryStream Short(std::vector<Byte>(Block.Data().begin(), Block.Data().begin() + 40));
  TKQLabel Cut;
  EXPECT_FALSE(Cut.ReadExtraData(Short, "1.51"));
  EXPECT_EQ(Cut.ControlHeight, 32);
}

TEST(PanelAppearance, WritersKeepTheirRangesSnapToTheGridAndPasteKeepsSizeAndPlace) {
  TKQFader F;
  F.SetShadowDepth(0);
  // The depth is held between 1 and 100, so 0 becomes 1 and 250 becomes 100.
  EXPECT_EQ(F.ShadowDepth, 1);
  F.SetShadowDepth(250);
  EXPECT_EQ(F.ShadowDepth, 100);
  F.SetThumbScale(-3);
  EXPECT_EQ(F.ThumbScale, 1);

  F.SetPanelLeft(13);
  F.SetPanelTop(16);
  F.SetControlHeight(30);
  F.SetControlWidth(33);
  // Sizes go up to the next multiple of 8: 33 becomes 40 although 32 is nearer. Values already on
  // the grid, such as 16, stay.
  F.SnapToGrid(8);
  EXPECT_EQ(F.PanelLeft, 16);
  EXPECT_EQ(F.PanelTop, 16);
  EXPECT_EQ(F.ControlHeight, 32);
  EXPECT_EQ(F.ControlWidth, 40);
  // The control keeps its place twice, and snapping has to move both copies.
  EXPECT_EQ(F.PanelX, 16);

  std::vector<std::string> Shown;
  // The handler holds a reference to the local list, so it must be removed before the test ends.
  SetErrorMessageHandler([&](const std::string& T) { Shown.push_back(T); });
  // The copied appearance is shared by all controls and outlives them, so the test empties it
  // first and again at its end.
  ClearAppearanceClipboard();
  TKQLabel Target;
  Target.WebAddress = "www.kept.org";
  EXPECT_FALSE(Target.PasteAppearance());
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0], "No appearance data copied yet . You must copy the data first .");
  F.TopBrush = {0xABCDEF, bsSolid};
  F.TopFont.Name = "Copied";
  F.WebAddress = "www.source.org";
  // The copy is taken after the fader was resized and moved, so the checks below show that size,
  // place and web address of the target are left out of a paste.
  F.CopyAppearance();
  EXPECT_TRUE(Target.PasteAppearance());
  EXPECT_EQ(Target.TopBrush.Color, 0xABCDEF);
  EXPECT_EQ(Target.TopFont.Name, "Copied");
  EXPECT_EQ(Target.ControlWidth, 32);
  EXPECT_EQ(Target.PanelLeft, 0);
  EXPECT_EQ(Target.WebAddress, "www.kept.org");
  SetErrorMessageHandler(nullptr);
  ClearAppearanceClipboard();
}

// ---- Value protocol ----------------------------------------------------------------------

TEST(PanelValues, SetControlValueClampsTellsTheCardOnceAndIgnoresTheSameValue) {
  TPanelDesign D;
  auto* F = static_cast<TKQFader*>(D.Add(kTypeFader));
  D.Master.Recompile();
  // A new fader already stands at 0, so this is no change and the card must hear nothing.
  F->SetControlValue(0);
  EXPECT_TRUE(D.H().Moved.empty());
  // The default range ends at 1, so 5 is cut to 1 before it is stored and reported.
  F->SetControlValue(5);
  EXPECT_EQ(F->GetControlValue(), 1.0f);
  ASSERT_EQ(D.H().Moved.size(), 1u);
  EXPECT_EQ(D.H().Moved[0], F);
  // The port and the output buffer both hold the new value at once, without a render in between.
  EXPECT_EQ(F->Outputs[0]->Value, 1.0f);
  ASSERT_NE(F->OutputBuffer0, nullptr);
  EXPECT_EQ(F->OutputBuffer0[0], 1.0f);
  // Modules without the property show their value and caption.
  TKQLabel L;
  EXPECT_TRUE(L.ShowValue());
  EXPECT_TRUE(L.ShowCaption());
  EXPECT_FALSE(L.IsInPresets());
  EXPECT_TRUE(F->IsInPresets());
}

TEST(PanelValues, SwitchPositionsRoundHalfToEvenAndAskForARecompile) {
  TPanelDesign D;
  auto* S = static_cast<TKQSwitch*>(D.Add(kTypeSwitch));
  FindProperty(*S, "Input Count")->IntValue = 4;
  S->PropertiesChanged();
  ASSERT_EQ(S->InputCount, 4);
  // Halves go to the even neighbour, so 1.5 and 2.5 both become 2 and 0.5 becomes 0. With four
  // inputs the last position is 3, which 7 is cut to.
  const std::pair<Single, Integer> Cases[] = {{1.5f, 2}, {2.5f, 2}, {7.0f, 3}, {0.5f, 0}};
  for (auto [X, Want] : Cases) {
    // The request left by the previous step is used up first, so the flag checked below belongs to
    // this value. The step from 1.5 to 2.5 keeps position 2 and must still ask.
    D.Master.ServicePendingRecompile();
    S->SetControlValue(X);
    EXPECT_EQ(S->SwitchIndex(), Want) << X;
    EXPECT_TRUE(D.Master.RecompilePending()) << X;
  }
}

TEST(PanelFaders, RepairsFollowTheDisplayTypeAndFaderTextsScaleFinetune) {
  // Each row gives the stored values and what the repair makes of them. Type 11 becomes a plain on
  // and off, so 0.7 turns into 1 and 0.2 into 0. Type 12 is limited to 0..127 in whole steps, and
  // type 39 to 0..50, which lifts -4 to 0.
  struct TCase {
    Integer Type;
    Double Value, Min, Max, Inc;
    Double WantValue, WantMin, WantMax, WantInc;
  };
  const TCase Cases[] = {
      {11, 0.7, 0, 1, 0.5, 1, 0, 1, 1},
      {11, 0.2, -1, 3, 0.5, 0, 0, 1, 1},
      {12, 150, 0, 200, 1, 127, 0, 127, 1},
      {39, -4, 0, 200, 2, 0, 0, 50, 1},
  };
  for (const TCase& K : Cases) {
    TDesign D;
    auto* F = static_cast<TKQFader*>(D.Add(kTypeFader));
    FindProperty(*F, "Type")->IntValue = K.Type;
    FindProperty(*F, "Value")->FloatValue = K.Value;
    FindProperty(*F, "Min")->FloatValue = K.Min;
    FindProperty(*F, "Max")->FloatValue = K.Max;
    FindProperty(*F, "Increment")->FloatValue = K.Inc;
    // Writing a property field checks nothing; the repair happens in this call.
    F->PropertiesChanged();
    EXPECT_EQ(FindProperty(*F, "Value")->FloatValue, K.WantValue) << K.Type;
    EXPECT_EQ(FindProperty(*F, "Min")->FloatValue, K.WantMin) << K.Type;
    EXPECT_EQ(FindProperty(*F, "Max")->FloatValue, K.WantMax) << K.Type;
    EXPECT_EQ(FindProperty(*F, "Increment")->FloatValue, K.WantInc) << K.Type;
  }
  TKQFader F;
  FindProperty(F, "Type")->IntValue = 26;
  FindProperty(F, "Min")->FloatValue = -1;
  std::string Fine, Range;
  // The same value is formatted under two display types. As a finetune 0.25 has to show as 25, and
  // under type 8 the text must differ.
  F.Notify(nullptr, kqnFormatValue, 0.25f, &Fine, 0, 0);
  FindProperty(F, "Type")->IntValue = 8;
  F.Notify(nullptr, kqnFormatValue, 0.25f, &Range, 0, 0);
  EXPECT_NE(Fine, Range);
  EXPECT_NE(Fine.find("25"), std::string::npos) << Fine;
}

TEST(PanelFaders, CatalogueFaderAndKnobGetTheirLooks) {
  TDesign D;
  // Both entries use the same module type; the catalogue name alone decides which look and control
  // type they receive.
  auto* Fader = static_cast<TKQFader*>(D.L().AddProcessor(kTypeFader, 0, 0, "Fader"));
  auto* Knob = static_cast<TKQFader*>(D.L().AddProcessor(kTypeFader, 0, 0, "Knob"));
  EXPECT_EQ(FindProperty(*Fader, "Control Type")->IntValue, 2);
  EXPECT_EQ(Fader->ControlWidth, 28);
  EXPECT_EQ(Fader->ControlHeight, 120);
  EXPECT_EQ(FindProperty(*Knob, "Control Type")->IntValue, 3);
  EXPECT_EQ(Knob->ControlWidth, 32);
  EXPECT_EQ(Knob->ControlHeight, 32);
  EXPECT_EQ(Knob->BaseShape, kqstEllipse);
  EXPECT_EQ(Knob->ThumbScale, 34);
}

// ---- Older designs ----------------------------------------------------------------------

TSignalProcessorProperty OldSize(Integer Size) {
  // Stands in the slot where older files kept the size, replacing the property that a new module
  // has there.
  return MakeIntegerProperty("Size", Size, "");
}

TEST(PanelOldDesigns, FadersSwitchesAndMetersConvertTheirOldSizes) {
  // One empty stream serves all the conversions; its position is checked at the end to show that
  // none of them read from it.
  TMemoryStream Empty;
  TKQFader F;
  // The old numbering is converted as well: 3 meant horizontal and becomes 1, and the new width of
  // 108 exceeds the height of 46 to match.
  FindProperty(F, "Control Type")->IntValue = 3;  // old horizontal
  F.Properties[5] = OldSize(1);
  F.PanelX = 10;
  F.PanelY = 20;
  ASSERT_TRUE(F.ReadExtraData(Empty, "1.44"));
  EXPECT_EQ(FindProperty(F, "Control Type")->IntValue, 1);
  EXPECT_EQ(F.ControlWidth, 108);
  EXPECT_EQ(F.ControlHeight, 46);
  ASSERT_NE(FindProperty(F, "In Presets"), nullptr);
  // The slot that held the size number becomes a boolean set to true, so an old fader takes part
  // in presets after loading.
  EXPECT_EQ(FindProperty(F, "In Presets")->Kind, kPropertyBoolean);
  EXPECT_TRUE(FindProperty(F, "In Presets")->BoolValue);
  // The place shifts with the new size: 10 becomes 12 across and 20 becomes 32 down.
  EXPECT_EQ(F.PanelX, 12);
  EXPECT_EQ(F.PanelY, 32);

  TKQSwitch S;
  // The ports are set by hand to match the count of three, because the property is written without
  // PropertiesChanged.
  S.SetPortCounts(3, 1);
  FindProperty(S, "Input Count")->IntValue = 3;
  S.Properties[2] = OldSize(1);
  ASSERT_TRUE(S.ReadExtraData(Empty, "1.44"));
  EXPECT_EQ(S.ControlHeight, 54);
  EXPECT_EQ(S.ControlWidth, 45);
  EXPECT_EQ(S.ThumbScale, 36);
  EXPECT_TRUE(FindProperty(S, "In Presets")->BoolValue);

  TKQVUMeter V;
  V.Properties[0].IntValue = 0;  // horizontal
  V.Properties[1] = OldSize(2);
  // The meter still converts at 1.45, one version later than the fader and the switch above, and
  // likewise reads no block.
  ASSERT_TRUE(V.ReadExtraData(Empty, "1.45"));
  EXPECT_EQ(V.ControlWidth, 136);
  EXPECT_EQ(V.ControlHeight, 30);
  EXPECT_EQ(V.Properties[1].Name.Str(), "Reserved1");
  EXPECT_EQ(V.PanelY, 8);
  EXPECT_EQ(Empty.Position(), 0);

  // A newer file whose property 5 is still "Size": renamed, then the block.
  TKQFader N;
  N.Properties[5] = OldSize(2);
  TMemoryStream Block;
  ASSERT_TRUE(WriteAppearanceBlock(Block, N));
  Block.SetPosition(0);
  // From 1.46 the fader reads its block, but the property in slot 5 still has to be renamed. The
  // result is true whatever the old size number was.
  ASSERT_TRUE(N.ReadExtraData(Block, "1.46"));
  EXPECT_EQ(N.Properties[5].Name.Str(), "In Presets");
  EXPECT_TRUE(N.Properties[5].BoolValue);
}

// ---- Switch routing ------------------------------------------------------------------------

TEST(PanelSwitches, InputCountRepairsPortsAndClampsThePosition) {
  TDesign D;
  auto* S = static_cast<TKQSwitch*>(D.Add(kTypeSwitch));
  FindProperty(*S, "Input Count")->IntValue = 1;
  S->PropertiesChanged();
  // A switch needs something to choose from, so a count of 1 is raised to 2.
  EXPECT_EQ(S->InputCount, 2);
  FindProperty(*S, "Input Count")->IntValue = 4;
  S->PropertiesChanged();
  ASSERT_EQ(S->InputCount, 4);
  EXPECT_EQ(S->Inputs[3]->Name, "Input");
  EXPECT_EQ(S->Inputs[3]->ShortName, "I");
  auto* C = D.Constant(3);
  S->ConnectInput(3, 0, C);
  // Position 3 is valid for four inputs but not for the three set next, so the same repair has to
  // bring it down to 2.
  FindProperty(*S, "Switch Index")->IntValue = 3;
  FindProperty(*S, "Input Count")->IntValue = 3;
  S->PropertiesChanged();
  EXPECT_EQ(S->InputCount, 3);
  EXPECT_EQ(S->SwitchIndex(), 2);
  // Removing the fourth port must also clear the link at the constant that fed it.
  EXPECT_TRUE(C->Outputs[0]->Links.empty());

  auto* M = static_cast<TKQMultiSwitch*>(D.Add(kTypeMultiSwitch));
  FindProperty(*M, "Input Count")->IntValue = 3;
  FindProperty(*M, "Section Count")->IntValue = 2;
  FindProperty(*M, "Switch Index")->IntValue = 1;
  M->PropertiesChanged();
  EXPECT_EQ(M->InputCount, 6);
  ASSERT_EQ(M->OutputCount, 2);
  EXPECT_EQ(M->Outputs[1]->ShortName, "O2");
  // The inputs are grouped by position, one per section: position 1 times two sections, plus
  // section 1, gives input 3.
  EXPECT_EQ(M->SelectedInput(1), 3);
}

TEST(PanelSwitches, OutputsFollowTheSourceOfTheSelectedInputAfterARecompile) {
  TDesign D;
  auto* S = static_cast<TKQMultiSwitch*>(D.Add(kTypeMultiSwitch));
  FindProperty(*S, "Section Count")->IntValue = 2;
  S->PropertiesChanged();
  // Two positions, the default, times two sections make four inputs.
  ASSERT_EQ(S->InputCount, 4);
  // Each input has its own level, so an output value tells which input reached it: position 0
  // gives 0.1 and 0.2, position 1 gives 0.3 and 0.4.
  const Single Levels[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  std::vector<TLevelSource*> Src;
  for (Integer i = 0; i < 4; ++i) {
    Src.push_back(D.Adopt(new TLevelSource()));
    Src.back()->Level = Levels[i];
    S->ConnectInput(i, 0, Src.back());
  }
  D.Out->ConnectInput(0, 0, S);
  D.Out->ConnectInput(1, 1, S);
  D.Master.Recompile();
  D.Render(1);
  EXPECT_FLOAT_EQ(D.Out->FBlock[0], 0.1f);
  EXPECT_FLOAT_EQ(D.Out->FBlock[1], 0.2f);
  EXPECT_EQ(S->SourceFound, 1);
  // This only stores the position and leaves a request with the master; the compiled routing still
  // leads to the old sources.
  S->SetControlValue(1);
  // The routing changes with the recompile, not before it.
  D.Render(1);
  EXPECT_FLOAT_EQ(D.Out->FBlock[0], 0.1f);
  ASSERT_TRUE(D.Master.ServicePendingRecompile());
  D.Render(1);
  EXPECT_FLOAT_EQ(D.Out->FBlock[0], 0.3f);
  EXPECT_FLOAT_EQ(D.Out->FBlock[1], 0.4f);

  // Processing all inputs, the kernels copy the selected group per block.
  FindProperty(*S, "Process All")->BoolValue = 1;
  S->PropertiesChanged();
  D.Master.Recompile();
  D.Render(1);
  EXPECT_FLOAT_EQ(D.Out->FBlock[0], 0.3f);
  EXPECT_FLOAT_EQ(D.Out->FBlock[1], 0.4f);

  // A new section count remakes the kernels at their new size.
  FindProperty(*S, "Section Count")->IntValue = 1;
  S->PropertiesChanged();
  ASSERT_EQ(S->InputCount, 2);
  ASSERT_NE(S->Kernels[0], nullptr);
  // A kernel left from two sections would still count two outputs here.
  EXPECT_EQ(static_cast<TDSPMultiSwitch*>(S->Kernels[0])->FOutputCount, 1);
  D.Render(1);
  // With one section, position 1 is input 1, hence 0.2.
  EXPECT_FLOAT_EQ(D.Out->FBlock[0], 0.2f);
  FindProperty(*S, "Section Count")->IntValue = 2;
  S->PropertiesChanged();
  // Going down to one section removed inputs 2 and 3 and the second output together with their
  // links, so these have to be made again.
  for (Integer i = 2; i < 4; ++i) S->ConnectInput(i, 0, Src[i]);
  D.Out->ConnectInput(1, 1, S);
  D.Master.Recompile();
  D.Render(1);
  EXPECT_FLOAT_EQ(D.Out->FBlock[0], 0.3f);

  // A disconnected selected input resolves to no source.
  FindProperty(*S, "Process All")->BoolValue = 0;
  S->PropertiesChanged();
  // Input 2 is the one that position 1 selects for the first output; input 3, for the second
  // output, stays connected.
  S->DisconnectInput(2);
  D.Master.Recompile();
  // Module and output are passed by reference: a successful call replaces the switch with the
  // module that really delivers the signal.
  TKQBAse* M = S;
  Integer O = 0;
  EXPECT_FALSE(S->ResolveCriticalSource(M, O, 1));
  EXPECT_EQ(S->SourceFound, 0);
  O = 1;
  EXPECT_TRUE(S->ResolveCriticalSource(M, O, 1));
  EXPECT_EQ(M, Src[3]);
}

// ---- VU meter ------------------------------------------------------------------------------

TEST(PanelMeter, PeriodicAverageHoldAndFullScale) {
  TKQVUMeter V;
  V.SetSampleRate(44100, 1);
  EXPECT_FALSE(V.BindSource());
  // Without a source the meter can still be updated and shows 0.
  V.UpdateLevel();
  EXPECT_EQ(V.MeterShown, 0.0f);

  std::vector<Single> Block(static_cast<size_t>(V.FBlockSize), 0.0f);
  // The test points the meter at its own buffer in place of a connected output; the buffer must
  // live as long as the meter is updated.
  V.MeterSource = Block.data();
  Block[0] = -0.5f;
  V.UpdateLevel();
  // The level is the size of the sample, so -0.5 shows as 0.5.
  EXPECT_FLOAT_EQ(V.MeterShown, 0.5f);
  Block[0] = 1.0f;
  V.UpdateLevel();
  // After the full peak the input is silent, so what the meter holds from here on is the decay
  // alone.
  Block[0] = 0.0f;
  Single Want = 1.0f;
  Integer Updates = 0;
  // The limit of 200 ends the test should the held value never reach zero.
  while (V.MeterHeld > 0 && Updates < 200) {
    V.UpdateLevel();
    Want *= 0.9f;
    ++Updates;
    // A held value below one millionth is set to exactly 0, so the product is not compared on that
    // last step.
    if (Want >= 0.000001f) EXPECT_FLOAT_EQ(V.MeterHeld, Want) << Updates;
  }
  EXPECT_EQ(V.MeterHeld, 0.0f);
  EXPECT_EQ(Updates, 132);  // 0.9^131 > 1e-6 > 0.9^132

  Block[0] = 3.0f;
  V.UpdateLevel();
  // An input beyond full scale is shown as 1, not as 3.
  EXPECT_EQ(V.MeterShown, 1.0f);

  TKQVUMeter A;
  A.SetSampleRate(44100, 1);
  FindProperty(A, "Method")->IntValue = 1;
  std::vector<Single> Flat(static_cast<size_t>(A.FBlockSize), 0.4f);
  A.MeterSource = Flat.data();
  // With this method each update goes half of the remaining way to the input: from 0 towards 0.4
  // it passes 0.2, 0.3, 0.35 and 0.375.
  for (Single W : {0.2f, 0.3f, 0.35f, 0.375f}) {
    A.UpdateLevel();
    EXPECT_NEAR(A.MeterLevel, W, 1e-6) << W;
  }
}

TEST(PanelMeter, TheMasterBindsConnectedMetersAndUpdatesThemEvery76thBlock) {
  TDesign D;
  auto* V = static_cast<TKQVUMeter*>(D.Add(kTypeVUMeter));
  auto* Src = D.Adopt(new TLevelSource());
  Src->Level = -0.75f;
  D.Out->ConnectInput(0, 0, Src);
  V->ConnectInput(0, 0, Src);
  // A meter without a connection must not enter the master's list, and its level stays at 0.
  auto* Lone = static_cast<TKQVUMeter*>(D.Add(kTypeVUMeter));
  D.Master.Recompile();
  EXPECT_TRUE(V->IsBound());
  EXPECT_FALSE(Lone->IsBound());
  ASSERT_EQ(D.Master.Meters.size(), 1u);
  D.Render(1);
  // The first render ends before an update is due, so the bound meter still shows 0 although its
  // source is already running.
  EXPECT_EQ(V->MeterShown, 0.0f);
  D.Render(76);
  EXPECT_FLOAT_EQ(V->MeterShown, 0.75f);
  // The update also leaves a mark that the meter needs to be drawn again.
  EXPECT_EQ(V->RepaintPending.load(), 1);
  EXPECT_EQ(Lone->MeterShown, 0.0f);
}

}  // namespace

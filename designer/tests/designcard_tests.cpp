// The design card: identity, ports from the design's channel modules, the
// parameter table built from the preset controls, both directions between
// parameters and controls, notes, switches and the card messages.
#include <gtest/gtest.h>

#include <limits>

#include "designer/tests/cardfixture.h"

using namespace designtest;

namespace {

TEST(DesignCard, StartsAsAnInstrumentWithFourParametersAndBecomesAnEffectWithAnInput) {
  TCard C;
  EXPECT_EQ(C.Card->FName, "Tonecell Designer");
  EXPECT_EQ(C.Card->FLabel, "TCDesign");
  EXPECT_EQ(C.Card->FHelpContext, 1205);
  EXPECT_EQ(C.Card->FParamCount, 4);
  EXPECT_TRUE(C.Card->FInputs.empty());
  EXPECT_TRUE(C.Card->FOutputs.empty());
  ASSERT_EQ(C.Card->FMenuEntries.size(), 2u);
  EXPECT_EQ(C.Card->FMenuEntries[0].Command, 8013);
  EXPECT_EQ(C.Card->FMenuEntries[1].Command, 8014);
  EXPECT_EQ(C.Card->CardKind(), kCardKindInstrument);

  auto* In = C.Add(kTypeInputChannelSum);
  C.Add(kTypeOutputChannelSum);
  EXPECT_EQ(C.Card->FInputs.size(), 1u);
  EXPECT_EQ(C.Card->FOutputs.size(), 1u);
  EXPECT_EQ(C.Card->CardKind(), kCardKindEffect);
  EXPECT_EQ(C.Card->FKind, kCardKindEffect);
  // A second output channel is refused: a card has one output port.
  std::string Error;
  EXPECT_EQ(C.L().AddProcessor(kTypeOutputChannelSum, 0, 0, "", &Error), nullptr);
  EXPECT_EQ(C.Card->FOutputs.size(), 1u);

  ASSERT_TRUE(C.L().DeleteProcessor(In->ModuleId, true));
  EXPECT_TRUE(C.Card->FInputs.empty());
  EXPECT_EQ(C.Card->CardKind(), kCardKindInstrument);
}

struct TFaderCase {
  Double Min, Max, Inc;
  Integer Type;
  Double Value;
  Integer PMin, PMax, PDefault, PValue;
  Byte Random;
};

TEST(DesignCard, FaderParametersScaleByRangeOverStepAndFollowTheDisplayType) {
  const TFaderCase Cases[] = {
      {0, 1, 0.01, 8, 0.5, 0, 100, 50, 50, 0},          // 0..1 by 0.01
      {0, 10, 0.1, 8, 2, 0, 1000, 500, 200, 0},        // scale 100, not 10
      {0, 127, 1, 8, 100, 0, 127, 63, 100, 0},         // step exactly 1 keeps the bounds
      {-3, 0, 1, 8, -2, -3, 0, -1, -2, 0},             // default truncates toward zero
      {-1, 1, 0.01, 26, 0.5, -100, 100, 0, 50, 1},     // finetune
      {0, 1, 1, 11, 1, 0, 1, 0, 1, 0},                 // off/on
      {0, 127, 1, 12, 64, 0, 127, 6, 64, 1},           // waveform type
      {-24, 24, 1, 25, 7, -24, 24, 0, 7, 0},           // coarse
      {0, 1, 0.01, 34, 0.25, 0, 100, 0, 25, 0},        // percentage: scaled like the rest
  };
  for (const TFaderCase& K : Cases) {
    TCard C;
    C.Fader("F", K.Min, K.Max, K.Inc, K.Type, K.Value, 0);
    C.Apply();
    ASSERT_EQ(C.Card->FParamCount, 5) << K.Type;
    const TToneCellController& P = C.Card->FControllers[4];
    EXPECT_EQ(P.DisplayKind, K.Type);
    EXPECT_EQ(P.Min, K.PMin) << K.Min << ".." << K.Max << " by " << K.Inc;
    EXPECT_EQ(P.Max, K.PMax) << K.Min << ".." << K.Max << " by " << K.Inc;
    EXPECT_EQ(P.Default, K.PDefault) << K.Type;
    EXPECT_EQ(P.Value, K.PValue) << K.Type;
    EXPECT_EQ(P.Flag, K.Random) << K.Type;
    EXPECT_EQ(P.Name.Str(), "F");
  }
}

// A damaged design's fader without a finite range: its bounds are held
// to the integers, a bound of 0 stays 0 (0 times an infinite scale is not
// a number).
TEST(DesignCard, AFaderOfInfiniteRangeGetsIntegerBounds) {
  TCard C;
  C.Fader("F", 0, std::numeric_limits<Double>::infinity(), 0.5, 8, 0, 0);
  C.Apply();
  ASSERT_EQ(C.Card->FParamCount, 5);
  const TToneCellController& P = C.Card->FControllers[4];
  EXPECT_EQ(P.Min, 0);
  EXPECT_EQ(P.Max, std::numeric_limits<Integer>::max());
}

TEST(DesignCard, ParametersFollowControlOrderAndOnlyPresetControlsCount) {
  TCard C;
  auto* A = C.Fader("A", 0, 1, 0.01, 8, 0, 0);
  auto* B = C.Fader("B", 0, 1, 0.01, 8, 0, 1);
  auto* Hidden = C.Fader("Hidden", 0, 1, 0.01, 8, 0, 2);
  FindProperty(*Hidden, "In Presets")->BoolValue = 0;
  C.Add(50);   // labels, pictures and meters take no part
  C.Add(149);
  C.Apply();
  ASSERT_EQ(C.Card->FParamCount, 6);
  EXPECT_EQ(C.Card->FControllers[4].Name.Str(), "A");
  EXPECT_EQ(C.Card->FControllers[5].Name.Str(), "B");
  EXPECT_EQ(C.Card->FindParameterOfControl(B), 5);
  EXPECT_EQ(C.Card->FindParameterOfControl(Hidden), 0);

  SetControlOrder(*A, 1);
  SetControlOrder(*B, 0);
  C.Card->HandleMessage(kCardMsgDesignUpdate1, 0, 0, 0, 0);
  EXPECT_EQ(C.Card->FControllers[4].Name.Str(), "B");
  EXPECT_EQ(C.Card->FControllers[5].Name.Str(), "A");
  EXPECT_EQ(C.Card->FindParameterOfControl(A), 5);
}

TEST(DesignCard, ParameterMovesTheControlAndAControlMoveIsAParameterChange) {
  TSynthCard C;
  ASSERT_EQ(C.Card->FParamCount, 6);
  const Integer Sustain = C.Card->FindParameterOfControl(C.Sustain);
  ASSERT_EQ(Sustain, 4);
  // The card window sets the parameter: the fader's value follows, mapped.
  C.Card->FControllers[Sustain].Value = 25;
  C.Card->ParameterChanged(Sustain);
  EXPECT_NEAR(C.Sustain->GetControlValue(), 0.25, 1e-6);
  EXPECT_NEAR(C.Sustain->Outputs[0]->Value, 0.25, 1e-6);

  // The panel moves the fader: the parameter follows, the rack is not told.
  const Integer Before = C.Log.Count(kCardMsgDesignChanged);
  C.Sustain->SetControlValue(0.7f);
  EXPECT_EQ(C.Card->FControllers[Sustain].Value, 70);
  C.Sustain->SetControlValue(5.0f);  // clamped to "Max"
  EXPECT_NEAR(C.Sustain->GetControlValue(), 1.0, 1e-6);
  EXPECT_EQ(C.Card->FControllers[Sustain].Value, 100);
  EXPECT_EQ(C.Log.Count(kCardMsgDesignChanged), Before);
  EXPECT_EQ(C.Log.Count(kCardMsgParameterShown), 0);

  // A controller mapped to the parameter moves the fader too.
  const Integer Number = C.Card->FControllers[Sustain].ControllerNumber;
  ASSERT_EQ(C.Card->FControllers[Sustain].ControllerKind, kControllerKindExtended);
  C.Card->HandleEvent({kCardEventExtController, static_cast<SmallInt>(Number), 0});
  EXPECT_NEAR(C.Sustain->GetControlValue(), 0.0, 1e-6);
}

TEST(DesignCard, NotesPlayThroughTheMidiModulesAndTheSwitchRoutesAfterItsRecompile) {
  TSynthCard C;
  EXPECT_EQ(Peak(C.Render(5)), 0.0f);
  C.Note(true);
  bool Signal = false;
  const std::vector<Single> On = C.Render(40, &Signal);
  EXPECT_TRUE(Signal);
  EXPECT_GT(Peak(On), 0.1f);

  // The switch parameter selects the silent input: the recompile is asked
  // for and made by the GUI thread's service.
  const Integer Mute = C.Card->FindParameterOfControl(C.Switch);
  ASSERT_EQ(Mute, 5);
  EXPECT_EQ(C.Card->FControllers[Mute].Max, 1);
  C.Card->FControllers[Mute].Value = 1;
  C.Card->ParameterChanged(Mute);
  EXPECT_EQ(C.Switch->SwitchIndex(), 1);
  EXPECT_TRUE(C.M().RecompilePending());
  EXPECT_TRUE(ServiceDesignCards());
  EXPECT_FALSE(C.M().RecompilePending());
  C.Render(2);
  EXPECT_EQ(Peak(C.Render(10)), 0.0f);

  // Clicked back on the panel: the parameter follows and the sound returns.
  C.Switch->SetControlValue(0);
  EXPECT_EQ(C.Card->FControllers[Mute].Value, 0);
  ServiceDesignCards();
  EXPECT_GT(Peak(C.Render(10)), 0.1f);

  C.Note(false);
  C.Render(40);
  EXPECT_LT(Peak(C.Render(5)), 1e-3f);
}

TEST(DesignCard, SwitchParameterTextsAreTheInputShortNames) {
  TSynthCard C;
  const Integer Mute = C.Card->FindParameterOfControl(C.Switch);
  TCardText T;
  ASSERT_EQ(C.Card->GetParameterText(2, Mute, 1, T), 1);
  EXPECT_EQ(T.Str(), "Off");
  ASSERT_EQ(C.Card->GetParameterText(2, 4, 50, T), 1);
  EXPECT_FALSE(T.Str().empty());
  std::string Text;
  C.Switch->Notify(nullptr, kqnFormatValue, 7, &Text, 0, 0);
  EXPECT_EQ(Text, "Unknown");
}

TEST(DesignCard, DesignerAndPanelMessagesSayTheWindowsAreNotBuiltAndStateAnswers) {
  TCard C;
  EXPECT_EQ(C.Card->HandleMessage(8013, 0, 0, 0, 0), 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("designer"), std::string::npos);
  EXPECT_EQ(C.Card->HandleMessage(8037, 0, 0, 0, 0), 2);
  EXPECT_EQ(C.Card->HandleMessage(8030, 0, 0, 0, 0), 1);
  // A new untitled design needs saving.
  EXPECT_EQ(C.Card->HandleMessage(8032, 0, 0, 0, 0), 0);
  // The two windows exclude each other.
  C.Card->PanelOpen = 1;
  Messages().clear();
  EXPECT_EQ(C.Card->HandleMessage(8013, 0, 0, 0, 0), 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "Not while panel is open . Close the panel first ...");
  C.Card->PanelOpen = 0;
  C.Card->DesignerOpen = 1;
  Messages().clear();
  EXPECT_EQ(C.Card->HandleMessage(8014, 0, 0, 0, 0), 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0],
            "Not while designer is open! Use the view panel function in the designer instead.");
  C.Card->DesignerOpen = 0;
}

TEST(DesignCard, SongPositionMessagesReachTheMaster) {
  TCard C;
  C.Card->FSongInfo[0] = std::bit_cast<Integer>(4.5f);
  C.Card->FSongInfo[1] = -3;
  C.Card->FSongInfo[3] = 120 | (3 << 16) | (8 << 24);
  C.Card->FSongInfo[4] = std::bit_cast<Integer>(140.0f);
  C.Card->FSongInfo[5] = std::bit_cast<Integer>(90.0f);
  for (Integer Code : {8018, 8024, 8025, 8026}) C.Card->HandleMessage(Code, 0, 0, 0, 0);
  EXPECT_EQ(C.M().TickLength, 4.5f);
  EXPECT_EQ(C.M().Tempo, 140.0f);
  EXPECT_EQ(C.M().SongTempo, 90.0f);
  EXPECT_EQ(C.M().KeyValue, -3.0f);
  EXPECT_EQ(C.M().BeatsPerMeasure, 3.0f);
  EXPECT_EQ(C.M().BeatValue, 8.0f);
}

}  // namespace

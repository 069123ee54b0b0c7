// The woodwind, plucked-string and FM cards as the rack drives them: their
// tables, their defaults in the models, chords, releases and pitch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dsp/cardparams/paramtext.h"
#include "instruments/tests/carddriver.h"
#include "physmodels/cards/fmcards.h"
#include "physmodels/cards/percussioncards.h"
#include "physmodels/cards/stringcards.h"
#include "physmodels/cards/woodwindcards.h"
#include "physmodels/tests/pitch.h"
#include "physmodels/tests/xcards.h"

namespace {

// ---- Tables -------------------------------------------------------------------

struct TTableCase {
  const char* Factory;
  // ExpectRow compares the controller at the row's Index with these values. A listed index is also
  // taken out of the comparison with the base table.
  std::vector<TXCardRow> Rows;
};

// Shared by the vibrato-frequency rows. Their defaults are note numbers, not hertz: the models
// receive 6.875 x 2^((note + 3) / 12), so -22 stands for about 2.29 Hz.
const char* const kVib = "Vibrato Frequency in hertz";

// The rows of each card where it differs from its base, as the card is
// documented, and rows it keeps.
const std::vector<TTableCase>& TableCases() {
  // Several rows named Reserved are listed on purpose: a spare row has its own range, default and
  // hint, and those are pinned like the rest.
  static const std::vector<TTableCase> T = {
      {"NewCardForFlute",
       {{23, "Osc1JetDelay", 34, 0, 127, 64, 1, ""},
        {25, "Osc1NoiseAdjust", 34, 0, 127, 115, 1, "Adjusts the positive values in the noise generator "},
        {28, "Osc1NoiseType", 8, 0, 32, 1, 0, ""},
        {29, "Reserved", 8, 0, 1, 0, 0, "N/A"},
        {37, "Osc2NoiseType", 8, 0, 36, 1, 0, ""},
        {39, "Osc2VibFrq", 28, -128, 60, -20, 0, kVib},
        {4, "Gain", 8, 0, 1000, 100, 0, "Master gain , useful for faint instruments that need lots of volume ."}}},
      {"NewCardForClarinet",
       {{23, "Osc1ReedStiffness", 34, 0, 127, 120, 1, "Stiffness of woodwind instruments reed"},
        {26, "Osc1BreathPressure", 34, 0, 127, 1, 1, ""},
        {33, "Osc2Noiselevel", 34, 0, 127, 5, 1,
         "Level for noise input to wind synthesizer - similar to how hard you'd breathe"},
        {34, "Osc2NoiseAdjust", 34, 0, 127, 5, 1, "Adjusts the positive values in the noise generator "},
        {38, "Reserved", 8, 0, 1, 0, 0, ""},
        {30, "Osc1VibFrq", 28, -128, 60, -22, 0, kVib}}},
      {"NewCardForPlucked",
       {{30, "Reserved", 8, 0, 1, 0, 0, "N/A"},
        {40, "Reserved", 8, 0, 1, 0, 0, "N/A"},
        {23, "Reserved", 8, 0, 1, 0, 0, ""}}},
      {"NewCardForStifKarp",
       {{23, "Osc1PickPos", 34, 0, 127, 64, 1, "Pick position along string"},
        {26, "Osc1NoiseAdjust", 34, 0, 127, 127, 0, ""},
        {34, "Osc2StringDEtune", 34, 0, 127, 0, 1, "String detune"},
        {35, "Osc2NoiseADjust", 34, 0, 127, 127, 0, "N/A"},
        {31, "Reserved", 8, 0, 1, 0, 0, ""},
        {28, "Reserved", 8, 0, 1, 0, 0, "N/A"}}},
      {"NewCardForSitar",
       {{22, "Osc1NoiseAdjust", 34, 0, 127, 40, 0, ""},
        {25, "Osc1NoiseType", 8, 0, 8, 1, 0, "0=Noise1,1=White"},
        {26, "Osc1Invert", 11, 0, 1, 0, 0, ""},
        {32, "Osc2Damp", 8, 0, 127, 6, 1, "String damping"},
        {34, "Osc2NoiseType", 8, 0, 8, 0, 0, "0=Noise1,1=White"},
        {39, "Reserved", 54, 0, 1, 0, 0, ""},
        {27, "Reserved", 8, 0, 1, 0, 0, "N/A"}}},
      {"NewCardForRhodesFM",
       {{23, "Osc1Tone", 34, 0, 127, 4, 0, ""},
        {25, "Osc1FMDecay", 34, 0, 127, 64, 1, ""},
        {36, "Reserved", 8, 0, 1, 0, 0, "N/A"},
        {39, "Osc2VibFrq", 28, -128, 60, -18, 0, kVib}}},
      {"NewCardForWurlitzer",
       {{26, "Reserved", 34, 0, 127, 1, 0, ""},
        {35, "Reserved", 34, 0, 127, 5, 0, ""},
        {31, "Osc1VibGain", 34, 0, 127, 4, 0, "Gain of the vibrato"},
        {40, "Osc2VibGain", 34, 0, 127, 5, 0, "Gain of the vibrato"},
        {30, "Osc1VibFrq", 28, -128, 60, -72, 0, kVib}}},
      {"NewCardForFMBells",
       {{23, "Osc1Control1", 34, 0, 127, 12, 1, "FM controller 1"},
        {25, "Osc1Control3", 34, 0, 127, 10, 1, "FM Controller3"},
        {34, "Osc2Control3", 34, 0, 127, 10, 1, "FM Controller 3"},
        {40, "Osc2VibGain", 34, 0, 127, 5, 0, "Gain of the vibrato"}}},
      {"NewCardForFMFlute",
       {{24, "Osc1Control2", 34, 0, 127, 0, 1, "FM Controller 2"},
        {26, "Reserved", 8, 0, 1, 0, 0, "N/A"},
        {35, "Reserved", 8, 0, 1, 0, 0, ""},
        {39, "Osc2VibFrq", 28, -128, 60, -25, 0, kVib}}},
      {"NewCardForFeedbackFM",
       {{24, "Osc1Expression", 34, 0, 127, 14, 1, ""},
        {34, "Osc2FMDecay", 34, 0, 127, 66, 1, ""},
        {30, "Osc1VibFrq", 28, -128, 60, -50, 0, kVib}}},
      {"NewCardForHammondFM",
       {{25, "Osc1Width", 34, 0, 127, 127, 1, "Width of FM modulation"},
        {32, "Osc2Force", 34, 0, 127, 0, 1, "Force applied"},
        {33, "Osc2Tone", 34, 0, 127, 64, 1, ""},
        {40, "Osc2VibGain", 34, 0, 127, 5, 0, "Gain of the vibrato"}}},
      {"NewCardForFMVoices",
       {{22, "Osc1Tone", 34, 0, 127, 0, 1, ""},
        {23, "Osc1Phenome", 8, 0, 31, 0, 1, ""},
        {34, "Reserved", 8, 0, 127, 5, 0, ""},
        {38, "Osc2VibFrq", 28, -128, 60, -50, 0, kVib},
        {27, "Reserved", 8, 0, 1, 0, 0, "N/A"}}},
      {"NewCardForSaxofony",
       {{22, "Osc1ReedStiffness", 34, 0, 127, 120, 1, ""},
        {25, "Osc1BlowPosition", 34, 0, 127, 76, 1, "N/A"},
        {27, "Osc1NoiseType", 8, 0, 32, 1, 0, ""},
        {28, "Reserved", 8, 0, 1, 0, 0, "N/A"},
        {31, "Osc2ReedStiffness", 34, 0, 127, 120, 0, ""},
        {38, "Osc2VibFrq", 28, -128, 60, -22, 0, kVib}}},
      {"NewCardForBowed",
       {{25, "Osc1StringEnv", 34, 0, 127, 64, 1,
         "Internal length of woodwind instrument attack , not associated with the envelopes"},
        {28, "Reserved", 8, 0, 1, 0, 0, "N/A"},
        {30, "Osc1VibFrq", 28, -128, 60, -30, 0, kVib},
        {36, "Osc2BodyRes", 34, 0, 127, 64, 1, ""},
        {39, "Osc2VibFrq", 28, -128, 60, -32, 0, kVib}}},
      {"NewCardForBlowHole",
       {{22, "Os1ReedStiffness", 34, 0, 127, 110, 0, "Stiffness of woodwind instruments reed"},
        {26, "Osc2ToneHole", 34, 0, 127, 0, 0, ""},
        {27, "Osc2Vent", 34, 0, 127, 0, 0, ""},
        {30, "Reserved", 8, 0, 127, 0, 0, ""},
        {31, "Osc2ReedStiffness", 34, 0, 127, 99, 0, ""},
        {37, "Osc2NoiseType", 8, 0, 32, 1, 0, ""}}},
      {"NewCardForBottle",
       {{23, "Osc1NoiseLevel", 34, 0, 127, 121, 1,
         "Level for noise input to wind synthesizer - similar to how hard you'd breathe"},
        {26, "Noise Type", 8, 0, 32, 1, 0, ""},
        {27, "Reserved", 8, 0, 1, 0, 0, "N/A"},
        {34, "Osc2EnvTarget", 34, 0, 127, 115, 1,
         "Internal length of woodwind instrument attack , not associated with the envelopes"},
        {40, "Osc2VibGain", 34, 0, 127, 5, 0, "Gain of the vibrato"}}},
      {"NewCardForModalBar",
       {{4, "Gain", 8, 0, 2000, 1000, 0, "Master gain , useful for faint instruments that need lots of volume ."},
        {22, "Osc1X", 34, 0, 127, 20, 0, ""},
        {26, "Reserved", 34, 0, 1, 0, 0, "N/A"},
        {27, "Reserved", 8, 0, 1, 0, 0, "N/A"},
        {29, "Reserved", 8, 0, 1, 0, 0, "N/A"},
        {33, "Osc2Decay", 34, 0, 127, 5, 0, ""},
        {34, "Reserved", 34, 0, 1, 0, 0, ""}}},
      {"NewCardForMesh2D",
       {{4, "Gain", 8, 0, 9000, 1024, 0, "Master gain , useful for faint instruments that need lots of volume ."},
        {23, "Osc1Y", 34, 0, 127, 40, 0, ""},
        {34, "Osc2Pos", 34, 0, 127, 20, 0, ""},
        {35, "Reserved", 34, 0, 1, 0, 0, "N/A"},
        {38, "Reserved", 8, 0, 1, 0, 0, ""}}},
      {"NewCardForBandedWG",
       {{4, "Gain", 8, 0, 3000, 1024, 0, "Master gain , useful for faint instruments that need lots of volume ."},
        {26, "Osc1VibFrq", 34, 0, 127, 64, 1, ""},
        {29, "Osc1SetPreset", 8, 0, 3, 0, 1, ""},
        {31, "Osc2Bowpressure", 34, 0, 127, 64, 1, ""},
        {38, "Osc2SetMode", 8, 0, 3, 0, 1, ""},
        {39, "Reserved", 8, 0, 1, 0, 0, ""}}},
      {"NewCardForShakers",
       {{4, "Gain", 8, 0, 2000, 1000, 0, "Master gain , useful for faint instruments that need lots of volume ."},
        {22, "Osc1Energy", 34, 0, 127, 20, 0, ""},
        {23, "Osc1Decay", 34, 0, 127, 40, 1, ""},
        {27, "Reserved", 8, 0, 1, 0, 0, "N/A"},
        {29, "Osc1Inst", 34, 0, 127, 0, 0, "N/A"},
        {32, "Osc2Decay", 34, 0, 127, 42, 1, ""},
        {38, "Osc2Inst", 34, 0, 127, 0, 0, ""}}},
  };
  return T;
}

}  // namespace

// Checks a card in two passes: first its registry entry and the rows listed for it, then the
// remaining rows against a plain base card of the same kind.
TEST(PhysModelCards, EachCardsTableOverItsBase) {
  for (const TTableCase& C : TableCases()) {
    SCOPED_TRACE(C.Factory);
    auto Card = MakeXCard(C.Factory);
    // The checks below dereference the card, so a missing one ends the test here.
    ASSERT_NE(Card, nullptr);
    const TPhysModelCardEntry* E = PhysModelCard(C.Factory);
    EXPECT_EQ(Card->FName, E->Card);
    EXPECT_EQ(Card->FPresetFile, E->PresetFile);
    EXPECT_EQ(Card->IsStatic(), E->Static);
    // Static cards have 84 rows, the others 106. The loop over the base rows runs to the card's
    // own count, so a wrong count is reported before it is used.
    EXPECT_EQ(Card->FParamCount, E->Static ? 84 : 106);
    for (const TXCardRow& R : C.Rows) {
      // Adds the row index to the factory name in the trace, so a failure names both the card and
      // the row.
      SCOPED_TRACE(R.Index);
      ExpectRow(Card->FControllers[R.Index], R);
    }
    // Outside the model blocks and the rows listed the base's table stands.
    auto Base = MakeXBase(E->Static);
    // Starts at row 4, the master gain, which some cards list with a default of their own and
    // others take from the base.
    for (Integer I = 4; I < Card->FParamCount; ++I) {
      // The role of an index depends on whether the card is static, so the flag has to be the one
      // the card was registered with.
      const TXRole Role = XSeriesRow(I, E->Static).Role;
      if (std::any_of(C.Rows.begin(), C.Rows.end(), [I](const TXCardRow& R) { return R.Index == I; })) continue;
      // The model and vibrato rows belong to the individual card, so the base says nothing about
      // them. Listing such a row in TableCases is what pins it.
      if (Role == TXRole::Model || Role == TXRole::VibFrq || Role == TXRole::VibGain) continue;
      // For the rows left over, the name and the default have to match the base; range and hint
      // are compared just for listed rows.
      EXPECT_EQ(Card->FControllers[I].Name.Str(), Base->FControllers[I].Name.Str()) << I;
      EXPECT_EQ(Card->FControllers[I].Default, Base->FControllers[I].Default) << I;
    }
  }
}

// Rows 23 and 32 choose the phonemes of the two models and show names in place of numbers, while
// row 22 shows that an ordinary row keeps the common text.
TEST(PhysModelCards, FMVoicesShowsPhonemeNames) {
  auto Card = MakeXCard("NewCardForFMVoices");
  struct TCase {
    Integer Row, Value;
    const char* Text;
  };
  // Has to outlive the loop below and stay unchanged in it, because the last case holds a pointer
  // into this string.
  std::string Percent;
  // Builds the expected text with the same formatter, kind 34 and range 0 to 127 that row 22 has
  // in the table, so the test does not spell out the format.
  ParameterValueToText(34, Percent, 127, 0, 127);
  // The values take in both ends of row 23, 0 and 31. Row 32 is also asked for 33, above row 23's
  // maximum, and still has to answer with a name.
  for (const TCase& C : {TCase{23, 0, "eee"}, TCase{23, 31, "zhh"}, TCase{32, 17, "sss"}, TCase{32, 33, "ihh"},
                         TCase{22, 127, Percent.c_str()}}) {
    SCOPED_TRACE(C.Row);
    TCardText Text;
    Card->GetParameterText(2, C.Row, C.Value, Text);
    EXPECT_EQ(Text.Str(), C.Text);
  }
  TCardText Text;
  // 5000 lies far beyond the card's rows, so the lookup has to answer with a fixed text instead of
  // reading past the table.
  Card->GetParameterText(2, 5000, 0, Text);
  EXPECT_EQ(Text.Str(), "Unknown");
}

// ---- Defaults in the models ---------------------------------------------------------

TEST(PhysModelCards, DefaultRowsReachTheModels) {
  // The lambda is called on the spot with -72, which gives 6.875 x 2^(-69/12), about 0.128 Hz. The
  // same formula puts note 69 at 440 Hz.
  const double Vib = [](double Note) { return 6.875 * std::pow(2.0, (Note + 3) / 12); }(-72);
  struct TCase {
    const char* Factory;
    // Takes the card by non-const reference: some checks move rows after reading the defaults.
    // That is harmless to the other cases, as each gets a new card.
    std::function<void(TInstrXSeriesBase&)> Check;
  };
  const TCase Cases[] = {
      {"NewCardForFlute",
       [](TInstrXSeriesBase& C) {
         // ModelAt takes the voice first, counted from 0, and then the model within the voice, 1
         // or 2. The cases look at different voices, so a default that reached just one voice
         // would be noticed.
         auto* M = ModelAt<TDSPSTK_Flute>(C, 0, 1);
         EXPECT_FLOAT_EQ(M->FJetTable.FLimit, 6.875f);
         EXPECT_EQ(M->FNoise.FKind, 1);
         // Row 25's default of 115 is scaled by 44: 115 x 44 = 5060.
         EXPECT_EQ(M->FNoise.FRange, 5060);
         EXPECT_FLOAT_EQ(M->FNoise.FLevel, 101.2f);
         EXPECT_NEAR(M->FNoiseGain, 0.4 * 3 / 127, 1e-6);
         // Row 23's default of 64 gives 0.08 + 0.48 x 64/127 = 0.322. FluteHz below uses the same
         // ratio, so a new default has to be entered in both places.
         EXPECT_NEAR(M->FJetRatio, 0.08 + 0.48 * 64 / 127, 1e-6);
       }},
      {"NewCardForClarinet",
       [](TInstrXSeriesBase& C) {
         auto* M1 = ModelAt<TDSPSTK_Clarinet>(C, 1, 1);
         auto* M2 = ModelAt<TDSPSTK_Clarinet>(C, 1, 2);
         EXPECT_NEAR(M1->FReflectionGain, -0.94989, 1e-5);
         EXPECT_EQ(M1->FNoise.FRange, 1600);
         // The second model's range comes from row 34, at 25 per step: 5 x 25 = 125.
         EXPECT_EQ(M2->FNoise.FRange, 125);
         EXPECT_EQ(M2->FNoise.FKind, 1);
         EXPECT_NEAR(M2->FVibrato.FFrequency, 2.2943, 1e-4);
       }},
      {"NewCardForStifKarp",
       [](TInstrXSeriesBase& C) {
         auto* M = ModelAt<TDSPSTK_StifKarp>(C, 2, 2);
         EXPECT_NEAR(M->FBaseLoopGain, 0.97 + 0.03 * 20 / 127, 1e-6);
         EXPECT_NEAR(M->FPickupPosition, 64 / 127.0, 1e-6);
         EXPECT_FLOAT_EQ(M->FStretching, 1.0f);
         // The noise-adjust default of 127 is scaled by 32: 127 x 32 = 4064.
         EXPECT_EQ(M->FNoise.FRange, 4064);
       }},
      {"NewCardForSitar",
       [](TInstrXSeriesBase& C) {
         auto* M1 = ModelAt<TDSPSTK_Sitar>(C, 0, 1);
         auto* M2 = ModelAt<TDSPSTK_Sitar>(C, 0, 2);
         // Rows 25 and 34 have different defaults, 1 and 0, so the two models would fail here if
         // their noise-type rows were exchanged.
         EXPECT_EQ(M1->FNoise.FKind, 1);
         EXPECT_EQ(M2->FNoise.FKind, 0);
         EXPECT_NEAR(M1->FDetune, 70 / 127.0, 1e-6);
         // Row 22's default of 40 is scaled by 64: 40 x 64 = 2560.
         EXPECT_EQ(M1->FNoise.FRange, 2560);
         EXPECT_EQ(M1->FLoopSign, 1);
       }},
      {"NewCardForHammondFM",
       [Vib](TInstrXSeriesBase& C) {
         // Row 25 sends 127 Hz, row 30 after it ten times its Hz.
         auto* M = ModelAt<TDSPSTK_BeeThree>(C, 0, 1);
         // Both rows write the same frequency, so the one sent last wins. After the defaults that
         // is row 30, which leaves about 1.28 Hz in place of 127.
         EXPECT_NEAR(M->FVibrato.FFrequency, Vib * 10, 1e-4);
         EXPECT_FLOAT_EQ(M->FControl2, 2 * 64 / 127.0f);
         EXPECT_EQ(M->FControl1, 0.0f);
         // Sending row 25 alone now makes it the last writer, and its value arrives as plain
         // hertz.
         SetCardParam(C, 25, 100);
         EXPECT_FLOAT_EQ(M->FVibrato.FFrequency, 100.0f);
       }},
      {"NewCardForFMVoices",
       [](TInstrXSeriesBase& C) {
         auto* M = ModelAt<TDSPSTK_FMVoices>(C, 0, 1);
         EXPECT_NEAR(M->FTilt[1], (5 / 127.0) * (5 / 127.0), 1e-6);
         EXPECT_FLOAT_EQ(M->FGains[3], M->FmGains[0]);
         // Row 32 belongs to the second model. The checks look at both models, since a phoneme
         // sent to the first by mistake would change its vowel from 0.
         SetCardParam(C, 32, 9);
         EXPECT_EQ(ModelAt<TDSPSTK_FMVoices>(C, 0, 2)->FCurrentVowel, 9);
         EXPECT_EQ(M->FCurrentVowel, 0);
       }},
      {"NewCardForFMFlute",
       [](TInstrXSeriesBase& C) {
         auto* M = ModelAt<TDSPSTK_PercFlut>(C, 0, 1);
         EXPECT_EQ(M->FControl1, 0.0f);  // unmodulated carrier
         // The default note of -25 gives the exponent (-25 + 3) / 12 = -22/12, which is about 1.93
         // Hz.
         EXPECT_NEAR(M->FVibrato.FFrequency, 6.875 * std::pow(2.0, -22 / 12.0), 1e-4);
       }},
      {"NewCardForWurlitzer",
       [](TInstrXSeriesBase& C) {
         // The two vibrato gains differ by one step, 4 from row 31 and 5 from row 40, so exchanged
         // rows would show.
         EXPECT_NEAR(ModelAt<TDSPSTK_Wurley>(C, 0, 1)->FModDepth, 4 / 127.0, 1e-6);
         EXPECT_NEAR(ModelAt<TDSPSTK_Wurley>(C, 0, 2)->FModDepth, 5 / 127.0, 1e-6);
       }},
      {"NewCardForSaxofony",
       [](TInstrXSeriesBase& C) {
         auto* M = ModelAt<TDSPSTK_Saxofony>(C, 0, 1);
         EXPECT_NEAR(M->FNoiseGain, 0.315, 1e-3);
         EXPECT_NEAR(M->FPosition, 76 / 127.0, 1e-6);
         EXPECT_NEAR(M->FReedTable.FOffset, 0.4 + 0.6 * 25 / 127, 1e-6);
         EXPECT_EQ(M->FNoise.FKind, 1);
         EXPECT_EQ(M->FNoise.FRange, 1000);  // no range row
         EXPECT_NEAR(M->FVibrato.FFrequency, 2.2943, 1e-4);
         EXPECT_EQ(M->FVibratoGain, 0.0f);
       }},
      {"NewCardForBowed",
       [](TInstrXSeriesBase& C) {
         auto* M = ModelAt<TDSPSTK_Bowed>(C, 0, 1);
         EXPECT_NEAR(M->FBowTable.FSlope, 2.98425, 1e-5);
         EXPECT_NEAR(M->FBetaRatio, 0.12802, 1e-5);
         EXPECT_NEAR(M->FStringFilter.FA[1], -64 / 127.0, 1e-6);
         // Row 30 is at -30: 6.875 x 2^(-27/12) = 1.4453 Hz. Row 39 is at -32 for the second
         // model: 6.875 x 2^(-29/12) = 1.2876 Hz.
         EXPECT_NEAR(M->FVibrato.FFrequency, 1.4453, 1e-4);
         EXPECT_NEAR(ModelAt<TDSPSTK_Bowed>(C, 0, 2)->FVibrato.FFrequency, 1.2876, 1e-4);
       }},
      {"NewCardForBlowHole",
       [](TInstrXSeriesBase& C) {
         // Rows 26 and 27 close both holes of the first model.
         auto* M = ModelAt<TDSPSTK_Blowhole>(C, 0, 1);
         EXPECT_FLOAT_EQ(M->FTonehole.FB[0], 0.9995f);
         EXPECT_EQ(M->FVent.FGain, 0.0f);
         EXPECT_EQ(M->FNoise.FRange, 120);
         // Row 22 holds 110 for the first model, a slope of about -0.215. Row 31 holds 99 for the
         // second, about -0.237.
         EXPECT_NEAR(M->FReedTable.FSlope, -0.44 + 0.26 * 110 / 127, 1e-6);
         EXPECT_NEAR(ModelAt<TDSPSTK_Blowhole>(C, 0, 2)->FReedTable.FSlope, -0.44 + 0.26 * 99 / 127, 1e-6);
       }},
      {"NewCardForBottle",
       [](TInstrXSeriesBase& C) {
         EXPECT_EQ(ModelAt<TDSPSTK_BlowBotl>(C, 0, 1)->FVibratoGain, 0.0f);
         // Row 40's default of 5 is scaled by 0.4: 0.4 x 5/127 = 0.015748. The first model's gain
         // is 0, so the two rows are told apart.
         EXPECT_NEAR(ModelAt<TDSPSTK_BlowBotl>(C, 0, 2)->FVibratoGain, 0.015748, 1e-6);
         EXPECT_NEAR(ModelAt<TDSPSTK_BlowBotl>(C, 0, 1)->FVibrato.FFrequency, 4.0879, 1e-4);
         EXPECT_EQ(ModelAt<TDSPSTK_BlowBotl>(C, 0, 1)->FNoise.FRange, 1536);
       }},
      {"NewCardForModalBar",
       [](TInstrXSeriesBase& C) {
         auto* M = ModelAt<TDSPSTK_ModalBar>(C, 0, 1);
         EXPECT_NEAR(M->FWave.FFrequency, 0.310994, 1e-5);
         EXPECT_NEAR(M->FMasterGain, 0.383465, 1e-5);
         EXPECT_NEAR(M->FStrikePosition, 40 / 127.0, 1e-6);
         EXPECT_FLOAT_EQ(M->FVibrato.FFrequency, 64);
         EXPECT_NEAR(M->FDirectGain, 20 / 127.0, 1e-6);
         EXPECT_EQ(M->FVibratoGain, 0.0f);
         EXPECT_EQ(ModelAt<TDSPSTK_ModalBar>(C, 0, 2)->FDirectGain, 0.0f);  // row 34 at 0
         // The full 127 maps to position 1.0, which ties row 23 to the strike position beyond the
         // agreement of the default.
         SetCardParam(C, 23, 127);
         EXPECT_FLOAT_EQ(M->FStrikePosition, 1.0f);
         // The spare-named row 34 still reaches the second model.
         SetCardParam(C, 34, 1);
         // Row 34 runs from 0 to 1, yet its value is still divided by 127, so the top of the row
         // gives a gain of 1/127.
         EXPECT_FLOAT_EQ(ModelAt<TDSPSTK_ModalBar>(C, 0, 2)->FDirectGain, 1 / 127.0f);
       }},
      {"NewCardForMesh2D",
       [](TInstrXSeriesBase& C) {
         auto* M = ModelAt<TDSPSTK_Mesh2D>(C, 1, 1);
         EXPECT_EQ(M->FNX, 4);
         EXPECT_EQ(M->FNY, 5);
         EXPECT_NEAR(M->FFilterX[0].FGain, 0.950394, 1e-6);
         EXPECT_EQ(M->FYInput, 1);
       }},
      {"NewCardForBandedWG",
       [](TInstrXSeriesBase& C) {
         auto* M = ModelAt<TDSPSTK_BandedWG>(C, 0, 1);
         EXPECT_TRUE(M->FDoPluck);
         EXPECT_FALSE(M->FTrackVelocity);
         EXPECT_NEAR(M->FMaxVelocity, 0.0655118, 1e-6);
         EXPECT_NEAR(M->FBowTable.FSlope, 5.46457, 1e-5);
         // 3 is the top of the row's range, and choosing it has to reload the first model with the
         // 17 modes of that preset.
         SetCardParam(C, 29, 3);  // the preset row
         EXPECT_EQ(M->FPresetModes, 17);
       }},
      {"NewCardForShakers",
       [](TInstrXSeriesBase& C) {
         auto* M = ModelAt<TDSPSTK_Shakers>(C, 0, 1);
         // Energy rows add 200 x value / 127 when they change.
         const Single Before = M->FShakeEnergy;
         // Full scale adds 200 x 127/127 = 200 to whatever energy is there, so the level before
         // the change has to be read first.
         SetCardParam(C, 22, 127);
         EXPECT_FLOAT_EQ(M->FShakeEnergy, Before + 200);
         SetCardParam(C, 29, 5);  // the instrument row: the note alone chooses
         EXPECT_EQ(M->FPreset, 0);
         // A note start plays 440 Hz (preset 5) and then the note: E5 is
         // preset 12, and each note-on clears the energy first.
         CardNoteOn(C, 76, 127);
         Integer V = 0;
         while (V < 3 && C.XVoice(V)->FNote != 76) ++V;
         ASSERT_LT(V, 3);
         auto* N = ModelAt<TDSPSTK_Shakers>(C, V, 1);
         EXPECT_EQ(N->FPreset, 12);
         EXPECT_GT(N->FShakeEnergy, 0.0f);
         // The energy is the strike's alone, 200 times the voice's velocity. The 200 added through
         // row 22 above must not be left in it, because the note start clears the energy.
         EXPECT_NEAR(N->FShakeEnergy, 200 * C.XVoice(V)->FVelocity, 1e-3);
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Factory);
    auto Card = MakeXCard(C.Factory);
    C.Check(*Card);
  }
}

// The strings' spare vibrato rows send nothing: their models read 1 and
// 11 as stretch and damping.
TEST(PhysModelCards, StringsIgnoreTheirSpareVibratoRows) {
  auto Card = MakeXCard("NewCardForStifKarp");
  auto* M = ModelAt<TDSPSTK_StifKarp>(*Card, 0, 1);
  // Both values are read before the rows move and then compared for exact equality, since a row
  // that sends nothing cannot cause even a rounding difference.
  const Single Gain = M->FBaseLoopGain, Stretch = M->FStretching;
  SetCardParam(*Card, 30, 1);
  SetCardParam(*Card, 31, 1);
  EXPECT_EQ(M->FBaseLoopGain, Gain);
  EXPECT_EQ(M->FStretching, Stretch);
  // The counter-check: row 24 does reach the loop gain, 0.97 + 0.03 x 127/127 = 1.0, which shows
  // that the model being watched is the one the card drives.
  SetCardParam(*Card, 24, 127);
  EXPECT_FLOAT_EQ(M->FBaseLoopGain, 1.0f);
}

// ---- Playing --------------------------------------------------------------------

namespace {

// What a card sounds for a note, by its models' tuning; nil where the
// voicing is inharmonic (the bells, the organ's drawbars, the feedback FM
// and the voice, whose modulator shifts its carriers).
using TTuning = double (*)(double Note);

// One card with its notes, shared by the pitch, chord and release tests. A null Tuning takes the
// card out of the pitch test alone; the other two still play it.
struct TPlayCase {
  const char* Factory;
  // Three different notes, as many as the voices the chord and release tests look at. The release
  // test finds voices by note, so a repeated note would confuse it.
  SmallInt Notes[3];
  TTuning Tuning;
  double Cents;  // tolerance
};

double AtTheNote(double Note) { return NoteHz(Note); }
// The strings' loops are a sample longer than the note's period.
double SampleLong(double Note) { return kXRate / (kXRate / NoteHz(Note) + 1); }
// The flute's jet lengthens its loop by the jet ratio (0.08 + 0.48 x 64/127
// at the card's default), with the sample read back and the reflection
// filter's delay.
double FluteHz(double Note) {
  // The ratio repeats the card's default jet setting, about 0.322. The pole is that of the
  // reflection filter and depends on the sample rate.
  const double Ratio = 0.08 + 0.48 * 64 / 127.0, Pole = 0.7 - 2205.0 / kXRate;
  // The loop in samples: the delay, which is the period less 2, stretched by 1 + Ratio, then 1 for
  // the sample read back and Pole / (1 - Pole) for the filter. At about 1.32 periods the flute
  // sounds nearly five semitones below the note.
  return kXRate / ((1 + Ratio) * (kXRate / NoteHz(Note) - 2) + 1 + Pole / (1 - Pole));
}
// The saxofony's bore is half a sample longer than the delay it sets, the
// bowed string a sample shorter.
double HalfSampleShort(double Note) { return kXRate / (kXRate / NoteHz(Note) - 0.5); }
// A shorter loop sounds sharp, and more so the higher the note: with a period of 100 samples, a
// loop of 99 is about 17 cents up.
double SampleShort(double Note) { return kXRate / (kXRate / NoteHz(Note) - 1); }
// The FM flute's carrier is at 1.5 times the note.
double FifthUp(double Note) { return 1.5 * NoteHz(Note); }

const std::vector<TPlayCase>& PlayCases() {
  static const std::vector<TPlayCase> P = {
      {"NewCardForFlute", {67, 72, 79}, FluteHz, 30},
      {"NewCardForClarinet", {50, 57, 64}, AtTheNote, 20},
      {"NewCardForPlucked", {45, 57, 69}, SampleLong, 3},
      // The stiffness sections flatten it further (see the model's tests).
      {"NewCardForStifKarp", {40, 52, 64}, SampleLong, 30},
      {"NewCardForSitar", {50, 57, 62}, SampleLong, 5},
      {"NewCardForRhodesFM", {48, 57, 64}, AtTheNote, 5},
      {"NewCardForWurlitzer", {48, 57, 64}, AtTheNote, 5},
      {"NewCardForFMBells", {60, 64, 67}, nullptr, 0},
      {"NewCardForFMFlute", {60, 64, 67}, FifthUp, 5},
      {"NewCardForFeedbackFM", {48, 57, 64}, nullptr, 0},
      {"NewCardForHammondFM", {48, 57, 64}, nullptr, 0},
      {"NewCardForFMVoices", {48, 57, 64}, nullptr, 0},
      {"NewCardForSaxofony", {48, 60, 67}, HalfSampleShort, 5},
      {"NewCardForBowed", {48, 55, 62}, SampleShort, 8},
      {"NewCardForBlowHole", {48, 55, 62}, AtTheNote, 8},
      // Its loud default breath noise pulls the resonance tens of cents
      // about: the model's tests measure its pitch without it.
      {"NewCardForBottle", {60, 67, 72}, nullptr, 0},
      // The bar's excitation is far below its modes; the mesh, the bands
      // and the shakers are tuned by their own settings, not the note.
      {"NewCardForModalBar", {60, 64, 67}, nullptr, 0},
      {"NewCardForMesh2D", {60, 64, 67}, nullptr, 0},
      {"NewCardForBandedWG", {48, 55, 62}, nullptr, 0},
      {"NewCardForShakers", {64, 70, 85}, nullptr, 0},
  };
  return P;
}

}  // namespace

// Plays each tuned note on a card of its own and compares the measured pitch with what the model's
// loop or carrier should give, which is not always the pitch of the note.
TEST(PhysModelCards, EachCardPlaysItsNotesInTune) {
  for (const TPlayCase& C : PlayCases()) {
    if (!C.Tuning) continue;
    for (SmallInt Note : C.Notes) {
      SCOPED_TRACE(std::string(C.Factory) + " " + std::to_string(Note));
      auto Card = MakeXCard(C.Factory);
      CardNoteOn(*Card, Note, 100);
      // This stretch is rendered and dropped, so that the attack has passed before the pitch is
      // measured on the next one.
      RenderCard(*Card, 100, kXBlock);
      const std::vector<Single> S = RenderCard(*Card, 200, kXBlock);
      // A nearly silent signal has no pitch worth measuring, so the level is checked along with
      // it.
      EXPECT_GT(PeakOf(S), 0.001f);
      const double Want = C.Tuning(Note);
      // The expected pitch tells MeasurePitch where to look, and the result is compared in cents,
      // so one tolerance means the same at any note: 30 cents is about 1.7 %.
      EXPECT_NEAR(Cents(MeasurePitch(S, kXRate, Want), Want), 0.0, C.Cents);
    }
  }
}

// Voices play apart and are summed: with the same noise in each voice, a
// chord is the sum of its notes played alone.
TEST(PhysModelCards, AChordIsTheSumOfItsNotes) {
  for (const TPlayCase& C : PlayCases()) {
    SCOPED_TRACE(C.Factory);
    auto Chord = MakeXCard(C.Factory);
    // Voices 0 to 2 get seeds 1 to 3 before a note starts. Each solo card below gives its voice 0
    // the seed its note's voice had in the chord, so both draw the same noise.
    for (Integer V = 0; V < 3; ++V) SeedVoice(*Chord, V, static_cast<uint32_t>(V + 1));
    for (SmallInt N : C.Notes) CardNoteOn(*Chord, N, 100);
    const std::vector<Single> S = RenderCard(*Chord, 150, kXBlock);
    std::vector<Single> Sum(S.size(), 0.0f);
    for (Integer V = 0; V < 3; ++V) {
      auto Solo = MakeXCard(C.Factory);
      SeedVoice(*Solo, 0, static_cast<uint32_t>(V + 1));
      CardNoteOn(*Solo, C.Notes[V], 100);
      // The solo note has to land in voice 0, the one that was seeded; in another voice its noise
      // would differ from the chord's.
      EXPECT_EQ(Solo->XVoice(0)->FNote, C.Notes[V]);
      const std::vector<Single> One = RenderCard(*Solo, 150, kXBlock);
      // Without this check a note that stays silent both alone and in the chord would go
      // unnoticed, because the sums would still agree.
      EXPECT_GT(PeakOf(One), 0.0f) << V;
      for (size_t I = 0; I < Sum.size(); ++I) Sum[I] += One[I];
    }
    // Adding floats in another order rounds differently, so the tolerance grows with the chord's
    // peak: 4e-5 at a peak of 4. It does not go below 1e-5 for quiet cards.
    const Single Tolerance = 1e-5f * std::max(1.0f, PeakOf(S));
    // Stops at the first sample that differs; a real mismatch would otherwise report thousands of
    // them.
    for (size_t I = 0; I < S.size(); ++I) ASSERT_NEAR(S[I], Sum[I], Tolerance) << I;
  }
}

TEST(PhysModelCards, ReleaseEndsEachNote) {
  for (const TPlayCase& C : PlayCases()) {
    SCOPED_TRACE(C.Factory);
    auto Card = MakeXCard(C.Factory);
    for (SmallInt N : C.Notes) CardNoteOn(*Card, N, 100);
    RenderCard(*Card, 50, kXBlock);
    // The middle note is released first, so that a voice before it and one after it have to go on
    // sounding.
    CardNoteOff(*Card, C.Notes[1]);
    // The base's release is 56 ms: the released voice ends, the others play.
    RenderCard(*Card, 60, kXBlock);
    Integer Sounding = 0;
    for (Integer V = 0; V < 3; ++V) {
      const TDSPSTK_Voice2* X = Card->XVoice(V);
      // A voice keeps its note number after it goes idle, and this is how the released one is
      // recognised.
      if (X->FNote == C.Notes[1]) {
        EXPECT_EQ(X->FState, kVoiceIdle);
      } else {
        EXPECT_EQ(X->FState, kVoiceHeld);
        ++Sounding;
      }
    }
    // Counts the held voices so that both remaining notes must be there; a voice that lost its
    // note could not pass unseen.
    EXPECT_EQ(Sounding, 2);
    CardNoteOff(*Card, C.Notes[0]);
    CardNoteOff(*Card, C.Notes[2]);
    RenderCard(*Card, 60, kXBlock);
    // Once the last voices have ended, the card has to report that it has no output, and the
    // further render below has to be exactly zero, with no tail left in the models.
    EXPECT_EQ(Card->FOutputPresent, 0);
    const std::vector<Single> After = RenderCard(*Card, 5, kXBlock, 0, false);
    EXPECT_EQ(PeakOf(After), 0.0f);
  }
}

// The struck bar at its defaults sounds at a level a user can take: a note
// and a chord peak below full scale and above -30 dBFS (its plain mode
// filters once gave about a hundred times full scale).
TEST(PhysModelCards, TheModalBarPlaysBelowFullScale) {
  // The vector type is spelled out because the loop needs one element type for both note lists.
  // Each list gets a new card, so the single note does not ring into the chord.
  for (const std::vector<SmallInt>& Notes : {std::vector<SmallInt>{60}, std::vector<SmallInt>{60, 64, 67}}) {
    auto Card = MakeXCard("NewCardForModalBar");
    for (SmallInt N : Notes) CardNoteOn(*Card, N, 100);
    // One render covers the strike and the ringing after it, so the peak is that of the whole
    // sound and not just of its decay.
    const Single Peak = PeakOf(RenderCard(*Card, 500, kXBlock));
    SCOPED_TRACE(Notes.size());
    EXPECT_LT(Peak, 1.0f);
    // -30 dBFS as a linear peak is 10^(-1.5), about 0.032; the upper limit of 1.0 above is full
    // scale.
    EXPECT_GT(Peak, std::pow(10.0f, -30.0f / 20.0f));
  }
}

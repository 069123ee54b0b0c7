/*
 * Describes the five blown cards as constant tables and builds them. A model block is up to seven
 * consecutive rows, and the row's place in the block picks the control number from the card's
 * list, with 0 for a row that sends nothing; the second model's block lies nine rows after the
 * first and uses the same list. Four cards hand their rows over inside the spec given to the
 * constructor, while BlowHole adds its own when the parameters are defined.
 */
#include "physmodels/cards/woodwindcards.h"

namespace {

// These texts are shared between cards as well as between the two models of a card, so a change of
// wording shows up on several of them.
const char* const kVibFrq = "Vibrato Frequency in hertz";
const char* const kVibGain = "Gain of the vibrato";
const char* const kNoiseLevel = "Level for noise input to wind synthesizer - similar to how hard you'd breathe";
const char* const kNoiseAdjust = "Adjusts the positive values in the noise generator ";

// Traced through kWindControls, row 23 sends control 2, row 24 sends 4, row 25 sends 5019, row 26
// sends 128, row 27 sends 8 and row 28 sends 1090. Rows 32 to 37 repeat this for the second model,
// and the vibrato rows 30, 31, 39 and 40 lie outside the seven.
const TXCardRow kFluteRows[] = {
    {23, "Osc1JetDelay", 34, 0, 127, 64, 1, ""},
    {24, "Osc1NoiseLevel", 34, 0, 127, 3, 0, kNoiseLevel},
    {25, "Osc1NoiseAdjust", 34, 0, 127, 115, 1, kNoiseAdjust},
    {26, "Osc1BreathPressure", 34, 0, 127, 64, 0, ""},
    {27, "Osc1JetSaturate", 34, 0, 127, 110, 0, ""},
    {28, "Osc1NoiseType", 8, 0, 32, 1, 0, ""},
    {30, "Osc1VibFrq", 28, -128, 60, -20, 0, kVibFrq},
    {31, "Osc1VibGain", 34, 0, 127, 0, 0, kVibGain},
    {32, "Osc2JetDelay", 34, 0, 127, 64, 1, ""},
    {33, "Osc2NoiseLevel", 34, 0, 127, 3, 0, kNoiseLevel},
    {34, "Osc2NoiseAdjust", 34, 0, 127, 115, 1, kNoiseAdjust},
    {35, "Osc2BreathPressure", 34, 0, 127, 64, 0, ""},
    {36, "Osc2JetSaturate", 34, 0, 127, 110, 0, ""},
    {37, "Osc2NoiseType", 8, 0, 36, 1, 0, ""},
    {39, "Osc2VibFrq", 28, -128, 60, -20, 0, kVibFrq},
    {40, "Osc2VibGain", 34, 0, 127, 0, 0, kVibGain},
};

// The order has to match kFluteRows position by position, because both cards use kWindControls:
// the fifth row is jet saturation there and feedback here, and both go out as control 8. The two
// blocks are not copies of each other: noise adjust is 64 in row 25 but 5 in row 34, and breath
// pressure is 1 in row 26 but 5 in row 35.
const TXCardRow kClarinetRows[] = {
    {23, "Osc1ReedStiffness", 34, 0, 127, 120, 1, "Stiffness of woodwind instruments reed"},
    {24, "Osc1NoiseLevel", 34, 0, 127, 5, 1, kNoiseLevel},
    {25, "Osc1NoiseAdjust", 34, 0, 127, 64, 1, kNoiseAdjust},
    {26, "Osc1BreathPressure", 34, 0, 127, 1, 1, ""},
    {27, "Osc1FbkAdjust", 34, 0, 127, 64, 0, ""},
    {28, "Osc1NoiseType", 8, 0, 32, 1, 0, ""},
    {30, "Osc1VibFrq", 28, -128, 60, -22, 0, kVibFrq},
    {31, "Osc1VibGain", 34, 0, 127, 0, 0, kVibGain},
    {32, "Osc2ReedStiffness", 34, 0, 127, 120, 1, "Stiffness of woodwind instruments reed"},
    {33, "Osc2Noiselevel", 34, 0, 127, 5, 1, kNoiseLevel},
    {34, "Osc2NoiseAdjust", 34, 0, 127, 5, 1, kNoiseAdjust},
    {35, "Osc2BreathPressure", 34, 0, 127, 5, 1, ""},
    {36, "Osc2FbkAdjust", 34, 0, 127, 64, 0, ""},
    {37, "Osc2NoiseType", 8, 0, 32, 1, 0, ""},
    {39, "Osc2VibFrq", 28, -128, 60, -22, 0, kVibFrq},
    {40, "Osc2VibGain", 34, 0, 127, 0, 0, kVibGain},
};

// The blocks begin at rows 22 and 31 here, one earlier than on the flute and clarinet, and the
// vibrato rows move with them to 29, 30, 38 and 39. This model has no noise range row, so breath
// pressure comes third and kSaxofonyControls has 128 in third place.
const TXCardRow kSaxofonyRows[] = {
    {22, "Osc1ReedStiffness", 34, 0, 127, 120, 1, ""},
    {23, "Osc1NoiseLevel", 34, 0, 127, 100, 0, ""},
    {24, "Osc1BreathPressure", 34, 0, 127, 64, 1, ""},
    {25, "Osc1BlowPosition", 34, 0, 127, 76, 1, "N/A"},
    {26, "Osc1ReedAperture", 34, 0, 127, 25, 1, ""},
    {27, "Osc1NoiseType", 8, 0, 32, 1, 0, ""},
    {29, "Osc1VibFrq", 28, -128, 60, -22, 0, kVibFrq},
    {30, "Osc1VibGain", 34, 0, 127, 0, 0, kVibGain},
    {31, "Osc2ReedStiffness", 34, 0, 127, 120, 0, ""},
    {32, "Osc2NoiseLevel", 34, 0, 127, 100, 0, ""},
    {33, "Osc2BreathPressure", 34, 0, 127, 64, 1, ""},
    {34, "Osc2BlowPosition", 34, 0, 127, 76, 1, ""},
    {35, "Osc2ReedAperture", 34, 0, 127, 25, 1, ""},
    {36, "Osc2NoiseType", 8, 0, 32, 1, 0, ""},
    {38, "Osc2VibFrq", 28, -128, 60, -22, 0, kVibFrq},
    {39, "Osc2VibGain", 34, 0, 127, 0, 0, kVibGain},
};

const char* const kEnvTarget = "Internal length of woodwind instrument attack , not associated with the envelopes";

// Only four rows of each block are in use. Noise type is the fourth, row 26 or 35, and goes out as
// control 2, whereas the other cards in this group send theirs as 1090. Control numbers therefore
// have a meaning only together with their model.
const TXCardRow kBottleRows[] = {
    {23, "Osc1NoiseLevel", 34, 0, 127, 121, 1, kNoiseLevel},
    {24, "Osc1NoiseAdjust", 34, 0, 127, 64, 1, kNoiseAdjust},
    {25, "Osc1EnvTarget", 34, 0, 127, 110, 1, kEnvTarget},
    {26, "Noise Type", 8, 0, 32, 1, 0, ""},
    {30, "Osc1VibFrq", 28, -128, 60, -12, 0, kVibFrq},
    {31, "Osc1VibGain", 34, 0, 127, 0, 0, kVibGain},
    {32, "Osc2NoiseLevel", 34, 0, 127, 121, 1, kNoiseLevel},
    {33, "Osc2NoiseAdjust", 34, 0, 127, 64, 1, kNoiseAdjust},
    {34, "Osc2EnvTarget", 34, 0, 127, 115, 1, kEnvTarget},
    {35, "Noise Type", 8, 0, 32, 1, 0, ""},
    {39, "Osc2VibFrq", 28, -128, 60, -12, 0, kVibFrq},
    {40, "Osc2VibGain", 34, 0, 127, 5, 0, kVibGain},
};

// The two holes of the first block carry the second's names.
const TXCardRow kBlowHoleRows[] = {
    {22, "Os1ReedStiffness", 34, 0, 127, 110, 0, "Stiffness of woodwind instruments reed"},
    {23, "Osc1NoiseLevel", 34, 0, 127, 32, 0, ""},
    {24, "Osc1NoiseAdjust", 34, 0, 127, 5, 0, ""},
    {25, "Osc1BreathPressure", 34, 0, 127, 20, 0, ""},
    {26, "Osc2ToneHole", 34, 0, 127, 0, 0, ""},
    {27, "Osc2Vent", 34, 0, 127, 0, 0, ""},
    {28, "Osc1NoiseType", 8, 0, 32, 1, 0, ""},
    {29, "Reserved", 8, 0, 1, 0, 0, ""},
    {30, "Reserved", 8, 0, 127, 0, 0, ""},
    {31, "Osc2ReedStiffness", 34, 0, 127, 99, 0, ""},
    {32, "Osc2NoiseLevel", 34, 0, 127, 20, 0, ""},
    {33, "Osc2NoiseAdjust", 34, 0, 127, 5, 0, ""},
    {34, "Osc2BreathPressure", 34, 0, 127, 24, 0, ""},
    {35, "Osc2ToneHole", 34, 0, 127, 0, 0, ""},
    {36, "Osc2Vent", 34, 0, 127, 0, 0, ""},
    {37, "Osc2NoiseType", 8, 0, 32, 1, 0, ""},
    {38, "Reserved", 8, 0, 1, 0, 0, ""},
    {39, "Reserved", 8, 0, 1, 0, 0, ""},
};

// Rows A to E and the first spare row of both woodwinds: the same controls.
constexpr TXModelControls kWindControls = {{2, 4, 5019, 128, 8, 1090, 0}};

// Reed stiffness, noise level, breath pressure, blow position, reed
// aperture, noise kind; the spare row sends nothing.
constexpr TXModelControls kSaxofonyControls = {{2, 4, 128, 5020, 26, 1090, 0}};
// Reed stiffness, noise level and range, breath pressure, tonehole, vent,
// noise kind; the vibrato rows are spare.
constexpr TXModelControls kBlowHoleControls = {{2, 4, 5019, 128, 11, 1, 1090}, 0};

// Noise level and range, breath envelope, noise kind.
constexpr TXModelControls kBottleControls = {{4, 5019, 128, 2, 0, 0, 0}};

// Flute and clarinet share one control list, so a change to kWindControls made for one card
// changes what the other sends.
const TXCardSpec kFlute = {"NewCardForFlute", kFluteRows, kWindControls};
const TXCardSpec kClarinet = {"NewCardForClarinet", kClarinetRows, kWindControls};
const TXCardSpec kSaxofony = {"NewCardForSaxofony", kSaxofonyRows, kSaxofonyControls};
// The row list is empty because DefineParameters puts kBlowHoleRows in. The control list has no
// spare place: all seven rows from 22 to 28 send, ending with the noise kind in row 28. Its
// vibrato member is 0 because 11 and 1 are the tonehole and the vent here.
const TXCardSpec kBlowHole = {"NewCardForBlowHole", {}, kBlowHoleControls};
const TXCardSpec kBottle = {"NewCardForBottle", kBottleRows, kBottleControls};

}  // namespace

InstrFlute1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kFlute) {}
// The clarinet's namespace carries the general woodwind name, and the catalogue lists it under
// that same unit name.
InstrWoodWind1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kClarinet) {}
InstrSaxofony1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kSaxofony) {}
InstrBlowHole1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kBlowHole) {}
InstrBlowBotl1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kBottle) {}

// Lets the base define its parameters first and then lays the card's own rows over them, so that
// these definitions come last.
Integer InstrBlowHole1::TToneCellInstrument::DefineParameters() {
  const Integer Count = TXSeriesModelCard::DefineParameters();
  DefineRows(kBlowHoleRows);
  // This is the base's count, taken before the card's rows went in; DefineRows does not change it.
  // A row with a number beyond the base's range would not be counted.
  return Count;
}

// Each call makes a separate card and keeps no pointer to it, so the caller has only the returned
// handle to reach it by.
TToneCellHandle NewCardForFlute() { return (new InstrFlute1::TToneCellInstrument)->GetHandle(); }
TToneCellHandle NewCardForClarinet() { return (new InstrWoodWind1::TToneCellInstrument)->GetHandle(); }
TToneCellHandle NewCardForSaxofony() { return (new InstrSaxofony1::TToneCellInstrument)->GetHandle(); }
TToneCellHandle NewCardForBlowHole() { return (new InstrBlowHole1::TToneCellInstrument)->GetHandle(); }
TToneCellHandle NewCardForBottle() { return (new InstrBlowBotl1::TToneCellInstrument)->GetHandle(); }

/*
 * Describes the four string cards as constant tables and builds them. Each spec joins a factory
 * name, the rows the card sets for itself and the control numbers for one block of model rows; the
 * same numbers serve the second model's block nine rows further on. The constructors only pass
 * their spec to the shared card template, and the factories return the handle of a new card.
 */
#include "physmodels/cards/stringcards.h"

namespace {

// The strings have no vibrato: their vibrato rows are spare and send
// nothing (the numbers 1 and 11 mean other things to these models).
constexpr Single kNoVibrato = 0;

// These are the vibrato rows alone, two for each model. The control numbers in kPlucked are all 0
// as well, so this card sends nothing from its model rows.
const TXCardRow kPluckedRows[] = {
    {30, "Reserved", 8, 0, 1, 0, 0, "N/A"},
    {31, "Reserved", 8, 0, 1, 0, 0, "N/A"},
    {39, "Reserved", 8, 0, 1, 0, 0, "N/A"},
    {40, "Reserved", 8, 0, 1, 0, 0, "N/A"},
};

// Rows 23 to 26 go out as controls 4, 11, 1 and 5019, and rows 32 to 35 do the same for the second
// model. Rows 27 and 36 stand fifth in their blocks, where the number is 0, so they send nothing.
const TXCardRow kStifKarpRows[] = {
    {23, "Osc1PickPos", 34, 0, 127, 64, 1, "Pick position along string"},
    {24, "Osc1StringDamp", 34, 0, 127, 20, 1, "String damping"},
    {25, "Osc1StringDetune", 34, 0, 127, 0, 1, "String detune"},
    {26, "Osc1NoiseAdjust", 34, 0, 127, 127, 0, ""},
    {27, "Reserved", 8, 0, 1, 0, 0, "N/A"},
    {30, "Reserved", 8, 0, 1, 0, 0, ""},
    {31, "Reserved", 8, 0, 1, 0, 0, ""},
    {32, "Osc2PickPos", 34, 0, 127, 64, 1, "Pick position along string"},
    {33, "Osc2StringDamp", 34, 0, 127, 20, 1, "String damping"},
    {34, "Osc2StringDEtune", 34, 0, 127, 0, 1, "String detune"},
    {35, "Osc2NoiseADjust", 34, 0, 127, 127, 0, "N/A"},
    {36, "Reserved", 8, 0, 1, 0, 0, "N/A"},
    {39, "Reserved", 8, 0, 1, 0, 0, ""},
    {40, "Reserved", 8, 0, 1, 0, 0, ""},
};

const char* const kForce = "Combination of pressure from both hands";
const char* const kNoiseKinds = "0=Noise1,1=White";

// On the static base the blocks begin at rows 22 and 31, one earlier than on the other three
// cards. Row 25 is the fourth of its block and takes the fourth number in kSitar, 2, as row 34
// does for the second model. Moving a row here means moving its number there too.
const TXCardRow kSitarRows[] = {
    {22, "Osc1NoiseAdjust", 34, 0, 127, 40, 0, ""},
    {23, "Osc1Damp", 8, 0, 127, 6, 1, ""},
    {24, "Osc1Force", 8, 0, 127, 70, 1, kForce},
    {25, "Osc1NoiseType", 8, 0, 8, 1, 0, kNoiseKinds},
    {26, "Osc1Invert", 11, 0, 1, 0, 0, ""},
    {29, "Reserved", 8, 0, 1, 0, 0, ""},
    {30, "Reserved", 8, 0, 1, 0, 0, ""},
    {31, "Osc2NoiseAdjust", 34, 0, 127, 40, 0, ""},
    {32, "Osc2Damp", 8, 0, 127, 6, 1, "String damping"},
    {33, "Osc2Force", 8, 0, 127, 70, 1, kForce},
    {34, "Osc2NoiseType", 8, 0, 8, 0, 0, kNoiseKinds},
    {35, "Osc2Invert", 11, 0, 1, 0, 0, ""},
    {38, "Reserved", 54, 0, 1, 0, 0, ""},
    {39, "Reserved", 54, 0, 1, 0, 0, ""},
};

const char* const kBowAttack =
    "Internal length of woodwind instrument attack , not associated with the envelopes";

// The one table here with real vibrato rows: 30 and 31 for the first model, 39 and 40 for the
// second. That is why kBowed does not pass kNoVibrato.
const TXCardRow kBowedRows[] = {
    {23, "Osc1BowPressure", 34, 0, 127, 64, 1, ""},
    {24, "Osc1BowPosition", 34, 0, 127, 64, 1, ""},
    {25, "Osc1StringEnv", 34, 0, 127, 64, 1, kBowAttack},
    {26, "Osc1StringDamp", 34, 0, 127, 64, 1, ""},
    {27, "Osc1BodyRes", 34, 0, 127, 64, 1, ""},
    {30, "Osc1VibFrq", 28, -128, 60, -30, 0, "Vibrato Frequency in hertz"},
    {31, "Osc1VibGain", 34, 0, 127, 0, 0, "Gain of the vibrato"},
    {32, "Osc2BowPressure", 34, 0, 127, 64, 1, ""},
    {33, "Osc2BowPosition", 34, 0, 127, 64, 1, ""},
    {34, "Osc2StringEnv", 34, 0, 127, 64, 1, kBowAttack},
    {35, "Osc2StringDamp", 34, 0, 127, 64, 1, ""},
    {36, "Osc2BodyRes", 34, 0, 127, 64, 1, ""},
    {39, "Osc2VibFrq", 28, -128, 60, -32, 0, "Vibrato Frequency in hertz"},
    {40, "Osc2VibGain", 34, 0, 127, 0, 0, "Gain of the vibrato"},
};

const TXCardSpec kPlucked = {"NewCardForPlucked", kPluckedRows, {{0, 0, 0, 0, 0, 0, 0}, kNoVibrato}};
// Controls 11 and 1 are string damping and detune here, so a vibrato row sent under either number
// would alter the string. Without kNoVibrato the member would fall back to its default.
const TXCardSpec kStifKarp = {"NewCardForStifKarp", kStifKarpRows, {{4, 11, 1, 5019, 0, 0, 0}, kNoVibrato}};
const TXCardSpec kSitar = {"NewCardForSitar", kSitarRows, {{5019, 11, 4, 2, 8, 0, 0}, kNoVibrato}};

// Bow pressure, bow position, bow envelope, string damping, body
// resonance; the spare rows send nothing.
const TXCardSpec kBowed = {"NewCardForBowed", kBowedRows, {{2, 4, 128, 64, 65, 0, 0}}};

}  // namespace

InstrPlucked1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kPlucked) {}
InstrStifKarp1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kStifKarp) {}
InstrSitar1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kSitar) {}
InstrBowed1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kBowed) {}

TToneCellHandle NewCardForPlucked() { return (new InstrPlucked1::TToneCellInstrument)->GetHandle(); }
TToneCellHandle NewCardForStifKarp() { return (new InstrStifKarp1::TToneCellInstrument)->GetHandle(); }
TToneCellHandle NewCardForSitar() { return (new InstrSitar1::TToneCellInstrument)->GetHandle(); }
TToneCellHandle NewCardForBowed() { return (new InstrBowed1::TToneCellInstrument)->GetHandle(); }

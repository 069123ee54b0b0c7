#include "physmodels/cards/woodwindcards.h"

namespace {

const char* const kVibFrq = "Vibrato Frequency in hertz";
const char* const kVibGain = "Gain of the vibrato";
const char* const kNoiseLevel = "Level for noise input to wind synthesizer - similar to how hard you'd breathe";
const char* const kNoiseAdjust = "Adjusts the positive values in the noise generator ";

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

// Rows A to E and the first spare row of both woodwinds: the same controls.
constexpr TXModelControls kWindControls = {{2, 4, 5019, 128, 8, 1090, 0}};

const TXCardSpec kFlute = {"NewCardForFlute", kFluteRows, kWindControls};
const TXCardSpec kClarinet = {"NewCardForClarinet", kClarinetRows, kWindControls};

}  // namespace

InstrFlute1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kFlute) {}
InstrWoodWind1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kClarinet) {}

TToneCellHandle NewCardForFlute() { return (new InstrFlute1::TToneCellInstrument)->GetHandle(); }
TToneCellHandle NewCardForClarinet() { return (new InstrWoodWind1::TToneCellInstrument)->GetHandle(); }

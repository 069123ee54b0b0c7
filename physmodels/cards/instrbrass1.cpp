/*
 * Builds the Brass card from constant data: a table of parameter rows and a spec that pairs the
 * rows of a model block, by position, with the control numbers sent to the model. The constructor
 * hands that spec to the card template, and the factory returns the new card's handle.
 */
#include "physmodels/cards/instrbrass1.h"

namespace {

// Lip tension rows 22 and 31 share this text, so an edit here changes both models' rows alike.
const char* const kLips = "Tesnion of players lips";
const char* const kSlide = "Amount slide is pulled or pushed by player";

// A louder Gain row than the base's, and the two model blocks.
const TXCardRow kBrassRows[] = {
    {4, "Gain", 8, 0, 2000, 750, 0, "Master gain , useful for faint instruments that need lots of volume ."},
    {22, "Osc1Liptension", 34, 0, 127, 120, 1, kLips},
    {23, "Osc1SlideLength", 34, 0, 127, 5, 1, kSlide},
    {24, "Osc1Volume", 34, 0, 127, 106, 1, ""},
    {25, "Osc1MouthPressure", 34, 0, 127, 40, 1, ""},
    {26, "Osc1BorePressure", 34, 0, 127, 100, 1, ""},
    {29, "Osc1VibFrq", 28, -128, 60, -13, 0, "Vibrato Frequency in hertz"},
    {30, "Osc1VibGain", 34, 0, 127, 0, 0, "Gain of the vibrato"},
    {31, "Osc2LipTension", 34, 0, 127, 120, 1, kLips},
    {32, "Osc2SlideLength", 34, 0, 127, 5, 1, kSlide},
    {33, "Osc2Volume", 34, 0, 127, 106, 1, ""},
    {34, "Osc2MouthPressure", 34, 0, 127, 41, 1, ""},
    {35, "Osc2BorePressure", 34, 0, 127, 100, 1, ""},
    {38, "Osc2VibFrq", 28, -128, 60, -13, 0, "Vibrato Frequency in hertz"},
    {39, "Osc2VibGain", 34, 0, 127, 0, 0, "Gain of the vibrato"},
};

// Lip tension, slide length, volume, mouth pressure, bore pressure; the
// two spare rows send nothing.
const TXCardSpec kBrass = {"NewCardForBrass", kBrassRows, {{2, 4, 128, 5019, 8, 0, 0}}};

}  // namespace

InstrBrass1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kBrass) {}

// The factory keeps no pointer to the new card, so the handle is all the caller gets.
TToneCellHandle NewCardForBrass() { return (new InstrBrass1::TToneCellInstrument)->GetHandle(); }

#include "physmodels/cards/percussioncards.h"

#include <array>

namespace {

constexpr const char* kGainText = "Master gain , useful for faint instruments that need lots of volume .";

// The note chooses the shaker; the instrument rows send a number the
// model ignores, so they send nothing here.
const TXCardRow kShakersRows[] = {
    {4, "Gain", 8, 0, 2000, 1000, 0, kGainText},
    {22, "Osc1Energy", 34, 0, 127, 20, 0, ""},
    {23, "Osc1Decay", 34, 0, 127, 40, 1, ""},
    {24, "Osc1XCount", 34, 0, 127, 64, 1, ""},
    {25, "Osc1Res", 34, 0, 127, 20, 1, ""},
    {26, "Osc1Energy2", 34, 0, 127, 0, 0, "N/A"},
    {29, "Osc1Inst", 34, 0, 127, 0, 0, "N/A"},
    {30, "Reserved", 8, 0, 1, 0, 0, ""},
    {31, "Osc2Energy", 34, 0, 127, 21, 0, ""},
    {32, "Osc2Decay", 34, 0, 127, 42, 1, ""},
    {33, "Osc2XCount", 34, 0, 127, 64, 1, ""},
    {34, "Osc2Res", 34, 0, 127, 20, 1, ""},
    {35, "Osc2Energy2", 34, 0, 127, 0, 0, "N/A"},
    {38, "Osc2Inst", 34, 0, 127, 0, 0, ""},
    {39, "Reserved", 8, 0, 1, 0, 0, ""},
};

// Shake, decay, number of objects, resonance, shake again.
const TXCardSpec kShakers = {"NewCardForShakers", kShakersRows, {{2, 11, 4, 1, 128, 0, 0}, 0}};

// The mesh's and the bar's rows: X, Y, decay and position of each model,
// with the card's own Gain row and second position row.
constexpr std::array<TXCardRow, 15> XYRows(TXCardRow Gain, TXCardRow Pos2) {
  return {Gain,
          TXCardRow{22, "Osc1X", 34, 0, 127, 20, 0, ""},
          {23, "Osc1Y", 34, 0, 127, 40, 0, ""},
          {24, "Osc1Decay", 34, 0, 127, 64, 0, ""},
          {25, "Osc1Pos", 34, 0, 127, 20, 0, ""},
          {26, "Reserved", 34, 0, 1, 0, 0, "N/A"},
          {29, "Reserved", 8, 0, 1, 0, 0, "N/A"},
          {30, "Reserved", 8, 0, 1, 0, 0, ""},
          {31, "Osc2X", 34, 0, 127, 21, 0, ""},
          {32, "Osc2Y", 34, 0, 127, 42, 0, ""},
          {33, "Osc2Decay", 34, 0, 127, 5, 0, ""},
          Pos2,
          {35, "Reserved", 34, 0, 1, 0, 0, "N/A"},
          {38, "Reserved", 8, 0, 1, 0, 0, ""},
          {39, "Reserved", 8, 0, 1, 0, 0, ""}};
}

constexpr auto kMesh2DRows =
    XYRows({4, "Gain", 8, 0, 9000, 1024, 0, kGainText}, {34, "Osc2Pos", 34, 0, 127, 20, 0, ""});
// The bar's presets never change on the card: it sends no preset number.
// Its second position row is named spare but still sets the second
// model's direct gain.
constexpr auto kModalBarRows =
    XYRows({4, "Gain", 8, 0, 2000, 1000, 0, kGainText}, {34, "Reserved", 34, 0, 1, 0, 0, ""});

// Both the mesh and the bar: X, Y, decay and position rows; no vibrato rows.
constexpr TXModelControls kXYControls = {{2, 4, 11, 1, 0, 0, 0}, 0};
const TXCardSpec kMesh2D = {"NewCardForMesh2D", kMesh2DRows, kXYControls};

// The template's dispatch sends nothing for the bar: its rows go from
// ParameterChanged.
const TXCardSpec kModalBar = {"NewCardForModalBar", kModalBarRows, {{0, 0, 0, 0, 0, 0, 0}, 0}};

const TXCardRow kBandedWGRows[] = {
    {4, "Gain", 8, 0, 3000, 1024, 0, kGainText},
    {22, "Osc1BowPressure", 34, 0, 127, 64, 1, ""},
    {23, "Osc1BowMotion", 34, 0, 127, 64, 1, ""},
    {24, "Osc1BowVelocity", 34, 0, 127, 64, 1, ""},
    {25, "Osc1Gain", 34, 0, 127, 64, 1, ""},
    {26, "Osc1VibFrq", 34, 0, 127, 64, 1, ""},
    {27, "Osc1Sustain", 34, 0, 127, 64, 1, ""},
    {28, "Osc1VelTrck", 34, 0, 127, 64, 1, ""},
    {29, "Osc1SetPreset", 8, 0, 3, 0, 1, ""},
    {30, "Reserved", 8, 0, 1, 0, 0, ""},
    {31, "Osc2Bowpressure", 34, 0, 127, 64, 1, ""},
    {32, "Osc2Bowmotion", 34, 0, 127, 64, 1, ""},
    {33, "Osc2BowVelocity", 34, 0, 127, 64, 1, ""},
    {34, "Osc2Gain", 34, 0, 127, 64, 1, ""},
    {35, "Osc2VibFrq", 34, 0, 127, 64, 1, ""},
    {36, "Osc2Sustain", 34, 0, 127, 64, 1, ""},
    {37, "Osc2VelTrck", 34, 0, 127, 64, 1, ""},
    {38, "Osc2SetMode", 8, 0, 3, 0, 1, ""},
    {39, "Reserved", 8, 0, 1, 0, 0, ""},
};

// Bow pressure, bow motion, bow velocity, loop gain, integration, strike
// or bow, velocity tracking; the vibrato-frequency row chooses the preset.
const TXCardSpec kBandedWG = {"NewCardForBandedWG", kBandedWGRows, {{2, 4, 128, 1, 11, 64, 65}, 0, 16}};

}  // namespace

InstrModalbar1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kModalBar) {}

void InstrModalbar1::TToneCellInstrument::ParameterChanged(Integer Index) {
  TXSeriesModelCard::ParameterChanged(Index);
  // Stick hardness, strike position, vibrato Hz, direct gain.
  DispatchModelRow(Index, kXYControls);
}

InstrShakers1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kShakers) {}
InstrMesh2D1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kMesh2D) {}
InstrBandedWG1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kBandedWG) {}

TToneCellHandle NewCardForModalBar() { return (new InstrModalbar1::TToneCellInstrument)->GetHandle(); }
TToneCellHandle NewCardForShakers() { return (new InstrShakers1::TToneCellInstrument)->GetHandle(); }
TToneCellHandle NewCardForMesh2D() { return (new InstrMesh2D1::TToneCellInstrument)->GetHandle(); }
TToneCellHandle NewCardForBandedWG() { return (new InstrBandedWG1::TToneCellInstrument)->GetHandle(); }

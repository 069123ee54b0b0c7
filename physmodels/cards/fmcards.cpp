/*
 * Describes seven FM instrument cards as data and creates them. A table of rows and a control
 * mapping are joined in a TXCardSpec, the card's constructor hands that spec to the shared base
 * TXSeriesModelCard, and a NewCardFor function builds the card and returns its handle. Only the
 * voices card adds behaviour of its own here, showing phoneme names as parameter text. Each table
 * describes two oscillators in two blocks of rows, the second numbered nine above the first, so a
 * change to one block usually has a counterpart in the other.
 */
#include "physmodels/cards/fmcards.h"

#include <string>

namespace {

// Both texts are used by all seven tables, so an edit here shows on each card.
const char* const kVibFrq = "Vibrato Frequency in hertz";
const char* const kVibGain = "Gain of the vibrato";

// Each entry carries its own row number, so the gaps at 28, 29, 37 and 38 are deliberate skips in
// the numbering and not positions in the array. Osc1 takes 23 to 31 and Osc2 32 to 40: Osc1Tone at
// 23 pairs with Osc2Tone at 32.
const TXCardRow kRhodesRows[] = {
    {23, "Osc1Tone", 34, 0, 127, 4, 0, ""},        {24, "Osc1Expression", 34, 0, 127, 0, 1, ""},
    {25, "Osc1FMDecay", 34, 0, 127, 64, 1, ""},    {26, "Reserved", 8, 0, 1, 0, 0, ""},
    {27, "Reserved", 8, 0, 1, 0, 0, "N/A"},        {30, "Osc1VibFrq", 28, -128, 60, -18, 0, kVibFrq},
    {31, "Osc1VibGain", 34, 0, 127, 0, 0, kVibGain},
    {32, "Osc2Tone", 34, 0, 127, 4, 0, ""},        {33, "Osc2Expression", 34, 0, 127, 0, 1, ""},
    {34, "Osc2FMDecay", 34, 0, 127, 64, 1, ""},    {35, "Reserved", 8, 0, 1, 0, 0, ""},
    {36, "Reserved", 8, 0, 1, 0, 0, "N/A"},        {39, "Osc2VibFrq", 28, -128, 60, -18, 0, kVibFrq},
    {40, "Osc2VibGain", 34, 0, 127, 0, 0, kVibGain},
};

// The two blocks are not copies of each other: rows 26 and 35 hold 1 and 5, and rows 31 and 40
// hold 4 and 5. Copying one block over the other would change the card.
const TXCardRow kWurlitzerRows[] = {
    {23, "Osc1Tone", 34, 0, 127, 0, 0, ""},        {24, "Osc1Expression", 34, 0, 127, 0, 0, ""},
    {25, "Osc1FMDecay", 34, 0, 127, 5, 0, ""},     {26, "Reserved", 34, 0, 127, 1, 0, ""},
    {27, "Reserved", 34, 0, 1, 0, 0, "N/A"},       {30, "Osc1VibFrq", 28, -128, 60, -72, 0, kVibFrq},
    {31, "Osc1VibGain", 34, 0, 127, 4, 0, kVibGain},
    {32, "Osc2Tone", 34, 0, 127, 0, 0, ""},        {33, "Osc2Expression", 34, 0, 127, 0, 0, ""},
    {34, "Osc2FMDecay", 34, 0, 127, 5, 0, ""},     {35, "Reserved", 34, 0, 127, 5, 0, ""},
    {36, "Reserved", 34, 0, 1, 0, 0, "N/A"},       {39, "Osc2VibFrq", 28, -128, 60, -72, 0, kVibFrq},
    {40, "Osc2VibGain", 34, 0, 127, 5, 0, kVibGain},
};

// The blocks carry the same numbers except for the vibrato gain, 0 in row 31 and 5 in row 40.
const TXCardRow kBellsRows[] = {
    {23, "Osc1Control1", 34, 0, 127, 12, 1, "FM controller 1"},
    {24, "Osc1Control2", 34, 0, 127, 6, 1, "FM Controller 2"},
    {25, "Osc1Control3", 34, 0, 127, 10, 1, "FM Controller3"},
    {26, "Reserved", 8, 0, 1, 0, 0, "N/A"},
    {27, "Reserved", 8, 0, 1, 0, 0, "N/A"},
    {30, "Osc1VibFrq", 28, -128, 60, -22, 0, kVibFrq},
    {31, "Osc1VibGain", 34, 0, 127, 0, 0, kVibGain},
    {32, "Osc2Control1", 34, 0, 127, 12, 1, "FM Controller 1"},
    {33, "Osc2Control2", 34, 0, 127, 6, 1, "FM Controller 2"},
    {34, "Osc2Control3", 34, 0, 127, 10, 1, "FM Controller 3"},
    {35, "Reserved", 8, 0, 1, 0, 0, "N/A"},
    {36, "Reserved", 8, 0, 1, 0, 0, "N/A"},
    {39, "Osc2VibFrq", 28, -128, 60, -22, 0, kVibFrq},
    {40, "Osc2VibGain", 34, 0, 127, 5, 0, kVibGain},
};

// Rows 26, 27, 35 and 36 keep the base's.
const TXCardRow kFMFluteRows[] = {
    {23, "Osc1Control1", 34, 0, 127, 0, 1, "FM controller 1"},
    {24, "Osc1Control2", 34, 0, 127, 0, 1, "FM Controller 2"},
    {25, "Osc1Control3", 34, 0, 127, 0, 1, "FM Controller3"},
    {30, "Osc1VibFrq", 28, -128, 60, -25, 0, kVibFrq},
    {31, "Osc1VibGain", 34, 0, 127, 0, 0, kVibGain},
    {32, "Osc2Control1", 34, 0, 127, 0, 1, "FM Controller 1"},
    {33, "Osc2Control2", 34, 0, 127, 0, 1, "FM Controller 2"},
    {34, "Osc2Control3", 34, 0, 127, 0, 1, "FM Controller 3"},
    {39, "Osc2VibFrq", 28, -128, 60, -25, 0, kVibFrq},
    {40, "Osc2VibGain", 34, 0, 127, 0, 0, kVibGain},
};

// The row names match the Rhodes and Wurlitzer tables, and here both blocks hold equal values.
const TXCardRow kFeedbackRows[] = {
    {23, "Osc1Tone", 34, 0, 127, 8, 1, ""},        {24, "Osc1Expression", 34, 0, 127, 14, 1, ""},
    {25, "Osc1FMDecay", 34, 0, 127, 66, 1, ""},    {26, "Reserved", 8, 0, 1, 0, 0, ""},
    {27, "Reserved", 8, 0, 1, 0, 0, "N/A"},        {30, "Osc1VibFrq", 28, -128, 60, -50, 0, kVibFrq},
    {31, "Osc1VibGain", 34, 0, 127, 0, 0, kVibGain},
    {32, "Osc2Tone", 34, 0, 127, 8, 1, ""},        {33, "Osc2Expression", 34, 0, 127, 14, 1, ""},
    {34, "Osc2FMDecay", 34, 0, 127, 66, 1, ""},    {35, "Reserved", 8, 0, 1, 0, 0, ""},
    {36, "Reserved", 8, 0, 1, 0, 0, "N/A"},        {39, "Osc2VibFrq", 28, -128, 60, -50, 0, kVibFrq},
    {40, "Osc2VibGain", 34, 0, 127, 0, 0, kVibGain},
};

// Tone sits at rows 24 and 33 here, one below its place in the Rhodes, Wurlitzer and feedback
// tables, because Force comes first. Settings therefore cannot be carried between these cards by
// row number. The vibrato gains differ too, 0 for Osc1 and 5 for Osc2.
const TXCardRow kHammondRows[] = {
    {23, "Osc1Force", 34, 0, 127, 0, 1, ""},
    {24, "Osc1Tone", 34, 0, 127, 64, 1, "Tone of the FM oscillator"},
    {25, "Osc1Width", 34, 0, 127, 127, 1, "Width of FM modulation"},
    {26, "Reserved", 8, 0, 1, 0, 0, "N/A"},
    {27, "Reserved", 8, 0, 1, 0, 0, "N/A"},
    {30, "Osc1VibFrq", 28, -128, 60, -72, 0, kVibFrq},
    {31, "Osc1VibGain", 34, 0, 127, 0, 0, kVibGain},
    {32, "Osc2Force", 34, 0, 127, 0, 1, "Force applied"},
    {33, "Osc2Tone", 34, 0, 127, 64, 1, ""},
    {34, "Osc2Width", 34, 0, 127, 127, 1, ""},
    {35, "Reserved", 8, 0, 1, 0, 0, "N/A"},
    {36, "Reserved", 8, 0, 1, 0, 0, "N/A"},
    {39, "Osc2VibFrq", 28, -128, 60, -72, 0, kVibFrq},
    {40, "Osc2VibGain", 34, 0, 127, 5, 0, kVibGain},
};

// The static table: the model blocks start at row 22.
const TXCardRow kVoicesRows[] = {
    {22, "Osc1Tone", 34, 0, 127, 0, 1, ""},        {23, "Osc1Phenome", 8, 0, 31, 0, 1, ""},
    {24, "Osc1Expression", 34, 0, 127, 5, 1, ""},  {25, "Reserved", 34, 0, 127, 1, 0, ""},
    {26, "Reserved", 34, 0, 1, 0, 0, "N/A"},       {29, "Osc1VibFrq", 28, -128, 60, -50, 0, kVibFrq},
    {30, "Osc1VibGain", 34, 0, 127, 0, 0, kVibGain},
    {31, "Osc2Tone", 34, 0, 127, 0, 1, ""},        {32, "Osc2Phenome", 8, 0, 31, 0, 1, ""},
    {33, "Osc2Expression", 34, 0, 127, 5, 1, ""},  {34, "Reserved", 8, 0, 127, 5, 0, ""},
    {35, "Reserved", 8, 0, 1, 0, 0, "N/A"},        {38, "Osc2VibFrq", 28, -128, 60, -50, 0, kVibFrq},
    {39, "Osc2VibGain", 34, 0, 127, 0, 0, kVibGain},
};

// Rows A, B and C go to controls 2 (control 1), 4 (control 2) and 128 (the
// envelope target); the organ's row C is its vibrato frequency, and its
// vibrato rows send ten times the Hz.
constexpr TXModelControls kFMControls = {{2, 4, 128, 0, 0, 0, 0}};
// The final 10 is the vibrato factor, so 5 Hz goes out as 50. kFMControls gives no factor and
// takes the default.
constexpr TXModelControls kHammondControls = {{2, 4, 11, 0, 0, 0, 0}, 10};

// The first string of each spec repeats the name of the function at the end of the file that
// creates the card. The compiler does not check this, so rename both together.
const TXCardSpec kRhodes = {"NewCardForRhodesFM", kRhodesRows, kFMControls};
const TXCardSpec kWurlitzer = {"NewCardForWurlitzer", kWurlitzerRows, kFMControls};
const TXCardSpec kBells = {"NewCardForFMBells", kBellsRows, kFMControls};
const TXCardSpec kFMFlute = {"NewCardForFMFlute", kFMFluteRows, kFMControls};
const TXCardSpec kFeedback = {"NewCardForFeedbackFM", kFeedbackRows, kFMControls};
const TXCardSpec kHammond = {"NewCardForHammondFM", kHammondRows, kHammondControls};
const TXCardSpec kVoices = {"NewCardForFMVoices", kVoicesRows, kFMControls};

// These are the two Phenome rows of kVoicesRows. GetParameterText compares mapped row numbers with
// them, so renumbering that table means changing them as well; otherwise phoneme names would
// appear on the wrong rows.
constexpr Integer kPhonemeRows[] = {23, 32};

}  // namespace

// Class names and card names differ, and these constructors are where they are paired:
// InstrTubeBell1 gets the bells, InstrPercFlut1 the flute, InstrHevyMetl1 the feedback card and
// InstrBeeThree1 the Hammond.
InstrRhodes1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kRhodes) {}
InstrWurlitzer1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kWurlitzer) {}
InstrTubeBell1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kBells) {}
InstrPercFlut1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kFMFlute) {}
InstrHevyMetl1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kFeedback) {}
InstrBeeThree1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kHammond) {}
InstrFMVoices1::TToneCellInstrument::TToneCellInstrument() : TXSeriesModelCard(kVoices) {}

Integer InstrFMVoices1::TToneCellInstrument::GetParameterText(Integer Kind, Integer Number, Integer Raw,
                                                               TCardText& Text) {
  Integer Index = 0, Value = 0;
  // The controller is first resolved to a row and a value. If that fails the text is "Unknown",
  // and the result is still 1, the same as for a phoneme name.
  if (!MapController(Index, Value, Kind, Number, Raw)) {
    Text.Assign("Unknown");
    return 1;
  }
  // Other rows go to the base with the original arguments, not with the mapped row and value.
  if (Index != kPhonemeRows[0] && Index != kPhonemeRows[1])
    return TXSeriesModelCard::GetParameterText(Kind, Number, Raw, Text);
  // Stored values of 32 and more name the phoneme of value mod 32.
  const Integer Row = ((Value % 32) + 32) % 32;
  // Adding 32 before the second remainder matters because % keeps the sign of a negative value: -1
  // gives -1, then 31, while 40 gives 8. Row thus stays in 0..31, and kPhonemes must have an entry
  // for each. Names are cut to 20 characters; shorter ones pass whole.
  Text.Assign(std::string(TDSPSTK_FMVoices::kPhonemes[Row].Name).substr(0, 20));
  return 1;
}

// Each call makes a new card on the heap and keeps no pointer to it; the caller gets only the
// handle, and nothing here deletes the card.
TToneCellHandle NewCardForRhodesFM() { return (new InstrRhodes1::TToneCellInstrument)->GetHandle(); }
TToneCellHandle NewCardForWurlitzer() { return (new InstrWurlitzer1::TToneCellInstrument)->GetHandle(); }
TToneCellHandle NewCardForFMBells() { return (new InstrTubeBell1::TToneCellInstrument)->GetHandle(); }
TToneCellHandle NewCardForFMFlute() { return (new InstrPercFlut1::TToneCellInstrument)->GetHandle(); }
TToneCellHandle NewCardForFeedbackFM() { return (new InstrHevyMetl1::TToneCellInstrument)->GetHandle(); }
TToneCellHandle NewCardForHammondFM() { return (new InstrBeeThree1::TToneCellInstrument)->GetHandle(); }
TToneCellHandle NewCardForFMVoices() { return (new InstrFMVoices1::TToneCellInstrument)->GetHandle(); }

// The parameter table of every card of this build, row by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "effects/reverbs/tapreverbs.h"
#include "effects/tests/fxharness.h"

namespace {

// The expected state of one controller row. Values are given by position, and Min, Max and Default
// share a type, so two swapped numbers still compile and surface as a failed comparison at run
// time. The entry {7, "Length", 8, 1, 4096, 512, 0} reads as index 7, the name, kind 8, range 1 to
// 4096, default 512 and flag 0, with the description left at nullptr.
struct Row {
  // Serves twice in the test: as the position in FControllers and as the expected
  // ControllerNumber. A card's own rows begin at 4, since 0 to 3 belong to Volume, Pan, Mute and
  // Solo.
  Integer Index;
  // Borrowed, not owned: it points at a literal or at a string kept by MultiDelayRows, so copying
  // a Row copies the pointer and not the text. Names need not be unique within a card. RezFilter
  // has two "SCREAM" rows, at 7 and 8, so a row can be told apart by its Index but not by its
  // name.
  const char* Name;
  // Compared as a bare number with DisplayKind. The kind does not follow from the name: "Wet Out"
  // is 27 for Delay, 34 for FourTapDelay and 53 for EchoDelay, so it cannot be carried over from a
  // row of the same name on another card.
  SmallInt Kind;
  // Given as the card stores them, not sorted: Chorus has a "Unit" row with Min 1 and Max 0.
  // Default is the declared default, which can differ from the Value a card starts with, as
  // Reverb's tap count does (4 against 5).
  Integer Min, Max, Default;
  Byte Flag;
  const char* Description = nullptr;  // nullptr: not checked here
};

// Couples a card with its expected rows. The list may be partial: ModVerb's leaves out 5 to 7, 9,
// 10, 15 and 16. Such rows miss the field by field comparison and are reached just by the name and
// range loop at the end of the test.
struct CardRows {
  // Used both to build the card in the harness and to look up its catalogue entry, so the one
  // spelling has to suit both.
  const char* Factory;
  // The order is free, because the test goes by Row::Index; MultiDelay's list runs from 7 up to 55
  // and then back to 8. An empty list, as MultiPlexer has, still gets the controller count, the
  // common rows and the range loop checked.
  std::vector<Row> Rows;
};

// Shared by several cards, so an edit changes what each of them must hold. It is not limited to
// "Dry Out" rows: row 14 of Reverb2 expects the same text.
const char* const kDry = "Amount of input signal to mix into the output";
const char* const kWet = "Amount of processed signal to mix into the output";
// Expected by the "Min Delay" rows of Flanger and Flanger2. Flanger3 and Chorus have a row of that
// name as well, but with no description given, so they are not held to this text.
const char* const kMinDelay =
    "This is the offset from the delay position that is used as the base position for modulation .";
// Expected by Delay, MultiDelay, Flanger3 and Phaser. The spaces before the full stops belong to
// the text handed to Equals; tidying the literal here would change what the cards have to hold.
const char* const kUnit =
    "Determines the length unit to use . Either length in milliseconds or Length * milliseconds per tick";

std::vector<Row> MultiDelayRows() {
  std::vector<Row> R = {{4, "Dry Out", 53, -200, 200, 35, 0, kDry},
                        {5, "Wet Out", 53, -200, 200, 65, 0, kWet},
                        {6, "Length Unit", 16, 0, 1, 0, 0, kUnit}};
  // Static because the rows carry bare pointers into these strings after the function has
  // returned; with a local vector they would dangle. The one store serves all calls, so rows from
  // an earlier call lose their names as soon as the function runs again. Use one table at a time.
  static std::vector<std::string> Names;  // keeps the generated names alive
  // Starts the store afresh. Without it a second call would grow the store from 40 to 80 names,
  // past the 64 reserved below.
  Names.clear();
  // Has to come before the first use of Name. Short strings usually keep their characters inside
  // the string object, so a reallocation would move them and invalidate pointers already handed
  // out. Ten names for each of four lines make 40, which fits; more than 24 further names would
  // need a larger figure.
  Names.reserve(64);
  // Returns a pointer into the stored string, not into the argument S, which is gone once the call
  // ends.
  auto Name = [&](std::string S) { Names.push_back(std::move(S)); return Names.back().c_str(); };
  // Counts from 1 because l is also the number in the row's name. The bases below are therefore
  // one less than the first index of their group.
  for (int l = 1; l <= 4; ++l) {
    const std::string N = std::to_string(l);
    // 6 + 1 = 7 puts Length1 directly after the Length Unit row at 6, and Length4 at 10 ends the
    // group just before Feedback1 at 11.
    R.push_back({6 + l, Name("Length" + N), 8, 1, 4096, 512, 0});
    R.push_back({10 + l, Name("Feedback" + N), 53, -127, 127, 64, 0, "Feedback amount"});
    R.push_back({14 + l, Name("Pan" + N), 30, 0, 127, 64, 0, ""});
    R.push_back({18 + l, Name("Pan" + N + "ModAmt"), 34, -1000, 1000, 0, 0, "ModAmt"});
    R.push_back({22 + l, Name("Pan" + N + "ModFrq"), 34, 0, 212, 176, 0, "ModFrq"});
    // The base jumps from 22 to 38 because indices 27 to 38 are taken by the twelve routes, which
    // are added after the loop. Filter1 then follows at 39.
    R.push_back({38 + l, Name("Filter" + N), 11, 0, 1, 0, 0});
    // This row and the three after it expect flag 1, while the "Filter" row above expects 0.
    // Delay2 and EchoDelay show the same pattern for their filter rows.
    R.push_back({42 + l, Name("Filter Type" + N), 39, 0, 50, 0, 1});
    R.push_back({46 + l, Name("Cutoff" + N), 49, 10, 16384, 4096, 1});
    R.push_back({50 + l, Name("Q" + N), 34, 1, 1000, 1, 1, "Filter resonance"});
    // Bandwidth4 at 54 + 4 = 58 is the highest index in this list, so the card needs at least 59
    // controllers to get past the bounds check in the test.
    R.push_back({54 + l, Name("Bandwidth" + N), 34, 1, 1000, 1, 1, "Filter Bandwidth"});
  }
  // The position in this array fixes the index: three routes for each source line, destinations
  // ascending, with the source itself left out. The names are literals that live as long as the
  // program, so they go into the rows without Name, and the array may end with the function.
  const char* Routes[12] = {"Dly1To2", "Dly1To3", "Dly1To4", "Dly2To1", "Dly2To3", "Dly2To4",
                            "Dly3To1", "Dly3To2", "Dly3To4", "Dly4To1", "Dly4To2", "Dly4To3"};
  // Entry 5, Dly2To4, lands on 27 + 5 = 32, and the last entry, Dly4To3, on 38, which closes the
  // gap before Filter1.
  for (int r = 0; r < 12; ++r) R.push_back({27 + r, Routes[r], 53, -1000, 1000, 0, 0, ""});
  return R;
}

// Gives the expected rows as plain numbers, independent of the cards' own tables, so a changed row
// in a card shows up as a mismatch. A new card has to be entered here by hand, since the test that
// reads this list does not walk the catalogue. A further call also runs MultiDelayRows again and
// so ends the names of the earlier result.
std::vector<CardRows> Tables() {
  // The braces nest as card, list of rows, row. Elements of a braced list are copied into the
  // vector, MultiDelay's rows among them; their names survive this because the copied pointers
  // still refer to the static store.
  return {
      {"NewCardForDelay",
       {{4, "Dry Out", 27, 0, 200, 35, 1, kDry},
        {5, "Wet Out", 27, 0, 200, 65, 1, kWet},
        {6, "Length Unit", 16, 0, 1, 0, 0, kUnit},
        {7, "Length", 8, 1, 4096, 512, 0,
         "Length of delay buffer . Meaning is variable depending on length unit selection ."},
        {8, "Feedback", 34, -127, 127, 64, 1, "Feedback amount"}}},
      {"NewCardForDelay2",
       {{4, "Dry Out", 27, 0, 200, 35, 0},
        {5, "Wet Out", 27, 0, 200, 65, 0},
        {6, "Length Unit", 16, 0, 1, 0, 0},
        {7, "Length", 8, 1, 4096, 512, 0},
        {8, "Feedback", 53, -127, 127, 64, 0},
        {9, "Filter", 11, 0, 1, 0, 0, ""},
        {10, "Filter Type", 39, 0, 50, 0, 1, "Filter function to use ."},
        {11, "Cutoff", 49, 10, 16384, 4096, 1,
         "Filter cutoff frequency in hertz , or scaled to 1/4 samplerate , depending on filter type ."},
        {12, "Q", 34, 1, 1000, 1, 1, "Filter resonance"},
        {13, "Bandwidth", 34, 1, 1000, 1, 1, "Filter Bandwidth"}}},
      {"NewCardForFourTapDelay",
       {{4, "Dry Out", 27, 0, 200, 35, 0},
        {5, "Wet Out", 34, 0, 200, 65, 0},
        {6, "Length Unit", 16, 0, 1, 0, 0},
        {7, "Length", 40, 1, 4096, 90, 0,
         "Length of the delay line . The meaning depends on the Length Unit selection ."},
        {8, "Feedback", 34, -127, 127, 64, 0},
        {9, "Tap1 Delay", 40, 1, 4096, 90, 0, "Delay time for Tap1"},
        {10, "Tap1 Out", 34, 0, 127, 121, 1, "Output amount for Tap1"},
        {11, "Tap2 Delay", 40, 1, 4096, 180, 0},
        {12, "Tap2 Out", 34, 0, 127, 101, 1},
        {13, "Tap3 Delay", 40, 1, 4096, 360, 0},
        {14, "Tap3 Out", 34, 0, 127, 76, 1},
        {15, "Tap4 Delay", 40, 1, 4096, 720, 0, "Delay time for Tap4"},
        {16, "Tap4 Out", 34, 0, 127, 63, 1, "Output amount for Tap4"}}},
      {"NewCardForShift",
       {{4, "Wet Out", 27, 0, 200, 65, 0, kWet},
        {5, "Dry Out", 27, 0, 200, 65, 0, kDry},
        {6, "Shift", 30, 0, 127, 64, 0, "Shift time"},
        {7, "Amt", 34, 1, 100, 100, 0, "To get really small phase shifts"}}},
      {"NewCardForEchoDelay",
       {{4, "Dry Out", 53, -200, 200, 35, 0},
        {5, "Wet Out", 53, -200, 200, 65, 0},
        {6, "Length Unit", 16, 0, 1, 0, 0},
        {7, "Length", 8, 1, 4096, 512, 0},
        {8, "Scale2", 46, 10, 1000, 200, 0, "Length factor for delay2"},
        {9, "Scale3", 46, 10, 1000, 400, 0, "Length factor for delay3"},
        {10, "Feedback", 53, -127, 127, 64, 0},
        {11, "Fbk2", 53, -127, 127, 64, 0},
        {12, "Fbk3", 53, -127, 127, 64, 0},
        {13, "Filter", 11, 0, 1, 0, 0},
        {14, "Filter Type", 39, 0, 50, 0, 1},
        {15, "Cutoff", 49, 10, 16384, 4096, 1},
        {16, "Q", 34, 1, 1000, 1, 1},
        {17, "Bandwidth", 34, 1, 1000, 1, 1}}},
      {"NewCardForMultiDelay", MultiDelayRows()},
      {"NewCardForFlanger",
       {{4, "Dry Out", 27, 0, 200, 35, 0, kDry},
        {5, "Wet Out", 27, 0, 200, 65, 0, kWet},
        {6, "Min Delay", 40, 1, 256, 5, 0, kMinDelay},
        {7, "Feedback", 34, -127, 127, 64, 0, "Feedback amount"},
        {8, "Waveform", 12, 0, 127, 6, 0, "Waveform of flange modulator"},
        {9, "Freq", 28, -128, 60, -36, 0, "Frequency of flange modulator"},
        {10, "Amount", 34, 1, 256, 8, 0},
        {11, "Auto", 11, 0, 1, 1, 0},
        {12, "Position", 8, 1, 256, 256, 0,
         "When auto is off , the value of position is used to flange . Use it with controllers"}}},
      {"NewCardForFlanger2",
       {{4, "Dry Out", 27, 0, 200, 35, 0},
        {5, "Wet Out", 27, 0, 200, 65, 0},
        {6, "Min Delay", 40, 1, 150, 6, 0, kMinDelay},
        {7, "Feedback", 34, -127, 127, 64, 0},
        {8, "Regeneration", 34, 0, 127, 0, 0, "Mixes the output back into the input"},
        {9, "LFO Wave", 12, 0, 127, 6, 0, "Waveform type of flange modulator"},
        {10, "LFO Freq", 28, -128, 60, -36, 0, "Frequency of the LFO"},
        {11, "LFO Amp", 34, 0, 1000, 50, 0},
        {12, "Amount", 34, 0, 256, 10, 0, "Amount to increase LFO->POSITION by"},
        {13, "Shift", 8, -1024, 1024, 0, 0},
        {14, "Add Inverse", 11, 0, 1, 0, 0},
        {15, "Invert Dry", 11, 0, 1, 0, 0, "Inverts the dry signal at output"},
        {16, "Invert Wet", 11, 0, 1, 0, 0, "Inverts the wet signal at output"}}},
      {"NewCardForFlanger3",
       {{4, "Dry Out", 27, 0, 200, 35, 0},
        {5, "Wet Out", 27, 0, 200, 65, 0},
        {6, "Length Unit", 16, 0, 1, 0, 0, kUnit},
        {7, "Length", 8, 1, 4096, 4096, 0,
         "Length of delay line . Meaning is variable depending on length unit selection."},
        {8, "Min Delay", 40, 1, 1024, 5, 1},
        {9, "Feedback", 34, -127, 127, 64, 0},
        {10, "LFO Freq", 28, -128, 60, -36, 1, "Frequency of LFO in hertz"},
        {11, "LFO Amp", 8, 0, 127, 10, 1, "Amount to amplify LFO position by"},
        {12, "LFO Wave", 12, 0, 127, 6, 0, "Waveform type of modulator LFO"}}},
      {"NewCardForChorus",
       {{4, "Dry Out", 27, 0, 200, 35, 0},
        {5, "Wet Out", 27, 0, 200, 65, 0},
        {6, "Unit", 16, 1, 0, 0, 0, "Unit"},
        {7, "Length", 8, 1, 2048, 2048, 0},
        {8, "Feedback", 34, -127, 127, 64, 0},
        {9, "Min Delay", 8, 1, 512, 60, 0},
        {10, "LFO Wave", 12, 0, 127, 6, 0},
        {11, "LFO Freq", 28, -128, 60, -36, 0, "Frequency of delay position modulator in hertz"},
        {12, "Amount", 34, 1, 256, 8, 0},
        {13, "Invert Dry", 11, 0, 1, 0, 0, "Invert Dry Signal (Multiplies the dry signal by -1)"},
        {14, "Invert Wet", 11, 0, 1, 0, 0, "Invert Wet Signal (Multiplies the wet signal by -1)"},
        {15, "Keep Data", 11, 0, 1, 0, 0},
        {16, "ShiftBy", 8, -1024, 1024, -12, 0, "Shift Min Delay Offset For Right Channel Effect ."},
        {17, "Voice2", 8, -1024, 1024, -54, 0, "Offset from modulation position for Voice 2"},
        {18, "Voice3", 8, -1024, 1024, -321, 0},
        {19, "Voice4", 8, -1024, 1024, -101, 0},
        {20, "Voice5", 8, -1024, 1024, -79, 0},
        {21, "Voice6", 8, -1024, 1024, -254, 0, "Offset from modulation position for Voice 6"}}},
      {"NewCardForChorus3",
       {{4, "Dry Out", 27, 0, 200, 65, 0},
        {5, "Wet Out", 27, 0, 200, 65, 0},
        {6, "BaseDelay", 21, 0, 999, 50, 0, "Modulator Speed"},
        {7, "Mod1Spd", 34, 0, 212, 176, 0, "Modulator Speed"},
        {8, "Mod2Spd", 34, 0, 212, 176, 0},
        {9, "Mod3Spd", 34, 0, 212, 176, 0},
        {10, "Mod1Amt", 53, -1000, 1000, 100, 0, "Modulator Amount"},
        {11, "Mod2Amt", 53, -1000, 1000, 100, 0},
        {12, "Mod3Amt", 53, -1000, 1000, 100, 0}}},
      {"NewCardForChorus2",
       {{4, "Mix", 34, 0, 127, 64, 0, "Dry/Wet Mix"},
        {5, "ModGain", 34, 0, 127, 5, 0, ""},
        {6, "ModFrq", 28, -128, 60, -72, 0, "Mod Frequency in hertz"}}},
      {"NewCardForPhaser",
       {{4, "Dry Out", 27, 0, 200, 35, 0},
        {5, "Wet Out", 27, 0, 200, 65, 0},
        {6, "Length Unit", 16, 0, 1, 0, 0, kUnit},
        {7, "Length", 8, 1, 4096, 90, 0},
        {8, "Feedback", 34, -127, 127, 64, 0},
        {9, "Mode", 18, 1, 2, 2, 0},
        {10, "Min or Amt", 8, 1, 1024, 64, 0, "Min Phase or Manual"},
        {11, "Max phase", 8, 1, 1024, 64, 0},
        {12, "Invert", 11, 0, 1, 1, 0, "Inverts the phased samples ."},
        {13, "Repeat Phaser", 8, 0, 4, 0, 0},
        {14, "Offset1", 8, 1, 1024, 166, 0, "Offset from phase position for extra phase 1"},
        {15, "Offset2", 8, 1, 1024, 332, 0},
        {16, "Offset3", 8, 1, 1024, 664, 0},
        {17, "Offset4", 8, 1, 1024, 88, 0, "Offset from phase position for extra phase 4"},
        {18, "Filter On/Off", 11, 0, 1, 0, 0, "Turns the filter on or off"},
        {19, "Filter Type", 39, 0, 50, 0, 0, "Filter Type of the phaser"},
        {20, "Cutoff", 8, 10, 16384, 4096, 0},
        {21, "Q", 34, 1, 1000, 1, 0},
        {22, "Bandwidth", 34, 1, 1000, 1, 0}}},
      {"NewCardForAmpMod",
       {{4, "LFO Amplitude", 46, 0, 1000, 100, 0, "Amplitude of the amplitude modulator LFO"},
        {5, "Freq", 28, -128, 60, -36, 0},
        {6, "Base", 46, 0, 500, 100, 0, "Amplitude modulation center position."},
        {7, "Waveform", 12, 0, 127, 6, 0}}},
      {"NewCardForPanMod",
       {{4, "Waveform", 12, 0, 127, 6, 0, "Waveform type of pan modulator LFO"},
        {5, "Freq", 28, -128, 60, -36, 0, "Frequency of Pan modulator LFO in hertz"},
        {6, "Amount", 34, 0, 127, 10, 0, "Amplitude to apply to pan modulator LFO "},
        {7, "Position", 30, 0, 127, 64, 0, "Center position of pan modulator"}}},
      {"NewCardForSurround",
       {{4, "Dry Out", 53, -200, 200, 35, 0, kDry},
        {5, "Wet Out", 53, -200, 200, 65, 0},
        {6, "Filter Type", 39, 0, 50, 0, 1, "Filter function to use ."},
        {7, "Cutoff", 49, 10, 16384, 4096, 1},
        {8, "Q", 34, 1, 1000, 1, 1},
        {9, "Bandwidth", 34, 1, 1000, 1, 1, "Filter Bandwidth"}}},
      {"NewCardForPitchShift",
       {{4, "Dry Out", 34, 0, 200, 35, 0},
        {5, "Wet Out", 34, 0, 200, 65, 0},
        {6, "Coarse tune", 46, -3600, 3600, 0, 0, "Number of semi-tones to adjust the input signal by"},
        {7, "Fine Tune", 26, -100, 100, 0, 0, "Number of cents to adjust the tuning by ."},
        {8, "Frequency", 45, 7, 127, 10, 0, "Frequency of the delay tune modulator"}}},
      {"NewCardForPitchShift2",
       {{4, "Mix", 34, 0, 127, 64, 0},
        {5, "Coarse", 29, -36, 36, 0, 0, "Number of semitones to shift by"},
        {6, "Fine", 26, -100, 100, 0, 0, "Number of cents to add to coarse amt."}}},
      {"NewCardForReverb",
       {{4, "Length Unit", 16, 0, 1, 0, 0},
        {5, "Length", 8, 1, 2048, 90, 0, "Length in milliseconds or ticks , depending on length unit."},
        {6, "Feedback", 34, -127, 127, 64, 0, "Feedback"},
        {7, "Dry Out", 27, 0, 200, 35, 0},
        {8, "Wet Out", 27, 0, 200, 65, 0},
        {9, "Filter On/Off", 11, 0, 1, 1, 0, "Filter On/Off"},
        {10, "Filter Type", 39, 0, 50, 0, 0},
        {11, "Cutoff", 8, 10, 16384, 4096, 0},
        {12, "Q", 34, 1, 1000, 1, 0},
        {13, "Bandwidth", 34, 1, 1000, 1, 0},
        {14, "Tap count", 8, 0, 7, 4, 0, "Number of taps into the delay line"},
        {15, "Offset1", 8, 1, 256, 5, 0, "Offset from delay position for tap 1"},
        {16, "Offset2", 8, 1, 256, 10, 0},
        {17, "Offset3", 8, 1, 256, 20, 0},
        {18, "Offset4", 8, 1, 256, 40, 0},
        {19, "Offset5", 8, 1, 256, 80, 0},
        {20, "Offset6", 8, 1, 256, 161, 0},
        {21, "Offset7", 8, 1, 256, 254, 0, "Offset from delay position for tap 7"}}},
      {"NewCardForReverb2",
       {{4, "Dry Out", 27, 0, 200, 65, 0},
        {5, "Wet Out", 27, 0, 200, 65, 0},
        {6, "Length Unit", 16, 0, 1, 0, 0},
        {7, "Length", 8, 1, 4096, 257, 0},
        {8, "Feedback", 53, -127, 127, 110, 0},
        {9, "Filter On/Off", 11, 0, 1, 1, 1},
        {10, "Filter Type", 39, 0, 50, 0, 0},
        {11, "Cutoff", 49, 10, 16384, 522, 0},
        {12, "Q", 34, 1, 1000, 45, 0},
        {13, "Bandwidth", 34, 1, 1000, 100, 0},
        {14, "Offset1", 34, 1, 999, 56, 1, kDry},
        {15, "Offset2", 34, 1, 999, 194, 1},
        {16, "Offset3", 34, 1, 999, 356, 1},
        {17, "Offset4", 34, 1, 999, 544, 1},
        {18, "Offset5", 34, 1, 999, 719, 1},
        {19, "Offset6", 34, 1, 999, 925, 1}}},
      {"NewCardForXVerb",
       {{4, "Dry Out", 27, 0, 200, 65, 0},
        {5, "Wet Out", 27, 0, 200, 65, 0},
        {6, "Length Unit", 16, 0, 1, 0, 0},
        {7, "Length", 8, 1, 4096, 257, 0},
        {8, "Feedback", 53, -127, 127, 110, 0},
        {9, "Filter Type", 39, 0, 1, 0, 0, "Filtertype"},
        {10, "Cutoff", 49, 10, 16384, 522, 0},
        {11, "Q", 34, 1, 1300, 100, 0, "Resonance"},
        {12, "Offset1", 34, 1, 999, 200, 1},
        {13, "Offset2", 34, 1, 999, 400, 1},
        {14, "Offset3", 34, 1, 999, 600, 1},
        {15, "Offset4", 34, 1, 999, 800, 1},
        {16, "ModAmt", 53, -1000, 1000, 0, 0, "Cutoff Modulation Amount"},
        {17, "ModSpd", 34, 0, 212, 176, 0, "Cutoff Modulation Speed"}}},
      {"NewCardForModVerb",
       {{4, "Dry Out", 27, 0, 200, 65, 0},
        {8, "Feedback", 53, -127, 127, 110, 0},
        {11, "Q", 34, 1, 1300, 100, 0},
        {12, "ModAmt", 53, -1000, 1000, 0, 0},
        {13, "ModSpd", 34, 0, 212, 176, 0},
        {14, "Offset1", 34, 1, 999, 200, 1},
        {17, "Offset4", 34, 1, 999, 800, 1},
        {18, "Pos1Spd", 34, 0, 212, 136, 0, "Offset modulation Speed"},
        {19, "Pos2Spd", 34, 0, 212, 126, 0},
        {20, "Pos3Spd", 34, 0, 212, 116, 0},
        {21, "Pos4Spd", 34, 0, 212, 106, 0},
        {22, "Pos1Amt", 53, 0, 1000, 40, 0, "Delay offset modulation amount"},
        {23, "Pos2Amt", 53, 0, 1000, 80, 0},
        {24, "Pos3Amt", 53, 0, 1000, 100, 0},
        {25, "Pos4Amt", 53, 0, 1000, 120, 0}}},
      {"NewCardForFreeVerb",
       {{4, "Dry Out", 53, -200, 200, 35, 0},
        {5, "Wet Out", 53, -200, 200, 65, 0},
        {6, "Roomsize", 34, 0, 1000, 638, 0, ""},
        {7, "Damp", 34, 0, 1000, 67, 0, ""},
        {8, "Freeze", 11, 0, 1, 0, 0, "Freezes the reverberation"},
        {9, "StSpread", 8, 0, 512, 23, 0, "Length difference of right channel reverberation times"},
        {10, "Feedback", 53, -1000, 1000, 0, 0, "ReverbOut->ReverbIn"},
        {11, "FbkDamp", 53, 0, 1000, 100, 0, "Feedback signal high frequency damping."},
        {12, "Filter", 11, 0, 1, 0, 0, "Turn filter on/off"},
        {13, "Filter Type", 39, 0, 1, 0, 0, "Filtertype"},
        {14, "Cutoff", 49, 10, 16384, 522, 0},
        {15, "Q", 34, 1, 1300, 100, 0, "Resonance"}}},
      {"NewCardForQNReverb",
       {{4, "Dry Out", 27, 0, 200, 35, 0},
        {5, "Wet Out", 27, 0, 200, 65, 0},
        {6, "Size", 8, -127, 127, 12, 0, "Adjust to create reverbs of different sizes"},
        {7, "Reserved", 8, 1, 300, 100, 0, "Do Not Use"},
        {8, "Feedback", 34, -127, 127, 64, 0, "Feedback amount"},
        {9, "Absorb", 8, 10, 22000, 2000, 0, "How much of the sound to absorb"},
        {10, "Filter On/Off", 11, 0, 1, 1, 0, "Filter On/Off"},
        {11, "Filter Type", 39, 0, 50, 0, 0, "Filter function to use ."},
        {12, "Cutoff", 49, 10, 16384, 4096, 0},
        {13, "Q", 34, 1, 1000, 1, 0, "Filter resonance"},
        {14, "Bandwidth", 34, 1, 1000, 1, 0, "Filter Bandwidth"}}},
      {"NewCardForPRCRev",
       {{4, "Mix", 34, 0, 127, 64, 0, "Dry/Wet mix"},
        {5, "RTime", 8, 5, 5124, 512, 0, "Reverb Time in milliseconds"}}},
      {"NewCardForNRev",
       {{4, "Mix", 27, 0, 127, 64, 0, "Dry/Wet Mix"},
        {5, "RTime", 40, 5, 5124, 512, 0, "Reverb time in milliseconds"}}},
      {"NewCardForMultiFilter",
       {{4, "Dry Out", 27, 0, 200, 35, 0, kDry},
        {5, "Wet Out", 27, 0, 200, 65, 0, kWet},
        {6, "Filter Type", 39, 0, 50, 0, 1, "Filter function to use ."},
        {7, "Cutoff", 49, 10, 16384, 4096, 1},
        {8, "Q", 34, 1, 1000, 1, 1, "Filter resonance"},
        {9, "Bandwidth", 34, 1, 1000, 1, 1, "Filter Bandwidth"}}},
      {"NewCardForRKFilter",
       {{4, "Dry Out", 27, 0, 200, 35, 0},
        {5, "Wet Out", 27, 0, 200, 65, 0},
        {6, "Cutoff", 34, 1, 4096, 4096, 0, "Cutoff amount"},
        {7, "Q", 34, 1, 4096, 1, 0, "Q or Resonance"},
        {8, "Bounce Frequency", 34, 1, 127, 48, 0, "Bounce Frequency - Don't go to low with this !"},
        {9, "Bounce Amount", 34, 1, 127, 19, 0, "Bounce Amount - High for smoother sound"},
        {10, "Assymmetry Amount", 34, 1, 127, 1, 0, "Assymmetry - How much assymetry to use"},
        {11, "Assymmetry Separation", 34, 1, 127, 1, 0,
         "Assymmetry Separation - Makes the sound of the resonance smoother "}}},
      {"NewCardForBWFilter",
       {{4, "Dry Out", 27, 0, 200, 65, 0},
        {5, "Wet Out", 27, 0, 200, 65, 0},
        {6, "Filter Type", 39, 0, 1, 0, 0, "Filtertype"},
        {7, "Cutoff", 49, 10, 16384, 522, 0},
        {8, "Q", 34, 1, 1300, 100, 0, "Resonance"},
        {9, "ModAmt", 53, -1000, 1000, 0, 0, "Cutoff Modulation Amount"},
        {10, "ModSpd", 34, 0, 212, 176, 0, "Cutoff Modulation Speed"}}},
      {"NewCardForRezFilter",
       {{4, "Dry Out", 34, 0, 200, 35, 0, kDry},
        {5, "Wet Out", 34, 0, 200, 65, 0, kWet},
        {6, "BASS", 34, 0, 300, 237, 1, "BASS"},
        {7, "SCREAM", 34, 0, 1024, 160, 1, "SCREAM"},
        {8, "SCREAM", 34, 870, 1300, 900, 1, "SCREAM"},
        {9, "FINE", 34, 304, 360, 310, 1, "FINE"}}},
      {"NewCardForRezFilter2",
       {{4, "Dry Out", 27, 0, 200, 35, 0},
        {5, "Wet Out", 27, 0, 200, 65, 0},
        {6, "BASS1", 34, 0, 38, 34, 1, "Bass Boost 1"},
        {7, "WIDTH", 34, 220, 400, 350, 1, "Tone Width"},
        {8, "BASS2", 34, 518, 691, 655, 1, "Bass boost 2"},
        {9, "SCREAM", 34, 204, 4096, 222, 0, "Scream amount ."},
        {10, "BASS3", 34, 170, 430, 399, 1, "Bass boost 3"},
        {11, "TONE1", 34, 77, 205, 185, 1, "Tone control 1"},
        {12, "TONE2", 34, 58, 90, 69, 1, "Tone control 2"},
        {13, "TONE3", 34, 0, 640, 463, 1, "Tone control 3"}}},
      {"NewCardForThreeBandEQ",
       {{4, "Dry Out", 27, 0, 200, 35, 0},
        {5, "Wet Out", 27, 0, 200, 65, 0},
        {6, "Low", 27, -1024, 1024, 0, 1, "Level for low frequencies"},
        {7, "Mid", 27, -1024, 1024, 0, 1, "Level for middle frequencies"},
        {8, "High", 27, -1024, 1024, 0, 1, "Level for high frequencies"},
        {9, "Frequency", 49, 1, 32767, 1000, 0, "Center Frequency of the equalizer"},
        {10, "Q", 34, 1, 1000, 100, 0, "Filter resonance"}}},
      {"NewCardForFiveBandEQ",
       {{4, "Dry Out", 27, 0, 200, 35, 0},
        {5, "Wet Out", 27, 0, 200, 65, 0},
        {6, "100hz", 34, 0, 512, 256, 1, "100 hz Bandwidth"},
        {7, "300hz", 34, 0, 512, 256, 1, "300 hz Bandwidth"},
        {8, "1khz", 34, 0, 512, 256, 1, "1 khz Bandwidth"},
        {9, "3khz", 34, 0, 512, 256, 1, "3 khz Bandwidth"},
        {10, "10khz", 34, 0, 512, 256, 1, "10 khz Bandwidth"}}},
      {"NewCardForMultiShaper",
       {{4, "Dry Out", 27, 0, 200, 35, 0, kDry},
        {5, "Wet Out", 27, 0, 200, 65, 0, kWet},
        {6, "Shape Type", 38, 0, 50, 0, 0, "Determines the shape function that will be used to shape the signal."},
        {7, "Shape", 34, 0, 1024, 512, 0,
         "Shape factor between 0 and 1 , the meaning of this is variable depending upon the shape type"}}},
      {"NewCardForDistortion",
       {{4, "Dry Out", 27, 0, 200, 35, 0},
        {5, "Wet Out", 27, 0, 200, 65, 0},
        {6, "Gain", 27, 0, 512, 128, 0, "Amount of gain to apply to wet out during mixing"},
        {7, "Max Threshold", 46, -512, 512, 32, 0, "Amplitudes which rise above this level will be reset"},
        {8, "Max Reset", 46, -512, 512, 64, 0, "Value to reset input signal to when amplitude exceeds Max Threshold"},
        {9, "Min Threshold", 46, -512, 512, -16, 0, "Amplitudes which fall below this value will be reset"},
        {10, "Min Reset", 46, -512, 512, -32, 0, "Value to reset input signal to when amplitude is below Min threshold"}}},
      {"NewCardForDistortion2",
       {{4, "Dry Out", 27, 0, 200, 35, 0},
        {5, "Wet Out", 27, 0, 200, 65, 0},
        {6, "Gain", 34, 0, 512, 128, 0},
        {7, "Pre Filter", 11, 0, 1, 0, 0, "Turns the Pre Filter on or off"},
        {8, "Pre Filter Type", 39, 0, 50, 0, 0, "Filter function to use ."},
        {9, "Pre Filter Cutoff", 49, 10, 16384, 4096, 0},
        {10, "Pre Filter Q", 34, 1, 1000, 1, 0, "Filter resonance"},
        {11, "Pre Filter Bandwidth", 34, 1, 1000, 1, 0, "Filter Bandwidth"},
        {12, "Max Threshold", 46, -512, 512, 32, 1},
        {13, "Max Reset", 46, -512, 512, 64, 1},
        {14, "Min Threshold", 46, -512, 512, -16, 1},
        {15, "Min Reset", 46, -512, 512, -32, 1},
        {16, "Post Filter", 11, 0, 1, 0, 0, "Turns the Post Filter on or off"},
        {17, "Post Filter Type", 39, 0, 50, 0, 0},
        {18, "Post Filter Cutoff", 49, 10, 16384, 4096, 0},
        {19, "Post Filter Q", 34, 1, 1000, 1, 0},
        {20, "Post Filter Bandwidth", 34, 1, 1000, 1, 0, "Filter Bandwidth"}}},
      {"NewCardForScreamFilter",
       {{4, "Dry Out", 27, 0, 200, 35, 0},
        {5, "Wet Out", 27, 0, 200, 65, 0},
        {6, "xFactor", 8, 0, 32767, 4077, 0, "xFactor"},
        {7, "xFactor", 8, 0, 32767, 13592, 0, "xFactor"},
        {8, "xFactor", 8, 0, 32767, 7503, 0, "xFactor"},
        {9, "xFactor", 8, 0, 32767, 10000, 0, "xFactor"}}},
      {"NewCardForCompressor",
       {{4, "Level", 46, 0, 1000, 64, 0, "Level applied to the compression function ."},
        {5, "Factor", 34, 1, 8192, 128, 0, "Amplification Factor"},
        {6, "Function", 8, 0, 5, 0, 0, "Input Sample Modifier Function"},
        {7, "Invert", 11, 0, 1, 0, 0, "Invert the function result"},
        {8, "Hold", 40, 1, 2048, 512, 0, "Hold Below Threshold Till gate"},
        {9, "Release", 40, 1, 2048, 4400, 0, "Fade into the gate . (Milliseconds)"},
        {10, "Attack", 40, 1, 2048, 440, 0, "Fade out of the gate . (Milliseconds)"},
        {11, "On Threshold", 46, 1, 1000, 32, 0, "Threshold to turn the gate back on"},
        {12, "Off Threshold", 46, 1, 1000, 16, 0, "Threshold to turn the gate off"}}},
      {"NewCardForLimiter",
       {{4, "Waveform", 12, 0, 127, 6, 0, "Waveform type of pan modulator LFO"},
        {5, "Freq", 28, -128, 60, -36, 0, "Frequency of Pan modulator LFO in hertz"},
        {6, "Threshold", 46, 0, 200, 50, 0, ""},
        {7, "Ratio", 46, 0, 100, 50, 0, ""},
        {8, "Attack", 8, 1, 2000, 10, 0, ""},
        {9, "Release", 8, 1, 2000, 10, 0, ""},
        {10, "Gate", 46, 1, 2000, 10, 0, ""},
        {11, "Gain", 46, 1, 10000, 10, 0, ""},
        {12, "Mode", 8, 0, 4, 0, 0, ""}}},
      {"NewCardForMultiPlexer", {}},
  };
}

}  // namespace

// Checks one card at a time: first its size against the catalogue, then the common rows, then the
// listed rows field by field, and last the names and ranges of its own rows, listed or not. A
// failed EXPECT lets the loop go on, while a failed ASSERT leaves the whole test, so the cards
// after it in the list go unchecked in that run.
TEST(EffectParameters, EveryRowOfEveryCard) {
  // The temporary vector stays alive until the loop ends, because a range-based for binds it to a
  // reference; C and its rows are valid throughout the body.
  for (const CardRows& C : Tables()) {
    // Adds the factory name to failures within this pass. Otherwise a mismatched number could not
    // be tied to its card, as many cards share row names and values. The row's trace further down
    // nests inside this one.
    SCOPED_TRACE(C.Factory);
    // Built anew for each card, so settings of the card before do not carry over.
    TFXHarness H(C.Factory);
    // Must stop the test and not just report, since the lines below go through this pointer.
    ASSERT_TRUE(H.Card);
    // The factory name in the table has to be one the catalogue knows, because the next line reads
    // through the result.
    const TEffectCardInfo* I = FindEffectCardByFactory(C.Factory);
    // ParameterCount takes in the four common rows: a card whose last own row is 8 has to count 9.
    // The indexing further down relies on this size.
    ASSERT_EQ(H.Card->FControllers.size(), static_cast<size_t>(I->ParameterCount));
    // The common rows.
    const char* Base[4] = {"Volume", "Pan", "Mute", "Solo"};
    // The order counts as well as the names: Volume has to be at 0 and Solo at 3, which is why the
    // tables above start at 4.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(H.Card->FControllers[i].Name.Equals(Base[i]));
    std::vector<bool> Seen(H.Card->FControllers.size(), false);
    for (const Row& R : C.Rows) {
      SCOPED_TRACE(R.Name);
      // Guards the unchecked operator[] on the next line. A negative Index would turn into a huge
      // size_t in the cast and so fail here too.
      ASSERT_LT(static_cast<size_t>(R.Index), H.Card->FControllers.size());
      const TToneCellController& P = H.Card->FControllers[static_cast<size_t>(R.Index)];
      Seen[static_cast<size_t>(R.Index)] = true;
      EXPECT_TRUE(P.Name.Equals(R.Name)) << P.Name.Str();
      EXPECT_EQ(P.DisplayKind, R.Kind);
      // Min and Max are compared in the card's own order, so Chorus's "Unit" row must really run
      // from 1 down to 0 and not merely cover the same two values.
      EXPECT_EQ(P.Min, R.Min);
      EXPECT_EQ(P.Max, R.Max);
      // Value is not compared here. A card that starts away from its default passes this test, and
      // Reverb's case is pinned in the next one.
      EXPECT_EQ(P.Default, R.Default);
      EXPECT_EQ(P.Flag, R.Flag);
      // Listed rows have to be of the extended kind, with a controller number equal to their
      // position. Reverb's tap count, for example, is number 14 and sits at FControllers[14].
      EXPECT_EQ(P.ControllerKind, kControllerKindExtended);
      EXPECT_EQ(P.ControllerNumber, R.Index);
      // Tests the pointer and not the text, so whatever literal a row gives is compared, and just
      // the rows that leave the field out are passed over.
      if (R.Description) {
        EXPECT_TRUE(P.Description.Equals(R.Description)) << P.Description.Str();
      }
    }
    // Every own row has a name and a range that holds its default (a
    // range may run downwards), but the compressor's "Release", which
    // starts past the end of its range.
    for (size_t i = 4; i < H.Card->FControllers.size(); ++i) {
      // Read from the card and not from C.Rows, so rows that a partial list leaves out, such as
      // ModVerb's 5 to 7, are covered here.
      const TToneCellController& P = H.Card->FControllers[i];
      // Stands before the exception below, so the compressor's row 9 still has to have a name.
      EXPECT_FALSE(P.Name.Str().empty()) << i;
      // That row has a default of 4400 against a range of 1 to 2048, so the upper check would
      // fail. The conversion to std::string makes this a comparison of text; two const char
      // pointers would be compared by address.
      if (std::string(C.Factory) == "NewCardForCompressor" && i == 9) continue;
      // Taking min and max of the two ends allows for a downward range. Chorus's "Unit" has Min 1,
      // Max 0 and Default 0: min(1, 0) = 0 holds, where a plain Min <= Default would ask for 1 <=
      // 0.
      EXPECT_LE(std::min(P.Min, P.Max), P.Default) << i;
      EXPECT_LE(P.Default, std::max(P.Min, P.Max)) << i;
    }
  }
}

// Pins a card whose starting Value differs from its declared default, which the table test does
// not look at. The upper limit of seven is exercised by the next test, where row 14 is set to 99.
TEST(EffectParameters, ReverbStartsWithFiveTapsAndUsesAtMostSeven) {
  TFXHarness H("NewCardForReverb");
  ASSERT_TRUE(H.Card);
  EXPECT_EQ(H.Card->FControllers[14].Default, 4);
  // The card sets up 5 here although the row declares 4. Code that resets rows to Default would
  // therefore not bring back the state of a new card.
  EXPECT_EQ(H.Card->FControllers[14].Value, 5);
  // FTapCount belongs to the reverb's own class, so the card pointer has to be cast down. The cast
  // gives null if the factory built another type, which the next line catches. R is borrowed and
  // valid while H holds the card.
  auto* R = dynamic_cast<FXReverb::TToneCellEffect*>(H.Card.get());
  ASSERT_NE(R, nullptr);
  // The effect follows the starting Value and not Default, and does so without a call to Set.
  EXPECT_EQ(R->FTapCount, 5);
}

// Values stored outside their rows' ranges (a damaged configuration, a
// preset of another card) are taken at the nearest end of the range, so no
// card reads past its taps, offsets or lines. (The signal itself may run
// away at such ends: full feedback through one-sample lines is a loop
// with gain, as it is when the user sets it.)
TEST(EffectParameters, ValuesOutsideTheirRangesAreHeldAtTheEnds) {
  // Walks the catalogue and not Tables(), so a card added there is tested here without an entry in
  // the tables above.
  for (const TEffectCardInfo& I : EffectCardCatalogue()) {
    // An entry without a factory has no card to build.
    if (!I.Factory) continue;
    SCOPED_TRACE(I.FactoryName);
    // One pass for each side. The step is larger than the widest range in the tables, 0 to 32767,
    // so the value lies past both ends even where a range runs downwards.
    for (Integer Offset : {100000, -100000}) {
      // A new harness for each side, so the signal and settings left by the high pass do not reach
      // the low one.
      TFXHarness H(I.FactoryName);
      ASSERT_TRUE(H.Card);
      for (size_t i = 4; i < H.Card->FControllers.size(); ++i) {
        TToneCellController& P = H.Card->FControllers[i];
        // A cutoff of 10 to 16384 is set to 116384 in the first pass and to -99990 in the second.
        // The card's own rows are pushed out together before the run, so their extremes act in
        // combination; rows 0 to 3 stay as they were.
        H.Set(static_cast<Integer>(i), (Offset > 0 ? P.Max : P.Min) + Offset);
      }
      // Runs signal through the card while its rows are at the extremes. Without this step a bad
      // index into a line or tap would not be reached, as the rows would just have been set.
      H.Impulse(1000);
      // Setting and running must neither add nor drop rows.
      EXPECT_EQ(H.Card->FControllers.size(), static_cast<size_t>(I.ParameterCount));
      // The 1000 frames asked for come out as 1012, which is 23 x 44: the output ends on a whole
      // number of 44-frame blocks, as 22 x 44 = 968 would fall short.
      EXPECT_EQ(H.Left.size(), 1012u);
    }
  }
  TFXHarness R("NewCardForReverb");
  auto* Card = dynamic_cast<FXReverb::TToneCellEffect*>(R.Card.get());
  ASSERT_NE(Card, nullptr);
  // The table gives this row the range 0 to 7, so 99 is taken as 7. The count is read straight
  // after Set with no frames run in between, so it has to follow at once.
  R.Set(14, 99);
  EXPECT_EQ(Card->FTapCount, 7);
  // Comes from the upper end on the same card, which shows that the earlier limit does not stick.
  // The lower end is 0 and not 1: a reverb without taps is a permitted setting.
  R.Set(14, -3);
  EXPECT_EQ(Card->FTapCount, 0);
}

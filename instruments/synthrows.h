// The parameter rows that the subtractive synthesizer cards describe alike:
// their LFOs, the shaper, a filter section and the pitch attack and release
// of an oscillator. Each card places them in its own table.
#pragma once

#include <string>

#include "foundation/base/qntypes.h"

// One row as a card's table shows it: display kind, range, start value,
// name and description.
struct TSynthRowSpec {
  SmallInt Kind = 8;
  Integer Min = 0, Max = 1, Default = 0;
  std::string Name, Text;
};

// Row Entry (0 frequency, 1 waveform, 2 amplitude, 3 phase reset) of LFO
// Lfo (0..2).
inline TSynthRowSpec LfoRowSpec(Integer Lfo, Integer Entry) {
  const std::string N = "LFO" + std::to_string(Lfo + 1);
  switch (Entry) {
    case 0: return {28, -128, 60, -36, N + " Frequency", "Frequency of the LFO"};
    case 1:
      return {12, 0, 127, 6, N + " Waveform",
              Lfo == 0 ? "Selects which waveform to generate." : "Waveform type of the LFO"};
    case 2: return {34, 0, 1000, 100, N + " Amp", "Amplitude applied to LFO output"};
    default: return {11, 0, 1, 0, N + " Reset", "Reset phase of " + N + " on new note event"};
  }
}

// The shaper's rows: Entry 0 on/off, 1 amount, 2 function, 3 the route
// (before or after the filters), shown as RouteKind.
inline TSynthRowSpec ShapeRowSpec(Integer Entry, SmallInt RouteKind) {
  switch (Entry) {
    case 0: return {11, 0, 1, 0, "Shape", "Voice independent shaping"};
    case 1: return {34, 0, 1000, 500, "Shape Amt", "Shape factor . Meaning is variable between different shape functions"};
    case 2:
      return {38, 0, 50, 0, "Shape Type", "Determines the shape function that will be used to shape the signal."};
    default: return {RouteKind, 0, 1, 0, "Shape Route", "Apply wave shaping before or after filters"};
  }
}

// A filter section's rows: Entry 0 the type, 1 the cutoff, 2 the
// resonance, 3 the bandwidth.
inline TSynthRowSpec FilterRowSpec(Integer Entry) {
  switch (Entry) {
    case 0: return {39, 0, 50, 0, "Filter Type", "Filter function to use ."};
    case 1:
      return {49, 10, 16384, 4096, "Cutoff",
              "Filter cutoff frequency in hertz , or scaled to 1/4 samplerate , depending on filter type ."};
    case 2: return {34, 1, 1000, 1, "Q", "Filter resonance"};
    default: return {34, 1, 1000, 1, "Bandwidth", "Filter Bandwidth"};
  }
}

// The pitch curve rows of the oscillator named Osc: Entry 0 the attack's
// start, 1 its end, 2 its length, 3 the release's end, 4 its length.
inline TSynthRowSpec PitchCurveRowSpec(const std::string& Osc, Integer Entry) {
  switch (Entry) {
    case 0: return {25, -36, 36, 0, Osc + ".PATT START", "Pitch adjustment at start of note ."};
    case 1: return {25, -36, 36, 0, Osc + ".PATT END", "Pitch Adjustment at end of pitch attack"};
    case 2: return {40, 1, 8192, 100, Osc + ".PATT TIME", "Length of Pitch Attack in milliseconds"};
    case 3: return {25, -36, 36, 0, Osc + ".PREL END", "Adjust pitch by this amount at note release."};
    default: return {40, 1, 1024, 100, Osc + ".PREL TIME", "Length of Pitch Release in milliseconds"};
  }
}

// The rows above by the role of a card's table (an enumeration naming
// LfoFreq..LfoReset, ShapeOn..ShapeRoute, FilterType..Bandwidth and
// AttackStart..ReleaseTime in that order): Sub the LFO, Osc the
// oscillator's name, RouteKind how the shaper's route shows. False for any
// other role.
template <class TRole>
bool SharedSynthRow(TRole Role, Integer Sub, const std::string& Osc, SmallInt RouteKind, TSynthRowSpec& Row) {
  const auto In = [Role](TRole First, TRole Last) { return Role >= First && Role <= Last; };
  const auto From = [Role](TRole First) { return static_cast<Integer>(Role) - static_cast<Integer>(First); };
  if (In(TRole::LfoFreq, TRole::LfoReset)) Row = LfoRowSpec(Sub, From(TRole::LfoFreq));
  else if (In(TRole::ShapeOn, TRole::ShapeRoute)) Row = ShapeRowSpec(From(TRole::ShapeOn), RouteKind);
  else if (In(TRole::FilterType, TRole::Bandwidth)) Row = FilterRowSpec(From(TRole::FilterType));
  else if (In(TRole::AttackStart, TRole::ReleaseTime)) Row = PitchCurveRowSpec(Osc, From(TRole::AttackStart));
  else return false;
  return true;
}

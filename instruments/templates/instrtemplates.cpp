/*
 * Sets up the multi-oscillator instruments. The oscillator count travels up the constructor chain
 * to TTCInstr1Osc, and each class makes the voice type for its own count. The render picks its
 * loop from FOscCount but takes the oscillators from the voices, so count and voice type must
 * agree.
 */
#include "instruments/templates/instrtemplates.h"

#include "rack/rack/cardregistry.h"

namespace {

const char* const kMultiDescription =
    "Subtractive Synthesis using multiple Oscillators , 2 Filters , Wave Shaping ,Pitch Glide and two "
    "Envelopes . Modulation and routing options are included . ";

// Each array has one entry per oscillator, so a style must name the one that fits its count.
constexpr Integer kPanDefaults2[] = {64, 66};
constexpr Integer kPanDefaults3[] = {64, 66, 60};
constexpr Integer kPanDefaults6[] = {64, 66, 60, 76, 40, 64};

}  // namespace

// ---- Two oscillators ----------------------------------------------------------------

TTCInstr2Osc::TTCInstr2Osc() : TTCInstr2Osc(2) {
  FName = "KQSynth2";
  FLabel = FName;
  FPresetFile = "KQSynth2.pch";
}

// For derived instruments: passes their count on and sets the shared description, but leaves the
// names and preset file to them.
TTCInstr2Osc::TTCInstr2Osc(Integer OscCount) : TTCInstr1Osc(OscCount) {
  FDescription = kMultiDescription;
}

TDSPXVoice* TTCInstr2Osc::CreateVoice(Integer) { return new TDSPSynthVoice2; }

void TTCInstr2Osc::DefineSynthParameters() {
  static const TTableStyle kStyle = {
      "Use 1st Env",
      "If this is on , then a new note on will take the envelope parameters of the longest note on "
      ", otherwise the default envelope for the note will be used . Nice for glide .",
      "Number of voices to allocate", "Pitch glide in milliseconds from start of note .", "MODTYPE",
      true, 27, true, 53, true, 1, kPanDefaults2};
  FillTemplateTable(kStyle);
}

// ---- Three oscillators --------------------------------------------------------------

TTCInstr3Osc::TTCInstr3Osc() : TTCInstr3Osc(3) {
  FName = "KQSynth3";
  FLabel = FName;
  FPresetFile = "KQSynth3.pch";
}

TTCInstr3Osc::TTCInstr3Osc(Integer OscCount) : TTCInstr2Osc(OscCount) {}

TDSPXVoice* TTCInstr3Osc::CreateVoice(Integer) { return new TDSPSynthVoice3; }

void TTCInstr3Osc::DefineSynthParameters() {
  // The six-oscillator table is this one with more oscillators.
  static const TTableStyle kStyle3 = {
      "Use first note envelopes", "", "Number of voices", "Glide time in milliseconds", "MODTYPE",
      true, 27, true, 27, true, 0, kPanDefaults3};
  // The static style is shared by all instances, so the six-oscillator pans go into a copy.
  TTableStyle Style = kStyle3;
  if (FOscCount == 6) Style.PanDefaults = kPanDefaults6;
  FillTemplateTable(Style);
}

// ---- Six oscillators ----------------------------------------------------------------

TTCInstr6Osc::TTCInstr6Osc() : TTCInstr3Osc(6) {
  // TTCInstr3Osc(6) bypasses the default constructor, so no "KQSynth3" names are set first.
  FName = "TKQSynth6";
  FLabel = FName;
  FPresetFile = "KQSynth6.pch";
}

// Without this override the inherited three-oscillator voice would meet a render that asks for
// oscillators 1 to 6.
TDSPXVoice* TTCInstr6Osc::CreateVoice(Integer) { return new TDSPSynthVoice6; }

// ---- Factories ----------------------------------------------------------------------

TToneCellHandle NewCardForKQSynth2() { return (new TTCInstr2Osc)->GetHandle(); }
TToneCellHandle NewCardForKQSynth3() { return (new TTCInstr3Osc)->GetHandle(); }
TToneCellHandle NewCardForKQSynth6() { return (new TTCInstr6Osc)->GetHandle(); }

bool RegisterTemplateCards() {
  bool Ok = RegisterToneCellFactory("NewCardForKQSynth1", &NewCardForKQSynth1);
  // The call stands before && Ok so that a failed registration doesn't skip the later ones; the
  // result is true only if all four succeed.
  Ok = RegisterToneCellFactory("NewCardForKQSynth2", &NewCardForKQSynth2) && Ok;
  Ok = RegisterToneCellFactory("NewCardForKQSynth3", &NewCardForKQSynth3) && Ok;
  Ok = RegisterToneCellFactory("NewCardForKQSynth6", &NewCardForKQSynth6) && Ok;
  return Ok;
}

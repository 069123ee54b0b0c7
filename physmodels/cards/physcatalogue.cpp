/*
 * Holds one constant table that describes the physical-model cards and answers lookups in it by
 * factory name. A card gets its identity by finding its entry and taking over the texts, preset
 * file and help context, together with a credit line, version and kind that are the same for every
 * entry. The table is built on first use and does not change afterwards, so pointers into it stay
 * good while the program runs.
 */
#include "physmodels/cards/physcatalogue.h"

// A const at namespace scope is normally private to its source file. The extern declaration in the
// header is what lets other files link to this one, so the header has to be included above it.
const char* const kPhysModelAuthor =
    "Models after the Synthesis ToolKit in C++ (STK) by Perry R. Cook and Gary P. Scavone";

const std::vector<TPhysModelCardEntry>& PhysModelCatalogue() {
  // The factory name is the key and has to stay unique. Preset file and help context are no keys:
  // Mesh2D and ModalBar share TCPercussion1.pch and 1229. The true or false field has to agree
  // with the base of the card's class, as Brass has true and derives from TInstrXSeriesStatic; the
  // entries hold only texts, numbers and flags, so the compiler cannot check that match.
  static const std::vector<TPhysModelCardEntry> kCatalogue = {
      {"Brass", "KQBRASS1LIB.DLL", "InstrBrass1", "NewCardForBrass", true, "TDSPSTK_Brass", "TCBrass1.pch",
       1317, "Digital brass instrument using two \"brass\" oscillators ."},
      {"Flute", "KQWOODWIND2LIB.DLL", "InstrFlute1", "NewCardForFlute", false, "TDSPSTK_Flute",
       "TCWoodwind2.pch", 1221,
       "Digital flute instrument using two \"flute\" oscillators . Pitch error is +/- five semi-tones low ."},
      {"Shakers", "KQSTKSHAKERS1LIB.DLL", "InstrShakers1", "NewCardForShakers", true, "TDSPSTK_Shakers",
       "TCPercussion2.pch", 1230,
       "Various stochastic event models of shaker instruments . Valid note range is C3-C5 ."},
      {"Clarinet", "KQWOODWIND1LIB.DLL", "InstrWoodWind1", "NewCardForClarinet", false, "TDSPSTK_Clarinet",
       "TCWoodwind1.pch", 1222, "Pretty good physical model of the clarinet"},
      {"StifKarp", "KQPLUCKEDSTRING2LIB.DLL", "InstrStifKarp1", "NewCardForStifKarp", false,
       "TDSPSTK_StifKarp", "TCPluckedString2.pch", 1225,
       "Digital plucked string instrument using two \"Plucked string\" oscillators . Get a good bass and "
       "\"slap bass\" effect at low frequencies ."},
      {"Plucked", "KQPLUCKEDSTRING1LIB.DLL", "InstrPlucked1", "NewCardForPlucked", false, "TDSPSTK_Plucked",
       "TCPluckedString1.pch", 1224, "Digital plucked string instrument . Try thirds for a classical feel ."},
      {"FMVoices", "KQFMVOICES1LIB.DLL", "InstrFMVoices1", "NewCardForFMVoices", true, "TDSPSTK_FMVoices",
       "TCFMVoices1.pch", 1235, "Three Formant FM Voice synthesis"},
      {"RhodesFM", "KQRHODES1LIB.DLL", "InstrRhodes1", "NewCardForRhodesFM", false, "TDSPSTK_Rhodey",
       "TCRhodesOrgan1.pch", 1232, "Rhodes piano emulation"},
      {"Wurlitzer", "KQWURLITZER1LIB.DLL", "InstrWurlitzer1", "NewCardForWurlitzer", false, "TDSPSTK_Wurley",
       "TCWurlitzer1.pch", 1227, "Wurlitzer piano"},
      {"Sitar", "KQSITAR1LIB.DLL", "InstrSitar1", "NewCardForSitar", true, "TDSPSTK_Sitar", "TCSitar1.pch",
       1231,
       "Physical model of a Sitar . Note that the noise type parameter cannot be 0 if you want to use "
       "effects ."},
      {"FMFlute", "KQPERCFLUT1LIB.DLL", "InstrPercFlut1", "NewCardForFMFlute", false, "TDSPSTK_PercFlut",
       "TCFMFlute1.pch", 1261, "FM Flute Synth ."},
      {"FeedbackFM", "KQHEVYMETL1LIB.DLL", "InstrHevyMetl1", "NewCardForFeedbackFM", false,
       "TDSPSTK_HevyMetl", "TCFeedbackFM.pch", 1260, "FM synthesis with feedback"},
      {"Saxofony", "KQSAXOFONY1LIB.DLL", "InstrSaxofony1", "NewCardForSaxofony", true, "TDSPSTK_Saxofony",
       "TCWoodwind4.pch", 1223,
       "A pseudo-conical bore reed instrument which sometimes sounds like a saxophone"},
      {"Bowed", "KQBOWED1LIB.DLL", "InstrBowed1", "NewCardForBowed", false, "TDSPSTK_Bowed",
       "TCBowedString1.pch", 1316, "Physical model of bowed strings ."},
      {"BlowHole", "KQBLOWHOLE1LIB.DLL", "InstrBlowHole1", "NewCardForBlowHole", true, "TDSPSTK_Blowhole",
       "TCWoodwind31.pch", 1220, "A clarinet physical model with one tonehole and one register vent"},
      {"Bottle", "KQBLOWBOTL1LIB.DLL", "InstrBlowBotl1", "NewCardForBottle", false, "TDSPSTK_BlowBotl",
       "TCBottle1.pch", 1318, "A basic helmholtz resonator and air jet model"},
      {"Mesh2D", "KQMESH2D1LIB.DLL", "InstrMesh2D1", "NewCardForMesh2D", true, "TDSPSTK_Mesh2D",
       "TCPercussion1.pch", 1229, "Two-dimensional, rectilinear digital waveguide mesh"},
      {"HammondFM", "KQBEETHREE1LIB.DLL", "InstrBeeThree1", "NewCardForHammondFM", false, "TDSPSTK_BeeThree",
       "TCHammondFM1.pch", 1219, "Emulation of a Hammond Organ using FM ."},
      {"BandedWG", "KQBANDEDWG1LIB.DLL", "InstrBandedWG1", "NewCardForBandedWG", true, "TDSPSTK_BandedWG",
       "TCPercussion3.pch", 1228, "Banded waveguide meta-object for bowed bars, tibetan bowls, etc ."},
      {"FMBells", "KQTUBEBELL1LIB.DLL", "InstrTubeBell1", "NewCardForFMBells", false, "TDSPSTK_TubeBell",
       "TCTubularBells1.pch", 1233, "Synthetic Tubular Bells"},
      {"ModalBar", "KQMODALBAR1LIB.DLL", "InstrModalbar1", "NewCardForModalBar", true, "TDSPSTK_ModalBar",
       "TCPercussion1.pch", 1229, "Various four resonance presets"},
  };
  return kCatalogue;
}

// Searches from the top and returns the first exact, case-sensitive match: "NewCardForBrass" finds
// the first entry, while the card name "Brass" finds none. The pointer refers into the static
// table, so the caller must not free it.
const TPhysModelCardEntry* PhysModelCard(const std::string& FactoryName) {
  for (const TPhysModelCardEntry& E : PhysModelCatalogue())
    if (FactoryName == E.FactoryName) return &E;
  return nullptr;
}

void ApplyCatalogueIdentity(TToneCell& Card, const std::string& FactoryName) {
  const TPhysModelCardEntry* E = PhysModelCard(FactoryName);
  // An unknown name leaves the card's fields as they were, and the caller is not told.
  if (!E) return;
  // Name and label come from the same field of the entry, so they start out equal.
  Card.FName = E->Card;
  Card.FLabel = E->Card;
  Card.FDescription = E->Description;
  Card.FAuthor = kPhysModelAuthor;
  Card.FPresetFile = E->PresetFile;
  Card.FHelpContext = E->HelpContext;
  // Version and kind are not in the table; a card that needs other values has to set them after
  // this call.
  Card.FVersion = 1.0f;
  Card.FKind = kCardKindInstrument;
}

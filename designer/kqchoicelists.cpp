/*
 * Keeps constant tables that pair the display names of a property with the integers stored for
 * them, and answers lookups in both directions. Fill, NameOf and ValueOf work on one table; the
 * functions named after a property bind them to a table, while ChoiceNames, ChoiceName and
 * ChoiceValue pick it by kind number. For styles, sizes and picture modes the names on offer
 * depend on the module's type id, but the lookup from name to value does not.
 */
#include "designer/kqchoicelists.h"

#include <utility>

#include "foundation/base/qnsysutils.h"

namespace {

using TEntries = std::vector<std::pair<const char*, Integer>>;

// Position in the list and stored value are separate: in kTimeUnits "Seconds" stands at position 0
// but stores 1.
struct TList {
  TEntries Entries;
  const char* Other;   // name of a stored value the list lacks
  Integer Fallback;    // value of a name the list lacks
};

const TList kEmpty{{}, "", 0};
// The fall-back 6 is not a listed style, so a name that is not found is stored as 6 and later
// reads back as an empty name.
const TList kFaderStyles{{{"Horizontal Fader", 1}, {"Vertical Fader", 2}, {"Knob Point", 3}, {"Knob Line", 8}}, "", 6};
const TList kSwitchStyles{{{"Switch", 4}}, "", 6};
const TList kNoStyles{{}, "", 6};
// "Range" and "Diatonic" both store 8. NameOf takes the first match, so 8 reads back as "Range";
// swapping the two entries would change that.
const TList kDisplayTypes{{{"Finetune", 26},
                           {"Coarse", 25},
                           {"Percentage", 34},
                           {"Range", 8},
                           {"Waveform Type", 12},
                           {"Diatonic", 8},
                           {"Length Unit", 36},
                           {"Shape", 37},
                           {"Shape Type", 38},
                           {"Off/On Switch", 11},
                           {"No/Yes Switch", 5},
                           {"Filter Type", 39},
                           {"Kilohertz", 49}},
                          "Range",
                          8};
const TList kMidiTypes{{{"Controller", 176},
                        {"RPN", 20},
                        {"NRPN", 21},
                        {"Pitchbend Wheel", 224},
                        {"Key Aftertouch", 160},
                        {"Channel Aftertouch", 208}},
                       "",
                       176};
const TList kSizes{{{"Small", 0}, {"Default", 1}, {"Large", 2}}, "", 1};
const TList kNoSizes{{}, "", 1};
const TList kTimeUnits{{{"Seconds", 1}, {"Milliseconds", 0}}, "Undefined", 0};
const TList kPictureModes{{{"Normal", 0}, {"Tile", 1}, {"Stretch", 2}}, "", 5};
const TList kNoPictureModes{{}, "", 5};
const TList kOrientations{{{"Horizontal", 0}, {"Vertical", 1}}, "", 0};
const TList kVUTypes{{{"Meter", 0}, {"Led", 1}}, "", 0};
const TList kLedColors{{{"Red", 0}, {"Green", 1}, {"Blue", 2}}, "", 0};
const TList kVUMethods{{{"Periodic", 0}, {"Average", 1}}, "", 0};
const TList kDenormalModes{
    {{"None", 0}, {"Test Bits", 1}, {"Silence", 2}, {"Test And Silence", 3}, {"Add noise", 4}},
    "Undefined",
    0};

// A type without styles gets an empty table, not a null, so callers need no test. Its fall-back is
// the same 6 as in the other style tables.
const TList& StyleList(Integer TypeId) {
  if (TypeId == 26) return kFaderStyles;
  if (TypeId == 29 || TypeId == 89) return kSwitchStyles;
  return kNoStyles;
}
const TList& SizeList(Integer TypeId) {
  return TypeId == 26 || TypeId == 29 || TypeId == 89 || TypeId == 149 ? kSizes : kNoSizes;
}
const TList& PictureList(Integer TypeId) { return TypeId == 141 ? kPictureModes : kNoPictureModes; }

void Fill(const TList& L, TChoiceNames& Names) {
  Names.clear();
  for (const auto& E : L.Entries) Names.emplace_back(E.first);
}
std::string NameOf(const TList& L, Integer Value) {
  for (const auto& E : L.Entries)
    if (E.second == Value) return E.first;
  return L.Other;
}
// The comparison is exact and case-sensitive, unlike the one in ChoiceSelection.
Integer ValueOf(const TList& L, const std::string& Name) {
  for (const auto& E : L.Entries)
    if (Name == E.first) return E.second;
  return L.Fallback;
}

// TypeId matters for kinds 5, 8 and 11 only. Null means the kind has no table, and callers must
// test for it.
const TList* ListOfKind(SmallInt Kind, Integer TypeId) {
  switch (Kind) {
    case 5: return &StyleList(TypeId);
    case 6: return &kDisplayTypes;
    case 7: return &kMidiTypes;
    case 8: return &SizeList(TypeId);
    case 10: return &kTimeUnits;
    case 11: return &PictureList(TypeId);
    case 12: return &kOrientations;
    case 13: return &kVUTypes;
    case 14: return &kLedColors;
    case 15: return &kVUMethods;
    case 16: return &kDenormalModes;
    default: return nullptr;
  }
}

}  // namespace

void FillControlStyles(TChoiceNames& N, Integer TypeId) { Fill(StyleList(TypeId), N); }
void FillDisplayTypes(TChoiceNames& N) { Fill(kDisplayTypes, N); }
void FillMidiTypes(TChoiceNames& N) { Fill(kMidiTypes, N); }
void FillSizes(TChoiceNames& N, Integer TypeId) { Fill(SizeList(TypeId), N); }
void FillTimeUnits(TChoiceNames& N) { Fill(kTimeUnits, N); }
void FillPictureModes(TChoiceNames& N, Integer TypeId) { Fill(PictureList(TypeId), N); }
void FillOrientations(TChoiceNames& N) { Fill(kOrientations, N); }
void FillVUTypes(TChoiceNames& N) { Fill(kVUTypes, N); }
void FillLedColors(TChoiceNames& N) { Fill(kLedColors, N); }
void FillVUMethods(TChoiceNames& N) { Fill(kVUMethods, N); }
void FillDenormalModes(TChoiceNames& N) { Fill(kDenormalModes, N); }

std::string ControlStyleName(Integer V, Integer TypeId) { return NameOf(StyleList(TypeId), V); }
std::string DisplayTypeName(Integer V) { return NameOf(kDisplayTypes, V); }
std::string MidiTypeName(Integer V) { return NameOf(kMidiTypes, V); }
std::string SizeName(Integer V, Integer TypeId) { return NameOf(SizeList(TypeId), V); }
std::string TimeUnitName(Integer V) { return NameOf(kTimeUnits, V); }
std::string PictureModeName(Integer V, Integer TypeId) { return NameOf(PictureList(TypeId), V); }
std::string OrientationName(Integer V) { return NameOf(kOrientations, V); }
std::string VUTypeName(Integer V) { return NameOf(kVUTypes, V); }
std::string LedColorName(Integer V) { return NameOf(kLedColors, V); }
std::string VUMethodName(Integer V) { return NameOf(kVUMethods, V); }
std::string DenormalModeName(Integer V) { return NameOf(kDenormalModes, V); }

// No type id is at hand here, so both style tables are searched. That works because they share no
// name and have the same fall-back.
Integer ControlStyleValue(const std::string& N) {
  // Names are looked up in every list of the kind; "Switch" is 4.
  for (const TList* L : {&kFaderStyles, &kSwitchStyles})
    for (const auto& E : L->Entries)
      if (N == E.first) return E.second;
  return kFaderStyles.Fallback;
}
Integer DisplayTypeValue(const std::string& N) { return ValueOf(kDisplayTypes, N); }
Integer MidiTypeValue(const std::string& N) { return ValueOf(kMidiTypes, N); }
// Uses the full table whatever the module's type: "Large" gives 2 even for a type whose size list
// is empty.
Integer SizeValue(const std::string& N) { return ValueOf(kSizes, N); }
Integer TimeUnitValue(const std::string& N) { return ValueOf(kTimeUnits, N); }
Integer PictureModeValue(const std::string& N) { return ValueOf(kPictureModes, N); }
Integer OrientationValue(const std::string& N) { return ValueOf(kOrientations, N); }
Integer VUTypeValue(const std::string& N) { return ValueOf(kVUTypes, N); }
Integer LedColorValue(const std::string& N) { return ValueOf(kLedColors, N); }
Integer VUMethodValue(const std::string& N) { return ValueOf(kVUMethods, N); }

// For time units a stored 0 is named "Milliseconds", which selects entry 1. A stored 7 is named
// "Undefined", matches nothing and selects entry 0, as an empty list does too.
Integer ChoiceSelection(const TChoiceNames& Names, const std::string& ValueName) {
  for (size_t i = 0; i < Names.size(); ++i)
    if (SameText(Names[i], ValueName)) return static_cast<Integer>(i);
  return 0;
}

TChoiceNames ChoiceNames(SmallInt Kind, Integer TypeId) {
  TChoiceNames N;
  if (const TList* L = ListOfKind(Kind, TypeId)) Fill(*L, N);
  return N;
}

std::string ChoiceName(SmallInt Kind, Integer Value, Integer TypeId) {
  const TList* L = ListOfKind(Kind, TypeId);
  return L ? NameOf(*L, Value) : std::string();
}

// Kinds 5, 8 and 11 are handled before ListOfKind, because type id 0 would pick their empty
// tables: "Large" would then give the fall-back 1 instead of 2. A kind without a table returns
// Position unchanged.
Integer ChoiceValue(SmallInt Kind, const std::string& Name, Integer Position) {
  if (Kind == 16) return Position;
  if (Kind == 5) return ControlStyleValue(Name);
  if (Kind == 8) return SizeValue(Name);
  if (Kind == 11) return PictureModeValue(Name);
  const TList* L = ListOfKind(Kind, 0);
  return L ? ValueOf(*L, Name) : Position;
}

// Built on the first call and shared afterwards, so the returned reference stays valid between
// calls.
const TChoiceNames& AutoCaptions() {
  static const TChoiceNames C = {"Amount",     "Amplitude", "Bandwidth",   "Coarse",   "Cutoff",
                                 "Delay Length", "Dry",     "Filter Type", "Finetune", "Frequency",
                                 "FRQ",        "Length",    "LFO",         "Mix",      "Modulation",
                                 "Pitch",      "Q",         "Resonance",   "Speed",    "Tune",
                                 "Type",       "Velocity",  "Volume",      "Wet"};
  return C;
}

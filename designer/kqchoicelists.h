// The names of the module properties whose integer is chosen from a list
// (kinds 5 to 16): the names in list order, the integer stored for a name,
// the name shown for a stored integer, and the entry the property editor's
// list preselects. Also the standard captions of "Auto-caption".
#pragma once

#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

using TChoiceNames = std::vector<std::string>;

// Fill: the names in list order; kinds 5, 8 and 11 depend on the type id
// of the module whose property is edited.
void FillControlStyles(TChoiceNames& Names, Integer TypeId);
void FillDisplayTypes(TChoiceNames& Names);
void FillMidiTypes(TChoiceNames& Names);
void FillSizes(TChoiceNames& Names, Integer TypeId);
void FillTimeUnits(TChoiceNames& Names);
void FillPictureModes(TChoiceNames& Names, Integer TypeId);
void FillOrientations(TChoiceNames& Names);
void FillVUTypes(TChoiceNames& Names);
void FillLedColors(TChoiceNames& Names);
void FillVUMethods(TChoiceNames& Names);
void FillDenormalModes(TChoiceNames& Names);

// The name of a stored value; empty where the list has no name for it
// (the editor then selects entry 0).
std::string ControlStyleName(Integer Value, Integer TypeId);
std::string DisplayTypeName(Integer Value);
std::string MidiTypeName(Integer Value);
std::string SizeName(Integer Value, Integer TypeId);
std::string TimeUnitName(Integer Value);
std::string PictureModeName(Integer Value, Integer TypeId);
std::string OrientationName(Integer Value);
std::string VUTypeName(Integer Value);
std::string LedColorName(Integer Value);
std::string VUMethodName(Integer Value);
std::string DenormalModeName(Integer Value);

// The value of a picked name (compared exactly); the list's fall-back for
// any other name. The denormal mode has none: the editor stores the
// position of the chosen entry, which equals its value.
Integer ControlStyleValue(const std::string& Name);
Integer DisplayTypeValue(const std::string& Name);
Integer MidiTypeValue(const std::string& Name);
Integer SizeValue(const std::string& Name);
Integer TimeUnitValue(const std::string& Name);
Integer PictureModeValue(const std::string& Name);
Integer OrientationValue(const std::string& Name);
Integer VUTypeValue(const std::string& Name);
Integer LedColorValue(const std::string& Name);
Integer VUMethodValue(const std::string& Name);

// The entry a list of Names preselects for a stored value: the one whose
// text equals the value's name without regard to case, else entry 0.
Integer ChoiceSelection(const TChoiceNames& Names, const std::string& ValueName);
// The same for any property kind 5..16 (9 has no list: -1).
TChoiceNames ChoiceNames(SmallInt Kind, Integer TypeId);
std::string ChoiceName(SmallInt Kind, Integer Value, Integer TypeId);
Integer ChoiceValue(SmallInt Kind, const std::string& Name, Integer Position);

// "Auto-caption": the 24 standard captions in menu order.
const TChoiceNames& AutoCaptions();

// Note names, key signatures, major-scale membership and diatonic steps.
// Notes are MIDI note numbers (60 = "C 5"); keys are signed sharps (+) or
// flats (-), -7..7, 0 = C major.
#pragma once

#include <array>

#include "foundation/base/qntypes.h"

// "C 5" for 60, "C#5" for 61, "B -1" for -1.
void NoteNumberToName(Integer Note, ShortString& Name);
// Accepts a plain number in -24..127 or a note name ("c#5", "C-1").
// Throws EConvertError (qnerrors.h) when the octave or number is no integer.
Integer NoteNameToNumber(const ShortString& Name);
// Same, but reports a malformed text by returning false.
bool TryNoteNameToNumber(const ShortString& Name, Integer& Note);
// Leaves Name unchanged for keys outside -7..7.
void KeySignatureName(ShortInt Key, ShortString& Name);
void KeyShortName(Byte Key, ShortString& Name);
Integer KeyToTonic(SmallInt Key);
void BuildMajorScale(SmallInt Key, std::array<SmallInt, 7>& Degrees);
bool IsPitchClass(Integer Note, Integer PitchClass);
bool IsNoteInKey(Integer Note, ShortInt Key);
Integer DiatonicStep(ShortInt Key, SmallInt Steps, SmallInt Note);
Integer SnapToKey(ShortInt Key, Integer Note);

/*
 * Turns note numbers into names and back, names key signatures, and answers scale questions. Notes
 * count semitones with 12 to an octave, so note 60 is "C 5". Keys count sharps as positive and
 * flats as negative. KeyToTonic feeds BuildMajorScale, which feeds IsNoteInKey, and the stepping
 * and snapping functions test notes through that.
 */
#include "foundation/base/qnmusic.h"

#include "foundation/base/qnerrors.h"
#include "foundation/base/qnsysutils.h"

namespace {

// Padded to two characters so that the octave starts in the same column.
const char* const kPitchTexts[12] = {"C ", "C#", "D ", "D#", "E ", "F ",
                                     "F#", "G ", "G#", "A ", "A#", "B "};

// The % operator keeps the sign, so -1 gives -1 and must be lifted to 11.
Integer PitchClassOf(Integer Note) {
  Integer R = Note % 12;
  return R < 0 ? R + 12 : R;
}

// Only the letter's case is forgiven. Flats are not known, and unmatched text counts as C.
Integer PitchTextToClass(const std::string& Text) {
  static const char* const kUpper[12] = {"C", "C#", "D", "D#", "E", "F",
                                         "F#", "G", "G#", "A", "A#", "B"};
  std::string U = Text;
  if (!U.empty() && U[0] >= 'a' && U[0] <= 'z') U[0] = static_cast<char>(U[0] - 'a' + 'A');
  for (int i = 0; i < 12; ++i)
    if (U == kUpper[i]) return i;
  return 0;
}

// Accepts empty text and a misplaced "-" too, so the caller still has to convert it.
bool AllIntegerChars(const std::string& S) {
  for (char C : S)
    if (!((C >= '0' && C <= '9') || C == '-')) return false;
  return true;
}

}  // namespace

void NoteNumberToName(Integer Note, ShortString& Name) {
  Integer R = Note % 12;
  Integer Octave = Note / 12;
  // Division rounds toward zero, so a negative remainder belongs to the octave below: note -1
  // becomes "B -1", while -12 is "C -1" without correction.
  if (R < 0) {
    --Octave;
    R += 12;
  }
  Name = std::string(kPitchTexts[R]) + IntToStr(Octave);
}

// Reads what NoteNumberToName writes, and plain numbers as well: "C#4" is 1 + 12 * 4 = 49 and
// "b-1" is 11 - 12 = -1. The range -24..127 is checked for plain numbers only.
Integer NoteNameToNumber(const ShortString& Name) {
  std::string S = RemoveChar(Name, " ");
  if (AllIntegerChars(S)) {
    // A plain number: an out-of-range one falls through to the name rules
    // (its first digit is then no pitch letter and counts as C).
    Integer N;
    if (TryStrToInt(S, N) && N >= -24 && N <= 127) return N;
    if (!TryStrToInt(S, N)) throw EConvertError("'" + S + "' is not a valid integer value");
  }
  if (S.empty()) throw EConvertError("'' is not a valid integer value");
  std::string Pitch, OctaveText;
  if (S.size() >= 2 && S[1] == '#') {
    Pitch = S.substr(0, 2);
    OctaveText = S.substr(2);
  } else {
    Pitch = S.substr(0, 1);
    OctaveText = S.substr(1);
  }
  Integer Octave = StrToInt(OctaveText);
  return PitchTextToClass(Pitch) + 12 * Octave;
}

// On failure Note keeps its value; exceptions other than EConvertError pass through.
bool TryNoteNameToNumber(const ShortString& Name, Integer& Note) {
  try {
    Note = NoteNameToNumber(Name);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

void KeySignatureName(ShortInt Key, ShortString& Name) {
  static const char* const kNames[15] = {
      "7 Flats (C-Flat)", "6 Flats (G-Flat)", "5 Flats (D-Flat)", "4 Flats (A-Flat)",
      "3 Flats (E-Flat)", "2 Flats (B-Flat)", "1 Flat (F)",       "C",
      "1 Sharp (G)",      "2 Sharps(D)",      "3 Sharps(A)",      "4 Sharps(E)",
      "5 Sharps(B)",      "6 Sharps(F-Sharp)", "7 Sharps(C-Sharp)"};
  // Key -3 reads entry 4, "3 Flats (E-Flat)". Outside -7..7 Name is left as it was.
  if (Key >= -7 && Key <= 7) Name = kNames[Key + 7];
}

// Flats arrive as a signed key stored in a byte: 249 is -7 and 255 is -1, so 253 (-3) reads entry
// 4, "E-Flat".
void KeyShortName(Byte Key, ShortString& Name) {
  static const char* const kSharps[8] = {"C", "G", "D", "A", "E", "B", "F-Sharp", "C-Sharp"};
  static const char* const kFlats[7] = {"C-Flat", "G-Flat", "D-Flat", "A-Flat",
                                        "E-Flat", "B-Flat", "F"};
  if (Key <= 7)
    Name = kSharps[Key];
  else if (Key >= 249)
    Name = kFlats[Key - 249];
  else
    Name = "Unknown";
}

// Each sharp raises the tonic by 7 semitones modulo 12: key 3 gives 21 - 12 = 9, which is A. Keys
// 12 apart, such as 5 and -7, share a tonic, and unknown keys count as C.
Integer KeyToTonic(SmallInt Key) {
  switch (Key) {
    case 1: return 7;
    case 2: return 2;
    case 3: return 9;
    case 4: return 4;
    case 5: case -7: return 11;
    case 6: case -6: return 6;
    case 7: case -5: return 1;
    case -4: return 8;
    case -3: return 3;
    case -2: return 10;
    case -1: return 5;
    default: return 0;
  }
}

void BuildMajorScale(SmallInt Key, std::array<SmallInt, 7>& Degrees) {
  static const SmallInt kSteps[7] = {0, 2, 4, 5, 7, 9, 11};
  Integer Tonic = KeyToTonic(Key);
  for (int i = 0; i < 7; ++i) {
    Integer D = Tonic + kSteps[i];
    // One subtraction is enough, since the largest sum is 22. Degrees stay in scale order from the
    // tonic: key 1 gives 7, 9, 11, 0, 2, 4, 6.
    if (D > 11) D -= 12;
    Degrees[i] = static_cast<SmallInt>(D);
  }
}

bool IsPitchClass(Integer Note, Integer PitchClass) { return PitchClassOf(Note) == PitchClass; }

bool IsNoteInKey(Integer Note, ShortInt Key) {
  std::array<SmallInt, 7> Degrees;
  BuildMajorScale(Key, Degrees);
  for (SmallInt D : Degrees)
    if (IsPitchClass(Note, D)) return true;
  return false;
}

// Returns a semitone offset, not a note: in key 0, two steps up from 60 pass 62 and stop at 64,
// giving 4. The start note is not counted and need not be in the key.
Integer DiatonicStep(ShortInt Key, SmallInt Steps, SmallInt Note) {
  if (Steps == 0) return 0;
  // Every octave holds seven scale notes, so the loops end within
  // 12 * (|Steps| / 7 + 1) semitones.
  if (Steps > 0) {
    Integer Offset = 1, Count = 0;
    for (;;) {
      if (IsNoteInKey(Note + Offset, Key) && ++Count == Steps) return Offset;
      ++Offset;
    }
  }
  Integer Offset = -1, Count = 0;
  for (;;) {
    if (IsNoteInKey(Note + Offset, Key) && --Count == Steps) return Offset;
    --Offset;
  }
}

Integer SnapToKey(ShortInt Key, Integer Note) {
  if (IsNoteInKey(Note, Key)) return Note;
  // Scale notes are at most two semitones apart, so either neighbour of a note outside the key is
  // in it. Moving toward the middle keeps 0..127 in range: in key 0, 61 becomes 62 and 66 becomes
  // 65.
  return Note <= 64 ? Note + 1 : Note - 1;
}

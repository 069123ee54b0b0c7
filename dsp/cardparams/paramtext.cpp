/*
 * Turns a parameter's number into the text shown for it. ParameterValueToText picks a format by
 * kind: a number with a unit, a percentage, or a name from a list. Numbers with decimals go
 * through FormatFixed2, and names come from two lookups that treat unknown values differently:
 * Pick writes a fallback name, while PickListed leaves the text alone. The work is done on a copy
 * of the caller's text, so a kind or value without a text of its own normally leaves the old one
 * in place.
 */
#include "dsp/cardparams/paramtext.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "foundation/base/qnmath.h"
#include "foundation/base/qnmusic.h"

namespace {

// Names are found by position, so inserting one would rename every later index. New names belong
// at the end.
const char* const kFilterNames[] = {
    "BW LP1",       "BW HP1",     "BW LP2",        "BW HP2",
    "BW BP2",       "BW BR2",     "12DB LP1",      "24DB LP1",
    "24DB LP2",     "24DB LP3",   "24DB HP1",      "24DB BP1",
    "LP1",          "SVF LP1",    "SVF HP1",       "SVF BP1",
    "SVF NOTCH1",   "SVF PEAKING1", "IIR NOTCH1",  "RES",
    "RBJ LP",       "RBJ HP",     "RBJ BPFS",      "RBJ BPFP",
    "RBJ NOTCH",    "RBJ APF",    "RBJ PEAKING EQ", "RBJ LOWSHELF",
    "RBJ HIGHSHELF", "Bandpass",  "Phaser",        "4PoleEQ1",
    "4PoleEQ2",     "4PoleLP",    "Vocal1",        "Vocal2",
    "Pink1",        "Pink2"};

const char* const kWaveNames[] = {
    "Saw",         "SoftSaw",     "AltSaw",        "Triangle",
    "Triangle2",   "Square",      "Sine",          "Hex",
    "Bumps",       "DblBumps",    "AltBumps",      "AltBumps2",
    "SquareBumps", "Multi1",      "Multi2",        "Multi3",
    "SinExp1",     "SinCos1",     "SinCosTan1",    "SinCosTan2",
    "SinCosSqrt1", "CosExp1",     "CosSqrtTan1",   "SqrtExp1",
    "SqrtTan1",    "Exp1",        "TanExp1",       "CotanExp1",
    "Noise",       "GaussianNoise1", "Cosine",     "Noise2",
    "SawSin",      "Impulse20",   "Impulse10",     "HalfSin",
    "Sine2",       "WavBlnk1",    "BlitSaw1",      "Mix1",
    "Mix2",        "Mix3",        "Noise3",        "Noise4",
    "Noise5",      "ParaSin1",    "Sine3",         "Cosine2",
    "RoseCurve1"};

// Index 29 has no shaper of its own and shows as "default".
const char* const kShaperNames[] = {
    "Shape Off",   "Pulsewidth", "EdgeCrush1", "Square1",   "Square2",
    "Square3",     "Square4",    "Quantize",   "Minimum1",  "Maximum1",
    "Edgecrush1",  "Random1",    "Random2",    "Random3",   "PeakInvert1",
    "Sqrt1",       "Square5",    "Exp1",       "Ln1",       "Ln2",
    "Ln3",         "Ln4",        "Tan1",       "Cotan1",    "Power1",
    "Sin1",        "PeakInvert2", "Exp2",      "Sqrt2",     "default",
    "Fuzz1",       "Fuzz2",      "Fuzz3",      "Fuzz4",     "Fuzz5"};

const char* const kFMNames[] = {"O(M(M(M)))", "O(M(M+M))", "O(M+M+M)",
                                "O(M+M(M))"};

const char* const kInterpolationNames[] = {"None", "2 Point", "4 Point",
                                           "Linear", "Cubic"};

template <size_t N>
void Pick(const char* const (&Table)[N], Integer Index, const char* Other,
          std::string& Name) {
  Name = (Index >= 0 && static_cast<size_t>(Index) < N) ? Table[Index] : Other;
}

// Name of R among Names[First..]; false (Text untouched) when R is not one.
template <size_t N>
bool PickListed(const char* const (&Names)[N], Integer First, Integer R,
                std::string& Text) {
  if (R < First || R - First >= static_cast<Integer>(N)) return false;
  Text = Names[R - First];
  return true;
}

// C is the centre and T the top of the range. The left side measures down from C, the right side
// back from T, so both ends read 100%: with 64 and 127, value 32 gives "50.00% Left", 96 gives
// "51.56% Right" and 127 gives "100.00% Right".
std::string Pan(double Value, double C, double T) {
  if (Value == C) return "Center";
  if (Value > C) return FormatFixed2(100.0 - (T - Value) * 100.0 / C) + "% Right";
  return FormatFixed2((C - Value) * 100.0 / C) + "% Left";
}

}  // namespace

// Works on decimal digits because a binary value often lies just beside the decimal one. 1.005 is
// stored slightly low, but its 15 digits read 1.00500000000000, so the result is "1.01". NaN and
// infinity return early since they have no digits to cut.
std::string FormatFixed2(double Value) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value > 0 ? "INF" : "-INF";
  // Round to 15 significant digits first, then to two decimals, half away
  // from zero on the decimal digits, as a desk calculator would.
  char Buf[64];
  // One digit before the point and 14 after it make the 15 significant digits; the sign is put
  // back at the end.
  auto Res = std::to_chars(Buf, Buf + sizeof Buf, std::fabs(Value),
                           std::chars_format::scientific, 14);
  std::string S(Buf, Res.ptr);
  size_t EPos = S.find('e');
  int Exp = std::atoi(S.c_str() + EPos + 1);
  std::string Digits;
  for (size_t i = 0; i < EPos; ++i)
    if (S[i] != '.') Digits += S[i];
  // Digits d0 d1 ... stand for 0.d0d1... x 10^(Exp + 1).
  int Keep = Exp + 3;  // digits that survive the two-decimal cut
  std::string Kept;
  if (Keep <= 0) {
    // No digit survives here, but with Keep 0 the first one can still round up to a hundredth:
    // 0.005 gives "0.01" and 0.004 gives "0.00". A negative Keep is too small for that.
    Kept = (Keep == 0 && Digits[0] >= '5') ? "1" : "0";
  } else {
    bool Up = Keep < static_cast<int>(Digits.size()) && Digits[Keep] >= '5';
    // Large values need more digits than the 15 available; the loop below fills the rest with
    // zeros.
    Kept = Digits.substr(0, std::min<size_t>(Keep, Digits.size()));
    while (static_cast<int>(Kept.size()) < Keep) Kept += '0';
    if (Up) {
      // The carry turns trailing nines into zeros. If it runs off the front, a new 1 is added:
      // 9.999 keeps 999, which becomes 1000 and shows as "10.00".
      int i = static_cast<int>(Kept.size()) - 1;
      while (i >= 0 && Kept[i] == '9') Kept[i--] = '0';
      if (i < 0)
        Kept.insert(Kept.begin(), '1');
      else
        ++Kept[i];
    }
  }
  // Kept holds the integer digits, then two decimals.
  while (static_cast<int>(Kept.size()) < 3) Kept.insert(Kept.begin(), '0');
  std::string Int = Kept.substr(0, Kept.size() - 2);
  size_t NZ = Int.find_first_not_of('0');
  Int = NZ == std::string::npos ? "0" : Int.substr(NZ);
  std::string Out = Int + "." + Kept.substr(Kept.size() - 2);
  // A small negative value that rounds to zero shows as "0.00", without a minus sign.
  bool AllZero = Out.find_first_not_of("0.") == std::string::npos;
  if (Value < 0 && !AllZero) Out.insert(Out.begin(), '-');
  return Out;
}

// Min and Max matter only to the percentage kinds 27, 34 and 53.
void ParameterValueToText(SmallInt Kind, std::string& Text, Single Value,
                          Single Min, Single Max) {
  const double V = Value;
  const Integer R = RoundToInt(Value);
  // T starts as the old text, so a case that writes nothing is recognised by the comparison at the
  // end.
  std::string T = Text;
  switch (Kind) {
    case 8:
    case 37:
      T = FormatFixed2(V);
      break;
    case 10:
      T = std::to_string(R);
      break;
    case 11: {
      static const char* const N[] = {"Off", "On"};
      PickListed(N, 0, R, T);
      break;
    }
    case 12:
      // Unlike the short lists around it, this writes a name for any index.
      WaveformName(R, T);
      break;
    case 13: {
      static const char* const N[] = {"LP", "HP"};
      PickListed(N, 0, R, T);
      break;
    }
    case 14: {
      static const char* const N[] = {"VCF->LP/HP", "LP/HP->VCF"};
      PickListed(N, 0, R, T);
      break;
    }
    case 15: {
      static const char* const N[] = {"LPF",   "HPF",        "BPF Skirt Gain",
                                      "BPF Peak Gain", "Notch", "APF",
                                      "Peaking EQ", "Low Shelf", "High Shelf"};
      // This list starts at 1: 1 gives "LPF" and 9 "High Shelf", while 0 or 10 leaves the old
      // text.
      PickListed(N, 1, R, T);
      break;
    }
    case 16: {
      static const char* const N[] = {"ms", "Tick"};
      PickListed(N, 0, R, T);
      break;
    }
    case 17: {
      static const char* const N[] = {"Off", "Wet", "Dry", "Both"};
      PickListed(N, 1, R, T);
      break;
    }
    case 18: {
      static const char* const N[] = {"Manual", "Auto"};
      PickListed(N, 1, R, T);
      break;
    }
    case 19:
      T = "-" + std::to_string(R) + "/16";
      break;
    case 20:
      T = std::to_string(R) + "/16";
      break;
    case 21:
      // The value counts tenths of a millisecond: 25 gives "2.50 ms".
      T = FormatFixed2(V / 10.0) + " ms";
      break;
    case 22: {
      static const char* const N[] = {"Lowpass", "Highpass", "Bandpass",
                                      "Notch"};
      PickListed(N, 1, R, T);
      break;
    }
    case 23:
      // Tests the unrounded value, so 0.2 shows as "0.20" and not as off.
      T = Value == 0 ? "Inertia Off" : FormatFixed2(V);
      break;
    case 24:
      T = FormatFixed2(V) + " semiTones";
      break;
    case 25:
    case 29:
      T = FormatFixed2(V) + " semi-tones";
      break;
    case 26:
      T = FormatFixed2(V) + " cents";
      break;
    // Half the range counts as 100%: in 0..128, 64 gives "100.00%" and 128 gives "200.00%".
    case 27:
      // An empty range has no percentage; the text stays as it was.
      if (Max != Min)
        T = FormatFixed2((V - Min) * 100.0 / ((double(Max) - Min) * 0.5)) + "%";
      break;
    case 28:
      // The same note scale as NoteToFrequency, computed in double precision: note 69 gives 6.875
      // * 64, "440.00 Hz".
      T = FormatFixed2(6.875 * std::pow(2.0, (V + 3.0) / 12.0)) + " Hz";
      break;
    case 30:
      T = Pan(V, 64, 127);
      break;
    case 31:
      T = Pan(V, 16383, 32767);
      break;
    case 32:
      // 64 stands for 100%, so 127 gives "198.44%".
      T = FormatFixed2(V * 100.0 / 64.0) + "%";
      break;
    case 34:
      if (Max != Min)
        T = FormatFixed2((V - Min) * 100.0 / (double(Max) - Min)) + "%";
      break;
    case 38:
      ShaperTypeName(R, T);
      break;
    case 39:
      FilterTypeName(R, T);
      break;
    case 40:
      T = FormatFixed2(V) + " ms";
      break;
    case 44:
      // Key signatures count flats as negative numbers: -1 is byte 255 ("F").
      KeyShortName(static_cast<Byte>(R), T);
      break;
    case 45:
      T = FormatFixed2(V) + " Hz";
      break;
    case 46:
      T = FormatFixed2(V / 100.0);
      break;
    case 48:
      // The value is in thousandths of a hertz: 1500 gives "1.50 Hz". The next kind divides by the
      // same 1000 but starts from hertz.
      T = FormatFixed2(V / 1000.0) + " Hz";
      break;
    case 49:
      T = FormatFixed2(V / 1000.0) + " khz";
      break;
    case 50: {
      static const char* const N[] = {"Mod Frq", "Mod Pitch"};
      PickListed(N, 0, R, T);
      break;
    }
    case 51:
      InterpolationName(R, T);
      break;
    case 52:
      FMAlgorithmName(R, T);
      break;
    case 53:
      // Percentage of Max alone, with Min left out: 32 of 128 gives "25.00%". A Max of 0 would
      // divide by zero, so the text then stays.
      if (Max != 0) T = FormatFixed2(V * 100.0 / Max) + "%";
      break;
    case 54:
      T = "Do Not Use";
      break;
    case 55: {
      static const char* const N[] = {"Pre-Filter", "Post-Filter"};
      // Clearing first means an unlisted value empties the text instead of keeping the old one.
      T.clear();
      PickListed(N, 0, R, T);
      break;
    }
    case 56:
      // The power is rounded to a whole number before formatting: 3.3 gives 9.85, then 10, and
      // shows "10.00".
      T = FormatFixed2(RoundDoubleToInt(std::pow(2.0, V)));
      break;
    case 57: {
      static const char* const N[] = {"LP", "HP", "BP", "BR"};
      // Every value outside 1..4 shows as "RND", 0 included.
      if (!PickListed(N, 1, R, T)) T = "RND";
      break;
    }
    default:
      break;  // kinds 0..7, 9, 33, 35, 36, 41..43, 47 and above 57 show no text
  }
  if (T == Text) return;  // nothing written: the old text stays whole
  // The limit applies to newly written text only.
  if (T.size() > kParameterTextMax) T.resize(kParameterTextMax);
  Text = T;
}

void FilterTypeName(Integer Index, std::string& Name) {
  Pick(kFilterNames, Index, "default", Name);
}

// "Sine" is also the name at index 6, so the text does not tell whether the index was in range.
void WaveformName(Integer Index, std::string& Name) {
  Pick(kWaveNames, Index, "Sine", Name);
}

void ShaperTypeName(Integer Index, std::string& Name) {
  Pick(kShaperNames, Index, "default", Name);
}

// Index 0 is the first algorithm; "None" appears only for an index outside the table.
void FMAlgorithmName(Integer Index, std::string& Name) {
  Pick(kFMNames, Index, "None", Name);
}

// The fallback equals the name at index 1, while "None" belongs to index 0.
void InterpolationName(Integer Index, std::string& Name) {
  Pick(kInterpolationNames, Index, "2 Point", Name);
}

/*
 * Turns the position of an editor control into the value of a zone field and back, and holds the
 * table that ties each control to its field, range and label text. A change runs from position
 * through ZoneFieldFromPosition to the row's Set; loading runs from the row's Get through
 * ZonePositionFromField to the control. Label texts are made from the zone itself, after the
 * store, so they show what was kept and not what was asked for. The table is built at its first
 * use and stays constant, so pointers to its rows can be held for the life of the program.
 */
#include "sampler/ui/zonecontrols.h"

#include <cmath>
#include <type_traits>

#include "dsp/cardparams/paramtext.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnsysutils.h"

namespace {

// Writes a double into a zone field of whatever type the field has; the Set half of every FLD goes
// through here. T is deduced from the field, so a field that changes its type in the record needs
// no change in the table.
template <class T>
void Store(T& Field, double V) {
  // Without this branch a fractional value would pass through the integer cast and lose its
  // fraction: 0.25 would be stored as 0. For the integer types the step through int64_t matters,
  // since converting a double straight to a narrow type is undefined when the value does not fit,
  // while narrowing an integer keeps the low bits: -1 becomes 255 in an unsigned byte.
  if constexpr (std::is_floating_point_v<T>)
    Field = static_cast<T>(V);
  else  // bytes and words take the low bits of the position
    Field = static_cast<T>(static_cast<int64_t>(V));
}

// The common number format of the labels, so that a change of their precision is made in one
// place; texts with other digits call FloatToStrF themselves.
std::string F2(double V) { return FloatToStrF(V, 2); }
// Adapts the name functions, which fill a string given by reference, to the label expressions,
// which need a returned value. S starts empty, so a function that leaves it alone for an unknown
// index gives an empty label.
std::string Name(void (*Fn)(Integer, std::string&), Integer I) {
  std::string S;
  Fn(I, S);
  return S;
}
// The five cutoff depths: cents in mode "Add", percent in mode "Scale".
std::string Depth(double V, Byte Mode) { return Mode == 1 ? F2(V * 100) + " %" : F2(V * 10000) + " cents"; }
// Takes a fraction, not a percentage: a stored 0.5 is shown as 50 percent. It differs from PctSp
// just in the missing space before the sign, and the table rows choose between the two.
std::string Pct(double V) { return F2(V * 100) + "%"; }
// The same figure as Pct with a space before the sign; LFO1 and LFO2 pass this one to the LFO
// macro, LFO3 passes Pct.
std::string PctSp(double V) { return F2(V * 100) + " %"; }
// The same stored number reads differently by the pitch mode of its LFO. The slider at 1200 stores
// 1.2, shown as 120 percent in mode 1 and as 1200 cents, one octave, in mode 0. The factor here is
// 1000, where Depth uses 10000, so the two cannot replace each other.
std::string LfoPitch(double V, Byte Mode) { return Mode == 1 ? F2(V * 100) + "%" : F2(V * 1000) + " cents"; }
// Shows whole percents: the slider at 336 stores 0.336, which gives 33.6 and reads as 34%. The
// label is therefore coarser than the slider, and neighbouring positions can show the same text.
std::string RoundPct(double V) { return std::to_string(RoundToInt(static_cast<Single>(V * 100))) + "%"; }

}  // namespace

// Takes milliseconds, the unit of the zone's time fields, and shows seconds with 3 as the digits
// argument, enough for one millisecond: 1500 ms is 1.5 seconds.
std::string FormatSeconds(double Ms) { return FloatToStrF(Ms * 0.001, 3) + " sec"; }

// Shows a linear gain both as a percentage and as an attenuation. A gain of 0.5 gives 50 percent
// and, by way of the ratio 1 / 0.5 = 2, about 6.02 decibels down.
std::string FormatGainPercentDb(double G) {
  // The reciprocal makes the figure positive for gains below 1, because the minus sign is already
  // part of the text put together below. A gain of 0 has no reciprocal and no finite level, so it
  // takes the word instead, and so would a negative one.
  const std::string Db = G > 0 ? F2(GainToDb(static_cast<Single>(1 / G))) : std::string("inf");
  return F2(G * 100) + "%" + " (-" + Db + " db)";
}

// The way from control to field. The arithmetic is done in Single and widened only on return, so
// storing the result into a Single field loses nothing more. P is not checked against the
// control's range here; the widgets get their limits from the table. ZonePositionFromField must be
// kept in step with every case, or loading a zone would show a position other than the one that
// was set.
double ZoneFieldFromPosition(TZoneConv Conv, Integer P) {
  switch (Conv) {
    // The scale is logarithmic, 1200 steps to each doubling: position 0 gives 1000 ms, 1200 gives
    // 2000 ms and -1200 gives 500 ms. The result is a whole number of milliseconds, so at the low
    // end many positions share one value: -13100 and -12000 both give 1 ms.
    case TZoneConv::Time: return CentsToPerMilleRounded(static_cast<Single>(P));
    // Position 250 gives 0.25. Ranges wider than 1000 are allowed, so a slider that ends at 2000
    // reaches 2.0.
    case TZoneConv::PerMille: return static_cast<Single>(P) / 1000.0f;
    // Multiplies where Div100 divides. 0.01f is itself rounded, so the two can differ in the last
    // bit for the same position; they are kept as separate conversions and should not be merged if
    // stored values are to stay the same.
    case TZoneConv::Percent: return static_cast<Single>(P) * 0.01f;
    // The slider runs over positive numbers while the field holds the negative side: position 1500
    // stores -1.5. This lets the negative threshold and clamp use the same 0 .. 3000 range as the
    // positive ones.
    case TZoneConv::NegPerMille: return -(static_cast<Single>(P) / 1000.0f);
    // Position 64 is exactly 1.0, unity gain, and the end of the volume slider at 127 gives
    // 1.984375. Division by a power of two is exact here, so these positions come back unchanged.
    case TZoneConv::Div64: return static_cast<Single>(P) / 64.0f;
    // Maps the full 0 .. 127 range onto 0 .. 1, so that both ends are exact: 0 gives 0 and 127
    // gives 1.
    case TZoneConv::Div127: return static_cast<Single>(P) / 127.0f;
    // For the fine tune: the slider's -100 .. 100 becomes -1 .. 1, and position 50 gives 0.5.
    case TZoneConv::Div100: return static_cast<Single>(P) / 100.0f;
    // Any position other than 0 counts as set, so the field is given nothing but 0 or 1.
    case TZoneConv::Flag: return P != 0 ? 1 : 0;
    case TZoneConv::Raw:
    // The position passes unscaled for both; how much of it survives depends on the type of the
    // field, which Store settles.
    case TZoneConv::Index: return P;
  }
  // Reached only for a value outside the enumeration, since each enumerator returns in the switch;
  // such a value is treated like Raw.
  return P;
}

Integer ZonePositionFromField(TZoneConv Conv, double F) {
  // Narrows first, so the products below are formed in the precision the forward conversion used.
  const Single S = static_cast<Single>(F);
  switch (Conv) {
    // Zero and negative times are caught before the conversion because their logarithm does not
    // exist. Small positive times are then held at kTimeMin from below. As several low positions
    // share one millisecond value, the position found here need not be the one the user had set.
    case TZoneConv::Time:
      // 0 ms lies below every position the slider has.
      return S <= 0 ? kTimeMin : std::max(kTimeMin, PerMilleToCentsRounded(S));
    // The inverse of the division by 1000: 0.25 gives 250, and a field value of -1.2 gives -1200.
    case TZoneConv::PerMille: return RoundToInt(S * 1000);
    case TZoneConv::Percent: return RoundToInt(S * 100);
    // Undoes the sign as well as the scale: -1.5 gives -1500 from the rounding, and the minus in
    // front turns it into position 1500.
    case TZoneConv::NegPerMille: return -RoundToInt(S * 1000);
    case TZoneConv::Div64: return RoundToInt(S * 64);
    case TZoneConv::Div127: return RoundToInt(S * 127);
    case TZoneConv::Div100: return RoundToInt(S * 100);
    // Any value other than 0 shows as a ticked box, so a field holding some other number, such as
    // 255, reads as 1.
    case TZoneConv::Flag: return S != 0 ? 1 : 0;
    case TZoneConv::Raw:
    case TZoneConv::Index: return RoundToInt(S);
  }
  // As in the forward conversion, only a value outside the enumeration gets here, and it is
  // treated like Raw.
  return RoundToInt(S);
}

// Makes the Get and Set pair for one member of the zone. Neither lambda captures anything, which
// is what lets them convert to the plain function pointers of TZoneField. Get widens to double,
// which holds bytes, words, 32-bit integers and Singles exactly, so one signature serves all these
// field types; Set goes through Store, which narrows again. The argument is pasted behind "Z.", so
// a misspelt member fails to compile.
#define FLD(f) \
  TZoneField { [](const TSamplerZone& Z) -> double { return static_cast<double>(Z.f); }, [](TSamplerZone& Z, double V) { Store(Z.f, V); } }
// Wraps an expression over Z into a label function. The expression sees the whole zone, not just
// its own field, which the depth labels need: they read the mode of their filter or LFO too, so
// changing that mode changes their text. It must use nothing but Z and names of file scope, as the
// lambda has no captures.
#define LBL(expr) [](const TSamplerZone& Z) -> std::string { return expr; }
// A null label pointer also tells the editor to build no value label for the control, and the
// label update skips such rows.
#define NOLBL nullptr

using K = TZoneKind;
using C = TZoneConv;

// Each row reads page, name, tag, kind, conversion, minimum, maximum, field, caption, combo items,
// label. Rows of one page appear in the grid in the order they have here. The tag goes out with
// the change message, and the editor tests 253 and 254 for the loop points, so tags cannot be
// renumbered in this table alone. Minimum and maximum are control positions, not field values: the
// volume row's 0 .. 127 stands for 0 .. 1.984.
const std::vector<TZoneControlDef>& ZoneControlDefs() {
  // The lambda is called on the spot, so the whole list is made once, at the first call, and later
  // calls get the same object. The language makes this initialization safe when threads meet in
  // it. The editor stores addresses of rows, which is possible because the finished list is
  // constant and is not moved again.
  static const std::vector<TZoneControlDef> Defs = [] {
    // The rows with a plain pattern are written out; those of the three LFOs follow by macro, and
    // the remaining pages are appended last. Growing the list may move its rows, which does no
    // harm while it is still local to the lambda.
    std::vector<TZoneControlDef> D = {
        // Main
        {"Main", "tbiVol", 51, K::Slider, C::Div64, 0, 127, FLD(Volume), "Volume", nullptr, LBL(FormatGainPercentDb(Z.Volume))},
        {"Main", "tbiPan", 52, K::Slider, C::Div127, 0, 127, FLD(Pan), "Pan", nullptr, LBL(FloatToStrF(Z.Pan * 127, 1))},
        {"Main", "tbiFineTune", 53, K::Slider, C::Div100, -100, 100, FLD(FineTune), "Fine Tune", nullptr, LBL(F2(Z.FineTune * 100))},
        {"Main", "aeiTune", 160, K::Edit, C::Raw, -128, 127, FLD(Tune), "Tune", nullptr, NOLBL},
        {"Main", "aeiRangeMin", 161, K::NoteEdit, C::Raw, -24, 127, FLD(KeyMin), "Key Min", nullptr, LBL(std::to_string(Z.KeyMin))},
        {"Main", "aeiRangeMax", 162, K::NoteEdit, C::Raw, -24, 127, FLD(KeyMax), "Key Max", nullptr, LBL(std::to_string(Z.KeyMax))},
        {"Main", "aeScaleTune", 249, K::Edit, C::Raw, 0, 12000, FLD(ScaleTune), "Scale Tune", nullptr, NOLBL},
        {"Main", "tbiKeyToVol", 242, K::Slider, C::PerMille, -1000, 1000, FLD(KeyToVol), "Key To Vol", nullptr, LBL(F2(Z.KeyToVol * 100))},
        {"Main", "cbxOwnLoopType", 250, K::Check, C::Flag, 0, 1, FLD(OwnLoopType), "Own Loop Type", nullptr, NOLBL},
        {"Main", "cmbxILoopType", 251, K::Combo, C::Index, 0, 3, FLD(LoopType), "Loop Type", "None|Forward|Backward|Ping-Pong", NOLBL},
        {"Main", "cbxOwnLoopPoints", 252, K::Check, C::Flag, 0, 1, FLD(OwnLoopPoints), "Own Loop Points", nullptr, NOLBL},
        {"Main", "aeILoopStart", 253, K::Edit, C::Raw, 0, 8, FLD(LoopStart), "Loop Start", nullptr, NOLBL},
        {"Main", "aeILoopEnd", 254, K::Edit, C::Raw, 0, 8, FLD(LoopEnd), "Loop End", nullptr, NOLBL},
        {"Main", "cbxOwnRootKey", 255, K::Check, C::Flag, 0, 1, FLD(OwnRootKey), "Own Root Key", nullptr, NOLBL},
        {"Main", "aeIRootKey", 256, K::NoteEdit, C::Raw, -24, 127, FLD(RootKey), "Root Key", nullptr, NOLBL},
        // Env1
        {"Env1", "tbiEnv1Wait", 220, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(Env1Wait), "Delay", nullptr, LBL(FormatSeconds(Z.Env1Wait))},
        {"Env1", "tbIAttack", 54, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(Env1Attack), "Attack", nullptr, LBL(FormatSeconds(Z.Env1Attack))},
        {"Env1", "tbiHold0", 222, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(Env1Hold0), "Hold", nullptr, LBL(FormatSeconds(Z.Env1Hold0))},
        {"Env1", "tbIDecay", 55, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(Env1Decay), "Decay", nullptr, LBL(FormatSeconds(Z.Env1Decay))},
        {"Env1", "tbiHold", 204, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(Env1Hold), "Sustain Hold", nullptr, LBL(FormatSeconds(Z.Env1Hold))},
        {"Env1", "tbiAttack2", 206, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(Env1Attack2), "Attack 2", nullptr, LBL(FormatSeconds(Z.Env1Attack2))},
        {"Env1", "tbiDecay2", 207, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(Env1Decay2), "Decay 2", nullptr, LBL(FormatSeconds(Z.Env1Decay2))},
        {"Env1", "tbiHold2", 205, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(Env1Hold2), "Hold 2", nullptr, LBL(FormatSeconds(Z.Env1Hold2))},
        {"Env1", "tbISustain", 56, K::Slider, C::PerMille, 0, 1000, FLD(Env1Sustain), "Sustain", nullptr, LBL(FormatGainPercentDb(Z.Env1Sustain))},
        {"Env1", "tbIRelease", 57, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(Env1Release), "Release", nullptr, LBL(FormatSeconds(Z.Env1Release))},
        {"Env1", "cbxSustainOn", 58, K::Check, C::Flag, 0, 1, FLD(Env1SustainOn), "Sustain", nullptr, NOLBL},
        {"Env1", "aeEnv1Log", 218, K::Edit, C::Raw, 0, 8, FLD(Env1Log), "Log Amt", nullptr, NOLBL},
        {"Env1", "cbxEnv1dBLog", 257, K::Check, C::Flag, 0, 1, FLD(Env1dBLog), "dB Log", nullptr, NOLBL},
        {"Env1", "aeEnv1ToPitchCrs", 238, K::Edit, C::Raw, -128, 127, FLD(Env1ToPitchCrs), "To Pitch Crs", nullptr, NOLBL},
        {"Env1", "aeEnv1ToPitchFn", 239, K::Edit, C::Raw, -100, 100, FLD(Env1ToPitchFn), "To Pitch Fn", nullptr, NOLBL},
        {"Env1", "aeKeyToEnv1Hold", 245, K::Edit, C::Percent, -100, 100, FLD(KeyToEnv1Hold), "Key To Hold", nullptr, NOLBL},
        {"Env1", "aeKeyToEnv1Decay", 246, K::Edit, C::Percent, -100, 100, FLD(KeyToEnv1Decay), "Key To Decay", nullptr, NOLBL},
        // Env2
        {"Env2", "cbxEnv2On", 202, K::Check, C::Flag, 0, 1, FLD(Env2On), "Env2 On", nullptr, NOLBL},
        {"Env2", "tbiEnv2Wait", 221, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(Env2Wait), "Delay", nullptr, LBL(FormatSeconds(Z.Env2Wait))},
        {"Env2", "tbiEnv2Attack", 197, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(Env2Attack), "Attack", nullptr, LBL(FormatSeconds(Z.Env2Attack))},
        {"Env2", "tbiEnv2Hold0", 223, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(Env2Hold0), "Hold", nullptr, LBL(FormatSeconds(Z.Env2Hold0))},
        {"Env2", "tbiEnv2Decay", 198, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(Env2Decay), "Decay", nullptr, LBL(FormatSeconds(Z.Env2Decay))},
        {"Env2", "tbiEnv2Hold", 208, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(Env2Hold), "Sustain Hold", nullptr, LBL(FormatSeconds(Z.Env2Hold))},
        {"Env2", "tbiEnv2Attack2", 210, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(Env2Attack2), "Attack 2", nullptr, LBL(FormatSeconds(Z.Env2Attack2))},
        {"Env2", "tbiEnv2Decay2", 211, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(Env2Decay2), "Decay 2", nullptr, LBL(FormatSeconds(Z.Env2Decay2))},
        {"Env2", "tbiEnv2Hold2", 209, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(Env2Hold2), "Hold 2", nullptr, LBL(FormatSeconds(Z.Env2Hold2))},
        {"Env2", "tbiEnv2Sustain", 200, K::Slider, C::PerMille, 0, 1000, FLD(Env2Sustain), "Sustain", nullptr, LBL(FormatGainPercentDb(Z.Env2Sustain))},
        {"Env2", "tbiEnv2Release", 199, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(Env2Release), "Release", nullptr, LBL(FormatSeconds(Z.Env2Release))},
        {"Env2", "tbiVolEnv2", 213, K::Slider, C::PerMille, 0, 2000, FLD(VolEnv2), "To Vol", nullptr, LBL(F2(Z.VolEnv2 * 100) + " %")},
        {"Env2", "cbxEnv2SustainOn", 203, K::Check, C::Flag, 0, 1, FLD(Env2SustainOn), "Sustain", nullptr, NOLBL},
        {"Env2", "aeEnv2Log", 219, K::Edit, C::Raw, 0, 8, FLD(Env2Log), "Log Amt", nullptr, NOLBL},
        {"Env2", "cbxEnv2dBLog", 258, K::Check, C::Flag, 0, 1, FLD(Env2dBLog), "dB Log", nullptr, NOLBL},
        {"Env2", "aeEnv2ToPitchCrs", 240, K::Edit, C::Raw, -128, 127, FLD(Env2ToPitchCrs), "To Pitch Crs", nullptr, NOLBL},
        {"Env2", "aeEnv2ToPitchFn", 241, K::Edit, C::Raw, -100, 100, FLD(Env2ToPitchFn), "To Pitch Fn", nullptr, NOLBL},
        {"Env2", "aeKeyToEnv2Hold", 247, K::Edit, C::Percent, -100, 100, FLD(KeyToEnv2Hold), "Key To Hold", nullptr, NOLBL},
        {"Env2", "aeKeyToEnv2Decay", 248, K::Edit, C::Percent, -100, 100, FLD(KeyToEnv2Decay), "Key To Decay", nullptr, NOLBL},
        // Flt1
        {"Flt1", "cbxFilter1On", 60, K::Check, C::Flag, 0, 1, FLD(Filter1On), "Filter1 On", nullptr, NOLBL},
        {"Flt1", "tbiFilter1C", 90, K::Slider, C::Raw, 0, 22050, FLD(Filter1Cutoff), "Cutoff", nullptr, LBL(F2(Z.Filter1Cutoff) + " hz")},
        {"Flt1", "tbiFilter1Q", 91, K::Slider, C::PerMille, 0, 1000, FLD(Filter1Q), "Q", nullptr, LBL(F2(Z.Filter1Q * 100) + " %")},
        {"Flt1", "tbiFilter1B", 155, K::Slider, C::PerMille, 0, 1000, FLD(Filter1B), "Bandwidth", nullptr, LBL(F2(Z.Filter1B * 1000))},
        {"Flt1", "tbiFilter1Type", 92, K::Slider, C::Raw, 0, 40, FLD(Filter1Type), "Type", nullptr, LBL(Name(FilterTypeName, Z.Filter1Type))},
        {"Flt1", "tbiFilter1CToLFO1", 93, K::Slider, C::PerMille, -1200, 1200, FLD(Filter1CToLFO1), "LFO1", nullptr, LBL(Depth(Z.Filter1CToLFO1, Z.Flt1ModMode))},
        {"Flt1", "tbiFilter1CToLFO2", 94, K::Slider, C::PerMille, -1200, 1200, FLD(Filter1CToLFO2), "LFO2", nullptr, LBL(Depth(Z.Filter1CToLFO2, Z.Flt1ModMode))},
        {"Flt1", "tbiFilter1CToLFO3", 140, K::Slider, C::PerMille, -1200, 1200, FLD(Filter1CToLFO3), "LFO3", nullptr, LBL(Depth(Z.Filter1CToLFO3, Z.Flt1ModMode))},
        {"Flt1", "tbiFilter1CToEnv1", 214, K::Slider, C::PerMille, -2000, 2000, FLD(Filter1CToEnv1), "Env1", nullptr, LBL(Depth(Z.Filter1CToEnv1, Z.Flt1ModMode))},
        {"Flt1", "tbiFilter1CToEnv2", 215, K::Slider, C::PerMille, -2000, 2000, FLD(Filter1CToEnv2), "Env2", nullptr, LBL(Depth(Z.Filter1CToEnv2, Z.Flt1ModMode))},
        {"Flt1", "cmbxFlt1ModMode", 236, K::Combo, C::Index, 0, 1, FLD(Flt1ModMode), "Mod Mode", "Add|Scale", NOLBL},
        {"Flt1", "tbiKeyToFlt1Cutoff", 243, K::Slider, C::PerMille, -4096, 4096, FLD(KeyToFlt1Cutoff), "Key To Cutoff", nullptr, LBL(F2(Z.KeyToFlt1Cutoff * 100))},
        // Flt2
        {"Flt2", "cbxFilter2On", 106, K::Check, C::Flag, 0, 1, FLD(Filter2On), "Filter2 On", nullptr, NOLBL},
        {"Flt2", "tbiFilter2Cutoff", 120, K::Slider, C::Raw, 0, 22050, FLD(Filter2Cutoff), "Cutoff", nullptr, LBL(F2(Z.Filter2Cutoff) + " hz")},
        {"Flt2", "tbiFilter2Q", 121, K::Slider, C::PerMille, 0, 1000, FLD(Filter2Q), "Q", nullptr, LBL(F2(Z.Filter2Q * 1000))},
        {"Flt2", "tbiFilter2B", 156, K::Slider, C::PerMille, 0, 1000, FLD(Filter2B), "Bandwidth", nullptr, LBL(F2(Z.Filter2B * 1000))},
        {"Flt2", "tbiFilter2Type", 157, K::Slider, C::Raw, 0, 40, FLD(Filter2Type), "Type", nullptr, LBL(Name(FilterTypeName, Z.Filter2Type))},
        {"Flt2", "tbiFilter2CToLFO1", 122, K::Slider, C::PerMille, -1200, 1200, FLD(Filter2CToLFO1), "LFO1", nullptr, LBL(Depth(Z.Filter2CToLFO1, Z.Flt2ModMode))},
        {"Flt2", "tbiFilter2CToLFO2", 123, K::Slider, C::PerMille, -1200, 1200, FLD(Filter2CToLFO2), "LFO2", nullptr, LBL(Depth(Z.Filter2CToLFO2, Z.Flt2ModMode))},
        {"Flt2", "tbiFilter2CToLFO3", 141, K::Slider, C::PerMille, -1200, 1200, FLD(Filter2CToLFO3), "LFO3", nullptr, LBL(Depth(Z.Filter2CToLFO3, Z.Flt2ModMode))},
        {"Flt2", "tbiFilter2CToEnv1", 216, K::Slider, C::PerMille, -2000, 2000, FLD(Filter2CToEnv1), "Env1", nullptr, LBL(Depth(Z.Filter2CToEnv1, Z.Flt2ModMode))},
        {"Flt2", "tbiFilter2CToEnv2", 217, K::Slider, C::PerMille, -2000, 2000, FLD(Filter2CToEnv2), "Env2", nullptr, LBL(Depth(Z.Filter2CToEnv2, Z.Flt2ModMode))},
        {"Flt2", "cmbxFlt2ModMode", 237, K::Combo, C::Index, 0, 1, FLD(Flt2ModMode), "Mod Mode", "Add|Scale", NOLBL},
        {"Flt2", "tbiKeyToFlt2Cutoff", 244, K::Slider, C::PerMille, -4096, 4096, FLD(KeyToFlt2Cutoff), "Key To Cutoff", nullptr, LBL(F2(Z.KeyToFlt2Cutoff * 100))},
    };
// Adds the twelve rows of one LFO. The number n is used as text in the page and control names and
// pasted into the member names: with 2, "cbxLFO" #n "On" joins to cbxLFO2On and LFO##n##Freq
// becomes LFO2Freq. The names of the volume, pan and pitch sliders come in as arguments because
// their capitals differ between the LFOs. The other number arguments are tags, and pct is the
// percent formatter. Macro parameters replace whole words, so a new parameter must not share its
// name with a word used in the body.
#define LFO(n, on, wave, frq, vol, volt, pan, pant, pitch, pitcht, reset, amp, e1, e2, hold, mode, pct)                                          \
  D.push_back({"LFO" #n, "cbxLFO" #n "On", on, K::Check, C::Flag, 0, 1, FLD(LFO##n##On), "LFO" #n " On", nullptr, NOLBL});   \
  D.push_back({"LFO" #n, "tbiLFO" #n "Wave", wave, K::Slider, C::Raw, 0, 64, FLD(LFO##n##Wave), "Wave", nullptr,               \
               LBL(Name(WaveformName, Z.LFO##n##Wave))});                                                                     \
  D.push_back({"LFO" #n, "tbiLFO" #n "Frq", frq, K::Slider, C::Raw, -128, 60, FLD(LFO##n##Freq), "Frequency", nullptr,        \
               LBL(F2(NoteToFrequency(Z.LFO##n##Freq)) + " Hz")});                                                           \
  D.push_back({"LFO" #n, vol, volt, K::Slider, C::PerMille, -1000, 1000, FLD(VolToLFO##n), "To Vol", nullptr,          \
               LBL(pct(Z.VolToLFO##n))});                                                                                     \
  D.push_back({"LFO" #n, pan, pant, K::Slider, C::PerMille, -1000, 1000, FLD(PanToLFO##n), "To Pan", nullptr,                    \
               LBL(pct(Z.PanToLFO##n))});                                                                                     \
  D.push_back({"LFO" #n, pitch, pitcht, K::Slider, C::PerMille, -1200, 1200, FLD(PitchToLFO##n), "To Pitch", nullptr,              \
               LBL(LfoPitch(Z.PitchToLFO##n, Z.LFO##n##PitchMode))});                                                         \
  D.push_back({"LFO" #n, "cbxLFO" #n "Reset", reset, K::Check, C::Flag, 0, 1, FLD(LFO##n##Reset), "Reset", nullptr, NOLBL});  \
  D.push_back({"LFO" #n, "tbiLFO" #n "Amp", amp, K::Slider, C::Percent, 0, 1000, FLD(LFO##n##Amp), "Amp", nullptr,            \
               LBL(pct(Z.LFO##n##Amp))});                                                                                     \
  D.push_back({"LFO" #n, "tbiEnv1LFO" #n, e1, K::Slider, C::PerMille, -1000, 1000, FLD(Env1LFO##n), "Env1", nullptr,          \
               LBL(pct(Z.Env1LFO##n))});                                                                                      \
  D.push_back({"LFO" #n, "tbiEnv2LFO" #n, e2, K::Slider, C::PerMille, -1000, 1000, FLD(Env2LFO##n), "Env2", nullptr,          \
               LBL(pct(Z.Env2LFO##n))});                                                                                      \
  D.push_back({"LFO" #n, "tbiLFO" #n "Hold", hold, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(LFO##n##Hold), "Wait",         \
               nullptr, LBL(FormatSeconds(Z.LFO##n##Hold))});                                                                 \
  D.push_back({"LFO" #n, "cmbxLFO" #n "PitchMode", mode, K::Combo, C::Index, 0, 1, FLD(LFO##n##PitchMode), "Pitch Mode",     \
               "Add|Scale", NOLBL});
    // After the LFO number come the tags for on, wave and frequency, then three pairs of name and
    // tag for volume, pan and pitch, then the tags for reset, amp, Env1, Env2, wait and pitch
    // mode. So 230 is the tag of this LFO's wait slider and 233 that of its mode box. The tags are
    // plain integers in a row, and swapping two of them would still compile. The macro body ends
    // in a semicolon, hence none here.
    LFO(1, 102, 100, 101, "tbiVolToLFo1", 112, "tbiPanToLfo1", 113, "tbiPitchToLFO1", 114, 104, 188, 224, 225, 230, 233, PctSp)
    LFO(2, 103, 115, 116, "tbiVolToLFO2", 117, "tbiPanToLFO2", 118, "tbiPitchToLFO2", 119, 105, 189, 226, 227, 231, 234, PctSp)
    LFO(3, 111, 135, 136, "tbiVolToLFO3", 137, "tbiPanToLFO3", 138, "tbiPitchToLFO3", 139, 164, 190, 228, 229, 232, 235, Pct)
#undef LFO
    const std::vector<TZoneControlDef> Rest = {
        // Shape
        {"Shape", "cbxShape1On", 108, K::Check, C::Flag, 0, 1, FLD(Shape1On), "Shape1 On", nullptr, NOLBL},
        {"Shape", "tbiShape1Amt", 129, K::Slider, C::PerMille, 0, 1000, FLD(Shape1Amt), "Amount", nullptr, LBL(RoundPct(Z.Shape1Amt))},
        {"Shape", "tbiShape1Type", 158, K::Slider, C::Raw, 0, 50, FLD(Shape1Type), "Type", nullptr, LBL(Name(ShaperTypeName, Z.Shape1Type))},
        {"Shape", "tbiShape1AmtToLFO1", 145, K::Slider, C::PerMille, 0, 1000, FLD(Shape1AmtToLFO1), "LFO1", nullptr, LBL(Pct(Z.Shape1AmtToLFO1))},
        {"Shape", "tbiShape1AmtToLFO2", 146, K::Slider, C::PerMille, 0, 1000, FLD(Shape1AmtToLFO2), "LFO2", nullptr, LBL(Pct(Z.Shape1AmtToLFO2))},
        {"Shape", "tbiShape1AmtToLFO3", 147, K::Slider, C::PerMille, 0, 1000, FLD(Shape1AmtToLFO3), "LFO3", nullptr, LBL(Pct(Z.Shape1AmtToLFO3))},
        {"Shape", "cbxShape2On", 109, K::Check, C::Flag, 0, 1, FLD(Shape2On), "Shape2 On", nullptr, NOLBL},
        {"Shape", "tbiShape2Amt", 130, K::Slider, C::PerMille, 0, 1000, FLD(Shape2Amt), "Amount", nullptr, LBL(RoundPct(Z.Shape2Amt))},
        {"Shape", "tbiShape2Type", 131, K::Slider, C::Raw, 0, 50, FLD(Shape2Type), "Type", nullptr, LBL(Name(ShaperTypeName, Z.Shape2Type))},
        {"Shape", "tbiShape2AmtToLFO1", 151, K::Slider, C::PerMille, 0, 1000, FLD(Shape2AmtToLFO1), "LFO1", nullptr, LBL(Pct(Z.Shape2AmtToLFO1))},
        {"Shape", "tbiShape2AmtToLFO2", 152, K::Slider, C::PerMille, 0, 1000, FLD(Shape2AmtToLFO2), "LFO2", nullptr, LBL(Pct(Z.Shape2AmtToLFO2))},
        {"Shape", "tbiShape2AmtToLFO3", 153, K::Slider, C::PerMille, 0, 1000, FLD(Shape2AmtToLFO3), "LFO3", nullptr, LBL(Pct(Z.Shape2AmtToLFO3))},
        // Dist
        {"Dist", "cbxDistOn", 107, K::Check, C::Flag, 0, 1, FLD(DistOn), "Distortion On", nullptr, NOLBL},
        {"Dist", "tbiDistAmt", 124, K::Slider, C::PerMille, 0, 1000, FLD(DistAmt), "Amount", nullptr, LBL(RoundPct(Z.DistAmt))},
        {"Dist", "tbiDistPosThresh", 125, K::Slider, C::PerMille, 0, 3000, FLD(DistPosThresh), "Pos Thresh", nullptr, LBL(F2(Z.DistPosThresh))},
        {"Dist", "tbiDistNegThresh", 126, K::Slider, C::NegPerMille, 0, 3000, FLD(DistNegThresh), "Neg Thresh", nullptr, LBL(F2(Z.DistNegThresh))},
        {"Dist", "tbiDistPosClamp", 127, K::Slider, C::PerMille, 0, 3000, FLD(DistPosClamp), "Pos Clamp", nullptr, LBL(F2(Z.DistPosClamp))},
        {"Dist", "tbiDistNegClamp", 128, K::Slider, C::NegPerMille, 0, 3000, FLD(DistNegClamp), "Neg Clamp", nullptr, LBL(F2(Z.DistNegClamp))},
        {"Dist", "tbiDistAmtToLFO1", 148, K::Slider, C::PerMille, 0, 1000, FLD(DistAmtToLFO1), "LFO1", nullptr, LBL(Pct(Z.DistAmtToLFO1))},
        {"Dist", "tbiDistAmtToLFO2", 149, K::Slider, C::PerMille, 0, 1000, FLD(DistAmtToLFO2), "LFO2", nullptr, LBL(Pct(Z.DistAmtToLFO2))},
        {"Dist", "tbiDistAmtToLFO3", 150, K::Slider, C::PerMille, 0, 1000, FLD(DistAmtToLFO3), "LFO3", nullptr, LBL(Pct(Z.DistAmtToLFO3))},
        // Pitch
        {"Pitch", "cbxPAttOn", 179, K::Check, C::Flag, 0, 1, FLD(PAttOn), "Pitch Attack", nullptr, NOLBL},
        {"Pitch", "tbiPAttStart", 180, K::Slider, C::Raw, -36, 36, FLD(PAttStart), "Start", nullptr, LBL(F2(Z.PAttStart))},
        {"Pitch", "tbiPAttEnd", 181, K::Slider, C::Raw, -36, 36, FLD(PAttEnd), "End", nullptr, LBL(F2(Z.PAttEnd))},
        {"Pitch", "tbiPAttLength", 182, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(PAttLength), "Length", nullptr, LBL(FormatSeconds(Z.PAttLength))},
        {"Pitch", "cbxPRelOn", 183, K::Check, C::Flag, 0, 1, FLD(PRelOn), "Pitch Release", nullptr, NOLBL},
        {"Pitch", "tbiPRelEnd", 184, K::Slider, C::Raw, -36, 36, FLD(PRelEnd), "End", nullptr, LBL(F2(Z.PRelEnd))},
        {"Pitch", "tbiPRelLength", 185, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(PRelLength), "Length", nullptr, LBL(FormatSeconds(Z.PRelLength))},
        {"Pitch", "cbxPGlideOn", 186, K::Check, C::Flag, 0, 1, FLD(PGlideOn), "Pitch Glide", nullptr, NOLBL},
        {"Pitch", "tbiPGlideLength", 187, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(PGlideLength), "Length", nullptr, LBL(FormatSeconds(Z.PGlideLength))},
        // FM
        {"FM", "cbxFMOn", 171, K::Check, C::Flag, 0, 1, FLD(FMOn), "FM On", nullptr, NOLBL},
        {"FM", "tbiFMWaveform", 173, K::Slider, C::Raw, 0, 64, FLD(FMWaveform), "Waveform", nullptr, LBL(Name(WaveformName, Z.FMWaveform))},
        {"FM", "tbiFMRoute", 172, K::Slider, C::Raw, 0, 10, FLD(FMRoute), "Route", nullptr, LBL(Name(FMAlgorithmName, Z.FMRoute))},
        {"FM", "tbiFMMod1Depth", 165, K::Slider, C::Percent, 0, 1000, FLD(FMMod1Depth), "Mod1 Depth", nullptr, LBL(F2(Z.FMMod1Depth * 100))},
        {"FM", "tbiFMMod2Depth", 166, K::Slider, C::Percent, 0, 1000, FLD(FMMod2Depth), "Mod2 Depth", nullptr, LBL(F2(Z.FMMod2Depth * 100))},
        {"FM", "tbiFMMod3Depth", 167, K::Slider, C::Percent, 0, 1000, FLD(FMMod3Depth), "Mod3 Depth", nullptr, LBL(F2(Z.FMMod3Depth * 100))},
        {"FM", "tbiFMMod1EnvAmt", 168, K::Slider, C::Percent, 0, 1000, FLD(FMMod1EnvAmt), "Mod1 Env", nullptr, LBL(F2(Z.FMMod1EnvAmt * 100))},
        {"FM", "tbiFMMod2EnvAmt", 169, K::Slider, C::Percent, 0, 1000, FLD(FMMod2EnvAmt), "Mod2 Env", nullptr, LBL(F2(Z.FMMod2EnvAmt * 100))},
        {"FM", "tbiFMMod3EnvAmt", 170, K::Slider, C::Percent, 0, 1000, FLD(FMMod3EnvAmt), "Mod3 Env", nullptr, LBL(F2(Z.FMMod3EnvAmt * 100))},
        {"FM", "tbiFMAttack", 174, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(FMAttack), "Attack", nullptr, LBL(FormatSeconds(Z.FMAttack))},
        {"FM", "tbiFMDecay", 175, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(FMDecay), "Decay", nullptr, LBL(FormatSeconds(Z.FMDecay))},
        {"FM", "tbiFMSustain", 176, K::Slider, C::Div127, 0, 127, FLD(FMSustain), "Sustain", nullptr, LBL(F2(Z.FMSustain))},
        {"FM", "tbiFMRelease", 177, K::Slider, C::Time, kTimeMin, kTimeMax, FLD(FMRelease), "Release", nullptr, LBL(FormatSeconds(Z.FMRelease))},
        {"FM", "cbxFMSustainOn", 178, K::Check, C::Flag, 0, 1, FLD(FMSustainOn), "Sustain", nullptr, NOLBL},
    };
    // Rest is a list of its own because the LFO rows are added by statements, which cannot stand
    // inside one initializer. Appending it at the end keeps the rows in the order of the pages.
    D.insert(D.end(), Rest.begin(), Rest.end());
    return D;
  }();
  // Handed out by reference: a copy would have rows at other addresses, and pointers into it would
  // die with it.
  return Defs;
}

// Looks a row up by control name, comparing the characters and not the pointers. Case counts,
// which matters for names such as tbiVolToLFo1. The search is linear and the first match wins, so
// names should stay unique. The pointer belongs to the table and must not be deleted; it stays
// valid as long as the table does.
const TZoneControlDef* FindZoneControl(const std::string& N) {
  for (const TZoneControlDef& D : ZoneControlDefs())
    if (N == D.Name) return &D;
  // An unknown name is an ordinary result, so callers have to test for null.
  return nullptr;
}

// Gives the pages in tab order. Each name must equal the Page text of its rows, since the editor
// picks the rows of a page by comparing the two: a row whose page is not listed here would get no
// control. The editor also keeps a help number for each entry by position, so a page added or
// moved here needs the same change there.
const std::vector<const char*>& ZonePageNames() {
  static const std::vector<const char*> Pages = {"Main", "Env1", "Env2", "Flt1", "Flt2", "LFO1",
                                                 "LFO2", "LFO3", "Shape", "Dist", "Pitch", "FM"};
  return Pages;
}

/*
 * Renders three cards that combine two interleaved stereo inputs: a product of two equalised
 * signals, a three-band form with a rectified carrier, and a direct convolution. A common base
 * names the ports and owns rows 4 to 6; the cards add rows from 7 on and hand parameter changes to
 * it first. Each RenderBlock begins with TwoInputs, which clears the output and gives the frame
 * count, then overwrites the cleared samples frame by frame.
 */
#include "effects/convolution/twoinputcards.h"

#include <algorithm>
#include <cmath>

#include "effects/effectcards.h"

namespace {

constexpr const char* kModulatorText = "Input signal for modulator";
constexpr const char* kCarrierText = "Input signal for carrier";

// The two input blocks of a render, or nothing when a port is missing.
struct TTwoInputs {
  const Single* A = nullptr;
  const Single* B = nullptr;
  Single* Out = nullptr;
  Integer Frames = 0;  // 0 without a second input; the output starts cleared
};
// Callers need to test only Out: when it is null nothing was touched, and when B is null Frames is
// 0, so their loops make no pass and the cleared block stays silent.
TTwoInputs TwoInputs(TTonecellFX& Card) {
  const TStereoIO IO = StereoIO(Card);
  TTwoInputs T;
  if (!IO.Out) return T;
  T.A = IO.In;
  T.B = SecondInput(Card, IO.Frames);
  T.Out = IO.Out;
  std::fill(T.Out, T.Out + 2 * IO.Frames, 0.0f);
  T.Frames = T.B ? IO.Frames : 0;
  return T;
}

Single RunEq(TDSP3BandEQ& E, Single X) {
  E.FIn = X;
  E.Process();
  return E.FOut;
}

}  // namespace

// ---- The common part ---------------------------------------------------------------

TFXTwoInputCard::TFXTwoInputCard(const char* Name0, const char* Text0, const char* Name1, const char* Text1)
    : FPorts{Name0, Text0, Name1, Text1} {}

Integer TFXTwoInputCard::DefineParameters() {
  TTonecellFX::DefineParameters();
  DefineFXRows(*this, {{4, 27, "Dry Out", 1, 35, -200, 200, kFXDryText},
                       {5, 27, "Wet Out", 1, 65, -200, 200, kFXWetText},
                       {6, 53, "Gain", 0, 100, -1000, 1000, "Gain"}});
  return 1;
}

// FPorts keeps only the pointers given to the constructor, so the texts must live as long as the
// card; the literals and the constants above do.
void TFXTwoInputCard::SetupParameters() {
  TTonecellFX::SetupParameters();
  SetupTwoInputs(*this, FPorts[0], FPorts[1], FPorts[2], FPorts[3]);
}

void TFXTwoInputCard::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  // MixRowChanged is asked first, and only a row it turns down can be the gain. Gain counts in
  // hundredths: the default 100 gives 1.0, and -50 gives -0.5, which also flips the polarity.
  if (!MixRowChanged(*this, Index, V) && Index == 6) FGain = V * 0.01f;
}

// ---- Vocoder16 --------------------------------------------------------------------

namespace FX16BandVocoder1 {

namespace {
// Equal gains make the equaliser flat; 6 doubles the signal.
void FixEq(TDSP3BandEQ& E) {
  E.FFrequency = 4000;
  E.FWidth = 0.1f;
  E.FLowGain = E.FMidGain = E.FHighGain = 6;
  E.UpdateCoefficients();
}
}  // namespace

TToneCellEffect::TToneCellEffect() : TFXTwoInputCard("Modulator", kModulatorText, "Carrier", kCarrierText) {
  ApplyEffectIdentity(*this, "NewCardForVocoder16");
  for (TDSP3BandEQ* E : {&FModEqL, &FModEqR, &FCarEqL, &FCarEqR}) FixEq(*E);
}

void TToneCellEffect::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TTonecellFX::SetSampleRate(SampleRate, BlockMs);
  for (TDSP3BandEQ* E : {&FModEqL, &FModEqR, &FCarEqL, &FCarEqR}) {
    E->SetSampleRate(SampleRate, BlockMs);
    // Has to follow the new rate, since the coefficients depend on it.
    FixEq(*E);
  }
}

Integer TToneCellEffect::DefineParameters() {
  TFXTwoInputCard::DefineParameters();
  // Rows 7 on are kept with the card for its presets; the sound is the
  // product of the two equalised inputs.
  DefineFXRows(*this, {{7, 34, "ModulatorQ", 0, 200, 100, 1000, "Modulator resonance"},
                       {8, 34, "CarrierQ", 0, 200, 100, 1000, "Carrier resonance"},
                       {9, 8, "Hardness", 0, 100, 0, 20000, "Hardness"},
                       {26, 8, "Bands", 0, 8, 4, 16, "Number of bands"}});
  DefineNumberedRows(*this, 10, 16, 53, "Band", 1, 75, -300, 300, "Amount of band");
  return 1;
}

void TToneCellEffect::RenderBlock() {
  const TTwoInputs T = TwoInputs(*this);
  if (!T.Out) return;
  for (Integer f = 0; f < T.Frames; ++f) {
    // Both sides arrive doubled, so inputs of 0.5 and 0.25 become 1.0 and 0.5 and give 0.5 at gain
    // 1. Silence in either input silences the output.
    T.Out[2 * f] = RunEq(FModEqL, T.A[2 * f]) * RunEq(FCarEqL, T.B[2 * f]) * FGain;
    T.Out[2 * f + 1] = RunEq(FModEqR, T.A[2 * f + 1]) * RunEq(FCarEqR, T.B[2 * f + 1]) * FGain;
  }
}

}  // namespace FX16BandVocoder1

// ---- EQ vocoder -------------------------------------------------------------------

namespace FXEQVocoder1 {

TToneCellEffect::TToneCellEffect() : TFXTwoInputCard("Modulator", kModulatorText, "Carrier", kCarrierText) {
  ApplyEffectIdentity(*this, "NewCardForEQVocoder");
}

void TToneCellEffect::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TTonecellFX::SetSampleRate(SampleRate, BlockMs);
  for (Integer b = 0; b < kBands; ++b)
    EachEq(b, [&](TDSP3BandEQ& E) {
      E.SetSampleRate(SampleRate, BlockMs);
      E.UpdateCoefficients();
    });
}

Integer TToneCellEffect::DefineParameters() {
  TFXTwoInputCard::DefineParameters();
  struct TBandRow {
    Integer First;
    const char* Name;
    Integer Default, Min, Max;
  };
  // Five groups of kBands rows fill 7 to 21 without gaps. ParameterChanged divides by kBands to
  // find its way back, so group order and spacing must match its cases.
  const TBandRow Rows[] = {{7, "FRQ", 1000, 1, 32767},   {10, "Q", 100, 1, 1000},      {13, "Low", 124, -1024, 1024},
                           {16, "MID", 124, -1024, 1024}, {19, "HIGH", 124, -1024, 1024}};
  for (const TBandRow& R : Rows) DefineNumberedRows(*this, R.First, kBands, 8, R.Name, 1, R.Default, R.Min, R.Max, "");
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TFXTwoInputCard::ParameterChanged(Index);
  // The bounds keep the quotient below within 0 to 4 and the remainder a valid band. Row 14 is 7
  // past the start: 7 % 3 gives band 1 and 7 / 3 gives case 2, its low gain.
  if (Index < 7 || Index > 21) return;
  const Single V = static_cast<Single>(FXValue(*this, Index));
  const Integer Band = (Index - 7) % kBands;
  switch ((Index - 7) / kBands) {
    case 0: EachEq(Band, [&](TDSP3BandEQ& E) { E.SetFrequency(V); }); break;
    case 1: EachEq(Band, [&](TDSP3BandEQ& E) { E.SetWidth(V * 0.001f); }); break;
    case 2: EachEq(Band, [&](TDSP3BandEQ& E) { E.SetLowGain(V * 0.01f); }); break;
    case 3: EachEq(Band, [&](TDSP3BandEQ& E) { E.SetMidGain(V * 0.01f); }); break;
    default: EachEq(Band, [&](TDSP3BandEQ& E) { E.SetHighGain(V * 0.01f); }); break;
  }
}

void TToneCellEffect::RenderBlock() {
  const TTwoInputs T = TwoInputs(*this);
  if (!T.Out) return;
  // Every band sounds: each has its own rows.
  for (Integer f = 0; f < T.Frames; ++f) {
    Single L = 0, R = 0;
    for (Integer b = 0; b < kBands; ++b) {
      // The carrier gives the level and the modulator the sign: a carrier of -0.5 and a modulator
      // of 0.2 add 0.1.
      L += std::fabs(RunEq(FCarEqL[b], T.B[2 * f])) * RunEq(FModEqL[b], T.A[2 * f]);
      R += std::fabs(RunEq(FCarEqR[b], T.B[2 * f + 1])) * RunEq(FModEqR[b], T.A[2 * f + 1]);
    }
    T.Out[2 * f] = L * FGain;
    T.Out[2 * f + 1] = R * FGain;
  }
}

}  // namespace FXEQVocoder1

// ---- Convolution ------------------------------------------------------------------

namespace FXConvolver1 {

TToneCellEffect::TToneCellEffect() : TFXTwoInputCard("In", "Input signal", "IR", "Impulse response input") {
  ApplyEffectIdentity(*this, "NewCardForConvolution");
}

Integer TToneCellEffect::DefineParameters() {
  TFXTwoInputCard::DefineParameters();
  DefineFXRows(*this, {{7, 8, "IRLen", 0, 4, 1, 256, "Length of the impulse response"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TFXTwoInputCard::ParameterChanged(Index);
  // The limit of 256 keeps the response shorter than the 500-sample ring, so a run of L samples
  // does not reach cells already overwritten.
  if (Index == 7) FIRLength = std::clamp<Integer>(FXValue(*this, 7), 1, 256);
}

// Without a second input the loop does not run, so the rings and FRingPos hold still until one is
// back.
void TToneCellEffect::RenderBlock() {
  const TTwoInputs T = TwoInputs(*this);
  if (!T.Out) return;
  const Integer L = FIRLength, Len = FRingLength;
  for (Integer f = 0; f < T.Frames; ++f) {
    // The response h[n] is the second input's sample L - n before the
    // newest (its last L samples before the newest, oldest first) and
    // meets the input n samples back: y = sum of h[n] x[t - n].
    const Integer P = FXWrap(FRingPos - L, Len);
    for (Integer c = 0; c < 2; ++c) {
      TRing& IR = c ? FIRRingR : FIRRingL;
      TRing& X = c ? FInRingR : FInRingL;
      const size_t Pos = static_cast<size_t>(FRingPos);
      // Stored before the sum, because x[t] is the sample just taken in. The second copy lets
      // reads cross the ring's end: at FRingPos 2 with L = 4, P is 498 and h runs through 498 to
      // 501, where 500 and 501 repeat 0 and 1.
      IR[Pos] = IR[Pos + static_cast<size_t>(Len)] = T.B[2 * f + c];
      X[Pos] = X[Pos + static_cast<size_t>(Len)] = T.A[2 * f + c];
      // h[n] at P + n, x[t - n] at Pos + Len - n: both within the doubled ring.
      const Single* H = IR.data() + P;
      const Single* XT = X.data() + Pos + static_cast<size_t>(Len);
      // Four sums side by side, so the additions need not wait on each other.
      Single S[4] = {0, 0, 0, 0};
      Integer n = 0;
      for (; n + 4 <= L; n += 4)
        for (Integer k = 0; k < 4; ++k) S[k] += H[n + k] * XT[-(n + k)];
      // Picks up what four at a time leaves over: with L = 10 the loop above covers 0 to 7, and 8
      // and 9 join the first sum.
      for (; n < L; ++n) S[0] += H[n] * XT[-n];
      T.Out[2 * f + c] = ((S[0] + S[1]) + (S[2] + S[3])) * FGain;
    }
    // Moves on once per frame, after both channels, as they share one position.
    FRingPos = FRingPos + 1 == Len ? 0 : FRingPos + 1;
  }
}

}  // namespace FXConvolver1

TToneCellHandle NewCardForVocoder16() { return NewFXCard<FX16BandVocoder1::TToneCellEffect>(); }
TToneCellHandle NewCardForEQVocoder() { return NewFXCard<FXEQVocoder1::TToneCellEffect>(); }
TToneCellHandle NewCardForConvolution() { return NewFXCard<FXConvolver1::TToneCellEffect>(); }

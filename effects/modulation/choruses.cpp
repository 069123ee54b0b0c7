/*
 * Mixes the input with several moving reads of a delay line in two of its cards, and passes the
 * block to a pair of STK chorus objects in the third. DefineParameters lays out the rows,
 * ParameterChanged turns a row's integer into a level, offset or step, and RenderBlock works from
 * those fields. The delay-line cards set their sweep once per block. While they render input, each
 * frame reads its taps before overwriting the cell at FDelayPos, which carries the write position
 * from one block to the next.
 */
#include "effects/modulation/choruses.h"

#include <cmath>

#include "effects/effectcards.h"

// ---- Chorus -----------------------------------------------------------------------

namespace FXChorus1 {

namespace {
// What the "Length" row holds before anything is loaded (its default
// differs).
constexpr Integer kFirstLength = 90;
// The voices are averaged, not summed, so six taps that agree give back the level of one.
constexpr Single kVoiceWeight = 1.0f / TToneCellEffect::kVoices;
}  // namespace

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForChorus"); }

Integer TToneCellEffect::DefineParameters() {
  TToneCellDelay::DefineParameters();
  DefineFXRows(*this,
               {{4, 27, "Dry Out", 0, 35, 0, 200, kFXDryText},
                {5, 27, "Wet Out", 0, 65, 0, 200, kFXWetText},
                // Min above Max: a controller sweeps it from 1 down to 0.
                {6, 16, "Unit", 0, 0, 1, 0, "Unit"},
                {7, 8, "Length", 0, 2048, 1, 2048,
                 "Length of the delay line . Meaning is variable depending on length unit selection"},
                {8, 34, "Feedback", 0, 64, -127, 127, "Feedback amount"},
                {9, 8, "Min Delay", 0, 60, 1, 512,
                 "This is the offset from the delay position that is used as the base position for modulation ."},
                {10, 12, "LFO Wave", 0, 6, 0, 127, "Waveform type of delay position modulator"},
                {11, 28, "LFO Freq", 0, -36, -128, 60, "Frequency of delay position modulator in hertz"},
                {12, 34, "Amount", 0, 8, 1, 256,
                 "Once the modulated position has been calculated , it is amplified by amount * 2"},
                {13, 11, "Invert Dry", 0, 0, 0, 1, "Invert Dry Signal (Multiplies the dry signal by -1)"},
                {14, 11, "Invert Wet", 0, 0, 0, 1, "Invert Wet Signal (Multiplies the wet signal by -1)"},
                {15, 11, "Keep Data", 0, 0, 0, 1,
                 "Allows the delay line of the chorus to be added to the output when there is no input thereby "
                 "creating a delay effect"},
                {16, 8, "ShiftBy", 0, -12, -1024, 1024, "Shift Min Delay Offset For Right Channel Effect ."},
                {17, 8, "Voice2", 0, -54, -1024, 1024, "Offset from modulation position for Voice 2"},
                {18, 8, "Voice3", 0, -321, -1024, 1024, "Offset from modulation position for Voice 3"},
                {19, 8, "Voice4", 0, -101, -1024, 1024, "Offset from modulation position for Voice 4"},
                {20, 8, "Voice5", 0, -79, -1024, 1024, "Offset from modulation position for Voice 5"},
                {21, 8, "Voice6", 0, -254, -1024, 1024, "Offset from modulation position for Voice 6"}});
  if (FControllers.size() > 7) FControllers[7].Value = kFirstLength;
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TToneCellDelay::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  // Offsets are given in samples at 44.1 kHz.
  auto AtRate = [&] { return static_cast<SmallInt>(RoundDoubleToInt(V * static_cast<Double>(FSampleRate) / 44100.0)); };
  if (MixRowChanged(*this, Index, V)) return;
  switch (Index) {
    case 6:
    case 7:
    case 9: TempoChanged(); break;
    case 8: FFeedbackGain = V * kFXValueScale; break;
    case 10: FLfo.SetWave(V); break;
    case 11: FLfo.SetRateNote(V); break;
    case 12: FAmount2 = V * 2.0f; break;
    // Named the other way round: "Invert Dry" turns the voices over and
    // "Invert Wet" the direct signal.
    case 13: FWetSign = V == 1 ? -1 : 1; break;
    case 14: FDrySign = V == 1 ? -1 : 1; break;
    case 15: FKeepData = V == 1; break;
    // A shift in cells lasts less time at a higher rate, so the row is rescaled: -12 becomes -24
    // at 88.2 kHz.
    case 16: FRightShift = AtRate(); break;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: FOffset[Index - 16] = AtRate(); break;
    default: break;
  }
}

// Runs only when the unit, the length or the minimum delay is applied: the
// card does not ask for the song tempo.
void TToneCellEffect::TempoChanged() {
  RequestRowLength(6, 7);
  FMinDelay = FXRowSamples(*this, 6, 9, FMinDelay);
}

void TToneCellEffect::RenderBlock() {
  ResizeBuffers();
  const TStereoIO IO = StereoIO(*this);
  if (FDelayLength <= 0) return;
  if (FInputPresent) RenderInput(IO);
  else RenderWithoutInput(IO);
}

// Averages six reads per channel around one tap and stores the input plus the fed-back average.
// The LFO advances here and not in RenderWithoutInput, so the sweep pauses while input is absent
// and resumes where it stopped.
void TToneCellEffect::RenderInput(const TStereoIO& IO) {
  const Single M = FLfo.Step();
  const Integer Len = FDelayLength;
  // M is lifted so that -1 adds no sweep and 1 adds the whole of FAmount2. With FAmount2 at 16 and
  // FMinDelay at 60, M = 0 puts the tap 8 + 60 = 68 cells behind the write position, and the ends
  // lie at 60 and 76.
  const Integer Back = RoundToInt((M + 1.0f) * 0.5f * FAmount2) + FMinDelay;
  Single* BL = FDelayLeft.data();
  Single* BR = FDelayRight.data();
  const Single Dry = FDryLevel * FDrySign, Wet = FWetLevel * FWetSign, Fb = FFeedbackGain;
  const Integer Shift = FRightShift;
  Integer Pos = FDelayPos;
  for (Integer f = 0; f < IO.Frames; ++f) {
    const Integer Base = FXWrap(Pos - Back, Len);
    Single SL = 0, SR = 0;
    for (Integer v = 0; v < kVoices; ++v) {
      // A negative offset reads further into the past: with Back at 68, an offset of -321 reaches
      // 389 samples back. The right channel adds its shift to the wrapped position, which can
      // leave the ring again and so needs a second wrap.
      const Integer P = FXWrap(Base + FOffset[v], Len);
      SL += BL[P];
      SR += BR[FXWrap(P + Shift, Len)];
    }
    const Single XL = IO.In[2 * f], XR = IO.In[2 * f + 1];
    const Single WL = SL * kVoiceWeight, WR = SR * kVoiceWeight;
    IO.Out[2 * f] = Dry * XL + Wet * WL;
    IO.Out[2 * f + 1] = Dry * XR + Wet * WR;
    // The feedback takes the plain average, ahead of the wet level and its sign, so the mix rows
    // change what is heard but not how the echoes decay.
    BL[Pos] = Fb * WL + XL;
    BR[Pos] = Fb * WR + XR;
    if (++Pos >= Len) Pos = 0;
  }
  FDelayPos = Pos;
}

// Until the card sleeps: with "Keep Data" the line goes on sounding as an
// echo of its own length that fades by the feedback at each pass; without
// it the line is cleared as it passes.
void TToneCellEffect::RenderWithoutInput(const TStereoIO& IO) {
  const Integer Len = FDelayLength;
  const Single Keep = FKeepData ? FFeedbackGain : 0.0f;
  Single* BL = FDelayLeft.data();
  Single* BR = FDelayRight.data();
  Integer Pos = FDelayPos;
  for (Integer f = 0; f < IO.Frames; ++f) {
    // The cell is scaled before it is copied out, so the first pass already carries the feedback
    // gain once and a cleared cell is silent at once. The mix levels and signs play no part here.
    BL[Pos] *= Keep;
    BR[Pos] *= Keep;
    IO.Out[2 * f] = BL[Pos];
    IO.Out[2 * f + 1] = BR[Pos];
    if (++Pos >= Len) Pos = 0;
  }
  FDelayPos = Pos;
}

}  // namespace FXChorus1

// ---- Chorus3 ----------------------------------------------------------------------

namespace FXChorus3 {

namespace {
// No row sets this length. The taps reach at most 99.9 + 2 x 100 = 299.9 samples back, while 100
// ms hold 4410 samples at 44.1 kHz.
constexpr Integer kLengthMs = 100;
}

TToneCellEffect::TToneCellEffect() {
  ApplyEffectIdentity(*this, "NewCardForChorus3");
  FDelayMs = kLengthMs;
}

Integer TToneCellEffect::DefineParameters() {
  TToneCellDelay::DefineParameters();
  DefineFXRows(*this, {{4, 27, "Dry Out", 0, 65, 0, 200, kFXDryText},
                       {5, 27, "Wet Out", 0, 65, 0, 200, kFXWetText},
                       {6, 21, "BaseDelay", 0, 50, 0, 999, "Modulator Speed"},
                       {7, 34, "Mod1Spd", 0, 176, 0, 212, "Modulator Speed"},
                       {8, 34, "Mod2Spd", 0, 176, 0, 212, "Modulator Speed"},
                       {9, 34, "Mod3Spd", 0, 176, 0, 212, "Modulator Speed"},
                       {10, 53, "Mod1Amt", 0, 100, -1000, 1000, "Modulator Amount"},
                       {11, 53, "Mod2Amt", 0, 100, -1000, 1000, "Modulator Amount"},
                       {12, 53, "Mod3Amt", 0, 100, -1000, 1000, "Modulator Amount"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TToneCellDelay::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  if (MixRowChanged(*this, Index, V)) return;
  switch (Index) {
    // Shown as ms, counted in samples.
    case 6: FBaseDelay = V * 0.1f; break;
    case 7:
    case 8:
    case 9: FSpeed[Index - 7] = FXSweepStep(*this, V); break;
    case 10:
    case 11:
    case 12: FAmount[Index - 10] = V * 0.1f; break;
    default: break;
  }
}

// Places three taps at the start of the block, then moves each one cell per frame alongside the
// write position, so the sweep changes the delays between blocks and not inside them. The reads
// are summed without averaging: three equal taps reach three times the level of one.
void TToneCellEffect::RenderBlock() {
  ResizeBuffers();
  const TStereoIO IO = StereoIO(*this);
  const Integer Len = FDelayLength;
  if (Len <= 0) return;
  Single R[kTaps];
  for (Integer k = 0; k < kTaps; ++k) {
    // The sine is lifted to 0..2, so the tap runs from the base delay to the base plus twice the
    // amount: 5 and 10 give 5 to 25 samples. A negative amount can make the tap negative; its
    // position then lies ahead of the write position, among the oldest samples.
    const Single Tap = (std::sin(FPhase[k]) + 1.0f) * FAmount[k] + FBaseDelay;
    R[k] = FXWrapPosition(static_cast<Single>(FDelayPos) - Tap, Len);
    FXAdvanceSweep(FPhase[k], FSpeed[k]);
  }
  const Single L = static_cast<Single>(Len);
  Single* BL = FDelayLeft.data();
  Single* BR = FDelayRight.data();
  const Single Dry = FDryLevel, Wet = FWetLevel;
  Integer Pos = FDelayPos;
  for (Integer f = 0; f < IO.Frames; ++f) {
    Single SL = 0, SR = 0;
    for (Integer k = 0; k < kTaps; ++k) {
      SL += FXReadLinear(BL, Len, R[k]);
      SR += FXReadLinear(BR, Len, R[k]);
      // A tap that runs off the end starts again at the first cell, its
      // fraction dropped.
      R[k] += 1.0f;
      if (R[k] >= L) R[k] = 0;
    }
    const Single XL = IO.In[2 * f], XR = IO.In[2 * f + 1];
    IO.Out[2 * f] = SL * Wet + XL * Dry;
    IO.Out[2 * f + 1] = SR * Wet + XR * Dry;
    // The bare input is stored, so this card has no feedback. The write follows the reads, so a
    // tap of 0 samples hears the cell's old content, from one full line ago.
    BL[Pos] = XL;
    BR[Pos] = XR;
    if (++Pos >= Len) Pos = 0;
  }
  FDelayPos = Pos;
}

}  // namespace FXChorus3

// ---- Chorus2 ----------------------------------------------------------------------

namespace FXSTKChorus {

// A new rate returns the blocks to their first mix, depth and rate until
// the card's rows are applied again.
TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForChorus2"); }

Integer TToneCellEffect::DefineParameters() {
  TTonecellFX::DefineParameters();
  DefineFXRows(*this, {{4, 34, "Mix", 0, 64, 0, 127, "Dry/Wet Mix"},
                       {5, 34, "ModGain", 0, 5, 0, 127, ""},
                       {6, 28, "ModFrq", 0, -72, -128, 60, "Mod Frequency in hertz"}});
  return 1;
}

// The mix goes to the blocks at once, while depth and frequency are only noted and wait for the
// next RenderBlock.
void TToneCellEffect::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  if (Index == 4) {
    FMix = FXValue(*this, 4) * kFXValueScale;
    FBlocks.Each([&](TDSPSTK_Chorus& C) { C.SetEffectMix(FMix); });
  } else if (Index == 5 || Index == 6) {
    FDepth = FXValue(*this, 5) * kFXValueScale;
    FModFrequency = NoteToFrequency(static_cast<Single>(FXValue(*this, 6)));
    FSettingsPending = true;
  }
}

void TToneCellEffect::RenderBlock() {
  // Several changes between two blocks lead to a single update with the last values.
  if (FSettingsPending) {
    FSettingsPending = false;
    FBlocks.Each([&](TDSPSTK_Chorus& C) {
      C.SetModDepth(FDepth);
      C.SetModFrequency(FModFrequency);
    });
  }
  // The balance set by SetEffectMix lives in the blocks, so FMix does not appear in this call.
  FBlocks.Run(StereoIO(*this), 0.0f, 1.0f);
}

}  // namespace FXSTKChorus

TToneCellHandle NewCardForChorus() { return FXMakeCard<FXChorus1::TToneCellEffect>(); }
TToneCellHandle NewCardForChorus2() { return FXMakeCard<FXSTKChorus::TToneCellEffect>(); }
TToneCellHandle NewCardForChorus3() { return FXMakeCard<FXChorus3::TToneCellEffect>(); }

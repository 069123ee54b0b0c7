/*
 * Turns tuning rows into settings for a pair of shifter blocks, one per channel, and runs the pair
 * over each block of frames. The first card hands a setting to its blocks as soon as the row
 * changes and has the dry and wet levels applied around them. The second lets its blocks do the
 * mixing and holds a new ratio back until the next RenderBlock.
 */
#include "effects/pitch/pitchshifters.h"

#include <cmath>

#include "effects/effectcards.h"

// ---- PitchShift -------------------------------------------------------------------

namespace FXDlyPitchScale11 {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForPitchShift"); }

Integer TToneCellEffect::DefineParameters() {
  TTonecellFX::DefineParameters();
  DefineFXRows(*this, {{4, 34, "Dry Out", 0, 35, 0, 200, kFXDryText},
                       {5, 34, "Wet Out", 0, 65, 0, 200, kFXWetText},
                       {6, 46, "Coarse tune", 0, 0, -3600, 3600, "Number of semi-tones to adjust the input signal by"},
                       {7, 26, "Fine Tune", 0, 0, -100, 100, "Number of cents to adjust the tuning by ."},
                       {8, 45, "Frequency", 0, 10, 7, 127, "Frequency of the delay tune modulator"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  // The two level rows are taken here, so the switch sees the tuning and sweep rows.
  if (MixRowChanged(*this, Index, V)) return;
  switch (Index) {
    // Hundredths of a semitone, and cents.
    case 6: FBlocks.Each([&](TDSPPitchBend1& B) { B.SetTranspose(V * 0.01f); }); break;
    // A value of 50 is handed over as 0.5, the same scale as the coarse row, where 1250 becomes
    // 12.5 semitones.
    case 7: FBlocks.Each([&](TDSPPitchBend1& B) { B.SetFineTune(V * 0.01f); }); break;
    // The block keeps the sweep within 15..100 Hz.
    case 8: FBlocks.Each([&](TDSPPitchBend1& B) { B.SetSweepFrequency(static_cast<Single>(V)); }); break;
    default: break;
  }
}

void TToneCellEffect::RenderBlock() { FBlocks.Run(StereoIO(*this), FDryLevel, FWetLevel); }

}  // namespace FXDlyPitchScale11

// ---- PitchShift2 ------------------------------------------------------------------

namespace FXSTKPitShift {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForPitchShift2"); }

Integer TToneCellEffect::DefineParameters() {
  TTonecellFX::DefineParameters();
  DefineFXRows(*this, {{4, 34, "Mix", 0, 64, 0, 127, "Dry/Wet Mix"},
                       {5, 29, "Coarse", 0, 0, -36, 36, "Number of semitones to shift by"},
                       {6, 26, "Fine", 0, 0, -100, 100, "Number of cents to add to coarse amt."}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  if (Index == 4) {
    FMix = FXValue(*this, 4) * kFXValueScale;
    // The mix goes to the blocks at once; it does not wait for the pending flag as the ratio does.
    FBlocks.Each([&](TDSPSTK_PitShift& B) { B.SetEffectMix(FMix); });
  } else if (Index == 5 || Index == 6) {
    // 2^0 is exactly 1, which holds the block's taps still.
    FRatio = std::pow(2.0f, (FXValue(*this, 5) + FXValue(*this, 6) * 0.01f) / 12.0f);
    FSettingsPending = true;
  }
}

// A new ratio is taken at the start of a block, never within one.
void TToneCellEffect::RenderBlock() {
  // Several row changes between two blocks end in one SetShift with the latest ratio.
  if (FSettingsPending) {
    FSettingsPending = false;
    FBlocks.Each([&](TDSPSTK_PitShift& B) { B.SetShift(FRatio); });
  }
  // The blocks have already mixed in the dry signal by FMix. A dry level other than 0 here would
  // add the input a second time.
  FBlocks.Run(StereoIO(*this), 0.0f, 1.0f);
}

}  // namespace FXSTKPitShift

TToneCellHandle NewCardForPitchShift() { return FXMakeCard<FXDlyPitchScale11::TToneCellEffect>(); }
TToneCellHandle NewCardForPitchShift2() { return FXMakeCard<FXSTKPitShift::TToneCellEffect>(); }

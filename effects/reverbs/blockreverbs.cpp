/*
 * Feeds each channel through its own reverb block, one sample at a time: set FIn, call Process,
 * read FOut. The first two cards mix dry and wet themselves and may filter the signal on its way
 * into the reverb. Costly settings are marked by flags in ParameterChanged and worked out in
 * ResizeBuffers, which RenderBlock calls first. The last two cards define their rows here and take
 * parameter handling and rendering from their shared template.
 */
#include "effects/reverbs/blockreverbs.h"

#include "effects/effectcards.h"

namespace {


}  // namespace

// ---- FreeVerb ---------------------------------------------------------------------

namespace FXFreeverb1 {

TTCReverb3::TTCReverb3() { ApplyEffectIdentity(*this, "NewCardForFreeVerb"); }

void TTCReverb3::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TTonecellReverb::SetSampleRate(SampleRate, BlockMs);
  FReverbL.SetSampleRate(SampleRate, BlockMs);
  FReverbR.SetSampleRate(SampleRate, BlockMs);
  // The filter is designed from the sample rate, so the old design no longer fits and is redone at
  // the next block.
  FFilterChanged = true;
}

Integer TTCReverb3::DefineParameters() {
  TTonecellReverb::DefineParameters();
  DefineFXRows(*this, {{4, 53, "Dry Out", 0, 35, -200, 200, kFXDryText},
                       {5, 53, "Wet Out", 0, 65, -200, 200, kFXWetText},
                       {6, 34, "Roomsize", 0, 638, 0, 1000, ""},
                       {7, 34, "Damp", 0, 67, 0, 1000, ""},
                       {8, 11, "Freeze", 0, 0, 0, 1, "Freezes the reverberation"},
                       {9, 8, "StSpread", 0, 23, 0, 512, "Length difference of right channel reverberation times"},
                       {10, 53, "Feedback", 0, 0, -1000, 1000, "ReverbOut->ReverbIn"},
                       {11, 53, "FbkDamp", 0, 100, 0, 1000, "Feedback signal high frequency damping."},
                       {12, 11, "Filter", 0, 0, 0, 1, "Turn filter on/off"},
                       {13, 39, "Filter Type", 0, 0, 0, 1, "Filtertype"},
                       {14, 49, "Cutoff", 0, 522, 10, 16384, kFXCutoffText},
                       {15, 34, "Q", 0, 100, 1, 1300, "Resonance"}});
  return 1;
}

void TTCReverb3::ParameterChanged(Integer Index) {
  TTonecellReverb::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  switch (Index) {
    case 4: FDryLevel = V * 0.01f; break;
    case 5: FWetLevel = V * 0.01f; break;
    case 9:
      // The right lines are rebuilt here: their memory changes size, which
      // must not happen on the render path.
      FReverbR.FSpread = V;
      FReverbR.BuildDelayLines();
      // Marks the settings so that damping, room size and freeze are handed to the rebuilt right
      // block again at the next block.
      FReverbChanged = true;
      break;
    case 6:
    case 7:
    case 8: FReverbChanged = true; break;
    // The row is in thousandths and is scaled by a further hundredth: 1000 gives a gain of about
    // 0.01, and a negative value feeds back with the sign turned.
    case 10: FFeedbackGain = V * 0.001f * 0.0099999998f; break;
    case 11: FFbkDampChanged = true; break;
    case 12: FFilterOn = V == 1; break;
    case 13:
    case 14:
    case 15: FFilterChanged = true; break;
    default: break;
  }
}

// Runs at the start of every block, but each group of settings is worked out only when its flag is
// set. All three flags start out true, so the first block sets everything.
void TTCReverb3::ResizeBuffers() {
  FResizePending = 0;  // the base lines are not used
  if (FReverbChanged) {
    FReverbChanged = false;
    // Room size and damping are thousandths: 638 becomes 0.638.
    const Single Room = FXValue(*this, 6) * 0.001f;
    const Single Damp = FXValue(*this, 7) * 0.001f;
    const Single Freeze = static_cast<Single>(FXValue(*this, 8));
    for (TDSPFreeverb* R : {&FReverbL, &FReverbR}) {
      R->SetDamp(Damp);
      R->SetRoomSize(Room);
      R->SetFreeze(Freeze);
    }
  }
  if (FFilterChanged) {
    FFilterChanged = false;
    // The "Q" row runs backwards into the filter: 100 gives 1.2, and 1300 gives about 0, so a
    // higher row value hands over a smaller number.
    FFilter.Design(FXValue(*this, 13), static_cast<Single>(FXValue(*this, 14)),
                   1.3f - FXValue(*this, 15) * 0.001f, FSampleRate, FSamplesPerMs);
  }
  if (FFbkDampChanged) {
    FFbkDampChanged = false;
    FFbkD = FXValue(*this, 11) * 0.001f;
    // The two weights add up to 1, so the smoothing in RenderBlock does not change the level of a
    // steady signal. A row value of 100 gives 0.1 and 0.9.
    FFbkE = 1.0f - FFbkD;
  }
}

void TTCReverb3::RenderBlock() {
  ResizeBuffers();
  const TStereoIO IO = StereoIO(*this);
  const Single Dry = FDryLevel, Wet = FWetLevel, Fb = FFeedbackGain, D = FFbkD, E = FFbkE;
  const bool Filter = FFilterOn;
  TDSPFreeverb* Rev[2] = {&FReverbL, &FReverbR};
  for (Integer f = 0; f < IO.Frames; ++f) {
    for (Integer ch = 0; ch < 2; ++ch) {
      const Single X = IO.In[2 * f + ch];
      Single& State = FFeedbackState[ch];
      // State still holds the value from the previous sample, so the outer feedback path is one
      // sample late. It joins after the input filter and does not pass through it. The filter is
      // one object that keeps the channels apart by the index.
      const Single In = State * Fb + (Filter ? FFilter.Process(ch, X) : X);
      Rev[ch]->FIn = In;
      Rev[ch]->Process();
      const Single R = Rev[ch]->FOut;
      // The dry part is the untouched input, even with the filter on.
      IO.Out[2 * f + ch] = R * Wet + X * Dry;
      // A one-pole low-pass on the reverb output. At D = 1 the state is the output itself, with no
      // smoothing; a smaller D takes away more of the highs, and at D = 0 the state stays where it
      // is.
      State = D * R + E * State;
    }
  }
}

}  // namespace FXFreeverb1

// ---- QNReverb ---------------------------------------------------------------------

namespace FXQNReverb1 {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForQNReverb"); }

// Both filters and both reverbs need the new rate as well as the base, so a block added to this
// card has to be passed it here too.
void TToneCellEffect::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TTonecellReverb::SetSampleRate(SampleRate, BlockMs);
  FFilterL.SetSampleRate(SampleRate, BlockMs);
  FFilterR.SetSampleRate(SampleRate, BlockMs);
  FReverbL.SetSampleRate(SampleRate, BlockMs);
  FReverbR.SetSampleRate(SampleRate, BlockMs);
  TempoChanged();
}

Integer TToneCellEffect::DefineParameters() {
  TTonecellReverb::DefineParameters();
  DefineFXRows(*this, {{4, 27, "Dry Out", 0, 35, 0, 200, kFXDryText},
                       {5, 27, "Wet Out", 0, 65, 0, 200, kFXWetText},
                       {6, 8, "Size", 0, 12, -127, 127, "Adjust to create reverbs of different sizes"},
                       {7, 8, "Reserved", 0, 100, 1, 300, "Do Not Use"},
                       {8, 34, "Feedback", 0, 64, -127, 127, "Feedback amount"},
                       {9, 8, "Absorb", 0, 2000, 10, 22000, "How much of the sound to absorb"},
                       {10, 11, "Filter On/Off", 0, 1, 0, 1, "Filter On/Off"},
                       {11, 39, "Filter Type", 0, 0, 0, 50, "Filter function to use ."},
                       {12, 49, "Cutoff", 0, 4096, 10, 16384, kFXCutoffText},
                       {13, 34, "Q", 0, 1, 1, 1000, "Filter resonance"},
                       {14, 34, "Bandwidth", 0, 1, 1, 1000, "Filter Bandwidth"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TTonecellReverb::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  // A new filter type builds a new filter: it is taken here rather than at
  // the next block, so the render path never allocates.
  if (SetFilterRow(Index - 11, V, FFilterL, FFilterR)) return;
  switch (Index) {
    case 4: FDryLevel = V * 0.01f; break;
    case 5: FWetLevel = V * 0.01f; break;
    case 6:
      // The size row sets the decay of both blocks and may be negative, as may the feedback row.
      FReverbL.SetDecay(V * kFXValueScale);
      FReverbR.SetDecay(V * kFXValueScale);
      break;
    // The row is labelled "Reserved", yet it is live: its value becomes the spread of both reverbs
    // at the next block.
    case 7: FSpreadChanged = true; break;
    case 8:
      FFeedbackGain = V * kFXValueScale;
      FReverbL.SetFeedback(FFeedbackGain);
      FReverbR.SetFeedback(FFeedbackGain);
      break;
    case 9:
      FReverbL.SetDampFrequency(static_cast<Single>(V));
      FReverbR.SetDampFrequency(static_cast<Single>(V));
      break;
    case 10: FFilterOn = V > 0; break;
    // A new filter type builds a new filter: done here rather than at the
    // next block, so the render path never allocates.
    default: break;
  }
}

void TToneCellEffect::ResizeBuffers() {
  FResizePending = 0;  // these lines are never resized
  // The flag starts out false, so the reverbs keep their own spread until row 7 is first changed.
  if (FSpreadChanged) {
    FSpreadChanged = false;
    const Single S = static_cast<Single>(FXValue(*this, 7));
    FReverbL.SetSpread(S);
    FReverbR.SetSpread(S);
  }
}

void TToneCellEffect::RenderBlock() {
  ResizeBuffers();
  const TStereoIO IO = StereoIO(*this);
  const Single Dry = FDryLevel, Wet = FWetLevel;
  const bool Filter = FFilterOn;
  TDSPMultiFilter* F[2] = {&FFilterL, &FFilterR};
  TDSPQNReverb1* R[2] = {&FReverbL, &FReverbR};
  for (Integer f = 0; f < IO.Frames; ++f) {
    for (Integer ch = 0; ch < 2; ++ch) {
      const Single X = IO.In[2 * f + ch];
      // With the filter off it is not run at all, so its state stays as it was and is picked up
      // from there when it is switched on again.
      R[ch]->FIn = Filter ? RunFilter(*F[ch], X) : X;
      R[ch]->Process();
      IO.Out[2 * f + ch] = R[ch]->FOut * Wet + X * Dry;
    }
  }
}

}  // namespace FXQNReverb1

// ---- PRCRev and NRev --------------------------------------------------------------

namespace FXSTKPRCRev {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForPRCRev"); }

// The row numbers are bound to TFXStkReverbCard, which reads row 4 as the mix and row 5 as
// milliseconds: 512 becomes 0.512 seconds. Its lowest value of 5 keeps the reverb time above zero.
Integer TToneCellEffect::DefineParameters() {
  TTonecellReverb::DefineParameters();
  DefineFXRows(*this, {{4, 34, "Mix", 0, 64, 0, 127, "Dry/Wet mix"},
                       {5, 8, "RTime", 0, 512, 5, 5124, "Reverb Time in milliseconds"}});
  return 1;
}

}  // namespace FXSTKPRCRev

namespace FXSTKNrev {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForNRev"); }

// The same two row numbers as in the card above, since both share the template. This card sits on
// the plain effect base rather than the reverb base, so the base rows come from there.
Integer TToneCellEffect::DefineParameters() {
  TTonecellFX::DefineParameters();
  DefineFXRows(*this, {{4, 27, "Mix", 0, 64, 0, 127, "Dry/Wet Mix"},
                       {5, 40, "RTime", 0, 512, 5, 5124, "Reverb time in milliseconds"}});
  return 1;
}

}  // namespace FXSTKNrev

// Each call makes a new card on the heap and gives out its handle; nothing here keeps the pointer
// or deletes the card.
TToneCellHandle NewCardForFreeVerb() { return (new FXFreeverb1::TTCReverb3())->GetHandle(); }
TToneCellHandle NewCardForQNReverb() { return (new FXQNReverb1::TToneCellEffect())->GetHandle(); }
TToneCellHandle NewCardForPRCRev() { return (new FXSTKPRCRev::TToneCellEffect())->GetHandle(); }
TToneCellHandle NewCardForNRev() { return (new FXSTKNrev::TToneCellEffect())->GetHandle(); }

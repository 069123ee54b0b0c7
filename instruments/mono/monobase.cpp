/*
 * Turns parameter entries into ready-made gains, steps and damping, and supplies the steps from
 * which a card builds its block. A render calls BeginBlock for the sounding voice, RunEnvelope to
 * fill FEnvBlock, BlockPitch and BlockCutoff for values that hold for the whole block, then writes
 * its frames to the mix and ends with EndBlock. RunEnvelope has to come before BlockCutoff, which
 * reads the level the envelope ended on. Parameter changes and resets take the card lock while
 * they touch this state.
 */
#include "instruments/mono/monobase.h"

#include <algorithm>
#include <cmath>

#include "dsp/cardparams/cardcontroller.h"
#include "foundation/base/qnmath.h"
#include "instruments/synthcommon.h"
#include "rack/channelsums.h"

namespace {

constexpr Single kPi = 3.14159265358979f;

}  // namespace

// Lowest and Highest bound G, the distance from Nyquist, and not Hz itself: a Lowest of 50 keeps
// the cutoff at least 50 Hz under Nyquist. The inner std::max keeps the bounds in order, as
// std::clamp requires.
void TMonoFilter::LowPass(Single Hz, Single Damping, Single SampleRate, Single Lowest, Single Highest) {
  // Nyquist - c through tan gives cot(pi c / rate): the bilinear low-pass.
  const Single G = std::clamp(SampleRate * 0.5f - Hz, Lowest, std::max(Lowest, Highest));
  // With Hz 11025 at a rate of 44100, G is 11025 and O is 1. Damping 1.2 then gives B0 = 1 / 3.2 =
  // 0.3125, A1 = 0 and A2 = 0.25, a gain of 1 for a constant input.
  const Single O = std::tan(kPi * G / SampleRate);
  B0 = 1.0f / (1.0f + Damping * O + O * O);
  B1 = 2.0f * B0;
  B2 = B0;
  A1 = 2.0f * (1.0f - O * O) * B0;
  A2 = (1.0f - Damping * O + O * O) * B0;
}

// Here Hz goes into tan directly and is held at 50 or more. B0 + B1 + B2 is zero, so a constant
// input dies out, while the gain at Nyquist is 1.
void TMonoFilter::HighPass(Single Hz, Single Damping, Single SampleRate, Single Highest) {
  const Single G = std::clamp(Hz, 50.0f, std::max(50.0f, Highest));
  const Single O = std::tan(kPi * G / SampleRate);
  B0 = 1.0f / (1.0f + Damping * O + O * O);
  B1 = -2.0f * B0;
  B2 = B0;
  A1 = 2.0f * (O * O - 1.0f) * B0;
  A2 = (1.0f - Damping * O + O * O) * B0;
}

// A rate of zero or less gives a step of 0, so the wave stands still instead of dividing by zero.
Single MonoPhaseStep(Single Note, Integer SampleRate) {
  return SampleRate > 0 ? NoteToFrequency(Note) / static_cast<Single>(SampleRate) : 0.0f;
}

Single MonoModulatorStep(Integer Value, Single InvControlRate) {
  return NoteToFrequency(static_cast<Single>(Value - 128)) * InvControlRate;
}

// FLayout keeps a reference, so the layout must outlive the card. With polyphony 1, the code below
// works on Voice(0) alone.
TMonoCardBase::TMonoCardBase(const TMonoLayout& Layout) : FLayout(Layout) {
  FName = Layout.Name;
  FLabel = FName;
  FPresetFile = Layout.PresetFile;
  FDescription = Layout.Description;
  FHelpContext = Layout.HelpContext;
  FParamCount = Layout.ParamCount;
  FAuthor = "Quennard";
  FVersion = 1.0f;
  FKind = kCardKindInstrument;
  FRandom.SeedFrom(reinterpret_cast<uintptr_t>(this));
  SetPolyphony(1);
}

Integer TMonoCardBase::Reset() {
  TTonecellSynth::Reset();
  // A reset card's next note starts as on a new card: the filter without
  // history, the modulator, the wave and the noise where they began.
  TCardLockGuard Guard(*this);
  // The filter feeds Y1 and Y2 back into its output, so old values here would ring into the first
  // note after the reset.
  FFilter.X1 = FFilter.X2 = FFilter.Y1 = FFilter.Y2 = 0;
  FModulator.Phase = 0;
  FPhase = 0;
  FRandom.SeedFrom(reinterpret_cast<uintptr_t>(this));
  return 1;
}

void TMonoCardBase::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TTonecellSynth::SetSampleRate(SampleRate, BlockMs);
  // Sized here, off the render thread, for whatever block comes.
  FMix.assign(static_cast<size_t>(std::max(2, FStereoBlockSize)), 0.0f);
  // At least one level is kept because some renders read FEnvBlock[0] before their sample loop.
  FEnvBlock.assign(static_cast<size_t>(std::max(1, FBlockSize)), 0.0f);
}

void TMonoCardBase::Define(Integer Index, SmallInt Kind, Integer Min, Integer Max, Integer Default,
                           const char* Name, const char* Text) {
  // Drops the -1 of a role the card lacks, and leaves entries 0 to 3 to the base class.
  if (Index < 4 || Index >= static_cast<Integer>(FControllers.size())) return;
  SetControllerInfo(Kind, FControllers[Index], Name, 0, Default, Min, Max, Text);
}

Integer TMonoCardBase::DefineParameters() {
  TTonecellSynth::DefineParameters();
  const TMonoLayout& L = FLayout;
  auto At = [this](TMonoRole R) { return IndexOf(R); };
  Define(At(TMonoRole::Gain), 8, 0, 1000, 100, "Gain", L.GainText);
  Define(At(TMonoRole::Tune), 25, -36, 36, 0, "Tune", L.TuneText);
  Define(At(TMonoRole::Fine), 26, -100, 100, 0, "Fine", L.FineText);
  Define(At(TMonoRole::Glide), 40, 0, 5024, L.GlideDefault, "Glide", "Glide time in milliseconds");
  Define(At(TMonoRole::BendRange), 29, 1, 36, 2, "Pitchbend range",
         "Pitchbend range in semi-tones . Half up, half down");
  Define(At(TMonoRole::Attack), 8, 0, L.AttackMax, L.AttackDefault, "Attack",
         "Envelope attack period in milliseconds");
  Define(At(TMonoRole::Decay), 8, 0, L.DecayMax, 100, "Decay", "Envelope decay period in milliseconds");
  Define(At(TMonoRole::Sustain), 8, 0, 127, L.SustainDefault, "Sustain",
         "ENVELOPE SUSTAIN LEVEL - Scales to between 0 and 1.");
  Define(At(TMonoRole::Release), 8, 0, L.ReleaseMax, L.ReleaseDefault, "Release",
         "Envelope release period in milliseconds");
  Define(At(TMonoRole::Cutoff), L.CutoffKind, L.CutoffMin, L.CutoffMax, L.CutoffDefault, "Cutoff",
         "Cutoff Frequency");
  Define(At(TMonoRole::Q), 34, 1, 1300, L.QDefault, "Q", "Resonance");
  Define(At(TMonoRole::EnvAmt), 27, 0, 200, 0, "EnvAmt", "Amount of envelope level to apply to cutoff .");
  Define(At(TMonoRole::Distortion), 34, 0, 1000, 500, "Distortion", "Distortion Amount");
  Define(At(TMonoRole::ModAmt), 53, -1000, 1000, 0, "ModAmt", "Cutoff Modulation Amount");
  Define(At(TMonoRole::ModSpd), 34, 0, 212, 123, "ModSpd", "Cutoff Modulation Speed");
  Define(At(TMonoRole::ModRst), 11, 0, 1, 0, "ModRst", "Reset cutoff modulator on new note event");
  DefineCardParameters();
  return 1;
}

// Looks the index up among the shared roles first; an index that no role claims goes to
// CardParameterChanged, still under the lock.
void TMonoCardBase::ParameterChanged(Integer Index) {
  TTonecellSynth::ParameterChanged(Index);
  if (Index < 4 || Index >= FParamCount) return;
  const Integer Value = ParameterValue(Index);
  const Single X = static_cast<Single>(Value);
  TCardLockGuard Guard(*this);
  auto* V = static_cast<TDSPEnvVoice*>(Voice(0));
  for (size_t R = 0; R < FLayout.Index.size(); ++R) {
    if (FLayout.Index[R] != Index) continue;
    switch (static_cast<TMonoRole>(R)) {
      case TMonoRole::Gain: FMasterGain = X * 0.01f; break;
      case TMonoRole::Tune:
      case TMonoRole::Fine:
        // Either entry recomputes the sum from both: Tune -12 with Fine 50 gives -11.5 semitones.
        FTuneSum = static_cast<Single>(ParameterValue(IndexOf(TMonoRole::Tune))) +
                   static_cast<Single>(ParameterValue(IndexOf(TMonoRole::Fine))) * 0.01f;
        break;
      case TMonoRole::Glide:
        FGlideSamples = Value * FSamplesPerMs;
        // A glide of 100 ms at 44 samples per ms is 4400 samples and a step of 1/4400. A zero
        // length avoids the division, and BlockPitch then never uses the step.
        FGlideStep = FGlideSamples > 0 ? 1.0f / static_cast<Single>(FGlideSamples) : 0.0f;
        break;
      case TMonoRole::BendRange:
        FBendRange = X;
        PitchBendChanged();
        break;
      case TMonoRole::Attack: if (V) V->FEnv1.SetAttack(X); break;
      case TMonoRole::Decay: if (V) V->FEnv1.SetDecay(X); break;
      case TMonoRole::Sustain: if (V) V->FEnv1.SetSustain(X / 127.0f); break;
      case TMonoRole::Release: if (V) V->FEnv1.SetRelease(X); break;
      case TMonoRole::Cutoff: FCutoff = X; break;
      // A higher Q means less damping: 100 gives 1.2, and 1300 brings it to about 0.
      case TMonoRole::Q: FDamping = 1.3f - X * 0.001f; break;
      case TMonoRole::EnvAmt: FEnvAmount = X * 0.01f; break;
      // Distortion 0 puts the threshold at 1, and 1000 puts it at 0.
      case TMonoRole::Distortion: FThreshold = 1.0f - X * 0.001f; break;
      case TMonoRole::ModAmt: FModulator.Amount = X * 3.0f; break;
      case TMonoRole::ModSpd: FModulator.Increment = MonoModulatorStep(Value, FInvControlRate); break;
      case TMonoRole::ModRst: FModulator.ResetOnNote = Value == 1; break;
      case TMonoRole::Count: break;
    }
    return;
  }
  CardParameterChanged(Index, Value);
}

// The static casts of Voice(0) to TDSPEnvVoice rely on this type.
TDSPXVoice* TMonoCardBase::CreateVoice(Integer) { return new TDSPEnvVoice; }

void TMonoCardBase::RetriggerVoice(Integer Index) {
  TTonecellSynth::RetriggerVoice(Index);
  NoteRestarted();
}

void TMonoCardBase::StartVoice(Integer Index) {
  TTonecellSynth::StartVoice(Index);
  NoteStarted();
}

Integer TMonoCardBase::BlockFrames() const {
  return std::min<Integer>(FBlockSize, static_cast<Integer>(FMix.size()) / 2);
}

TDSPEnvVoice* TMonoCardBase::BeginBlock() {
  ApplyPolyphony();
  // Both flags stay 0 when this returns null; only EndBlock raises them.
  FOutputPresent = 0;
  FSignal = 0;
  std::fill(FMix.begin(), FMix.end(), 0.0f);
  auto* V = static_cast<TDSPEnvVoice*>(Voice(0));
  if (!V || V->FState == kVoiceIdle || FEnvBlock.size() < static_cast<size_t>(BlockFrames())) return nullptr;
  return V;
}

// Runs the envelope through the whole block ahead of the audio. Afterwards FEnvBlock[0] is the
// block's first level and FOut its last.
void TMonoCardBase::RunEnvelope(TDSPEnvVoice& V, Integer Frames) {
  for (Integer I = 0; I < Frames; ++I) {
    V.FEnv1.Process();
    FEnvBlock[static_cast<size_t>(I)] = V.FEnv1.FOut;
  }
}

Single TMonoCardBase::BlockPitch(TDSPEnvVoice& V) {
  const Single Note = static_cast<Single>(V.FNote);
  // Gliding from 48 to 60 over 4400 samples, age 1100 gives 48 + 0.25 * 12 = 51.
  Single P = V.FAge < FGlideSamples
                 ? V.FGlideFrom + static_cast<Single>(V.FAge) * FGlideStep * (Note - V.FGlideFrom)
                 : Note;
  V.FCurrentPitch = Note;
  return P + FTuneSum + FPitchBend;
}

Single TMonoCardBase::BlockCutoff(const TDSPEnvVoice& V, Single M) const {
  // With FCutoff 1000, a gate of 1, level 0.25 and amount 0.5, this is 1000 - 375 = 625 plus M.
  // Large amounts can push it below zero; the filter setters clamp it.
  return FCutoff - FCutoff * (V.FEnv1.FGate - V.FEnv1.FOut) * FEnvAmount + M;
}

void TMonoCardBase::EndBlock(TDSPEnvVoice& V, Integer AgeStep) {
  // Taking off whole cycles leaves the wave's position unchanged and stops the float from growing
  // until small steps are lost.
  if (FPhase > 100.0f) FPhase -= 100.0f;
  // The age moves first, so that FollowAge and the end test see the new value. A voice that ends
  // here still delivers this block.
  V.FAge += AgeStep;
  V.FollowAge();
  if (V.SoundEnded()) V.FState = kVoiceIdle;
  FOutputPresent = 1;
  FSignal = 1;
  if (!FOutputs.empty() && FOutputs[0].OutputSum) {
    std::vector<Single>& Out = FOutputs[0].OutputSum->FBlock;
    std::copy_n(FMix.begin(), std::min(Out.size(), FMix.size()), Out.begin());
  }
}

// What the five monophonic cards share: one voice with a linear glide and
// an ADSR amplitude envelope, a waveshaping threshold, a resonant two-pole
// filter whose cutoff follows the envelope and a slow sine modulator, and
// the parameter table in which each card gives its own index to each of the
// shared entries. A card is its layout, its own entries and its source.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "dsp/oscillators/dsprandom.h"
#include "rack/voices/synthbase.h"

// The shared entries of the monophonic cards' tables.
enum class TMonoRole : Byte {
  Gain, Tune, Fine, Glide, BendRange, Attack, Decay, Sustain, Release,
  Cutoff, Q, EnvAmt, Distortion, ModAmt, ModSpd, ModRst,
  Count
};

// A card's identity, the index of each shared entry (-1 where the card has
// none) and the few ranges and defaults in which the cards differ.
struct TMonoLayout {
  const char* Name;
  const char* PresetFile;
  const char* Description;
  Integer HelpContext;
  Integer ParamCount;
  std::array<Integer, static_cast<size_t>(TMonoRole::Count)> Index;
  const char* GainText;
  const char* TuneText;
  const char* FineText;
  Integer GlideDefault;
  Integer AttackMax, AttackDefault;
  Integer DecayMax;
  Integer SustainDefault;
  Integer ReleaseMax, ReleaseDefault;
  SmallInt CutoffKind;
  Integer CutoffMin, CutoffMax, CutoffDefault;
  Integer QDefault;
};

// A slow sine that moves the cutoff: one step a block, phase in radians.
struct TCutoffModulator {
  Single Phase = 0;
  Single Increment = 0;
  Single Amount = 0;
  bool ResetOnNote = false;

  Single Step() {
    const Single M = std::sin(Phase) * Amount;
    Phase += Increment;
    if (Phase > 100.0f) Phase -= 100.0f;
    return M;
  }
};

// The two-pole filter: coefficients set once a block, history kept by the
// card from note to note.
struct TMonoFilter {
  Single B0 = 1, B1 = 0, B2 = 0, A1 = 0, A2 = 0;
  Single X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;

  void LowPass(Single Hz, Single Damping, Single SampleRate, Single Lowest, Single Highest);
  void HighPass(Single Hz, Single Damping, Single SampleRate, Single Highest);
  Single Run(Single X) {
    const Single Y = B0 * X + B1 * X1 + B2 * X2 - A1 * Y1 - A2 * Y2;
    X2 = X1;
    X1 = X;
    Y2 = Y1;
    Y1 = Y;
    return Y;
  }
};

// The sample-and-hold noise: a new value is drawn whenever the phase moves
// between the lower and the upper half of its cycle.
struct TMonoNoise {
  Single Held = 0;
  bool Upper = false;

  Single Next(Single Phase, TDSPRandom& Random) {
    const bool Now = Phase - std::floor(Phase) > 0.5f;
    if (Now != Upper) {
      Upper = Now;
      Held = Random.Next() * 2.0f - 1.0f;
    }
    return Held;
  }
};

inline Single MonoSign(Single X) { return X > 0 ? 1.0f : -1.0f; }

class TMonoCardBase : public TTonecellSynth {
 public:
  explicit TMonoCardBase(const TMonoLayout& Layout);

  const TMonoLayout& FLayout;
  Single FMasterGain = 1.0f;
  Single FTuneSum = 0;
  Integer FGlideSamples = 0;
  Single FGlideStep = 0;  // 1 / glide length, 0 when there is no glide
  Single FCutoff = 2048.0f;
  Single FDamping = 1.2f;
  Single FEnvAmount = 0;
  Single FThreshold = 0.5f;
  TCutoffModulator FModulator;
  TMonoFilter FFilter;
  TDSPRandom FRandom;
  Single FPhase = 0;           // cycles
  Single FRestartPhase = 0;    // the phase a restarted note begins at
  std::vector<Single> FEnvBlock;  // the envelope's levels of one block

  // ---- Card operations ----
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  TDSPXVoice* CreateVoice(Integer Index) override;
  Integer Reset() override;
  void RetriggerVoice(Integer Index) override;
  void StartVoice(Integer Index) override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

 protected:
  // The card's own entries of the table, and what a change of one does.
  virtual void DefineCardParameters() = 0;
  virtual void CardParameterChanged(Integer Index, Integer Value) = 0;
  // A restarted note (not a legato one) begins its wave here.
  virtual void NoteRestarted() { FPhase = FRestartPhase; }
  // Every note, legato or not: the modulators that reset on a note do so.
  virtual void NoteStarted() {
    if (FModulator.ResetOnNote) FModulator.Phase = 0.001f;
  }

  Integer IndexOf(TMonoRole Role) const { return FLayout.Index[static_cast<size_t>(Role)]; }
  void Define(Integer Index, SmallInt Kind, Integer Min, Integer Max, Integer Default, const char* Name,
              const char* Text);

  // The steps every card's block render shares. BeginBlock gives the voice
  // that sounds (nil for a silent block, whose output stays untouched).
  TDSPEnvVoice* BeginBlock();
  // Fills FEnvBlock with the envelope's levels of this block.
  void RunEnvelope(TDSPEnvVoice& V, Integer Frames);
  // The glided pitch of the block plus tune and bend; the next note glides
  // from this note.
  Single BlockPitch(TDSPEnvVoice& V);
  // The cutoff for this block: lowered by the envelope, moved by M.
  Single BlockCutoff(const TDSPEnvVoice& V, Single M) const;
  // Ages the voice, lets the envelope follow, ends a finished release and
  // hands the block to output port 0.
  void EndBlock(TDSPEnvVoice& V, Integer AgeStep);
  Integer BlockFrames() const;
  // Frame I of the mix, both channels alike; PutFiltered puts the source
  // value X through the filter, times Gain and the envelope's level there.
  void PutFrame(Integer I, Single Out) { FMix[2 * I] = FMix[2 * I + 1] = Out; }
  void PutFiltered(Integer I, Single X, Single Gain) {
    PutFrame(I, FFilter.Run(X) * Gain * FEnvBlock[static_cast<size_t>(I)]);
  }

 private:
  std::vector<Single> FMix;
};

// Frequency in cycles per sample of a (fractional) note.
Single MonoPhaseStep(Single Note, Integer SampleRate);
// The modulators' step per block for a speed entry: the frequency of note
// Value - 128 at the control rate.
Single MonoModulatorStep(Integer Value, Single InvControlRate);

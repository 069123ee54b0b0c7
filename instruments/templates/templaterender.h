// The render of the subtractive templates, open to the cards built on them:
// a card passes hooks for what it does differently (how the envelope levels
// are read, how an oscillator gives its sample, a stage between the filter
// sections, the voice gain) and keeps the rest of the template's work.
#pragma once

#include <algorithm>

#include "instruments/synthcommon.h"
#include "rack/channelsums.h"
#include "instruments/templates/instrtemplate1osc.h"

// The voices render in runs of at most this many frames.
constexpr Integer kTemplateRun = 64;

// The template's own behaviour; cards derive from it and hide what differs.
// Every hook is called through the concrete type, so it inlines.
struct TTemplateHooks {
  Single MasterGain = 1.0f;

  // Once per voice and block, after the control-rate work (pitches set).
  template <Integer N>
  void BeginVoice(TDSPSynthVoice1&, const Single (&)[3], TDSPOscillator* (&)[N]) {}
  // Before each run of Count (at most kTemplateRun) frames of the voice.
  void BeginRun(TDSPSynthVoice1&, Integer) {}
  // The envelope values of a frame, after both envelopes have stepped.
  void Levels(const TDSPSynthVoice1& V, Single& Y1, Single& Y2) const {
    Y1 = V.FEnv1.FOut;
    Y2 = V.FEnv2.FOut;
  }
  // Oscillator K's (0-based) sample of the frame. A card that gives its
  // own clears kPlainOscillators; otherwise the oscillators render their
  // samples a block at a time before the frames are mixed.
  static constexpr bool kPlainOscillators = true;
  Single Oscillator(TDSPSynthVoice1&, Integer, TDSPOscillator& Osc) {
    Osc.Process();
    return Osc.FOut;
  }
  // After filter section 1 (and the shaper when it is routed there), before
  // filter section 2.
  void BetweenFilters(Single&, Single&) const {}
  // A card that makes the frame's voice samples its own way (from the
  // envelope values, through the chain) sets kOwnFrame and gives Frame;
  // oscillator weights, pans and the hooks above are then not used.
  static constexpr bool kOwnFrame = false;
  void Frame(TDSPSynthVoice1&, const TVoiceChain&, Single, Single, Single&, Single&) {}
  // The factor of the frame's voice output in the mix.
  Single Gain(const TDSPSynthVoice1&, Single, Single) const { return MasterGain; }
};

template <class THooks>
void TTCInstr1Osc::RenderWith(THooks& Hooks) {
  switch (FOscCount) {
    case 1: RenderVoices<1>(Hooks); break;
    case 2: RenderVoices<2>(Hooks); break;
    case 3: RenderVoices<3>(Hooks); break;
    default: RenderVoices<6>(Hooks); break;
  }
}

// N is a constant so that the per-sample oscillator loop unrolls.
template <Integer N, class THooks>
void TTCInstr1Osc::RenderVoices(THooks& Hooks) {
  FOutputPresent = 0;
  std::fill(FMixBlock.begin(), FMixBlock.end(), 0.0f);
  const Integer Frames = std::min<Integer>(FBlockSize, static_cast<Integer>(FMixBlock.size()) / 2);
  const Integer Count = std::min<Integer>(FVoiceCount, static_cast<Integer>(FVoices.size()));
  for (Integer I = 0; I < Count; ++I) {
    auto* V = static_cast<TDSPSynthVoice1*>(FVoices[I]);
    if (!V || V->FState == kVoiceIdle) continue;
    FOutputPresent = 1;

    // Control rate: LFOs, amplitudes, glide, contours, pitches, cutoffs.
    Single L[3];
    TDSPOscillator* Lfos[3] = {&V->FLfo1, &V->FLfo2, &V->FLfo3};
    for (Integer J = 0; J < 3; ++J) {
      Lfos[J]->Process();
      L[J] = Lfos[J]->FOut;
    }
    TDSPOscillator* Osc[N];
    TDSPDiatonicTune1* Tune[N];
    for (Integer K = 0; K < N; ++K) {
      Osc[K] = V->Oscillator(K + 1);
      Tune[K] = V->Tune(K + 1);
      const TOscSettings& S = FOsc[K];
      Osc[K]->SetAmplitude(S.Amount + L[0] * S.AmpLfoDepth[0] + L[1] * S.AmpLfoDepth[1] +
                           L[2] * S.AmpLfoDepth[2]);
    }
    const Single Note = static_cast<Single>(V->FNote);
    const Single Age = static_cast<Single>(V->FAge);
    const Single Glide = V->FAge < FGlideSamples
                             ? V->FGlideFrom + Age * FGlideStep * (Note - V->FGlideFrom)
                             : Note;
    const bool Released = V->FState == kVoiceReleased;
    const Single ReleaseAge = static_cast<Single>(V->FReleaseCount);
    for (Integer K = 0; K < N; ++K) {
      const TOscSettings& S = FOsc[K];
      Single A = Age < S.AttackSamples ? S.AttackStart + Age * S.AttackStep * (S.AttackEnd - S.AttackStart)
                                       : S.AttackEnd;
      if (Released)
        A += ReleaseAge < S.ReleaseSamples ? ReleaseAge * S.ReleaseStep * S.ReleaseEnd : S.ReleaseEnd;
      Tune[K]->FIn = Glide + A + FCardTune;
    }
    if (Released) V->FReleaseCount += FBlockSize;
    for (Integer K = 0; K < N; ++K) Tune[K]->Process();
    V->FCurrentPitch = Note;  // the next note glides from this one

    // Envelope levels relative to their sustain: 0 at sustain.
    const Single E1 = V->FEnv1.FOut - V->FEnv1.FSustain * V->FEnv1.FGate;
    const Single E2 = V->FEnv2.FOut - V->FEnv2.FSustain * V->FEnv2.FGate;
    for (Integer K = 0; K < N; ++K) {
      const TOscSettings& S = FOsc[K];
      const Single M = Tune[K]->FOut + FPitchBend + E1 * S.PitchEnvDepth[0] + E2 * S.PitchEnvDepth[1];
      const Single P = L[0] * S.PitchLfoDepth[0] + L[1] * S.PitchLfoDepth[1] + L[2] * S.PitchLfoDepth[2];
      if (FModMethod == 1) {
        Osc[K]->SetPitch(M + P);
      } else {
        Osc[K]->SetPitch(M);
        Osc[K]->SetFrequency(Osc[K]->GetFrequency() + P * 164.0f);
      }
    }
    // The envelopes lower the cutoff by how far they are below their gate.
    for (Integer Sec = 0; Sec < 2; ++Sec)
      if (FFilterOn[Sec])
        SetSectionCutoff(*V, Sec,
                         ModulatedCutoff(FCutoff[Sec],
                                         FCutoffEnvDepth[Sec][0] * (V->FEnv1.FGate - V->FEnv1.FOut),
                                         FCutoffEnvDepth[Sec][1] * (V->FEnv2.FGate - V->FEnv2.FOut), L,
                                         FCutoffLfoDepth[Sec]));

    // Sample rate: envelopes, oscillators, shapers, filters.
    Single EnvDepth1[N], EnvDepth2[N], PanL[N], PanR[N];
    for (Integer K = 0; K < N; ++K) {
      EnvDepth1[K] = FOsc[K].EnvDepth[0];
      EnvDepth2[K] = FOsc[K].EnvDepth[1];
      PanL[K] = FOsc[K].PanLeft;
      PanR[K] = FOsc[K].PanRight;
    }
    const TVoiceChain Chain{FShapeOn && FShapeRoute == 0, FFilterOn[0] != 0, FShapeOn && FShapeRoute == 1,
                            FFilterOn[1] != 0};
    Single* Mix = FMixBlock.data();
    Hooks.BeginVoice(*V, L, Osc);
    // The oscillators depend on nothing of the frame, so plain ones render
    // a run of frames first, each in one call.
    constexpr Integer kRun = kTemplateRun;
    constexpr bool kOscRuns = !THooks::kOwnFrame && THooks::kPlainOscillators;
    Single OscRun[kOscRuns ? N : 1][kOscRuns ? kRun : 1];
    for (Integer First = 0; First < Frames; First += kRun) {
      const Integer Last = std::min<Integer>(Frames, First + kRun);
      Hooks.BeginRun(*V, Last - First);
      if constexpr (kOscRuns)
        for (Integer K = 0; K < N; ++K) Osc[K]->RenderSamples(OscRun[K], Last - First);
      for (Integer F = First; F < Last; ++F) {
        V->FEnv1.Process();
        V->FEnv2.Process();
        Single Y1, Y2;
        Hooks.Levels(*V, Y1, Y2);
        Single Left = 0, Right = 0;
        if constexpr (THooks::kOwnFrame) {
          Hooks.Frame(*V, Chain, Y1, Y2, Left, Right);
        } else {
          for (Integer K = 0; K < N; ++K) {
            Single Sample;
            if constexpr (kOscRuns)
              Sample = OscRun[K][F - First];
            else
              Sample = Hooks.Oscillator(*V, K, *Osc[K]);
            const Single S = (EnvDepth1[K] * Y1 + EnvDepth2[K] * Y2) * Sample;
            Left += S * PanL[K];
            Right += S * PanR[K];
          }
          Chain.Run(*V, Left, Right, [&Hooks](Single& A, Single& B) { Hooks.BetweenFilters(A, B); });
        }
        const Single Gain = Hooks.Gain(*V, Y1, Y2);
        Mix[2 * F] += Left * Gain;
        Mix[2 * F + 1] += Right * Gain;
      }
    }
    V->FAge += FBlockSize;
    V->FollowAge();
    if (V->FEnv1.Finished() && V->FEnv2.Finished()) V->FState = kVoiceIdle;
  }
  FSignal = FOutputPresent;
  if (FOutputPresent && !FOutputs.empty() && FOutputs[0].OutputSum) {
    std::vector<Single>& Out = FOutputs[0].OutputSum->FBlock;
    std::copy_n(FMixBlock.begin(), std::min(Out.size(), FMixBlock.size()), Out.begin());
  }
}


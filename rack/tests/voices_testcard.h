// A small instrument card for the voice tests: one-oscillator voices with
// an amplitude envelope and a linear glide, rendered as a synthesizer card
// of the rack would render them.
#pragma once

#include <algorithm>
#include <vector>

#include "rack/channelsums.h"
#include "rack/tests/testcards.h"
#include "rack/voices/synthbase.h"

class TTestSynthCard : public TTonecellSynth {
 public:
  explicit TTestSynthCard(Integer Voices, Integer GlideMs = 0) : FGlideMs(GlideMs) {
    SetSampleRate(44100, 1);
    Prepare(*this);
    SetPolyphony(Voices);
    ApplyPolyphony();
  }

  Integer FGlideMs = 0;
  bool FEnvelopeOnly = false;  // render the amplitude envelope, no oscillator
  bool FFullChain = false;     // also run LFO 1, shaper L and filter 1L
  Single FAttackMs = 0, FDecayMs = 0, FSustain = 1, FReleaseMs = 10;
  // The last block of every voice, mono.
  std::vector<std::vector<Single>> FVoiceOut;

  TDSPXVoice* CreateVoice(Integer) override { return new TDSPSynthVoice1; }

  void ReapplyParameters() override {
    TTonecellSynth::ReapplyParameters();
    for (TDSPXVoice* X : FVoices)
      if (auto* V = dynamic_cast<TDSPSynthVoice1*>(X))
        for (TDSPADSR* E : {&V->FEnv1, &V->FEnv2}) {
          E->SetAttack(FAttackMs);
          E->SetDecay(FDecayMs);
          E->SetSustain(FSustain);
          E->SetRelease(FReleaseMs);
        }
  }

  TDSPSynthVoice1* V(Integer I) const { return dynamic_cast<TDSPSynthVoice1*>(Voice(I)); }

  const std::vector<Single>& Out() const { return FOutputs[0].OutputSum->FBlock; }

  void RenderBlock() override {
    std::vector<Single>& B = FOutputs[0].OutputSum->FBlock;
    std::fill(B.begin(), B.end(), 0.0f);
    FVoiceOut.resize(FVoices.size());
    const Integer GlideSamples = FGlideMs * FSamplesPerMs;
    for (size_t v = 0; v < FVoices.size(); ++v) {
      std::vector<Single>& VO = FVoiceOut[v];
      VO.assign(FBlockSize, 0.0f);
      auto* X = dynamic_cast<TDSPSynthVoice1*>(FVoices[v]);
      if (!X || X->FState == kVoiceIdle) continue;
      ++X->FAge;
      X->FollowAge();
      // Glide in pitch, linear over the glide time from the note start.
      const Integer Done = (X->FAge - 1) * FBlockSize;
      if (GlideSamples > 0 && Done < GlideSamples)
        X->FCurrentPitch =
            X->FGlideFrom + (X->FNote - X->FGlideFrom) * Done / static_cast<Single>(GlideSamples);
      else
        X->FCurrentPitch = static_cast<Single>(X->FNote);
      X->FTune1.FIn = X->FCurrentPitch;
      X->FTune1.Process();
      X->FOsc1.SetPitch(X->FTune1.FOut);
      if (FFullChain)
        for (Integer t = 0; t < X->FLfo1.FBlockSize; ++t) X->FLfo1.Process();
      for (Integer i = 0; i < FBlockSize; ++i) {
        X->FEnv1.Process();
        Single S = X->FEnv1.FOut;
        if (!FEnvelopeOnly) {
          X->FOsc1.Process();
          S *= X->FOsc1.FOut;
        }
        if (FFullChain) {
          X->FShaperL.FIn = S;
          X->FShaperL.Process();
          X->FFilter1L.FIn = X->FShaperL.FOut;
          X->FFilter1L.Process();
          S = X->FFilter1L.FOut;
        }
        VO[i] = S;
        B[2 * i] += S;
        B[2 * i + 1] += S;
      }
      if (X->SoundEnded()) X->FState = kVoiceIdle;
    }
    DetectSignal(B.data());
  }
};

inline void Play(TToneCell& C, Integer Note, Integer Velocity = 127, Integer Channel = 1) {
  C.HandleEvent(MakeNoteEvent(kCardEventNoteOn, static_cast<SmallInt>(Note), Velocity, Channel));
}
inline void Stop(TToneCell& C, Integer Note) {
  C.HandleEvent(MakeNoteEvent(kCardEventNoteOff, static_cast<SmallInt>(Note), 0, 1));
}

// Renders Blocks blocks and appends the left channel to Left.
inline void RenderInto(TToneCell& C, Integer Blocks, std::vector<Single>& Left) {
  for (Integer b = 0; b < Blocks; ++b) {
    const bool Sound = C.ProcessBlock();
    const std::vector<Single>& B = C.FOutputs[0].OutputSum->FBlock;
    for (size_t i = 0; i + 1 < B.size(); i += 2) Left.push_back(Sound ? B[i] : 0.0f);
  }
}

// Renders Blocks blocks and appends voice V's own output to Out.
inline void RenderVoice(TTestSynthCard& C, Integer Blocks, Integer V, std::vector<Single>& Out) {
  for (Integer b = 0; b < Blocks; ++b) {
    C.ProcessBlock();
    Out.insert(Out.end(), C.FVoiceOut[V].begin(), C.FVoiceOut[V].end());
  }
}

// Frequency of a signal from its upward zero crossings (interpolated
// between samples), over samples [From, To).
inline double MeasureHz(const std::vector<Single>& S, size_t From, size_t To, double Rate = 44100) {
  double First = -1, Last = -1;
  int Crossings = 0;
  for (size_t i = std::max<size_t>(From, 1); i < To && i < S.size(); ++i)
    if (S[i - 1] < 0 && S[i] >= 0) {
      const double T = (i - 1) + S[i - 1] / (S[i - 1] - S[i]);
      if (First < 0) First = T;
      Last = T;
      ++Crossings;
    }
  if (Crossings < 2) return 0;
  return (Crossings - 1) * Rate / (Last - First);
}

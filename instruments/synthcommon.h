// What the subtractive synthesizer cards of this folder share: the card
// lock held for a scope, the key of the current bar, and the per-voice
// blocks that their voices run in the same way (cutoff modulation, the
// shaper and filter chain, and the parameter setters of filters and LFOs).
#pragma once

#include <cstdint>

#include "foundation/base/qnmath.h"
#include "rack/voices/synthvoices.h"
#include "rack/tonecell.h"

// Holds a card's lock for a scope; released on every path out.
class TCardLockGuard {
 public:
  explicit TCardLockGuard(TToneCell& Card) : FCard(Card) { FCard.Lock(); }
  ~TCardLockGuard() { FCard.Unlock(); }
  TCardLockGuard(const TCardLockGuard&) = delete;
  TCardLockGuard& operator=(const TCardLockGuard&) = delete;

 private:
  TToneCell& FCard;
};

// The key signature of the current bar (sharps positive, flats negative):
// the song-position record keeps it as a signed byte right after the
// milliseconds-per-tick value.
inline Integer SongKeyOf(const TToneCell& Card) { return static_cast<int8_t>(Card.FSongInfo[1] & 0xFF); }

// A filter section's cutoff for this block: the set value lowered by the
// envelopes (Drop1, Drop2: how far each envelope is below its full level,
// times its depth, halve it at most once each) and moved by the LFOs.
inline Single ModulatedCutoff(Single Cutoff, Single Drop1, Single Drop2, const Single (&Lfo)[3],
                              const Single (&LfoDepth)[3]) {
  return Cutoff - 0.5f * Cutoff * (Drop1 + Drop2) + Lfo[0] * LfoDepth[0] + Lfo[1] * LfoDepth[1] +
         Lfo[2] * LfoDepth[2];
}

// Sets the cutoff of filter section Section (0 or 1) of a voice, both channels.
inline void SetSectionCutoff(TDSPSynthVoice& V, Integer Section, Single Hz) {
  for (Integer F = 2 * Section + 1; F <= 2 * Section + 2; ++F)
    if (TDSPFilter* Inner = V.Filter(F) ? V.Filter(F)->Filter() : nullptr) Inner->SetCutoff(Hz);
}

// The filter function of section Section, both channels.
inline void SetSectionKind(TDSPSynthVoice& V, Integer Section, Single Kind) {
  V.SetFilterKind(2 * Section + 1, Kind);
  V.SetFilterKind(2 * Section + 2, Kind);
}

// The shaper's amount and its function, both channels.
inline void SetShapeAmount(TDSPSynthVoice& V, Single Amount) {
  V.FShaperL.SetShapeAmount(Amount);
  V.FShaperR.SetShapeAmount(Amount);
}
inline void SetShapeKind(TDSPSynthVoice& V, Single Kind) {
  V.SetShaperKind(1, Kind);
  V.SetShaperKind(2, Kind);
}

// Resonance (Bandwidth false) or bandwidth of filter section Section.
inline void SetSectionQ(TDSPSynthVoice& V, Integer Section, bool Bandwidth, Single Value) {
  for (Integer F = 2 * Section + 1; F <= 2 * Section + 2; ++F) {
    TDSPFilter* Inner = V.Filter(F) ? V.Filter(F)->Filter() : nullptr;
    if (!Inner) continue;
    if (Bandwidth)
      Inner->SetBandwidth(Value);
    else
      Inner->SetResonance(Value);
  }
}

// One LFO entry (0 frequency, 1 waveform, 2 amplitude, 3 phase reset) of
// LFO Lfo (0..2) of a voice.
inline void SetVoiceLfo(TDSPSynthVoice& V, Integer Lfo, Integer Entry, Integer Value) {
  const Single X = static_cast<Single>(Value);
  switch (Entry) {
    // The LFOs step once per block at a tenth of their control rate.
    case 0: V.Lfo(Lfo + 1)->SetFrequency(NoteToFrequency(X) * 10.0f); break;
    case 1: V.SetLfoWave(Lfo + 1, X); break;
    case 2: V.Lfo(Lfo + 1)->SetAmplitude(X * 0.01f); break;
    default: {
      Byte* Flags[] = {&V.FLfo1Reset, &V.FLfo2Reset, &V.FLfo3Reset};
      *Flags[Lfo] = Value > 0 ? 1 : 0;
      break;
    }
  }
}

// One envelope row: Entry 0 the attack, 1 the decay, 3 the release (all in
// ms) and 2 the sustain level (of 127).
inline void SetEnvelopeRow(TDSPADSR& E, Integer Entry, Single Value) {
  switch (Entry) {
    case 0: E.SetAttack(Value); break;
    case 1: E.SetDecay(Value); break;
    case 2: E.SetSustain(Value / 127.0f); break;
    default: E.SetRelease(Value); break;
  }
}

// The voice rows that the template synths and the model synths set alike:
// the envelopes and the LFOs (Sub: which one), the shaper's amount and its
// function. EachVoice(Set) runs Set on every voice. False for any other
// role.
template <class TRole, class TEach>
bool SetSharedVoiceRow(TRole Role, Integer Sub, Integer Value, TEach&& EachVoice) {
  const Single V = static_cast<Single>(Value);
  const auto From = [Role](TRole First) { return static_cast<Integer>(Role) - static_cast<Integer>(First); };
  switch (Role) {
    case TRole::EnvAttack:
    case TRole::EnvDecay:
    case TRole::EnvSustain:
    case TRole::EnvRelease: {
      const Integer Entry = From(TRole::EnvAttack);
      EachVoice([&](TDSPSynthVoice& X) { SetEnvelopeRow(Sub == 0 ? X.FEnv1 : X.FEnv2, Entry, V); });
      return true;
    }
    case TRole::ShapeAmt: EachVoice([&](TDSPSynthVoice& X) { SetShapeAmount(X, V * 0.001f); }); return true;
    case TRole::ShapeType: EachVoice([&](TDSPSynthVoice& X) { SetShapeKind(X, V); }); return true;
    case TRole::LfoFreq:
    case TRole::LfoWave:
    case TRole::LfoAmp:
    case TRole::LfoReset: {
      const Integer Entry = From(TRole::LfoFreq);
      EachVoice([&](TDSPSynthVoice& X) { SetVoiceLfo(X, Sub, Entry, Value); });
      return true;
    }
    default: return false;
  }
}

// The voice's stereo chain for one frame: shaper before filter 1 or between
// the filters, and the filter sections that are on.
struct TVoiceChain {
  bool ShapeFirst, Filter1, ShapeBetween, Filter2;

  void Run(TDSPSynthVoice& V, Single& Left, Single& Right) const {
    if (ShapeFirst) Pair(V.FShaperL, V.FShaperR, Left, Right);
    if (Filter1) Pair(V.FFilter1L, V.FFilter1R, Left, Right);
    if (ShapeBetween) Pair(V.FShaperL, V.FShaperR, Left, Right);
    if (Filter2) Pair(V.FFilter2L, V.FFilter2R, Left, Right);
  }
  // The same with Middle(Left, Right) run after filter section 1 and the
  // shaper routed behind it, before filter section 2.
  template <class TMiddle>
  void Run(TDSPSynthVoice& V, Single& Left, Single& Right, TMiddle&& Middle) const {
    if (ShapeFirst) Pair(V.FShaperL, V.FShaperR, Left, Right);
    if (Filter1) Pair(V.FFilter1L, V.FFilter1R, Left, Right);
    if (ShapeBetween) Pair(V.FShaperL, V.FShaperR, Left, Right);
    Middle(Left, Right);
    if (Filter2) Pair(V.FFilter2L, V.FFilter2R, Left, Right);
  }

  // The left half of the chain alone, for cards whose voice is mono.
  void RunLeft(TDSPSynthVoice& V, Single& X) const {
    if (ShapeFirst) One(V.FShaperL, X);
    if (Filter1) One(V.FFilter1L, X);
    if (ShapeBetween) One(V.FShaperL, X);
    if (Filter2) One(V.FFilter2L, X);
  }

 private:
  static void One(TDSPControl& A, Single& X) {
    A.FIn = X;
    A.Process();
    X = A.FOut;
  }
  static void Pair(TDSPControl& A, TDSPControl& B, Single& Left, Single& Right) {
    A.FIn = Left;
    A.Process();
    Left = A.FOut;
    B.FIn = Right;
    B.Process();
    Right = B.FOut;
  }
};

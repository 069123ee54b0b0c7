/*
 * A four-voice frequency modulation card with the functions that create and register it.
 * ParameterChanged writes envelope settings into every voice and keeps waves, depths and routing
 * on the card, where all voices share them. NoteOn claims an idle voice and triggers its two
 * envelopes; RenderBlock then bends the voice's phase with up to three modulators and reads the
 * carrier wave at the result. A voice becomes free when RenderBlock finds its carrier envelope
 * idle, so a note-off only starts the release.
 */
#include "instruments/fm/fmsynth.h"

#include <algorithm>

#include "dsp/fm/fmwave.h"
#include "foundation/base/qnmath.h"
#include "instruments/synthcommon.h"
#include "rack/rack/cardregistry.h"

namespace InstrFMBrindleSuper {

namespace {

// The envelopes count their stages in 16-bit steps: a longer stage is held
// at the longest count that fits.
SmallInt StepsOf(Integer Ms, Integer SamplesPerMs) {
  // At 44 samples per millisecond, 2048 ms would need 90112 steps; it is held at 32766, which is
  // about 745 ms.
  return static_cast<SmallInt>(std::clamp<Integer>(Ms * SamplesPerMs, 0, 32766));
}

// A modulator's term, absent when its depth is not above 0.
inline Single Term(Byte Wave, Single Phase, Single Depth) {
  return Depth > 0 ? FMWaveValue(Wave, Phase) * Depth : 0.0f;
}

}  // namespace

TToneCellInstrument::TToneCellInstrument()
    : TOwnVoicesCard("FMSynth", "Brindle Super FM - Frequency Modulation Synthesis ...", "Brindle and Quennard",
                     "TTCFMSynth1.pch", 1262, 24) {}

// Rows 4 to 8 and 11 to 15 list the same five stages in the same order. ParameterChanged depends
// on this, as it finds the stage by subtraction.
Integer TToneCellInstrument::DefineParameters() {
  TOwnVoicesCard::DefineParameters();
  Define(4, 40, 0, 2048, 3, "Osc Attack", "Attack Length in milliseconds", 0);
  Define(5, 40, 0, 2048, 101, "Osc Decay", "Decay Length in milliseconds", 0);
  Define(6, 34, 0, 127, 76, "Osc Sustain Level", "Sustain Level", 0);
  Define(7, 40, 0, 2048, 101, "Osc Sustain Length", "Sustain Length in milliseconds", 0);
  Define(8, 40, 0, 2048, 100, "Osc Release", "Osc Release Length", 0);
  Define(9, 12, 0, 127, 6, "Osc Wave", "Osc Waveform - The wave of the carrier", 0);
  Define(10, 12, 0, 127, 6, "Modulator Wave", "Modulator Waveform - The wave of the modulator", 0);
  Define(11, 40, 0, 2048, 3, "Mod Attack", "Attack Length of the modulator envelope in milliseconds", 0);
  Define(12, 40, 0, 2048, 101, "Mod Decay", "Decay Length of the modulator envelope in milliseconds", 0);
  Define(13, 34, 0, 127, 76, "Mod Sustain Level", "Sustain Level of the modulator envelope", 0);
  Define(14, 40, 0, 2048, 101, "Mod Sustain Length", "Sustain Length of the modulator envelope in milliseconds", 0);
  Define(15, 40, 0, 2048, 100, "Mod Release", "Mod Release Length in milliseconds", 0);
  Define(16, 34, 0, 127, 64, "Mod1 Depth", "Base value for Mod1", 1);
  Define(17, 34, 0, 127, 64, "Mod2 Depth", "Base value for Mod2", 1);
  Define(18, 34, 0, 127, 64, "Mod3 Depth", "BAse value for Mod3", 1);
  for (Integer K = 0; K < 3; ++K) {
    static const char* const kNames[] = {"Mod1 Env Amt", "Mod2 Env Amt", "Mod3 Env Amt"};
    static const char* const kTexts[] = {
        "Amount base value for Mod1 is scaled by Modulator envelope level .",
        "Amount base value for Mod2 is scaled by Modulator envelope level .",
        "Amount base value for Mod3 is scaled by Modulator envelope level ."};
    // The amount can be negative, in which case a rising modulator envelope lowers the depth.
    Define(19 + K, 34, -127, 127, 0, kNames[K], kTexts[K], 1);
  }
  Define(22, 52, 0, 4, 0, "FM Rout", "States the order in which the modulators are applied", 1);
  Define(23, 26, -100, 100, 0, "Finetune", "Finetune in cents . ( A cent is 1 hundredth of a semi-tone )", 0);
  return 1;
}

void TToneCellInstrument::ParameterChanged(Integer Index) {
  TOwnVoicesCard::ParameterChanged(Index);
  const Integer V = ParameterValue(Index);
  const Single X = static_cast<Single>(V);
  TCardLockGuard Guard(*this);
  // 4..8 the carrier envelope, 11..15 the modulator envelope.
  auto Envelope = [&](TFMVoice& Voice, bool Carrier) -> TEnvelope& {
    return Carrier ? Voice.CarrierEnv : Voice.ModEnv;
  };
  if ((Index >= 4 && Index <= 8) || (Index >= 11 && Index <= 15)) {
    const bool Carrier = Index <= 8;
    // Parameter 13, for example, gives the modulator envelope and stage 2, its sustain level. The
    // value goes to all four voices, so an idle one is already up to date when a note takes it.
    const Integer Stage = Index - (Carrier ? 4 : 11);
    for (TFMVoice& Voice : FFMVoices) {
      TEnvelope& E = Envelope(Voice, Carrier);
      switch (Stage) {
        case 0: E.SetAttackSteps(StepsOf(V, FSamplesPerMs)); break;
        case 1: E.SetDecaySteps(StepsOf(V, FSamplesPerMs)); break;
        case 2: E.SetSustainLevel(X / 127.0f); break;
        case 3: E.SetHoldSteps(StepsOf(V, FSamplesPerMs)); break;
        default: E.SetReleaseSteps(StepsOf(V, FSamplesPerMs)); break;
      }
    }
    return;
  }
  switch (Index) {
    case 9: FCarrierWave = static_cast<SmallInt>(V); break;
    case 10: FModWave = static_cast<SmallInt>(V); break;
    case 16: case 17: case 18: FDepth[Index - 16] = X / 127.0f; break;
    case 19: case 20: case 21: FEnvAmount[Index - 19] = X / 127.0f; break;
    case 22: FRouting = static_cast<SmallInt>(V); break;
    // Turns cents into semitones, the unit of the note number it is added to: 50 becomes 0.5.
    case 23: FFinetune = X * 0.01f; break;  // for notes started afterwards
    default: break;
  }
}

void TToneCellInstrument::NoteOn(const TToneCellEvent& Event) {
  TCardLockGuard Guard(*this);
  for (TFMVoice& V : FFMVoices) {
    if (V.State != 2) continue;
    V.State = 0;
    V.Note = Event.Number;
    V.VelocityGain = static_cast<Single>(EventVelocity(Event)) / 127.0f;
    V.Frequency = NoteToFrequency(static_cast<Single>(V.Note) + FFinetune);
    // Cycles per sample: 440 Hz at 44100 is about 0.00998. A rate that is not set yet gives 0 and
    // not a division by 0.
    V.Increment = FSampleRate > 0 ? V.Frequency / static_cast<Single>(FSampleRate) : 0.0f;
    V.ModEnv.Trigger();
    V.CarrierEnv.Trigger();
    ++FNotesStarted;
    return;  // the phase runs on from where it was
  }
  // Four notes sound already: this one is dropped.
}

void TToneCellInstrument::NoteOff(const TToneCellEvent& Event) {
  TCardLockGuard Guard(*this);
  // Only a held voice matches, and it is marked released at once. If the same note was started
  // twice, the second note-off therefore finds the second voice.
  for (TFMVoice& V : FFMVoices)
    if (V.State == 0 && V.Note == Event.Number) {
      V.State = 1;
      V.ModEnv.Release();
      V.CarrierEnv.Release();
      return;
    }
}

void TToneCellInstrument::StopAllVoices() {
  TCardLockGuard Guard(*this);
  // A stopped voice is silent and its next note starts as on a new card:
  // from phase 0, its envelopes idle (an envelope left running would make
  // the next note fade in from its level).
  for (TFMVoice& V : FFMVoices) {
    V.State = 2;
    V.Phase = 0;
    for (TEnvelope* E : {&V.ModEnv, &V.CarrierEnv}) {
      E->FState = TEnvelope::esIdle;
      E->FCounter = 0;
      E->FLevel = E->FStep = 0;
    }
  }
}

void TToneCellInstrument::RenderBlock() {
  const Integer Frames = BeginMix();
  bool Present = false;
  Single* Mix = FMix.data();
  // The two waves are read once, so they stay the same for every voice of the block.
  const Byte W = static_cast<Byte>(FModWave), Carrier = static_cast<Byte>(FCarrierWave);
  for (TFMVoice& V : FFMVoices) {
    if (V.State == 2) continue;
    Present = true;
    for (Integer I = 0; I < Frames; ++I) {
      // The modulator envelope moves on once per frame, whichever routing is chosen.
      const Single E = V.ModEnv.NextLevel();
      // The depth is the fixed part plus the envelope's share. With parameter 16 at 64 and
      // parameter 19 at -127, D1 is 0.504 - E, so the first modulator drops out once E reaches
      // 0.504.
      const Single D1 = E * FEnvAmount[0] + FDepth[0];
      const Single D2 = E * FEnvAmount[1] + FDepth[1];
      const Single D3 = E * FEnvAmount[2] + FDepth[2];
      // The modulators and the carrier all start from this one phase, so they share the note's
      // frequency.
      const Single Phi = V.Phase;
      Single C;
      switch (FRouting) {
        case 0: {  // O(M(M(M)))
          // A chain: the third modulator shifts the phase of the second, the second that of the
          // first, and the first that of the carrier. A stage without depth hands on the plain
          // phase, which cuts off the stages before it.
          const Single T1 = D3 > 0 ? FMWaveValue(W, Phi) * D3 + Phi : Phi;
          const Single T2 = D2 > 0 ? FMWaveValue(W, T1) * D2 + Phi : Phi;
          C = D1 > 0 ? FMWaveValue(W, T2) * D1 + Phi : Phi;
          break;
        }
        case 1: {  // O(M(M+M))
          // The second and third modulators are added together and shift only the first, so
          // without D1 neither of them is heard.
          const Single T = Phi + Term(W, Phi, D3) + Term(W, Phi, D2);
          C = D1 > 0 ? FMWaveValue(W, T) * D1 + Phi : Phi;
          break;
        }
        case 2:  // O(M+M+M)
          // All three act side by side on the carrier, and each can be absent without affecting
          // the others.
          C = Phi + Term(W, Phi, D3) + Term(W, Phi, D2) + Term(W, Phi, D1);
          break;
        case 3: {  // O(M+M(M))
          // The third modulator is heard only through the second, while the first reaches the
          // carrier directly.
          const Single T = D3 > 0 ? FMWaveValue(W, Phi) * D3 + Phi : Phi;
          C = Phi + Term(W, T, D2) + Term(W, Phi, D1);
          break;
        }
        default: C = Phi; break;  // None
      }
      Single S = 0;
      // The carrier envelope alone decides when a voice ends, with or without a note-off. The
      // voice stays silent for the rest of the block and is skipped from the next one on.
      if (V.CarrierEnv.FState == TEnvelope::esIdle)
        V.State = 2;
      else
        S = FMWaveValue(Carrier, C) * V.CarrierEnv.NextLevel() * V.VelocityGain;
      Mix[2 * I] += S;
      Mix[2 * I + 1] += S;
      // Only the stored phase is wrapped. The modulated phase C may leave the cycle: 0.9 with a
      // term of 0.5 is read at 1.4. The loop, unlike a single subtraction, also copes with an
      // increment above 1.
      V.Phase += V.Increment;
      while (V.Phase >= 1.0f) V.Phase -= 1.0f;
    }
  }
  if (Present) PublishMix();
}

}  // namespace InstrFMBrindleSuper

TToneCellHandle NewCardForFMSynth() { return (new InstrFMBrindleSuper::TToneCellInstrument)->GetHandle(); }

bool RegisterFMSynthCard() { return RegisterToneCellFactory("NewCardForFMSynth", &NewCardForFMSynth); }

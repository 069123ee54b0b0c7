// The drum cards: "Hi-Hat" (band-passed noise under a linear contour) and
// "RTDrum" (a sine that slides in frequency, with a thump mixed in).
#pragma once

#include <array>

#include "dsp/filters/butterworth.h"
#include "dsp/oscillators/dsprandom.h"
#include "instruments/ownvoices.h"

namespace Instr1OscHiHat1 {

// One voice, described by FState, FCounter and FLevel: the note methods set the state, RenderBlock
// advances it, and the initial kIdle keeps a new card silent until its first note.
class TToneCellInstrument : public TOwnVoicesCard {
 public:
  enum : Byte { kPlaying = 0, kReleasing = 1, kIdle = 2 };
  TToneCellInstrument();

  Byte FFinished = 1;
  // All in samples. FAttackDecay is the sum of the two before it, so RenderBlock can compare the
  // counter directly with the end of the decay.
  Integer FReleaseLength = 0, FAttackLength = 0, FDecayLength = 0, FAttackDecay = 0;
  Single FAmplify = 1.0f;
  Single FPan = 0.5f;
  // A percentage from 0 to 100, left by the last playing frame as the starting point of a release.
  Single FLevel = 0;
  Byte FState = kIdle;
  // Frames since the note, or its release, began.
  Integer FCounter = 0;
  Single FVelocityGain = 0;
  Integer FNote = 0;
  TButterworthFilter2BP FPreFilter, FPostFilter;

  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void NoteOn(const TToneCellEvent& Event) override;
  void NoteOff(const TToneCellEvent& Event) override;
  void StopAllVoices() override;
  void RenderBlock() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

 private:
  TDSPRandom FRandom;
};

}  // namespace Instr1OscHiHat1

namespace INSTRRTDRUMDrumClass {

// A phase accumulator in radians.
struct TCoscillator {
  Integer Rate = 44100;
  Single RadiansPerHz = 6.28318530717959f / 44100.0f;
  Single Phase = 0;
  Single Increment = 0.015f;

  void SetRate(Integer R);
  // Uses the factor left by SetRate, so the rate comes first.
  void SetFrequency(Single Hz) { Increment = Hz * RadiansPerHz; }
  void SetIncrement(Single X) { Increment = X; }
  void AddIncrement(Single X) { Increment += X; }
  void SetPhase(Single X);
  Single Next();
};

// What the card works out from its parameters and every new drum copies.
struct TDrumSettings {
  Single StartIncrement = 0;
  // Change of the tone's increment per sample, in radians; negative when the end frequency is the
  // lower one.
  Single SweepStep = 0;
  SmallInt SweepMode = 1;
  Single SweepLength = 1.0f;
  Single StartAmplitude = 0;
  Single AttackEnd = 0;
  Single DecayEnd = 0;
  Single AttackSlope = 0;
  Single DecaySlope = 0;
  Single ReleaseSlope = 0;
  // Not 0, because ComputeAmplitude divides by it and may run before parameter 9 is applied.
  // ThumpLength starts at 1 for the same reason.
  Single Length = 2.0f;
  Single ThumpLength = 1.0f;
  Single ThumpLevel = 0;
  Single ThumpDecrement = 0;
  Single ThumpFrequency = 0;
  // The volume, except while NoteOn lends the field to a single note's gain.
  Single Gain = 0;
  Single DrumPercent = 100;
  Integer ThumpRate = 44100;
};

// One drum sound: Start loads it, NextSample runs it, and State goes from kPlaying through kFading
// to kIdle, when it can be started again.
class TDrum {
 public:
  enum : Integer { kIdle = 0, kPlaying = 3, kFading = 5 };
  TCoscillator Tone, Thump;
  Single SweepBase = 0;
  SmallInt SweepMode = 0;
  Single SweepParameter = 0;
  Integer Counter = 0;
  Single ReleaseStart = 0;
  Single InvSweepLength = 1;
  Single SweepLength = 1;
  Single ThumpLength = 1;
  Single Amplitude = 0;
  Single NextBreak = 0;
  // Holds the point where the decay ends.
  Single DecayStart = 0;
  Single Slope = 0, DecaySlope = 0, ReleaseSlope = 0;
  Single ThumpLevel = 0, ThumpDecrement = 0;
  Single FadeStep = 0;
  Single Gain = 0;
  Integer State = kIdle;

  void Start(Integer Note, const TDrumSettings& S);
  void StartFade();
  Single NextSample();
};

}  // namespace INSTRRTDRUMDrumClass

namespace InstrDrumRTDrum1 {

class TToneCellInstrument : public TOwnVoicesCard {
 public:
  // Sounding says whether a note-off may match the record; Drum.State says whether a new note may
  // take it.
  struct TDrumVoice {
    Byte Sounding = 0;
    Single VelocityGain = 0;
    Integer Note = 0;
    INSTRRTDRUMDrumClass::TDrum Drum;
  };
  TToneCellInstrument();

  INSTRRTDRUMDrumClass::TDrumSettings FSettings;
  std::array<TDrumVoice, 4> FDrums;

  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void NoteOn(const TToneCellEvent& Event) override;
  void NoteOff(const TToneCellEvent& Event) override;
  void StopAllVoices() override;
  void RenderBlock() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

 private:
  // The amplitude contour of the chosen model; the guards say which
  // parameter asked, as each guards its own divisions.
  enum class TGuard { None, DecayUpTo, Sustain, Mix };
  void ComputeAmplitude(TGuard Guard);
  // Does nothing without a sample rate above 0, so the earlier sweep values stay.
  void ComputeSweep();
  Integer P(Integer Index) const { return ParameterValue(Index); }
};

}  // namespace InstrDrumRTDrum1

TToneCellHandle NewCardForHiHat();
TToneCellHandle NewCardForRTDrum();

bool RegisterDrumCards();

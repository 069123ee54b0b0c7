// Reverbs, chorus and pitch shifter built on the delay lines of stkbase.h.
#pragma once

#include "dsp/oscillators/tableoscillators.h"
#include "dsp/stk/stkbase.h"

class TDSPSTK_Reverb : public TDSPSTK_Stk {
 public:
  Single FLastOutputLeft = 0;
  Single FLastOutputRight = 0;
  Single FEffectMix = 0;

  void SetEffectMix(Single X) { FEffectMix = X; }
  // Trial division by every i from 3 while i < sqrt(n) + 1; 2 is prime,
  // other even numbers are not.
  static bool IsPrime(Integer N);

 protected:
  // Length x Rate / Base, made odd and raised by 2 to the next prime.
  Integer PrimeLength(Integer Length, Double Ratio);
};

// Two all-passes in series into two combs (Perry Cook's reverb).
class TDSPSTK_PRCRev : public TDSPSTK_Reverb {
 public:
  TDSPSTK_PRCRev();

  Single FT60 = 0.05f;
  TDSPSTK_DElay FAllPassDelays[2];
  TDSPSTK_DElay FCombDelays[2];
  Single FAllPassCoefficient = 0.7f;
  Single FCombCoefficients[2] = {0, 0};
  Integer FLengths[4] = {0, 0, 0, 0};

  // Sizes the lines for the sample rate, sets the comb coefficients for a
  // decay of T60 seconds, and clears everything (the effect mix returns to
  // 0.5).
  void SetT60(Single Seconds);
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void Process() override;
};

// Six combs into a chain of all-passes with a low-pass (after CCRMA's NRev).
class TDSPSTK_NRev : public TDSPSTK_Reverb {
 public:
  TDSPSTK_NRev();

  Single FT60 = 0.05f;
  TDSPSTK_DElay FAllPassDelays[8];
  TDSPSTK_DElay FCombDelays[6];
  Single FAllPassCoefficient = 0.7f;
  Single FCombCoefficients[6] = {0, 0, 0, 0, 0, 0};
  Single FLowPassState = 0;
  Integer FLengths[15] = {};

  void SetT60(Single Seconds);
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void Process() override;
};

class TDSPSTK_Chorus : public TDSPSTK_Stk {
 public:
  TDSPSTK_Chorus();

  Single FBaseLength = 45;       // samples
  TDSPSTK_DelayL FDelays[2];
  TSineOsc2 FMods[2];
  Single FWorkBaseLength = 45;
  Single FModDepth = 0.05f;
  Single FLastOutputLeft = 0;
  Single FLastOutputRight = 0;
  Single FEffectMix = 0.5f;

  void SetEffectMix(Single X);
  void SetModDepth(Single X) { FModDepth = X; }
  void SetModFrequency(Single Hz);

  void InitState() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void Process() override;
};

// Two crossfaded delay lines swept in opposite phase.
class TDSPSTK_PitShift : public TDSPSTK_Stk {
 public:
  TDSPSTK_PitShift();

  TDSPSTK_DelayL FDelayLines[2];
  Single FDelay1 = 12;
  Single FDelay2 = 512;
  Single FEnvelope1 = 0;
  Single FEnvelope2 = 0;
  Single FEffectMix = 0.5f;
  Single FRate = 1;

  void SetEffectMix(Single X);
  // A ratio of exactly 1 holds the lines still.
  void SetShift(Single Ratio);
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void Process() override;
};

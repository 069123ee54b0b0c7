// The envelopes of the physical models, after the Synthesis ToolKit's
// Envelope (a linear ramp to a target) and ADSR (attack, decay, sustain and
// release stages with rates per sample). Process moves one sample and leaves
// the value in Out; the input is not used.
#pragma once

#include "dsp/stk/stkbase.h"

class TDSPSTK_Envelope : public TDSPSTK_Stk {
 public:
  Single FValue = 0;
  Single FTarget = 0;
  Single FRate = 0.001f;  // per sample
  SmallInt FState = 0;    // 0 at the target, 1 moving

  virtual void KeyOn();
  virtual void KeyOff();
  virtual void SetRate(Single Rate);
  // The rate that covers the whole range 0..1 in Seconds.
  virtual void SetTime(Single Seconds);
  virtual void SetTarget(Single Target);
  virtual void SetValue(Single Value);
  virtual SmallInt GetState() const { return FState; }
  // Inline: the models tick their envelopes every sample.
  void Process() override {
    if (FState > 0) {
      if (FTarget > FValue) {
        FValue += FRate;
        if (FValue >= FTarget) {
          FValue = FTarget;
          FState = 0;
        }
      } else {
        FValue -= FRate;
        if (FValue <= FTarget) {
          FValue = FTarget;
          FState = 0;
        }
      }
    }
    FOut = FValue;
  }

 protected:
  // 1 / (|Seconds| x sample rate); a time of zero jumps in one sample.
  Single RateForTime(Single Seconds) const;
};

// States of the ADSR.
enum : SmallInt {
  kAdsrAttack = 1,
  kAdsrDecay = 2,
  kAdsrSustain = 3,
  kAdsrRelease = 4,
  kAdsrDone = 5,
};

class TDSPSTK_ADSR : public TDSPSTK_Envelope {
 public:
  TDSPSTK_ADSR() { FState = kAdsrAttack; }

  Single FAttackRate = 0.001f;
  Single FDecayRate = 0.001f;
  Single FSustainLevel = 0.5f;
  Single FReleaseRate = 0.01f;

  void KeyOn() override;
  void KeyOff() override;
  // Retargets smoothly: upwards at the attack rate, downwards at the decay
  // rate; the target becomes the sustain level.
  void SetTarget(Single Target) override;
  void SetValue(Single Value) override;
  SmallInt GetState() const override { return FState; }
  void Process() override { Tick(); }

  void SetAttackRate(Single Rate);
  void SetSustainLevel(Single Level);
  void SetReleaseRate(Single Rate);
  void SetAttackTime(Single Seconds);
  void SetDecayTime(Single Seconds);
  void SetReleaseTime(Single Seconds);
  void SetAllTimes(Single Attack, Single Decay, Single Sustain, Single Release);

  // Neither attacking, decaying nor releasing: every Tick gives FValue, so a
  // block loop may take the level once.
  bool Holding() const { return FState != kAdsrAttack && FState != kAdsrDecay && FState != kAdsrRelease; }

  // Process without the virtual call, for models that own the envelope.
  void Tick() {
    switch (FState) {
      case kAdsrAttack:
        FValue += FRate;
        if (FValue >= FTarget) {
          FValue = FTarget;
          FRate = FDecayRate;
          FTarget = FSustainLevel;
          FState = kAdsrDecay;
        }
        break;
      case kAdsrDecay:
        FValue -= FDecayRate;
        if (FValue <= FSustainLevel) {
          FValue = FSustainLevel;
          FRate = 0;
          FState = kAdsrSustain;
        }
        break;
      case kAdsrRelease:
        FValue -= FReleaseRate;
        if (FValue <= 0) {
          FValue = 0;
          FState = kAdsrDone;
        }
        break;
      default: break;
    }
    FOut = FValue;
  }
};

// Gated envelope generators with times in milliseconds. All stages are
// linear in time and use precomputed reciprocal rates; a curved output (a
// logarithmic bend of the linear level) is offered beside the linear one.
//
// A gate-on through SetGateRetrigger starts the held stages after a
// two-millisecond ramp from the current level (down to 0 for envelopes that
// begin with an attack, up to 1 for those that begin with a decay), which
// avoids clicks on retrigger.
#pragma once

#include "dsp/base/dspcontrol.h"

class TDSPEnvelope : public TDSPControl {
 public:
  TDSPEnvelope();

  Single FAttackRate = 0;
  Single FDecayRate = 0;
  Single FReleaseRate = 0;
  Single FAttackMs = 0;
  Single FDecayMs = 0;
  Single FSustain = 0;
  Single FReleaseMs = 0;
  Single FBreakStart = 0;
  Single FGate = 0;
  Byte FRamping = 0;
  Integer FRampCount = 0;
  Integer FRampLength = 0;
  Single FRampStart = 0;
  Byte FRising = 0;        // armed by a voice's legato take-over
  Integer FRiseCount = 0;
  Integer FRiseLength = 0;
  Single FAttackSamples = 0;
  Single FReleaseSamples = 0;
  Single FDecaySamples = 0;
  Single FLevel = 0;       // the linear envelope value, 0..1
  Single FLastLevel = 0;   // level of the held stages; the release starts here
  Integer FRetrigger = 0;
  Integer FCounter = 0;    // samples in the current stage group
  Byte FFinished = 0;
  Single FVelocity = 0;
  Single FRiseTarget = 0;

  virtual void GateChanged();
  virtual void SetAttack(Single Ms);
  virtual void SetDecay(Single Ms);
  virtual void SetSustain(Single Level);
  virtual void SetRelease(Single Ms);
  // Changes the gate without restarting stages.
  virtual void SetGate(Single Value);
  virtual void SetAttackVar(Single& Ms) { SetAttack(Ms); }
  virtual void SetDecayVar(Single& Ms) { SetDecay(Ms); }
  virtual void SetSustainVar(Single& Level) { SetSustain(Level); }
  virtual void SetReleaseVar(Single& Ms) { SetRelease(Ms); }
  virtual void SetGateVar(Single& Value) { SetGate(Value); }
  virtual void ProcessCurvedBlock();
  virtual void ProcessCurvedSample();
  // Routines that first read gate and stage parameters from the inputs.
  virtual void ProcessInputBlock2();
  virtual void ProcessInputSample2();
  virtual void ProcessCurvedInputBlock();
  virtual void ProcessCurvedInputSample();
  virtual void ProcessCurved();

  // Acts only when the value's side of zero differs from the gate's.
  void SetGateRetrigger(Single Value);
  // A change to 0 restarts the held stages (with a ramp while the gate is on).
  void SetRetrigger(Integer Value);
  bool Finished() const { return FFinished != 0; }
  // True when Process would give the same level and output sample after
  // sample from here on until a setter or the gate changes something: the
  // sustain plateau, an ended release, or a held level without release.
  // Renderers then call Process once for a whole block.
  bool Steady() const {
    if (FGate <= 0) return !HasRelease() || FCounter >= FReleaseSamples;
    return !FRamping && !FRising && HeldSteady();
  }

  void Process() override;
  void ProcessBuffer() override;
  void ProcessInputBlock() override;
  void ProcessInputSample() override;
  void UpdateCoefficients() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

 protected:
  // The stages while the gate is on and no ramp or rise runs.
  virtual void HeldStage() = 0;
  // The held stages have reached a level they keep (no counting).
  virtual bool HeldSteady() const { return false; }
  // Envelopes without a release hold their level at gate-off.
  virtual bool HasRelease() const { return true; }
  // Decay envelopes ramp up to 1 on retrigger, attack envelopes down to 0.
  virtual bool RampsUp() const { return false; }
  // Applies sample Index of the stage inputs through the setters.
  virtual void ApplyStageInputs(Integer Index) = 0;
  void ApplyInputs(Integer Index);
  void StartRamp();
  static Single RateOf(Single Samples) { return Samples > 0 ? 1.0f / Samples : 0.0f; }
};

// Adds a second decay and the break level that floors the first one.
class TDSPEnvelopeEx : public TDSPEnvelope {
 public:
  Single FDecay2Ms = 0;
  Single FDecay2Samples = 0;
  Single FDecay2Rate = 0;
  Single FBreakLevel = 0;

  virtual void SetDecay2(Single Ms);
  virtual void SetDecay2Var(Single& Ms) { SetDecay2(Ms); }
  virtual void SetCurveVar(Single& Level) { SetCurve(Level); }
  void SetCurve(Single Level);
  void UpdateCoefficients() override;
};

class TDSPADSR : public TDSPEnvelope {
 protected:
  void HeldStage() override;
  bool HeldSteady() const override { return !(FCounter < FAttackSamples + FDecaySamples); }
  void ApplyStageInputs(Integer Index) override;
};

class TDSPADREnvelope : public TDSPEnvelope {
 protected:
  void HeldStage() override;
  void ApplyStageInputs(Integer Index) override;
};

// Releases over eight milliseconds whatever its release time.
class TDSPADEnvelope : public TDSPADREnvelope {
 public:
  void UpdateCoefficients() override;

 protected:
  void ApplyStageInputs(Integer Index) override;
};

class TDSPAEnvelope : public TDSPEnvelope {
 protected:
  void HeldStage() override;
  bool HasRelease() const override { return false; }
  void ApplyStageInputs(Integer Index) override;
};

class TDSPDSREnvelope : public TDSPEnvelope {
 protected:
  void HeldStage() override;
  bool RampsUp() const override { return true; }
  void ApplyStageInputs(Integer Index) override;
};

class TDSPDEnvelope : public TDSPEnvelope {
 protected:
  void HeldStage() override;
  bool HasRelease() const override { return false; }
  bool RampsUp() const override { return true; }
  void ApplyStageInputs(Integer Index) override;
};

class TDSPDREnvelope : public TDSPDEnvelope {
 protected:
  bool HasRelease() const override { return true; }
  void ApplyStageInputs(Integer Index) override;
};

// Decay to a break level, a second decay, and a release.
class TDSPDBDREnvelope : public TDSPEnvelopeEx {
 protected:
  void HeldStage() override;
  bool RampsUp() const override { return true; }
  void ApplyStageInputs(Integer Index) override;
};

// Phase-accumulator oscillator kernel: pitch, frequency, amplitude, hard
// sync, phase modulation and a shape parameter. A waveform class only
// defines Process as a function of the phase.
//
// The phase is a running value rather than a wrapped cycle: one cycle is 1.0
// phase units in the base range, and the phase is kept below FPhaseMax by
// subtracting FPhasePeriod (48 whole cycles), so the fractional part stays
// continuous across the wrap.
#pragma once

#include <vector>

#include "dsp/base/dspcontrol.h"

// Codes of FOptions: which optional blocks AllocateBuffers creates. The
// allocation tests AND these codes, so the default (pitch) also brings the
// phase-modulation and shape blocks.
constexpr Integer OscOptionPitch = 0x20000;
constexpr Integer OscOptionPhaseMod = 0x30000;
constexpr Integer OscOptionSyncTrigger = 0x40000;
constexpr Integer OscOptionSyncPhase = 0x50000;
constexpr Integer OscOptionShape = 0x60000;

class TDSPBaseOscillator : public TDSPControl {
 public:
  TDSPBaseOscillator();

  Integer FOptions = OscOptionPitch;
  SmallInt FTableSize = 0;
  Byte FSyncArmed = 1;
  Single FStepOffset = 0;
  Single* FPhaseModBuf = nullptr;
  Single FPhaseMin = -100;
  Single FPhaseMax = 96;
  Single FPhasePeriod = 48;
  Single FPhase = 0.001f;
  Single FFrequency = 1;
  Single FPhaseStep = 0.02f;
  Single* FStepBuf = nullptr;
  Single FPitchOffset = 0;
  Single FPitch = 0.05f;
  Single FNote = 1;
  Single FAmplitude = 1;
  Single* FAmpBuf = nullptr;
  Single FSyncPhase = 0;
  Single* FSyncPhaseBuf = nullptr;
  Single FSyncTrigger = 0;
  Single* FSyncTriggerBuf = nullptr;
  Single FShape = 0.5f;
  Single* FShapeBuf = nullptr;
  Single FPhaseModulation = 0;  // stored only; the routines read blocks

  virtual void SetTableSize(SmallInt Size);
  virtual void SetFrequency(Single Hz);
  virtual void SetPitch(Single Note);
  virtual void SetAmplitude(Single A);
  virtual void ResetPhase();
  virtual void ShiftPhase(Single Fraction);
  virtual void SetPhaseStepOffset(Single X);
  virtual void ProcessModSyncBlock();
  virtual void ProcessModSyncShapeBlock();
  virtual void ProcessShapeBlock();
  virtual void ProcessStepBlock();
  virtual void ProcessShapeInputBlock();
  virtual void ProcessShapeInputSample();

  void SetPhaseModulation(Single X) { FPhaseModulation = X; }
  void SetSyncPhase(Single X) { FSyncPhase = X + 48; }
  void SetSyncTrigger(Single V);
  void SetShape(Single S) { FShape = S; }
  void SetAmplitudeAll(Single A);
  void SetPitchAll(Single Note);
  void FillParameterBuffers();
  // FOut scaled by the amplitude, then one step of the phase.
  void AdvancePhase() {
    FOut = FOut * FAmplitude;
    StepPhase(FPhaseStep);
  }
  // Process and AdvancePhase: the next sample (FOut).
  virtual Single Next();
  // Frames samples of Process and AdvancePhase into Out: one call for a
  // block, where the waveform kernels run their wave without a call per
  // sample.
  virtual void RenderSamples(Single* Out, Integer Frames);
  // One sample read at the running phase shifted by Offset cycles, then the
  // running phase stepped as if unshifted (phase modulation); FOut is the
  // sample, scaled by the amplitude.
  virtual Single SampleAtOffset(Single Offset);
  // The running phase put at Phase, then Process and AdvancePhase; FOut.
  virtual Single SampleAtPhase(Single Phase);
  // The wave read at Phase, without the amplitude (FOut); the phase is left
  // at Phase and not stepped.
  virtual Single WaveAt(Single Phase);
  void EnableModAndSync();
  void EnableAllInputs();
  void EnableShape();

  // Routines the modular engine binds for modules with modulation inputs.
  void ProcessModSyncInputBlock();
  void ProcessModSyncInputSample();
  void ProcessModSyncShapeInputBlock();
  void ProcessModSyncShapeInputSample();

  // Phase units of one cycle: phase-modulation offsets and sync phases are
  // given in cycles and scaled by it.
  virtual Single CycleLength() const { return 1.0f; }
  // A phase shifted by modulation, brought back into the running range.
  virtual Single WrapPhase(Single P) const { return P >= FPhaseMax ? P - FPhasePeriod : P; }
  // Puts the running phase at a sync phase (cycles in the running range).
  virtual void JumpToPhase(Single P) { FPhase = P; }

  void ProcessBuffer() override;
  void ProcessInputBlock() override;
  void ProcessInputSample() override;
  void AllocateBuffers() override;
  void FreeBuffers() override;
  void ClearBufferPointers() override;

 protected:
  // One step of the running phase. Process only reads the wave at the
  // phase; every routine moves it here afterwards, so phase modulation can
  // read at a shifted phase and put the running phase back.
  virtual void StepPhase(Single Step) {
    FPhase += Step;
    if (FPhase >= FPhaseMax) FPhase -= FPhasePeriod;
  }
  // The part of the phase above its floor, the position within a cycle.
  Single Cycle() const;
  void SetPhaseRange(Single Min, Single Max, Single Period, Single Offset) {
    FPhaseMin = Min;
    FPhaseMax = Max;
    FPhasePeriod = Period;
    FPitchOffset = Offset;
  }
  void PitchTest(Single Note) {
    if (Note != FNote) SetPitch(Note);
  }
  // Phase modulation, process and sync for sample I, the operands taken from
  // the given blocks.
  void ModSyncSample(Integer I, const Single* PhaseMod, const Single* Amp, Single Step,
                     const Single* Trigger, const Single* SyncPhase);

 private:
  std::vector<Single> FExtraStore;  // the optional blocks, one after another
};

// The base of a waveform oscillator whose wave is one function of the
// phase (TWave::Wave, which Process calls), with the shared phase step: the
// block and phase-offset routines call the wave directly, so it inlines
// into their loops. They are instantiated once, where the waves are
// defined (waveoscillators.cpp), the only unit that calls Wave.
template <class TWave>
class TDSPWaveKernel : public TDSPBaseOscillator {
 public:
  void RenderSamples(Single* Out, Integer Frames) override {
    for (Integer I = 0; I < Frames; ++I) {
      RunWave();
      Out[I] = Advance();
    }
  }
  Single SampleAtOffset(Single Offset) override {
    const Single Kept = FPhase;
    FPhase = TDSPBaseOscillator::WrapPhase(Kept + Offset * TDSPBaseOscillator::CycleLength());
    RunWave();
    FPhase = Kept;
    return Advance();
  }
  Single Next() override {
    RunWave();
    return Advance();
  }
  Single WaveAt(Single Phase) override {
    FPhase = Phase;
    RunWave();
    return FOut;
  }
  Single SampleAtPhase(Single Phase) override {
    FPhase = Phase;
    RunWave();
    return Advance();
  }

 private:
  void RunWave() { static_cast<TWave&>(*this).Wave(); }
  // AdvancePhase with the shared step called directly.
  Single Advance() {
    FOut = FOut * FAmplitude;
    TDSPBaseOscillator::StepPhase(FPhaseStep);
    return FOut;
  }
};

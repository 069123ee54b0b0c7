// Oscillators that read a one-cycle table with linear interpolation, the
// band-limited impulse-train saw and the noise-table oscillator.
#pragma once

#include <vector>

#include "dsp/oscillators/dsposcbase.h"
#include "dsp/oscillators/dsprandom.h"

// The phase runs in table samples, 0 .. FTableSize. Process reads the table
// at the phase; StepPhase moves it (with the step offset).
class TDSPTableOscillator : public TDSPBaseOscillator {
 public:
  TDSPTableOscillator();
  Single FTableStep = 0;           // FTableSize / sample rate
  std::vector<Single> FTable;      // FTableSize entries and a copy of entry 0

  // Any size builds the standard table of 256 entries.
  void SetTableSize(SmallInt Size) override;
  void SetPitch(Single Note) override;
  void SetFrequency(Single Hz) override;
  void ShiftPhase(Single X) override;
  void Process() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  // Fills FTable[0 .. FTableSize - 1].
  virtual void FillTable() = 0;
  Single CycleLength() const override { return static_cast<Single>(FTableSize); }
  Single WrapPhase(Single P) const override;
  void JumpToPhase(Single P) override;

 protected:
  void BuildTable(Integer Size);
  void StepPhase(Single Step) override;
};

#define DSP_TABLE_OSCILLATOR(Name)          \
  class Name : public TDSPTableOscillator { \
   public:                                  \
    Name() { SetTableSize(256); }           \
    void FillTable() override;              \
  }

DSP_TABLE_OSCILLATOR(TSineOsc2);
DSP_TABLE_OSCILLATOR(TImpulse10Osc1);
DSP_TABLE_OSCILLATOR(TImpulse20Osc1);
DSP_TABLE_OSCILLATOR(THalfSinOsc1);
DSP_TABLE_OSCILLATOR(TWavBlnkOsc1);
DSP_TABLE_OSCILLATOR(TSin3Oct1);
DSP_TABLE_OSCILLATOR(TMixOsc1);
DSP_TABLE_OSCILLATOR(TMixOsc2);
#undef DSP_TABLE_OSCILLATOR

// A noise table of 512 entries.
class TNoiseOsc3 : public TDSPTableOscillator {
 public:
  TNoiseOsc3();
  void SetTableSize(SmallInt Size) override;
  void FillTable() override;
};

// Band-limited impulse train integrated by a leaky one-pole filter into a saw.
// The base phase still advances beside the generator's own phase.
class TDSPBlitOscillator : public TDSPBaseOscillator {
 public:
  TDSPBlitOscillator();
  Single FP = 0;        // generator phase in cycles, 0 <= p < 1
  Single FW = 0;        // step
  Single FPeriod = 0;   // 1 / step
  Integer FM = 0;       // harmonic count
  Single FDamping = 0.5f;
  Single FQ = 0;
  Single FR = 0;
  Single FX1 = 0;
  Single FY1 = 0;
  Single FPole = 0;
  Single FGain = 0.5f;
  Single FCutoff = 0.0001f;

  void SetLeak(Single X);
  void SetPulseWidth(Single X);
  // Stores three times the value: the generator's output is about a third
  // of full scale.
  void SetAmplitude(Single A) override;
  void Process() override;
  void ProcessInputBlock() override;
  void ProcessInputSample() override;

 protected:
  void InitGenerator();
};

class TBlitSawOsc1 : public TDSPBlitOscillator {
 public:
  void ProcessBuffer() override;
};

// 16000 precomputed noise values played one per sample; a trigger input
// restarts the table.
class TNoiseOscillator : public TDSPBaseOscillator {
 public:
  static constexpr Integer NoiseTableSize = 16000;
  TNoiseOscillator();
  std::vector<Single> FNoiseTable;
  Integer FReadPos = 0;
  Single FPrevTrigger = 0;
  Integer FSmoothness = 1;
  uint32_t FSeed = 0;
  Byte FUseSystemRandom = 0;

  void FillNoiseTable();
  void SetSmoothness(Integer N) { FSmoothness = N <= 0 ? 1 : N; }
  void SetSeed(uint32_t Seed) { FSeed = Seed; }
  void SetUseSystemRandom(bool Flag) { FUseSystemRandom = Flag; }
  void Process() override;
  void ProcessInputBlock() override;
  void ProcessInputSample() override;
  // Routines with the trigger on input 0, bound by the modular engine.
  void ProcessTriggerBlock();
  void ProcessTriggerSample();
};

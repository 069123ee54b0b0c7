// Shifts the pitch of an audio signal with two delay-line taps that sweep
// through a buffer at the rate that gives the pitch ratio, cross-faded by a
// sine window so that each tap restarts while its weight is 0.
#pragma once

#include <vector>

#include "dsp/base/dspcontrol.h"

class TDSPPitchBend1 : public TDSPControl {
 public:
  static constexpr Integer BufferLength = 22050;

  TDSPPitchBend1();

  Single FRatio = 1;           // 2^((transpose + fine) / 12)
  Single FPhase = 0;           // 0..1
  Single FDelayA = 0;          // samples
  Single FDelayB = 0;
  Single FStepA = 0;           // samples per sample
  Single FStepB = 0;
  Byte FFlagA = 0;
  Byte FFlagB = 0;
  std::vector<Single> FBuffer;
  Single FSweepFrequency = 1;  // Hz, 15..100 once set
  Single FPhaseIncrement = 0;  // sweep frequency / sample rate; 0 until set
  Single FTranspose = 0;       // semitones
  Single FFine = 0;            // semitones
  Integer FWritePos = 0;

  virtual void SetSweepFrequency(Single Hz);
  virtual void SetTranspose(Single Semitones);
  virtual void SetFineTune(Single Semitones);

  void Process() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

  // The longest delay a tap may reach: its interpolation reads one sample
  // further back, and both must stay inside the buffer.
  static constexpr Single MaxDelay = static_cast<Single>(BufferLength - 2);

 private:
  Byte FSweepSet = 0;
  void UpdateRatio();
  void StartTap(Single& Delay, Single& Step);
  Single ReadTap(Single Delay);
  static Single BoundDelay(Single Delay);
};

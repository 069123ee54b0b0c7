// The general oscillator and LFO: owns one waveform oscillator chosen by a
// wave type 0..127 and rebuilds it whenever the type or the sample rate
// changes, carrying amplitude and pitch across.
#pragma once

#include <memory>

#include "dsp/oscillators/dsposcbase.h"

// A fresh waveform oscillator of the given wave type (0..127; values outside
// are brought into the range). Types 49..127 build the plain sine.
std::unique_ptr<TDSPBaseOscillator> CreateWaveOscillator(Integer WaveType);

class TDSPOscillator final : public TDSPControl {
 public:
  TDSPOscillator();

  Byte FTriggerLow = 1;
  Byte FTriggerHigh = 0;
  std::unique_ptr<TDSPBaseOscillator> FOscillator;
  Single FTrigger = 0;
  Single FShapeValue = 0;
  SmallInt FWaveIndex = 6;
  Single FWaveValue = 6.0f;
  Byte FReady = 0;
  Single FPhaseOffset = 0;  // written directly by the owner

  void SetWaveType(Single Value);
  void SetPitch(Single Note) { FOscillator->SetPitch(Note); }
  void SetPitchAll(Single Note) { FOscillator->SetPitchAll(Note); }
  void SetFrequency(Single Hz) { FOscillator->SetFrequency(Hz); }
  Single GetFrequency() const { return FOscillator->FFrequency; }
  void SetAmplitude(Single A) { FOscillator->SetAmplitude(A); }
  void SetAmplitudeAll(Single A) { FOscillator->SetAmplitudeAll(A); }
  void ResetPhase() { FOscillator->ResetPhase(); }
  // Puts the waveform oscillator's phase at Phase (brought into its range),
  // computes one value and leaves the phase there.
  Single ValueAtPhase(Single Phase);
  void ProcessWithPhaseOffset();
  // Process with the waveform oscillator's running phase put at Phase first.
  void ProcessAtPhase(Single Phase) { FOut = FOscillator->SampleAtPhase(Phase); }
  // Frames samples of Process into Out, FOut the last of them.
  void RenderSamples(Single* Out, Integer Frames);
  // Stored only: the waveform oscillator keeps its own shape.
  void SetShape(Single S) {
    if (S != FShapeValue) FShapeValue = S;
  }
  void SetTrigger(Single V);
  void SetShapeMethod(Single) {}
  void SetReservedA(Single) {}
  void SetReservedB(Single) {}
  void SetReservedC(Single) {}

  // Called through the concrete class it inlines: one call into the wave.
  void Process() override { FOut = FOscillator->Next(); }
  void ProcessBuffer() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void SetOwnBuffers(bool Flag) override;
  void AllocateBuffers() override;

 private:
  void RecreateOscillator();
};

// True when each of the Count oscillators plays the plain sine (wave 6), so
// that ProcessSinesWithPhaseOffsets may take them together.
bool AllPlainSines(TDSPOscillator* const* Osc, Integer Count);
// For each of Count (at most 8) oscillators that AllPlainSines accepted,
// their sines computed together: the waveform oscillator's sample at
// Phases[k] (FOut, with its amplitude), its running phase stepped from
// where it was.
void ProcessSinesAtPhases(TDSPOscillator* const* Osc, const Single* Phases, Integer Count);
// ProcessWithPhaseOffset of each of Count (at most 8) such oscillators.
void ProcessSinesWithPhaseOffsets(TDSPOscillator* const* Osc, Integer Count);

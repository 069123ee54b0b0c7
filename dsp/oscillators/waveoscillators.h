// The waveform oscillators: each class defines its wave as a function of the
// running phase (and, for shaped waves, of FShape). Classes whose cycle is
// not one phase unit set their own phase range and a pitch offset of
// 12 x log2(cycle length) so that they sound at the requested pitch.
#pragma once

#include "dsp/oscillators/dsposcbase.h"
#include "dsp/oscillators/dsprandom.h"

#define DSP_WAVE_OSCILLATOR(Name)                 \
  class Name final : public TDSPWaveKernel<Name> { \
   public:                                         \
    Name();                                        \
    void Process() override;                       \
    void Wave();                                   \
  };                                               \
  extern template class TDSPWaveKernel<Name>

class TSawOsc1 final : public TDSPWaveKernel<TSawOsc1> {
 public:
  void Process() override;
  void Wave();
  void ProcessBuffer() override;
};
extern template class TDSPWaveKernel<TSawOsc1>;

class TSineOsc1 final : public TDSPWaveKernel<TSineOsc1> {
 public:
  void Process() override;
  void Wave();
  void RenderSamples(Single* Out, Integer Frames) override;
  // For Count sines at once: the wave read at Phases[k] into Out[k], then
  // amplitude and phase step as AdvancePhase does from the running phase,
  // which stays where it was.
  static void SamplesAtPhases(TSineOsc1* const* Sines, const Single* Phases, Single* Out, Integer Count);
  void ProcessBuffer() override;
};
extern template class TDSPWaveKernel<TSineOsc1>;

// Its own block loop wraps only above FPhaseMax (the shared step wraps at it).
class TParabolaOsc1 : public TDSPBaseOscillator {
 public:
  TParabolaOsc1();
  void Process() override;
  void ProcessBuffer() override;
};

DSP_WAVE_OSCILLATOR(TSoftsawOsc1);
DSP_WAVE_OSCILLATOR(TAltSawOsc1);
// Its cycle is 2 pi phase units in the base range, so it sounds 2 pi times
// below the set frequency.
DSP_WAVE_OSCILLATOR(TSawSinOsc1);
DSP_WAVE_OSCILLATOR(TSquareOsc1);
DSP_WAVE_OSCILLATOR(TTriangleOsc1);
DSP_WAVE_OSCILLATOR(TTriangleOsc2);
DSP_WAVE_OSCILLATOR(TCosineOsc1);
DSP_WAVE_OSCILLATOR(THexOsc1);
DSP_WAVE_OSCILLATOR(TBumpsOsc1);
DSP_WAVE_OSCILLATOR(TDblBumpsOsc1);
DSP_WAVE_OSCILLATOR(TAltBumpsOsc1);
DSP_WAVE_OSCILLATOR(TAltBumpsOsc2);
DSP_WAVE_OSCILLATOR(TSquareBumpsOsc1);
DSP_WAVE_OSCILLATOR(TMultiOsc1);
DSP_WAVE_OSCILLATOR(TMultiOsc2);
DSP_WAVE_OSCILLATOR(TMultiOsc3);
DSP_WAVE_OSCILLATOR(TSinCosOsc1);
DSP_WAVE_OSCILLATOR(TSinCosSqrtOsc1);
DSP_WAVE_OSCILLATOR(TCosSqrtTanOsc1);
DSP_WAVE_OSCILLATOR(TSqrtTanOsc1);
DSP_WAVE_OSCILLATOR(TSinCosTanOsc1);
DSP_WAVE_OSCILLATOR(TSinCosTanOsc2);
DSP_WAVE_OSCILLATOR(TExpOsc1);
DSP_WAVE_OSCILLATOR(TCosExpOsc1);
DSP_WAVE_OSCILLATOR(TTanExpOsc1);
DSP_WAVE_OSCILLATOR(TCoTanExpOsc1);
DSP_WAVE_OSCILLATOR(TSinExpOsc1);
DSP_WAVE_OSCILLATOR(TSqrtExpOsc1);
DSP_WAVE_OSCILLATOR(TRoseCurveOsc1);

// A recursive sine/cosine pair: sn and cs rotate by k = 2 sin(pi x step)
// each sample, a cheap sine that needs no phase.
class TSineCososc1 : public TDSPBaseOscillator {
 public:
  TSineCososc1();
  Single FSn = 0.5f;
  Single FCs = 0;
  Single FK = 0;
  void ResetPhase() override;
  void SetPitch(Single Note) override;
  void Process() override;

 protected:
  void Rotate() {
    FSn = FSn - FK * FCs;
    FCs = FCs + FK * FSn;
  }
};

class TSineOsc3 : public TSineCososc1 {
 public:
  void Process() override;
};

class TCosineOsc2 : public TSineCososc1 {
 public:
  void Process() override;
};

// Noise kernels keep their own generator (no shared state between voices).
class TDSPNoiseBaseOsc : public TDSPBaseOscillator {
 public:
  TDSPNoiseBaseOsc() { FRandom.SeedFrom(reinterpret_cast<uintptr_t>(this)); }
  TDSPRandom FRandom;
};

// White noise; its routines write Process results without amplitude or phase.
class TNoiseOsc1 : public TDSPNoiseBaseOsc {
 public:
  void Process() override;
  void ProcessBuffer() override;
  void ProcessInputBlock() override;
  void ProcessInputSample() override;
};

// A held random value that changes twice per cycle.
class TNoiseOsc2 : public TDSPNoiseBaseOsc {
 public:
  Single FSide = 0;
  Single FHeld = 0;
  void Process() override;
};

// A sine whose phase takes a random walk.
class TNoiseOsc4 : public TDSPNoiseBaseOsc {
 public:
  void Process() override;
};

class TNoiseOsc5 : public TDSPNoiseBaseOsc {
 public:
  Integer FPitchTenths = 0;  // Round(FPitch x 10), kept by SetPitch
  void SetPitch(Single Note) override;
  void Process() override;
};

class TGaussianNoiseOsc1 : public TDSPNoiseBaseOsc {
 public:
  void Process() override;
};

#undef DSP_WAVE_OSCILLATOR

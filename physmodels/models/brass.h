// A lip-driven brass instrument after the Synthesis ToolKit's Brass: a
// breath pressure from an ADSR plus a vibrato drives a lip filter; the
// squared, saturated pressure difference between mouth and bore mixes
// mouth and bore pressure into a bore delay line behind a DC blocker.
#pragma once

#include "dsp/oscillators/tableoscillators.h"
#include "dsp/stk/stkbase.h"
#include "physmodels/blocks/blocklocals.h"
#include "physmodels/blocks/modelsteps.h"
#include "physmodels/blocks/stkenvelopes.h"
#include "physmodels/blocks/stkfilters.h"

class TDSPSTK_Brass : public TDSPSTK_Instrmnt {
 public:
  TDSPSTK_Brass();

  TDSPSTK_DElayA FBore;
  TDSPSTK_BiQuad FLip;
  TDSPSTK_PoleZero FDCBlock;
  TDSPSTK_ADSR FBreath;
  TSineOsc2 FVibrato;
  Double FLength = 0;       // samples: the longest bore the rate allows
  Single FSlideTarget = 0;  // samples
  Single FLipTarget = 0;    // Hz
  Single FMaxPressure = 0;
  Single FVibratoGain = 1;
  Single FMouthFactor = 0.3f;
  Single FBoreFactor = 0.85f;

  void NoteOn(Single Frequency, Single Amplitude) override;
  void NoteOff(Single Amplitude) override;
  void SetFrequency(Single Frequency) override;
  // 1 vibrato gain, 2 lip tension, 4 slide length, 8 bore factor, 11
  // vibrato frequency in Hz, 128 breath level, 5019 mouth factor.
  void ControlChange(SmallInt Number, Single Value) override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void InitState() override;

  void Clear();
  void SetLip(Single Frequency);
  void StartBlowing(Single Amplitude, Single Rate);
  void StopBlowing(Single Rate);

  void Process() final {
    FBreath.Tick();
    const Single Breath = FMaxPressure * FBreath.FOut + FVibratoGain * TickOscillator(FVibrato);
    const Single Mouth = FMouthFactor * Breath;
    const Single Bore = FBoreFactor * FBore.FOut;
    FLip.FIn = Mouth - Bore;
    FLip.TDSPSTK_BiQuad::Process();
    Single D = FLip.FOut * FLip.FOut;
    if (D > 1) D = 1;
    FDCBlock.FIn = Mouth * D + Bore * (1.0f - D);
    FDCBlock.TDSPSTK_PoleZero::Process();
    FBore.FIn = FDCBlock.FOut;
    FBore.TDSPSTK_DElayA::Process();
    FOut = FBore.FOut;
  }
  // Frames of Process into Out, the bore, the lip and the DC blocker in
  // locals.
  void ProcessBlock(Single* Out, Integer Frames) {
    TTableOscillatorLocal Vib(FVibrato);
    TDelayALocal Bore(FBore);
    TBiQuadLocal Lip(FLip);
    TPoleZeroLocal Dc(FDCBlock);
    const Single MaxPressure = FMaxPressure, VibratoGain = FVibratoGain;
    const Single MouthFactor = FMouthFactor, BoreFactor = FBoreFactor;
    auto Run = [&](auto BreathLevel) __attribute__((always_inline)) {
      for (Integer F = 0; F < Frames; ++F) {
        const Single Breath = MaxPressure * BreathLevel() + VibratoGain * Vib.Tick();
        const Single Mouth = MouthFactor * Breath;
        const Single B = BoreFactor * Bore.Out;
        const Single L = Lip.Tick(Mouth - B);
        const Single D = StkAtMost(L * L, 1.0f);
        Out[F] = Bore.Tick(Dc.Tick(Mouth * D + B * (1.0f - D)));
      }
    };
    if (FBreath.Holding() && Frames > 0) {
      // A held breath: one level for the block, out of the loop.
      FBreath.Tick();
      const Single Level = FBreath.FOut;
      Run([Level] { return Level; });
    } else {
      Run([this] {
        FBreath.Tick();
        return FBreath.FOut;
      });
    }
    Bore.Store();
    Lip.Store();
    Dc.Store();
    Vib.Store();
    if (Frames > 0) FOut = Out[Frames - 1];
  }
};

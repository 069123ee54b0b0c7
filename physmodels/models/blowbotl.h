// A blown bottle after the Synthesis ToolKit's BlowBotl: an air jet with
// breath noise excites a Helmholtz resonator, one normalised two-pole
// resonance tuned to the note; the output is the pressure difference
// through a DC blocker. There is no delay line.
#pragma once

#include "dsp/oscillators/tableoscillators.h"
#include "dsp/stk/stkbase.h"
#include "physmodels/blocks/blocklocals.h"
#include "physmodels/blocks/modelsteps.h"
#include "physmodels/blocks/stkenvelopes.h"
#include "physmodels/blocks/stkfilters.h"
#include "physmodels/blocks/stknoise.h"

class TDSPSTK_BlowBotl : public TDSPSTK_Instrmnt {
 public:
  // Built with the blocks' own defaults; the settings come with the first
  // SetSampleRate, which the voice gives every model it makes.
  TDSPSTK_BlowBotl() = default;

  // Clipped at +-1, as the published model has it: without a limit the jet
  // term adds nothing and the bottle only hisses.
  TDSPSTK_JetTabl FJetTable;
  TDSPSTK_BiQuad FResonator;
  TDSPSTK_PoleZero FDcBlock;
  TDSPSTK_Noise FNoise;
  TDSPSTK_ADSR FAdsr;
  TSineOsc2 FVibrato;
  Single FMaxPressure = 0;
  Single FNoiseGain = 0;
  Single FVibratoGain = 0;
  Single FOutputGain = 0;  // silent until the first note
  Single FResonatorHz = 0;  // the frequency the resonator's coefficients are for

  void NoteOn(Single Frequency, Single Amplitude) override;
  void NoteOff(Single Amplitude) override;
  void SetFrequency(Single Frequency) override;
  // 1 vibrato gain, 2 noise kind (0 plays kind 1), 4 noise gain, 11
  // vibrato Hz, 128 breath envelope target, 5019 noise range.
  void ControlChange(SmallInt Number, Single Value) override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void InitState() override;

  void StartBlowing(Single Amplitude, Single Rate);
  void StopBlowing(Single Rate);

  void Process() final {
    FAdsr.Tick();
    const Single B = FVibratoGain * TickOscillator(FVibrato) + FMaxPressure * FAdsr.FOut;
    const Single D = B - FResonator.FOut;
    FNoise.Tick();
    const Single N = FNoiseGain * FNoise.FOut;
    FJetTable.FIn = D;
    FJetTable.TDSPSTK_JetTabl::Process();
    FResonator.FIn = Bounded(B + (D + 1.0f) * (B * N) - D * FJetTable.FOut, kWindLoopBound);
    FResonator.TDSPSTK_BiQuad::Process();
    FDcBlock.FIn = D;
    FDcBlock.TDSPSTK_PoleZero::Process();
    FOut = FOutputGain * FDcBlock.FOut;
  }
  // Frames of Process into Out, the resonator, the DC blocker and the
  // noise source in locals.
  void ProcessBlock(Single* Out, Integer Frames) {
    TTableOscillatorLocal Vib(FVibrato);
    TNoiseLocal Noise(FNoise);
    TBiQuadLocal R(FResonator);
    TPoleZeroLocal Dc(FDcBlock);
    const Single VibratoGain = FVibratoGain, MaxPressure = FMaxPressure, NoiseGain = FNoiseGain;
    const Single OutputGain = FOutputGain, Limit = FJetTable.FLimit;
    Single JetIn = FJetTable.FIn, JetOut = FJetTable.FOut;
    auto Run = [&](auto BreathLevel) __attribute__((always_inline)) {
      for (Integer F = 0; F < Frames; ++F) {
        const Single Level = BreathLevel();
        const Single B = VibratoGain * Vib.Tick() + MaxPressure * Level;
        const Single D = B - R.Out;
        const Single N = NoiseGain * Noise.Tick();
        JetIn = D;
        JetOut = TDSPSTK_JetTabl::Shape(D, Limit);
        R.Tick(Bounded(B + (D + 1.0f) * (B * N) - D * JetOut, kWindLoopBound));
        Out[F] = OutputGain * Dc.Tick(D);
      }
    };
    if (FAdsr.Holding() && Frames > 0) {
      // A held breath: one level for the block, out of the loop.
      FAdsr.Tick();
      const Single Level = FAdsr.FOut;
      Run([Level] { return Level; });
    } else {
      Run([this] {
        FAdsr.Tick();
        return FAdsr.FOut;
      });
    }
    FJetTable.FIn = JetIn;
    FJetTable.FOut = JetOut;
    R.Store();
    Dc.Store();
    Vib.Store();
    Noise.Store();
    if (Frames > 0) FOut = Out[Frames - 1];
  }
};

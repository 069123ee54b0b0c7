// The render routines of the voice list, math, utility, delay, reverb, STK
// and FM blocks allocate nothing once the blocks are set up.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/delays/dspdelay.h"
#include "dsp/fm/fmenvelope.h"
#include "dsp/fm/fmwave.h"
#include "dsp/math/kernelsteps.h"
#include "dsp/math/mathoperators.h"
#include "dsp/reverbs/reverbs.h"
#include "dsp/stk/stkeffects.h"
#include "dsp/tests/base_alloccount.h"
#include "dsp/utility/utilityblocks.h"
#include "dsp/voicelist/kqvoices.h"

namespace {

TEST(BlocksRender, RoutinesAllocateNothing) {
  std::vector<float> Signal(48);
  for (size_t i = 0; i < Signal.size(); ++i) Signal[i] = std::sin(0.3f * static_cast<float>(i));

  // Set-up, which may allocate.
  TDSPMultiply2 M;
  TDSPAdd2 A;
  TDSPMultiply2 M2;
  // Own blocks are requested before the rate is set, since setting the rate is what creates them;
  // the wiring below needs their addresses.
  for (TDSPControl* K : std::initializer_list<TDSPControl*>{&M, &A, &M2}) {
    K->SetOwnBuffers(true);
    K->SetSampleRate(48000, 1);
  }
  M.FInputs[0] = Signal.data();
  // The three kernels form a chain: M feeds A, which adds the signal again and feeds M2.
  A.FInputs[0] = M.FOutBuf;
  A.FInputs[1] = Signal.data();
  M2.FInputs[0] = A.FOutBuf;
  // The steps are listed in the order of the data, each after the one it reads from. Once they are
  // merged, the render loop calls only the first step's routine.
  std::vector<TDSPKernelStep> Steps = {{&M, M.FSampleProc, 0}, {&A, A.FSampleProc, 0}, {&M2, M2.FSampleProc, 0}};
  DSPMergeKernelSteps(Steps, 0);
  TDSPMultiAdd Sum;
  Sum.SetOwnBuffers(true);
  Sum.SetSampleRate(48000, 1);
  Sum.SetInputCount(5);
  TDSPMultiRelay Relay;
  Relay.SetSampleRate(48000, 1);
  Relay.SetPairCount(3);
  TDSPMultiSwitch Switch;
  Switch.SetSampleRate(48000, 1);
  Switch.SetSize(2, 2);
  TDSPWaveGuideDelayFM2 Wave;
  TDSPCombFilter2Frac Comb;
  for (TDSPDelay* D : std::initializer_list<TDSPDelay*>{&Wave, &Comb}) {
    D->SetOwnBuffers(true);
    D->SetSampleRate(48000, 1);
    // The longest delay is fixed during set-up, after the rate, so that the render loop never has
    // to size a line.
    D->SetMaxLength(50);
    D->FInputs[0] = Signal.data();
  }
  TDSPSchroederReverb Schroeder;
  Schroeder.SetOwnBuffers(true);
  Schroeder.SetSampleRate(48000, 1);
  Schroeder.FInputs[0] = Signal.data();
  TDSPQNReverb1 QN;
  TDSPFreeverb Free;
  TDSPSTK_NRev NRev;
  TDSPSTK_Chorus Chorus;
  TDSPSTK_PitShift Shift;
  Shift.SetShift(0.8f);
  TKQVoices Voices;
  Voices.SetActiveCount(4);
  TEnvelope Env;
  // Started before the count begins, so NextLevel is measured on a triggered envelope.
  Env.Trigger();

  // The counter covers the calling thread alone, so all routines below run directly on this one.
  const int64_t Before = DSPTestAllocationCount();
  for (int Block = 0; Block < 20; ++Block) {
    for (SmallInt i = 0; i < 48; ++i) {
      // The merged routine works on one sample per call and finds its position through this index,
      // so it must step through all 48 before the block routines run.
      CurrentSampleIndex = i;
      Steps[0].Proc();
    }
    CurrentSampleIndex = 0;
    Sum.FBlockProc();
    Relay.FBlockProc();
    Relay.ProcessEdgeBlock();
    Switch.FBlockProc();
    Wave.ProcessAllInputsBlock();
    Comb.ProcessTimeFeedbackMixInputBlock();
    Schroeder.ProcessInputBlock2();
    // These blocks take one value at a time through FIn. Their results are dropped, as only the
    // allocations matter here.
    for (float X : Signal) {
      QN.FIn = X;
      QN.Process();
      Free.FIn = X;
      Free.Process();
      NRev.FIn = X;
      NRev.Process();
      Chorus.FIn = X;
      Chorus.Process();
      Shift.FIn = X;
      Shift.Process();
      Env.NextLevel();
      FMWaveValue(29, X);
    }
    // Each pass starts, ages and ends another note, 60 to 79 in turn, so the voice list's handling
    // of new and released notes is covered and not just its idle state.
    Voices.NoteOn(TKQNoteEvent::Make(static_cast<Word>(60 + Block), 100, 0));
    Voices.AddAge(48);
    Voices.NoteOff(TKQNoteEvent::Make(static_cast<Word>(60 + Block), 0, 0));
  }
  EXPECT_EQ(DSPTestAllocationCount() - Before, 0);
}

}  // namespace

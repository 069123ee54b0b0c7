// Pitch, relay, quantize and switch kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/utility/utilityblocks.h"

namespace {

// The 44 samples are one 1 ms block at 44100 Hz. Routines read their inputs up to the last sample
// of the block, so a short list of values is padded with Rest; a list longer than 44 would be cut.
std::vector<float> Block(std::initializer_list<float> Head, float Rest = 0) {
  std::vector<float> B(Head);
  B.resize(44, Rest);
  return B;
}

template <class K>
void PrepareKernel(K& Kernel) {
  // The tests read FOutBuf directly, so the kernel needs its own buffers. The multi relay and
  // multi switch skip this helper because SetPairCount and SetSize give them their output blocks.
  Kernel.SetOwnBuffers(true);
  Kernel.SetSampleRate(44100, 1);
}

TEST(UtilityBlocks, PitchAndFrequencyConvertBothWays) {
  TDSPPitchToFrequency P2F;
  TDSPFrequencyToPitch F2P;
  PrepareKernel(P2F);
  PrepareKernel(F2P);
  struct Case {
    float Note, Hz;
  };
  // An octave is 12 notes and a factor of 2, so 57 and 81 lie at half and twice the 440 Hz of note
  // 69. The frequency tolerance is relative, about 0.0044 Hz at 440.
  for (const Case& C : {Case{69, 440}, Case{57, 220}, Case{81, 880}, Case{60, 261.6256f}}) {
    P2F.FIn = C.Note;
    P2F.Process();
    EXPECT_NEAR(P2F.FOut, C.Hz, C.Hz * 1e-5);
    F2P.FIn = C.Hz;
    F2P.Process();
    EXPECT_NEAR(F2P.FOut, C.Note, 1e-3);
  }
  // Zero has no logarithm, so this input must take the special result, note 0.
  F2P.FIn = 0;
  F2P.Process();
  EXPECT_EQ(F2P.FOut, 0.0f);
  auto Notes = Block({69, 57});
  P2F.FInputs[0] = Notes.data();
  P2F.ProcessInputBlock();
  EXPECT_NEAR(P2F.FOutBuf[0], 440, 1e-3);
  EXPECT_NEAR(P2F.FOutBuf[1], 220, 1e-3);
  auto Hz = Block({440, 0});
  F2P.FInputs[0] = Hz.data();
  // The sample routine reads and writes at this shared index. It is set back to 0 afterwards so
  // that later tests don't start at sample 1.
  CurrentSampleIndex = 1;
  F2P.ProcessInputSample();
  CurrentSampleIndex = 0;
  EXPECT_EQ(F2P.FOutBuf[1], 0.0f);
}

TEST(UtilityBlocks, Relay1PassesTheSignalWhileTheControlIsPositive) {
  TDSPRelay1 R;
  PrepareKernel(R);
  R.SetOperandA(0.7f);
  for (float Control : {1.0f, 0.0f, -1.0f}) {
    R.SetOperandB(Control);
    R.Process();
    EXPECT_EQ(R.FOut, Control > 0 ? 0.7f : 0.0f) << Control;
  }
  // The routines take the control on input 0.
  auto Control = Block({1, 0, -0.5f, 0.01f});
  auto Signal = Block({5, 6, 7, 8});
  R.FInputs[0] = Control.data();
  R.FInputs[1] = Signal.data();
  R.ProcessInputBlock();
  EXPECT_EQ(R.FOutBuf[0], 5.0f);
  EXPECT_EQ(R.FOutBuf[1], 0.0f);
  EXPECT_EQ(R.FOutBuf[2], 0.0f);
  // A control of 0.01 opens the relay fully: the control is only compared with 0 and never scales
  // the signal.
  EXPECT_EQ(R.FOutBuf[3], 8.0f);
}

TEST(UtilityBlocks, QuantizeRoundsToMultiplesOfTheStep) {
  struct Case {
    float In, Step, Out;
  };
  // In is divided by Step, rounded and multiplied back: -1.3 / 0.5 = -2.6 goes to -3 and gives
  // -1.5, and 0.12346 / 0.0001 = 1234.6 goes to 1235 and gives 0.1235.
  const Case Cases[] = {
      {1.25f, 0.5f, 1.0f},       // 2.5 steps: ties to even
      {1.75f, 0.5f, 2.0f},       // 3.5 steps
      {1.3f, 0.5f, 1.5f},
      {-1.3f, 0.5f, -1.5f},
      {0.12346f, 0.0f, 0.1235f}, // step 0 counts as 0.0001
      {0.12346f, -1.0f, 0.1235f},
      {0.26f, 0.1f, 0.3f},
  };
  TDSPQuantize Q;
  PrepareKernel(Q);
  // This is the constructor's default step, so it has to be checked before the loop sets other
  // steps.
  EXPECT_FLOAT_EQ(Q.FB, 0.1f);
  for (const Case& C : Cases) {
    Q.SetOperandA(C.In);
    Q.SetOperandB(C.Step);
    Q.Process();
    EXPECT_NEAR(Q.FOut, C.Out, 1e-6) << C.In << " / " << C.Step;
    auto In = Block({C.In});
    // Samples after the first get step 0 from the padding, so the block routine also meets the
    // minimum step there in every case.
    auto Step = Block({C.Step});
    Q.FInputs[0] = In.data();
    Q.FInputs[1] = Step.data();
    Q.ProcessInputBlock();
    EXPECT_NEAR(Q.FOutBuf[0], C.Out, 1e-6) << C.In << " / " << C.Step << " (routine)";
    // The own-block path sees the raw step too.
    Q.FABuf[0] = C.In;
    Q.FBBuf[0] = C.Step;
    Q.ProcessBuffer();
    EXPECT_NEAR(Q.FOutBuf[0], C.Out, 1e-6) << C.In << " / " << C.Step << " (buffer)";
  }
}

TEST(UtilityBlocks, Relay2SelectsBetweenInputsOneAndTwo) {
  TDSPRelay2 R;
  PrepareKernel(R);
  auto Control = Block({1, 0, -1});
  auto A = Block({10, 11, 12});
  auto B = Block({20, 21, 22});
  R.FInputs[0] = Control.data();
  R.FInputs[1] = A.data();
  R.FInputs[2] = B.data();
  R.ProcessInputBlock();
  EXPECT_EQ(R.FOutBuf[0], 10.0f);
  EXPECT_EQ(R.FOutBuf[1], 21.0f);
  EXPECT_EQ(R.FOutBuf[2], 22.0f);
  // Process is empty in this class, so a value placed in FOut must survive the call; selection
  // happens in the routines alone.
  R.FOut = 3;
  R.Process();
  EXPECT_EQ(R.FOut, 3.0f);
}

TEST(UtilityBlocks, MultiRelayLevelAndEdgeSelection) {
  TDSPMultiRelay R;
  R.SetSampleRate(44100, 1);
  // SetPairCount sizes the output blocks from the current block size, so the sample rate has to be
  // set first.
  R.SetPairCount(2);
  ASSERT_EQ(R.FPairOutputs.size(), 2u);
  EXPECT_EQ(R.FOutput0, R.FPairOutputs[0]);
  EXPECT_EQ(R.FOutput1, R.FPairOutputs[1]);
  for (auto* In : R.FPairInputs) EXPECT_EQ(In, ZeroBlock);
  EXPECT_EQ(R.FPairOutputs[1][43], 0.0f);

  // The control stays above the threshold from sample 1 to 3.
  auto Control = Block({0, 1, 1, 1, 0, 1});
  auto Threshold = Block({0.5f}, 0.5f);
  // Each input holds its own constant, so an output value tells which input it came from. Pair 1
  // holds pair 0's values plus 2, which the checks below use.
  auto A0 = Block({}, 1), B0 = Block({}, 2), A1 = Block({}, 3), B1 = Block({}, 4);
  R.FInputs[0] = Control.data();
  R.FInputs[1] = Threshold.data();
  // The list must keep two entries for each pair, A before B, because the selection indexes it
  // without a check.
  R.FPairInputs = {A0.data(), B0.data(), A1.data(), B1.data()};
  R.FBlockProc();
  // Sample 6 lies in the zero padding of the control, below the threshold, and so gives B again.
  const float LevelOut0[] = {2, 1, 1, 1, 2, 1, 2};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(R.FPairOutputs[0][i], LevelOut0[i]) << i;
    EXPECT_EQ(R.FPairOutputs[1][i], LevelOut0[i] + 2) << i;
  }
  R.ProcessEdgeBlock();
  // Only samples 1 and 5 rise above 0.5. Samples 2 and 3 stay above it, so they return to B.
  const float EdgeOut0[] = {2, 1, 2, 2, 2, 1, 2};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(R.FPairOutputs[0][i], EdgeOut0[i]) << i;
  EXPECT_EQ(R.FLastControl, 0.0f);

  // Sample form of the edge routine carries the last control across calls.
  R.FLastControl = 0;
  // The six calls are linked by FLastControl alone: call 1 stores 1, so call 2 sees no new rise
  // and gives B.
  const float EdgeSample[] = {2, 1, 2, 2, 2, 1};
  for (SmallInt i = 0; i < 6; ++i) {
    CurrentSampleIndex = i;
    R.ProcessEdgeSample();
    EXPECT_EQ(R.FPairOutputs[1][i], EdgeSample[i] + 2) << i;
  }
  CurrentSampleIndex = 0;

  // One pair alone.
  TDSPMultiRelayLevel One;
  One.SetPairCount(1);
  One.FInputs[0] = Control.data();
  One.FInputs[1] = Threshold.data();
  One.FPairInputs = {A0.data(), B0.data()};
  // This routine addresses pair 0 directly instead of going through the pair loop, and must give
  // the same levels.
  One.ProcessSinglePairBlock();
  for (int i = 0; i < 7; ++i) EXPECT_EQ(One.FOutput0[i], LevelOut0[i]);
}

TEST(UtilityBlocks, MultiSwitchCopiesTheSelectedPosition) {
  TDSPMultiSwitch S;
  S.SetSampleRate(48000, 1);
  S.SetSize(3, 2);
  ASSERT_EQ(S.FSwitchInputs.size(), 6u);
  ASSERT_EQ(S.FSwitchOutputs.size(), 2u);
  // Each block holds 48 samples, 1 ms at 48000 Hz, because the block routine copies whole blocks.
  // The value 10 * p + k names its source: 21 is position 2, output 1.
  std::vector<std::vector<float>> In;
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < 2; ++k) In.push_back(std::vector<float>(48, static_cast<float>(10 * p + k)));
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < 2; ++k) S.SwitchInput(p, k) = In[static_cast<size_t>(2 * p + k)].data();
  S.FPosition = 2;
  S.FBlockProc();
  EXPECT_EQ(S.FSwitchOutputs[0][47], 20.0f);
  EXPECT_EQ(S.FSwitchOutputs[1][0], 21.0f);
  S.FPosition = 1;
  CurrentSampleIndex = 5;
  S.FSampleProc();
  CurrentSampleIndex = 0;
  EXPECT_EQ(S.FSwitchOutputs[1][5], 11.0f);
  // The sample call wrote index 5 only, so sample 4 still holds 21 from the block call.
  EXPECT_EQ(S.FSwitchOutputs[1][4], 21.0f);
  // A position past the last reads the last instead of outside the matrix.
  S.FPosition = 7;
  S.FBlockProc();
  EXPECT_EQ(S.FSwitchOutputs[0][0], 20.0f);
}

TEST(UtilityBlocks, SwitchPassesItsInput) {
  TDSPSwitch S;
  PrepareKernel(S);
  S.SetCount(4);
  EXPECT_EQ(S.FPositions.size(), 4u);
  S.SetCount(2);
  EXPECT_EQ(S.FPositions.size(), 2u);
  auto In = Block({0.25f, -3});
  S.FInputs[0] = In.data();
  // TDSPSwitch overrides Process alone, so this runs the inherited block routine.
  S.FBlockProc();
  EXPECT_EQ(S.FOutBuf[0], 0.25f);
  EXPECT_EQ(S.FOutBuf[1], -3.0f);
}

}  // namespace

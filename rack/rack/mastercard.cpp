/*
 * Produces the rack's final stereo signal: the summed card outputs, or a previewed card in their
 * place, go through optional effects and are handed out in slices of one millisecond.
 * RenderMasterSlice drives it, calling ProcessBlock once per block and copying one slice from the
 * stored result on each call. ParameterChanged turns controller values into the fields RenderBlock
 * reads, and SetSampleRate sizes the buffers and restarts the slice cycle.
 */
#include "rack/rack/mastercard.h"

#include <algorithm>
#include <cstring>

#include "dsp/cardparams/cardcontroller.h"
#include "foundation/base/qnmath.h"
#include "rack/channelsums.h"

TToneCellMaster::TToneCellMaster() {
  FParamCount = 15;
  FName = "Master";
  FLabel = "Master";
  FDescription =
      "Master Tonecell - processes all the cards and consolidates the audio data before "
      "passing it to the output buffers ...";
  FAuthor = "Quennard";
  FPresetFile = "TCSynthMaster1.pch";
  FKind = kCardKindMaster;
  FHelpContext = 1264;
  // Sizes the buffers and sets up both equalizers, so the card is ready to render once it is
  // built.
  SetSampleRate(FSampleRate, FBlockMs);
}

// The base call comes first, because the buffer sizes below are read after it has taken the new
// rate and block length.
void TToneCellMaster::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TToneCellBase::SetSampleRate(SampleRate, BlockMs);
  FEQLeft.SetSampleRate(SampleRate, BlockMs);
  FEQRight.SetSampleRate(SampleRate, BlockMs);
  FEQLeft.UpdateCoefficients();
  FEQRight.UpdateCoefficients();
  FBlockBuffer.assign(std::max(0, FStereoBlockSize), 0.0f);
  FSliceBuffer.assign(std::max(0, FStereoMsSize), 0.0f);
  // The next slice must begin a new block, since the old position belongs to a buffer of another
  // size.
  FSliceCounter = 0;
  FSlicePos = 0;
}

Integer TToneCellMaster::DefineParameters() {
  TToneCellBase::DefineParameters();
  struct P {
    const char* Name;
    const char* Desc;
    SmallInt Kind;
    Integer Min, Max, Default;
    Byte Flag;
  };
  static const P kParams[] = {
      {"FX-On", "On/Off switch for master FX . Off means sound will not be altered .", 11, 0, 1, 0, 0},
      {"EQ", "On/Off switch for EQ", 11, 0, 1, 0, 0},
      {"Low", "Level for low frequencies", 27, -1024, 1024, 0, 1},
      {"Mid", "Level for middle frequencies", 27, -1024, 1024, 0, 1},
      {"High", "Level for high frequencies", 27, -1024, 1024, 0, 1},
      {"Frequency", "Center Frequency of the equalizer", 49, 1, 32767, 1000, 0},
      {"Q", "Filter resonance", 34, 1, 1000, 100, 0},
      {"Quantize", "0 for no quantization", 46, 0, 100, 0, 0},
      {"Noise", "noise level", 46, 0, 100, 0, 0},
      {"Mono", "Make sound output monophonic . Combine channels", 11, 0, 1, 0, 0},
  };
  // Controllers 0 to 3 are left to the base class. These ten fill 4 to 13 and the reserved one is
  // 14, which makes the 15 of FParamCount. The case numbers in ParameterChanged depend on this
  // order.
  for (Integer i = 0; i < 10 && 4 + i < static_cast<Integer>(FControllers.size()); ++i) {
    const P& p = kParams[i];
    SetControllerInfo(p.Kind, FControllers[4 + i], p.Name, p.Flag, p.Default, p.Min, p.Max,
                      p.Desc);
  }
  if (FControllers.size() > 14) {
    TToneCellController& C = FControllers[14];
    C.DisplayKind = 8;
    C.Min = 0;
    C.Max = 127;
    C.Default = 0;
    C.Value = 0;
    C.Flag = 0;
    C.Name.Assign("Reserved");
    C.Description.Assign("Do not use");
  }
  return 1;
}

void TToneCellMaster::SetupParameters() {
  TToneCellBase::SetupParameters();
  if (!FInputs.empty() && !FOutputs.empty() && FInputs[0].InputSum && FOutputs[0].OutputSum) {
    // The master's output block is its summed input.
    TOutPutChannelSum* Out = FOutputs[0].OutputSum;
    // Left goes to left and right to right, both from the same input sum.
    Out->ConnectInput(0, 0, FInputs[0].InputSum);
    Out->ConnectInput(1, 1, FInputs[0].InputSum);
    FInputs[0].InputSum->SetVoiceCount(1);
    FOutputs[0].InUse = 0;
  }
}

void TToneCellMaster::ParameterChanged(Integer Index) {
  TToneCellBase::ParameterChanged(Index);
  const Integer V = ParameterValue(Index);
  switch (Index) {
    case 4: FFXOn = V == 1; break;
    case 5: FEQOn = V == 1; break;
    case 6:
      // The full range of 1024 gives about 15.06. The right filter copies the value stored in the
      // left one, so both channels stay alike.
      FEQLeft.SetLowGain(V / 68.0f);
      FEQRight.SetLowGain(FEQLeft.FLowGain);
      break;
    case 7:
      FEQLeft.SetMidGain(V / 68.0f);
      FEQRight.SetMidGain(FEQLeft.FMidGain);
      break;
    case 8:
      FEQLeft.SetHighGain(V / 68.0f);
      FEQRight.SetHighGain(FEQLeft.FHighGain);
      break;
    case 9:
      FEQLeft.SetFrequency(static_cast<Single>(V));
      FEQRight.SetFrequency(FEQLeft.FFrequency);
      break;
    case 10:
      // A higher Q gives a smaller width: 100 becomes 0.9 and 1000 becomes 0.
      FEQLeft.SetWidth(1.0f - V * 0.001f);
      FEQRight.SetWidth(FEQLeft.FWidth);
      break;
    case 11: FQuantizeStep = V * 0.01f; break;
    case 12: FNoiseLevel = V * 0.01f; break;
    case 13: FMono = V == 1; break;
    default: break;
  }
}

bool TToneCellMaster::ProcessBlock() {
  const bool R = TToneCellBase::ProcessBlock();
  // Called whatever the base answered, so a preview advances and is heard even when no other card
  // produced sound.
  const bool S = FHiddenCard && FHiddenCard->ProcessStandalone();
  if (S && !FOutputs.empty() && FOutputs[0].OutputSum && !FHiddenCard->FOutputs.empty() &&
      FHiddenCard->FOutputs[0].OutputSum) {
    std::vector<Single>& B = FOutputs[0].OutputSum->FBlock;
    const std::vector<Single>& H = FHiddenCard->FOutputs[0].OutputSum->FBlock;
    // The two blocks may differ in length; only the common part is replaced.
    const size_t N = std::min(B.size(), H.size());
    // While the sampler window previews, its card is heard alone.
    std::copy(H.begin(), H.begin() + static_cast<std::ptrdiff_t>(N), B.begin());
  }
  const bool Result = R || S;
  if (Result) RenderBlock();
  return Result;
}

// Advances the seed and scales its upper bits by 2^-24, giving a value from 0 up to but not
// including 1.
Single TToneCellMaster::NextRandom() {
  FNoiseSeed = FNoiseSeed * 1664525u + 1013904223u;
  return static_cast<Single>(FNoiseSeed >> 8) * (1.0f / 16777216.0f);
}

// Works in place on the output block. The order matters: noise is added after quantizing, so it is
// not rounded to the steps, and mono comes last, so it also averages the separate noise of both
// channels.
void TToneCellMaster::RenderBlock() {
  if (!FFXOn || FOutputs.empty() || !FOutputs[0].OutputSum) return;
  std::vector<Single>& B = FOutputs[0].OutputSum->FBlock;
  // Rounded down to an even count, so the loops that read i + 1 stay inside the block.
  const size_t N = B.size() & ~size_t(1);
  if (FEQOn)
    for (size_t i = 0; i < N; i += 2) {
      FEQLeft.FIn = B[i];
      FEQLeft.Process();
      B[i] = FEQLeft.FOut;
      FEQRight.FIn = B[i + 1];
      FEQRight.Process();
      B[i + 1] = FEQRight.FOut;
    }
  // With Quantize at 25 the step is 0.25, and a sample of 0.3 becomes 1.2 steps, rounds to 1 and
  // ends as 0.25. Zero skips the stage and so avoids a division by zero.
  if (FQuantizeStep > 0)
    for (size_t i = 0; i < N; ++i)
      B[i] = static_cast<Single>(RoundToInt(B[i] / FQuantizeStep)) * FQuantizeStep;
  if (FNoiseLevel > 0)
    for (size_t i = 0; i < N; ++i) B[i] += (NextRandom() * 2 - 1) * FNoiseLevel;
  if (FMono)
    for (size_t i = 0; i < N; i += 2) B[i] = B[i + 1] = (B[i] + B[i + 1]) * 0.5f;
}

// The equalizers, the noise seed and the slice position carry on unchanged through a reset.
Integer TToneCellMaster::Reset() { return 1; }

void TToneCellMaster::RenderMasterSlice() {
  if (FSliceCounter == 0) {
    FSlicePos = 0;
    // Without sound, or with a block of another size, the buffer is filled with silence, so the
    // previous block is not heard again.
    if (ProcessBlock() && !FOutputs.empty() && FOutputs[0].OutputSum &&
        FOutputs[0].OutputSum->FBlock.size() == FBlockBuffer.size())
      std::copy(FOutputs[0].OutputSum->FBlock.begin(), FOutputs[0].OutputSum->FBlock.end(),
                FBlockBuffer.begin());
    else
      std::fill(FBlockBuffer.begin(), FBlockBuffer.end(), 0.0f);
  }
  // With FBlockMs at 5, calls 1, 6 and 11 render a block and the others only copy. A block length
  // of 0 counts as 1.
  if (++FSliceCounter >= std::max<Integer>(1, FBlockMs)) FSliceCounter = 0;
  const Integer N = FStereoMsSize;
  // Both ends are checked before the raw copy, which would otherwise run past a buffer.
  if (FSlicePos + N <= static_cast<Integer>(FBlockBuffer.size()) &&
      N <= static_cast<Integer>(FSliceBuffer.size()))
    std::memcpy(FSliceBuffer.data(), FBlockBuffer.data() + FSlicePos, sizeof(Single) * N);
  FSlicePos += N;
}

TToneCellHandle NewCardForMaster() {
  auto* Card = new TToneCellMaster;
  return Card->GetHandle();
}

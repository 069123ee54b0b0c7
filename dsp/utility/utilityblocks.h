// Small kernels of the utility modules and the panel switches: pitch to
// frequency and back, quantizing, relays that pass or block a signal under
// a control signal, multi-pair relays that select between two banks of
// signals, and switches that route one of several input groups.
#pragma once

#include <vector>

#include "dsp/base/dspcontrol.h"
#include "dsp/math/dspmathcontrol.h"

class TDSPPitchToFrequency : public TDSPControl {
 public:
  void Process() override { FOut = PitchToFrequency(FIn); }
  void ProcessInputBlock() override;
  void ProcessInputSample() override;
};

// 0 Hz gives note 0.
class TDSPFrequencyToPitch : public TDSPControl {
 public:
  void Process() override { FOut = FrequencyToPitch(FIn); }
  void ProcessInputBlock() override;
  void ProcessInputSample() override;
};

// Process passes FA while FB > 0. The routines take the control on input 0
// and the signal on input 1.
class TDSPRelay1 final : public TDSPMathControlTwoOperands {
 public:
  void Process() override { FOut = FB > 0 ? FA : 0.0f; }
  void ProcessBuffer() override;
  void ProcessInputBlock() override;
  void ProcessInputSample() override;
};

// FA rounded (ties to even) to a multiple of the step FB. A step below
// 0.0001 counts as 0.0001 on every path, so no path divides by zero.
class TDSPQuantize final : public TDSPMathControlTwoOperands {
 public:
  static constexpr Single MinStep = 0.0001f;
  TDSPQuantize() { FB = 0.1f; }
  void UpdateCoefficients() override;
  void Process() override;
  void ProcessInputBlock() override;
  void ProcessInputSample() override;
};

// Input 1 while input 0 > 0, else input 2.
class TDSPRelay2 : public TDSPControl {
 public:
  void Process() override {}
  void ProcessBuffer() override {}
  void ProcessInputBlock() override;
  void ProcessInputSample() override;
};

// N pairs of inputs (pair k: A at 2k, B at 2k + 1) and N outputs. Input 0 is
// the control and input 1 the threshold: the level routines pass the A
// inputs while the control is above the threshold, the edge routines only on
// the sample at which it rises above it. The output blocks belong to
// SetPairCount, which must run again after a sample-rate change.
class TDSPMultiRelay : public TDSPControl {
 public:
  ~TDSPMultiRelay() override;

  Single FLastControl = 0;
  std::vector<const Single*> FPairInputs;
  std::vector<Single*> FPairOutputs;
  Integer FPairCount = 0;
  Single* FOutput0 = nullptr;
  Single* FOutput1 = nullptr;

  void SetPairCount(SmallInt N);

  virtual void Spare() {}
  virtual void ProcessEdgeBlock();
  virtual void ProcessEdgeSample();
  // Level selection of pair 0 alone, bound by a module with one pair.
  void ProcessSinglePairBlock();
  void ProcessSinglePairSample();

  void ProcessInputBlock() override;
  void ProcessInputSample() override;
  void ProcessBuffer() override {}
  void AllocateBuffers() override {}
  void ClearBufferPointers() override {}
  void FreeBuffers() override {}

 private:
  void Select(Integer i, bool PassA);
  std::vector<std::vector<Single>> FPairStore;
};

class TDSPMultiRelayLevel : public TDSPMultiRelay {};

class TDSPSwitch : public TDSPControl {
 public:
  std::vector<Integer> FPositions;
  void SetCount(Integer N);
  void Process() override { FOut = FIn; }
};

// P positions of N inputs each; the selected position's inputs are copied to
// the N outputs. The blocks belong to SetSize, which must run again after a
// sample-rate change. A position outside 0 .. P - 1 reads the nearest one.
class TDSPMultiSwitch : public TDSPControl {
 public:
  ~TDSPMultiSwitch() override;

  SmallInt FPosition = 0;
  SmallInt FPositionCount = 0;
  SmallInt FOutputCount = 0;
  // Input k of position p at p x N + k.
  std::vector<const Single*> FSwitchInputs;
  std::vector<Single*> FSwitchOutputs;

  void SetSize(SmallInt Positions, SmallInt Outputs);
  const Single*& SwitchInput(Integer Position, Integer Output) {
    return FSwitchInputs[static_cast<size_t>(Position * FOutputCount + Output)];
  }

  void Process() override {}
  void ProcessInputBlock() override;
  void ProcessInputSample() override;
  void AllocateBuffers() override {}
  void FreeBuffers() override {}

 private:
  Integer SelectedPosition() const;
  std::vector<std::vector<Single>> FOutputStore;
};

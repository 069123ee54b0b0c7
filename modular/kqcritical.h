// The two marker bases of the criticality walk, the one-sample delay that
// turns a cycle into a loop computed sample by sample, and the voice
// reduction that ends a released voice once its envelope has died away.
#pragma once

#include <vector>

#include "modular/kqprocessor.h"

// Stateful modules: computed every block even when nothing critical feeds
// them.
class TKQAlwaysCritical : public TSignalProcessor {
 public:
  bool MarkCritical(Byte PolyphonicWalk) override;
  bool CollectRunSteps(TKQBAse* Origin, Integer OutputIndex, Integer& Order,
                       TRTProcsList& Steps, Integer Voice) override;
  bool FindFeedbackConnections(Integer Voice) override;
};

// Event modules: their values travel as static values only.
class TKQNeverCritical : public TSignalProcessor {
 public:
  bool CollectRunSteps(TKQBAse* Origin, Integer OutputIndex, Integer& Order,
                       TRTProcsList& Steps, Integer Voice) override;
  bool FindFeedbackConnections(Integer Voice) override;
  bool GetOutputAddress(Single*& Address, Integer OutputIndex, Integer Voice) override;
};

constexpr Single kDenormalThreshold = 1.0e-7f;

// The kernel of a one-sample delay. Its sample routine writes
// output[i] := input[i - 1] (at i = 0 the last sample of the input block,
// which inside a loop still holds the previous block). Its block routine
// is either the plain delay or the loop: every loop step once per sample,
// the delay's own step first.
class TDSPOneSampleDelay : public TDSPControl {
 public:
  TDSPOneSampleDelay();

  Single FNoise = 1.0e-25f;
  // The loop's steps, resolved once per compile; the render only reads.
  std::vector<TDSPMethod> FLoopSteps;
  SmallInt FLoopLength = 0;
  // 1 test bits, 2 threshold, 3 both, 4 alternating noise, else plain.
  Integer FUndenormalize = 2;

  void SelectSampleRoutine(Integer Undenormalize);
  // Takes Steps as the loop (0 steps: the plain delay) and picks the block
  // routine. Swaps: the old steps come back in Steps, to be freed later.
  void SetLoop(std::vector<TDSPMethod>& Steps);

  void PlainBlock();
  void LoopBlock();
  // Short loops run from routines held in locals, no step count per sample.
  template <int N>
  void ShortLoopBlock();
  template <int Mode>
  void DelaySample();
  void Reset() override;
};

class TKQOneSampleDelay : public TSignalProcessor {
 public:
  TKQOneSampleDelay();

  void CreateKernel(Integer Voice) override;
  void SelectKernelRoutines() override;
  bool BuildDelayLoop(TRTProcsList& Steps, Integer Voice) override;
  TDSPOneSampleDelay* DelayKernel(Integer Voice) const;

  // Loops taken out of the kernels by the last compile, freed by the master
  // once the lock is left.
  std::vector<std::vector<TDSPMethod>> RetiredLoops;
};

// The module that feeds the first input of M, followed through critical
// sources: its link, marked resolved, or null when the input is unlinked,
// disabled or its source cannot be resolved.
TKQLink* ResolveFirstInputSource(TKQBAse& M, TKQBAse*& Source, Integer& Out);

class TKQVoiceReduction : public TKQAlwaysCritical {
 public:
  TKQVoiceReduction();

  SmallInt SourceOutput = 0;

  bool BindSource();
  // Binds the source and counts this reducer on every voice of the level;
  // false (and nothing counted) when the input cannot be bound.
  bool Attach();
  // Every voice that is released and whose source stayed silent past the
  // time-out gets this reducer's release tick, once per release.
  void CheckVoices();
  // A held voice starts its next release with no tick of this reducer.
  void RestartHeldVoices();

  void CreateKernel(Integer Voice) override;
  void PropertiesChanged() override;
  void InputChanged(TKQValueRequest& Request) override;
  void ClearInputValue(Integer Index) override;
};

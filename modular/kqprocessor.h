// A module with one DSP kernel per voice: kernels are created for the
// voice count, wired to their sources' output blocks by the compile, handed
// to the run lists by their bound routines, and computed on demand for
// value requests and static evaluation.
#pragma once

#include <memory>
#include <vector>

#include "modular/kqbase.h"

class TSignalProcessor : public TKQBAse {
 public:
  TSignalProcessor();
  ~TSignalProcessor() override;

  // Voices 0..8; slot 9 is only cleared.
  TDSPControl* Kernels[kMaxModuleVoices + 1] = {};

  virtual void SampleRateChangedHook();
  virtual void SetKernelsSampleRate(Integer SampleRate, Byte BlockMs);
  virtual Integer EffectiveVoice(Integer Voice);

  void SetVoiceCount(Integer Count) override;
  void FreeKernels() override;
  void SampleRateChanged(Integer SampleRate, Byte BlockMs) override;
  bool GetOutputAddress(Single*& Address, Integer OutputIndex, Integer Voice) override;
  void SetKernelInput(Single* Address, Integer InputIndex, Integer Voice) override;
  bool GetRunStep(TRTProcStep& Step, Integer Voice) override;
  bool GetLoopStep(TRTProcStep& Step, Integer Voice) override;
  void GetValue(TKQValueRequest& Request) override;
  void GetLastValue(TKQValueRequest& Request) override;
  void GetBlock(TKQBlockRequest& Request) override;
  void GetBlockWithFeedback(TKQBlockRequest& Request) override;
  void EvaluateStatic() override;
  void InputChanged(TKQValueRequest& Request) override;
  void SelectKernelRoutines() override;
  bool IsMonoKernel() override;
  bool IsMonoPerSample() override;
  bool IsPolyPerSample() override;
  bool IsMonoDecimated() override;
  bool IsPolyDecimated() override;
  void ResetKernelTicks() override;
  Integer IndexOfProperty(const std::string& Name) override;
  void MergeRunSteps(TRTProcsList& Steps, Integer Voice, Byte Final) override;
  void MarkFeedbackInput(Integer InputIndex) override;
  void PropertiesChanged() override;
  Integer Notify(TKQBAse* Sender, Integer Code, Single Value, std::string* Text,
                 Integer Param, Integer Index) override;

  // Port deletion of modules whose ports follow an inner design.
  void DisconnectPort(TKQIOPort& Port, Integer Index);
  void DeleteInput(Integer Index);
  bool DeleteOutput(Integer Index);

  // Replaces the kernels by new ones (a filter, shaper or oscillator whose
  // type changed). The new kernels are made and set up first; the design is
  // then silenced and locked only for the swap and the rewiring compile, and
  // the old kernels are freed after the lock is left, when no render can
  // reach them any more. Make returns the kernel for a voice.
  template <class F>
  void ReplaceKernels(F&& Make);

  // Typed access to a property's value by name; null when absent.
  TSignalProcessorProperty* Property(const std::string& Name);

 protected:
  // Takes Fresh into the slots inside the master's update bracket and
  // recompiles; the old kernels come back in Old, to be freed by the caller
  // once the bracket is closed.
  void SwapKernels(std::vector<std::unique_ptr<TDSPControl>>& Fresh,
                   std::vector<std::unique_ptr<TDSPControl>>& Old);
  void SetupKernel(TDSPControl& Kernel);
  bool KernelStep(TRTProcStep& Step, Integer Voice, bool PerSample);
};

template <class F>
void TSignalProcessor::ReplaceKernels(F&& Make) {
  if (!UsesKernels) return;
  std::vector<std::unique_ptr<TDSPControl>> Fresh, Old;
  for (Integer v = 0; v < VoiceCount; ++v) {
    Fresh.emplace_back(Make(v));
    if (Fresh.back()) SetupKernel(*Fresh.back());
  }
  SwapKernels(Fresh, Old);
  // Old leaves scope here, after the bracket closed.
}

// Case-insensitive property search shared by modules and the list.
Integer FindPropertyIndex(const TSignalProcessorProperties& Properties, const std::string& Name);

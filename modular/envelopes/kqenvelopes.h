// The gated envelope modules: thin modules around the envelope kernels,
// one kernel per voice, always computed per sample.
#pragma once

#include "modular/kqcritical.h"

// Splits each envelope module into a shared base that does the work and a small derived class that
// supplies a list of inputs and a kernel class. The derived constructor calls Setup, which records
// what each input index stands for, and later control values are routed by that record. Setup
// therefore has to run before any value is applied.
class TDSPEnvelope;

// What a control input of an envelope sets on its kernel.
enum class TKQEnvelopeInput : Byte { Gate, Attack, Decay, Sustain, Release, Breakpoint, Decay2 };

class TKQEnvelope : public TKQAlwaysCritical {
 public:
  TKQEnvelope();

  void SelectKernelRoutines() override;
  void InputChanged(TKQValueRequest& Request) override;
  void KernelCreated(Integer Voice) override;
  void ClearInputValue(Integer Index) override;

  bool Logarithmic() const;
  TDSPEnvelope* EnvelopeKernel(Integer Voice) const;

 protected:
  // One row of a module's input list. The short name comes before the full name, which is easy to
  // swap because both are plain strings.
  struct TInput {
    TKQEnvelopeInput Role;
    const char* ShortName;
    const char* Name;
    Single Minimum, Maximum, Default, Step;
  };
  void Setup(const char* Name, const char* Caption, Integer Help, const char* Description,
             std::initializer_list<TInput> Inputs, const char* OutputDescription = nullptr);
  void Apply(TDSPEnvelope& K, Integer Input, Single Value);
  // Indexed by input number. Entries beyond the module's inputs stay Gate, the zero value, so
  // Apply checks the index against InputCount before it reads a role.
  TKQEnvelopeInput Roles[8] = {};
};

class TKQADSREnvelope : public TKQEnvelope {
 public:
  TKQADSREnvelope();
  void CreateKernel(Integer Voice) override;
};
class TKQADEnvelope : public TKQEnvelope {
 public:
  TKQADEnvelope();
  void CreateKernel(Integer Voice) override;
};
class TKQADREnvelope : public TKQEnvelope {
 public:
  TKQADREnvelope();
  void CreateKernel(Integer Voice) override;
};
class TKQAEnvelope : public TKQEnvelope {
 public:
  TKQAEnvelope();
  void CreateKernel(Integer Voice) override;
};
class TKQDSREnvelope : public TKQEnvelope {
 public:
  TKQDSREnvelope();
  void CreateKernel(Integer Voice) override;
};
class TKQDREnvelope : public TKQEnvelope {
 public:
  TKQDREnvelope();
  void CreateKernel(Integer Voice) override;
};
class TKQDEnvelope : public TKQEnvelope {
 public:
  TKQDEnvelope();
  void CreateKernel(Integer Voice) override;
};
class TKQDBDREnvelope : public TKQEnvelope {
 public:
  TKQDBDREnvelope();
  void CreateKernel(Integer Voice) override;
};

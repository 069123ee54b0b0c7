// Bases of the math operator kernels: operands held in fields (FA, FB) that
// a direct owner sets through setters, or that the block and sample routines
// load from input blocks 0 and 1 for every sample. Process computes FOut
// from the operands.
//
// The math base also offers the fused routines: one pass over the block (or
// one sample) that computes a whole run of chained add, subtract, multiply,
// round and absolute-value kernels (see chainfusion.cpp).
#pragma once

#include <vector>

#include "dsp/base/dspcontrol.h"

constexpr int DSPChainKernels = 8;
constexpr int DSPChainOperands = 6;

// What a fused routine reads: input 0 and 1 of chained kernel k at 2k and
// 2k + 1, the output of kernel k, and the live and static operand of
// kernels 0..5.
struct TDSPChainTable {
  const Single* In[2 * DSPChainKernels] = {};
  Single* Out[DSPChainKernels] = {};
  const Single* Live[DSPChainOperands] = {};
  const Single* Static[DSPChainOperands] = {};
};

class TDSPMathControl : public TDSPControl {
 public:
  Single FState = 0;  // running state of the phase and FM kernels
  // Filled only when a run is fused onto this kernel; only arithmetic
  // kernels can start one, so only they carry it.
  TDSPChainTable FChain;

  // Setting an operand restarts the phase of the phase and FM kernels.
  void UpdateCoefficients() override;
  void GetFusedProcedure(TDSPControlArray& Chain, Integer& Count, TDSPMethod& Proc, Byte Mode,
                         Byte Query) override;

  // The fused routines, bound to the first kernel of the run; they read the
  // fused-chain table that GetFusedProcedure filled with Query 0.
  void FusedRoutine1();
  void FusedRoutine2();
  void FusedRoutine3();
  void FusedRoutine4();
  void FusedRoutine5();
  void FusedRoutine6();
  void FusedRoutine7();
  void FusedRoutine8();
  void FusedRoutine9();
  void FusedRoutine10();
  void FusedRoutine11();
  void FusedRoutine12();
  void FusedRoutine13();
  void FusedRoutine14();
  void FusedRoutine15();
  void FusedRoutine16();
  void FusedRoutine17();
  void FusedRoutine18();
  void FusedRoutine19();
  void FusedRoutine20();
  void FusedRoutine21();
  void FusedRoutine22();
  void FusedRoutine23();
  void FusedRoutine24();
  void FusedRoutine25();
  void FusedRoutine26();
  void FusedRoutine27();

 private:
  template <bool Block, char... Ops>
  void RunChain();
  void FillChainTable(const TDSPControlArray& Chain, Integer Kernels);
};

// Operand A takes the place of the input: every one-operand kernel computes
// FOut from FA.
class TDSPMathControlOneOperand : public TDSPMathControl {
 public:
  Single* FABuf = nullptr;  // own operand-A block
  Single FA = 0;

  void SetOperandA(Single Value);
  void SetOperandAAll(Single Value);

  // Own blocks: FABuf and FOutBuf, zero-filled (FInBuf is allocated by the
  // base but only the clipper reads it).
  void AllocateBuffers() override;
  void FreeBuffers() override;
  void ClearBufferPointers() override;
  // FA from FABuf, Process, FOut into FOutBuf.
  void ProcessBuffer() override;
  void ProcessInputBlock() override;
  void ProcessInputSample() override;

 protected:
  std::vector<Single> FAStore;
};

class TDSPMathControlTwoOperands : public TDSPMathControlOneOperand {
 public:
  Single* FBBuf = nullptr;  // own operand-B block
  Single FB = 0;

  virtual void SetOperandB(Single Value);
  void SetOperandBAll(Single Value);

  void AllocateBuffers() override;
  void FreeBuffers() override;
  void ClearBufferPointers() override;
  void ProcessBuffer() override;
  void ProcessInputBlock() override;
  void ProcessInputSample() override;

 protected:
  std::vector<Single> FBStore;
};

// Remembers whether operand A was positive when last set.
class TDSPOnlyPos1Op : public TDSPMathControlOneOperand {
 public:
  Byte FAPositive = 0;
  void UpdateCoefficients() override;
};

// Remembers whether operand B was positive when last set.
class TDSPOnlyPos2Op : public TDSPMathControlTwoOperands {
 public:
  Byte FBPositive = 0;
  void UpdateCoefficients() override;
};

// The loops of a concrete kernel with its Process called directly (not
// through the virtual slot), so that the per-sample work is inlined.
template <class Derived, class Base = TDSPMathControlOneOperand>
class TDSPOneOpKernel : public Base {
 public:
  void ProcessBuffer() override {
    Derived& Self = static_cast<Derived&>(*this);
    for (Integer i = 0; i <= this->FBlockLast; ++i) {
      Self.FA = this->FABuf[i];
      Self.Derived::Process();
      this->FOutBuf[i] = Self.FOut;
    }
  }
  void ProcessInputBlock() override {
    Derived& Self = static_cast<Derived&>(*this);
    const Single* A = this->FInputs[0];
    Single* Out = this->FOutBuf;
    for (Integer i = 0; i <= this->FBlockLast; ++i) {
      Self.FA = A[i];
      Self.Derived::Process();
      Out[i] = Self.FOut;
    }
  }
  void ProcessInputSample() override {
    Derived& Self = static_cast<Derived&>(*this);
    const SmallInt i = CurrentSampleIndex;
    Self.FA = this->FInputs[0][i];
    Self.Derived::Process();
    this->FOutBuf[i] = Self.FOut;
  }
};

template <class Derived, class Base = TDSPMathControlTwoOperands>
class TDSPTwoOpKernel : public Base {
 public:
  void ProcessBuffer() override {
    Derived& Self = static_cast<Derived&>(*this);
    for (Integer i = 0; i <= this->FBlockLast; ++i) {
      Self.FA = this->FABuf[i];
      Self.FB = this->FBBuf[i];
      Self.Derived::Process();
      this->FOutBuf[i] = Self.FOut;
    }
  }
  void ProcessInputBlock() override {
    Derived& Self = static_cast<Derived&>(*this);
    const Single* A = this->FInputs[0];
    const Single* B = this->FInputs[1];
    Single* Out = this->FOutBuf;
    for (Integer i = 0; i <= this->FBlockLast; ++i) {
      Self.FA = A[i];
      Self.FB = B[i];
      Self.Derived::Process();
      Out[i] = Self.FOut;
    }
  }
  void ProcessInputSample() override {
    Derived& Self = static_cast<Derived&>(*this);
    const SmallInt i = CurrentSampleIndex;
    Self.FA = this->FInputs[0][i];
    Self.FB = this->FInputs[1][i];
    Self.Derived::Process();
    this->FOutBuf[i] = Self.FOut;
  }
};

// N-input sums and products. The routines read FMultiInputs, not FInputs;
// the first three are cached for the three-input routines, so inputs are
// best pointed through SetMultiInput, which refreshes the cache.
class TDSPMultiOp : public TDSPControl {
 public:
  TDSPMultiOp();

  SmallInt FInputCount = 0;
  std::vector<Single> FValues;
  std::vector<Single*> FValueBufs;
  std::vector<const Single*> FMultiInputs;
  const Single* FIn0 = ZeroBlock;
  const Single* FIn1 = ZeroBlock;
  const Single* FIn2 = ZeroBlock;

  // Rebuilds the value blocks and inputs (every input at ZeroBlock); three
  // inputs bind the three-input routines, any other count the general ones.
  virtual void SetInputCount(SmallInt N);
  virtual void Process3Block() = 0;
  virtual void Process3Sample() = 0;

  void SetMultiInput(Integer Index, const Single* Block);
  void SetValue(Integer Index, Single Value) { FValues[static_cast<size_t>(Index)] = Value; }

  void AllocateBuffers() override;
  void FreeBuffers() override;

 protected:
  void RefreshInputCache(const Single* Unfed);
  std::vector<std::vector<Single>> FValueStore;
};

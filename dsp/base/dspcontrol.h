// The per-sample signal kernel every DSP block is built on, and the base of
// the devices, drivers, engine and rack for its rate handling and blocks.
//
// A kernel has a current input and output value, a Process step between
// them, optional blocks of its own, sixteen input pointers through which the
// modular engine feeds it other kernels' output blocks, and two bound
// routines (one per block, one per sample) that the engine puts into its run
// lists. Routines run on a rendering thread: they allocate nothing and take
// no locks.
#pragma once

#include <type_traits>
#include <vector>

#include "dsp/base/constblocks.h"
#include "dsp/base/dspbase.h"

class TDSPControl;

// Index, inside the current block, of the sample that sample routines
// compute. Only the modular engine's one-sample delay writes it while it runs
// a feedback loop sample by sample. One per thread, so that a live render and
// an offline export running at the same time keep their own positions.
inline thread_local SmallInt CurrentSampleIndex = 0;

// A routine bound to its object (a method pointer): the form in which the
// modular engine keeps kernel steps. Binding a virtual routine calls the
// object's override.
struct TDSPMethod {
  using TRoutine = void (TDSPControl::*)();

  TRoutine Routine = nullptr;
  TDSPControl* Object = nullptr;

  TDSPMethod() = default;
  TDSPMethod(TDSPControl* AObject, TRoutine ARoutine) : Routine(ARoutine), Object(AObject) {}

  // Binds a routine of a class derived from TDSPControl (the routine may
  // belong to a base class of the object's class).
  template <class T, class R>
  static TDSPMethod Bind(T* AObject, void (R::*ARoutine)()) {
    static_assert(std::is_base_of_v<R, T>, "the routine must belong to the object's class");
    static_assert(std::is_base_of_v<TDSPControl, R>, "routines are kernel routines");
    return TDSPMethod(AObject, static_cast<TRoutine>(ARoutine));
  }

  bool Assigned() const { return Routine != nullptr && Object != nullptr; }
  explicit operator bool() const { return Assigned(); }
  bool operator==(const TDSPMethod& Other) const = default;

  inline void operator()() const;
};

// A chain of kernels handed to GetFusedProcedure, in run order.
using TDSPControlArray = std::vector<TDSPControl*>;

// Per-voice counter of AdvanceVoiceTick.
struct TDSPVoiceTick {
  Integer Count = 0;
  Integer Period = 0;
};

constexpr int DSPInputCount = 16;

class TDSPControl : public TDSPBaseControl {
 public:
  TDSPControl();
  // Frees the blocks this class allocated. A subclass that allocates further
  // blocks frees them in its own destructor (virtual calls made from here
  // no longer reach it).
  ~TDSPControl() override;

  TDSPControl(const TDSPControl&) = delete;
  TDSPControl& operator=(const TDSPControl&) = delete;

  Byte FOwnBuffers = 0;           // allocate own input and output blocks
  Single FIn = 0;                 // current input value
  Single FOut = 0;                // current output value
  Single* FInBuf = nullptr;       // own input block (nil without own blocks)
  Single* FOutBuf = nullptr;      // output block other kernels read
  // Input blocks; each points at ZeroBlock after construction. Kernels
  // never write through them: the constant blocks are shared.
  const Single* FInputs[DSPInputCount] = {};
  // Written by the modular engine before it builds its run lists.
  Byte FInputAStatic = 0;         // input 0 is constant over a block
  Byte FInputBStatic = 0;         // input 1 is constant over a block
  Byte FOutputFlag = 0;           // taken from the module's output port 0
  std::vector<TDSPVoiceTick> FVoiceTicks;
  SmallInt FSubTick = 0;
  SmallInt FSubTickPeriod = 0;
  SmallInt FTick = 0;
  SmallInt FTickPeriod = 0;
  TDSPMethod FBlockProc;          // ProcessInputBlock after construction
  TDSPMethod FSampleProc;         // ProcessInputSample after construction

  // Takes effect at the next AllocateBuffers.
  virtual void SetOwnBuffers(bool Flag);
  virtual void SetOutput(Single Value);
  // FIn from FInBuf, Process, FOut into FOutBuf, for the whole block.
  virtual void ProcessBuffer();
  virtual void ProcessBufferAt(SmallInt Index);
  // Computes FOut from FIn and the kernel's state; the base gives 0.
  virtual void Process();
  virtual void Reset();
  virtual void UpdateCoefficients();
  virtual void AdvanceTick();
  virtual void AdvanceSubTick();
  virtual void AdvanceVoiceTick(Integer Index);
  virtual void SetInput(Single Value);
  // Copies one block (FBlockSize Singles) into FInBuf.
  virtual void CopyToInputBuffer(const Single* Source);
  virtual void SetInputAll(Single Value);
  virtual void SetInputAt(Single Value, SmallInt Index);
  virtual void InitState();
  virtual void FillBuffer(Single* Block, Single Value);
  // Frees, then (with own blocks) allocates FInBuf and FOutBuf of one block
  // each, zero-filled. Subclasses allocate their further blocks here.
  virtual void AllocateBuffers();
  virtual void FreeBuffers();
  virtual void ClearBufferPointers();
  // The block routine: input 0 block-wise through Process into FOutBuf.
  virtual void ProcessInputBlock();
  // The sample routine: the same for the sample at CurrentSampleIndex only.
  virtual void ProcessInputSample();
  // Offers one routine computing this kernel and the Count kernels after it
  // in Chain. The base fuses nothing: Count -1 and an unassigned routine.
  virtual void GetFusedProcedure(TDSPControlArray& Chain, Integer& Count, TDSPMethod& Proc,
                                 Byte Mode, Byte Query);

  // Sets the geometry, then reallocates own blocks to the new block size.
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

  Single FrequencyToPhaseStep(Single Hz);
  Single PitchToFrequency(Single Note);
  Single FrequencyToPitch(Single Hz);

 private:
  // What AllocateBuffers took from the heap, so that FreeBuffers releases
  // exactly that even if the flag or the pointers changed meanwhile.
  Single* FAllocIn = nullptr;
  Single* FAllocOut = nullptr;
};

inline void TDSPMethod::operator()() const { (Object->*Routine)(); }

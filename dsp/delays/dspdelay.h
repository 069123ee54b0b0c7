// Delay-line kernels: plain integer delays, loops of settable length,
// fractional (linearly interpolated) delays, feedback combs and all-passes in
// integer and fractional forms, and the waveguide delays of plucked and
// blown tones, whose loop is averaged, tuned to a note and may be read at a
// modulated offset.
//
// Parameters come from setters or, per block or per sample, from input
// blocks: 1 time, 2 feedback, 3 tune note or mix, 4 read offset, 5 decay
// probability. The buffer is sized by SetMaxLength from the samples per
// millisecond at that moment; an owner that changes the sample rate calls it
// again so that the buffer follows.
#pragma once

#include <vector>

#include "dsp/base/dspcontrol.h"
#include "dsp/oscillators/dsprandom.h"

class TDSPDelay : public TDSPControl {
 public:
  TDSPDelay();

  static constexpr Single MinDelayTime = 1e-7f;
  static constexpr Single MaxFeedback = 0.999f;
  // Extra slots past the buffer length, so that an interpolation partner
  // one past the end stays inside the allocation.
  static constexpr Integer BufferSlack = 18;

  Single FWet = 0.5f;
  Single FDry = 0.5f;
  Single FMix = 0.5f;
  Single* FDecayBuf = nullptr;    // waveguides: decay probability per sample
  Single* FOffsetBuf = nullptr;   // waveguides: read offset per sample
  Integer FTimeUnit = 0;          // 1 = seconds, otherwise milliseconds
  Single FTuneNote = -1000;       // -1000 = not set
  Single FDecayProbability = 1;
  Single FReadOffset = 0;
  Single FReadStep = 0.001f;
  Single FReadPosition = 0;
  Single FTimeFactor = 1;
  Integer FMaxLength = 0;         // ms
  Integer FBufferLength = 0;      // samples
  Integer FReadIndex = 0;
  Integer FNextIndex = 0;
  Single FFraction = 0;
  Single FLoopPosition = 0;
  Integer FWritePos = 0;
  std::vector<Single> FBuffer;    // FBufferLength + BufferSlack
  Single FDelayTime = -1;         // as last set; -1 so the first setting applies
  Single FDelayLength = 100;      // samples
  Integer FLoopLength = 0;
  Integer FDelayWhole = 0;        // Trunc(FDelayLength), read by the integer delays
  Single FFeedback = 0;
  Single FLoopState = 0;

  virtual void AdvanceWritePos();
  virtual void SetDelayTime(Single Time);
  virtual void SetDelayTimeValue(Single Time) { SetDelayTime(Time); }
  virtual void SetDelayTimeVar(const Single& Time) { SetDelayTime(Time); }
  virtual void SetDelayTimeVar2(const Single& Time) { SetDelayTime(Time); }
  virtual void SetFeedback(Single X);
  virtual void SetFeedbackValue(Single X) { SetFeedback(X); }
  virtual void SetFeedbackVar(const Single& X) { SetFeedback(X); }
  virtual void SetFeedbackVar2(const Single& X) { SetFeedback(X); }
  virtual void ProcessTimeInputBlock();
  virtual void ProcessTimeInputSample();
  virtual void ProcessTimeFeedbackInputBlock();
  virtual void ProcessTimeFeedbackInputSample();
  virtual void ProcessFeedbackInputBlock();
  virtual void ProcessFeedbackInputSample();
  virtual void ProcessTimeFeedbackTuneInputBlock();
  virtual void ProcessTimeFeedbackTuneInputSample();
  virtual void ProcessTimeFeedbackMixInputBlock();
  virtual void ProcessTimeFeedbackMixInputSample();
  virtual void ProcessAllInputsBlock();
  virtual void ProcessAllInputsSample();
  virtual void SetTuneNote(Single Note);
  virtual void SetTuneNoteValue(Single Note) { SetTuneNote(Note); }
  virtual void SetTuneNoteVar(const Single& Note) { SetTuneNote(Note); }
  virtual void SetTuneNoteVar2(const Single& Note) { SetTuneNote(Note); }

  void SetMix(Single X);
  void SetTimeUnit(Integer Unit);
  // Reallocates and clears the buffer for Ms milliseconds at the current
  // rate, then applies the delay time again (clamped to the new buffer).
  void SetMaxLength(Integer Ms);
  void SetReadOffset(Single X) { FReadOffset = X; }
  void SetDecayProbability(Single P);

  void ProcessBuffer() override;
  void ProcessInputBlock() override;
  void ProcessInputSample() override;

  void Process() override {
    Single* Buf = FBuffer.data();
    Buf[FWritePos] = FIn;
    Integer R = FWritePos - FDelayWhole;
    if (R < 0) R += FBufferLength;
    FOut = Buf[R];
    if (++FWritePos >= FBufferLength) FWritePos = 0;
  }

  void AllocateBuffers() override;
  void FreeBuffers() override;
  void ClearBufferPointers() override;

 protected:
  enum : int { dpTime = 1, dpFeedback = 2, dpTune = 4, dpMix = 8, dpAll = 16 };

  static Single Flush(Single X) { return (X > -1e-7f && X < 1e-7f) ? 0.0f : X; }
  // Linear interpolation at Q in [0, D) over the loop of D slots.
  Single LoopValue(Single Q, Integer& I) const {
    I = static_cast<Integer>(Q);
    Integer J = I + 1;
    if (J >= FLoopLength) J = 0;
    const Single F = Q - static_cast<Single>(I);
    return (1.0f - F) * FBuffer[static_cast<size_t>(I)] + F * FBuffer[static_cast<size_t>(J)];
  }
  // A loop of at least one slot; a step longer than the loop wraps as often
  // as it must, so the position never leaves the buffer.
  void StepLoopPosition() {
    FLoopPosition += FReadStep;
    while (FLoopPosition >= static_cast<Single>(FLoopLength)) FLoopPosition -= static_cast<Single>(FLoopLength);
  }

  template <int P>
  void ApplyParameters(Integer i) {
    if constexpr ((P & (dpTime | dpAll)) != 0) {
      const Single T = FInputs[1][i];
      if (T != FDelayTime) SetDelayTime(T);
    }
    if constexpr ((P & (dpFeedback | dpAll)) != 0) {
      Single X = FInputs[2][i];
      if (X < -MaxFeedback) X = -MaxFeedback;
      if (X > MaxFeedback) X = MaxFeedback;
      FFeedback = X;
    }
    if constexpr ((P & (dpTune | dpAll)) != 0) {
      const Single N = FInputs[3][i];
      if (N != FTuneNote) SetTuneNote(N);
    }
    if constexpr ((P & dpMix) != 0) {
      const Single M = FInputs[3][i];
      if (M != FMix) SetMix(M);
    }
    if constexpr ((P & dpAll) != 0) {
      FReadOffset = FInputs[4][i];
      FDecayProbability = FInputs[5][i];
    }
  }

  // The class's own Process is called directly, so the loop is inlined.
  template <class D, int P>
  void RunBlock(D& Self) {
    const Single* In = FInputs[0];
    for (Integer i = 0; i <= FBlockLast; ++i) {
      ApplyParameters<P>(i);
      Self.FIn = In[i];
      Self.D::Process();
      FOutBuf[i] = Self.FOut;
    }
  }
  template <class D, int P>
  void RunSample(D& Self) {
    const SmallInt i = CurrentSampleIndex;
    ApplyParameters<P>(i);
    Self.FIn = FInputs[0][i];
    Self.D::Process();
    FOutBuf[i] = Self.FOut;
  }
  template <class D>
  void RunOwnBlock(D& Self) {
    for (Integer i = 0; i <= FBlockLast; ++i) {
      Self.FIn = FInBuf[i];
      Self.D::Process();
      FOutBuf[i] = Self.FOut;
    }
  }

 private:
  std::vector<Single> FExtraStore;
};

// The routines of a delay class over its own Process; the time sample
// routine is left out for the fractional family, which answers it with an
// inline fractional delay.
#define DSP_DELAY_COMMON_ROUTINES(C)                                                      \
  void ProcessInputBlock() override { RunBlock<C, 0>(*this); }                            \
  void ProcessInputSample() override { RunSample<C, 0>(*this); }                          \
  void ProcessTimeInputBlock() override { RunBlock<C, dpTime>(*this); }                   \
  void ProcessTimeFeedbackInputBlock() override { RunBlock<C, dpTime | dpFeedback>(*this); } \
  void ProcessTimeFeedbackInputSample() override { RunSample<C, dpTime | dpFeedback>(*this); } \
  void ProcessFeedbackInputBlock() override { RunBlock<C, dpFeedback>(*this); }           \
  void ProcessFeedbackInputSample() override { RunSample<C, dpFeedback>(*this); }         \
  void ProcessTimeFeedbackTuneInputBlock() override {                                     \
    RunBlock<C, dpTime | dpFeedback | dpTune>(*this);                                     \
  }                                                                                       \
  void ProcessTimeFeedbackTuneInputSample() override {                                    \
    RunSample<C, dpTime | dpFeedback | dpTune>(*this);                                    \
  }                                                                                       \
  void ProcessTimeFeedbackMixInputBlock() override {                                      \
    RunBlock<C, dpTime | dpFeedback | dpMix>(*this);                                      \
  }                                                                                       \
  void ProcessTimeFeedbackMixInputSample() override {                                     \
    RunSample<C, dpTime | dpFeedback | dpMix>(*this);                                     \
  }                                                                                       \
  void ProcessAllInputsBlock() override { RunBlock<C, dpAll>(*this); }                    \
  void ProcessAllInputsSample() override { RunSample<C, dpAll>(*this); }

#define DSP_DELAY_ROUTINES(C)                                                    \
  DSP_DELAY_COMMON_ROUTINES(C)                                                   \
  void ProcessBuffer() override { RunOwnBlock<C>(*this); }                       \
  void ProcessTimeInputSample() override { RunSample<C, dpTime>(*this); }

// A delay of Trunc(delay length) samples.
class TDSPIntegerDelay : public TDSPDelay {
 public:
  DSP_DELAY_ROUTINES(TDSPIntegerDelay)
};

// Keeps the write position inside the loop when the length changes.
class TDSPDelaySetLength : public TDSPDelay {
 public:
  TDSPDelaySetLength();
  void SetDelayTime(Single Time) override;
  DSP_DELAY_ROUTINES(TDSPDelaySetLength)
};

// A loop of D slots: each input returns D calls later.
class TDSPLoopDelay : public TDSPDelaySetLength {
 public:
  void Process() override {
    Single* Buf = FBuffer.data();
    FOut = Buf[FWritePos];
    Buf[FWritePos] = FIn;
    if (++FWritePos >= FLoopLength) FWritePos = 0;
  }
  DSP_DELAY_ROUTINES(TDSPLoopDelay)
};

class TDSPFbkDelaySetLength : public TDSPDelaySetLength {
 public:
  DSP_DELAY_ROUTINES(TDSPFbkDelaySetLength)
};

// Base of the fractional combs and all-passes: the loop holds one slot more
// than the whole delay and is read at a fractional rate.
class TDSPFbkDelayBase : public TDSPDelaySetLength {
 public:
  TDSPFbkDelayBase();
  void SetDelayTime(Single Time) override;
  DSP_DELAY_ROUTINES(TDSPFbkDelayBase)
};

class TDSPAllPassFilter : public TDSPDelaySetLength {
 public:
  void Process() override {
    Single* Buf = FBuffer.data();
    const Single H = Buf[FWritePos];
    Buf[FWritePos] = FFeedback * H + FIn;
    FOut = H - FFeedback * Buf[FWritePos];
    if (++FWritePos >= FLoopLength) FWritePos = 0;
  }
  DSP_DELAY_ROUTINES(TDSPAllPassFilter)
};

class TDSPAllPassFilter2 : public TDSPDelaySetLength {
 public:
  void Process() override {
    Single* Buf = FBuffer.data();
    const Single A = Buf[FWritePos];
    FOut = A - FIn;
    Buf[FWritePos] = FIn + A * FFeedback;
    if (++FWritePos >= FLoopLength) FWritePos = 0;
  }
  DSP_DELAY_ROUTINES(TDSPAllPassFilter2)
};

class TDSPCombFilter : public TDSPFbkDelaySetLength {
 public:
  void Process() override {
    Single* Buf = FBuffer.data();
    FOut = Buf[FWritePos];
    Buf[FWritePos] = Buf[FWritePos] * FFeedback + FIn;
    if (++FWritePos >= FLoopLength) FWritePos = 0;
  }
  DSP_DELAY_ROUTINES(TDSPCombFilter)
};

// The loop is smoothed by wet and dry (mix and 1 - mix) before it is fed
// back.
class TDSPCombFilter2 : public TDSPFbkDelaySetLength {
 public:
  void Process() override {
    Single* Buf = FBuffer.data();
    const Single O = Flush(Buf[FWritePos]);
    FOut = O;
    FLoopState = Flush(O * FWet + FLoopState * FDry);
    Buf[FWritePos] = FLoopState * FFeedback + FIn;
    if (++FWritePos >= FLoopLength) FWritePos = 0;
  }
  DSP_DELAY_ROUTINES(TDSPCombFilter2)
};

class TDSPCombFilterFrac : public TDSPFbkDelayBase {
 public:
  void Process() override {
    Integer I;
    FOut = Flush(LoopValue(FLoopPosition, I));
    Single& Slot = FBuffer[static_cast<size_t>(I)];
    Slot = Flush(Slot * FFeedback + FIn);
    StepLoopPosition();
  }
  DSP_DELAY_ROUTINES(TDSPCombFilterFrac)
};

class TDSPCombFilter2Frac : public TDSPFbkDelayBase {
 public:
  void Process() override {
    Integer I;
    FOut = Flush(LoopValue(FLoopPosition, I));
    FLoopState = Flush(FOut * FWet + FLoopState * FDry);
    FBuffer[static_cast<size_t>(I)] = FLoopState * FFeedback + FIn;
    StepLoopPosition();
  }
  DSP_DELAY_ROUTINES(TDSPCombFilter2Frac)
};

class TDSPAllPassFilterFrac : public TDSPFbkDelayBase {
 public:
  void Process() override {
    const Integer I = static_cast<Integer>(FLoopPosition);
    Single& Slot = FBuffer[static_cast<size_t>(I)];
    const Single H = Slot;
    Slot = FFeedback * H + FIn;
    Integer Unused;
    FOut = H - FFeedback * LoopValue(FLoopPosition, Unused);
    StepLoopPosition();
  }
  DSP_DELAY_ROUTINES(TDSPAllPassFilterFrac)
};

class TDSPAllPassFilter2Frac : public TDSPFbkDelayBase {
 public:
  void Process() override {
    Integer I;
    const Single B = Flush(LoopValue(FLoopPosition, I));
    FOut = B - FIn;
    FBuffer[static_cast<size_t>(I)] = FIn + FFeedback * B;
    StepLoopPosition();
  }
  DSP_DELAY_ROUTINES(TDSPAllPassFilter2Frac)
};

// A linearly interpolated delay of exactly the delay length. Every path
// advances before it writes, so the read point never lies ahead of the
// newest sample (which would blend in the oldest slot of the buffer).
class TDSPFractionalDelay : public TDSPDelay {
 public:
  void Process() override {
    if (++FWritePos >= FBufferLength) FWritePos = 0;
    FBuffer[static_cast<size_t>(FWritePos)] = FIn;
    FOut = ReadFractional();
  }
  // The inline fractional delay, for this class and every class below it.
  void ProcessTimeInputSample() override;
  DSP_DELAY_COMMON_ROUTINES(TDSPFractionalDelay)
  void ProcessBuffer() override { RunOwnBlock<TDSPFractionalDelay>(*this); }

 protected:
  Single ReadFractional() {
    Single R = static_cast<Single>(FWritePos) - FDelayLength;
    if (R < 0) R += static_cast<Single>(FBufferLength);
    // R is not negative, so the plain truncation is the floor; at an exact
    // integer it reads the same value as the rounding floor (weight 1 on the
    // next slot instead of weight 1 on this one).
    Integer I = static_cast<Integer>(R);
    const Single F = R - static_cast<Single>(I);
    if (I >= FBufferLength) I -= FBufferLength;  // R rounded up to the length
    Integer J = I + 1;
    if (J >= FBufferLength) J = 0;
    return (1.0f - F) * FBuffer[static_cast<size_t>(I)] + F * FBuffer[static_cast<size_t>(J)];
  }
};

class TDSPFractionalLoopDelay : public TDSPFractionalDelay {
 public:
  TDSPFractionalLoopDelay();
  void SetDelayTime(Single Time) override;
  void Process() override {
    Integer I;
    FOut = LoopValue(FLoopPosition, I);
    FBuffer[static_cast<size_t>(I)] = FIn;
    StepLoopPosition();
  }
  DSP_DELAY_COMMON_ROUTINES(TDSPFractionalLoopDelay)
  void ProcessBuffer() override { RunOwnBlock<TDSPFractionalLoopDelay>(*this); }
};

// The loop of a plucked or blown tone: each slot is averaged with its
// neighbour and scaled by the feedback as it is rewritten, and the loop is
// read at the read step (which SetTuneNote sets to sound a note).
class TDSPWaveguideDelay : public TDSPFractionalLoopDelay {
 public:
  TDSPWaveguideDelay() {
    FRandom.SeedFrom(reinterpret_cast<uintptr_t>(this));
    SetDelayTime(FDelayTime);
  }
  void SetDelayTime(Single Time) override;
  void Process() override {
    WriteLoop();
    FOut = ReadAt(FReadPosition);
    StepRead();
  }
  DSP_DELAY_COMMON_ROUTINES(TDSPWaveguideDelay)
  // Own blocks: the decay probability and read offset come per sample from
  // the two extra blocks.
  void ProcessBuffer() override { RunWaveguideBlock<TDSPWaveguideDelay>(*this); }

 protected:
  TDSPRandom FRandom;

  void WriteLoop() {
    Single* Buf = FBuffer.data();
    Integer P = FWritePos - 1;
    if (P < 0) P = FLoopLength - 1;
    Buf[FWritePos] = (Buf[FWritePos] + Buf[P]) * 0.5f * FFeedback + FIn;
    if (++FWritePos >= FLoopLength) FWritePos = 0;
  }
  // The loop write under the decay probability: a loop that is not written
  // keeps replaying unchanged.
  void WriteLoopMaybe() {
    if (FRandom.Next() < FDecayProbability) {
      WriteLoop();
    } else if (++FWritePos >= FLoopLength) {
      FWritePos = 0;
    }
  }
  Single ReadAt(Single Q) {
    Integer I;
    return LoopValue(Q, I);
  }
  void StepRead() {
    FReadPosition += FReadStep;
    while (FReadPosition >= static_cast<Single>(FLoopLength)) FReadPosition -= static_cast<Single>(FLoopLength);
  }
  Single IntoLoop(Single Q) const {
    const Single D = static_cast<Single>(FLoopLength);
    while (Q >= D) Q -= D;
    while (Q < 0) Q += D;
    // Rounding can leave D itself after adding it to a tiny negative value.
    return Q >= D ? 0.0f : Q;
  }
  template <class D>
  void RunWaveguideBlock(D& Self) {
    for (Integer i = 0; i <= FBlockLast; ++i) {
      FDecayProbability = FDecayBuf[i];
      FReadOffset = FOffsetBuf[i];
      Self.FIn = FInBuf[i];
      Self.D::Process();
      FOutBuf[i] = Self.FOut;
    }
  }
};

class TDSPWaveGuideDelay2 : public TDSPWaveguideDelay {
 public:
  void Process() override {
    WriteLoopMaybe();
    FOut = ReadAt(FReadPosition);
    StepRead();
  }
  DSP_DELAY_COMMON_ROUTINES(TDSPWaveGuideDelay2)
  void ProcessBuffer() override { RunWaveguideBlock<TDSPWaveGuideDelay2>(*this); }
};

// Read at the read position plus the read offset (in samples), both kept in
// the loop.
class TDSPWaveGuideDelayFM1 : public TDSPWaveGuideDelay2 {
 public:
  void Process() override {
    WriteLoop();
    ReadModulated();
  }
  DSP_DELAY_COMMON_ROUTINES(TDSPWaveGuideDelayFM1)
  void ProcessBuffer() override { RunWaveguideBlock<TDSPWaveGuideDelayFM1>(*this); }

 protected:
  void ReadModulated() {
    FOut = ReadAt(IntoLoop(FReadPosition + FReadOffset));
    FReadPosition = IntoLoop(FReadPosition + FReadStep);
  }
};

class TDSPWaveGuideDelayFM2 : public TDSPWaveGuideDelayFM1 {
 public:
  void Process() override {
    WriteLoopMaybe();
    ReadModulated();
  }
  DSP_DELAY_COMMON_ROUTINES(TDSPWaveGuideDelayFM2)
  void ProcessBuffer() override { RunWaveguideBlock<TDSPWaveGuideDelayFM2>(*this); }
};

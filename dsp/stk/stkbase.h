// Base blocks of the physical models and several effects, after the
// published algorithms of the Synthesis ToolKit: the root, the instrument
// base, the direct-form filter and its three delay lines (integer, linear
// interpolation, all-pass interpolation). One Process call is one tick: In
// in, Out out.
#pragma once

#include <vector>

#include "dsp/base/dspcontrol.h"

class TDSPSTK_Stk : public TDSPControl {};

class TDSPSTK_Instrmnt : public TDSPSTK_Stk {
 public:
  TDSPSTK_Instrmnt() { FOut = 0; }
  virtual void NoteOn(Single Frequency, Single Amplitude) {}
  virtual void NoteOff(Single Amplitude) {}
  virtual void SetFrequency(Single Hz) {}
  virtual void ControlChange(SmallInt Number, Single Value) {}
};

class TDSPSTK_Filter : public TDSPControl {
 public:
  Integer FNB = 1;                   // b coefficients
  Integer FNA = 1;                   // a coefficients
  Integer FWriteIndex = 0;
  Integer FReadIndex = 0;
  Single FAlpha = 0;
  Single FAllPassCoefficient = 0;
  Single FLastAllPassInput = 0;
  std::vector<Single> FA{1.0f};
  std::vector<Single> FB{1.0f};
  std::vector<Single> FInputsBuf{0.0f};   // the delay buffer of the delay lines
  std::vector<Single> FOutputsBuf{0.0f};
  Integer FSize = 0;                 // buffer length of the delay lines
  Single FDelay = 0;
  Single FLastSetDelay = -1000;
  Single FGain = 1;
  Single FOneMinusAlpha = 1;

  // Size := MaxDelay + 1; the buffer is recreated (with room to spare),
  // cleared, and the delay set.
  virtual void SetMaxDelay(Integer MaxDelay, Single Delay);
  virtual void SetDelay(Single Delay) {}
  // Coefficients are normalised by A[0] when it is not 1.
  virtual void SetCoefficients(Integer NB, const Single* B, Integer NA, const Single* A);

  void Clear();
  void SetB0(Single X) { FB[0] = X; }
  void SetB1(Single X) { FB[1] = X; }
  void SetB2(Single X) { FB[2] = X; }
  void SetA1(Single X) { FA[1] = X; }
  void SetA2(Single X) { FA[2] = X; }
  void SetGain(Single X) { FGain = X; }
  Single GetDelay() const { return FDelay; }

  void Process() override;
};

// Integer delay; created 4096 samples long with a delay of 2000.
class TDSPSTK_DElay : public TDSPSTK_Filter {
 public:
  TDSPSTK_DElay();
  void SetDelay(Single Delay) override;
  void Process() override {
    if (++FWriteIndex >= FSize) FWriteIndex = 0;
    FInputsBuf[static_cast<size_t>(FWriteIndex)] = FIn;
    if (++FReadIndex >= FSize) FReadIndex = 0;
    FOut = FInputsBuf[static_cast<size_t>(FReadIndex)];
  }
};

// Linear-interpolation delay.
class TDSPSTK_DelayL : public TDSPSTK_DElay {
 public:
  void SetDelay(Single Delay) override;
  void Process() override {
    if (++FWriteIndex >= FSize) FWriteIndex = 0;
    FInputsBuf[static_cast<size_t>(FWriteIndex)] = FIn;
    if (++FReadIndex >= FSize) FReadIndex = 0;
    const Integer Next = FReadIndex + 1 >= FSize ? 0 : FReadIndex + 1;
    FOut = FInputsBuf[static_cast<size_t>(FReadIndex)] * FOneMinusAlpha +
           FAlpha * FInputsBuf[static_cast<size_t>(Next)];
  }
};

// All-pass-interpolation delay; created 200 samples long with a delay of 100.
class TDSPSTK_DElayA : public TDSPSTK_DElay {
 public:
  TDSPSTK_DElayA();
  void SetDelay(Single Delay) override;
  void Process() override {
    FInputsBuf[static_cast<size_t>(FWriteIndex)] = FIn;
    if (++FWriteIndex >= FSize) FWriteIndex = 0;
    const Single T = FInputsBuf[static_cast<size_t>(FReadIndex)];
    if (++FReadIndex >= FSize) FReadIndex = 0;
    FOut = -FAllPassCoefficient * FOut + FLastAllPassInput + FAllPassCoefficient * T;
    FLastAllPassInput = T;
  }
};

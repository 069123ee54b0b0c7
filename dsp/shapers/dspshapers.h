// Memoryless (or nearly memoryless) wave shapers. Each class is one formula
// of the input x, the amount a (0.001..0.999) and the edge k derived from it;
// TDSPMultiShaper1 picks the class by type number.
#pragma once

#include <memory>

#include "dsp/base/dspcontrol.h"
#include "dsp/oscillators/dsprandom.h"

class TDSPShaper : public TDSPControl {
 public:
  Single FTypeValue = 0;
  SmallInt FType = 0;
  Single FAmount = 0;
  Single FScale = 0;       // 100 / edge
  Single FEdge = 0;
  Single FInvEdge = 0;
  Single FSmallStep = 0;   // edge x 0.25 x 0.01
  ShortInt FSign = 0;      // Sign of the last non-zero input
  Single FMagnitude = 0;   // |last non-zero input|

  virtual void SetShapeType(Single Value);
  virtual void SetShapeTypeVar(Single& Value) { SetShapeType(Value); }
  // Stores and clamps the amount, derives the edge values, then
  // UpdateCoefficients.
  void SetShapeAmount(Single Amount);
  Single Amount() const { return FAmount; }

 protected:
  // s = Sign(x) and e = |x| of the current input; a non-zero input is also
  // recorded in FSign and FMagnitude.
  void Measure(Single X, Single& S, Single& E);
};

#define DSP_SHAPER(Name, Base)     \
  class Name : public Base {       \
   public:                         \
    void Process() override;       \
  }

#define DSP_SHAPER_C(Name, Base)          \
  class Name : public Base {              \
   public:                                \
    void UpdateCoefficients() override;   \
    void Process() override;              \
  }

DSP_SHAPER(TDSPNullShaper, TDSPShaper);

class TDSPEdgeCrushShaper : public TDSPShaper {
 public:
  Single FC = 0;
  void UpdateCoefficients() override { FC = 0.75f * FEdge; }
};
DSP_SHAPER(TDSPPulseWidthShaper1, TDSPEdgeCrushShaper);
DSP_SHAPER(TDSPEdgeCrushShaper1, TDSPEdgeCrushShaper);

class TDSPEdgeCrushShaper2 : public TDSPEdgeCrushShaper {
 public:
  Single FP = 0, FQ = 0, FT = 0;
  void UpdateCoefficients() override;
  void Process() override;
};

// Squares whose flat tops ripple with a running sine.
class TDSPSquareShaper1 : public TDSPShaper {
 public:
  SmallInt FCount = 0;
  Single FPhase = 0;
  Byte FFlag = 0;
  void Process() override;
};
class TDSPSquareShaper2 : public TDSPShaper {
 public:
  SmallInt FCount = 0;
  Single FPhase = 0;
  void Process() override;
};

class TDSPSquareShaper : public TDSPShaper {
 public:
  Single FC = 0;
  void UpdateCoefficients() override { FC = 0.75f * FAmount; }
};
DSP_SHAPER(TDSPSquareShaper3, TDSPSquareShaper);
DSP_SHAPER(TDSPSquareShaper4, TDSPSquareShaper);

class TDSPSquareShaper5 : public TDSPShaper {
 public:
  Single FW = 0, FV = 0, FG = 0, FP = 0, FQ = 0, FPrevY = 0;
  void UpdateCoefficients() override;
  // Its values depend on the samples per millisecond.
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override {
    TDSPShaper::SetSampleRate(SampleRate, BlockMs);
    UpdateCoefficients();
  }
  void Process() override;
};

class TDSPQuantizeShaper1 : public TDSPShaper {
 public:
  Single FG = 0;
  void UpdateCoefficients() override;
  void Process() override;
};
DSP_SHAPER(TDSPMinimumShaper1, TDSPShaper);
DSP_SHAPER(TDSPMaximumShaper1, TDSPShaper);

class TDSPRandomShaperBase : public TDSPShaper {
 public:
  TDSPRandomShaperBase() { FRandom.SeedFrom(reinterpret_cast<uintptr_t>(this)); }
  TDSPRandom FRandom;
};
DSP_SHAPER(TDSPRandomShaper1, TDSPRandomShaperBase);
DSP_SHAPER(TDSPRandomShaper2, TDSPRandomShaperBase);

class TDSPPeakInvertShaper1 : public TDSPShaper {
 public:
  Single FP = 0, FQ = 0, FT = 0;
  void UpdateCoefficients() override;
  void Process() override;
};
class TDSPPeakInvertShaper2 : public TDSPShaper {
 public:
  Single FP = 0;
  void UpdateCoefficients() override { FP = 2.0f * FAmount; }
  void Process() override;
};
class TDSPSqrtShaper1 : public TDSPShaper {
 public:
  Single FG = 0;
  void UpdateCoefficients() override;
  void Process() override;
};
DSP_SHAPER(TDSPSqrtShaper2, TDSPShaper);
DSP_SHAPER(TDSPExpShaper1, TDSPShaper);
DSP_SHAPER(TDSPExpShaper2, TDSPShaper);
DSP_SHAPER(TDSPLnShaper1, TDSPShaper);
DSP_SHAPER(TDSPLnShaper2, TDSPShaper);
DSP_SHAPER(TDSPLnShaper3, TDSPShaper);
DSP_SHAPER(TDSPLnShaper4, TDSPShaper);
DSP_SHAPER(TDSPTanShaper1, TDSPShaper);
DSP_SHAPER(TDSPCoTanShaper1, TDSPShaper);
class TDSPPowerShaper1 : public TDSPShaper {
 public:
  Single FG = 0;
  void UpdateCoefficients() override { FG = 3.0f * FAmount; }
  void Process() override;
};
DSP_SHAPER(TDSPSinShaper1, TDSPShaper);
DSP_SHAPER(TDSPFuzzShaper1, TDSPShaper);
class TDSPFuzzShaper2 : public TDSPShaper {
 public:
  Single FK = 0, FG = 0;
  void UpdateCoefficients() override;
  void Process() override;
};
class TDSPFuzzShaper3 : public TDSPShaper {
 public:
  Single FK = 0;
  void UpdateCoefficients() override;
  void Process() override;
};
class TDSPFuzzShaper4 : public TDSPShaper {
 public:
  Single FW = 0, FG = 0, FL = 0;
  void UpdateCoefficients() override;
  void Process() override;
};
class TDSPFuzzShaper5 : public TDSPShaper {
 public:
  Single FA = 0;
  void UpdateCoefficients() override { FA = 10.0f * FAmount; }
  void Process() override;
};
// Records the input's sign and magnitude and never writes its output.
DSP_SHAPER(TDSPTestShaper1, TDSPShaper);

#undef DSP_SHAPER
#undef DSP_SHAPER_C

// A fresh shaper of the given type, or nothing for the numbers that have no
// class (13, 29, 35..49) and those outside 0..50.
std::unique_ptr<TDSPShaper> CreateShaperOfType(Integer ShaperType);

// Owns one shaper chosen by SetShapeType; every call rebuilds it (types
// without a class keep the current one).
class TDSPMultiShaper1 : public TDSPShaper {
 public:
  TDSPMultiShaper1();
  std::unique_ptr<TDSPShaper> FShaper;

  void SetShapeType(Single Value) override;
  virtual void RebuildShaper();
  TDSPShaper* Shaper() const { return FShaper.get(); }
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void UpdateCoefficients() override;
  void Process() override;
};

// Checks every module family shares: block routines against sample routines,
// design-file round trips and allocation-free rendering.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dsp/tests/base_alloccount.h"
#include "modular/kqdesignfile.h"
#include "modular/tests/designfixture.h"

inline std::vector<Single> Ramp(size_t N, Single From, Single Step) {
  std::vector<Single> S(N);
  for (size_t n = 0; n < N; ++n) S[n] = From + Step * static_cast<Single>(n % 97);
  return S;
}

// Runs the module's kernel block-wise through the render and, in a twin
// design, sample by sample; the first inputs fed by the signals, the
// inputs Constants names by constants.
inline void ExpectBlockEqualsSamples(Integer Type, std::vector<std::vector<Single>> Signals,
                                     std::vector<std::pair<Integer, Single>> Constants = {}) {
  struct TTwin {
    TDesign D;
    TSignalProcessor* M;
    std::vector<TSignalSource*> Sources;
    TTwin(Integer Type, const std::vector<std::vector<Single>>& S,
          const std::vector<std::pair<Integer, Single>>& C) {
      M = static_cast<TSignalProcessor*>(D.Add(Type));
      for (size_t i = 0; i < S.size() && i < static_cast<size_t>(M->InputCount); ++i) {
        Sources.push_back(D.Adopt(new TSignalSource(S[i])));
        M->ConnectInput(static_cast<Integer>(i), 0, Sources.back());
      }
      for (auto [i, v] : C) M->ConnectInput(i, 0, D.Constant(v));
      D.Out->ConnectInput(0, 0, M);
      D.Master.Recompile();
    }
  };
  TTwin A(Type, Signals, Constants), B(Type, Signals, Constants);
  TDSPControl* KB = B.M->Kernels[0];
  // Output 0's block: the kernel's own, or one the module hands out.
  Single *OutA = nullptr, *OutB = nullptr;
  ASSERT_TRUE(A.M->GetOutputAddress(OutA, 0, 0)) << Type;
  ASSERT_TRUE(B.M->GetOutputAddress(OutB, 0, 0)) << Type;
  for (Integer b = 0; b < 6; ++b) {
    A.D.Master.RenderBlock();
    for (TSignalSource* S : B.Sources) S->Kernel()->Block();
    for (Integer i = 0; i < B.D.BlockSize(); ++i) {
      CurrentSampleIndex = static_cast<SmallInt>(i);
      KB->FSampleProc();
    }
    CurrentSampleIndex = 0;
    for (Integer i = 0; i < A.D.BlockSize(); ++i)
      ASSERT_FLOAT_EQ(OutA[i], OutB[i]) << "type " << Type << " block " << b << " " << i;
  }
}


// A module whose inputs hold the constants In (nullopt: the input stays
// free) gives Want: as the static value a compile leaves in its kernel, as
// the output channel renders it, and rendered again when a signal of input
// 0's constant feeds input 0 per sample.
inline void ExpectValueForInputs(Integer Type, const std::vector<std::optional<Single>>& In,
                                 Single Want, Single Tolerance) {
  for (bool PerSample : {false, true}) {
    TDesign D;
    TKQBAse* M = D.Add(Type);
    for (size_t i = 0; i < In.size(); ++i) {
      if (!In[i]) continue;
      TKQBAse* S = i == 0 && PerSample
                       ? static_cast<TKQBAse*>(D.Adopt(new TSignalSource(std::vector<Single>(100, *In[0]))))
                       : D.Constant(*In[i]);
      M->ConnectInput(static_cast<Integer>(i), 0, S);
    }
    D.Out->ConnectInput(0, 0, M);
    D.Master.Recompile();
    if (!PerSample) EXPECT_NEAR(static_cast<TSignalProcessor*>(M)->Kernels[0]->FOut, Want, Tolerance) << Type;
    EXPECT_NEAR(D.Render(1)[7], Want, Tolerance) << Type << (PerSample ? " per sample" : " rendered");
  }
}

inline std::vector<Byte> DesignFileBytes(const std::string& Path) {
  TMemoryStream S;
  EXPECT_TRUE(S.LoadFromFile(Path));
  return S.Data();
}

// A chain of one module of every type, saved, loaded and saved again: both
// files are the same bytes and every type came back.
template <size_t N>
void ExpectChainRoundTrips(const Integer (&Types)[N], std::function<void(TKQBAse&)> Edit) {
  const auto Dir = std::filesystem::temp_directory_path();
  const std::string A = (Dir / ("vorna_family_a_" + std::to_string(Types[0]) + ".tcd")).string();
  const std::string B = (Dir / ("vorna_family_b_" + std::to_string(Types[0]) + ".tcd")).string();
  {
    TDesign D;
    TKQBAse* Prev = nullptr;
    for (Integer Type : Types) {
      TKQBAse* M = D.Add(Type);
      ASSERT_NE(M, nullptr) << Type;
      if (Edit) Edit(*M);
      if (Prev) M->ConnectInput(0, 0, Prev);
      Prev = M;
    }
    D.Out->ConnectInput(0, 0, Prev);
    D.Master.Recompile();
    ASSERT_EQ(SaveDesignFile(D.L(), A, &D.Master, kDesignFile), 1);
  }
  TDesign D;
  D.Master.ClearDesign();
  std::string Error;
  ASSERT_EQ(LoadDesignFile(D.Master, nullptr, A, kDesignFile, nullptr, &Error), 1) << Error;
  for (Integer Type : Types) {
    bool Found = false;
    for (TKQBAse* M : D.L().Modules) Found = Found || M->TypeId == Type;
    EXPECT_TRUE(Found) << Type;
  }
  ASSERT_EQ(SaveDesignFile(D.L(), B, &D.Master, kDesignFile), 1);
  EXPECT_EQ(DesignFileBytes(A), DesignFileBytes(B));
  std::filesystem::remove(A);
  std::filesystem::remove(B);
}

// Two voices of the module with every input fed per sample: rendering
// allocates nothing.
inline void ExpectRenderAllocatesNothing(Integer Type) {
  TDesign D;
  D.L().SetVoices(2);
  TSignalSource* Src = D.Adopt(new TSignalSource(Ramp(5000, -0.5f, 0.01f)));
  TSignalSource* Ctl = D.Adopt(new TSignalSource(std::vector<Single>(5000, 0.5f)));
  TKQBAse* M = D.Add(Type);
  M->ConnectInput(0, 0, Src);
  for (Integer i = 1; i < M->InputCount; ++i) M->ConnectInput(i, 0, Ctl);
  D.Out->ConnectInput(0, 0, M);
  D.Master.Recompile();
  D.Render(2);
  const int64_t Before = DSPTestAllocationCount();
  for (Integer b = 0; b < 50; ++b) D.Master.RenderBlock();
  EXPECT_EQ(DSPTestAllocationCount() - Before, 0) << Type;
}

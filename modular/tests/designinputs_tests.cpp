// Designs the fuzzers found faults with, and one the program saved itself:
// each loads safely (or is refused with a message), plays, and what it
// saves loads back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cmath>
#include <string>

#include "dsp/voicelist/kqvoices.h"
#include "modular/kqcontrols.h"
#include "modular/kqdesignfile.h"
#include "modular/kqkeptmodule.h"
#include "modular/panel/kqpanelmodules.h"
#include "modular/tests/designfixture.h"

namespace {

std::vector<Byte> FuzzInput(const std::string& Name) {
  TMemoryStream M;
  EXPECT_TRUE(M.LoadFromFile(std::string(VORNA_TEST_DATA "/fuzz/") + Name)) << Name;
  return M.Data();
}

std::vector<Byte> Saved(TKQMaster& Master) {
  TMemoryStream S;
  EXPECT_TRUE(WriteDesignFileHeader(S) && WriteDesign(S, *Master.Design));
  return S.Data();
}

TKQBAse* ModuleOfType(TKQList& L, Integer TypeId) {
  for (TKQBAse* M : L.Modules)
    if (M->TypeId == TypeId) return M;
  return nullptr;
}

void Play(TKQMaster& Master) {
  Master.NoteOn(TKQNoteEvent::Make(60, 100, 0));
  for (int b = 0; b < 3; ++b) Master.RenderBlock();
  Master.NoteOff(TKQNoteEvent::Make(60, 0, 0));
  Master.RenderBlock();
}

// Loads, plays, saves and loads the save again: the second save is the
// first byte for byte.
void ExpectRoundTrip(TDesign& D) {
  Play(D.Master);
  const std::vector<Byte> First = Saved(D.Master);
  TDesign Again;
  std::string Error;
  ASSERT_EQ(LoadDesignBytes(Again.Master, nullptr, First, kDesignFile, nullptr, &Error), 1) << Error;
  EXPECT_EQ(Saved(Again.Master), First);
}

}  // namespace

// A module of fixed ports whose record stores fewer (or more) ports than
// it has keeps its own: its code reaches them by index.
TEST(DesignInputs, ModulesOfFixedPortsKeepTheirOwnWhateverTheFileStores) {
  struct {
    const char* File;
    Integer Kind, TypeId, Inputs, Outputs;
  } Cases[] = {
      // A design file's body read as a design module file.
      {"designfile/crossfade-fewer-inputs.tcd", kDesignModuleFile, 99, 3, 1},
      {"designpresets/fader-no-output-uaf.tcd", kDesignFile, kTypeFader, 0, 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.File);
    TDesign D;
    std::vector<Byte> Bytes = FuzzInput(C.File);
    if (C.Kind == kDesignModuleFile) std::copy_n(kModuleFileSignature, 8, Bytes.begin());
    std::string Error;
    TKQBAse* Loaded = nullptr;
    ASSERT_EQ(LoadDesignBytes(D.Master, nullptr, Bytes, C.Kind, &Loaded, &Error), 1) << Error;
    TKQBAse* M = ModuleOfType(D.L(), C.TypeId);
    ASSERT_NE(M, nullptr);
    EXPECT_EQ(M->InputCount, C.Inputs);
    EXPECT_EQ(M->OutputCount, C.Outputs);
    EXPECT_EQ(M->Inputs.size(), size_t(C.Inputs));
    ExpectRoundTrip(D);
  }
}

// A multi-switch of 1,024 sections of two inputs, as the program saved it.
TEST(DesignInputs, AMultiSwitchOfTheMostSectionsLoadsBack) {
  TDesign D;
  std::string Error;
  ASSERT_EQ(LoadDesignBytes(D.Master, nullptr, FuzzInput("designpresets/multiswitch-saved-by-the-program.tcd"),
                            kDesignFile, nullptr, &Error),
            1)
      << Error;
  TKQBAse* M = ModuleOfType(D.L(), kTypeMultiSwitch);
  ASSERT_NE(M, nullptr);
  EXPECT_EQ(M->InputCount, 2048);
  EXPECT_EQ(M->OutputCount, 1024);
  ExpectRoundTrip(D);
}

// Presets and stored switch positions beyond what the controls can take:
// applying them leaves each switch on one of its positions and each fader
// on a finite value.
TEST(DesignInputs, PresetValuesAreKeptInsideTheirControls) {
  for (const char* File : {"designpresets/fader-preset-inf.tcd", "designpresets/switch-index-2400919.tcd",
                           "designpresets/switch-index-overflow.tcd",
                           "designpresets/multiswitch-2048-inputs.tcd"}) {
    SCOPED_TRACE(File);
    TDesign D;
    std::string Error;
    if (!LoadDesignBytes(D.Master, nullptr, FuzzInput(File), kDesignFile, nullptr, &Error)) {
      EXPECT_FALSE(Error.empty());
      continue;
    }
    std::vector<std::string> Names;
    D.L().GetPresetNames(Names);
    for (const std::string& N : Names) EXPECT_TRUE(D.L().ApplyPreset(N));
    for (TKQBAse* M : D.L().Modules) {
      if (!IsPanelControlType(M)) continue;
      const Double V = ControlValue(*M);
      EXPECT_TRUE(std::isfinite(V));
      if (M->TypeId != kTypeFader) {
        EXPECT_GE(V, 0);
        EXPECT_LT(V, std::max<Integer>(M->InputCount, 1));
      }
    }
    ExpectRoundTrip(D);
  }
}

// A white noise asking to average each sample thousands of times (a
// fuzzer's input, and the most an integer holds): the averaging is
// bounded, the stored value kept.
TEST(DesignInputs, AHugeNoiseAverageLoadsAtOnceAndIsKept) {
  TDesign D;
  std::string Error;
  const auto Start = std::chrono::steady_clock::now();
  ASSERT_EQ(LoadDesignBytes(D.Master, nullptr, FuzzInput("designpresets/whitenoise-slow.tcd"), kDesignFile, nullptr,
                            &Error),
            1)
      << Error;
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(60));
  TKQBAse* M = ModuleOfType(D.L(), 93);
  ASSERT_NE(M, nullptr);
  EXPECT_EQ(M->Properties[0].IntValue, 4097);
  ExpectRoundTrip(D);
  M->Properties[0].IntValue = 2147483647;
  const auto Again = std::chrono::steady_clock::now();
  D.Master.InitialiseDesign();
  EXPECT_LT(std::chrono::steady_clock::now() - Again, std::chrono::seconds(60));
}

// A module of a type this build cannot make (here a constant and a fader
// whose stored types are no type at all) is kept with its properties,
// ports, connections and the rest of its record, and saved back byte for
// byte; the known modules around it load as ever.
TEST(DesignInputs, ModulesOfUnknownTypesAreKeptAndWrittenBack) {
  TDesign Made;
  TKQConstant* C = Made.Constant(0.5f);
  Made.Out->ConnectInput(0, 0, C);
  auto* F = static_cast<TKQGuiControl*>(Made.Add(kTypeFader));
  F->SetShadowDepth(9);
  Made.Out->ConnectInput(1, 0, F);
  std::vector<Byte> Bytes = Saved(Made.Master);
  // Each module record starts with its node and panel places, then its type.
  auto Retype = [&](TKQBAse* M, Integer NewType) {
    for (size_t i = 0; i + 20 <= Bytes.size(); ++i) {
      Integer Head[5];
      std::memcpy(Head, &Bytes[i], 20);
      if (Head[0] == M->NodeX && Head[1] == M->NodeY && Head[2] == M->PanelX && Head[3] == M->PanelY &&
          Head[4] == M->TypeId) {
        std::memcpy(&Bytes[i + 16], &NewType, 4);
        return true;
      }
    }
    return false;
  };
  C->NodeX = 1234567;
  F->NodeX = 7654321;
  Bytes = Saved(Made.Master);
  ASSERT_TRUE(Retype(C, 29999));
  ASSERT_TRUE(Retype(F, 29998));

  TDesign D;
  std::string Error;
  ASSERT_EQ(LoadDesignBytes(D.Master, nullptr, Bytes, kDesignFile, nullptr, &Error), 1) << Error;
  ASSERT_EQ(D.L().Count(), 3);
  for (Integer Type : {29999, 29998}) {
    SCOPED_TRACE(Type);
    auto* K = dynamic_cast<TKQKeptModule*>(ModuleOfType(D.L(), Type));
    ASSERT_NE(K, nullptr);
    EXPECT_FALSE(K->Tail.empty());
    EXPECT_EQ(K->OutputCount, 1);
  }
  auto* Out = static_cast<TOutPutChannelSum*>(ModuleOfType(D.L(), kTypeOutputChannelSum));
  ASSERT_NE(Out, nullptr);
  EXPECT_EQ(Out->Inputs[0]->Links.size(), 1u);
  EXPECT_EQ(Out->Inputs[1]->Links.size(), 1u);
  Play(D.Master);
  EXPECT_EQ(Saved(D.Master), Bytes);
}

// Every module type the build makes, in one design (each with an input
// fed where it has one): saved, loaded, played and saved again, byte for
// byte, and as a design module file one at a time.
TEST(DesignInputs, EveryModuleTypeSavesAndLoadsBack) {
  TDesign D;
  TKQConstant* Source = D.Constant(0.25f);
  Integer Count = 0;
  for (const TKQModuleType& T : KQModuleTypes()) {
    if (T.TypeId == kTypeOutputChannelSum || ModuleTypeStatus(T.TypeId) != TKQTypeStatus::Available) continue;
    TKQBAse* M = D.Add(T.TypeId);
    ASSERT_NE(M, nullptr) << T.TypeId;
    if (M->InputCount > 0) M->ConnectInput(0, 0, Source);
    ++Count;
  }
  EXPECT_GT(Count, 100);
  D.Master.InitialiseDesign();
  ExpectRoundTrip(D);

  for (TKQBAse* M : D.L().Modules) {
    SCOPED_TRACE(M->TypeId);
    TMemoryStream S;
    ASSERT_TRUE(WriteModuleFileHeader(S) && WriteProcessor(S, *M));
    TDesign Into;
    std::string Error;
    TKQBAse* Loaded = nullptr;
    if (M->TypeId == kTypeOutputChannelSum) continue;  // a design has one
    ASSERT_EQ(LoadDesignBytes(Into.Master, nullptr, S.Data(), kDesignModuleFile, &Loaded, &Error), 1) << Error;
    ASSERT_NE(Loaded, nullptr);
    EXPECT_EQ(Loaded->TypeId, M->TypeId);
    EXPECT_EQ(Loaded->InputCount, M->InputCount);
    EXPECT_EQ(Loaded->OutputCount, M->OutputCount);
    EXPECT_EQ(Loaded->Properties.size(), M->Properties.size());
  }
}

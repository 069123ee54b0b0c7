// Custom processors: a design built with inner designs renders the same as
// the same graph built flat; the outer ports follow the port modules; the
// inner designs survive files and the clipboard.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <set>

#include "dsp/voicelist/kqvoices.h"
#include "modular/custom/kqcustom.h"
#include "modular/kqdesignfile.h"
#include "modular/tests/designfixture.h"

namespace {

using TCustom = TCustomSignalProcessor;

// Module type ids the graphs use.
enum : Integer {
  kGate = 54, kPitch = 58, kADSR = 65, kSine = 92, kVC = 61, kAdd2 = 127, kMul2 = 27,
  kConst = 28, kDelay1 = 170,
};

TKQBAse* Add(TKQList& L, Integer Type) { return L.AddProcessor(Type, 0, 0); }

TKQConstant* Constant(TKQList& L, Single V) {
  auto* C = static_cast<TKQConstant*>(Add(L, kConst));
  C->Properties[0].FloatValue = V;
  return C;
}

TCustom* AddCustom(TKQList& L) {
  auto* C = static_cast<TCustom*>(Add(L, kTypeCustomProcessor));
  C->InnerList->UseParentVoices = 1;
  return C;
}

TKQBAse* InnerIn(TCustom* C) { return Add(*C->InnerList, kTypeCustomInput); }
TKQBAse* InnerOut(TCustom* C) { return Add(*C->InnerList, kTypeCustomOutput); }

// y = x + 0.5 * y[-1]: a loop through a one-sample delay. Returns the
// module whose output is y; X is connected by the caller to input 0.
TKQBAse* Echo(TKQList& L, TKQBAse*& X) {
  auto* Sum = Add(L, kAdd2);
  auto* Z = Add(L, kDelay1);
  auto* Half = Add(L, kMul2);
  Z->ConnectInput(0, 0, Sum);
  Half->ConnectInput(0, 0, Z);
  Half->ConnectInput(1, 0, Constant(L, 0.5f));
  Sum->ConnectInput(1, 0, Half);
  X = Sum;
  return Sum;
}

// The constant whose value the play changes, by module id.
struct TSynthParts {
  Integer Level;
};

// A four-voice synth: gate and pitch into an envelope and a sine, the sine
// through the echo loop into a voice combiner; the right channel is the
// mix scaled by a static sum of two constants.
//
// Nested puts the envelope and sine in a custom processor (constants
// outside, fed through its inputs), the echo in a second processor inside
// the first, and the static sum in the first processor as well.
TSynthParts BuildSynth(TDesign& D, bool Nested) {
  TKQList& Root = D.L();
  Root.SetVoices(4);
  auto* Gate = Add(Root, kGate);
  auto* Pitch = Add(Root, kPitch);
  TKQConstant* A = Constant(Root, 5);
  TKQConstant* Dc = Constant(Root, 10);
  TKQConstant* S = Constant(Root, 0.7f);
  TKQConstant* R = Constant(Root, 20);
  TKQConstant* C1 = Constant(Root, 0.2f);
  TKQConstant* C2 = Constant(Root, 0.05f);
  auto* VC = Add(Root, kVC);
  auto* Scale = Add(Root, kMul2);
  TKQBAse* Echoed = nullptr;
  TKQBAse* Static = nullptr;
  if (!Nested) {
    auto* Env = Add(Root, kADSR);
    auto* Sine = Add(Root, kSine);
    Env->ConnectInput(0, 0, Gate);
    Env->ConnectInput(1, 0, A);
    Env->ConnectInput(2, 0, Dc);
    Env->ConnectInput(3, 0, S);
    Env->ConnectInput(4, 0, R);
    Sine->ConnectInput(0, 0, Pitch);
    Sine->ConnectInput(1, 0, Env);
    TKQBAse* X = nullptr;
    Echoed = Echo(Root, X);
    X->ConnectInput(0, 0, Sine);
    Static = Add(Root, kAdd2);
    Static->ConnectInput(0, 0, C1);
    Static->ConnectInput(1, 0, C2);
  } else {
    TCustom* Outer = AddCustom(Root);
    TKQList& L1 = *Outer->InnerList;
    TKQBAse* Ins[8];
    for (auto*& I : Ins) I = InnerIn(Outer);
    auto* Out0 = InnerOut(Outer);
    auto* Out1 = InnerOut(Outer);
    auto* Env = Add(L1, kADSR);
    auto* Sine = Add(L1, kSine);
    for (Integer k = 0; k < 5; ++k) Env->ConnectInput(k, 0, Ins[k == 0 ? 0 : k + 1]);
    Sine->ConnectInput(0, 0, Ins[1]);
    Sine->ConnectInput(1, 0, Env);
    TCustom* Inner = AddCustom(L1);
    auto* EIn = InnerIn(Inner);
    auto* EOut = InnerOut(Inner);
    TKQBAse* X = nullptr;
    EOut->ConnectInput(0, 0, Echo(*Inner->InnerList, X));
    X->ConnectInput(0, 0, EIn);
    Inner->ConnectInput(0, 0, Sine);
    Out0->ConnectInput(0, 0, Inner);
    auto* Sum = Add(L1, kAdd2);
    Sum->ConnectInput(0, 0, Ins[6]);
    Sum->ConnectInput(1, 0, Ins[7]);
    Out1->ConnectInput(0, 0, Sum);
    TKQBAse* Feeds[8] = {Gate, Pitch, A, Dc, S, R, C1, C2};
    for (Integer k = 0; k < 8; ++k) Outer->ConnectInput(k, 0, Feeds[k]);
    Echoed = Outer;
    Static = Outer;
  }
  VC->ConnectInput(0, 0, Echoed);
  Scale->ConnectInput(0, 0, VC);
  Scale->ConnectInput(1, Nested ? 1 : 0, Static);
  D.Out->ConnectInput(0, 0, VC);
  D.Out->ConnectInput(1, 0, Scale);
  (void)A;
  D.L().Broadcast(kqnPropertiesChanged, 0, nullptr, 0);
  D.Master.Recompile();
  return {C1->ModuleId};
}

// Both channels of Blocks blocks, interleaved as the card delivers them.
std::vector<Single> RenderBoth(TDesign& D, Integer Blocks) {
  std::vector<Single> All;
  for (Integer b = 0; b < Blocks; ++b) {
    D.Master.RenderBlock();
    All.insert(All.end(), D.Out->FBlock.begin(), D.Out->FBlock.end());
  }
  return All;
}

// Plays the same notes on a design: two voices, a release, a changed
// static value, a third voice.
std::vector<Single> Play(TDesign& D, TSynthParts Parts) {
  std::vector<Single> All = RenderBoth(D, 2);
  auto Append = [&](const std::vector<Single>& V) { All.insert(All.end(), V.begin(), V.end()); };
  D.Master.NoteOn(TKQNoteEvent::Make(69, 127, 0));
  Append(RenderBoth(D, 7));
  D.Master.NoteOn(TKQNoteEvent::Make(76, 90, 0));
  Append(RenderBoth(D, 20));
  D.Master.NoteOff(TKQNoteEvent::Make(69, 0, 0));
  Append(RenderBoth(D, 10));
  // A static value changed while playing travels through the processors.
  TKQBAse* Level = D.L().FindProcessor(Parts.Level);
  Level->Properties[0].FloatValue = 0.6;
  Level->EvaluateStatic();
  D.Master.NoteOn(TKQNoteEvent::Make(57, 100, 0));
  Append(RenderBoth(D, 25));
  return All;
}

std::vector<Byte> DesignBytes(TKQList& L) {
  TMemoryStream S;
  EXPECT_TRUE(WriteDesignFileHeader(S));
  EXPECT_TRUE(WriteDesign(S, L));
  return S.Data();
}

// A design read from what Built saves: its kernels start afresh, whatever
// the build ran of them while it was incomplete.
std::unique_ptr<TDesign> Reloaded(TDesign& Built) {
  auto D = std::make_unique<TDesign>();
  D->Master.ClearDesign();
  std::string Error;
  EXPECT_EQ(LoadDesignBytes(D->Master, nullptr, DesignBytes(Built.L()), kDesignFile, nullptr, &Error), 1)
      << Error;
  for (TKQBAse* M : D->L().Modules)
    if (M->TypeId == kTypeOutputChannelSum) D->Out = static_cast<TOutPutChannelSum*>(M);
  return D;
}

TEST(CustomProcessorRender, NestedDesignRendersSampleForSampleAsTheFlatOne) {
  TDesign FlatBuilt, NestedBuilt;
  const TSynthParts F = BuildSynth(FlatBuilt, false);
  const TSynthParts N = BuildSynth(NestedBuilt, true);
  auto Flat = Reloaded(FlatBuilt);
  auto Nested = Reloaded(NestedBuilt);
  const std::vector<Single> A = Play(*Flat, F);
  const std::vector<Single> B = Play(*Nested, N);
  ASSERT_EQ(A.size(), B.size());
  // Something sounded on both channels, and the echo and the changed
  // level are in it.
  Single Peak = 0, RightPeakLate = 0;
  for (size_t i = 0; i < A.size(); ++i) {
    Peak = std::max(Peak, std::fabs(A[i]));
    if (i % 2 == 1 && i > A.size() - 2 * 44 * 20) RightPeakLate = std::max(RightPeakLate, std::fabs(A[i]));
  }
  EXPECT_GT(Peak, 0.5f);
  EXPECT_GT(RightPeakLate, 0.3f);
  for (size_t i = 0; i < A.size(); ++i) ASSERT_EQ(A[i], B[i]) << "sample " << i / 2 << " channel " << i % 2;
}

TEST(CustomProcessorRender, EchoLoopInsideAProcessorFollowsItsFormulaAcrossBlocks) {
  // An impulse through y = x + 0.5 y[-1] inside a processor: 1, 0.5, 0.25
  // ... from sample 30 on, across the block boundary at 44.
  TDesign D;
  std::vector<Single> Impulse(31, 0.0f);
  Impulse[30] = 1.0f;
  auto* Source = D.Adopt(new TSignalSource(Impulse));
  TCustom* C = AddCustom(D.L());
  TKQBAse* X = nullptr;
  InnerOut(C)->ConnectInput(0, 0, Echo(*C->InnerList, X));
  X->ConnectInput(0, 0, InnerIn(C));
  C->ConnectInput(0, 0, Source);
  D.Out->ConnectInput(0, 0, C);
  D.Master.Recompile();
  const std::vector<Single> Left = D.Render(2);
  ASSERT_EQ(D.BlockSize(), 44);
  for (size_t i = 0; i < 30; ++i) ASSERT_EQ(Left[i], 0.0f) << i;
  for (size_t i = 30; i < 50; ++i) ASSERT_FLOAT_EQ(Left[i], std::ldexp(1.0f, 30 - static_cast<int>(i))) << i;
}

TEST(CustomProcessorRender, ALoopThroughAProcessorsPortsRunsSampleBySample) {
  // The same echo with its halving inside a processor: the loop leaves the
  // level through the processor's input and comes back through its output.
  TDesign D;
  std::vector<Single> Impulse(31, 0.0f);
  Impulse[30] = 1.0f;
  auto* Source = D.Adopt(new TSignalSource(Impulse));
  auto* Sum = D.Add(kAdd2);
  auto* Z = D.Add(kDelay1);
  TCustom* C = AddCustom(D.L());
  auto* Half = Add(*C->InnerList, kMul2);
  Half->ConnectInput(0, 0, InnerIn(C));
  Half->ConnectInput(1, 0, Constant(*C->InnerList, 0.5f));
  InnerOut(C)->ConnectInput(0, 0, Half);
  Sum->ConnectInput(0, 0, Source);
  Z->ConnectInput(0, 0, Sum);
  C->ConnectInput(0, 0, Z);
  Sum->ConnectInput(1, 0, C);
  D.Out->ConnectInput(0, 0, Sum);
  D.Master.Recompile();
  const std::vector<Single> Left = D.Render(2);
  for (size_t i = 0; i < 30; ++i) ASSERT_EQ(Left[i], 0.0f) << i;
  for (size_t i = 30; i < 50; ++i) ASSERT_FLOAT_EQ(Left[i], std::ldexp(1.0f, 30 - static_cast<int>(i))) << i;
}

// ---- Ports ------------------------------------------------------------------------------

TEST(CustomProcessorPorts, PortModulesMakeNamedOuterPorts) {
  TDesign D;
  TCustom* C = AddCustom(D.L());
  EXPECT_EQ(C->InputCount, 0);
  EXPECT_EQ(C->OutputCount, 0);
  auto* In = InnerIn(C);
  ASSERT_EQ(C->InputCount, 1);
  EXPECT_EQ(C->Inputs[0]->Name, "In");
  EXPECT_EQ(C->Inputs[0]->ShortName, "I");
  InnerOut(C);
  ASSERT_EQ(C->OutputCount, 1);
  EXPECT_EQ(C->Outputs[0]->Name, "Custom Processor Output");
  EXPECT_EQ(C->Outputs[0]->ShortName, "O");
  // Edited on the module (notify 6) the port follows; edited on the port
  // (notify 8) the module follows.
  In->Name = std::string(40, 'n');
  In->Caption = "Gate";
  In->Description = "The gate";
  In->Muted = 1;
  In->PropertiesChanged();
  EXPECT_EQ(C->Inputs[0]->Name, std::string(32, 'n'));
  EXPECT_EQ(C->Inputs[0]->ShortName, "Gate");
  EXPECT_EQ(C->Inputs[0]->Description, "The gate");
  EXPECT_EQ(C->Inputs[0]->Disabled, 1);
  C->Inputs[0]->Name = "Pitch";
  C->Inputs[0]->Disabled = 0;
  C->Notify(nullptr, kqnInputToInner, 0, nullptr, 0, 0);
  EXPECT_EQ(In->Name, "Pitch");
  EXPECT_EQ(In->Muted, 0);
}

TEST(CustomProcessorPorts, DeletingTheMiddleInputRenumbersTheRestWithTheirLinks) {
  TDesign D;
  TCustom* C = AddCustom(D.L());
  TKQBAse* Ins[3];
  for (Integer k = 0; k < 3; ++k) {
    Ins[k] = InnerIn(C);
    Ins[k]->Caption = "P" + std::to_string(k);
    Ins[k]->PropertiesChanged();
  }
  auto* Third = D.Constant(3);
  C->ConnectInput(2, 0, D.Constant(1));
  C->ConnectInput(1, 0, D.Constant(2));
  C->ConnectInput(2, 0, Third);
  ASSERT_TRUE(C->InnerList->DeleteProcessor(Ins[1]->ModuleId, true));
  ASSERT_EQ(C->InputCount, 2);
  ASSERT_EQ(C->InnerInputs.size(), 2u);
  EXPECT_EQ(C->InnerInputs[1], Ins[2]);
  EXPECT_EQ(static_cast<TKQCustomInput*>(Ins[2])->PortIndex, 1);
  EXPECT_EQ(C->Inputs[1]->ShortName, "P2");
  ASSERT_EQ(C->Inputs[1]->Links.size(), 1u);
  EXPECT_EQ(C->Inputs[1]->Links[0].Module, Third);
  ASSERT_EQ(Third->Outputs[0]->Links.size(), 1u);
  EXPECT_EQ(Third->Outputs[0]->Links[0].OtherPort, 1);
}

TEST(CustomProcessorPorts, UnfedOrMutedInputsResolveToNothing) {
  struct TCase {
    const char* Name;
    bool Linked, MuteOuterPort, MuteModule;
    bool Resolves;
  } Cases[] = {
      {"linked", true, false, false, true},
      {"no link", false, false, false, false},
      {"outer port muted", true, true, false, false},
      {"module muted", true, false, true, false},
  };
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.Name);
    TDesign D;
    auto* Source = D.Adopt(new TLevelSource());
    Source->Level = 0.75f;
    TCustom* C = AddCustom(D.L());
    auto* In = InnerIn(C);
    InnerOut(C)->ConnectInput(0, 0, In);
    if (K.Linked) C->ConnectInput(0, 0, Source);
    C->Inputs[0]->Disabled = K.MuteOuterPort;
    In->Muted = K.MuteModule;
    D.Out->ConnectInput(0, 0, C);
    D.Master.Recompile();
    EXPECT_EQ(In->Enabled, K.Resolves);
    const std::vector<Single> Left = D.Render(1);
    EXPECT_EQ(Left.back(), K.Resolves ? 0.75f : 0.0f);
  }
}

// ---- Files and clipboard ---------------------------------------------------------------


TEST(CustomProcessorFiles, NestedSynthSavedAndLoadedPlaysTheSameAndSavesBackIdentical) {
  TDesign Built;
  BuildSynth(Built, true);
  TCustom* BuiltOuter = nullptr;
  for (TKQBAse* M : Built.L().Modules)
    if (M->TypeId == kTypeCustomProcessor) BuiltOuter = static_cast<TCustom*>(M);
  ASSERT_NE(BuiltOuter, nullptr);
  BuiltOuter->Inputs[0]->Name = "Gate";  // an outer port name edited after the build
  const std::vector<Byte> Bytes = DesignBytes(Built.L());

  TDesign D;
  D.Master.ClearDesign();
  std::string Error;
  ASSERT_EQ(LoadDesignBytes(D.Master, nullptr, Bytes, kDesignFile, nullptr, &Error), 1) << Error;
  EXPECT_EQ(DesignBytes(D.L()), Bytes);
  TCustom* Outer = nullptr;
  for (TKQBAse* M : D.L().Modules) {
    if (M->TypeId == kTypeCustomProcessor) Outer = static_cast<TCustom*>(M);
    if (M->TypeId == kTypeOutputChannelSum) D.Out = static_cast<TOutPutChannelSum*>(M);
  }
  ASSERT_NE(Outer, nullptr);
  EXPECT_EQ(Outer->InputCount, 8);
  EXPECT_EQ(Outer->Inputs[0]->Name, "Gate");
  EXPECT_EQ(Outer->OutputCount, 2);
  EXPECT_EQ(Outer->InnerList->Parent, &D.L());
}

TEST(CustomProcessorFiles, ProcessorsNestedToTheLimitReadAndDeeperAreRefused) {
  auto Nest = [](Integer Depth) {
    TDesign D;
    TKQList* L = &D.L();
    for (Integer k = 0; k < Depth; ++k) L = AddCustom(*L)->InnerList;
    Constant(*L, 4);
    return DesignBytes(D.L());
  };
  {
    TDesign D;
    std::string Error;
    ASSERT_EQ(LoadDesignBytes(D.Master, nullptr, Nest(kMaxDesignDepth), kDesignFile, nullptr, &Error), 1)
        << Error;
    TKQList* L = &D.L();
    for (Integer k = 0; k < kMaxDesignDepth; ++k) {
      TCustom* C = nullptr;
      for (TKQBAse* M : L->Modules)
        if (M->TypeId == kTypeCustomProcessor) C = static_cast<TCustom*>(M);
      ASSERT_NE(C, nullptr) << k;
      L = C->InnerList;
    }
    ASSERT_EQ(L->Count(), 1);
    EXPECT_EQ(L->Modules[0]->TypeId, kConst);
  }
  TDesign D;
  D.Out->ConnectInput(0, 0, D.Constant(3));
  std::string Error;
  EXPECT_EQ(LoadDesignBytes(D.Master, nullptr, Nest(kMaxDesignDepth + 1), kDesignFile, nullptr, &Error), 0);
  EXPECT_EQ(Error, "Custom processors are nested more than 16 levels deep");
  EXPECT_EQ(D.L().Count(), 2);
}

TEST(CustomProcessorFiles, ModuleFileAndClipboardCarryTheInnerDesign) {
  const std::string Path = (std::filesystem::temp_directory_path() / "vorna_custom.tci").string();
  TDesign Source;
  TCustom* C = AddCustom(Source.L());
  InnerOut(C)->ConnectInput(0, 0, Constant(*C->InnerList, 0.25f));
  {
    TKQList One(nullptr);
    One.Modules.push_back(C);
    ASSERT_EQ(SaveDesignFile(One, Path, nullptr, kDesignModuleFile), 1);
    One.Modules.clear();
  }
  auto Check = [](TKQBAse* M) {
    ASSERT_NE(M, nullptr);
    ASSERT_EQ(M->TypeId, kTypeCustomProcessor);
    auto* P = static_cast<TCustom*>(M);
    EXPECT_EQ(P->OutputCount, 1);
    ASSERT_EQ(P->InnerList->Count(), 2);
    ASSERT_EQ(P->InnerOutputs.size(), 1u);
    ASSERT_EQ(P->InnerOutputs[0]->Inputs[0]->Links.size(), 1u);
  };
  // Inserted twice into one design: every id stays unique.
  TDesign D;
  TKQBAse* First = nullptr;
  TKQBAse* Second = nullptr;
  std::string Error;
  ASSERT_EQ(LoadDesignFile(D.Master, nullptr, Path, kDesignModuleFile, &First, &Error), 1) << Error;
  ASSERT_EQ(LoadDesignFile(D.Master, nullptr, Path, kDesignModuleFile, &Second, &Error), 1) << Error;
  Check(First);
  Check(Second);
  std::set<Integer> Ids;
  std::function<void(TKQList&)> Walk = [&](TKQList& L) {
    for (TKQBAse* M : L.Modules) {
      EXPECT_TRUE(Ids.insert(M->ModuleId).second) << M->ModuleId;
      if (auto* P = dynamic_cast<TCustom*>(M)) Walk(*P->InnerList);
    }
  };
  Walk(D.L());
  EXPECT_EQ(Ids.size(), 7u);
  std::filesystem::remove(Path);

  // Copied and pasted, the processor keeps its design and plays it.
  D.L().ClearClipboard();
  for (TKQBAse* M : D.L().Modules) M->Selected = M == First;
  D.L().CopySelection();
  const tKQArray Pasted = D.L().PasteClipboard();
  ASSERT_EQ(Pasted.size(), 1u);
  Check(Pasted[0]);
  D.Out->ConnectInput(0, 0, Pasted[0]);
  D.Master.Recompile();
  EXPECT_EQ(D.Render(1).back(), 0.25f);
  D.L().ClearClipboard();
}

}  // namespace

namespace {

// The seeds of the custom-design fuzz corpus are designs of this writer.
// VORNA_WRITE_FUZZ_SEEDS=1 writes them anew; every run reads them back.
TEST(CustomProcessorFiles, FuzzSeedsAreReadableNestedDesigns) {
  const std::filesystem::path Dir = std::filesystem::path(VORNA_TEST_DATA) / "fuzz" / "customdesign";
  std::vector<std::pair<std::string, std::vector<Byte>>> Seeds;
  {
    TDesign D;
    BuildSynth(D, true);
    Seeds.emplace_back("seed-nested-synth.tcd", DesignBytes(D.L()));
  }
  {
    TDesign D;
    TKQList* L = &D.L();
    TKQBAse* Consumer = D.Out;
    for (Integer k = 0; k < kMaxDesignDepth; ++k) {
      TCustom* C = AddCustom(*L);
      TKQBAse* Out = InnerOut(C);
      Consumer->ConnectInput(0, 0, C);
      Consumer = Out;
      L = C->InnerList;
    }
    Consumer->ConnectInput(0, 0, Constant(*L, 0.5f));
    D.Master.Recompile();
    EXPECT_EQ(D.Render(1).back(), 0.5f);
    Seeds.emplace_back("seed-nested-to-the-limit.tcd", DesignBytes(D.L()));
  }
  if (std::getenv("VORNA_WRITE_FUZZ_SEEDS")) {
    std::filesystem::create_directories(Dir);
    for (const auto& [Name, Bytes] : Seeds) {
      TMemoryStream S(Bytes);
      ASSERT_TRUE(S.SaveToFile((Dir / Name).string()));
    }
  }
  for (const auto& [Name, Bytes] : Seeds) {
    SCOPED_TRACE(Name);
    TMemoryStream S;
    ASSERT_TRUE(S.LoadFromFile((Dir / Name).string()));
    TDesign D;
    std::string Error;
    EXPECT_EQ(LoadDesignBytes(D.Master, nullptr, S.Data(), kDesignFile, nullptr, &Error), 1) << Error;
  }
}

}  // namespace

// Property and range rules, ports of signal processors, kernels per voice.
#include <gtest/gtest.h>

#include "modular/tests/designfixture.h"

namespace {

TSignalProcessorProperty Float(const char* Name, Double V) {
  TSignalProcessorProperty P = EmptyProperty();
  P.Name.Assign(Name);
  P.Kind = kPropertyFloat;
  P.FloatValue = V;
  return P;
}

TSignalProcessorProperty Int(const char* Name, Integer V) { return MakeIntegerProperty(Name, V, ""); }

class TPropertied : public TSignalProcessor {
 public:
  explicit TPropertied(TSignalProcessorProperties P) { Properties = std::move(P); }
};

// The looked-up property is dereferenced unchecked, so Name must be one the module was given.
Double F(TSignalProcessor& M, const char* Name) { return M.Property(Name)->FloatValue; }
Integer I(TSignalProcessor& M, const char* Name) { return M.Property(Name)->IntValue; }

TEST(ProcessorProperties, RangeAndIncrementRules) {
  struct TCase {
    Double Min, Max, Inc;
    Double WantMax, WantInc;
  } Cases[] = {
      {5, 5, 0.5, 6, 0.5},          // equal bounds: Max := Min + 1
      {2, 1, 0.5, 3, 0.5},          // reversed bounds
      {0, 0.0005, 0.001, 0.01, 0.001},  // too close: Max := Min + 0.01
      {0, 4, 0, 4, 0.1},            // no increment
      {0, 4, -1, 4, 0.1},
      {0, 4, 10, 4, 2},             // wider than the range: half of it
      {-1, 1, 0.25, 1, 0.25},       // already fine
  };
  for (const TCase& C : Cases) {
    // The third row also pins the order of the rules: 0.001 is wider than the original gap of
    // 0.0005 and would be halved to fit it, yet it stays because Max is first raised to 0.01.
    TPropertied M({Float("Min", C.Min), Float("Max", C.Max), Float("Increment", C.Inc)});
    M.PropertiesChanged();
    EXPECT_NEAR(F(M, "Max"), C.WantMax, 1e-9) << C.Min << " " << C.Max;
    EXPECT_NEAR(F(M, "Increment"), C.WantInc, 1e-9) << C.Inc;
  }
}

TEST(ProcessorProperties, MidiNumberAndTypeRules) {
  struct TCase {
    Integer Type, Number;
    Integer WantType, WantNumber;
  } Cases[] = {
      {160, 300, 20, 300},  // rewritten to 20, whose range is 0..16383
      {21, 16383, 20, 16383},
      {208, 16384, 20, 0},  // beyond 16383: the first free number
      {176, 300, 176, 0},   // controllers go to 127
      {176, 127, 176, 127},
      {144, 5, 144, 0},     // any other type allows 0 only
      {144, 0, 144, 0},
      {20, -1, 20, 0},
  };
  for (const TCase& C : Cases) {
    // A fresh design per case, so no earlier module occupies a number and the first free one is 0.
    TDesign D;
    auto* M = D.Adopt(new TPropertied({Int("Midi Number", C.Number), Int("Midi Type", C.Type)}));
    M->PropertiesChanged();
    EXPECT_EQ(I(*M, "Midi Type"), C.WantType) << C.Type;
    EXPECT_EQ(I(*M, "Midi Number"), C.WantNumber) << C.Type << " " << C.Number;
  }
}

TEST(ProcessorProperties, LookupIgnoresCaseAndReducerTimeoutIsClamped) {
  TPropertied M({Int("Midi Number", 3), Int("Control Order", 1)});
  EXPECT_EQ(M.IndexOfProperty("midi number"), 0);
  EXPECT_EQ(M.IndexOfProperty("CONTROL ORDER"), 1);
  // A prefix of "Control Order" does not match; the whole name must.
  EXPECT_EQ(M.IndexOfProperty("Control"), -1);
  TOutPutChannelSum Sum;  // not a signal processor: the base answers -1
  EXPECT_EQ(Sum.IndexOfProperty("Left In"), -1);

  // The stored value is held within 1..10000, so both 0 and -4 become 1.
  for (auto [Stored, Want] : {std::pair{0, 1}, {20000, 10000}, {500, 500}, {-4, 1}}) {
    TKQVoiceReduction R;
    R.Properties[0].IntValue = Stored;
    R.PropertiesChanged();
    EXPECT_EQ(R.Properties[0].IntValue, Want) << Stored;
  }
}

TEST(ProcessorPorts, DeletingAnInputRenumbersTheLinksOfLaterInputs) {
  TKQAdd2 Source;
  TPropertied M({});
  M.SetPortCounts(3, 1);
  for (Integer i = 0; i < 3; ++i) ASSERT_TRUE(M.ConnectInput(i, 0, &Source));
  // The source's links carry input ports 0, 1, 2. Deleting input 0 drops its link and moves 1 and
  // 2 down to 0 and 1; left alone, port 2 would point past the two remaining inputs.
  M.DeleteInput(0);
  ASSERT_EQ(M.InputCount, 2);
  std::vector<Integer> Ports;
  for (const TKQLink& L : Source.Outputs[0]->Links) Ports.push_back(L.OtherPort);
  EXPECT_EQ(Ports, (std::vector<Integer>{0, 1}));
  EXPECT_FALSE(M.DeleteOutput(4));  // shows "bad" and deletes nothing
  EXPECT_EQ(M.OutputCount, 1);
}

TEST(ProcessorKernels, OneKernelPerVoiceAndMonoModulesAnswerWithVoiceZero) {
  TKQAdd2 M;
  M.SetSampleRate(44100, 1);
  M.SetVoiceCount(4);
  for (Integer v = 0; v < 4; ++v) EXPECT_NE(M.Kernels[v], nullptr);
  // The slot after the last voice can be read and holds null.
  EXPECT_EQ(M.Kernels[4], nullptr);
  Single* A = nullptr;
  // Polyphonic is not yet set, so asking for voice 3 yields voice 0's buffer.
  ASSERT_TRUE(M.GetOutputAddress(A, 0, 3));
  EXPECT_EQ(A, M.Kernels[0]->FOutBuf);
  M.Polyphonic = 1;
  ASSERT_TRUE(M.GetOutputAddress(A, 0, 3));
  EXPECT_EQ(A, M.Kernels[3]->FOutBuf);
  // With four voices the valid indices are 0..3, so 4 is refused.
  EXPECT_FALSE(M.GetOutputAddress(A, 0, 4));
  // The same count again keeps the kernels (and their state).
  TDSPControl* First = M.Kernels[0];
  M.SetVoiceCount(4);
  EXPECT_EQ(M.Kernels[0], First);
  M.SetVoiceCount(2);
  EXPECT_EQ(M.Kernels[2], nullptr);
}

}  // namespace

/*
 * Checks how modules are wired together and how values pass between them. TConstModule answers
 * value requests with a number that depends on the output asked, so a sink shows which output it
 * really read. Links are recorded on both ends, and the tests look at both after connecting,
 * replacing, refusing and deleting. The last test sends the compile and voice count notices
 * straight to a module, with no master involved.
 */
#include <gtest/gtest.h>

#include "modular/kqbase.h"

namespace {

// A module whose value reader answers a fixed number per output.
class TConstModule : public TKQBAse {
 public:
  // Each module has one input; the number of outputs varies so that a link can name an output
  // other than the first.
  explicit TConstModule(Integer Outputs) { SetPortCounts(1, Outputs); }
  // Output 0 answers 10 and output 1 answers 11.
  void GetValue(TKQValueRequest& R) override { R.Value = 10.0f + R.Index; }
};

}  // namespace

TEST(KQBase, DefaultPortsAsCreated) {
  TConstModule M(2);
  ASSERT_EQ(M.InputCount, 1);
  ASSERT_EQ(M.OutputCount, 2);
  EXPECT_EQ(M.Inputs[0]->ShortName, "I");
  EXPECT_EQ(M.Inputs[0]->IsInput, 1);
  EXPECT_EQ(M.Inputs[0]->Active, 1);
  EXPECT_EQ(M.Inputs[0]->Minimum, -32.0f);
  EXPECT_EQ(M.Inputs[0]->Maximum, 32.0f);
  EXPECT_EQ(M.Inputs[0]->DisplayType, 8);
  EXPECT_FLOAT_EQ(M.Inputs[0]->Step, 0.1f);
  EXPECT_EQ(M.Outputs[1]->ShortName, "O");
  EXPECT_EQ(M.Outputs[1]->IsInput, 0);
  EXPECT_EQ(M.RunOrder, -1);
  EXPECT_EQ(M.HelpId, 1090);
}

// An input holds one link at most, so connecting B must also remove the entry in A's output;
// otherwise A would still list a consumer it no longer has.
TEST(KQBase, ConnectingAnInputReplacesItsOldLinkOnBothSides) {
  TConstModule A(2), B(1), Target(1);
  ASSERT_TRUE(Target.ConnectInput(0, 1, &A));
  EXPECT_EQ(A.Outputs[1]->LinkCount, 1);
  ASSERT_TRUE(Target.ConnectInput(0, 0, &B));
  EXPECT_EQ(A.Outputs[1]->LinkCount, 0);
  EXPECT_EQ(B.Outputs[0]->LinkCount, 1);
  EXPECT_EQ(Target.Inputs[0]->LinkCount, 1);
  EXPECT_EQ(Target.Inputs[0]->Links[0].Module, &B);
  // Bad indexes change nothing.
  EXPECT_FALSE(Target.ConnectInput(3, 0, &A));
  EXPECT_FALSE(Target.ConnectInput(0, 5, &A));
  EXPECT_EQ(Target.Inputs[0]->Links[0].Module, &B);
}

TEST(KQBase, ValueReaderOfTheSourceFeedsTheInput) {
  TConstModule Source(2);
  TKQBAse Sink;
  Sink.SetPortCounts(2, 0);
  ASSERT_TRUE(Sink.ConnectInput(0, 1, &Source));
  // A stale value is planted so that the 0 expected below must have been written by the reader.
  Sink.Inputs[1]->Value = 5;
  TKQValueRequest R;
  Sink.GetValue(R);
  EXPECT_EQ(Sink.Inputs[0]->Value, 11.0f);
  EXPECT_EQ(Sink.Inputs[1]->Value, 0.0f);  // no link: 0
}

TEST(KQBase, DisconnectAllLeavesNoLinkBehind) {
  TConstModule A(1), B(1);
  // C lives on the heap because it has to be destroyed while both its neighbours still exist.
  auto* C = new TConstModule(1);
  ASSERT_TRUE(C->ConnectInput(0, 0, &A));
  ASSERT_TRUE(B.ConnectInput(0, 0, C));
  delete C;
  EXPECT_EQ(A.Outputs[0]->LinkCount, 0);
  EXPECT_EQ(B.Inputs[0]->LinkCount, 0);
}

TEST(KQBase, CompileStartClearsMarksAndDisablesTheModule) {
  TConstModule M(1);
  M.Inputs[0]->CriticalInput = 1;
  M.Outputs[0]->CriticalConsumers = 3;
  M.RunOrder = 4;
  M.Notify(nullptr, kqnResetCompile, 0, nullptr, 0, 0);
  EXPECT_EQ(M.Inputs[0]->CriticalInput, 0);
  EXPECT_EQ(M.Outputs[0]->CriticalConsumers, 0);
  EXPECT_EQ(M.RunOrder, -1);
  EXPECT_EQ(M.Enabled, 0);
  // 0x103 is 259; the module keeps 3, the low byte.
  M.Notify(nullptr, kqnSetVoiceCount, 0, nullptr, 0, 0x103);
  EXPECT_EQ(M.VoiceCount, 3);
}

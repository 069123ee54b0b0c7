#include <gtest/gtest.h>

#include "rack/tests/testcards.h"

TEST(CardLinks, LinkedInputHoldsTheGainWeightedSumOfItsSources) {
  TTestSource A(1, 0.25f, -0.5f), B(2, 1.0f, 0.125f);
  TTestPass C(3);
  ASSERT_EQ(Link(A, 0, C, 0, 0.5f), 0);
  ASSERT_EQ(Link(B, 0, C, 0, 2.0f), 0);
  EXPECT_EQ(C.FInputs[0].InputSum->FSourceCount, 2);

  EXPECT_TRUE(C.GatherInputs());
  const auto& S = C.InSum();
  ASSERT_EQ(S.size(), 88u);
  for (size_t i = 0; i < S.size(); i += 2) {
    ASSERT_FLOAT_EQ(S[i], 0.5f * 0.25f + 2.0f * 1.0f);
    ASSERT_FLOAT_EQ(S[i + 1], 0.5f * -0.5f + 2.0f * 0.125f);
  }

  // A link-gain event addresses links by their place in the link map.
  C.HandleEvent({kCardEventLinkGain, 1, 4095});
  C.GatherInputs();
  EXPECT_FLOAT_EQ(S[0], 0.5f * 0.25f + 4095.0f / 8191.0f * 1.0f);
}

TEST(CardLinks, UnlinkedInputGivesZeroBlockAndNoSignal) {
  TTestPass C(1);
  EXPECT_FALSE(C.GatherInputs());
  for (Single V : C.InSum()) ASSERT_EQ(V, 0.0f);
  EXPECT_EQ(C.FSilentTime, 1);
}

TEST(CardLinks, RemovingALinkThatDoesNotExistAnswersTheErrorAndChangesNothing) {
  TTestSource A(1, 1, 1);
  TTestPass C(2);
  ASSERT_EQ(Link(A, 0, C, 0), 0);
  EXPECT_EQ(A.RemoveOutputLink(0, 99), kCardErrNoSuchLink);
  EXPECT_EQ(C.RemoveInputLink(0, 99), kCardErrNoSuchLink);
  EXPECT_EQ(C.RemoveInputLink(5, 1), kCardErrNoSuchLink);
  EXPECT_EQ(A.RemoveOutputLink(-1, 2), kCardErrNoSuchLink);
  EXPECT_EQ(A.FOutputs[0].LinkCount, 1);
  EXPECT_EQ(C.FInputs[0].LinkCount, 1);
  EXPECT_EQ(C.FInputs[0].InputSum->FSourceCount, 1);

  EXPECT_EQ(C.RemoveInputLink(0, 1), 0);
  EXPECT_EQ(C.FInputs[0].InputSum->FSourceCount, 0);
  EXPECT_EQ(C.RemoveInputLink(0, 1), kCardErrNoSuchLink);
  EXPECT_EQ(A.RemoveOutputLink(0, 2), 0);
}

TEST(CardLinks, LinksThatWouldCloseACycleAreRefused) {
  TTestPass A(1), B(2), C(3);
  EXPECT_EQ(Link(A, 0, A, 0), kCardLinkRefused);  // a card into itself
  EXPECT_EQ(A.FOutputs[0].LinkCount, 0);
  ASSERT_EQ(Link(A, 0, B, 0), 0);
  ASSERT_EQ(Link(B, 0, C, 0), 0);
  EXPECT_EQ(Link(C, 0, A, 0), kCardLinkRefused);
  EXPECT_EQ(Link(B, 0, A, 0), kCardLinkRefused);
  EXPECT_EQ(C.FOutputs[0].LinkCount, 0);
  EXPECT_EQ(A.FInputs[0].LinkCount, 0);
  // Asked from the input side only, as a configuration does.
  EXPECT_EQ(A.AddInputLink(0, 0, C.GetHandle(), 1.0f), kCardLinkRefused);
  // A second path that closes no cycle is fine.
  EXPECT_EQ(Link(A, 0, C, 0), 0);
}

TEST(CardLinks, CycleStoredHalfOnEachSideIsRefusedWhenItCloses) {
  // A configuration re-creates each card's own records one card at a time.
  TTestPass A(1), B(2);
  ASSERT_EQ(A.AddOutputLink(0, 0, B.GetHandle(), 1.0f), 0);   // A -> B, A's side
  EXPECT_EQ(A.AddInputLink(0, 0, B.GetHandle(), 1.0f), kCardLinkRefused);  // B -> A
  ASSERT_EQ(B.AddInputLink(0, 0, A.GetHandle(), 1.0f), 0);    // A -> B, B's side
  EXPECT_EQ(B.AddOutputLink(0, 0, A.GetHandle(), 1.0f), kCardLinkRefused);  // B -> A
}

TEST(CardLinks, BadPortsAreRefused) {
  TTestPass A(1), B(2);
  EXPECT_EQ(A.AddOutputLink(3, 0, B.GetHandle(), 1.0f), kCardLinkRefused);
  EXPECT_EQ(B.AddInputLink(0, 7, A.GetHandle(), 1.0f), kCardLinkRefused);
  EXPECT_EQ(B.AddInputLink(4, 0, A.GetHandle(), 1.0f), kCardLinkRefused);  // no such peer output
  EXPECT_EQ(B.AddInputLink(0, 0, nullptr, 1.0f), kCardLinkRefused);
}

TEST(CardLinks, ConnectionsExportAndRecreateWithUnityGain) {
  TTestSource A(1, 1, 1);
  TTestPass C(3);
  auto* B = new TTestPass(2);
  ASSERT_EQ(Link(A, 0, *B, 0, 0.5f), 0);
  ASSERT_EQ(Link(*B, 0, C, 0, 0.25f), 0);
  TToneCellConnections Conn;
  ASSERT_TRUE(B->GetConnections(Conn));
  ASSERT_EQ(Conn.size(), 2u);
  EXPECT_EQ(Conn[0].Side, kConnectionSideInput);
  EXPECT_EQ(Conn[0].PeerID, 1);
  EXPECT_EQ(Conn[0].Gain, 4096);  // Round(4095.5), ties to even
  EXPECT_EQ(Conn[1].Side, kConnectionSideOutput);
  EXPECT_EQ(Conn[1].PeerID, 3);
  EXPECT_EQ(Conn[1].Gain, 2048);  // Round(2047.75)
  delete B;  // the card is rebuilt from its stored connections

  TTestPass Fresh(2);
  ASSERT_TRUE(Fresh.SetConnections(Conn));
  ASSERT_EQ(Fresh.FInputs[0].LinkCount, 1);
  ASSERT_EQ(Fresh.FOutputs[0].LinkCount, 1);
  EXPECT_EQ(Fresh.FInputs[0].Links[0]->Gain, 1.0f);
  EXPECT_EQ(Fresh.FOutputs[0].Links[0]->Gain, 1.0f);
  ASSERT_NE(A.FindOutputLink(0, 2), nullptr);
  EXPECT_EQ(A.FindOutputLink(0, 2)->Gain, 1.0f);
  ASSERT_NE(C.FindInputLink(0, 2), nullptr);
  EXPECT_EQ(C.FindInputLink(0, 2)->Gain, 1.0f);

  // A stored cycle is not re-created.
  TToneCellConnections Loop = {{0, kConnectionSideOutput, 0, 1, 8191, A.GetHandle()}};
  EXPECT_FALSE(Fresh.SetConnections(Loop));
  EXPECT_EQ(Fresh.FOutputs[0].LinkCount, 1);
}

TEST(CardLinks, FreeingACardLeavesItsPeersWithoutLinks) {
  TTestSource A(1, 1, 1);
  TTestPass C(3);
  {
    TTestPass B(2);
    ASSERT_EQ(Link(A, 0, B, 0), 0);
    ASSERT_EQ(Link(B, 0, C, 0), 0);
  }
  EXPECT_EQ(A.FOutputs[0].LinkCount, 0);
  EXPECT_EQ(C.FInputs[0].LinkCount, 0);
  EXPECT_EQ(C.FInputs[0].InputSum->FSourceCount, 0);
  EXPECT_FALSE(C.GatherInputs());
}

TEST(CardLinks, PortsCreatedAgainTakeTheNewCounts) {
  TTestSource A(1, 1, 1);
  TTestPass B(2);
  ASSERT_EQ(Link(A, 0, B, 0), 0);
  B.FInputCount = 3;
  B.FOutputCount = 2;
  B.CreatePorts();
  EXPECT_EQ(B.FInputs.size(), 3u);
  EXPECT_EQ(B.FOutputs.size(), 2u);
  EXPECT_EQ(A.FOutputs[0].LinkCount, 0);  // the old port's link is gone on both sides
  EXPECT_FALSE(B.OutputHasSignal());      // several outputs: no signal reported
}

#include <gtest/gtest.h>

#include <fstream>

#include "rack/tests/rack_testsupport.h"

namespace racktest {
namespace {

std::vector<Byte> FileBytes(const std::filesystem::path& P) {
  std::ifstream F(P, std::ios::binary);
  return std::vector<Byte>(std::istreambuf_iterator<char>(F), {});
}

void WriteFile(const std::filesystem::path& P, const std::vector<Byte>& B) {
  std::ofstream F(P, std::ios::binary);
  F.write(reinterpret_cast<const char*>(B.data()), static_cast<std::streamsize>(B.size()));
}

void Put16(std::vector<Byte>& B, size_t At, uint16_t V) { PutLE16(&B[At], V); }
void Put32(std::vector<Byte>& B, size_t At, uint32_t V) { PutLE32(&B[At], V); }

// One card, written by hand: every field of the stored form in order.
std::vector<Byte> OneCardFixture() {
  std::vector<Byte> B = {'Q', 'V', 'K', 'Q', 'S', 'Y', 'C', 'F'};
  auto Add = [&](std::initializer_list<int> L) {
    for (int V : L) B.push_back(static_cast<Byte>(V));
  };
  Add({1, 0});                                  // card count      @8
  Add({3, 0, 2, 'A', 'b'});                     // label           @10
  Add({2, 0, 0, 0});                            // card ID         @15
  Add({0xFF, 0xFF, 0xFF, 0xFF});                // config byte -1  @19
  Add({10, 0, 0, 0, 20, 0, 0, 0});              // top, left       @23
  B.insert(B.end(), 32, 0);                     // reserved        @31
  Add({0, 0, 0, 0});                            // extension count @63
  Add({6, 0, 5, 'X', '.', 'D', 'L', 'L'});      // library name    @67
  Add({1, 0, 7, 0, 0, 0});                      // values          @75
  Add({1, 0, 2, 0, 1, 's'});                    // string params   @81
  Add({0, 0});                                  // properties      @87
  Add({1, 0, 0, 0, 'Q'});                       // state           @89
  Add({1, 0, 0, 0, 5, 0, 1, 0, 2, 0, 127, 0});  // input links     @94
  Add({1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 64, 0});   // output links    @106
  return B;
}

TSynthConfigParms OneCardRecord() {
  TSynthConfigParms R;
  R.Label = "Ab";
  R.CardID = 2;
  R.ConfigByte = -1;
  R.Top = 10;
  R.Left = 20;
  R.LibraryName = "X.DLL";
  R.Values = {7};
  R.StringParams = {"s"};
  R.State = std::make_shared<TMemoryStream>(std::vector<Byte>{'Q'});
  R.InputLinks = {{0, 5, 1, 2, LinkGainToStored(1.0f)}};
  R.OutputLinks = {{0, 2, 0, 1, LinkGainToStored(0.5f)}};
  return R;
}

class RackConfig : public RackTest {
 protected:
  void TearDown() override {
    TConfigCard::SendDesignChangedOnRead = false;
    RackTest::TearDown();
  }
  static std::unique_ptr<TSynth> NewRack() {
    auto R = std::make_unique<TSynth>();
    R->AddHiddenSamplerCard();
    R->AddMasterCard();
    return R;
  }
  // Master, two config cards and a design card, linked B -> A -> master.
  static std::unique_ptr<TSynth> FilledRack() {
    auto Rack = NewRack();
    EXPECT_TRUE(Rack->AddCard(kConfigCardName, 10, 20, 2, false));
    EXPECT_TRUE(Rack->AddCard(kDesignCardName, 30, 40, 3, false));
    EXPECT_TRUE(Rack->AddCard(kConfigCardName, 50, 60, 4, false));
    TConfigCard* A = Card(*Rack, 2);
    TConfigCard* B = Card(*Rack, 4);
    A->FLabel = "Alpha";
    A->FControllers[0].Value = 100;
    A->FControllers[5].Value = 999;
    A->FStringParams = {"one", "two"};
    A->SetMidiChannel(5);
    A->State = "alpha-state";
    Rack->FindSlotByID(2)->ConfigByte = 200;  // stored sign-extended
    B->FLabel = "Beta";
    B->FControllers[7].Value = 1;
    B->State.clear();
    Card(*Rack, 3)->FControllers[2].Value = 1;
    Rack->Connect(2, 0, 1, 0);
    Rack->Connect(4, 0, 2, 0);
    B->FindOutputLink(0, 2)->Gain = 0.5f;
    A->FindInputLink(0, 4)->Gain = 0.5f;
    return Rack;
  }
};

TEST_F(RackConfig, StoredFormMatchesTheByteFixture) {
  TMemoryStream M;
  ASSERT_TRUE(StreamWriteSignature(M, kSignatureRackConfig));
  ASSERT_TRUE(WriteSynthConfig(M, {OneCardRecord()}));
  const std::vector<Byte> Want = OneCardFixture();
  ASSERT_EQ(M.Data().size(), Want.size());
  for (size_t i = 0; i < Want.size(); ++i) EXPECT_EQ(M.Data()[i], Want[i]) << "byte " << i;

  // Read back inside a longer stream (as a project holds it): the reader
  // stops right after the configuration.
  std::vector<Byte> B = OneCardFixture();
  B.push_back(0xEE);
  TMemoryStream In(B);
  ASSERT_TRUE(StreamCheckSignature(In, kSignatureRackConfig));
  TSynthConfig C;
  std::string Error;
  ASSERT_TRUE(ReadSynthConfig(In, C, Error)) << Error;
  EXPECT_EQ(In.Position(), static_cast<Int64>(B.size() - 1));
  ASSERT_EQ(C.size(), 1u);
  const TSynthConfigParms& R = C[0];
  EXPECT_EQ(R.Label, "Ab");
  EXPECT_EQ(R.CardID, 2);
  EXPECT_EQ(R.ConfigByte, -1);
  EXPECT_EQ(R.Top, 10);
  EXPECT_EQ(R.Left, 20);
  EXPECT_EQ(R.LibraryName, "X.DLL");
  EXPECT_EQ(R.Values, std::vector<Integer>{7});
  EXPECT_EQ(R.StringParams, std::vector<ShortString>{"s"});
  EXPECT_TRUE(R.Properties.empty());
  EXPECT_EQ(R.State->Data(), std::vector<Byte>{'Q'});
  ASSERT_EQ(R.InputLinks.size(), 1u);
  EXPECT_EQ(R.InputLinks[0].OutCardID, 5);
  EXPECT_EQ(R.InputLinks[0].Gain, 127);
  ASSERT_EQ(R.OutputLinks.size(), 1u);
  EXPECT_EQ(R.OutputLinks[0].InCardID, 1);
  EXPECT_EQ(R.OutputLinks[0].Gain, 64);
  EXPECT_EQ(StoredToLinkGain(127), 1.0f);
  EXPECT_EQ(StoredToLinkGain(64), 64.0f / 127.0f);
}

TEST_F(RackConfig, SavedRackLoadsIntoAnEmptyRackFieldByFieldAndSavesTheSameBytes) {
  const std::filesystem::path First = fHome / "first.tcf", Second = fHome / "second.tcf";
  auto Rack = FilledRack();
  ASSERT_TRUE(Rack->SaveConfigFile(First.string()));
  const TSynthConfig Was = Rack->BuildConfig();

  TSynth Empty;
  ASSERT_TRUE(Empty.LoadConfigFile(First.string()));
  EXPECT_TRUE(Errors().empty());
  ASSERT_NE(Empty.MasterCard(), nullptr);
  ASSERT_NE(Empty.HiddenSlot(), nullptr);
  const TSynthConfig Now = Empty.BuildConfig();
  ASSERT_EQ(Now.size(), Was.size());
  for (size_t i = 0; i < Was.size(); ++i) {
    const TSynthConfigParms &W = Was[i], &N = Now[i];
    EXPECT_EQ(N.Label, W.Label) << i;
    EXPECT_EQ(N.CardID, W.CardID) << i;
    EXPECT_EQ(N.ConfigByte, W.ConfigByte) << i;
    EXPECT_EQ(N.Top, W.Top) << i;
    EXPECT_EQ(N.Left, W.Left) << i;
    EXPECT_EQ(N.LibraryName, W.LibraryName) << i;
    EXPECT_EQ(N.Values, W.Values) << i;
    EXPECT_EQ(N.StringParams, W.StringParams) << i;
    ASSERT_EQ(N.Properties.size(), W.Properties.size()) << i;
    for (size_t j = 0; j < W.Properties.size(); ++j) {
      EXPECT_EQ(N.Properties[j].Name.Str(), W.Properties[j].Name.Str());
      EXPECT_EQ(N.Properties[j].IntValue, W.Properties[j].IntValue);
    }
    EXPECT_EQ(N.State->Data(), W.State->Data()) << i;
    auto SameLinks = [](const std::vector<TSynthConfigLink>& X, const std::vector<TSynthConfigLink>& Y) {
      if (X.size() != Y.size()) return false;
      for (size_t k = 0; k < X.size(); ++k)
        if (X[k].OutPort != Y[k].OutPort || X[k].OutCardID != Y[k].OutCardID ||
            X[k].InPort != Y[k].InPort || X[k].InCardID != Y[k].InCardID || X[k].Gain != Y[k].Gain)
          return false;
      return true;
    };
    EXPECT_TRUE(SameLinks(N.InputLinks, W.InputLinks)) << i;
    EXPECT_TRUE(SameLinks(N.OutputLinks, W.OutputLinks)) << i;
  }
  // Spot checks against what the first rack was given.
  TConfigCard* A = Card(Empty, 2);
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A->FLabel, "Alpha");
  EXPECT_EQ(A->FControllers[5].Value, 999);
  EXPECT_EQ(A->State, "alpha-state");
  EXPECT_EQ(Empty.FindSlotByID(2)->ConfigByte, 200);
  EXPECT_EQ(Empty.MidiChannelCards(5), std::vector<TToneCell*>{A});
  ASSERT_NE(A->FindInputLink(0, 4), nullptr);
  EXPECT_EQ(A->FindInputLink(0, 4)->Gain, 64.0f / 127.0f);
  EXPECT_NE(Card(Empty, 4)->FindOutputLink(0, 2), nullptr);
  EXPECT_NE(A->FindOutputLink(0, 1), nullptr);
  EXPECT_EQ(A->FindOutputLink(0, 1)->Gain, 1.0f);
  EXPECT_NE(std::find(A->Messages.begin(), A->Messages.end(), kCardMsgConfigApplied),
            A->Messages.end());

  ASSERT_TRUE(Empty.SaveConfigFile(Second.string()));
  EXPECT_EQ(FileBytes(Second), FileBytes(First));
}

TEST_F(RackConfig, DamagedFilesAreRefusedAndLeaveTheRackAsItWas) {
  const std::filesystem::path Good = fHome / "good.tcf", Bad = fHome / "bad.tcf";
  auto Source = FilledRack();
  ASSERT_TRUE(Source->SaveConfigFile(Good.string()));
  const std::vector<Byte> Bytes = FileBytes(Good);

  auto Rack = NewRack();
  ASSERT_TRUE(Rack->AddCard(kConfigCardName, 0, 0, 7, false));
  TToneCell* Kept = Rack->CardOfSlot(1);
  auto Unchanged = [&] {
    return Rack->CardCount() == 2 && Rack->CardOfSlot(1) == Kept && Rack->MasterCard() &&
           Rack->FindSlotByID(7);
  };
  // Every truncation.
  for (size_t Len = 0; Len < Bytes.size(); ++Len) {
    WriteFile(Bad, std::vector<Byte>(Bytes.begin(), Bytes.begin() + static_cast<long>(Len)));
    gErrors.clear();
    EXPECT_FALSE(Rack->LoadConfigFile(Bad.string())) << Len;
    ASSERT_EQ(Errors().size(), 1u) << Len;
    EXPECT_EQ(Errors()[0], Len < 8 ? kConfigBadHeaderText : kConfigDamagedText) << Len;
    ASSERT_TRUE(Unchanged()) << Len;
  }
  // Counts and lengths beyond what remains or beyond their field.
  struct Patch {
    size_t At;
    int Width;
    uint32_t Value;
  } Patches[] = {
      {8, 2, 0xFFFF},     {8, 2, 1025},       {8, 2, 2},          {10, 2, 300},
      {63, 4, 0x7FFFFFFF}, {63, 4, 0xFFFFFFFF}, {75, 2, 30000},     {75, 2, 0xFFFF},
      {81, 2, 9999},      {83, 2, 257},       {87, 2, 5},         {89, 4, 1000},
      {89, 4, 0xFFFFFFFB}, {94, 2, 200},      {94, 2, 0x8000},    {106, 2, 2},
  };
  for (const Patch& P : Patches) {
    std::vector<Byte> B = OneCardFixture();
    P.Width == 2 ? Put16(B, P.At, static_cast<uint16_t>(P.Value)) : Put32(B, P.At, P.Value);
    WriteFile(Bad, B);
    gErrors.clear();
    EXPECT_FALSE(Rack->LoadConfigFile(Bad.string())) << P.At;
    EXPECT_EQ(Errors(), std::vector<std::string>{kConfigDamagedText}) << P.At;
    ASSERT_TRUE(Unchanged()) << P.At;
  }
  // A wrong signature, and two cards under one ID.
  std::vector<Byte> B = Bytes;
  B[0] = 'X';
  WriteFile(Bad, B);
  gErrors.clear();
  EXPECT_FALSE(Rack->LoadConfigFile(Bad.string()));
  EXPECT_EQ(Errors(), std::vector<std::string>{kConfigBadHeaderText});
  TMemoryStream Twice;
  StreamWriteSignature(Twice, kSignatureRackConfig);
  WriteSynthConfig(Twice, {OneCardRecord(), OneCardRecord()});
  WriteFile(Bad, Twice.Data());
  gErrors.clear();
  EXPECT_FALSE(Rack->LoadConfigFile(Bad.string()));
  EXPECT_EQ(Errors(), std::vector<std::string>{kConfigDamagedText});
  EXPECT_TRUE(Unchanged());
}

TEST_F(RackConfig, MissingCardIsLeftOutAndOthersKeepTheirLinks) {
  TSynthConfigParms A, Missing, C;
  A.CardID = 2;
  A.LibraryName = kConfigCardName;
  A.InputLinks = {{0, 4, 0, 2, 127}, {0, 3, 0, 2, 127}};
  Missing.CardID = 3;
  Missing.LibraryName = "Cards\\NoSuchCard.DLL";
  Missing.OutputLinks = {{0, 3, 0, 2, 127}};
  C.CardID = 4;
  C.LibraryName = kConfigCardName;
  C.OutputLinks = {{0, 4, 0, 2, 127}};
  TSynth Rack;
  ASSERT_TRUE(Rack.ApplyConfig({A, Missing, C}));
  EXPECT_EQ(Errors(), std::vector<std::string>{TSynth::MissingCardsText({"NoSuchCard"})});
  EXPECT_EQ(Rack.FindSlotByID(3), nullptr);
  ASSERT_NE(Card(Rack, 2), nullptr);
  ASSERT_NE(Card(Rack, 4), nullptr);
  EXPECT_NE(Card(Rack, 4)->FindOutputLink(0, 2), nullptr);
  EXPECT_NE(Card(Rack, 2)->FindInputLink(0, 4), nullptr);
  EXPECT_EQ(Card(Rack, 2)->FindInputLink(0, 3), nullptr);
  // No master among the records: one is added at (150, 150).
  ASSERT_NE(Rack.MasterCard(), nullptr);
  TToneCellSlot* M = Rack.SlotAt(Rack.CardCount() - 1);
  EXPECT_EQ(CardOf(M->Card), Rack.MasterCard());
  EXPECT_EQ(M->Top, 150);
  EXPECT_EQ(M->Left, 150);
}

TEST_F(RackConfig, LinksStoredOnOneSideAreMadeWholeOrNotAtAll) {
  // A (2) -> B (4) stored with A only; A -> C (5) stored with C only; a
  // link into an input port B lacks, and a link whose two stored sides
  // disagree on the port.
  TSynthConfigParms A, B, C;
  A.CardID = 2;
  A.LibraryName = kConfigCardName;
  A.OutputLinks = {{0, 2, 0, 4, 127}, {0, 2, 7, 4, 127}};
  B.CardID = 4;
  B.LibraryName = kConfigCardName;
  C.CardID = 5;
  C.LibraryName = kConfigCardName;
  C.InputLinks = {{0, 2, 0, 5, 127}};
  TSynth Rack;
  ASSERT_TRUE(Rack.ApplyConfig({A, B, C}));
  TConfigCard* CA = Card(Rack, 2);
  TConfigCard* CB = Card(Rack, 4);
  TConfigCard* CC = Card(Rack, 5);
  ASSERT_TRUE(CA && CB && CC);
  ASSERT_NE(CA->FindOutputLink(0, 4), nullptr);
  EXPECT_EQ(CA->FindOutputLink(0, 4)->PeerPort, 0);
  EXPECT_NE(CB->FindInputLink(0, 2), nullptr);
  EXPECT_NE(CA->FindOutputLink(0, 5), nullptr);
  EXPECT_NE(CC->FindInputLink(0, 2), nullptr);
  EXPECT_EQ(CA->FOutputs[0].Links.size(), 2u);
  EXPECT_EQ(CB->FInputs[0].Links.size(), 1u);
  // Saved again, every link is stored on both of its sides.
  const TSynthConfig Saved = Rack.BuildConfig();
  size_t Outs = 0, Ins = 0;
  for (const TSynthConfigParms& R : Saved) {
    Outs += R.OutputLinks.size();
    Ins += R.InputLinks.size();
  }
  EXPECT_EQ(Outs, Ins);
}

TEST_F(RackConfig, FreeingACardRemovesEveryLinkThatNamesIt) {
  TSynth Rack;
  ASSERT_TRUE(Rack.AddCard(kConfigCardName, 10, 20, 2, false));
  ASSERT_TRUE(Rack.AddCard(kConfigCardName, 10, 20, 3, false));
  ASSERT_TRUE(Rack.AddCard(kConfigCardName, 10, 20, 4, false));
  TConfigCard* A = Card(Rack, 2);
  TConfigCard* B = Card(Rack, 3);
  TConfigCard* C = Card(Rack, 4);
  // Links held on one side only, as a damaged file used to leave them: A's
  // output to B without B's input, and C's input from A without A's output.
  ASSERT_EQ(A->AddOutputLink(0, 0, B->GetHandle(), 1.0f), 0);
  ASSERT_EQ(C->AddInputLink(0, 0, A->GetHandle(), 1.0f), 0);
  ASSERT_TRUE(Rack.DeleteCard(3));
  // Counted, not looked up: a link left behind would point at a freed card.
  EXPECT_TRUE(A->FOutputs[0].Links.empty());
  ASSERT_TRUE(Rack.DeleteCard(2));
  EXPECT_TRUE(C->FInputs[0].Links.empty());
  EXPECT_EQ(C->FInputs[0].InputSum->FSourceCount, 0);
  // Emptying the whole rack with such links frees every card cleanly.
  ASSERT_TRUE(Rack.AddCard(kConfigCardName, 10, 20, 5, false));
  TConfigCard* D = Card(Rack, 5);
  // C's output names D, which is freed first (the list empties from its end).
  ASSERT_EQ(C->AddOutputLink(0, 0, D->GetHandle(), 1.0f), 0);
  const Integer Living = LivingToneCells();
  Rack.RemoveAllCards();
  EXPECT_EQ(LivingToneCells(), Living - 2);
}

TEST_F(RackConfig, RestoredValuesAreClampedToTheirParameterRanges) {
  TSynthConfigParms P;
  P.CardID = 2;
  P.LibraryName = kConfigCardName;
  // Parameters 4..7 range over 0..1000.
  P.Values = {100, 64, 0, 0, 2147483647, -2147483647 - 1, 1000, 0};
  TSynth Rack;
  ASSERT_TRUE(Rack.ApplyConfig({P}));
  TConfigCard* C = Card(Rack, 2);
  ASSERT_NE(C, nullptr);
  ASSERT_EQ(C->Applied.size(), 8u);
  EXPECT_EQ(C->Applied[4], 1000);
  EXPECT_EQ(C->Applied[5], 0);
  EXPECT_EQ(C->Applied[6], 1000);
  for (size_t i = 0; i < C->Applied.size(); ++i) {
    const TToneCellController& R = C->FControllers[i];
    EXPECT_GE(C->Applied[i], std::min(R.Min, R.Max)) << i;
    EXPECT_LE(C->Applied[i], std::max(R.Min, R.Max)) << i;
  }
}

TEST_F(RackConfig, DesignCardTakesOnlyItsFirstFourValues) {
  TSynthConfigParms D;
  D.CardID = 2;
  D.LibraryName = kDesignCardName;
  D.Values = {10, 20, 1, 1, 500, 600, 700, 800};
  TSynthConfigParms P = D;
  P.CardID = 3;
  P.LibraryName = kConfigCardName;
  TSynth Rack;
  ASSERT_TRUE(Rack.ApplyConfig({D, P}));
  const std::vector<Integer> Defaults = [] {
    TConfigCard X;
    X.SetupParameters();
    std::vector<Integer> V;
    for (const TToneCellController& C : X.FControllers) V.push_back(C.Value);
    return V;
  }();
  auto* Design = Card<TConfigDesignCard>(Rack, 2);
  ASSERT_NE(Design, nullptr);
  EXPECT_EQ(Design->Applied, (std::vector<Integer>{10, 20, 1, 1, Defaults[4], Defaults[5],
                                                   Defaults[6], Defaults[7]}));
  EXPECT_EQ(Card(Rack, 3)->Applied, D.Values);
}

TEST_F(RackConfig, ParameterMessagesChangeNothingWhileLoading) {
  TConfigCard::SendDesignChangedOnRead = true;
  int Seen = 0;
  TSynth Rack;
  Rack.SetParamObserver({[](void* D, Integer, TToneCell*, Single, Integer, Integer) {
                           ++*static_cast<int*>(D);
                         },
                         &Seen});
  TSynthConfigParms R;
  R.CardID = 2;
  R.LibraryName = kConfigCardName;
  ASSERT_TRUE(Rack.ApplyConfig({R}));
  EXPECT_EQ(Seen, 0);
  EXPECT_FALSE(Rack.LoadingConfig());
  TToneCell* C = Rack.CardOfSlot(0);
  C->FHostCallback.Code(C->FHostCallback.Data, C, kCardMsgDesignChanged, 0, 0, 0, 0);
  EXPECT_EQ(Seen, 1);
}

}  // namespace
}  // namespace racktest

namespace racktest {
namespace {

std::vector<std::string> gDialogAnswers;
bool FakeDialog(bool, const std::string&, const std::string&, std::string& FileName) {
  if (gDialogAnswers.empty()) return false;
  FileName = gDialogAnswers.front();
  gDialogAnswers.erase(gDialogAnswers.begin());
  return true;
}

TEST_F(RackConfig, OpenDialogChecksTheExtensionAndAsksTheCards) {
  const std::filesystem::path Good = fHome / "rack.tcf", Upper = fHome / "rack.TCF";
  auto Source = FilledRack();
  ASSERT_TRUE(Source->SaveConfigFile(Good.string()));
  std::filesystem::copy_file(Good, Upper);
  SetSynthConfigDialogProc(&FakeDialog);
  auto Rack = NewRack();
  ASSERT_TRUE(Rack->AddCard(kConfigCardName, 0, 0, 9, false));

  gDialogAnswers = {Upper.string()};  // the extension is compared exactly
  Rack->LoadConfigDialog();
  EXPECT_EQ(Errors(), std::vector<std::string>{kConfigBadExtensionText});
  EXPECT_NE(Rack->FindSlotByID(9), nullptr);

  Card(*Rack, 9)->MayClearAnswer = 0;  // a card with unsaved work refuses
  gDialogAnswers = {Good.string()};
  Rack->LoadConfigDialog();
  EXPECT_NE(Rack->FindSlotByID(9), nullptr);
  EXPECT_EQ(Rack->FindSlotByID(4), nullptr);

  Card(*Rack, 9)->MayClearAnswer = 1;
  gDialogAnswers = {Good.string()};
  Rack->LoadConfigDialog();
  EXPECT_EQ(Rack->FindSlotByID(9), nullptr);
  EXPECT_NE(Rack->FindSlotByID(4), nullptr);
  SetSynthConfigDialogProc(nullptr);
}

TEST_F(RackConfig, LibrariesOutsideTheCardFoldersAreNotLoaded) {
  // A stored path that exists but lies outside the card search folders.
  const std::filesystem::path Outside = fHome / "Evil.so";
  WriteFile(Outside, {0x7F, 'E', 'L', 'F'});
  TSynthConfigParms R;
  R.CardID = 2;
  R.LibraryName = Outside.string();
  TSynth Rack;
  ASSERT_TRUE(Rack.ApplyConfig({R}));
  EXPECT_EQ(Rack.FindSlotByID(2), nullptr);
  const std::vector<std::string> E = Errors();
  // The list, and why the card was refused.
  EXPECT_EQ(E, std::vector<std::string>{TSynth::MissingCardsText({"Evil"}) + "\nThe card library \"" +
                                        Outside.string() + "\" lies outside the card search folders and was not loaded."});
  // Nothing was loaded from there, but the record is kept for the save.
  ASSERT_EQ(Rack.KeptCards().size(), 1u);
  EXPECT_EQ(Rack.KeptCards()[0].Record.LibraryName, Outside.string());
}

std::vector<Byte> RecordBytes(const TSynthConfigParms& R) {
  TMemoryStream M;
  EXPECT_TRUE(WriteSynthConfig(M, {R}));
  return M.Data();
}

// A card this build cannot make (not built, a missing library) keeps its
// record, parameters, state and links through a load and a save, byte for
// byte, and the user is told once for all of them.
TEST_F(RackConfig, CardsThatCannotBeMadeAreWrittenBackUnchanged) {
  TSynthConfigParms A, Missing, Unbuilt, C;
  A.CardID = 2;
  A.LibraryName = kConfigCardName;
  A.InputLinks = {{0, 4, 0, 2, 127}, {1, 3, 0, 2, 90}};
  Missing = OneCardRecord();
  Missing.CardID = 3;
  Missing.LibraryName = "Cards\\NoSuchCard.DLL";
  Missing.OutputLinks = {{1, 3, 0, 2, 90}};
  Missing.InputLinks = {{0, 4, 2, 3, 127}};
  Missing.Values = {1, -5, 70000};
  Missing.Reserved[3] = 9;
  // A built-in card whose factory this build has not registered.
  Unbuilt = OneCardRecord();
  Unbuilt.CardID = 7;
  Unbuilt.LibraryName = "KQVOCODER1LIB.DLL";
  TToneCellFactory F = nullptr;
  ASSERT_GE(FindBuiltinCard(Unbuilt.LibraryName, F), 0);
  ASSERT_EQ(F, nullptr) << "the vocoder card is registered in the rack tests";
  C.CardID = 4;
  C.LibraryName = kConfigCardName;
  C.OutputLinks = {{0, 4, 0, 2, 127}, {0, 4, 2, 3, 127}};
  const std::filesystem::path File = fHome / "unknown.tcf", Again = fHome / "again.tcf";
  {
    TMemoryStream M;
    ASSERT_TRUE(StreamWriteSignature(M, kSignatureRackConfig));
    ASSERT_TRUE(WriteSynthConfig(M, {A, Missing, Unbuilt, C}));
    ASSERT_TRUE(M.SaveToFile(File.string()));
  }
  TSynth Rack;
  ASSERT_TRUE(Rack.LoadConfigFile(File.string()));
  EXPECT_EQ(Errors(), std::vector<std::string>{TSynth::MissingCardsText({"NoSuchCard", "FFTVocoder"}) +
                                               "\nThe card \"KQVOCODER1LIB.DLL\" is not available in this build of the program."});
  EXPECT_EQ(Rack.FindSlotByID(3), nullptr);
  // A card added now does not take a kept card's number.
  const Integer Before = Rack.CardCount();
  ASSERT_TRUE(Rack.AddCard(kConfigCardName, 0, 0, Rack.NextCardID(), false));
  EXPECT_EQ(Rack.CardCount(), Before + 1);
  EXPECT_EQ(Rack.FindSlotByID(3), nullptr);
  EXPECT_EQ(Rack.FindSlotByID(7), nullptr);

  const TSynthConfig Saved = Rack.BuildConfig();
  const TSynthConfigParms* SavedMissing = nullptr;
  const TSynthConfigParms* SavedUnbuilt = nullptr;
  const TSynthConfigParms* SavedA = nullptr;
  const TSynthConfigParms* SavedC = nullptr;
  for (const TSynthConfigParms& R : Saved) {
    if (R.CardID == 3) SavedMissing = &R;
    if (R.CardID == 7) SavedUnbuilt = &R;
    if (R.CardID == 2) SavedA = &R;
    if (R.CardID == 4) SavedC = &R;
  }
  ASSERT_TRUE(SavedMissing && SavedUnbuilt && SavedA && SavedC);
  EXPECT_EQ(RecordBytes(*SavedMissing), RecordBytes(Missing));
  EXPECT_EQ(RecordBytes(*SavedUnbuilt), RecordBytes(Unbuilt));
  // In the place they were read at.
  EXPECT_EQ(Saved[1].CardID, 3);
  EXPECT_EQ(Saved[2].CardID, 7);
  // The made cards keep their stored links to the kept card.
  auto Has = [](const std::vector<TSynthConfigLink>& L, const TSynthConfigLink& W) {
    for (const TSynthConfigLink& X : L)
      if (X.OutPort == W.OutPort && X.OutCardID == W.OutCardID && X.InPort == W.InPort &&
          X.InCardID == W.InCardID && X.Gain == W.Gain)
        return true;
    return false;
  };
  EXPECT_TRUE(Has(SavedA->InputLinks, {1, 3, 0, 2, 90}));
  EXPECT_TRUE(Has(SavedC->OutputLinks, {0, 4, 2, 3, 127}));

  // Saved and loaded again, the kept records are still the same bytes.
  ASSERT_TRUE(Rack.SaveConfigFile(Again.string()));
  TSynth Next;
  ASSERT_TRUE(Next.LoadConfigFile(Again.string()));
  ASSERT_EQ(Next.KeptCards().size(), 2u);
  EXPECT_EQ(RecordBytes(Next.KeptCards()[0].Record), RecordBytes(Missing));
  EXPECT_EQ(RecordBytes(Next.KeptCards()[1].Record), RecordBytes(Unbuilt));
  // A new rack lets them go.
  Next.RemoveAllCards();
  EXPECT_TRUE(Next.KeptCards().empty());
}

}  // namespace
}  // namespace racktest

namespace racktest {
namespace {

TConfigCard* CardLabelled(TSynth& Rack, const std::string& Label) {
  for (Integer i = 0; i < Rack.CardCount(); ++i)
    if (auto* C = dynamic_cast<TConfigCard*>(Rack.CardOfSlot(i)); C && C->FLabel == Label) return C;
  return nullptr;
}

}  // namespace

// Older builds let a port number be any 32-bit value while links keep only
// its low 16 bits; such a rack reopens with a storable ID and its links.
TEST_F(RackConfig, CardIDsOutsideTheLinkRangeReopenWithTheirLinks) {
  struct Case {
    Integer Stored;
    bool Kept;
  };
  for (const Case& C : std::initializer_list<Case>{
           {0, false}, {1, true}, {32767, true}, {32768, false}, {65535, false}, {-1, false}}) {
    SCOPED_TRACE(C.Stored);
    auto Rack = NewRack();
    ASSERT_TRUE(Rack->AddCard(kConfigCardName, 10, 20, 5000, false));
    ASSERT_TRUE(Rack->AddCard(kConfigCardName, 30, 40, 6000, false));
    Card(*Rack, 5000)->FLabel = "Watched";
    Card(*Rack, 6000)->FLabel = "Source";
    Rack->Connect(6000, 0, 5000, 0);
    Rack->Connect(5000, 0, MasterID(*Rack), 0);
    // The ID under test is the watched card's alone.
    if (TToneCellSlot* Taken = Rack->FindSlotByID(C.Stored)) CardOf(Taken->Card)->FCardID = 7000;
    Card(*Rack, 5000)->FCardID = C.Stored;
    const std::filesystem::path File = fHome / "ids.tcf";
    ASSERT_TRUE(Rack->SaveConfigFile(File.string()));

    TSynth Reopened;
    ASSERT_TRUE(Reopened.LoadConfigFile(File.string()));
    EXPECT_TRUE(Errors().empty());
    TConfigCard* W = CardLabelled(Reopened, "Watched");
    TConfigCard* S = CardLabelled(Reopened, "Source");
    ASSERT_TRUE(W && S);
    EXPECT_TRUE(CardIDStorable(W->FCardID)) << W->FCardID;
    if (C.Kept) {
      EXPECT_EQ(W->FCardID, C.Stored);
    }
    EXPECT_NE(S->FindOutputLink(0, W->FCardID), nullptr);
    EXPECT_NE(W->FindInputLink(0, S->FCardID), nullptr);
    ASSERT_NE(Reopened.MasterCard(), nullptr);
    EXPECT_NE(W->FindOutputLink(0, MasterID(Reopened)), nullptr);
    EXPECT_EQ(Reopened.MasterCard()->FInputs[0].Links.size(), 1u);
    // Saved again, the IDs and links are what any build reads.
    for (const TSynthConfigParms& R : Reopened.BuildConfig()) {
      EXPECT_TRUE(CardIDStorable(R.CardID)) << R.CardID;
      for (const TSynthConfigLink& L : R.InputLinks) EXPECT_NE(Reopened.FindSlotByID(L.OutCardID), nullptr);
      for (const TSynthConfigLink& L : R.OutputLinks) EXPECT_NE(Reopened.FindSlotByID(L.InCardID), nullptr);
    }
  }
}

TEST(StorableCardIDs, KeepStorableUniqueIDsAndGiveTheRestTheLowestFree) {
  TSynthConfig Config(5);
  const Integer Stored[] = {2, 70000, 2, 1, -5};
  for (size_t i = 0; i < 5; ++i) Config[i].CardID = Stored[i];
  EXPECT_EQ(StorableCardIDs(Config), (std::vector<Integer>{2, 3, 4, 1, 5}));
  // 70000 was cut to 4464 in its links; a record storing 4464 itself wins.
  EXPECT_EQ(FindLinkedRecord(Config, static_cast<SmallInt>(70000)), 1);
  EXPECT_EQ(FindLinkedRecord(Config, -5), 4);
  EXPECT_EQ(FindLinkedRecord(Config, 9), -1);
}

}  // namespace racktest

// Playing a design: notes start and end voices, voice reduction ends
// released voices, controllers, pitch bend, tempo and meter reach the event
// modules.
#include <gtest/gtest.h>

#include "dsp/voicelist/kqvoices.h"
#include "modular/tests/designfixture.h"

namespace {

// Stand-ins for the event modules of the MIDI family: static modules that
// record what the master handed them.
class TProbe : public TKQNeverCritical {
 public:
  // Counts calls of EvaluateStatic. The tests compare it with an earlier reading, so evaluations
  // made while the design is built or compiled do not matter.
  Integer Evaluations = 0;
  std::vector<Single> PerVoice;  // the gate of every voice, last evaluation
  Single Seen = 0;
  TProbe() {
    Name = Caption = "Probe";
    SetPortCounts(0, 1);
    Properties.push_back(MakeIntegerProperty("Midi Controller", 7, ""));
  }
  void CreateKernel(Integer Voice) override { Kernels[Voice] = new TDSPControl(); }
  // Takes one gate per voice from the voice list, writes it to that voice's buffer and then sends
  // voice 0's gate on as a static value. The tests read PerVoice, Seen and Evaluations afterwards.
  void EvaluateStatic() override {
    ++Evaluations;
    PerVoice.assign(static_cast<size_t>(VoiceCount), 0.0f);
    TKQVoices* Voices = List->GetVoiceList();
    for (Integer v = 0; v < VoiceCount; ++v)
      PerVoice[static_cast<size_t>(v)] = Voices->Voice(v)->FState == KQVoiceNoteOn ? 1.0f : 0.0f;
    // A voice may have no kernel, or a kernel without an output buffer, so both are checked before
    // the fill.
    for (Integer v = 0; v < VoiceCount; ++v)
      if (Kernels[v] && Kernels[v]->FOutBuf)
        Kernels[v]->FillBuffer(Kernels[v]->FOutBuf, PerVoice[static_cast<size_t>(v)]);
    Seen = Master ? Master->Tempo : 0;
    // Only voice 0 is passed on, which is why the tests look at Kernels[0] of the module behind
    // the probe. With no voices the value sent is 0.
    Request.Voice = 0;
    Request.Value = PerVoice.empty() ? 0 : PerVoice[0];
    PropagateValue(Request, 0);
  }
};

// Kept holds the saved creators in the order of this array, and TearDown pairs the two by index.
constexpr Integer kProbeTypes[] = {54, 56, 57, 59, 70};

class Play : public ::testing::Test {
 protected:
  // The real modules come back afterwards for the other tests.
  std::vector<TKQModuleCreator> Kept;
  void SetUp() override {
    for (Integer T : kProbeTypes) {
      // The creator must be read before the next line replaces it; otherwise TearDown would put
      // the probe back instead of the real module.
      Kept.push_back(FindModuleType(T)->Create);
      RegisterModuleCreator(T, [] { return static_cast<TKQBAse*>(new TProbe()); });
    }
  }
  void TearDown() override {
    // Runs over Kept rather than over the type table, so only types whose creator was really saved
    // are restored.
    for (size_t k = 0; k < Kept.size(); ++k) RegisterModuleCreator(kProbeTypes[k], Kept[k]);
  }
};

TKQNoteEvent PlayNote(Word N, Word Velocity = 100) { return TKQNoteEvent::Make(N, Velocity, 0); }

TEST_F(Play, NotesStartAndEndVoicesAndReachTheGateModules) {
  TDesign D;
  D.L().SetVoices(2);
  auto* Gate = static_cast<TProbe*>(D.Add(54));
  auto* Adder = static_cast<TKQAdd2*>(D.Add(127));
  Adder->ConnectInput(0, 0, Gate);
  Adder->ConnectInput(1, 0, D.Constant(10.0f));
  D.Out->ConnectInput(0, 0, Adder);
  D.Master.Recompile();
  // Stops the test here if there is no voice list, since the next line indexes the first one.
  ASSERT_EQ(D.Master.VoiceLists.size(), 1u);
  TKQVoices* Voices = D.Master.VoiceLists[0];
  ASSERT_EQ(Gate->VoiceCount, 2);

  struct TStep {
    bool On;
    Word Note;
    std::vector<Single> Gates;
  } Steps[] = {{true, 60, {1, 0}}, {true, 62, {1, 1}}, {false, 60, {0, 1}}, {false, 62, {0, 0}}};
  // Note 60 takes voice 0 and note 62 takes voice 1, and each release clears only its own gate.
  // The sum for voice 0 is therefore 11, 11, 10, 10 over the four steps.
  for (const TStep& S : Steps) {
    D.Render(1);  // voices age only while the card renders
    S.On ? D.Master.NoteOn(PlayNote(S.Note)) : D.Master.NoteOff(PlayNote(S.Note));
    EXPECT_EQ(Gate->PerVoice, S.Gates) << S.Note;
    // The gate of voice 0 travels on as a static value; nothing renders.
    EXPECT_EQ(Adder->Kernels[0]->FOut, 10.0f + S.Gates[0]) << S.Note;
  }
  // A released voice keeps its note number, so FNote alone does not tell whether a voice is held.
  EXPECT_EQ(Voices->Voice(0)->FNote, 60);
  EXPECT_EQ(Voices->Voice(1)->FNote, 62);
  // The static sum reaches the output without a run step of its own.
  EXPECT_EQ(D.Render(1)[0], 10.0f);
}

TEST_F(Play, ControllersPitchBendTempoAndRpnReachTheirModules) {
  TDesign D;
  auto* Controller = static_cast<TProbe*>(D.Add(57));
  auto* Tempo = static_cast<TProbe*>(D.Add(70));
  auto* Bend = static_cast<TProbe*>(D.Add(56));
  D.Master.Recompile();
  // Flag 7 is set because the probe's "Midi Controller" property is 7; controller 8 below has no
  // listener and must evaluate nothing.
  EXPECT_TRUE(D.Master.ControllerFlags[7]);
  EXPECT_TRUE(D.Master.RPNFlags.empty());

  const Integer Before = Controller->Evaluations;
  D.Master.ControllerChanged(8);
  EXPECT_EQ(Controller->Evaluations, Before);
  D.Master.ControllerChanged(7);
  EXPECT_EQ(Controller->Evaluations, Before + 1);

  D.Master.SetTempo(140.0f);
  EXPECT_EQ(Tempo->Seen, 140.0f);
  const Integer TempoCalls = Tempo->Evaluations;
  // The song tempo is kept apart from Tempo, yet changing it also evaluates the tempo modules
  // once.
  D.Master.SetSongTempo(90.0f);
  EXPECT_EQ(Tempo->Evaluations, TempoCalls + 1);
  EXPECT_EQ(D.Master.SongTempo, 90.0f);

  const Integer BendCalls = Bend->Evaluations;
  // Pitch bend is a signed 14-bit value, so 9000 is cut to 8191 and -9000 to -8192. Each call
  // evaluates the bend module once.
  D.Master.SetPitchBend(9000.0f);
  EXPECT_EQ(D.Master.PitchBend, 8191.0f);
  D.Master.SetPitchBend(-9000.0f);
  EXPECT_EQ(D.Master.PitchBend, -8192.0f);
  EXPECT_EQ(Bend->Evaluations, BendCalls + 2);

  // RPN tables exist only while the design has an RPN module.
  auto* Rpn = static_cast<TProbe*>(D.Add(59));
  // RPN numbers have 14 bits, hence 2^14 = 16384 entries. The table is there right after Add,
  // without a Recompile call in the test.
  ASSERT_EQ(D.Master.RPNFlags.size(), 16384u);
  EXPECT_TRUE(D.Master.RPNFlags[7]);
  const Integer RpnCalls = Rpn->Evaluations;
  D.Master.RPNChanged(7);
  EXPECT_EQ(Rpn->Evaluations, RpnCalls + 1);
  D.L().DeleteProcessor(Rpn->ModuleId, true);
  EXPECT_TRUE(D.Master.RPNFlags.empty());
  EXPECT_TRUE(D.Master.RPNValues.empty());
}

// A design of Count source and reducer pairs. Each source feeds its reducer and also output input
// k, so a test silences one pair through Sources[k]->Level.
struct TReducedDesign : TDesign {
  std::vector<TLevelSource*> Sources;
  std::vector<TKQVoiceReduction*> Reducers;
  explicit TReducedDesign(Integer Count) {
    for (Integer k = 0; k < Count; ++k) {
      auto* S = Adopt(new TLevelSource());
      auto* R = static_cast<TKQVoiceReduction*>(Add(105));
      R->ConnectInput(0, 0, S);
      Out->ConnectInput(k, 0, S);
      Sources.push_back(S);
      Reducers.push_back(R);
    }
    Master.Recompile();
  }
  TKQVoice* Voice() { return Master.VoiceLists[0]->Voice(0); }
  // Blocks rendered until the voice is finished; -1 after Limit blocks.
  Integer BlocksUntilFinished(Integer Limit) {
    // Counting starts at 1 and the check follows the render, so a voice that finishes in the very
    // first block gives 1, never 0.
    for (Integer b = 1; b <= Limit; ++b) {
      Master.RenderBlock();
      if (Voice()->FFinished) return b;
    }
    return -1;
  }
};

TEST_F(Play, VoiceReductionEndsAReleasedSilentVoiceOnThe32ndBlock) {
  TReducedDesign D(1);
  ASSERT_EQ(D.Master.VoiceReducers.size(), 1u);
  D.Master.NoteOn(PlayNote(60));
  D.Sources[0]->Level = 0.0f;
  // Held: silence alone does not end the voice.
  EXPECT_EQ(D.BlocksUntilFinished(100), -1);
  // The 100 silent blocks rendered while the note was held do not shorten the wait: after this
  // compile and the release it still takes the full 32.
  D.Master.Recompile();
  D.Master.NoteOff(PlayNote(60));
  EXPECT_EQ(D.BlocksUntilFinished(100), 32);
  // Released but sounding: the voice stays.
  D.Master.NoteOn(PlayNote(61));
  D.Master.NoteOff(PlayNote(61));
  D.Sources[0]->Level = 0.5f;
  EXPECT_EQ(D.BlocksUntilFinished(200), -1);
  D.Sources[0]->Level = 0.0f;
  // The helper returns -1 when the voice does not finish, so a result above 0 means it ended
  // within the limit.
  EXPECT_GT(D.BlocksUntilFinished(200), 0);
}

TEST_F(Play, ReducersAreCountedOncePerCompileSoVoicesStillEndAfterManyCompiles) {
  TReducedDesign D(1);
  // The constructor has already compiled once. A count that grew with each compile would reach 26
  // here, although the design has a single reducer.
  for (Integer k = 0; k < 25; ++k) D.Master.Recompile();
  EXPECT_EQ(D.Voice()->FReleaseModules, 1);
  for (Integer Round = 0; Round < 3; ++Round) {
    D.Master.NoteOn(PlayNote(60));
    D.Master.NoteOff(PlayNote(60));
    D.Sources[0]->Level = 0.0f;
    EXPECT_GT(D.BlocksUntilFinished(100), 0) << Round;
    D.Master.Recompile();
  }
}

TEST_F(Play, WithTwoReducersTheVoiceEndsOnlyWhenBothAreSilent) {
  TReducedDesign D(2);
  ASSERT_EQ(D.Voice()->FReleaseModules, 2);
  D.Master.NoteOn(PlayNote(60));
  D.Master.NoteOff(PlayNote(60));
  D.Sources[0]->Level = 0.0f;
  // One of the two reducers still hears a signal, so the released voice must last through all 200
  // blocks.
  D.Sources[1]->Level = 1.0f;
  EXPECT_EQ(D.BlocksUntilFinished(200), -1);
  D.Sources[1]->Level = 0.0f;
  EXPECT_GT(D.BlocksUntilFinished(100), 0);
}

TEST_F(Play, UnconnectedReducerIsNotAttachedAndNoTestRuns) {
  TDesign D;
  D.Add(105);
  EXPECT_TRUE(D.Master.VoiceReducers.empty());
  // With no reducer attached the master's member function pointer selects DoNothing, so rendering
  // needs no separate check for an empty list.
  EXPECT_EQ(D.Master.VoiceReductionChore, &TKQMaster::DoNothing);
}

}  // namespace

// The module families against their stated values: math operators in
// static evaluation and in the run list, the MIDI value modules on the
// master's events, the voice combiner, the oscillators' pitch and shape and
// the envelopes' control inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "dsp/envelopes/dspenvelope.h"
#include "dsp/oscillators/dsposcillator.h"
#include "dsp/voicelist/kqvoices.h"
#include "modular/envelopes/kqenvelopes.h"
#include "modular/midi/kqmidi.h"
#include "modular/oscillators/kqoscillators.h"
#include "modular/tests/designfixture.h"

namespace {

// Velocity 127 is the top of the MIDI range, so notes are struck at full strength unless a test
// says otherwise.
TKQNoteEvent Note(Word N, Word Velocity = 127) { return TKQNoteEvent::Make(N, Velocity, 0); }

// The static value of a math module whose inputs are constants (a missing
// operand stays unconnected).
Single StaticValue(Integer TypeId, std::optional<Single> X, std::optional<Single> Y,
                   Integer InputCount = 0) {
  TDesign D;
  TKQBAse* M = D.Add(TypeId);
  if (InputCount > 0) {
    // The input count is changed before anything is connected, because the property decides which
    // ports exist. A count of 0 leaves the module as it was created.
    M->Properties[0].IntValue = InputCount;
    M->PropertiesChanged();
  }
  if (X) M->ConnectInput(0, 0, D.Constant(*X));
  if (Y) M->ConnectInput(1, 0, D.Constant(*Y));
  D.Out->ConnectInput(0, 0, M);
  D.Master.Recompile();
  // Nothing is rendered, so this output can only come from the static evaluation. The cast is
  // unchecked: the type must be a TSignalProcessor with a kernel for its first voice.
  return static_cast<TSignalProcessor*>(M)->Kernels[0]->FOut;
}

TEST(MathModules, StaticValuesFollowTheOperators) {
  struct TCase {
    Integer Type;
    // An empty operand means that the input stays unconnected, which is not the same as connecting
    // a constant 0.
    std::optional<Single> X, Y;
    Single Expected;
  } Cases[] = {
      {27, 3, 4, 12},        {27, 5, std::nullopt, 5},  // Mul2: a free operand counts as 1
      {127, 3, 4, 7},        {32, 5, 3, 2},
      {169, 5, 3, 2},        {31, 1, 4, 0.25f},
      {31, 1, 0, 0},         {112, 2, 2, 2},
      {112, 1, 2, 1},        {113, 1, 2, 2},
      {38, 2, 3, 8},         {131, 8, 2, 3},
      {131, 8, 0, 0},        {33, 0, std::nullopt, 0},
      {34, 0, std::nullopt, 1},
      {37, 0, std::nullopt, 0},
      {39, 9, std::nullopt, 3},
      {40, -3, std::nullopt, 9},
      {41, -1.2f, std::nullopt, -1},
      {42, -1.2f, std::nullopt, -1},  // the library's ceiling
      {43, 2.6f, std::nullopt, 3},
      {46, -2, std::nullopt, 2},
      {49, 0, std::nullopt, -1},
      {49, 3, std::nullopt, 1},
      {97, 2, std::nullopt, -2},
      {130, 0, std::nullopt, 0},
      {47, 8, std::nullopt, 3},
      {114, 0.75f, std::nullopt, -0.25f},
      {137, 3.14159265f, std::nullopt, 180},
      {139, 1e-9f, std::nullopt, 0},
  };
  // The table also fixes the results where the mathematics has none: 1 divided by 0 gives 0 for
  // type 31, and a logarithm to base 0 gives 0 for type 131.
  for (const TCase& C : Cases)
    EXPECT_NEAR(StaticValue(C.Type, C.X, C.Y), C.Expected, 1e-3f) << "type " << C.Type;
}

TEST(MathModules, MultiOperandsCountFreeInputsAsZeroAndFollowTheInputCount) {
  EXPECT_EQ(StaticValue(30, 2, 3), 5);
  EXPECT_EQ(StaticValue(128, 2, 3), 6);
  // The free operand counts as 0 here and wipes out the product, while the two-input multiplier in
  // the table above lets it count as 1.
  EXPECT_EQ(StaticValue(128, 2, std::nullopt), 0);

  TDesign D;
  auto* Add = static_cast<TKQMultiAdd*>(D.Add(30));
  Add->Properties[0].IntValue = 5;
  Add->PropertiesChanged();
  ASSERT_EQ(Add->InputCount, 5);
  EXPECT_EQ(Add->Inputs[4]->ShortName, "X5");
  // Inputs 0 to 2 receive 1, 2 and 3, so the sum is 6 and the two free inputs add nothing.
  for (Integer i = 0; i < 3; ++i) Add->ConnectInput(i, 0, D.Constant(static_cast<Single>(i + 1)));
  D.Out->ConnectInput(0, 0, Add);
  D.Master.Recompile();
  EXPECT_EQ(Add->Kernels[0]->FOut, 6);  // X4 and X5 free
  // The source is remembered before the count shrinks, because Inputs[2] no longer exists
  // afterwards.
  TKQBAse* Third = Add->Inputs[2]->Links[0].Module;
  // Shrinking to two inputs must also remove the link from the output of the module that fed the
  // third.
  Add->Properties[0].IntValue = 2;
  Add->PropertiesChanged();
  EXPECT_EQ(Add->InputCount, 2);
  EXPECT_TRUE(Third->Outputs[0]->Links.empty());
  // A damaged count cannot ask for more inputs than a kernel takes.
  Add->Properties[0].IntValue = 100000;
  Add->PropertiesChanged();
  EXPECT_EQ(Add->InputCount, DSPInputCount);
}

TEST(MathModules, SubtractionInTheRunListAndAConstantsCaption) {
  for (Integer Type : {32, 169}) {
    TDesign D;
    auto* Src = D.Adopt(new TSignalSource({5, 6, 7}));
    TKQBAse* Sub = D.Add(Type);
    Sub->ConnectInput(0, 0, Src);
    // One operand is a signal and the other a constant, so the result has to be computed sample by
    // sample: 5 - 2 is 3 and 7 - 2 is 5.
    Sub->ConnectInput(1, 0, D.Constant(2));
    D.Out->ConnectInput(0, 0, Sub);
    D.Master.Recompile();
    const auto Left = D.Render(1);
    EXPECT_EQ(Left[0], 3) << Type;
    EXPECT_EQ(Left[2], 5) << Type;
  }
  TDesign D;
  TKQConstant* C = D.Constant(2.5f);
  // The caption is made from the value when the properties change, so it is asked for explicitly
  // here.
  C->PropertiesChanged();
  EXPECT_EQ(C->Caption, "2.5");
}

// ---- MIDI ---------------------------------------------------------------------

struct TMidiDesign {
  TDesign D;
  TKQBAse* M;
  explicit TMidiDesign(Integer Type, Integer Voices = 1) {
    // The voice count is set before the module is added and the design compiled, so both already
    // work with the final number.
    D.L().SetVoices(Voices);
    M = D.Add(Type);
    D.Out->ConnectInput(0, 0, M);
    D.Master.Recompile();
  }
  // The cast is unchecked; the design must have been made with the type of a TKQMidiProcessor.
  Single Last() { return static_cast<TKQMidiProcessor*>(M)->LastValue; }
};

TEST(MidiModules, ControllerRpnAndNrpnReadTheValuesThatArrived) {
  {
    TMidiDesign T(57);
    T.M->Properties[0].IntValue = 7;
    T.M->Properties[2].FloatValue = 1;
    // The constructor has already compiled the design, so properties written afterwards need
    // another compile before the events arrive.
    T.D.Master.Recompile();
    // With property 2 at 1 the top controller value 127 reads as 1, while the master keeps the raw
    // 127.
    T.D.Master.SetControllerValue(7, 127);
    EXPECT_EQ(T.Last(), 1);
    EXPECT_EQ(T.D.Master.ControllerValues[7], 127);
    T.D.Master.SetControllerValue(8, 0);  // another controller
    EXPECT_EQ(T.Last(), 1);
  }
  for (Integer Type : {59, 60}) {
    TMidiDesign T(Type);
    T.M->Properties[0].IntValue = 5;
    T.D.Master.Recompile();
    // The value 8192 arrives unscaled, unlike the controller value above.
    Type == 59 ? T.D.Master.SetRPNValue(5, 8192) : T.D.Master.SetNRPNValue(5, 8192);
    EXPECT_EQ(T.Last(), 8192) << Type;
  }
}

TEST(MidiModules, OutOfRangeParameterNumbersAreReset) {
  struct TCase {
    // A number out of range goes back to 0 and is not cut to the nearest limit: controller 200
    // becomes 0, not 127. The highest numbers accepted here are 127 for controllers and 16383 for
    // type 60.
    Integer Type, Number, Expected;
  } Cases[] = {{57, 200, 0}, {57, 127, 127}, {59, 20000, 0}, {60, 16383, 16383}, {59, -1, 0}};
  for (const TCase& C : Cases) {
    TDesign D;
    TKQBAse* M = D.Add(C.Type);
    M->Properties[0].IntValue = C.Number;
    M->PropertiesChanged();
    EXPECT_EQ(M->Properties[0].IntValue, C.Expected) << C.Type << " " << C.Number;
  }
}

TEST(MidiModules, PitchBendTempoAndTiming) {
  TMidiDesign Bend(56);
  Bend.D.Master.SetPitchBend(-8192);
  EXPECT_EQ(Bend.Last(), -2);
  Bend.D.Master.SetPitchBend(8191);
  EXPECT_EQ(Bend.Last(), 2);
  Bend.D.Master.SetPitchBend(0);
  // The 16384 bend positions have no exact middle. Mapping -8192..8191 onto -2..2 gives -2 + 4 *
  // 8192 / 16383 for position 0, which is 0.000122.
  EXPECT_NEAR(Bend.Last(), 0.000122f, 1e-6f);

  TMidiDesign Tempo(70);
  Tempo.D.Master.SetTempo(120);
  // The song tempo works as a percentage of the tempo: 50 percent of 120 is 60.
  Tempo.D.Master.SetSongTempo(50);
  EXPECT_EQ(Tempo.Last(), 60);
  Tempo.M->Properties[0].BoolValue = 0;
  // The property was written directly, so the module has to evaluate again before it shows the
  // plain tempo of 120.
  Tempo.M->EvaluateStatic();
  EXPECT_EQ(Tempo.Last(), 120);

  TMidiDesign Rate(69);
  EXPECT_EQ(Rate.Last(), 44100);
  TMidiDesign Beats(67);
  Beats.D.Master.SetBeatsPerMeasure(3);
  EXPECT_EQ(Beats.Last(), 3);
}

TEST(MidiModules, GatePitchAndVelocityPerVoice) {
  TDesign D;
  D.L().SetVoices(2);
  auto* Gate = static_cast<TKQGate*>(D.Add(54));
  auto* Pitch = static_cast<TKQNotePitch*>(D.Add(58));
  auto* Vel = static_cast<TKQNoteVelocity*>(D.Add(55));
  // The three modules are added together only to give each of them a path to the output; their
  // values are read from their own kernels.
  auto* Sum = D.Add(30);
  Sum->Properties[0].IntValue = 3;
  Sum->PropertiesChanged();
  Sum->ConnectInput(0, 0, Gate);
  Sum->ConnectInput(1, 0, Pitch);
  Sum->ConnectInput(2, 0, Vel);
  D.Out->ConnectInput(0, 0, Sum);
  D.Master.Recompile();
  // Reads the first sample in the output buffer of one voice, so the voices can be checked
  // separately.
  auto Out = [](TSignalProcessor* M, Integer V) { return M->Kernels[V]->FOutBuf[0]; };

  D.Render(1);
  D.Master.NoteOn(Note(60, 127));
  D.Render(1);
  // The first note still sounds, so this one takes voice 1 and the values of voice 0 must stay as
  // they are.
  D.Master.NoteOn(Note(64, 64));
  EXPECT_EQ(Out(Gate, 0), 1);
  EXPECT_NEAR(Out(Gate, 1), 64 / 127.0f, 1e-6f);
  EXPECT_EQ(Out(Pitch, 0), 60);
  EXPECT_EQ(Out(Pitch, 1), 64);
  EXPECT_NEAR(Out(Vel, 1), 64 / 127.0f, 1e-6f);
  // The release velocity 10 differs from the strike velocity 64, so the checks below can tell
  // which of the two is shown.
  D.Master.NoteOff(Note(64, 10));
  EXPECT_EQ(Out(Gate, 1), 0);
  EXPECT_NEAR(Out(Vel, 1), 64 / 127.0f, 1e-6f);  // note offs ignored by default
  Vel->Properties[3].BoolValue = 1;  // note offs, with the note-on velocity
  Vel->EvaluateStatic();
  EXPECT_NEAR(Out(Vel, 1), 64 / 127.0f, 1e-6f);
  Vel->Properties[4].BoolValue = 0;  // the release velocity
  Vel->EvaluateStatic();
  EXPECT_NEAR(Out(Vel, 1), 10 / 127.0f, 1e-6f);

  // A note outside MinPitch..MaxPitch leaves its voice alone.
  Gate->Properties[2].BoolValue = 0;
  // The lowest accepted pitch is raised to 70, so note 65 falls outside. The gate of the free
  // voice stays at 0 and that of the held voice at 1.
  Gate->Properties[0].IntValue = 70;
  D.Render(1);
  D.Master.NoteOn(Note(65, 100));
  EXPECT_EQ(Out(Gate, 1), 0);
  EXPECT_EQ(Out(Gate, 0), 1);
}

TEST(VoiceCombiner, AddsTheVoicesThatPlay) {
  for (Integer Voices : {1, 4}) {
    TDesign D;
    D.L().SetVoices(Voices);
    auto* Src = D.Adopt(new TLevelSource());
    // A quarter per voice is exact in floating point: one voice gives 0.25 and four give 1.
    Src->Level = 0.25f;
    TKQBAse* VC = D.Add(61);
    VC->ConnectInput(0, 0, Src);
    D.Out->ConnectInput(0, 0, VC);
    D.Master.Recompile();
    EXPECT_EQ(D.Render(1)[0], 0) << "every voice is finished before its first note";
    for (Integer v = 0; v < Voices; ++v) {
      // Each note has a different pitch, so every one starts a voice of its own.
      D.Master.NoteOn(Note(static_cast<Word>(60 + v)));
      D.Render(1);
    }
    EXPECT_FLOAT_EQ(D.Render(1)[5], 0.25f * static_cast<Single>(Voices)) << Voices;
  }
}

TEST(VoiceCombiner, BlockFollowsTheSampleRate) {
  TDesign D;
  auto* VC = static_cast<TKQVoiceCombiner*>(D.Add(61));
  D.Master.SetSampleRate(192000, 5);
  // 192000 samples per second times 5 ms is 960 samples.
  EXPECT_EQ(VC->Sum.size(), 960u);
  // A block longer than the shared constant blocks is shortened.
  D.Master.SetSampleRate(192000, 20);
  EXPECT_LE(VC->FBlockSize, ConstBlockFilled);
  // The summing buffer must follow the shortened block, not the 3840 samples that 20 ms would ask
  // for.
  EXPECT_EQ(VC->Sum.size(), static_cast<size_t>(VC->FBlockSize));
}

// ---- Oscillators ------------------------------------------------------------------

Integer RisingCrossings(const std::vector<Single>& S) {
  Integer N = 0;
  // A cycle counts once, at the step from below zero to zero or above. A signal that starts at
  // zero does not count its first sample, and an empty one gives 0.
  for (size_t i = 1; i < S.size(); ++i)
    if (S[i - 1] < 0 && S[i] >= 0) ++N;
  return N;
}

TEST(Oscillators, UnfedOscillatorsPlayPitch48AtFullAmplitude) {
  // 130.8 Hz over half a second: about 65 cycles.
  for (Integer Type : {92, 126, 163, 125, 123, 124, 98, 53}) {
    TDesign D;
    TKQBAse* Osc = D.Add(Type);
    D.Out->ConnectInput(0, 0, Osc);
    D.Master.Recompile();
    const auto S = D.Render(500);
    // Two cycles of tolerance allow for the unknown start phase and for the unfinished last cycle.
    EXPECT_NEAR(RisingCrossings(S), 65, 2) << Type;
    Single Peak = 0;
    for (Single V : S) Peak = std::max(Peak, std::fabs(V));
    EXPECT_NEAR(Peak, 1.0f, 0.1f) << Type;
  }
}

TEST(Oscillators, PulseWidthIsOneHalfUntilWired) {
  TDesign D;
  TKQBAse* Osc = D.Add(123);
  D.Out->ConnectInput(0, 0, Osc);
  D.Master.Recompile();
  const auto S = D.Render(200);
  Integer Positive = 0;
  for (Single V : S) Positive += V > 0;
  // 200 ms hold about 26 cycles, so an unfinished last cycle moves the share by about 0.01 at
  // most, inside the tolerance.
  EXPECT_NEAR(static_cast<double>(Positive) / static_cast<double>(S.size()), 0.5, 0.03);
}

TEST(Oscillators, MultiWaveFallsBackToASineAndAAPropertiesAreKeptInRange) {
  TDesign D;
  auto* Osc = static_cast<TKQMultiOscillator2*>(D.Add(98));
  // Input 2 selects the waveform. An index other than the fallback is chosen, so the change to 6
  // can be seen.
  Osc->ConnectInput(2, 0, D.Constant(3));
  D.Out->ConnectInput(0, 0, Osc);
  D.Master.Recompile();
  auto* K = static_cast<TDSPOscillator*>(Osc->Kernels[0]);
  EXPECT_EQ(K->FWaveIndex, 3);
  Osc->DisconnectInput(2);
  // Disconnecting and clearing are separate calls; the fallback waveform is checked after both.
  Osc->ClearInputValue(2);
  EXPECT_EQ(K->FWaveIndex, 6);

  auto* AA = D.Add(122);
  // Both values lie outside their ranges: 0.7 is cut to the upper limit 0.5, and 0 is raised to
  // the lower limit 0.001.
  AA->Properties[0].FloatValue = 0.7;
  AA->Properties[1].FloatValue = 0;
  AA->PropertiesChanged();
  EXPECT_EQ(AA->Properties[0].FloatValue, 0.5);
  EXPECT_EQ(AA->Properties[1].FloatValue, 0.001);
}

TEST(Oscillators, AAPropertiesStartInRangeAndAChangeRewiresTheNewKernels) {
  TDesign D;
  auto* AA = static_cast<TSignalProcessor*>(D.Add(122));
  // A new module already holds what loading it would make of its values.
  EXPECT_EQ(AA->Properties[1].FloatValue, 0.001);
  D.Out->ConnectInput(0, 0, AA);
  D.Master.Recompile();
  // Changing this property after the compile replaces the kernels, while the run list still holds
  // steps made for the old ones.
  AA->Properties[0].FloatValue = 0.25;
  AA->PropertiesChanged();
  // The run list steps the kernels that exist now, not the freed ones.
  Integer Seen = 0;
  for (const TRTProcStep& S : D.Out->Steps)
    if (S.Module == AA) {
      // A step keeps a plain pointer to its kernel. Left unchanged after the kernels are replaced,
      // it would point to freed memory at the next render.
      EXPECT_EQ(S.Routine.Object, AA->Kernels[0]);
      ++Seen;
    }
  // Counting the steps keeps the loop from passing when the module has dropped out of the run list
  // altogether.
  EXPECT_EQ(Seen, 1);
  D.Render(2);
}

// ---- Envelopes --------------------------------------------------------------------------

TEST(Envelopes, ControlInputsReachEveryVoiceThroughTheirSetters) {
  TDesign D;
  D.L().SetVoices(3);
  auto* Env = static_cast<TKQEnvelope*>(D.Add(65));
  TKQConstant* Attack = D.Constant(50);
  Env->ConnectInput(1, 0, Attack);
  D.Out->ConnectInput(0, 0, Env);
  D.Master.Recompile();
  for (Integer v = 0; v < 3; ++v) EXPECT_EQ(Env->EnvelopeKernel(v)->FAttackMs, 50) << v;
  // There is no recompile after this change: evaluating the constant alone must carry the new
  // value over the link into the kernels of all three voices.
  Attack->Properties[0].FloatValue = 20;
  Attack->EvaluateStatic();
  for (Integer v = 0; v < 3; ++v) EXPECT_EQ(Env->EnvelopeKernel(v)->FAttackMs, 20) << v;
  // Free stage inputs hold their ports' defaults.
  EXPECT_EQ(Env->EnvelopeKernel(0)->FDecayMs, 127);

  auto* DBDR = static_cast<TKQEnvelope*>(D.Add(166));
  DBDR->ConnectInput(2, 0, D.Constant(0.25f));
  DBDR->ConnectInput(3, 0, D.Constant(300));
  // The second envelope goes to the other output channel, so the first one stays connected.
  D.Out->ConnectInput(1, 0, DBDR);
  D.Master.Recompile();
  // This type runs an extended kernel with a break level and a second decay, which inputs 2 and 3
  // set.
  auto* K = static_cast<TDSPEnvelopeEx*>(DBDR->EnvelopeKernel(0));
  EXPECT_EQ(K->FBreakLevel, 0.25f);
  EXPECT_EQ(K->FDecay2Ms, 300);
}

TEST(Envelopes, AnEnvelopeFedPerSampleReadsItsControlsAtBlockStarts) {
  TDesign D;
  auto* Env = static_cast<TKQEnvelope*>(D.Add(65));
  auto* Src = D.Adopt(new TSignalSource(std::vector<Single>(200, 30.0f)));
  Env->ConnectInput(1, 0, Src);
  D.Out->ConnectInput(0, 0, Env);
  D.Master.Recompile();
  auto* K = Env->EnvelopeKernel(0);
  // A signal at a control input selects the block routine that reads the controls as it runs; a
  // constant would go through the setters instead.
  EXPECT_EQ(K->FBlockProc, TDSPMethod::Bind(K, &TDSPEnvelope::ProcessInputBlock2));
  D.Render(1);
  // One render is enough, because the attack is taken up at the start of a block.
  EXPECT_EQ(K->FAttackMs, 30);
}

}  // namespace

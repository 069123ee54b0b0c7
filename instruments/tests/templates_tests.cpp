// The subtractive synthesizer templates driven as the rack drives them:
// created by their factories, set up, then events in and blocks out. Levels
// and pitches are checked against the formulas of the design, worked out
// here from the parameter values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dsp/shapers/dspshapers.h"
#include "engine/enginetypes.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnsystem.h"
#include "instruments/instrumentcards.h"
#include "instruments/tests/carddriver.h"
#include "instruments/templates/instrtemplates.h"
#include "rack/cardevents.h"
#include "rack/channelsums.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/mastercard.h"
#include "rack/rack/synth.h"

namespace {

constexpr Integer kTemplateRate = 44100;
constexpr Integer kTemplateBlock = 44;  // one millisecond

// The pitch-bend centre (0 of -8192..8191) bends a hair upwards: 2 semitones
// of range x 1/16383.
constexpr Single kTemplateCentre = 2.0f / 16383.0f;

// Turns a note number into hertz in equal temperament, 69 being 440 Hz and 12 steps an octave, so
// 81 gives 880. Fractions count: 70.5 lies halfway between two semitones, which the fine tune and
// bend cases rely on.
Single Hz(Single Note) { return 440.0f * std::pow(2.0f, (Note - 69.0f) / 12.0f); }

// Frequency of a signal from its rising zero crossings, with linear
// interpolation between the samples around each crossing.
double TemplateFrequency(const std::vector<Single>& X) {
  // Crossing times start at 0 or later, so -1 can stand for "no crossing seen yet".
  double First = -1, Last = -1;
  int Count = 0;
  for (size_t I = 1; I < X.size(); ++I)
    if (X[I - 1] < 0 && X[I] >= 0) {
      // The crossing lies at the fraction of the step where the line between the samples reaches
      // zero: -1 then 3 gives -1 / -4 = 0.25, a quarter of a sample after I - 1. The divisor can't
      // be zero, because the first sample is below zero and the second isn't.
      const double T = (I - 1) + X[I - 1] / (X[I - 1] - X[I]);
      if (First < 0) First = T;
      Last = T;
      ++Count;
    }
  // N crossings enclose N - 1 whole periods, so averaging over the full span evens out the error
  // of single crossings. With fewer than two there is no period to measure and the result is 0,
  // which fails the ratio checks of the callers.
  return Count > 1 ? (Count - 1) * kTemplateRate / (Last - First) : 0;
}

// Largest absolute sample value; an empty vector gives 0.
Single TemplatePeak(const std::vector<Single>& X) {
  Single P = 0;
  for (Single V : X) P = std::max(P, std::fabs(V));
  return P;
}

// Fixture holding one card that is driven directly, without a rack. Card is null until Make runs,
// so a test calls Make before any other helper.
class Template : public ::testing::Test {
 protected:
  // Builds a ready card in a fixed order: the sample rate first, then the parameter table, then
  // its values applied. The cast is unchecked and holds for factories whose cards derive from
  // TTCInstr1Osc, as the four templates do. A second call in the same test replaces the card and
  // so returns to the default parameters.
  void Make(TToneCellHandle (*Factory)()) {
    Card.reset(static_cast<TTCInstr1Osc*>(CardOf(Factory())));
    Card->SetSampleRate(kTemplateRate, 1);
    Card->SetupParameters();
    Card->ApplyAllParameters(false);
    Render(1);  // the voices come into being at the first block
  }
  void Event(SmallInt Kind, SmallInt Number, Integer Value) { SendCardEvent(*Card, {Kind, Number, Value}); }
  void NoteOn(SmallInt Note, Integer Velocity = 127) { CardNoteOn(*Card, Note, Velocity); }
  void NoteOff(SmallInt Note) { CardNoteOff(*Card, Note); }
  void SetParam(Integer Index, Integer Value) { SetCardParam(*Card, Index, Value); }
  // Parameters are set by name because the same one sits at different indices in the four
  // templates: "Filter1" is 31 with two oscillators and 55 with six.
  void Set(const char* Name, Integer Value) { SetParam(IndexOf(Name), Value); }
  Integer IndexOf(const std::string& Name) {
    // The search skips entries 0 to 3; KQSynth1's own table begins at 4 with "Gain". An unknown
    // name is reported as a failure but does not stop the test.
    for (Integer I = 4; I < Card->FParamCount; ++I)
      if (Card->FControllers[I].Name.Str() == Name) return I;
    ADD_FAILURE() << "no parameter " << Name;
    return 0;
  }
  // Renders Blocks blocks of the card's own render (before volume and pan).
  std::vector<Single> Render(Integer Blocks, int Channel = 0) { return RenderCard(*Card, Blocks, kTemplateBlock, Channel); }
  TDSPSynthVoice1* Voice(Integer I) { return static_cast<TDSPSynthVoice1*>(Card->Voice(I)); }
  // Voices count from 0 but oscillators from 1. The result is a note number with fractions, not
  // hertz. The parameter Voice hides the method of that name, hence the explicit this.
  Single OscPitch(Integer Voice, Integer Osc) {
    return this->Voice(Voice)->Oscillator(Osc)->FOscillator->FPitch;
  }

  struct TDeleter {
    void operator()(TTCInstr1Osc* C) const { delete C; }
  };
  std::unique_ptr<TTCInstr1Osc, TDeleter> Card;
};

}  // namespace

TEST(TemplateCards, TheRackCreatesEachTemplateByItsLibraryName) {
  // Registration comes first, since the lookups below search what it registers.
  ASSERT_TRUE(RegisterInstrumentCards());
  struct TCase {
    const char* Library;
    const char* Name;
    const char* Preset;
    Integer Params, Oscillators;
  };
  // The second library name has a folder and lower case letters, so the lookup must cope with
  // both. The parameter counts grow by 21 for each added oscillator: 77, 98, 119, and 77 + 5 x 21
  // = 182 for six.
  const TCase Cases[] = {
      {"KQSYNTH1LIB.DLL", "KQSynth1", "KQSynth1.pch", 77, 1},
      {"c:\\cards\\kqsynth2lib.dll", "KQSynth2", "KQSynth2.pch", 98, 2},
      {"KQSYNTH3LIB.DLL", "KQSynth3", "KQSynth3.pch", 119, 3},
      {"KQSYNTH6LIB.DLL", "TKQSynth6", "KQSynth6.pch", 182, 6},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Library);
    // Starts as null so that the check after the lookup proves the lookup filled it in.
    TToneCellFactory Factory = nullptr;
    ASSERT_GE(FindBuiltinCard(C.Library, Factory), 0);
    ASSERT_NE(Factory, nullptr);
    std::unique_ptr<TToneCell> Cell(CardOf(Factory()));
    // A checked cast, unlike the one in the fixture: it shows that each factory's card really
    // derives from the one-oscillator template.
    auto* T = dynamic_cast<TTCInstr1Osc*>(Cell.get());
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(T->FName, C.Name);
    EXPECT_EQ(T->FPresetFile, C.Preset);
    EXPECT_EQ(T->FAuthor, "Quennard");
    // Read straight after creation, so the count has to be known before SetupParameters is called.
    EXPECT_EQ(T->FParamCount, C.Params);
    EXPECT_EQ(T->OscillatorCount(), C.Oscillators);
    EXPECT_EQ(T->FKind, kCardKindInstrument);
    EXPECT_EQ(T->FHelpContext, 1046);
    EXPECT_EQ(T->FWantsSongInfo, 1);
    EXPECT_EQ(T->FDescription.size(), C.Oscillators == 1 ? 149u : 155u);
  }
  // Each derives from the one with fewer oscillators.
  std::unique_ptr<TToneCell> Six(CardOf(NewCardForKQSynth6()));
  EXPECT_NE(dynamic_cast<TTCInstr3Osc*>(Six.get()), nullptr);
  EXPECT_NE(dynamic_cast<TTCInstr2Osc*>(Six.get()), nullptr);
}

TEST(TemplateCards, ParameterTablesFollowTheLayoutForEachOscillatorCount) {
  struct TEntry {
    TToneCellHandle (*Factory)();
    Integer Index;
    const char* Name;
    SmallInt Kind;
    Integer Min, Max, Default;
    Byte Flag;
    const char* Description;  // nullptr: not checked
  };
  // Entries before "Filter1" hold six parameters per oscillator, so what follows moves by 6 for
  // each one added: "Filter1" is at 31, 37 and 55 for two, three and six, and the entry at 61 in
  // KQSynth1 is at 67, 73 and 91. The remaining 15 per oscillator come after that entry. Names,
  // display kinds and texts also differ between templates, so one table can't be derived from
  // another by shifting alone.
  const TEntry Entries[] = {
      // One oscillator: the whole table of the design, sampled.
      {NewCardForKQSynth1, 4, "Gain", 8, 0, 1000, 100, 0, "Master Gain"},
      {NewCardForKQSynth1, 7, "Use first note envelope", 11, 0, 1, 0, 0, ""},
      {NewCardForKQSynth1, 8, "Voices", 8, 1, 12, 3, 0, "Number of voices"},
      {NewCardForKQSynth1, 17, "ENV2 Sustain", 8, 0, 127, 64, 0, nullptr},
      {NewCardForKQSynth1, 19, "OSC1 Amount", 27, 0, 200, 90, 1, nullptr},
      {NewCardForKQSynth1, 21, "OSC1 Waveform", 12, 0, 127, 6, 1, nullptr},
      {NewCardForKQSynth1, 22, "OSC1 Tune", 25, -36, 36, 0, 0, nullptr},
      {NewCardForKQSynth1, 24, "Osc1 Tune Diatonic", 11, 0, 1, 0, 0, nullptr},
      {NewCardForKQSynth1, 27, "Cutoff", 49, 10, 16384, 4096, 0, nullptr},
      {NewCardForKQSynth1, 31, "Cutoff->Env2", 27, 0, 200, 0, 0, nullptr},
      {NewCardForKQSynth1, 35, "Filter2", 11, 0, 1, 0, 0, "Turn filter on/off"},
      {NewCardForKQSynth1, 44, "Cutoff->LFO3", 27, 0, 200, 0, 0, nullptr},
      {NewCardForKQSynth1, 45, "LFO1 Frequency", 28, -128, 60, -36, 0, nullptr},
      {NewCardForKQSynth1, 50, "LFO2 Waveform", 12, 0, 127, 6, 0, "Waveform type of the LFO"},
      {NewCardForKQSynth1, 56, "LFO3 Reset", 11, 0, 1, 0, 0, "Reset phase of LFO3 on new note event"},
      {NewCardForKQSynth1, 58, "Shape Amt", 34, 0, 1000, 500, 0, nullptr},
      {NewCardForKQSynth1, 61, "FM METHOD", 50, 0, 1, 1, 0, nullptr},
      {NewCardForKQSynth1, 63, "OSC1 PITCH->LFO2", 34, 0, 100, 0, 0, "Modulate pitch with LFO"},
      {NewCardForKQSynth1, 66, "OSC1 PITCH->ENV2", 34, 0, 200, 0, 0, nullptr},
      {NewCardForKQSynth1, 69, "OSC1.PATT TIME", 40, 1, 8192, 100, 0, nullptr},
      {NewCardForKQSynth1, 71, "OSC1.PREL TIME", 40, 1, 1024, 100, 0, nullptr},
      {NewCardForKQSynth1, 74, "OSC1.AMP->LFO3", 27, 0, 200, 0, 0, nullptr},
      {NewCardForKQSynth1, 75, "OSC1->ENV1", 34, 0, 200, 100, 0, "Oscillator amplitude to envelope level"},
      {NewCardForKQSynth1, 76, "OSC1->ENV2", 34, 0, 200, 0, 0, nullptr},
      // Two oscillators: the ranges the layout gives and the table's own texts.
      {NewCardForKQSynth2, 7, "Use 1st Env", 11, 0, 1, 0, 0, nullptr},
      {NewCardForKQSynth2, 8, "Voices", 8, 1, 12, 3, 0, "Number of voices to allocate"},
      {NewCardForKQSynth2, 20, "OSC2 Amount", 27, 0, 200, 90, 1, nullptr},
      {NewCardForKQSynth2, 22, "OSC2 Pan", 30, 0, 127, 66, 1, nullptr},
      {NewCardForKQSynth2, 30, "OSC2 Tune Diatonic", 11, 0, 1, 0, 0, nullptr},
      {NewCardForKQSynth2, 31, "Filter1", 11, 0, 1, 0, 0, nullptr},
      {NewCardForKQSynth2, 41, "Filter2", 11, 0, 1, 0, 0, nullptr},
      {NewCardForKQSynth2, 51, "LFO1 Frequency", 28, -128, 60, -36, 0, nullptr},
      {NewCardForKQSynth2, 63, "Shape", 11, 0, 1, 0, 0, nullptr},
      {NewCardForKQSynth2, 67, "MODTYPE", 50, 0, 1, 1, 0, nullptr},
      {NewCardForKQSynth2, 69, "OSC2 PITCH->LFO1", 34, 0, 100, 0, 0, "Modulate pitch by LFO1"},
      {NewCardForKQSynth2, 73, "OSC2 PITCH->LFO3", 34, 0, 100, 0, 0, "Modulate pitch by LFO3"},
      {NewCardForKQSynth2, 76, "OSC1 PITCH->ENV2", 27, 0, 200, 0, 0,
       "Pitch to ENV2 - Midi note pitch will arrive at sustain"},
      {NewCardForKQSynth2, 79, "OSC2.PATT START", 25, -36, 36, 0, 0, nullptr},
      {NewCardForKQSynth2, 86, "OSC1.PREL TIME", 40, 1, 1024, 100, 0, nullptr},
      {NewCardForKQSynth2, 88, "OSC1.AMP->LFO1", 53, 0, 200, 0, 0, nullptr},
      {NewCardForKQSynth2, 91, "OSC2.AMP->LFO1", 27, 0, 200, 0, 0, nullptr},
      {NewCardForKQSynth2, 94, "OSC1->ENV1", 34, 0, 200, 100, 0, "Oscillator amplitude to envelope level"},
      {NewCardForKQSynth2, 95, "OSC2->ENV1", 34, 0, 200, 100, 0, "OSC2 Amplitude to ENV1"},
      {NewCardForKQSynth2, 97, "OSC2->ENV2", 34, 0, 200, 0, 0, "OSC2 Amplitude to ENV2"},
      // Three oscillators.
      {NewCardForKQSynth3, 7, "Use first note envelopes", 11, 0, 1, 0, 0, ""},
      {NewCardForKQSynth3, 9, "Glide Time", 40, 0, 800, 100, 0, "Glide time in milliseconds"},
      {NewCardForKQSynth3, 24, "OSC3 Pan", 30, 0, 127, 60, 1, nullptr},
      {NewCardForKQSynth3, 27, "OSC3 Waveform", 12, 0, 127, 6, 1, nullptr},
      {NewCardForKQSynth3, 28, "OSC1 Tune", 25, -36, 36, 0, 0, nullptr},
      {NewCardForKQSynth3, 37, "Filter1", 11, 0, 1, 0, 0, nullptr},
      {NewCardForKQSynth3, 73, "MODTYPE", 50, 0, 1, 1, 0, nullptr},
      {NewCardForKQSynth3, 88, "OSC3 PITCH->ENV2", 27, 0, 200, 0, 0, nullptr},
      {NewCardForKQSynth3, 104, "OSC1.AMP->LFO1", 27, 0, 200, 0, 0, nullptr},
      {NewCardForKQSynth3, 113, "OSC1->ENV1", 34, 0, 200, 100, 0, "OSC1 Amplitude to ENV1"},
      {NewCardForKQSynth3, 118, "OSC3->ENV2", 34, 0, 200, 0, 0, "OSC3 Amplitude to ENV2"},
      // Six oscillators.
      {NewCardForKQSynth6, 28, "OSC4 Pan", 30, 0, 127, 76, 1, nullptr},
      {NewCardForKQSynth6, 29, "OSC5 Pan", 30, 0, 127, 40, 1, nullptr},
      {NewCardForKQSynth6, 36, "OSC6 Waveform", 12, 0, 127, 6, 1, nullptr},
      {NewCardForKQSynth6, 54, "OSC6 Tune Diatonic", 11, 0, 1, 0, 0, nullptr},
      {NewCardForKQSynth6, 55, "Filter1", 11, 0, 1, 0, 0, nullptr},
      {NewCardForKQSynth6, 91, "MODTYPE", 50, 0, 1, 1, 0, nullptr},
      {NewCardForKQSynth6, 97, "OSC6 PITCH->LFO1", 34, 0, 100, 0, 0, nullptr},
      {NewCardForKQSynth6, 98, "OSC1 PITCH->LFO2", 34, 0, 100, 0, 0, nullptr},
      {NewCardForKQSynth6, 122, "OSC1.PATT START", 25, -36, 36, 0, 0, nullptr},
      {NewCardForKQSynth6, 151, "OSC6.PREL TIME", 40, 1, 1024, 100, 0, nullptr},
      {NewCardForKQSynth6, 155, "OSC2.AMP->LFO1", 27, 0, 200, 0, 0, nullptr},
      {NewCardForKQSynth6, 169, "OSC6.AMP->LFO3", 27, 0, 200, 0, 0, nullptr},
      {NewCardForKQSynth6, 175, "OSC6->ENV1", 34, 0, 200, 100, 0, nullptr},
      {NewCardForKQSynth6, 176, "OSC1->ENV2", 34, 0, 200, 0, 0, nullptr},
      {NewCardForKQSynth6, 181, "OSC6->ENV2", 34, 0, 200, 0, 0, nullptr},
  };
  for (const TEntry& E : Entries) {
    std::unique_ptr<TToneCell> Cell(CardOf(E.Factory()));
    // Fills the controller table, which the checks below read.
    Cell->SetupParameters();
    SCOPED_TRACE(Cell->FName + " #" + std::to_string(E.Index));
    // Stops here when the table is too short, because the next line indexes into it.
    ASSERT_LT(E.Index, static_cast<Integer>(Cell->FControllers.size()));
    const TToneCellController& C = Cell->FControllers[E.Index];
    EXPECT_EQ(C.Name.Str(), E.Name);
    EXPECT_EQ(C.DisplayKind, E.Kind);
    EXPECT_EQ(C.Min, E.Min);
    EXPECT_EQ(C.Max, E.Max);
    EXPECT_EQ(C.Default, E.Default);
    // A freshly set up card must start at its defaults, not merely list them.
    EXPECT_EQ(C.Value, E.Default);
    EXPECT_EQ(C.Flag, E.Flag);
    if (E.Description) {
      EXPECT_EQ(C.Description.Str(), E.Description);
    }
  }
  // Only the oscillators' amounts, pans and waveforms may be randomised.
  std::unique_ptr<TToneCell> Six(CardOf(NewCardForKQSynth6()));
  Six->SetupParameters();
  // Entries 19 to 36 are three runs of six: amounts at 19 to 24, pans at 25 to 30, waveforms at 31
  // to 36.
  for (Integer I = 0; I < Six->FParamCount; ++I)
    EXPECT_EQ(Six->FControllers[I].Flag, I >= 19 && I <= 36 ? 1 : 0) << I;
}

// The expected peak is amount x sustain x pan share. With the defaults 90 of 100, 64 of 127 and
// pan 64 that is 0.9 x 0.504 x 63/127 = 0.225 on the left and, with 64/127, 0.229 on the right.
TEST_F(Template, DefaultNoteSustainsAtTheDesignLevelSplitByThePan) {
  Make(NewCardForKQSynth1);
  NoteOn(69);
  Render(300);  // past attack (56 ms) and decay (100 ms)
  // Fifty blocks hold about 22 cycles of 440 Hz at some 100 samples each, so a sample falls close
  // enough to the crest of the sine for the tolerance.
  const Single Left = TemplatePeak(Render(50, 0));
  const Single Sustain = 64.0f / 127.0f;
  EXPECT_NEAR(Left, 0.9f * Sustain * 63.0f / 127.0f, 2e-3);
  // Rendering moves time on, so this is the stretch after the left one, not the same samples. The
  // two can be compared because the level is steady by now.
  const Single Right = TemplatePeak(Render(50, 1));
  EXPECT_NEAR(Right, 0.9f * Sustain * 64.0f / 127.0f, 2e-3);
}

TEST_F(Template, PitchFollowsNoteTuneAndBend) {
  Make(NewCardForKQSynth1);
  // Without this each note after the first would slide from the one before and spoil the measured
  // pitch.
  Set("Glide Time", 0);
  struct TCase {
    SmallInt Note;
    Integer Tune, Fine, Bend;
    Single ExpectedNote;
  };
  // Fine counts in hundredths of a semitone: 69 + 1 + 0.50 = 70.5. The bend maps -8192..8191 onto
  // -2..+2 semitones, so the ends reach 67 and 71 exactly and need no centre offset.
  const TCase Cases[] = {
      {69, 0, 0, 0, 69.0f + kTemplateCentre},
      {96, 0, 0, 0, 96.0f + kTemplateCentre},
      {69, 1, 50, 0, 70.5f + kTemplateCentre},
      {69, 0, 0, 8191, 71.0f},
      {69, 0, 0, -8192, 67.0f},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.ExpectedNote);
    Card->Reset();
    Set("Tune", C.Tune);
    Set("Fine", C.Fine);
    Event(kCardEventPitchBend, 0, C.Bend);
    NoteOn(C.Note);
    // Leaves the start of the note out of the measurement.
    Render(20);
    const double F = TemplateFrequency(Render(400));
    // The ratio makes the tolerance the same for all notes: one part in a thousand is about 1.7
    // cents.
    EXPECT_NEAR(F / Hz(C.ExpectedNote), 1.0, 1e-3);
    NoteOff(C.Note);
  }
}

TEST_F(Template, GlideAndPitchContoursMoveThePitchLinearly) {
  Make(NewCardForKQSynth1);
  // The first note after creation does not glide; the next glides from it.
  NoteOn(60);
  Render(1);
  EXPECT_NEAR(OscPitch(0, 1), 60.0f + kTemplateCentre, 1e-4);
  NoteOff(60);
  NoteOn(72);
  Render(51);  // the pitch of block 51 is set at age 50 ms
  // The released note 60 may still hold its voice, so note 72 can be in either of the first two.
  Integer V = Voice(0)->FNote == 72 ? 0 : 1;
  // Glide is linear in semitones, not in hertz: 50 of the default 100 ms covers half of the 12
  // steps, which gives 66. The bend centre of about 0.00012 is added because the tightest pitch
  // checks here allow only 0.0001.
  EXPECT_NEAR(OscPitch(V, 1), 60.0f + 12.0f * 50.0f / 100.0f + kTemplateCentre, 1e-3);
  Render(60);
  EXPECT_NEAR(OscPitch(V, 1), 72.0f + kTemplateCentre, 1e-4);

  // A pitch attack from an octave below, then a release bend an octave down.
  Card->Reset();
  Set("Glide Time", 0);
  Set("OSC1.PATT START", -12);
  Set("OSC1.PATT TIME", 100);
  Set("OSC1.PREL END", -12);
  Set("OSC1.PREL TIME", 100);
  // Keeps the voice alive while the release bend runs; the pitch is still read 151 blocks after
  // the note off.
  Set("ENV1 Release", 2000);
  NoteOn(60);
  Render(26);
  // A voice may still carry note 60 from the first half of the test, so the note alone doesn't
  // identify the new one; it must also be held.
  V = Voice(0)->FNote == 60 && Voice(0)->FState == kVoiceHeld ? 0 : 1;
  // Block 26 is set at age 25 ms, when three quarters of the -12 offset remain: 60 - 9 = 51.
  EXPECT_NEAR(OscPitch(V, 1), 60.0f - 12.0f * 0.75f + kTemplateCentre, 1e-3);
  Render(100);
  EXPECT_NEAR(OscPitch(V, 1), 60.0f + kTemplateCentre, 1e-4);
  NoteOff(60);
  Render(51);
  // The release contour counts from the note off: 50 of 100 ms gives half of -12, so 54, and once
  // it has run out the pitch stays at 48.
  EXPECT_NEAR(OscPitch(V, 1), 60.0f - 12.0f * 50.0f / 100.0f + kTemplateCentre, 1e-3);
  Render(100);
  EXPECT_NEAR(OscPitch(V, 1), 48.0f + kTemplateCentre, 1e-4);
}

TEST_F(Template, LfoTargetsPitchInSemitonesOrHertzAndAmplitude) {
  Make(NewCardForKQSynth1);
  Set("Glide Time", 0);
  Set("LFO1 Waveform", 5);     // square: a constant level over a slow period
  Set("LFO1 Frequency", -128);
  Set("OSC1 PITCH->LFO1", 100);
  // At full depth and an LFO level of 1, method 1 raises 440 Hz by one semitone to about 466 Hz,
  // while method 0 adds 164 Hz and gives 604.
  for (Integer Method : {1, 0}) {
    SCOPED_TRACE(Method);
    Card->Reset();
    Set("FM METHOD", Method);
    NoteOn(69);
    Render(3);
    // The level is read from the voice, so the expectation holds for either half of the square
    // wave.
    const Single L = Voice(0)->FLfo1.FOut;
    // With an LFO stuck at zero both formulas would give the plain note and the test would pass
    // without showing anything.
    ASSERT_GT(std::fabs(L), 0.5f);
    const double Expected = Method == 1 ? Hz(69.0f + L) : Hz(69.0f) + 164.0 * L;
    EXPECT_NEAR(Voice(0)->Oscillator(1)->GetFrequency() / Expected, 1.0, 1e-3);
    NoteOff(69);
  }
  // Amplitude: amount + LFO x depth.
  Card->Reset();
  // Takes the LFO off the pitch so that only the amplitude is driven.
  Set("OSC1 PITCH->LFO1", 0);
  Set("OSC1.AMP->LFO1", 50);
  NoteOn(69);
  Render(2);
  const Single L = Voice(0)->FLfo1.FOut;
  // The depth is added to the amount, not multiplied by it: a level of 1 gives 0.9 + 0.5 = 1.4 and
  // -1 gives 0.4. The envelope is not part of this value.
  EXPECT_NEAR(Voice(0)->Oscillator(1)->FOscillator->FAmplitude, 0.9f + 0.5f * L, 1e-4);
}

TEST_F(Template, EnvelopeStagesTakeTheirTimeInSamples) {
  Make(NewCardForKQSynth1);
  Set("ENV1 Attack", 100);
  Set("ENV1 Decay", 0);
  Set("ENV1 Sustain", 127);
  Set("ENV1 Release", 50);
  // The windows below are 40 samples, less than half a cycle of 440 Hz, so a sine might not reach
  // its crest inside one.
  Set("OSC1 Waveform", 5);  // a square shows the envelope in every sample
  NoteOn(69);
  std::vector<Single> Out = Render(200);
  // Full level on the left: 0.9 x 63/127 = 0.446. Decay 0 and sustain 127 make the envelope hold
  // there once the attack is over, so the halfway point of the attack is 0.223.
  const Single Full = 0.9f * 63.0f / 127.0f;
  // Halfway through the attack the level is half; after it, full.
  EXPECT_NEAR(TemplatePeak({Out.begin() + 50 * kTemplateBlock - 40, Out.begin() + 50 * kTemplateBlock}), Full * 0.5f, 0.02f);
  EXPECT_NEAR(TemplatePeak({Out.begin() + 150 * kTemplateBlock, Out.end()}), Full, 1e-3);
  NoteOff(69);
  Out = Render(25);
  // The note off was 25 blocks ago in a release of 50, so the end of this stretch is again at half
  // level.
  EXPECT_NEAR(TemplatePeak({Out.end() - 40, Out.end()}), Full * 0.5f, 0.03f);
  // Makes 65 blocks since the note off, well past the release. The voice must then be idle and the
  // output exactly zero, not just quiet.
  Render(40);
  EXPECT_EQ(Voice(0)->FState, kVoiceIdle);
  EXPECT_EQ(TemplatePeak(Render(5)), 0.0f);
}

TEST_F(Template, FilterSectionsCutAndTheShaperShapesOnEitherRoute) {
  Make(NewCardForKQSynth1);
  Set("Glide Time", 0);
  // Resets first so that no earlier note sounds into the measurement, then waits 300 blocks for
  // the envelope and filter to settle before taking the peak.
  auto Level = [this](SmallInt Note) {
    Card->Reset();
    NoteOn(Note);
    Render(300);
    const Single P = TemplatePeak(Render(50));
    NoteOff(Note);
    return P;
  };
  // Reference with both filter sections off. It is taken at note 96 but also serves for note 36,
  // because the unfiltered level doesn't depend on the pitch.
  const Single Open = Level(96);
  Set("Filter1", 1);
  Set("Filter Type", 2);  // two-pole low pass
  Set("Cutoff", 200);
  // Note 96 is 2093 Hz, about 10.5 times the cutoff. Two poles weaken it by roughly the square of
  // that, to about 1/110, so the limit of 5 percent leaves ample room.
  EXPECT_LT(Level(96), Open * 0.05f);  // 3.4 octaves above the cutoff
  EXPECT_GT(Level(36), Open * 0.7f);   // 65 Hz passes
  Set("Filter1", 0);

  // The shaper after the first section, with both sections off: each output
  // sample is the shaper's answer to the plain voice sample.
  Card->Reset();
  NoteOn(69);
  Render(300);
  // This stretch and the shaped one follow the same steps of reset, note and 300 blocks, so their
  // samples line up one to one. Changing the length of one without the other would break the
  // comparison.
  const std::vector<Single> Plain = Render(5);
  Card->Reset();
  Set("Shape", 1);
  Set("Shape Route", 1);
  Set("Shape Type", 15);
  Set("Shape Amt", 100);
  NoteOn(69);
  Render(300);
  const std::vector<Single> Shaped = Render(5);
  // A shaper of its own, outside the card, computes the expected samples. Its amount of 0.1
  // corresponds to the parameter value 100 on a scale of 0 to 1000.
  TDSPMultiShaper1 Ref;
  Ref.SetSampleRate(kTemplateRate, 1);
  Ref.SetShapeType(15);
  Ref.SetShapeAmount(0.1f);
  Single Diff = 0;
  for (size_t I = 0; I < Plain.size(); ++I) {
    Ref.FIn = Plain[I];
    Ref.Process();
    EXPECT_NEAR(Shaped[I], Ref.FOut, 1e-4) << I;
    Diff = std::max(Diff, std::fabs(Shaped[I] - Plain[I]));
  }
  // Proves that the shaper changed the signal audibly; otherwise a setting that does nothing would
  // pass the loop above.
  EXPECT_GT(Diff, 1e-3f);
}

TEST_F(Template, VoicesAreStolenOldestFirstAndIdleAfterTheirRelease) {
  Make(NewCardForKQSynth1);  // three voices
  // The notes start five blocks apart so that each voice has a different age and "oldest" is well
  // defined.
  NoteOn(60);
  Render(5);
  NoteOn(62);
  Render(5);
  NoteOn(64);
  Render(5);
  NoteOn(65);  // no idle voice: the oldest (60) gives way
  Render(1);
  std::vector<Integer> Notes;
  for (Integer I = 0; I < 3; ++I) Notes.push_back(Voice(I)->FNote);
  // Which voice took the new note doesn't matter, only which notes are left, so the order is
  // removed before comparing.
  std::sort(Notes.begin(), Notes.end());
  EXPECT_EQ(Notes, (std::vector<Integer>{62, 64, 65}));

  // More voices come at the next block; sounding notes stop.
  Set("Voices", 5);
  Render(1);
  EXPECT_EQ(Card->FVoiceCount, 5);
  for (Integer I = 0; I < 5; ++I) EXPECT_EQ(Voice(I)->FState, kVoiceIdle);
}

TEST_F(Template, OscillatorsKeepTheirOwnTuningAndPans) {
  Make(NewCardForKQSynth2);
  Set("Glide Time", 0);
  Set("OSC2 Tune", 7);
  Set("OSC2.PATT START", -12);
  NoteOn(60);
  Render(1);
  EXPECT_NEAR(OscPitch(0, 1), 60.0f + kTemplateCentre, 1e-4);  // oscillator 1's contour is its own
  // At age 0 the whole attack offset applies to oscillator 2: 60 + 7 - 12 = 55.
  EXPECT_NEAR(OscPitch(0, 2), 60.0f + 7.0f - 12.0f + kTemplateCentre, 1e-3);
  // Longer than the attack contour's default 100 ms, so only the tuning of 7 semitones remains.
  Render(200);
  EXPECT_NEAR(OscPitch(0, 2), 67.0f + kTemplateCentre, 1e-4);

  // A key change retunes every oscillator that tunes diatonically: a fifth
  // up in scale degrees is four steps.
  Set("OSC2 Tune", 4);
  Set("OSC2 Tune Diatonic", 1);
  // The key is stored before the message is sent, so the card finds the new one when it reacts.
  // The note is still held and has to move without a new note on: four scale steps up from C are
  // D, E, F, G, again 67.
  Card->FSongInfo[1] = 0;  // C major
  Card->HandleMessage(kCardMsgKeyChanged, 0, 0, 0, 0);
  Render(1);
  EXPECT_NEAR(OscPitch(0, 2), 67.0f + kTemplateCentre, 1e-4);

  // Six oscillators at their defaults: six sines in phase, spread by the pans.
  Make(NewCardForKQSynth6);
  NoteOn(69);
  Render(300);
  // The default pans of the six oscillators. They add up to 370, so the right sum is 370/127 =
  // 2.91 and the left 6 - 2.91 = 3.09.
  const Integer Pans[] = {64, 66, 60, 76, 40, 64};
  Single LeftSum = 0, RightSum = 0;
  for (Integer P : Pans) {
    LeftSum += 1.0f - P / 127.0f;
    RightSum += P / 127.0f;
  }
  // Level of one oscillator before its pan, 0.454. Sines in phase add their peaks, giving about
  // 1.40 on the left and 1.32 on the right; both exceed 1, so the card's output must not be
  // clipped here.
  const Single Sustain = 0.9f * 64.0f / 127.0f;
  EXPECT_NEAR(TemplatePeak(Render(50, 0)), Sustain * LeftSum, 5e-3);
  EXPECT_NEAR(TemplatePeak(Render(50, 1)), Sustain * RightSum, 5e-3);
}

TEST(TemplateCards, KQSynth1SoundsThroughTheRackFromTheSliceOfItsNote) {
  // The process id in the name keeps test runs at the same time from sharing a folder.
  const std::filesystem::path Home =
      std::filesystem::temp_directory_path() / ("vorna-templates-" + std::to_string(::getpid()));
  // Removes what an earlier run with the same process id may have left behind.
  std::filesystem::remove_all(Home);
  std::filesystem::create_directories(Home);
  ::setenv("VORNA_HOME", Home.c_str(), 1);
  InitializeBaseFolders();
  ASSERT_TRUE(RegisterInstrumentCards());
  {
    // The rack lives in a block of its own, so it is destroyed before its folder is deleted.
    TSynth Rack(nullptr, nullptr, nullptr);
    Rack.Initialize();
    ASSERT_TRUE(Rack.AddCard(kKQSynth1LibraryName, 10, 10, Rack.NextCardID(), false));
    // The card just added is in the last slot.
    TToneCell* Card = Rack.CardOfSlot(Rack.CardCount() - 1);
    ASSERT_NE(dynamic_cast<TTCInstr1Osc*>(Card), nullptr);
    // Joins the card's output 0 to the master card's input 0, so that its sound reaches the
    // rendered buffer.
    Rack.Connect(Card->FCardID, 0, Rack.MasterCard()->FCardID, 0);
    auto Slice = [&Rack] {
      // Room for 44 stereo frames, left and right in turn. The filler -7 would show as a peak of 7
      // if the rack left the buffer unwritten, so silence can't be mistaken for a missing render.
      std::vector<Single> Data(88, -7.0f);
      TSoundEngineAudioBlock B{Data.data(), 88, 88 * 4, nullptr, 0};
      Rack.RenderBuffer(B);
      return Data;
    };
    // Before any note the output must be exactly zero from the first slice on.
    for (int I = 0; I < 5; ++I) EXPECT_EQ(TemplatePeak(Slice()), 0.0f) << I;
    {
      // The guard covers just the posting and is released at the end of this block, before the
      // next slice is rendered.
      TAppLockGuard Guard;  // as the sequencer plays due events
      Card->PostEvent(MakeNoteEvent(kCardEventNoteOn, 69, 127, 1));
    }
    // The note must sound within the very next slice, though the attack has barely begun; hence
    // any level above zero will do.
    EXPECT_GT(TemplatePeak(Slice()), 0.0f);
    std::vector<Single> Out;
    for (int I = 0; I < 300; ++I) {
      const std::vector<Single> S = Slice();
      Out.insert(Out.end(), S.begin(), S.end());
    }
    std::vector<Single> Left;
    // Skips the first 200 slices and takes every second sample from an even index, which is the
    // left channel. The remaining 100 slices give 4400 samples, about 44 cycles of 440 Hz.
    for (size_t I = 200 * 88; I < Out.size(); I += 2) Left.push_back(Out[I]);
    EXPECT_NEAR(TemplateFrequency(Left) / Hz(69.0f + kTemplateCentre), 1.0, 1e-3);
  }
  // Runs after the rack's block has closed, so none of its cards exist any more when the factory
  // entry is changed.
  RegisterToneCellFactory("NewCardForKQSynth1", nullptr);
  std::filesystem::remove_all(Home);
}

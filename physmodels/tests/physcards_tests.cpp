// The physical-model card bases, the catalogue and the "Brass" card, driven
// as the rack drives them: created by their factories, set up, then events
// in and blocks out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/enginetypes.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "instruments/tests/carddriver.h"
#include "physmodels/cards/instrbrass1.h"
#include "physmodels/cards/physcatalogue.h"
#include "physmodels/cards/woodwindcards.h"
#include "physmodels/models/brass.h"
#include "physmodels/physmodelcards.h"
#include "physmodels/tests/pitch.h"
#include "physmodels/tests/xcards.h"
#include "rack/cardevents.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/mastercard.h"
#include "rack/rack/synth.h"

namespace {

constexpr Integer kCardRate = 44100;
// A block of 44 frames lasts almost exactly 1 ms at this rate, so the block counts below can be
// read as milliseconds.
constexpr Integer kBlock = 44;


// The largest absolute sample, or 0 for an empty buffer.
Single Peak(const std::vector<Single>& X) {
  Single P = 0;
  for (Single V : X) P = std::max(P, std::fabs(V));
  return P;
}

// Finds a row by its exact name, case included, from row 4 on, because the first four rows belong
// to the card base. The first match wins, so repeated names such as "Reserved" have to be reached
// by index. An unknown name records a failure and returns 0, which is the Volume row.
Integer IndexOf(const TToneCell& Card, const std::string& Name) {
  for (Integer I = 4; I < Card.FParamCount; ++I)
    if (Card.FControllers[I].Name.Str() == Name) return I;
  ADD_FAILURE() << "no parameter " << Name;
  return 0;
}

// Gives each test a newly set up brass card with default parameters. Tests that need several clean
// starts assign a new card to Card, which destroys the old one together with its voices, so model
// pointers must be fetched again afterwards.
class BrassCard : public ::testing::Test {
 protected:
  void SetUp() override { Card = SetUpXCard(CardOfBrass()); }
  static InstrBrass1::TToneCellInstrument* CardOfBrass() {
    return static_cast<InstrBrass1::TToneCellInstrument*>(CardOf(NewCardForBrass()));
  }
  // Voices count from 0 but models from 1, so N is 1 or 2.
  TDSPSTK_Brass* Model(Integer Voice, Integer N) {
    return static_cast<TDSPSTK_Brass*>(Card->XVoice(Voice)->Model(N));
  }
  void Set(const std::string& Name, Integer Value) { SetCardParam(*Card, IndexOf(*Card, Name), Value); }
  // Returns one channel, 0 for left and 1 for right. Rendering moves the card on in time, so a
  // second call gives the following blocks and not the other channel of the same ones.
  std::vector<Single> Render(Integer Blocks, int Channel = 0) {
    return RenderCard(*Card, Blocks, kBlock, Channel);
  }

  std::unique_ptr<InstrBrass1::TToneCellInstrument> Card;
};

}  // namespace

TEST(PhysCatalogue, EveryCardIsRegisteredAndBuilt) {
  // More than one test registers the cards in the same process, so registering them again must
  // also return true.
  ASSERT_TRUE(RegisterPhysModelCards());
  ASSERT_EQ(PhysModelCatalogue().size(), 21u);
  std::vector<std::string> Errors;
  // The handler keeps a reference to the local Errors, so it has to be taken away again before
  // this function returns.
  SetErrorMessageHandler([&Errors](const std::string& T) { Errors.push_back(T); });
  for (const TPhysModelCardEntry& E : PhysModelCatalogue()) {
    SCOPED_TRACE(E.Card);
    std::string Lower = E.LibraryName;
    // The lookup is given a Windows folder and a lower-case name, so it must ignore the path and
    // the case of the library name.
    std::transform(Lower.begin(), Lower.end(), Lower.begin(), ::tolower);
    TToneCellFactory Factory = nullptr;
    ASSERT_GE(FindBuiltinCard("C:\\Cards\\" + Lower, Factory), 0);
    ASSERT_NE(Factory, nullptr);
    // The same factory must be reachable by its own name as well as by the library's.
    EXPECT_EQ(ToneCellFactory(E.FactoryName), Factory);
    // Emptied just before the card is built, so any message found below came from this card's
    // construction.
    Errors.clear();
    std::unique_ptr<TToneCell> Cell(CardOf(Factory()));
    {
      ASSERT_NE(Cell, nullptr);
      EXPECT_TRUE(Errors.empty());
      EXPECT_EQ(Cell->FName, E.Card);
      EXPECT_EQ(Cell->FLabel, E.Card);
      EXPECT_EQ(Cell->FPresetFile, E.PresetFile);
      EXPECT_EQ(Cell->FHelpContext, E.HelpContext);
      EXPECT_EQ(Cell->FDescription, E.Description);
      EXPECT_EQ(Cell->FAuthor, kPhysModelAuthor);
      EXPECT_FLOAT_EQ(Cell->FVersion, 1.0f);
      EXPECT_EQ(Cell->FKind, kCardKindInstrument);
      EXPECT_EQ(Cell->FParamCount, E.Static ? kXSeriesStaticParams : kXSeriesParams);
      if (E.Static)
        EXPECT_NE(dynamic_cast<TInstrXSeriesStatic*>(Cell.get()), nullptr);
      else
        EXPECT_NE(dynamic_cast<TInstrXSeries*>(Cell.get()), nullptr);
    }
  }
  // Mesh2D and ModalBar share one preset file and help context.
  EXPECT_STREQ(PhysModelCard("NewCardForMesh2D")->PresetFile,
               PhysModelCard("NewCardForModalBar")->PresetFile);
  SetErrorMessageHandler(nullptr);
}

TEST(PhysCatalogue, TheRackAddsACardByItsLibraryName) {
  // The process number in the name keeps test runs going on at the same time out of each other's
  // folder. Whatever an earlier process with the same number left is removed first.
  const std::filesystem::path Home =
      std::filesystem::temp_directory_path() / ("vorna-physmodels-" + std::to_string(::getpid()));
  std::filesystem::remove_all(Home);
  std::filesystem::create_directories(Home);
  ::setenv("VORNA_HOME", Home.c_str(), 1);
  // Must follow the setenv, so that the base folders are made under the temporary home and not the
  // user's own.
  InitializeBaseFolders();
  ASSERT_TRUE(RegisterPhysModelCards());
  std::vector<std::string> Errors;
  SetErrorMessageHandler([&Errors](const std::string& T) { Errors.push_back(T); });
  {
    // The rack lives in an inner scope so that it is gone before the error handler is reset and
    // its home folder deleted.
    TSynth Rack(nullptr, nullptr, nullptr);
    Rack.Initialize();
    const Integer Before = Rack.CardCount();
    ASSERT_TRUE(Rack.AddCard("KQSAXOFONY1LIB.DLL", 10, 10, Rack.NextCardID(), false));
    EXPECT_EQ(Rack.CardCount(), Before + 1);
    EXPECT_TRUE(Errors.empty());
    EXPECT_NE(dynamic_cast<InstrSaxofony1::TToneCellInstrument*>(Rack.CardOfSlot(Rack.CardCount() - 1)), nullptr);

    ASSERT_TRUE(Rack.AddCard("KQBRASS1LIB.DLL", 10, 10, Rack.NextCardID(), false));
    TToneCell* Card = Rack.CardOfSlot(Rack.CardCount() - 1);
    ASSERT_NE(dynamic_cast<InstrBrass1::TToneCellInstrument*>(Card), nullptr);
    // Output 0 of the card goes to input 0 of the master card, whose mix is what RenderBuffer
    // delivers. Without the connection the note would not be heard.
    Rack.Connect(Card->FCardID, 0, Rack.MasterCard()->FCardID, 0);
    auto Slice = [&Rack] {
      // One slice is 88 interleaved singles, so 44 stereo frames or 352 bytes. The buffer starts
      // at -7 so that samples the rack fails to write do not pass for silence.
      std::vector<Single> Data(88, -7.0f);
      TSoundEngineAudioBlock B{Data.data(), 88, 88 * 4, nullptr, 0};
      Rack.RenderBuffer(B);
      return Data;
    };
    // Before any note each slice must be exactly zero, which also proves that the rack overwrote
    // the -7 filling.
    for (int I = 0; I < 3; ++I) EXPECT_EQ(Peak(Slice()), 0.0f);
    {
      // Events are posted under the application lock. The block ends the guard before the next
      // slice is rendered.
      TAppLockGuard Guard;
      Card->PostEvent(MakeNoteEvent(kCardEventNoteOn, 76, 127, 1));
    }
    std::vector<Single> Left;
    for (int I = 0; I < 400; ++I) {
      const std::vector<Single> S = Slice();
      // The first 150 slices, about 0.15 s, are left out so that the attack does not disturb the
      // pitch measurement. The other 250 give 250 x 44 = 11000 samples of the left channel, taken
      // from every second position.
      if (I >= 150)
        for (size_t J = 0; J < S.size(); J += 2) Left.push_back(S[J]);
    }
    EXPECT_GT(Peak(Left), 0.0f);
    // The tolerance is wide because the brass model plays somewhat sharp of its note.
    EXPECT_NEAR(Cents(MeasurePitch(Left, kCardRate, NoteHz(76)), NoteHz(76)), 0.0, 45.0);
  }
  SetErrorMessageHandler(nullptr);
  std::filesystem::remove_all(Home);
}

TEST(PhysCards, ParameterTablesOfBothBases) {
  auto Static = SetUpXCard(new TInstrXSeriesStatic);
  auto NonStatic = SetUpXCard(new TInstrXSeries);
  EXPECT_EQ(Static->FParamCount, 84);
  EXPECT_EQ(NonStatic->FParamCount, 106);
  EXPECT_EQ(Static->FName, "XSeries");
  EXPECT_EQ(NonStatic->FName, "X");
  EXPECT_EQ(Static->FPresetFile, "zxcvb");
  EXPECT_EQ(Static->FAuthor, "Quennard");
  struct TRowCase {
    bool IsStatic;
    TXCardRow Row;
  };
  // A sample of rows from both tables, chosen to cover the shift between them: "Pitchbend range"
  // is row 9 on the static card and 10 on the other, where "Glide Time" takes row 9.
  const TRowCase Cases[] = {
      {true, {4, "Gain", 8, 0, 1000, 100, 0,
       "Master gain , useful for faint instruments that need lots of volume ."}},
      {true, {8, "Voices", 8, 1, 12, 3, 0, "Number of voices"}},
      {false, {9, "Glide Time", 40, 0, 800, 0, 0, "Glide time in milliseconds"}},
      {true, {9, "Pitchbend range", 29, 1, 36, 2, 0, "Pitchbend range in semi-tones . Half up, half down"}},
      {false, {10, "Pitchbend range", 29, 1, 36, 2, 0, "Pitchbend range in semi-tones . Half up, half down"}},
      {true, {11, "OSC2 Amount", 27, 0, 200, 0, 1,
       "Oscillator output amplitude - scales to between 0 and 2 ."}},
      {true, {12, "OSC1 Pan", 30, 0, 127, 64, 1, "Set pan position between left speaker and right speaker."}},
      {false, {14, "OSC2 Pan", 30, 0, 127, 76, 1, "Set pan position between left speaker and right speaker."}},
      {true, {14, "Env1 Attack", 8, 0, 2048, 2, 0, "Envelope attack period in milliseconds"}},
      {true, {16, "Env1 Sustain", 8, 0, 127, 127, 0, "ENVELOPE SUSTAIN LEVEL - Scales to between 0 and 1."}},
      {true, {20, "Env 2 Sustain", 8, 0, 127, 127, 0, "ENVELOPE SUSTAIN LEVEL - Scales to between 0 and 1."}},
      {false, {22, "Env2 Release", 8, 0, 2048, 56, 0, "Envelope release period in milliseconds"}},
      {true, {22, "Reserved", 54, 0, 1, 0, 0, "Do not use"}},
      {false, {23, "Reserved", 8, 0, 1, 0, 0, ""}},
      {true, {25, "Reserved", 8, 0, 1, 0, 0, "N/A"}},
      {false, {29, "Reserved", 8, 0, 1, 0, 0, "N/A"}},
      {true, {29, "Osc1VibFrq", 45, -128, 60, -12, 0, "Vibrato Frequency in hertz"}},
      {true, {30, "Osc1VibGain", 34, 0, 127, 0, 0, "Gain of the vibrato"}},
      {true, {31, "Reserved", 8, 0, 1, 0, 0, ""}},
      {false, {39, "Osc2VibFrq", 28, -128, 60, -10, 0, "Vibrato Frequency in hertz"}},
      {true, {44, "Osc1 Tune Diatonic", 11, 0, 1, 0, 0,
       "To tune diatonically , the key signature you want must be active in the song . Use this for "
       "instruments "
       "that can stay in key ."}},
      {false, {46, "OSC2 Tune Diatonic", 11, 0, 1, 0, 0,
       "To tune diatonically , the key signature you want must be active in the song . Use this for "
       "instruments "
       "that can stay in key ."}},
      {true, {49, "Shape Route", 8, 0, 1, 0, 0, "Apply wave shaping before or after filters"}},
      {false, {50, "Shape Route", 55, 0, 1, 0, 0, "Apply wave shaping before or after filters"}},
      {true, {52, "Cutoff", 49, 10, 16384, 4096, 0,
       "Filter cutoff frequency in hertz , or scaled to 1/4 samplerate , depending on filter type ."}},
      {true, {55, "Cutoff->LFO1", 27, 0, 200, 0, 0, "Amount of LFO level to add to cutoff"}},
      {true, {59, "Cutoff->Env2", 27, 0, 200, 0, 0, "Amount of envelope level to apply to cutoff ."}},
      {true, {61, "OSC2->ENV1", 34, 0, 200, 100, 0, "OSC2 Amplitude to ENV1"}},
      {true, {62, "OSC1->ENV2", 34, 0, 200, 0, 0, "OSC1 Amplitude to ENV2"}},
      {true, {64, "LFO1 Frequency", 28, -128, 60, -36, 0, "Frequency of the LFO"}},
      {true, {65, "LFO1 Waveform", 12, 0, 127, 6, 0, "Selects which waveform to generate."}},
      {true, {69, "LFO2 Waveform", 12, 0, 127, 6, 0, "Waveform type of the LFO"}},
      {true, {75, "LFO3 Reset", 11, 0, 1, 0, 0, "Reset phase of LFO3 on new note event"}},
      {true, {81, "OSC2.AMP->LFO3", 27, 0, 200, 0, 0, "Amount of LFO to modulate amplitude with."}},
      {false, {83, "MODTYPE", 50, 0, 1, 1, 0, "Modulates either pitch or frequency (not linear)"}},
      {false, {85, "OSC2 PITCH->LFO1", 34, 0, 100, 0, 0, "Modulate pitch by LFO1"}},
      {false, {88, "OSC1 PITCH->LFO3", 34, 0, 100, 0, 0, "Modulate pitch by LFO3"}},
      {false, {92, "OSC1 PITCH->ENV2", 27, 0, 200, 0, 0,
       "Pitch to ENV2 - Midi note pitch will arrive at sustain"}},
      {false, {95, "OSC2.PATT START", 25, -36, 36, 0, 0, "Pitch adjustment at start of note ."}},
      {false, {98, "OSC1.PATT TIME", 40, 1, 8192, 100, 0, "Length of Pitch Attack in milliseconds"}},
      {false, {103, "OSC2.PREL TIME", 40, 1, 1024, 100, 0, "Length of Pitch Release in milliseconds"}},
      {true, {82, "Amp->Env1", 53, -100, 100, 100, 0, "Amplitude to Envelope"}},
      {false, {105, "Amp->Env2", 53, -100, 100, 0, 0, "Amplitude to Envelope"}},
  };
  for (const TRowCase& C : Cases) {
    // The two cards have different types, so one branch is cast to the common base to give the
    // conditional a single type.
    const TToneCell& Card = C.IsStatic ? static_cast<TToneCell&>(*Static) : *NonStatic;
    SCOPED_TRACE(std::string(C.IsStatic ? "static " : "non-static ") + std::to_string(C.Row.Index));
    ExpectRow(Card.FControllers[C.Row.Index], C.Row);
  }
  // Every row keeps the controller the card base gives it; the non-static
  // table is the static one shifted by one from the bend range on and by
  // 22 for the last two rows.
  for (Integer I = 4; I < 84; ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Static->FControllers[I].ControllerKind, 20);
    EXPECT_EQ(Static->FControllers[I].ControllerNumber, I);
    // Maps a static row to its non-static one: 8 stays 8, 9 becomes 10, 81 becomes 82, then 82 and
    // 83 become 104 and 105. The gaps are filled by Glide Time at 9 and by the pitch modulation
    // rows from 83 to 103.
    const Integer J = I < 9 ? I : I < 82 ? I + 1 : I + 22;
    EXPECT_EQ(NonStatic->FControllers[J].Name.Str(), Static->FControllers[I].Name.Str());
    EXPECT_EQ(NonStatic->FControllers[J].Default, Static->FControllers[I].Default);
  }
  // Rows 0 to 3 come from the card base and lie outside the loop above, so its two ends are
  // checked by name.
  EXPECT_EQ(Static->FControllers[0].Name.Str(), "Volume");
  EXPECT_EQ(NonStatic->FControllers[3].Name.Str(), "Solo");
}

TEST_F(BrassCard, ItsRowsAndTheirDefaultsReachBothModels) {
  struct TRowCase {
    Integer Index;
    const char* Name;
    SmallInt Kind;
    Integer Min, Max, Default;
    Byte Flag;
  };
  // The names are kept as the card spells them, including "Osc1Liptension" beside
  // "Osc2LipTension". IndexOf compares them exactly, so changing one letter of case breaks a
  // lookup by name.
  const TRowCase Rows[] = {
      {4, "Gain", 8, 0, 2000, 750, 0},
      {22, "Osc1Liptension", 34, 0, 127, 120, 1},
      {31, "Osc2LipTension", 34, 0, 127, 120, 1},
      {23, "Osc1SlideLength", 34, 0, 127, 5, 1},
      {32, "Osc2SlideLength", 34, 0, 127, 5, 1},
      {24, "Osc1Volume", 34, 0, 127, 106, 1},
      {33, "Osc2Volume", 34, 0, 127, 106, 1},
      {25, "Osc1MouthPressure", 34, 0, 127, 40, 1},
      {34, "Osc2MouthPressure", 34, 0, 127, 41, 1},
      {26, "Osc1BorePressure", 34, 0, 127, 100, 1},
      {35, "Osc2BorePressure", 34, 0, 127, 100, 1},
      {27, "Reserved", 8, 0, 1, 0, 0},
      {37, "Reserved", 8, 0, 1, 0, 0},
      {29, "Osc1VibFrq", 28, -128, 60, -13, 0},
      {38, "Osc2VibFrq", 28, -128, 60, -13, 0},
      {30, "Osc1VibGain", 34, 0, 127, 0, 0},
      {39, "Osc2VibGain", 34, 0, 127, 0, 0},
  };
  for (const TRowCase& R : Rows) {
    SCOPED_TRACE(R.Index);
    const TToneCellController& C = Card->FControllers[R.Index];
    EXPECT_EQ(C.Name.Str(), R.Name);
    EXPECT_EQ(C.DisplayKind, R.Kind);
    EXPECT_EQ(C.Min, R.Min);
    EXPECT_EQ(C.Max, R.Max);
    EXPECT_EQ(C.Default, R.Default);
    EXPECT_EQ(C.Flag, R.Flag);
  }
  EXPECT_EQ(Card->FControllers[22].Description.Str(), "Tesnion of players lips");
  // The row counts in hundredths: 750 is a gain of 7.5.
  EXPECT_FLOAT_EQ(Card->FGain, 7.5f);
  // An ASSERT, because the loops below would otherwise ask for voices that are not there.
  ASSERT_EQ(Card->FVoiceCount, 3);
  for (Integer V = 0; V < 3; ++V) {
    SCOPED_TRACE(V);
    for (Integer N : {1, 2}) {
      TDSPSTK_Brass* M = Model(V, N);
      ASSERT_NE(M, nullptr);
      // The two mouth pressure defaults differ by one step, 40 and 41, so a mix-up of the models
      // shows up here.
      EXPECT_NEAR(M->FMouthFactor, (N == 1 ? 40 : 41) / 127.0, 1e-6);
      EXPECT_NEAR(M->FBoreFactor, 100 / 127.0, 1e-6);
      EXPECT_EQ(M->FVibratoGain, 0.0f);  // card voices start without vibrato
      // The vibrato row holds a note number, and 440 x 2^((v - 69) / 12) is the same as 6.875 x
      // 2^((v + 3) / 12). The default of -13 gives the exponent -10/12, about 3.86 Hz.
      EXPECT_NEAR(M->FVibrato.FFrequency, 6.875 * std::pow(2.0, -10.0 / 12), 1e-4);
      // The volume row sets the sustain level of the breath envelope, so it acts on how the model
      // is blown.
      EXPECT_NEAR(M->FBreath.FSustainLevel, 106 / 127.0, 1e-6);
    }
  }
}

TEST_F(BrassCard, DispatchSendsModelRowsToTheirModelInEveryVoice) {
  struct TCase {
    const char* Row;
    Integer Value;
    Integer Model;  // the one that changes
    std::function<double(const TDSPSTK_Brass&)> Read;
    // Want is the value expected in the model that is addressed. Other is the untouched default in
    // its neighbour, which proves that the row did not reach both.
    double Want, Other;
  };
  const auto Bore = [](const TDSPSTK_Brass& M) { return double(M.FBoreFactor); };
  const auto Mouth = [](const TDSPSTK_Brass& M) { return double(M.FMouthFactor); };
  const auto VibGain = [](const TDSPSTK_Brass& M) { return double(M.FVibratoGain); };
  const auto VibHz = [](const TDSPSTK_Brass& M) { return double(M.FVibrato.FFrequency); };
  const auto Sustain = [](const TDSPSTK_Brass& M) { return double(M.FBreath.FSustainLevel); };
  const TCase Cases[] = {
      {"Osc1BorePressure", 64, 1, Bore, 64 / 127.0, 100 / 127.0},
      {"Osc2BorePressure", 10, 2, Bore, 10 / 127.0, 100 / 127.0},
      {"Osc2MouthPressure", 90, 2, Mouth, 90 / 127.0, 40 / 127.0},
      {"Osc1VibGain", 127, 1, VibGain, 0.4, 0},
      {"Osc2VibFrq", 0, 2, VibHz, 6.875 * std::pow(2.0, 3.0 / 12), 6.875 * std::pow(2.0, -10.0 / 12)},
      {"Osc1Volume", 32, 1, Sustain, 32 / 127.0, 106 / 127.0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Row);
    // A new card for each case, so that Other can be the plain default and no earlier row shows
    // through.
    Card = SetUpXCard(CardOfBrass());
    Set(C.Row, C.Value);
    for (Integer V = 0; V < 3; ++V) {
      EXPECT_NEAR(C.Read(*Model(V, C.Model)), C.Want, 1e-4);
      // 3 - Model turns 1 into 2 and 2 into 1.
      EXPECT_NEAR(C.Read(*Model(V, 3 - C.Model)), C.Other, 1e-4);
    }
  }
  // A spare row sends nothing.
  Card = SetUpXCard(CardOfBrass());
  SetCardParam(*Card, 27, 1);
  SetCardParam(*Card, 36, 1);
  EXPECT_NEAR(Model(0, 1)->FMouthFactor, 40 / 127.0, 1e-6);
  EXPECT_NEAR(Model(0, 2)->FBoreFactor, 100 / 127.0, 1e-6);
}

TEST_F(BrassCard, BaseRowsSetWorkingValuesAndVoices) {
  Set("OSC1 Pan", 0);
  // Pan 0 is hard left. OSC1 uses index 0 of the card's arrays and OSC2 index 1.
  EXPECT_FLOAT_EQ(Card->FPanLeft[0], 1.0f);
  EXPECT_FLOAT_EQ(Card->FPanRight[0], 0.0f);
  Set("OSC2 Amount", 150);
  EXPECT_FLOAT_EQ(Card->FAmount[1], 1.5f);
  Set("Env1 Attack", 30);
  Set("Env 2 Sustain", 64);
  Set("LFO2 Frequency", 0);
  Set("Tune", -2);
  Set("Fine", 50);
  Set("Cutoff->LFO3", 100);
  Set("Amp->Env2", -50);
  Set("Q", 500);
  // Tune counts semitones and Fine hundredths of one: -2 + 50/100 = -1.5.
  EXPECT_FLOAT_EQ(Card->FMasterTune, -1.5f);
  // The three cutoff-to-LFO amounts share one array, with LFO3 at index 2. This row is scaled by
  // 2, so 100 becomes 200.
  EXPECT_FLOAT_EQ(Card->FCutoffLfo[2], 200.0f);
  EXPECT_FLOAT_EQ(Card->FAmpEnv[1], -0.5f);
  // These rows have to reach the envelopes and oscillators of every voice, including those that
  // are not playing.
  for (Integer V = 0; V < 3; ++V) {
    TDSPSTK_Voice2* X = Card->XVoice(V);
    EXPECT_FLOAT_EQ(X->FEnv1.FAttackMs, 30.0f);
    EXPECT_NEAR(X->FEnv2.FSustain, 64 / 127.0, 1e-6);
    // Row value 0 is note 0, 6.875 x 2^(3/12) or about 8.18 Hz, and the LFO's oscillator runs at
    // ten times that, about 81.8 Hz.
    EXPECT_NEAR(X->FLfo2.FOscillator->FFrequency, 6.875 * std::pow(2.0, 3.0 / 12) * 10, 1e-3);
    EXPECT_FLOAT_EQ(X->FDetune, -1.5f);  // the static base's master tune
  }
  Set("Voices", 5);
  EXPECT_EQ(Card->FVoiceCount, 5);  // made at once, not by the render
  // Voice 4 is the last of the five and did not exist under the default of three.
  ASSERT_NE(Model(4, 2), nullptr);
  EXPECT_NEAR(Model(4, 1)->FMouthFactor, 40 / 127.0, 1e-6);  // parameters applied to the new voices
}

// The model speaks from about C5 up and sits a little sharp of the note
// (see the model's tests); the card's notes follow their intervals.
TEST_F(BrassCard, PlaysItsNotesAndTheirIntervals) {
  // The pitch measured for the previous note, with 0 meaning that there is none yet.
  double Last = 0;
  for (SmallInt Note : {72, 76, 80, 84}) {
    SCOPED_TRACE(Note);
    Card = SetUpXCard(CardOfBrass());
    CardNoteOn(*Card, Note, 100);
    // 150 blocks, about 0.15 s, are thrown away so that the attack is over, and the next 250 are
    // measured.
    Render(150);
    const std::vector<Single> S = Render(250);
    EXPECT_GT(Peak(S), 0.01f);
    const double Hz = MeasurePitch(S, kCardRate, NoteHz(Note));
    EXPECT_NEAR(Cents(Hz, NoteHz(Note)), 0.0, 45.0);
    // Neighbouring notes are four semitones apart, so 400 cents. The limit is much tighter than
    // the 45 cents above because the sharpness the notes share cancels out between them.
    if (Last > 0) EXPECT_NEAR(Cents(Hz, Last), 400.0, 12.0);
    Last = Hz;
  }
}

TEST_F(BrassCard, PlaysAChordWithOneVoicePerNote) {
  // As many notes as the card has voices by default, so none has to be taken from another.
  const SmallInt Notes[] = {72, 76, 79};
  for (SmallInt N : Notes) CardNoteOn(*Card, N, 100);
  Render(150);
  const std::vector<Single> S = Render(400);
  for (Integer V = 0; V < 3; ++V) {
    SCOPED_TRACE(V);
    EXPECT_EQ(Card->XVoice(V)->FState, kVoiceHeld);
    // The notes go to the voices in the order they were played, so voice V holds Notes[V].
    EXPECT_FLOAT_EQ(Model(V, 1)->FLipTarget, static_cast<Single>(NoteHz(Notes[V])));
    EXPECT_NEAR(Model(V, 2)->FLipTarget, NoteHz(Notes[V]), 1e-2);
  }
  // The voices play apart and are summed: the chord is the sum of the
  // three notes played alone, each of which sounds.
  std::vector<Single> Sum(S.size(), 0.0f);
  for (SmallInt N : Notes) {
    SCOPED_TRACE(N);
    // A note played alone is taken from a card of its own and rendered for the same 150 and 400
    // blocks, so its samples line up with those of the chord. The comparison needs a voice to give
    // the same samples whichever voice it is and whatever the others play.
    auto Solo = SetUpXCard(CardOfBrass());
    CardNoteOn(*Solo, N, 100);
    RenderCard(*Solo, 150, kBlock);
    const std::vector<Single> One = RenderCard(*Solo, 400, kBlock);
    EXPECT_GT(Peak(One), 0.01f);
    EXPECT_NEAR(Cents(MeasurePitch(One, kCardRate, NoteHz(N)), NoteHz(N)), 0.0, 45.0);
    for (size_t I = 0; I < Sum.size(); ++I) Sum[I] += One[I];
  }
  for (size_t I = 0; I < S.size(); ++I) ASSERT_NEAR(S[I], Sum[I], 1e-4) << I;
}

TEST_F(BrassCard, ModelTwoRunsOnlyWithItsAmount) {
  CardNoteOn(*Card, 57, 127);
  Render(20);
  EXPECT_GT(Model(0, 1)->FBreath.FValue, 0.0f);
  // Model 1 has a breath value above 0 after the same 20 blocks, so the note did start. Exactly 0
  // here shows that model 2 was skipped, not just mixed in silently.
  EXPECT_EQ(Model(0, 2)->FBreath.FValue, 0.0f);  // not processed at all
  EXPECT_EQ(Model(0, 2)->FOut, 0.0f);

  Card = SetUpXCard(CardOfBrass());
  Set("OSC1 Amount", 0);
  Set("OSC2 Amount", 100);
  Set("OSC2 Tune", 12);
  CardNoteOn(*Card, 64, 100);
  // OSC2 Tune moves model 2 alone: 64 + 12 = 76. With OSC1 Amount at 0, the pitch measured below
  // can come from model 2 only.
  EXPECT_NEAR(Model(0, 2)->FLipTarget, NoteHz(76), 1e-2);
  Render(150);
  const std::vector<Single> S = Render(250);
  EXPECT_GT(Peak(S), 0.01f);
  EXPECT_NEAR(Cents(MeasurePitch(S, kCardRate, NoteHz(76)), NoteHz(76)), 0.0, 45.0);
}

TEST_F(BrassCard, GainPanAndTheStaticPitch) {
  auto Play = [](Integer Gain) {
    auto C = SetUpXCard(static_cast<InstrBrass1::TToneCellInstrument*>(CardOf(NewCardForBrass())));
    SetCardParam(*C, 4, Gain);
    CardNoteOn(*C, 76, 100);
    std::vector<Single> L = RenderCard(*C, 100, kBlock, 0), R;
    // A render returns one channel and moves the card on, so the right side is taken from a second
    // card given the same gain and note. That relies on two new cards producing identical samples.
    auto C2 = SetUpXCard(static_cast<InstrBrass1::TToneCellInstrument*>(CardOf(NewCardForBrass())));
    SetCardParam(*C2, 4, Gain);
    CardNoteOn(*C2, 76, 100);
    R = RenderCard(*C2, 100, kBlock, 1);
    return std::make_pair(L, R);
  };
  const auto A = Play(750), B = Play(1500);
  // Checks 46 of the 4400 samples. 97 shares no factor with the block length of 44, so the points
  // fall at changing places within a block.
  for (size_t I = 0; I < A.first.size(); I += 97) {
    ASSERT_NEAR(B.first[I], 2 * A.first[I], 1e-5) << I;
    // OSC1 Pan 64: left 63/127, right 64/127.
    ASSERT_NEAR(A.first[I] * 64, A.second[I] * 63, 1e-5) << I;
  }

  // Bend changes nothing on a static card.
  CardNoteOn(*Card, 62, 100);
  const Single Lip = Model(0, 1)->FLipTarget;
  SendCardEvent(*Card, TToneCellEvent{kCardEventPitchBend, 0, 8191});
  // Shows that the bend did arrive at the card, so the unchanged lip target below is the static
  // base ignoring it and not an event that was lost.
  EXPECT_NE(Card->FPitchBend, 0.0f);
  // The non-static base applies a bend while rendering, so some blocks must pass before an
  // unchanged pitch means anything.
  Render(10);
  EXPECT_EQ(Model(0, 1)->FLipTarget, Lip);
}

TEST_F(BrassCard, ReleasedVoicesSoundUntilTheirEnvelopesEnd) {
  // 40 ms is about 40 blocks. The voice must therefore still sound during the first 20 blocks
  // after the note off, and be finished after 60.
  Set("Env1 Release", 40);
  Set("Env2 Release", 40);
  CardNoteOn(*Card, 76, 100);
  Render(100);
  CardNoteOff(*Card, 76);
  EXPECT_EQ(Card->XVoice(0)->FState, kVoiceReleased);
  EXPECT_NE(Model(0, 1)->FBreath.GetState(), kAdsrRelease);  // the models are not told
  EXPECT_GT(Peak(Render(20)), 0.0f);
  Render(40);
  EXPECT_EQ(Card->XVoice(0)->FState, kVoiceIdle);
  // The model hears of the note off once its voice goes idle. Passing it on at the key release
  // would cut the breath while the card's own envelope is still fading.
  EXPECT_EQ(Model(0, 1)->FBreath.GetState(), kAdsrRelease);  // NoteOff(0) at the end
  Render(2);
  // With every voice idle, the card reports that it has no output.
  EXPECT_EQ(Card->FOutputPresent, 0);
}

// ---- The non-static base ---------------------------------------------------------

namespace {

// A model that only keeps what it was told.
class TListeningModel : public TDSPSTK_Instrmnt {
 public:
  Single FHz = 0;
  Integer FNoteOns = 0;
  void NoteOn(Single Hz, Single) override {
    FHz = Hz;
    ++FNoteOns;
  }
  void SetFrequency(Single Hz) override { FHz = Hz; }
  void Process() override { FOut = 0.25f; }
};

class TListeningCard : public TInstrXSeries {
 public:
  // Lets the base build its usual voice and then replaces both models, so the pitch handling under
  // test stays that of the base. The cast relies on the base creating a TDSPSTK_Voice2.
  TDSPXVoice* CreateVoice(Integer Index) override {
    auto* V = static_cast<TDSPSTK_Voice2*>(TInstrXSeries::CreateVoice(Index));
    V->SetModels(new TListeningModel, new TListeningModel);
    return V;
  }
  // The cast holds because CreateVoice puts listening models into each voice. N is 1 or 2, as in
  // the brass card.
  Single Hz(Integer Voice, Integer N) { return static_cast<TListeningModel*>(XVoice(Voice)->Model(N))->FHz; }
};

}  // namespace

TEST(PhysCards, NonStaticPitchFollowsBendGlideAndLfoEveryBlock) {
  auto Card = SetUpXCard(new TListeningCard);
  SetCardParam(*Card, IndexOf(*Card, "OSC2 Tune"), 7);
  CardNoteOn(*Card, 60, 127);
  // FHz already holds the note's pitch before any block is rendered, although the one note on came
  // at 440: the pitch followed through SetFrequency.
  EXPECT_NEAR(Card->Hz(0, 1), NoteHz(60), 1e-2);
  EXPECT_EQ(static_cast<TListeningModel*>(Card->XVoice(0)->Model(1))->FNoteOns,
            1);  // the retrigger's, at 440
  RenderCard(*Card, 1, kBlock);
  // 60 + 7 = 67: the tuning of OSC2 is added for model 2 only.
  EXPECT_NEAR(Card->Hz(0, 2), NoteHz(67), 1e-2);

  SendCardEvent(*Card, TToneCellEvent{kCardEventPitchBend, 0, 8191});
  const Single Bend = Card->FPitchBend;
  EXPECT_NEAR(Bend, 2.0f, 1e-3);
  RenderCard(*Card, 1, kBlock);
  // The expected pitch uses the bend read from the card, so the small distance from a full 2
  // semitones does not count as an error.
  EXPECT_NEAR(Card->Hz(0, 1), NoteHz(60 + Bend), 1e-2);
  SendCardEvent(*Card, TToneCellEvent{kCardEventPitchBend, 0, 0});
  // The bend at its centre is read back instead of being taken as 0, and it goes into the expected
  // pitch of the glide below.
  const Single Centre = Card->FPitchBend;

  // Glide from the last note over 100 ms: half way after 50 blocks.
  SetCardParam(*Card, IndexOf(*Card, "Glide Time"), 100);
  CardNoteOff(*Card, 60);
  CardNoteOn(*Card, 72, 127);
  // The new note need not land in voice 0, where the released 60 may still be fading, so the voice
  // is looked up by its note.
  Integer V = 0;
  while (V < 3 && Card->XVoice(V)->FNote != 72) ++V;
  ASSERT_LT(V, 3);
  // After 50 of the 100 ms the glide from 60 to 72 stands at 66. The 51st block is the one that
  // hands this pitch to the model.
  RenderCard(*Card, 51, kBlock);
  EXPECT_NEAR(Card->Hz(V, 1), NoteHz(66 + Centre), 0.05);

  // Pitch mode 0 adds 164 Hz per LFO unit, whatever the note.
  auto Freq = SetUpXCard(new TListeningCard);
  SetCardParam(*Freq, IndexOf(*Freq, "MODTYPE"), 0);
  SetCardParam(*Freq, IndexOf(*Freq, "OSC1 PITCH->LFO1"), 50);
  // Fast enough for the LFO to be well away from 0 after three blocks. The check on L1 insists on
  // that, because at 0 the last comparison would hold without any modulation.
  SetCardParam(*Freq, IndexOf(*Freq, "LFO1 Frequency"), 40);
  CardNoteOn(*Freq, 48, 127);
  RenderCard(*Freq, 3, kBlock);
  const Single L1 = Freq->XVoice(0)->FLfo1.FOut;
  EXPECT_GT(std::fabs(L1), 0.05f);
  // The amount of 50 counts as 0.5, so an LFO output of 0.1 would add 0.5 x 0.1 x 164 = 8.2 Hz.
  // The bend is still added in semitones, before the conversion to Hz.
  EXPECT_NEAR(Freq->Hz(0, 1), NoteHz(48 + Freq->FPitchBend) + 0.5 * L1 * 164, 0.05);
}

// The catalogue of effect cards, their identity and the sleep behaviour
// every effect card shares.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "effects/tests/fxharness.h"
#include "rack/rack/cardregistry.h"
#include "rack/tests/testcards.h"

// Checks the catalogue against the loader's own table: each library name has to lead to an entry
// that names the same factory. Some rows share a card name, so the library name is the key here.
TEST(EffectCatalogue, FortyEightCardsEachKnownToTheCardLoader) {
  const auto& C = EffectCardCatalogue();
  ASSERT_EQ(C.size(), 48u);
  std::set<std::string> Libraries;
  for (const TEffectCardInfo& I : C) {
    SCOPED_TRACE(I.LibraryName);
    EXPECT_TRUE(Libraries.insert(I.LibraryName).second) << "one row per library name";
    TToneCellFactory F = nullptr;
    // Entry is an index into BuiltinCardTable, negative when the lookup fails; the assertion ends
    // the test before the cast would turn that into a huge index.
    const Integer Entry = FindBuiltinCard(I.LibraryName, F);
    ASSERT_GE(Entry, 0);
    EXPECT_STREQ(BuiltinCardTable()[static_cast<size_t>(Entry)].FactoryName, I.FactoryName);
  }
  // The FFT vocoder answers to a second library name as well.
  TToneCellFactory F = nullptr;
  const Integer Entry = FindBuiltinCard("FFTTest1.Dll", F);
  ASSERT_GE(Entry, 0);
  EXPECT_STREQ(BuiltinCardTable()[static_cast<size_t>(Entry)].FactoryName, "NewCardForFFTVocoder");
  // Names and preset files shared by two cards.
  int AmpMods = 0, Vocoders = 0;
  for (const TEffectCardInfo& I : C) {
    // A comparison adds 1 when it holds, so these lines count the rows of each name.
    AmpMods += std::string(I.Name) == "AmpMod";
    Vocoders += std::string(I.Name) == "Vocoder";
  }
  // The FFT pitch scaler carries the name AmpMod too, as the end of the next test checks, so
  // renaming that row changes this count.
  EXPECT_EQ(AmpMods, 2);
  EXPECT_EQ(Vocoders, 2);
}

// The expected values are written out here instead of being read from the catalogue, so a wrong
// catalogue row fails as well. EveryCardIsBuiltWithItsTable compares the cards with the catalogue
// itself and would pass if both were wrong alike.
TEST(EffectCatalogue, RegisteredFactoriesMakeCardsWithTheirIdentity) {
  // Each test that builds cards registers them itself and so can run alone; in a full run the call
  // is repeated and has to return true each time.
  ASSERT_TRUE(RegisterEffectCards());
  struct Built {
    const char* Library;
    // Compared with both FName and FLabel, which are equal for these cards; the table of the next
    // test needs a separate caption.
    const char* Name;
    Integer Help, Params, Timeout;
    bool Tempo;
    const char* Preset;
  };
  const Built Cards[] = {
      {"KQDELAY2LIB.DLL", "Delay", 1238, 9, 14000, true, "TTCDelay1.pch"},
      {"KQDELAY1LIB.DLL", "Delay2", 1215, 14, 14000, true, "TTCFilterDelay1.pch"},
      {"KQDELAY4TAP1LIB.DLL", "4TapDelay", 1239, 17, 14000, false, "TTC4TapDelay1.pch"},
      {"KQSHIFT1LIB.DLL", "Shift", 1046, 8, 14000, false, "TCShifter1.pch"},
      {"KQECHODELAY1LIB.DLL", "EchoDelay", 1269, 18, 14000, true, "TTCEchoDelay1.pch"},
      {"KQMULTIDELAY1LIB.DLL", "MultiDelay", 1268, 59, 14000, true, "TTCMultiDelay1.pch"},
      {"KQREVERB1LIB.DLL", "Reverb", 1246, 22, 12000, false, "TCReverb1.pch"},
      {"KQREVERB2LIB.DLL", "Reverb2", 1245, 20, 12000, true, "TCReverb2.pch"},
      {"KQXVERB1LIB.DLL", "XVerb", 1244, 18, 12000, true, "TCXVerb.pch"},
      {"KQMODVERB1LIB.DLL", "ModVerb", 1259, 26, 12000, true, "TCModVerb.pch"},
      {"KQFREEVERB1LIB.DLL", "FreeVerb", 1270, 16, 12000, false, "TCFreeverb.pch"},
      {"KQQNREVERB1VX14.DLL", "QNReverb", 1240, 15, 12000, false, "TCQNReverb1.pch"},
      {"KQSTKPRCREV1LIB.DLL", "PRCRev", 1330, 6, 12000, false, "TCPRCRev1.pch"},
      {"KQSTKNREV1LIB.DLL", "NRev", 1212, 6, 8192, false, "TTCNRev1.pch"},
      {"KQFLANGER1LIB.DLL", "Flanger", 1241, 13, 14000, false, "TCFlanger1.pch"},
      {"KQFLANGER2LIB.DLL", "Flanger2", 1242, 17, 14000, false, "TCFlanger2.pch"},
      {"KQFLANGER3LIB.DLL", "Flanger3", 1257, 13, 14000, false, "TCFlanger3.pch"},
      {"KQCHORUS1LIB.DLL", "Chorus", 1311, 22, 14000, false, "TCChorus1.pch"},
      {"KQCHORUS3LIB.DLL", "Chorus3", 1256, 13, 14000, false, "TTCChorus3.pch"},
      {"KQCHORUS2LIB.DLL", "Chorus2", 1248, 7, 8192, false, "TCChorus2.pch"},
      {"KQPHASER1LIB.DLL", "Phaser", 1253, 23, 14000, false, "TCPhaser1.pch"},
      {"KQAMPMOD1LIB.DLL", "AmpMod", 1213, 8, 8192, false, "TCAmpMod1.pch"},
      {"KQPANMOD1LIB.DLL", "PanMod", 1214, 8, 8192, false, "TCPanMod1.pch"},
      {"KQSURROUND1LIB.DLL", "Surround", 1046, 10, 14000, false, "TTCSurround1.pch"},
      {"KQPITCHSHIFT1LIB.DLL", "PitchShift", 1312, 9, 8192, false, "TCPitchShift1.pch"},
      {"KQPITCHSHIFT2LIB.DLL", "PitchShift2", 1249, 7, 8192, false, "TCPitchShift21.pch"},
  };
  for (const Built& B : Cards) {
    SCOPED_TRACE(B.Library);
    TToneCellFactory F = nullptr;
    // The lookup has to disregard the folder and match on the file name.
    ASSERT_GE(FindBuiltinCard(std::string("C:\\Cards\\") + B.Library, F), 0);
    ASSERT_NE(F, nullptr);
    TToneCellHandle H = F();
    // The factory returns a handle; CardOf gives the card behind it, which this loop owns and
    // deletes at its end.
    TToneCell* Card = CardOf(H);
    ASSERT_NE(Card, nullptr);
    EXPECT_EQ(Card->FName, B.Name);
    EXPECT_EQ(Card->FLabel, B.Name);
    EXPECT_EQ(Card->FHelpContext, B.Help);
    EXPECT_EQ(Card->FParamCount, B.Params);
    EXPECT_EQ(Card->FPresetFile, B.Preset);
    EXPECT_EQ(Card->FWantsSongInfo != 0, B.Tempo);
    EXPECT_EQ(Card->CardKind(), kCardKindEffect);
    EXPECT_FLOAT_EQ(Card->FVersion, 1.0f);
    EXPECT_FALSE(Card->FDescription.empty());
    // The timeout is reached through TTonecellFX, so the cast also proves that the card is an
    // effect. The field and its property have to start out equal.
    auto* Fx = dynamic_cast<TTonecellFX*>(Card);
    ASSERT_NE(Fx, nullptr);
    EXPECT_EQ(Fx->FTimeout, B.Timeout);
    EXPECT_EQ(Fx->TimeoutProperty()->IntValue, B.Timeout);
    delete Card;
  }
  // Exact texts, trailing blanks included.
  const TEffectCardInfo* Shift = FindEffectCardByFactory("NewCardForShift");
  ASSERT_NE(Shift, nullptr);
  EXPECT_STREQ(Shift->Description,
               "Stereo shifter - delays either left channel or right channel slightly to create a \"phase shift\" in the signal . ");
  EXPECT_STREQ(FindEffectCardByFactory("NewCardForScreamFilter")->Caption, "Scream1");
  // The name and preset file are the same as in the KQAMPMOD1LIB.DLL row above, so the factory
  // name is what picks out this card.
  EXPECT_STREQ(FindEffectCardByFactory("NewCardForFFTPitchScale")->Name, "AmpMod");
  EXPECT_STREQ(FindEffectCardByFactory("NewCardForFFTPitchScale")->PresetFile, "TCAmpMod1.pch");
}

// The filter, distortion and dynamics rows: each library name makes its
// card, an effect that sleeps after 8192 ms, named and numbered as listed.
TEST(EffectCatalogue, FilterDistortionAndDynamicsCardsHaveTheirIdentity) {
  ASSERT_TRUE(RegisterEffectCards());
  struct Built {
    const char* Library;
    const char* Name;
    // Compared with FLabel. It differs from Name in one row: TTCScreamFilter1 is labelled Scream1.
    const char* Caption;
    Integer Help, Params;
    const char* Preset;
    // A column of its own because RKFilter reports 2.0 and the other rows 1.0; the timeout is the
    // same for the whole table and is checked as a constant.
    Single Version;
  };
  const Built Cards[] = {
      {"KQMULTIFILTER1LIB.DLL", "MultiFilter", "MultiFilter", 1243, 10, "TCMultiFilter1.pch", 1.0f},
      {"KQMULTISHAPER1LIB.DLL", "MultiShaper", "MultiShaper", 1250, 8, "TCMultiShaper1.pch", 1.0f},
      {"KQRKFILTER1LIB.DLL", "RKFilter", "RKFilter", 1046, 12, "RKFilter 1.pch", 2.0f},
      {"KQDISTORSION1LIB.DLL", "Distortion", "Distortion", 1258, 11, "TCDistortion1.pch", 1.0f},
      {"KQDISTORSION2LIB.DLL", "Distortion2", "Distortion2", 1251, 21, "TCDistortion2.pch", 1.0f},
      {"KQ3BANDEQ1LIB.DLL", "3BandEQ", "3BandEQ", 1216, 11, "TC3BandEQ1.pch", 1.0f},
      {"KQ5BANDEQ1LIB.DLL", "5BandEQ", "5BandEQ", 1247, 11, "TC5BandEQ1.pch", 1.0f},
      {"KQMULTIPLEXER1LIB.DLL", "MultiPlexer", "MultiPlexer", 1217, 4, "TCMultiPlexer1.pch", 1.0f},
      {"KQBWFILTER1LIB.DLL", "BWFilter", "BWFilter", 1237, 11, "TCButterworthFilter1.pch", 1.0f},
      {"KQREZFILTER1LIB.DLL", "RezFilter", "RezFilter", 1046, 10, "TCRezFilter1.pch", 1.0f},
      {"KQREZFILTER2LIB.DLL", "RezFilter2", "RezFilter2", 1046, 14, "TCRezFilter2.pch", 1.0f},
      {"KQREZFILTER3LIB.DLL", "TTCScreamFilter1", "Scream1", 1046, 10, "TCScreamFilter1.pch", 1.0f},
      {"KQCOMPRESSOR1LIB.DLL", "Compressor", "Compressor", 1255, 13, "TCCompressor1.pch", 1.0f},
      {"TestingLib.Dll", "Limiter", "Limiter", 1214, 13, "CompLim.pch", 1.0f},
  };
  for (const Built& B : Cards) {
    SCOPED_TRACE(B.Library);
    TToneCellFactory F = nullptr;
    ASSERT_GE(FindBuiltinCard(B.Library, F), 0);
    ASSERT_NE(F, nullptr);
    // The unique_ptr frees the card even when a failed assertion leaves the test early.
    std::unique_ptr<TToneCell> Card(CardOf(F()));
    ASSERT_NE(Card, nullptr);
    EXPECT_EQ(Card->FName, B.Name);
    EXPECT_EQ(Card->FLabel, B.Caption);
    EXPECT_EQ(Card->FHelpContext, B.Help);
    EXPECT_EQ(Card->FParamCount, B.Params);
    EXPECT_EQ(Card->FPresetFile, B.Preset);
    EXPECT_FLOAT_EQ(Card->FVersion, B.Version);
    EXPECT_FALSE(Card->FWantsSongInfo);
    EXPECT_EQ(Card->CardKind(), kCardKindEffect);
    auto* Fx = dynamic_cast<TTonecellFX*>(Card.get());
    ASSERT_NE(Fx, nullptr);
    EXPECT_EQ(Fx->FTimeout, 8192);
  }
}

// Every row is offered to the card loader, and the card its factory makes
// carries the row's identity and a full parameter table.
TEST(EffectCatalogue, EveryCardIsBuiltWithItsTable) {
  ASSERT_TRUE(RegisterEffectCards());
  for (const TEffectCardInfo& I : EffectCardCatalogue()) {
    SCOPED_TRACE(I.LibraryName);
    ASSERT_NE(I.Factory, nullptr);
    TToneCellFactory F = nullptr;
    ASSERT_GE(FindBuiltinCard(I.LibraryName, F), 0);
    ASSERT_NE(F, nullptr);
    std::unique_ptr<TToneCell> Card(CardOf(F()));
    ASSERT_NE(Card, nullptr);
    EXPECT_EQ(Card->FName, I.Name);
    EXPECT_EQ(Card->FPresetFile, I.PresetFile);
    EXPECT_EQ(Card->FHelpContext, I.HelpContext);
    Card->SetSampleRate(44100, 1);
    Card->SetupParameters();
    // The size has to match before the loop below, which indexes the table up to ParameterCount.
    ASSERT_EQ(static_cast<Integer>(Card->FControllers.size()), I.ParameterCount);
    // The names of the first four rows are not checked; row 4 is where the FFT pitch scaler, for
    // one, puts its Tune. A card with 4 parameters, such as MultiPlexer, skips the loop
    // altogether.
    for (Integer k = 4; k < I.ParameterCount; ++k)
      EXPECT_FALSE(Card->FControllers[static_cast<size_t>(k)].Name.Str().empty()) << "row " << k;
  }
}

// A delay that sleeps keeps what its line holds: after waking, the echo
// of the sound from before the sleep comes after the same number of
// rendered blocks.
TEST(EffectSleep, TimeoutSleepAndWakeKeepTheDelayLine) {
  TFXHarness H("NewCardForDelay");
  ASSERT_TRUE(H.Card);
  // Dry is off, wet is full and feedback is 0, so a sound is heard once only, one delay after it
  // went in.
  H.Set(4, 0);
  H.Set(5, 100);
  H.Set(7, 20);  // 20 blocks
  H.Set(8, 0);
  int Asleep = 0;
  const std::vector<int> Echo = H.SleepAndWake(5, 30, Asleep);
  EXPECT_EQ(Asleep, 5) << "four silent blocks, then asleep";
  // A line cleared by the sleep would give no echo and fail here. One that ran on during the sleep
  // would bring the echo before rendered block 21, as blocks slept through are not counted.
  ASSERT_EQ(Echo.size(), 1u);
  EXPECT_EQ(Echo[0], 21) << "the echo of rendered block 1, 20 rendered blocks later";
}

// Puts the card to sleep by message instead of by timeout, then checks how an edited timeout is
// taken over.
TEST(EffectSleep, SleepMessageSilencesAnEffectAtOnce) {
  TFXHarness H("NewCardForReverb");
  TTestSource Source(1, 0.5f, 0.5f);
  H.Card->FCardID = 2;
  Source.SetSampleRate(44100, 1);
  Prepare(Source);
  ASSERT_EQ(Link(Source, 0, *H.Card, 0), 0);
  EXPECT_TRUE(H.Card->ProcessBlock());
  Source.Silent = true;
  // A single silent block does not use up the timeout and the card still runs, so the false result
  // further down is due to the message.
  EXPECT_TRUE(H.Card->ProcessBlock());
  H.Card->HandleMessage(kCardMsgSleep, 0, 0, 0, 0);
  EXPECT_FALSE(H.Card->ProcessBlock());
  // An edit reaches the card in two steps, the property value and then the message. A value of -20
  // has to arrive in FTimeout as 1, not as zero or a negative time.
  H.Card->TimeoutProperty()->IntValue = -20;
  H.Card->HandleMessage(kCardMsgPropertiesEdited, 0, 0, 0, 0);
  EXPECT_EQ(H.Card->FTimeout, 1);
  // Source is declared after H and is therefore destroyed first; cutting the link here keeps the
  // card from outliving a source it is still linked to.
  H.Card->DisconnectAll();
}

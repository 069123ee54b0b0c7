/*
 * Checks how cards define their parameters and how incoming events reach them. SetupParameters
 * builds the controller list and the maps from controller numbers to parameter indexes.
 * HandleEvent then looks a number up in those maps, scales the value to the parameter's range and
 * stores it. Numbers that fit no map or parameter must leave a card unchanged, since they can come
 * from outside the program.
 */
#include <gtest/gtest.h>

#include "rack/tests/testcards.h"

namespace {

// A card from an external library may carry any controller numbers.
class TWideCard : public TToneCellBase {
 public:
  // Four common parameters plus the four defined below. The count is set here so that it is known
  // before SetupParameters runs.
  TWideCard() { FParamCount = 8; }
  Integer DefineParameters() override {
    // The base call fills entries 0 to 3, so this card's own entries start at 4.
    TToneCellBase::DefineParameters();
    const struct {
      Byte Kind;
      // None of these numbers can be used as a map index as it stands: two are negative and two
      // are too large for their maps.
      SmallInt Number;
    } Own[] = {{kControllerKindCC, -1}, {kControllerKindCC, 300},
               {kControllerKindExtended, 5000}, {kControllerKindExtended, -7}};
    for (int i = 0; i < 4; ++i) {
      TToneCellController& C = FControllers[4 + i];
      C.ControllerKind = Own[i].Kind;
      C.ControllerNumber = Own[i].Number;
      SetControllerInfo(10, C, "P", 0, 0, 0, 100, "");
    }
    return 1;
  }
};

}  // namespace

TEST(CardParams, CommonCardDefinesVolumePanMuteSolo) {
  TTestPass C(1);
  C.SetupParameters();
  ASSERT_EQ(C.FControllers.size(), 4u);
  const struct {
    const char* Name;
    SmallInt Kind;
    Integer Max, Default;
    SmallInt CC;
  } Expected[] = {{"Volume", 32, 127, 64, 7}, {"Pan", 30, 127, 64, 10},
                  {"Mute", 11, 1, 0, 18}, {"Solo", 11, 1, 0, 19}};
  for (int i = 0; i < 4; ++i) {
    const TToneCellController& P = C.FControllers[i];
    EXPECT_EQ(P.Name.Str(), Expected[i].Name);
    EXPECT_EQ(P.DisplayKind, Expected[i].Kind);
    EXPECT_EQ(P.Min, 0);
    EXPECT_EQ(P.Max, Expected[i].Max);
    EXPECT_EQ(P.Value, Expected[i].Default);
    EXPECT_EQ(P.ControllerKind, kControllerKindCC);
    EXPECT_EQ(P.ControllerNumber, Expected[i].CC);
    // The map runs the other way round, from controller number to parameter index, so that an
    // event finds its parameter without a search.
    EXPECT_EQ(C.FCCMap[Expected[i].CC], i);
  }
  EXPECT_EQ(C.FName, "Tonecell");
  EXPECT_EQ(C.FHelpContext, 1046);
  ASSERT_EQ(C.FProperties.size(), 1u);
  TSignalProcessorProperty P = EmptyProperty();
  C.GetProperty("Midi Channel", P);
  EXPECT_EQ(P.Kind, kPropertyInteger);
  EXPECT_EQ(P.IntValue, 1);
  TSignalProcessorProperty None = EmptyProperty();
  C.GetProperty("midi channel", None);  // exact names only
  EXPECT_EQ(None.Kind, 0);
}

TEST(CardParams, ParameterTextsShowTheMappedValue) {
  TTestPass C(1);
  C.SetupParameters();
  const struct {
    // Kind 0 looks the number up in the controller map, kind 1 in the extended map, and kind 2
    // takes it as the parameter index itself. Other kinds give "Unknown". Volume counts 64 as full
    // level: 127 / 64 = 198.44%.
    Integer Kind, Number, Raw;
    const char* Text;
  } Cases[] = {
      {0, 7, 127, "198.44%"},        // Volume 127
      {0, 7, 64, "100.00%"},
      {0, 10, 0, "100.00% Left"},    // Pan 0
      {0, 10, 64, "Center"},
      {0, 18, 127, "On"},            // Mute 1
      {0, 19, 0, "Off"},
      {2, 1, 96, "51.56% Right"},    // direct index
      {0, 20, 5, "Unknown"},         // unmapped controller
      {0, 400, 5, "Unknown"},        // outside the map
      {1, 600, 5, "Unknown"},
      {2, 9, 5, "Unknown"},          // no such parameter
      {7, 7, 5, "Unknown"},
  };
  for (const auto& K : Cases) {
    TCardText T;
    // The text starts as "x", so a call that wrote nothing would be noticed.
    T.Assign("x");
    C.GetParameterText(K.Kind, K.Number, K.Raw, T);
    EXPECT_EQ(T.Str(), K.Text) << K.Kind << "/" << K.Number;
  }
}

TEST(CardParams, ControllerNumbersOutsideTheMapsStayUnmapped) {
  TWideCard C;
  C.SetupParameters();
  EXPECT_EQ(C.FCCMap[15], 4);  // the next free number after 11 + four kind-CC
  for (int n = 0; n < kCCMapSize; ++n) {
    // The four common numbers and the newly assigned 15 are the mapped ones. The card's other
    // controller, with number 300, leaves no trace in the map.
    if (n != 7 && n != 10 && n != 18 && n != 19 && n != 15) {
      EXPECT_EQ(C.FCCMap[n], -1) << n;
    }
  }
  for (int n = 0; n < kExtMapSize; ++n) EXPECT_EQ(C.FExtMap[n], -1) << n;
  EXPECT_EQ(C.FPitchBendParam, -1);
}

TEST(CardParams, EventsWithNumbersOutsideTheMapsAreIgnored) {
  TTestPass C(1);
  Prepare(C);
  // These lie just past either end of a map or far beyond it. The link-gain events name places in
  // a link map that has no links, and the last event names a parameter the card lacks.
  const TToneCellEvent Bad[] = {{kCardEventControlChange, 128, 0},
                                {kCardEventControlChange, -1, 0},
                                {kCardEventControlChange, 32767, 0},
                                {kCardEventExtController, 511, 0},
                                {kCardEventExtController, -3, 0},
                                {kCardEventLinkGain, 0, 100},
                                {kCardEventLinkGain, -1, 100},
                                {kCardEventParameterChanged, 4000, 0}};
  for (const TToneCellEvent& E : Bad) C.HandleEvent(E);
  // The control changes carry value 0, so one that reached Volume by mistake would have pulled it
  // down from 64.
  EXPECT_EQ(C.FControllers[0].Value, 64);
  EXPECT_TRUE(C.FEnabled);
}

TEST(CardParams, ControlChangeForAParameterOfAnotherKindChangesNothing) {
  TTestPass C(1);
  Prepare(C);
  // The kind is changed after the maps were built, so number 7 still leads to parameter 0. The
  // event must then be dropped because the parameter's own kind no longer matches.
  C.FControllers[0].ControllerKind = kControllerKindExtended;
  C.HandleEvent({kCardEventControlChange, 7, 0});
  EXPECT_EQ(C.FControllers[0].Value, 64);
}

TEST(CardParams, ExtendedControllerScalesOverItsRange) {
  TTestPass C(1);
  C.FParamCount = 5;
  C.SetupParameters();
  SetControllerInfo(8, C.FControllers[4], "Cut", 0, 0, -100, 100, "");
  C.HandleEvent({kCardEventExtController, 4, 16383});
  // 16383 is the largest 14-bit value and lands exactly on the upper end of the range.
  EXPECT_EQ(C.FControllers[4].Value, 100);
  C.HandleEvent({kCardEventExtController, 4, 8192});
  EXPECT_EQ(C.FControllers[4].Value, 0);  // -100 + 200 x 8192/16383 = 0.006
}

TEST(CardParams, PitchBendMapsOntoTheBendRange) {
  TTestPass C(1);
  C.HandleEvent({kCardEventPitchBend, 0, 8191});
  // The two directions have different lengths, 8191 up and 8192 down, so each needs its own
  // divisor to reach exactly 2 and -2.
  EXPECT_FLOAT_EQ(C.FPitchBend, 2.0f);
  C.HandleEvent({kCardEventPitchBend, 0, -8192});
  EXPECT_FLOAT_EQ(C.FPitchBend, -2.0f);
}

TEST(CardParams, CommonCardAnswersMessagesAndSpareHooks) {
  TTestPass C(1);
  // Any message number gets the answer 1, known or not.
  EXPECT_EQ(C.HandleMessage(8030, 0, 0, 0, 0), 1);
  EXPECT_EQ(C.HandleMessage(12345, 0, 0, 0, 0), 1);
  EXPECT_EQ(C.SpareHook92(), -1);
  EXPECT_EQ(C.CardKind(), kCardKindEffect);
  EXPECT_EQ(C.Reset(), 1);
  TToneCellHandle H = C.GetHandle();
  EXPECT_EQ(CardOf(H), &C);
}

TEST(CardParams, NoteOnWithVelocityZeroStaysANoteOn) {
  struct TNoteCard : TToneCellBase {
    int On = 0, Off = 0, Velocity = -1, Channel = -1;
    // MIDI commonly treats a note-on with velocity 0 as a note-off. Here it still arrives in
    // NoteOn, and the card has to look at the velocity itself.
    void NoteOn(const TToneCellEvent& E) override {
      ++On;
      Velocity = EventVelocity(E);
      Channel = EventChannel(E);
    }
    void NoteOff(const TToneCellEvent&) override { ++Off; }
  } C;
  C.HandleEvent(MakeNoteEvent(kCardEventNoteOn, 60, 0, 3));
  EXPECT_EQ(C.On, 1);
  EXPECT_EQ(C.Off, 0);
  EXPECT_EQ(C.Velocity, 0);
  EXPECT_EQ(C.Channel, 3);
  C.FEnabled = 0;
  C.HandleEvent(MakeNoteEvent(kCardEventNoteOn, 60, 100, 1));
  // The count stays at 1 because a disabled card does not get the note.
  EXPECT_EQ(C.On, 1);
}

// The sequencer sends a synth track's controllers and bends with the track's
// channel in the high 16 bits of the value; MIDI input sends the value
// alone (a negative bend sign-extended). Either way the card reads the
// value that was sent.
TEST(CardParams, ControllerValuesArriveWithoutTheChannelBits) {
  auto FromSequencer = [](SmallInt Kind, SmallInt Number, Integer Value, Integer Channel) {
    // The mask keeps a negative bend's sign bits out of the channel. For -100 on channel 3 the low
    // half is 0xFF9C and the whole value 0x3FF9C, so the card must take the low 16 bits and extend
    // their sign to get -100 back.
    return TToneCellEvent{Kind, Number, Integer((Cardinal(Channel) << 16) | (Cardinal(Value) & 0xFFFF))};
  };
  const struct {
    SmallInt Kind, Number;
    Integer Value;
    Double Expected;  // the parameter value, bend value or link gain
  } Cases[] = {
      {kCardEventControlChange, 7, 100, 100},   // Volume 0..127 over 0..127
      {kCardEventControlChange, 7, 0, 0},
      {kCardEventControlChange, 7, 127, 127},
      {kCardEventExtController, 4, 16383, 100},  // -100..100 over 0..16383
      {kCardEventExtController, 4, 0, -100},
      {kCardEventPitchBend, 0, -100, -100},
      {kCardEventPitchBend, 0, -8192, -8192},
      {kCardEventPitchBend, 0, 8191, 8191},
      {kCardEventPitchBend, 0, 0, 0},
      {kCardEventLinkGain, 0, 4096, 4096 / 8191.0},
      {kCardEventLinkGain, 0, 16383, 16383 / 8191.0},
  };
  for (const auto& K : Cases)
    for (Integer Channel : {0, 1, 3, 16}) {
      // Channel 0 is the MIDI input's form: the value whole, sign and all.
      const TToneCellEvent E = Channel == 0 ? TToneCellEvent{K.Kind, K.Number, K.Value}
                                            : FromSequencer(K.Kind, K.Number, K.Value, Channel);
      // New cards are made for every combination, so a value left by an earlier event cannot pass
      // for the expected one.
      TTestPass Source(2), C(1);
      C.FParamCount = 5;
      C.SetupParameters();
      SetControllerInfo(8, C.FControllers[4], "Cut", 0, 0, -100, 100, "");
      ASSERT_EQ(Link(Source, 0, C, 0, 1.0f), 0);
      // Link-gain events find a link by its place in this map, so it is built once the link
      // exists.
      C.BuildLinkMap();
      C.HandleEvent(E);
      SCOPED_TRACE(testing::Message() << "kind " << K.Kind << " value " << K.Value << " channel " << Channel);
      switch (K.Kind) {
        case kCardEventControlChange: EXPECT_EQ(C.FControllers[0].Value, K.Expected); break;
        case kCardEventExtController: EXPECT_EQ(C.FControllers[4].Value, K.Expected); break;
        case kCardEventPitchBend:
          EXPECT_EQ(C.FPitchBendValue, K.Expected);
          // A bend of -100 gives -100 / 8192 x 2 = -0.0244, while upward bends divide by 8191.
          EXPECT_NEAR(C.FPitchBend, K.Expected < 0 ? K.Expected / 8192.0 * 2 : K.Expected / 8191.0 * 2, 1e-3);
          break;
        // 8191 stands for unity gain, so 4096 gives about 0.5 and the largest value, 16383, about
        // 2.
        case kCardEventLinkGain: EXPECT_NEAR(C.FInputs[0].Links[0]->Gain, K.Expected, 1e-6); break;
      }
    }
}

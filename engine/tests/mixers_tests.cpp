// The system mixers' model over a mixer system in memory: the device tree,
// the controller numbers given by name, mixer events, and ALSA's own mixers
// where the machine has a sound card.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/mixers/audiomixer.h"
#include "engine/tests/fakemixers.h"

namespace {

using F = TFakeMixerSystem;
using CT = TMixerControlType;

// The models take no argument yet show the fake's devices, so each test fills the fake before
// building a model. Declared first, the fake is also destroyed last and still exists while the
// model's destructor runs. Without a device the selection is -1 and lookups give nullptr or 0.
TEST(SystemMixers, NoDeviceLeavesAnEmptyModel) {
  F fake;
  TAudioMixer m;
  EXPECT_EQ(m.MixerId(), -1);
  EXPECT_EQ(m.DestinationCount(), 0);
  EXPECT_EQ(m.Destination(0), nullptr);
  TMixers all;
  EXPECT_EQ(all.Count(), 0);
  EXPECT_EQ(all.SetControlValue(1u | (0u << 8) | (0u << 16) | (127u << 24)), 0u);
}

// Destinations are the top level, sources hang below them as connections, and both carry their own
// control list. An index one past the end gives nullptr for connections and controls alike.
TEST(SystemMixers, TheTreeHoldsDestinationsSourcesAndTheirControls) {
  F fake;
  fake.AddDevice("Card A", {F::Line("Playback", kMixerDstSpeakers, {F::Fader(1, "Master Volume"), F::Switch(2, "Master Mute")},
                                    {F::Line("PCM", kMixerSrcWaveOut, {F::Fader(3, "PCM Volume")}),
                                     F::Line("Mic", kMixerSrcMicrophone, {F::Fader(4, "Mic Volume")})}),
                            F::Line("Capture", kMixerDstWaveIn, {F::List(5, "Input Source", {"Mic", "Line"})})});
  fake.Devices[0].Caps.ManufacturerId = 7;
  TAudioMixer m;
  ASSERT_EQ(m.MixerId(), 0);
  EXPECT_EQ(m.ProductName(), "Card A");
  EXPECT_EQ(m.Manufacturer(), "7 = Unknown");
  ASSERT_EQ(m.NumberOfLine(), 2);
  TMixerDestination* play = m.Destination(0);
  EXPECT_EQ(play->Line().Name, "Playback");
  EXPECT_EQ(play->Controls().Count(), 2);
  ASSERT_EQ(play->ConnectionCount(), 2);
  EXPECT_EQ(play->Connection(1)->Line().Name, "Mic");
  EXPECT_EQ(play->Connection(1)->Controls().Item(0)->ControlId, 4u);
  EXPECT_EQ(play->Connection(2), nullptr);
  EXPECT_EQ(play->Controls().Item(2), nullptr);
  EXPECT_EQ(m.Destination(1)->Controls().Item(0)->MultipleItems, 2u);
  // Manufacturer 1 reads as the system's own mixers.
  fake.Devices[0].Caps.ManufacturerId = 1;
  // Device 0 is already selected; selecting it again must still leave the model showing the
  // changed manufacturer.
  m.SetMixerId(0);
  EXPECT_EQ(m.Manufacturer(), "Microsoft");
}

// Two kinds of failure are told apart. When only the open with notification fails, the model opens
// the device without it and still has its tree; when opening fails altogether, the model ends at
// -1 with no destinations.
TEST(SystemMixers, ADeviceThatCannotNotifyOpensWithoutAndOneThatCannotOpenIsLeftOut) {
  F fake;
  fake.AddDevice("Quiet", {F::Line("Playback", kMixerDstSpeakers, {F::Fader(1, "Master Volume")})});
  fake.AddDevice("Broken", {F::Line("Playback", kMixerDstSpeakers, {F::Fader(9, "Master Volume")})});
  fake.Devices[0].FailOpenWithNotify = true;
  fake.Devices[1].FailOpen = true;
  TAudioMixer m;
  EXPECT_EQ(m.MixerId(), 0);
  EXPECT_EQ(m.DestinationCount(), 1);
  m.SetMixerId(1);
  EXPECT_EQ(m.MixerId(), -1);
  EXPECT_EQ(m.DestinationCount(), 0);
  // A device outside the machine's is ignored.
  m.SetMixerId(0);
  // Unlike a device that fails to open, an index out of range, -1 included, leaves the current
  // selection standing.
  m.SetMixerId(5);
  m.SetMixerId(-1);
  EXPECT_EQ(m.MixerId(), 0);
}

// One row of the numbering table. A Number of -1 marks a control that gets no number, for which
// the slot lookup is skipped and Classify must return a negative value.
struct TNumbered {
  const char* Name;
  CT Type;
  Integer Number;
  Integer Kind;
};

// One mixer's controls in the order the tables are built, with the number
// and kind each gets.
TEST(SystemMixers, ControlsAreNumberedByTheFirstGroupTheirNameMatches) {
  // Row order matters, because a group's counter moves on with each match: the first "Bass" gets 6
  // and the second 7. A new row in front of others of its group shifts their numbers.
  const std::vector<TNumbered> cases = {
      {"Master Volume", CT::Volume, 0, 7},
      {"Master Mute", CT::Mute, 1, 7},
      {"Wave Volume", CT::Volume, 20, 4104},
      {"CD Digital", CT::Volume, 50, kMixerKindCdDigital},  // group 1 before CD's group 6
      {"CD Audio", CT::Volume, 44, 4101},
      {"Bass", CT::Bass, 6, kMixerKindBass},
      {"Bass", CT::Bass, 7, kMixerKindBass},
      {"Treble", CT::Treble, 9, kMixerKindTreble},
      {"MICROPHONE", CT::OnOff, 32, 4099},  // without regard to case
      {"Gain", CT::Volume, 100, 0},          // no group: the general counter
      {"PCM Volume", CT::Volume, 125, 4103}, // "PC" stands in "PCM"
      {"Headphone", CT::Button, 92, 5},
      {"Input Source", CT::Mux, -1, 0},     // lists are not numbered
      {"Loudness", CT::Loudness, -1, 0},
  };
  F fake;
  std::vector<F::TFakeControl> controls;
  for (size_t i = 0; i < cases.size(); ++i) {
    // Ids are row index + 1, so none is 0, which is what an empty slot reads as.
    F::TFakeControl c = F::Fader(uint32_t(i + 1), cases[i].Name, 0, 100, cases[i].Type);
    controls.push_back(c);
  }
  fake.AddDevice("Card", {F::Line("Playback", kMixerDstSpeakers, controls)});
  TMixers mixers;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].Name);
    if (cases[i].Number < 0) continue;
    EXPECT_EQ(mixers.SlotControlId(0, 0, cases[i].Number), i + 1);
  }
  // The kind comes with the number (the counters move on, the kind does not).
  for (const TNumbered& c : cases) {
    // Starts at a value other than the 0 expected for unnumbered rows, so a Classify that left
    // kind untouched would fail there too.
    Integer kind = -7;
    const Integer n = mixers.Classify(F::Fader(1, c.Name, 0, 1, c.Type).Info, kind);
    EXPECT_EQ(kind, c.Kind) << c.Name;
    EXPECT_EQ(n < 0, c.Number < 0) << c.Name;
  }
}

TEST(SystemMixers, CountersRunOnAcrossLinesOfOneMixerAndRestartForTheNext) {
  F fake;
  // Two "Bass" controls on each of two lines of mixer 1: 6, 7 then 8, 9;
  // the fourth takes 9, the first "Treble" number, and overwrites its slot.
  fake.AddDevice("One", {F::Line("Playback", kMixerDstSpeakers, {F::Fader(1, "Bass", 0, 1, CT::Bass), F::Fader(2, "Treble", 0, 1, CT::Treble)},
                                 {F::Line("Src", kMixerSrcLine, {F::Fader(3, "Bass", 0, 1, CT::Bass)})}),
                         F::Line("Rec", kMixerDstWaveIn, {F::Fader(4, "Bass", 0, 1, CT::Bass), F::Fader(5, "Bass", 0, 1, CT::Bass)})});
  fake.AddDevice("Two", {F::Line("Playback", kMixerDstSpeakers, {F::Fader(11, "Bass", 0, 1, CT::Bass)})});
  TMixers mixers;
  EXPECT_EQ(mixers.SlotControlId(0, 0, 6), 1u);
  EXPECT_EQ(mixers.SlotControlId(0, 0, 9), 2u);  // Treble
  EXPECT_EQ(mixers.SlotControlId(0, 0, 7), 3u);  // the source line's Bass
  EXPECT_EQ(mixers.SlotControlId(0, 1, 8), 4u);
  EXPECT_EQ(mixers.SlotControlId(0, 1, 9), 5u);  // ran into Treble's number
  EXPECT_EQ(mixers.SlotControlId(1, 0, 6), 11u);  // the next mixer starts again
  EXPECT_EQ(mixers.SlotControlName(0, 1, 9), "Bass");
}

TEST(SystemMixers, NumbersAbove128AreNotStored) {
  F fake;
  std::vector<F::TFakeControl> many;
  // The general counter starts at 100: controls 30 and on get 129 and more.
  for (uint32_t i = 1; i <= 32; ++i) many.push_back(F::Fader(i, "Gain " + std::to_string(i)));
  fake.AddDevice("Card", {F::Line("Playback", kMixerDstSpeakers, many)});
  TMixers mixers;
  // Control 29 gets 100 + 28 = 128, the highest number kept. Control 30 would get 129, whose slot
  // reads 0.
  EXPECT_EQ(mixers.SlotControlId(0, 0, 128), 29u);
  EXPECT_EQ(mixers.SlotControlId(0, 0, 129), 0u);
}

// The 7-bit value maps linearly, 0 to Minimum and 127 to Maximum. Here 64 gives 65535 * 64 / 127 =
// 33025.51, rounded to 33026, and -4000 + 33026 = 29026. The negative minimum shows that the
// offset is added after scaling.
TEST(SystemMixers, AMixerEventScalesItsValueToTheControlsBounds) {
  F fake;
  fake.AddDevice("Card", {F::Line("Playback", kMixerDstSpeakers, {F::Fader(1, "Master Volume", -4000, 61535)})});
  TMixers mixers;
  auto packed = [](Cardinal mixer, Cardinal line, Cardinal ctrl, Cardinal value) {
    return mixer | (line << 8) | (ctrl << 16) | (value << 24);
  };
  struct TCase {
    Cardinal Value;
    int32_t Expected;
  };
  const double range = 61535.0 + 4000.0;
  for (TCase c : {TCase{127, 61535}, TCase{0, -4000},
                  TCase{64, -4000 + int32_t(std::nearbyint(range * 64.0 / 127.0))}}) {
    SCOPED_TRACE(c.Value);
    EXPECT_EQ(mixers.SetControlValue(packed(1, 0, 0, c.Value)), kMixerNoError);
    EXPECT_EQ(fake.Value(0, 1), c.Expected);
  }
  // Must stop the test when nothing was written, since back() on an empty vector is undefined.
  ASSERT_FALSE(fake.Writes.empty());
  EXPECT_EQ(fake.Writes.back().Values.size(), 1u);
}

TEST(SystemMixers, EventsOutsideTheMachinesMixersSetNothing) {
  F fake;
  fake.AddDevice("Card", {F::Line("Playback", kMixerDstSpeakers, {F::Fader(1, "Master Volume")})});
  TMixers mixers;
  struct TCase {
    const char* What;
    Cardinal Packed;
  };
  // Each row spoils one byte and keeps the other three valid, so a refusal can be traced to that
  // byte alone. The value row uses 128, one above the top of the scale.
  const TCase cases[] = {
      {"mixer 0", 0u | (0u << 8) | (0u << 16) | (100u << 24)},
      {"mixer 2 of 1", 2u | (0u << 8) | (0u << 16) | (100u << 24)},
      {"mixer 255", 255u | (0u << 8) | (0u << 16) | (100u << 24)},
      {"line 1 of 1", 1u | (1u << 8) | (0u << 16) | (100u << 24)},
      {"line 255", 1u | (255u << 8) | (0u << 16) | (100u << 24)},
      {"controller without control", 1u | (0u << 8) | (5u << 16) | (100u << 24)},
      {"controller 200", 1u | (0u << 8) | (200u << 16) | (100u << 24)},
      {"value 128", 1u | (0u << 8) | (0u << 16) | (128u << 24)},
  };
  for (const TCase& c : cases) EXPECT_EQ(mixers.SetControlValue(c.Packed), 0u) << c.What;
  // The return value alone does not show that the device was left alone; the fake's list of writes
  // does.
  EXPECT_TRUE(fake.Writes.empty());
}

// Id 1 is on the destination and again on its source as "Twin", and the destination's own wins. Id
// 2 is on a source of A and directly on B's destination; A is searched down to its sources before
// B is looked at.
TEST(SystemMixers, FindControlLooksAtADestinationsOwnControlsBeforeItsSources) {
  F fake;
  fake.AddDevice("A", {F::Line("Playback", kMixerDstSpeakers, {F::Fader(1, "Master Volume")},
                               {F::Line("Line", kMixerSrcLine, {F::Fader(2, "Line Volume"), F::Fader(1, "Twin")})})});
  fake.AddDevice("B", {F::Line("Out", kMixerDstSpeakers, {F::Fader(2, "Other")})});
  TMixers mixers;
  TMixerControl c;
  TMixerLine l;
  ASSERT_TRUE(mixers.FindControl(1, c, l));
  EXPECT_EQ(c.Name, "Master Volume");
  EXPECT_EQ(l.Name, "Playback");
  ASSERT_TRUE(mixers.FindControl(2, c, l));
  EXPECT_EQ(c.Name, "Line Volume");  // mixer A first
  EXPECT_EQ(l.Name, "Line");
  EXPECT_FALSE(mixers.FindControl(77, c, l));
}

TEST(SystemMixers, AChangeMadeElsewhereReachesTheMixersChangeEvent) {
  F fake;
  fake.AddDevice("A", {F::Line("Playback", kMixerDstSpeakers, {F::Fader(1, "Master Volume")})});
  TAudioMixer m;
  std::vector<std::pair<TMixerHandle, Cardinal>> heard;
  m.OnControlChange = [&](TAudioMixer* Sender, TMixerHandle H, Cardinal Id) {
    EXPECT_EQ(Sender, &m);
    heard.push_back({H, Id});
  };
  // The list is checked right after this call with no waiting, so the test relies on the event
  // being delivered before SetFromOutside returns.
  fake.SetFromOutside(0, 1, {500});
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].first, m.Handle());
  EXPECT_EQ(heard[0].second, 1u);
}

// TMixers holds one open handle for each device. The inner block ends its life while the fake
// still exists, so the count can be read afterwards.
TEST(SystemMixers, FreeingTheModelClosesEveryDevice) {
  F fake;
  fake.AddDevice("A", {F::Line("Playback", kMixerDstSpeakers, {F::Fader(1, "Master Volume")})});
  fake.AddDevice("B", {F::Line("Playback", kMixerDstSpeakers, {F::Fader(2, "Master Volume")})});
  {
    TMixers mixers;
    EXPECT_EQ(mixers.Count(), 2);
    EXPECT_EQ(fake.OpenCount(), 2u);
  }
  EXPECT_EQ(fake.OpenCount(), 0u);
}

// ALSA's own mixers, where the machine has a sound card: every fader reads
// a value within its bounds and writing back what it read changes nothing.
TEST(SystemMixers, AlsaMixersOfThisMachine) {
  // No fake is made here, so MixerSystem() is the machine's own.
  if (MixerSystem().GetNumDevs() == 0) GTEST_SKIP() << "this machine has no sound card";
  TMixers mixers;
  ASSERT_GT(mixers.Count(), 0);
  for (Integer i = 0; i < mixers.Count(); ++i) {
    TAudioMixer* m = mixers.GetMixer(i);
    EXPECT_FALSE(m->ProductName().empty());
    for (Integer d = 0; d < m->DestinationCount(); ++d)
      for (const TMixerControl& c : m->Destination(d)->Controls().Items()) {
        // Other controls are passed over, being neither checked against bounds nor written to.
        if (!MixerFaderClass(c.ControlType)) continue;
        std::vector<int32_t> v;
        ASSERT_EQ(MixerSystem().GetControlValues(m->Handle(), c.ControlId, 1, 1, v), kMixerNoError);
        ASSERT_FALSE(v.empty());
        EXPECT_GE(v[0], c.Minimum);
        EXPECT_LE(v[0], c.Maximum);
        EXPECT_EQ(MixerSystem().SetControlValues(m->Handle(), c.ControlId, 1, 0, v), kMixerNoError);
      }
  }
}

}  // namespace

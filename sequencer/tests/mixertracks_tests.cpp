// Mixer tracks played through the song's engine reach the system mixers:
// the track's bank is the mixer (from 1), its patch the destination line,
// the event's controller and value the control and its setting.
#include <gtest/gtest.h>

#include "engine/tests/fakemixers.h"
#include "sequencer/engine/songengine.h"
#include "sequencer/playback/eventoutput.h"
#include "sequencer/tests/songtestutil.h"

namespace {

using F = TFakeMixerSystem;

TEST(MixerTracks, EventsMoveTheControlTheirControllerNumberNames) {
  F fake;
  fake.AddDevice("Card", {F::Line("Playback", kMixerDstSpeakers, {F::Fader(1, "Master Volume", 0, 254)},
                                  {F::Line("CD", kMixerSrcCompactDisc, {F::Fader(2, "CD Volume", 0, 127)})}),
                          F::Line("Capture", kMixerDstWaveIn, {F::Fader(3, "Mic Volume", 0, 1000)})});
  TSongEngine engine(nullptr);  // the snapshot of the mixers is taken here
  TSequencer seq;
  seq.SetEngine(&engine);
  EXPECT_EQ(engine.MixerCount(), 1);
  EXPECT_EQ(engine.MixerName(0), "Card");
  EXPECT_EQ(engine.MixerLineName(0, 1), "Capture");
  TSequencerTrack* t = seq.Tracks()->AddTrack(1);
  t->SetTrackType(ttMixer);
  t->SetBank(1);
  auto play = [&](Integer line, Integer controller, Integer value) {
    t->SetPatch(SmallInt(line));
    TEventRecord e;
    e.Kind = ekController, e.Data1 = controller, e.Data2 = value, e.Channel = 1;
    PlayEvent(t, e, &seq);
  };
  struct TCase {
    Integer Line, Controller, Value;
    uint32_t Control;
    int32_t Expected;
  };
  const TCase cases[] = {
      {0, 0, 127, 1, 254},  // Master: controller 0
      {0, 44, 127, 2, 127}, // CD: from 44
      {0, 44, 0, 2, 0},
      {1, 32, 127, 3, 1000},  // the capture line's microphone: from 32
      {1, 32, 64, 3, 504},    // round(1000 x 64/127)
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Controller);
    play(c.Line, c.Controller, c.Value);
    EXPECT_EQ(fake.Value(0, c.Control), c.Expected);
  }
  // A controller that names no control on that line changes nothing.
  const size_t writes = fake.Writes.size();
  play(1, 0, 100);
  play(2, 0, 100);
  EXPECT_EQ(fake.Writes.size(), writes);
}

}  // namespace

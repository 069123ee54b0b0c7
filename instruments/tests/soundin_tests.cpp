// The SoundIn card over a rack whose engine client has two audio-input
// ports: which port it reads, its gain, and silence when input is off.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/engineclient.h"
#include "engine/inputports/portbuffers.h"
#include "foundation/app/vornaapp.h"
#include "instruments/soundin/soundincard.h"
#include "rack/cardevents.h"
#include "rack/channelsums.h"
#include "rack/rack/synth.h"
#include "rack/tests/twoportclient.h"

namespace {

class SoundIn : public ::testing::Test {
 protected:
  void SetUp() override {
    Card.reset(static_cast<TSoundInCard*>(CardOf(NewCardForSoundIn())));
    Card->FRack = &Rack;
    Card->SetSampleRate(44100, 1);
    Card->SetupParameters();
    Card->ApplyAllParameters(false);
  }
  void Feed(Integer Port, Single Value) {
    std::vector<Single> Data(88, Value);
    TWaveFormat F;
    MakePCMFormat(2, 44100, 32, F);
    Rack.WriteAudioInput({Data.data(), 88, 88 * 4, &F, Port});
  }
  void Set(Integer Index, Integer Value) {
    Card->FControllers[Index].Value = Value;
    Card->ParameterChanged(Index);
  }
  std::vector<Single> Render() {
    TAppLockGuard Guard;
    Card->RenderBlock();
    return Card->FOutputs[0].OutputSum->FBlock;
  }

  TwoPortClient C;
  TSynth Rack{&C.Client};
  struct TDeleter {
    void operator()(TSoundInCard* P) const { delete P; }
  };
  std::unique_ptr<TSoundInCard, TDeleter> Card;
};

}  // namespace

TEST_F(SoundIn, ReadsTheChosenPortOrAllPortsScaledByItsGain) {
  EXPECT_EQ(Card->FParamCount, 6);
  EXPECT_EQ(Card->FName, "SoundIn");
  for (Single V : Render()) EXPECT_EQ(V, 0.0f);  // the rack's input is off
  EXPECT_EQ(Card->FOutputPresent, 1);

  Rack.SetAudioInput(true);
  Feed(0, 0.25f);
  Feed(1, 0.5f);
  struct TCase {
    Integer Port, Gain;
    Single Expected;
  };
  const TCase Cases[] = {
      {0, 100, 0.75f},  // every port summed
      {1, 100, 0.25f},
      {2, 200, 1.0f},
      {3, 100, 0.25f},  // (3 - 1) mod 2: the first port
      {0, 0, 0.0f},     // silent, but still present so Volume and Pan run
  };
  for (const TCase& T : Cases) {
    Set(5, T.Port);
    Set(4, T.Gain);
    const std::vector<Single> Out = Render();
    for (size_t I = 0; I < 88; ++I) EXPECT_FLOAT_EQ(Out[I], T.Expected) << T.Port << " " << I;
    EXPECT_EQ(Card->FOutputPresent, 1);
  }
  // Notes do nothing.
  Set(4, 100);
  Set(5, 1);
  {
    TAppLockGuard Guard;
    Card->HandleEvent(MakeNoteEvent(kCardEventNoteOn, 60, 127, 1));
  }
  EXPECT_FLOAT_EQ(Render()[0], 0.25f);

  TCardText T{};
  Card->GetParameterText(2, 5, 0, T);
  EXPECT_EQ(T.Str(), "0: All");
  Rack.SetAudioInput(false);
  for (Single V : Render()) EXPECT_EQ(V, 0.0f);
}

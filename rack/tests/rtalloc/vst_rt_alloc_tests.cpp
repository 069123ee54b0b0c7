// Nothing on the render thread allocates once a VST host card is set up:
// rack blocks through an instrument plug-in and an effect plug-in, notes
// queued for the plug-ins (the MIDI road is real-time too), and the reset
// a CPU overload gives. This program replaces the global allocation
// functions (dsp/tests/base_alloccount) and counts the calls the rendering
// thread makes while it renders.
#include <gtest/gtest.h>

#include "dsp/tests/base_alloccount.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>

#include "rack/tests/vst_testsupport.h"

namespace racktest {
namespace {

long RenderThreadAllocations(const std::function<void()>& Work) {
  return static_cast<long>(DSPTestAllocationsOf(Work, "allocation on the render thread:\n"));
}

class VstRenderAllocations : public VstRackTest {};

TEST_F(VstRenderAllocations, BlocksNotesAndResetsAllocateNothing) {
  const std::string Synth = Install(VORNA_TEST_VST_SYNTH, "Synth.so");
  const std::string Effect = Install(VORNA_TEST_VST_EFFECT, "Effect.so");
  TVstProbe SynthProbe(Synth), EffectProbe(Effect);
  TSynth& Rack = *fRack;
  const Integer M = Rack.MasterCard()->FCardID;
  ASSERT_TRUE(Rack.AddCard(Synth, 0, 0, 2, false));
  ASSERT_TRUE(Rack.AddCard(Effect, 0, 0, 3, false));
  ASSERT_TRUE(Rack.AddCard("KQREVERB1LIB.DLL", 0, 0, 4, false));
  Rack.Connect(4, 0, 3, 0);
  Rack.Connect(3, 0, M, 0);
  Rack.Connect(2, 0, M, 0);
  TToneCell* Instrument = CardOf(Rack.FindSlotByID(2)->Card);
  std::vector<Single> Buf(88);
  auto Render = [&](int N) {
    for (int i = 0; i < N; ++i) {
      TSoundEngineAudioBlock R{Buf.data(), 88, 88 * 4, nullptr, 0};
      Rack.RenderBuffer(R);
    }
  };
  Render(5);
  Single Peak = 0;
  const long Count = RenderThreadAllocations([&] {
    for (int Bar = 0; Bar < 200; ++Bar) {
      {
        TAppLockGuard G;
        // More notes than one block's worth of event blocks, so that the
        // plug-in layer reuses its event storage.
        for (int n = 0; n < 12; ++n)
          Instrument->HandleEvent(MakeNoteEvent(kCardEventNoteOn, static_cast<SmallInt>(48 + n), 100, 1));
      }
      Render(3);
      for (Single V : Buf) Peak = std::max(Peak, std::fabs(V));
      {
        TAppLockGuard G;
        for (int n = 0; n < 12; ++n)
          Instrument->HandleEvent(MakeNoteEvent(kCardEventNoteOff, static_cast<SmallInt>(48 + n), 0, 1));
      }
      Render(2);
      if (Bar % 50 == 49) Rack.ResetAllCards();
    }
  });
  EXPECT_EQ(Count, 0);
  // The plug-ins did play: notes arrived and the effect passed its input.
  EXPECT_GT(Peak, 0.0f);
  EXPECT_GE(SynthProbe.Midi().size(), 2400u);
  EXPECT_GT(EffectProbe.ProcessCalls(), 1000);
}

}  // namespace
}  // namespace racktest

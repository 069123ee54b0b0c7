// Cost of instrument voices rendered by a card: one-oscillator synthesizer
// voices (oscillator, tune, amplitude envelope, shaper, filter, one LFO)
// per voice-sample, and the cost of a note-on and note-off pair.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "rack/channelsums.h"
#include "rack/voices/synthbase.h"

namespace {

class TBenchSynthCard : public TTonecellSynth {
 public:
  // The polyphony is applied before the loop because the loop sets up only the voices already in
  // FVoices; one added later would keep its default sound.
  explicit TBenchSynthCard(Integer Voices) {
    SetSampleRate(44100, 1);
    SetupParameters();
    ApplyAllParameters(false);
    SetPolyphony(Voices);
    ApplyPolyphony();
    for (TDSPXVoice* X : FVoices) {
      auto* V = static_cast<TDSPSynthVoice1*>(X);
      V->SetOscillatorWave(1, 0);  // saw
      V->SetFilterKind(1, 20);     // low pass biquad
      V->FFilter1L.Filter()->SetCutoff(3000);
      V->FFilter1L.Filter()->SetResonance(0.4f);
      V->SetShaperKind(1, 1);
      V->FEnv1.SetAttack(5);
      V->FEnv1.SetDecay(200);
      V->FEnv1.SetSustain(0.6f);
      V->FEnv1.SetRelease(300);
    }
  }

  // The casts in the constructor and in RenderBlock are unchecked and rely on this type.
  TDSPXVoice* CreateVoice(Integer) override { return new TDSPSynthVoice1; }

  void RenderBlock() override {
    std::vector<Single>& B = FOutputs[0].OutputSum->FBlock;
    std::fill(B.begin(), B.end(), 0.0f);
    for (TDSPXVoice* X : FVoices) {
      auto* V = static_cast<TDSPSynthVoice1*>(X);
      if (V->FState == kVoiceIdle) continue;
      ++V->FAge;
      V->FollowAge();
      V->FCurrentPitch = static_cast<Single>(V->FNote);
      // The LFO runs through its whole block first and only its last output reaches the tune, so
      // pitch is fixed within a card block. With FNote 60 and an output of 0.5, the tune gets
      // 60.05.
      for (Integer t = 0; t < V->FLfo1.FBlockSize; ++t) V->FLfo1.Process();
      V->FTune1.FIn = V->FCurrentPitch + 0.1f * V->FLfo1.FOut;
      V->FTune1.Process();
      V->FOsc1.SetPitch(V->FTune1.FOut);
      for (Integer i = 0; i < FBlockSize; ++i) {
        V->FOsc1.Process();
        V->FEnv1.Process();
        // The envelope scales the signal ahead of the shaper, so the level going into the shaper
        // follows the note's loudness.
        V->FShaperL.FIn = V->FOsc1.FOut * V->FEnv1.FOut;
        V->FShaperL.Process();
        V->FFilter1L.FIn = V->FShaperL.FOut;
        V->FFilter1L.Process();
        // The buffer is interleaved stereo and voices add up unscaled: frame 3 of every voice
        // lands in B[6] and B[7].
        B[2 * i] += V->FFilter1L.FOut;
        B[2 * i + 1] += V->FFilter1L.FOut;
      }
      // Tested once per block, so an ended voice is skipped from the next block on.
      if (V->SoundEnded()) V->FState = kVoiceIdle;
    }
    DetectSignal(B.data());
  }
};

void BM_VoicesRender(benchmark::State& State) {
  const Integer Voices = static_cast<Integer>(State.range(0));
  TBenchSynthCard Card(Voices);
  // No note-off follows, so the notes stay held while timed; 32 voices take the distinct notes 40
  // to 71.
  for (Integer n = 0; n < Voices; ++n)
    Card.HandleEvent(MakeNoteEvent(kCardEventNoteOn, static_cast<SmallInt>(40 + n), 100, 1));
  for (auto _ : State) {
    benchmark::DoNotOptimize(Card.ProcessBlock());
    benchmark::ClobberMemory();
  }
  // Items are voice-samples.
  State.SetItemsProcessed(State.iterations() * Voices * Card.FBlockSize);
}
BENCHMARK(BM_VoicesRender)->Arg(1)->Arg(8)->Arg(32);

// No block is rendered between the events, so the time is that of event handling alone. The notes
// cycle from 30 to 89.
void BM_VoicesNoteOnOff(benchmark::State& State) {
  TBenchSynthCard Card(32);
  Integer Note = 0;
  for (auto _ : State) {
    Card.HandleEvent(MakeNoteEvent(kCardEventNoteOn, static_cast<SmallInt>(30 + Note), 100, 1));
    Card.HandleEvent(MakeNoteEvent(kCardEventNoteOff, static_cast<SmallInt>(30 + Note), 0, 1));
    Note = (Note + 1) % 60;
  }
}
BENCHMARK(BM_VoicesNoteOnOff);

}  // namespace

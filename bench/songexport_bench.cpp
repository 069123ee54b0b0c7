// Offline export speed: a 16-track song (8 synth tracks, 8 Sampler1 tracks)
// rendered through the rack into a 16-bit WAV file, reported as seconds of
// audio per second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "instruments/sampler1/instrsamplercard1.h"
#include "rack/channelsums.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"
#include "rack/voices/synthbase.h"
#include "sampler/model/sampler.h"
#include "sequencer/export/audioexport.h"
#include "sequencer/song/sequencer.h"

namespace {

// The constructor sizes and tunes the voices once, and RenderBlock then mixes the sounding ones
// into output 0 for every block of the export.
class TExportBenchSynth : public TTonecellSynth {
 public:
  TExportBenchSynth() {
    FKind = kCardKindInstrument;
    SetSampleRate(44100, 1);
    SetupParameters();
    ApplyAllParameters(false);
    SetPolyphony(8);
    // The voices have to exist before the loop below tunes them, since the loop walks FVoices and
    // an empty list would leave the patch unset.
    ApplyPolyphony();
    for (TDSPXVoice* X : FVoices) {
      auto* V = static_cast<TDSPSynthVoice1*>(X);
      V->SetOscillatorWave(1, 0);
      V->SetFilterKind(1, 20);
      V->FFilter1L.Filter()->SetCutoff(3000);
      V->FEnv1.SetAttack(5);
      V->FEnv1.SetDecay(200);
      V->FEnv1.SetSustain(0.6f);
      V->FEnv1.SetRelease(100);
    }
  }
  // Every voice made here is a TDSPSynthVoice1, which is what makes the static_casts in the
  // constructor and RenderBlock valid.
  TDSPXVoice* CreateVoice(Integer) override { return new TDSPSynthVoice1; }
  void RenderBlock() override {
    std::vector<Single>& B = FOutputs[0].OutputSum->FBlock;
    // Voices add to the block, so it has to start silent or the previous block's sound would pile
    // up.
    std::fill(B.begin(), B.end(), 0.0f);
    for (TDSPXVoice* X : FVoices) {
      auto* V = static_cast<TDSPSynthVoice1*>(X);
      if (V->FState == kVoiceIdle) continue;
      ++V->FAge;
      V->FollowAge();
      V->FOsc1.SetPitch(static_cast<Single>(V->FNote));
      for (Integer i = 0; i < FBlockSize; ++i) {
        V->FOsc1.Process();
        V->FEnv1.Process();
        // The envelope is applied before the filter, so the filter keeps its own state through the
        // level changes.
        V->FFilter1L.FIn = V->FOsc1.FOut * V->FEnv1.FOut;
        V->FFilter1L.Process();
        // The block is interleaved stereo: frame 3 lands in B[6] and B[7], with the same mono
        // value in both.
        B[2 * i] += V->FFilter1L.FOut;
        B[2 * i + 1] += V->FFilter1L.FOut;
      }
      // An ended voice goes idle only after its whole block is mixed; the next block then skips
      // it.
      if (V->SoundEnded()) V->FState = kVoiceIdle;
    }
    DetectSignal(B.data());
  }
};

TToneCellHandle NewExportBenchSynth() { return (new TExportBenchSynth())->GetHandle(); }

constexpr Integer kSongSeconds = 20;

struct TExportBenchSong {
  TSampler Sampler;
  std::unique_ptr<TSynth> Rack;
  TSequencer Song;
  std::string File;

  TExportBenchSong() {
    // Both card factories must be registered before AddCard runs below; the synth is made through
    // the reverb card's factory name.
    RegisterToneCellFactory("NewCardForReverb", &NewExportBenchSynth);
    RegisterSampler1Card();
    Sampler.NewBank(0);
    auto S = std::make_unique<TSamplerSample>();
    S->Count = 44100;
    S->Data.assign(static_cast<size_t>(S->Count) + kSampleDataPadValues, 0);
    // About 440 Hz at 44100 values a second (44100 * 0.0627 / 2pi). The values past Count stay
    // zero as padding.
    for (Integer K = 0; K < S->Count; ++K) S->Data[K] = static_cast<SmallInt>(std::lround(20000.0 * std::sin(K * 0.0627)));
    S->LoopMode = kLoopForward;
    S->LoopStart = 1000;
    S->LoopEnd = 44000;
    // The sample is moved into the bank, so its id is read from the returned object; S is null
    // afterwards.
    const Word Id = Sampler.AddSample(0, std::move(S))->Id;
    Sampler.AddInstrument(0, 0);
    TSamplerZone Z = MakeDefaultZone();
    Z.SampleId = Id;
    Sampler.AddZone(0, 0, Z);
    Rack = std::make_unique<TSynth>(nullptr, &Song, &Sampler);
    Rack->Initialize();
    Song.SetSynthMaster(Rack.get());
    Song.TempoList()->Event(0)->Data1 = 12000;
    // The tempo event was edited in place, so the map is recalculated before the song is used.
    Song.RecalcTempoMap();
    Song.SetSampler(&Sampler);
    const Integer master = Rack->MasterCard()->FCardID;
    for (Integer n = 0; n < 16; ++n) {
      const Integer id = 100 + n;
      Rack->AddCard(n < 8 ? "KQREVERB1LIB.DLL" : kSampler1LibraryName, 0, 0, id, false);
      Rack->Connect(id, 0, master, 0);
      TSequencerTrack* t = Song.Tracks()->AddTrack(n + 1);
      // The port carries the card's id, 100 to 115, which ties track n to the card just added.
      t->SetPort(SmallInt(id));
      t->SetTrackType(ttSynth);
      // Eighth notes, four voices sounding at a time on each track.
      for (Integer tick = 0; tick < kSongSeconds * 2 * 120; tick += 60) {
        TEventRecord* e = NewEventRecord();
        // Keys stay within 36 to 83. On track n = 1 the first note is 36 + 5 = 41.
        e->Kind = ekNoteOn, e->Time = tick, e->Data1 = 36 + (tick / 60 + n * 5) % 48, e->Data2 = 100;
        // A note from tick 0 lasts to tick 200, past the starts at 60, 120 and 180, hence the
        // overlap.
        e->Duration = 200, e->Channel = 1;
        t->Events()->Add(e);
      }
      t->NoteOffsStale = 1;
    }
    File = (std::filesystem::temp_directory_path() / ("vorna-export-bench-" + std::to_string(::getpid()) + ".wav")).string();
  }
  ~TExportBenchSong() {
    // The error_code form keeps a missing file from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove(File, ec);
    Rack->RemoveAllCards();
    RegisterToneCellFactory("NewCardForReverb", nullptr);
  }
};

void BM_ExportSong16Tracks(benchmark::State& State) {
  TExportBenchSong B;
  TExportRequest R;
  R.FileName = B.File;
  R.Format = MakePCMExportFormat(2, 44100, 16);
  R.FirstTick = 0;
  // 20 s * 2 beats * 120 ticks is 4800 ticks, counted from 0, so the last is 4799.
  R.LastTick = kSongSeconds * 2 * 120 - 1;  // 120 BPM
  for (auto _ : State) {
    std::string Error;
    if (!B.Song.ExportToAudio(R, nullptr, &Error)) State.SkipWithError(Error.c_str());
  }
  // Seconds of audio rendered per second of wall time.
  State.counters["audio_s_per_s"] =
      benchmark::Counter(double(kSongSeconds), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ExportSong16Tracks)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

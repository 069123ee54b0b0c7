// A modular design of 50 modules: the time a compile takes and the render
// cost per voice-sample. Ten feedback loops (adder, gain, one-sample delay
// and the gain's constant) run sample by sample; nine adders mix them into
// the output channel.
#include <benchmark/benchmark.h>

#include <mutex>

#include "dsp/voicelist/kqvoices.h"
#include "modular/kqdesignfile.h"
#include "modular/kqfactory.h"
#include "modular/kqhost.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"
#include "rack/channelsums.h"

namespace {

// Builds designs through the master, compiles them once in the fixture's constructor, then times
// recompiling, rendering or reading from a stream. The host answers the master's questions with
// fixed values and ignores messages and events, so no audio device or rack takes part. A design is
// wired first, given its voice count next and recompiled last; the render benchmarks then call
// RenderBlock on that compiled result.
class TBenchHost : public TKQHostCard {
 public:
  // Recursive, so a thread already holding the lock can take it again without deadlocking.
  std::recursive_mutex AppLock;
  std::vector<TKQBAse*> Outputs;
  void Lock() override { AppLock.lock(); }
  void Unlock() override { AppLock.unlock(); }
  Integer HostSampleRate() override { return 44100; }
  Byte HostBlockMs() override { return 1; }
  void HandleMessage(Integer) override {}
  bool HasOutputChannel() override { return !Outputs.empty(); }
  void AddOutputChannel(TKQBAse* M) override { Outputs.push_back(M); }
  void AddInputChannel(TKQBAse*) override {}
  void RemoveChannel(TKQBAse*) override {}
  void ClearChannels() override { Outputs.clear(); }
  void PostEvent(Word, Word, Integer) override {}
};

struct TBenchDesign {
  TBenchHost Host;
  // Declared after Host because it takes its address: Host is constructed first and destroyed
  // last.
  TKQMaster Master{&Host};
  Integer Modules = 0;

  // The new module comes back through Info.Module, so Info must be passed to CreateProcessor
  // before that field is read. Modules only counts up.
  TKQBAse* New(Integer TypeId) {
    TProcessorInfo Info;
    Info.TypeId = TypeId;
    Info.IsNew = 1;
    Master.Design->CreateProcessor(Info);
    ++Modules;
    return Info.Module;
  }

  explicit TBenchDesign(Integer Voices) {
    // Must precede the first New of this type, which relies on the registered creator.
    RegisterModuleCreator(kTypeOutputChannelSum,
                          [] { return static_cast<TKQBAse*>(new TOutPutChannelSum()); });
    Master.BeginLoad();
    TKQBAse* Out = New(kTypeOutputChannelSum);
    std::vector<TKQBAse*> Loops;
    for (Integer k = 0; k < 10; ++k) {
      TKQBAse* Adder = New(127);
      TKQBAse* Gain = New(27);
      TKQBAse* Delay = New(170);
      TKQBAse* Constant = New(28);
      // The gains run from 0.25 (k = 0) to 0.70 (k = 9), all below one, so a loop's signal decays
      // instead of growing.
      Constant->Properties[0].FloatValue = 0.25 + 0.05 * k;
      // Closes the loop: adder to delay to gain and back to the adder's input 1. Input 0 stays
      // unconnected.
      Adder->ConnectInput(1, 0, Gain);
      Delay->ConnectInput(0, 0, Adder);
      Gain->ConnectInput(0, 0, Delay);
      Gain->ConnectInput(1, 0, Constant);
      Loops.push_back(Adder);
    }
    // The mix is a serial chain: the first sum takes loops 0 and 1, and each later one adds a loop
    // to the sum before it. With the output and ten loops of four, that makes 1 + 40 + 9 = 50
    // modules.
    TKQBAse* Mix = Loops[0];
    for (Integer k = 1; k < 10; ++k) {
      TKQBAse* Sum = New(127);
      Sum->ConnectInput(0, 0, Mix);
      Sum->ConnectInput(1, 0, Loops[k]);
      Mix = Sum;
    }
    Out->ConnectInput(0, 0, Mix);
    Out->ConnectInput(1, 0, Mix);
    Master.Design->SetVoices(Voices);
    Master.EndLoad();
    Master.Recompile();
  }
};

// The constructor has already compiled the design, so the loop times repeated compiles of an
// unchanged one.
void BM_ModularCompile50(benchmark::State& State) {
  TBenchDesign D(1);
  for (auto _ : State) D.Master.Recompile();
  State.counters["modules"] = D.Modules;
}
BENCHMARK(BM_ModularCompile50)->Unit(benchmark::kMicrosecond);

void BM_ModularRender50(benchmark::State& State) {
  TBenchDesign D(1);
  const Integer Block = D.Master.FBlockSize;
  for (auto _ : State) benchmark::DoNotOptimize(D.Master.RenderBlock());
  State.counters["modules"] = D.Modules;
  // One voice: seconds per voice-sample, shown with its SI prefix (n = ns).
  State.counters["s_per_voice_sample"] = benchmark::Counter(
      static_cast<double>(Block), benchmark::Counter::kIsIterationInvariantRate |
                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_ModularRender50);

// A playable synth: note gate into an ADSR into a sine's amplitude, the note
// pitch into its pitch, eight voices held into a voice combiner.
struct TSynthDesign : TBenchDesign {
  // The base constructor builds the fifty-module design first, so it is cleared before the synth
  // is wired.
  TSynthDesign() : TBenchDesign(1) {
    Master.ClearDesign();
    TKQBAse* Out = New(kTypeOutputChannelSum);
    TKQBAse* Gate = New(54);
    TKQBAse* Pitch = New(58);
    TKQBAse* Env = New(65);
    TKQBAse* Sine = New(92);
    TKQBAse* VC = New(61);
    Env->ConnectInput(0, 0, Gate);
    Sine->ConnectInput(0, 0, Pitch);
    Sine->ConnectInput(1, 0, Env);
    VC->ConnectInput(0, 0, Sine);
    Out->ConnectInput(0, 0, VC);
    Out->ConnectInput(1, 0, VC);
    Master.Design->SetVoices(8);
    Master.Recompile();
    // Notes 48, 51 and so on up to 69 start one block apart. No note-off follows, so the gates are
    // still held when timing begins.
    for (Integer v = 0; v < 8; ++v) {
      Master.NoteOn(TKQNoteEvent::Make(static_cast<Word>(48 + 3 * v), 100, 0));
      Master.RenderBlock();
    }
  }
};

void BM_ModularSynthRender8Voices(benchmark::State& State) {
  TSynthDesign D;
  const Integer Block = D.Master.FBlockSize;
  for (auto _ : State) benchmark::DoNotOptimize(D.Master.RenderBlock());
  // Each block counts as Block times 8 voice-samples, which keeps the figure comparable with the
  // one-voice benchmark.
  State.counters["s_per_voice_sample"] = benchmark::Counter(
      static_cast<double>(Block) * 8, benchmark::Counter::kIsIterationInvariantRate |
                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_ModularSynthRender8Voices);

void BM_ModularDesignFileRead(benchmark::State& State) {
  TSynthDesign D;
  TMemoryStream S;
  WriteDesignFileHeader(S);
  WriteDesign(S, *D.Master.Design);
  // Into is kept across iterations, so the first read meets the fifty-module design and later
  // reads meet what the previous one left.
  TBenchDesign Into(1);
  for (auto _ : State)
    benchmark::DoNotOptimize(LoadDesignBytes(Into.Master, nullptr, S.Data(), kDesignFile));
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) *
                          static_cast<int64_t>(S.Data().size()));
}
BENCHMARK(BM_ModularDesignFileRead)->Unit(benchmark::kMicrosecond);

}  // namespace

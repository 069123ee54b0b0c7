// Render soak: 64 Sampler1 voices (eight cards of eight voices, each note a
// looped instrument) play through a JACK server on its dummy backend for a
// minute, while another thread edits the sampler and the rack every 50 ms
// as a user would, saving the project with its banks once a round. It
// reports how long the rack's render passes took against the block they
// stand for, how many were late (longer than their block), and the
// server's overruns; and for each edit of the round the late passes begun
// while it ran and how long it held the application lock (in the sampler's
// own operations, while the cards were told, and in its longest hold of all:
// wall time beside processor time, since a hold that lost its processor is
// the machine's and one that computed is the edit's). Each late pass is put in
// one of three heaps: late computing (its processor time alone is over the
// block: the render's own work, or on a virtual machine a processor the
// host held), late waiting on the lock (the rack timed its wait for the
// lock, and that wait is most of the time the pass was off the processor),
// and late waiting on the machine (off the processor, but not for the
// lock: another thread or process had it). For each pass worth a look
// (late, over the block on the processor, or taking page faults) it keeps
// the thread's run time, its wait in the run queue, its context switches
// and page faults, and from /proc/stat the steal and interrupt time of the
// processor it ran on. After each pass it times a fixed probe, and beside
// the render, on its processor, a control thread does fixed work once a
// millisecond (see machineevidence.h). A pass over the block on the
// processor is the machine's when the host, interrupts or another thread
// account for the excess, or when the probe or the control ran many times
// slower then; the render's own otherwise (and always when it took page
// faults: memory the render touched for the first time). The report
// prints that evidence for each such pass, and the shares of passes and
// of control chunks many times their medians side by side. Run it by hand:
//
//   vorna_soak [seconds] [--no-edits]
//
// (--no-edits plays without the editing thread, for a baseline of the
// machine.)
// It uses the server named by VORNA_JACK_SERVER, or starts a dummy server
// of its own (jackd from the jackd2 package) and stops it by its process id.
// The exit code is 1 when a pass was over the block on the processor by the
// render's own doing, or late waiting on the lock.
#include <jack/jack.h>
#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/soak/machineevidence.h"
#include "engine/devices/mmaudio.h"
#include "engine/devices/systemdrivers.h"
#include "engine/engineclient.h"
#include "engine/soundengine.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "instruments/tests/steady/soakrack.h"
#include "rack/rack/synth.h"
#include "sampler/model/sampler.h"
#include "sequencer/song/sequencer.h"
#include "sampler/tests/samplertestutil.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using soakrack::kCards;
using soakrack::kVoicesPerCard;
using soakrack::ThreadCounts;
using soakrack::ThreadCpuNs;
using soakrack::TThreadCounts;

// ---- The JACK side: a capturing client the engine plays into ---------------

struct TCapture {
  jack_client_t* Client = nullptr;
  jack_port_t* Ports[2] = {nullptr, nullptr};
  std::atomic<long> Periods{0}, SilentPeriods{0}, XRuns{0};
  std::atomic<bool> Heard{false};

  static int Process(jack_nframes_t N, void* Arg) {
    auto* C = static_cast<TCapture*>(Arg);
    auto* L = static_cast<const float*>(jack_port_get_buffer(C->Ports[0], N));
    bool Silent = true;
    for (jack_nframes_t I = 0; I < N && Silent; ++I) Silent = L[I] == 0.0f;
    ++C->Periods;
    if (!Silent) C->Heard = true;
    // Once sound has arrived, a silent period is a gap in the stream.
    if (Silent && C->Heard) ++C->SilentPeriods;
    return 0;
  }
  static int XRun(void* Arg) {
    ++static_cast<TCapture*>(Arg)->XRuns;
    return 0;
  }
  bool Open(const std::string& Name) {
    jack_status_t Status;
    Client = jack_client_open(Name.c_str(), jack_options_t(JackNoStartServer | JackUseExactName),
                              &Status);
    if (Client == nullptr) return false;
    Ports[0] = jack_port_register(Client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    Ports[1] = jack_port_register(Client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(Client, &Process, this);
    jack_set_xrun_callback(Client, &XRun, this);
    return jack_activate(Client) == 0;
  }
  ~TCapture() {
    if (Client == nullptr) return;
    jack_deactivate(Client);
    jack_client_close(Client);
  }
};

void Quiet(const char*) {}

bool ServerAnswers() {
  jack_status_t Status;
  jack_client_t* C = jack_client_open("vorna-soak-probe", JackNoStartServer, &Status);
  if (C == nullptr) return false;
  jack_client_close(C);
  return true;
}

pid_t StartServer(const std::string& Name) {
  std::vector<std::string> Args = {"jackd", "-n", Name, "--no-realtime", "-d", "dummy",
                                   "-r",    "44100", "-p", "256"};
  std::vector<char*> Argv;
  for (auto& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Files;
  posix_spawn_file_actions_init(&Files);
  posix_spawn_file_actions_addopen(&Files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&Files, 2, "/dev/null", O_WRONLY, 0);
  pid_t Pid = 0;
  const int R = posix_spawnp(&Pid, "jackd", &Files, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Files);
  return R == 0 ? Pid : 0;
}

// ---- The render, timed ------------------------------------------------------

// Wall time of each pass (what the device waits for) and the pump thread's
// own processor time in it: a late pass with little processor time waited,
// for the lock or for the machine.
struct TRenderStats {
  TSynth* Rack = nullptr;
  std::atomic<long> Passes{0}, Late{0}, LateOnCpu{0}, LateComputing{0}, LateOnLock{0}, LateOnMachine{0};
  std::atomic<int64_t> LongestLockWaitNs{0};
  // The pump thread's scheduling policy, as the first pass finds it: a
  // render thread without real-time priority waits on any busy machine.
  std::atomic<int> Policy{-1};
  std::atomic<long> Tid{0};  // its thread id, to find it in a trace
  std::atomic<int64_t> LongestNs{0}, LongestCpuNs{0}, CpuOfLongestNs{0}, TotalNs{0};
  int64_t BlockNs = 1000000;
  // The edit made last before each pass, and the one before the heaviest.
  std::atomic<int> LastEdit{-1}, EditOfHeaviest{-1};
  // The edit under way when a pass began (-1: none), and per edit the late
  // passes and the longest that began while it ran (slot 0: no edit): a
  // pass that waits for the lock shows which edit held it.
  std::atomic<int> CurrentEdit{-1};
  static constexpr int kEdits = soakrack::kEdits + 1;  // and a save
  static constexpr int kSlots = kEdits + 1;
  std::atomic<long> LateDuring[kSlots] = {};
  std::atomic<int64_t> LongestDuring[kSlots] = {};
  std::atomic<int64_t> LongestWaitDuring[kSlots] = {};  // the rack's wait for the lock
  // Per edit (editing thread only): the longest the edit took, the longest
  // the sampler held the lock in it, and the longest the broadcast to the
  // cards held it.
  int64_t EditNs[kSlots] = {}, HoldNs[kSlots] = {}, BroadcastNs[kSlots] = {};
  // The processor time of the longest broadcast: far below its wall time,
  // the editing thread lost its processor while it held the lock (the
  // render, waiting, cannot lend it its priority).
  int64_t BroadcastCpuNs[kSlots] = {};
  int64_t EditCpuNs[kSlots] = {};  // and of the longest edit
  // Every hold of the application lock by the editing thread, from its
  // first lock to its last unlock (TEditHolds): the longest's wall time and
  // its processor time, and the most processor time of one hold. A hold
  // whose wall time is far above its processor time lost its processor
  // while the lock was held.
  int64_t HoldWallNs[kSlots] = {}, HoldWallCpuNs[kSlots] = {}, HoldCpuNs[kSlots] = {};
  // The late passes begun during each edit that waited on the lock.
  std::atomic<long> LateOnLockDuring[kSlots] = {};

  // The evidence of each pass worth a look (late, over the block on the
  // processor, or taking page faults), kept once counting has begun, in
  // room made before the render starts.
  struct TPass {
    int64_t Start = 0, Wall = 0, Cpu = 0, Delay = 0, Wait = 0;  // ns; Start on the steady clock
    int64_t Probe = 0;  // the fixed probe's processor time right after the pass
    int Cpu0 = -1, Cpu1 = -1, Edit = -1;
    TThreadCounts Counts;
  };
  static constexpr size_t kMaxPasses = 8192;
  std::vector<TPass> Kept = std::vector<TPass>(kMaxPasses);
  std::atomic<size_t> KeptCount{0};
  std::atomic<long> Unkept{0};
  std::atomic<bool> Counting{false};
  // The probe's cost of every counted pass, in 100 ns steps: its median is
  // the processor's usual speed.
  static constexpr int kProbeSteps = 2000;
  std::atomic<long> ProbeCosts[kProbeSteps] = {};
  // The processor time of every counted pass, in 1 us steps: how often a
  // pass costs many times its median, beside how often the control's
  // fixed work does.
  static constexpr int kCpuSteps = 20000;
  std::vector<std::atomic<long>> PassCosts = std::vector<std::atomic<long>>(size_t(kCpuSteps));
  // Per 10 ms of the run, the wall time the host held the render thread
  // (neither run nor queued nor on the lock): whether the host was busy
  // round a pass.
  static constexpr int64_t kBucketNs = 10000000;
  static constexpr int kMaxBuckets = 100000;
  std::vector<std::atomic<int64_t>> HostHeld = std::vector<std::atomic<int64_t>>(size_t(kMaxBuckets));
  int64_t CountFromNs = 0;
  std::atomic<int> RenderCpu{-1};  // where the last pass ended, for the control to follow
  std::atomic<long> Moves{0};      // counted passes begun or ended on another processor
  // Every counted pass's faults and involuntary switches.
  std::atomic<long> Faults{0}, MajorFaults{0}, FaultingPasses{0}, Switched{0};
  std::atomic<int64_t> LongestDelayNs{0};
  soakmachine::TSchedStat Sched;  // the render thread's own
};

// Times the editing thread's holds of the application lock; other threads
// (the render) pass through at the cost of a thread-local test.
struct TEditHolds final : TLockHoldObserver {
  static inline thread_local bool Editing = false;
  TRenderStats* Stats = nullptr;
  int64_t T0 = 0, C0 = 0;
  static int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  }
  void Taken() noexcept override {
    if (!Editing) return;
    T0 = Now();
    C0 = ThreadCpuNs();
  }
  void Released() noexcept override {
    if (!Editing) return;
    const int64_t Cpu = ThreadCpuNs() - C0, Wall = Now() - T0;
    const int K = Stats->CurrentEdit.load() + 1;
    if (Wall > Stats->HoldWallNs[K]) Stats->HoldWallNs[K] = Wall, Stats->HoldWallCpuNs[K] = Cpu;
    Stats->HoldCpuNs[K] = std::max(Stats->HoldCpuNs[K], Cpu);
  }
};

void TimedRender(TSoundEngineCallbackArg* Arg) {
  auto* S = static_cast<TRenderStats*>(Arg->UserData);
  auto* Request = static_cast<TSoundEngineAudioBlock*>(Arg->Payload);
  const int Cur = S->CurrentEdit.load();
  // The thread's counters round the timed span, so that their own cost is
  // not the pass's.
  const int Cpu0 = sched_getcpu();
  const TThreadCounts K0 = ThreadCounts();
  int64_t Run0 = 0, Delay0 = 0, Run1 = 0, Delay1 = 0;
  const bool Sched = S->Sched.Read(Run0, Delay0);
  const auto T0 = Clock::now();
  const int64_t C0 = ThreadCpuNs();
  S->Rack->RenderBuffer(*Request);
  const int64_t Cpu = ThreadCpuNs() - C0;
  const auto T1 = Clock::now();
  const bool Sched1 = Sched && S->Sched.Read(Run1, Delay1);
  const TThreadCounts Counts = ThreadCounts() - K0;
  const int Cpu1 = sched_getcpu();
  const int CpuBefore = S->RenderCpu.exchange(Cpu1, std::memory_order_relaxed);
  const int64_t Ns = std::chrono::duration_cast<std::chrono::nanoseconds>(T1 - T0).count();
  const int64_t Delay = Sched1 ? Delay1 - Delay0 : 0;
  const int64_t P0 = ThreadCpuNs();
  soakmachine::Probe();
  const int64_t ProbeCpu = ThreadCpuNs() - P0;
  ++S->Passes;
  S->TotalNs += Ns;
  if (S->Policy.load() < 0) S->Policy = sched_getscheduler(0), S->Tid = gettid();
  const int64_t Wait = S->Rack->RenderLockWaits().LastNs;
  if (Wait > S->LongestLockWaitNs.load()) S->LongestLockWaitNs = Wait;
  if (Wait > S->LongestWaitDuring[Cur + 1].load()) S->LongestWaitDuring[Cur + 1] = Wait;
  if (Ns > S->BlockNs) {
    ++S->Late;
    ++S->LateDuring[Cur + 1];
    if (Cpu > S->BlockNs)
      ++S->LateComputing;
    else if (2 * Wait >= Ns - Cpu)
      ++S->LateOnLock, ++S->LateOnLockDuring[Cur + 1];
    else
      ++S->LateOnMachine;
  }
  if (Ns > S->LongestDuring[Cur + 1].load()) S->LongestDuring[Cur + 1] = Ns;
  if (Cpu > S->BlockNs) ++S->LateOnCpu;
  if (Ns > S->LongestNs.load()) {
    S->LongestNs = Ns;
    S->CpuOfLongestNs = Cpu;
  }
  if (Cpu > S->LongestCpuNs.load()) {
    S->LongestCpuNs = Cpu;
    S->EditOfHeaviest = S->LastEdit.load();
  }
  if (!S->Counting.load()) return;
  const int64_t StartNs = std::chrono::duration_cast<std::chrono::nanoseconds>(T0.time_since_epoch()).count();
  ++S->ProbeCosts[std::min<int64_t>(TRenderStats::kProbeSteps - 1, ProbeCpu / 100)];
  ++S->PassCosts[size_t(std::min<int64_t>(TRenderStats::kCpuSteps - 1, Cpu / 1000))];
  const int64_t Bucket = (StartNs - S->CountFromNs) / TRenderStats::kBucketNs;
  if (Bucket >= 0 && Bucket < TRenderStats::kMaxBuckets)
    S->HostHeld[size_t(Bucket)] += std::max<int64_t>(0, Ns - Cpu - Delay - Wait);
  if (Counts.Faults() > 0) {
    S->Faults += Counts.Faults();
    S->MajorFaults += Counts.MajorFaults;
    ++S->FaultingPasses;
  }
  if (Counts.Involuntary > 0) ++S->Switched;
  if (Cpu0 != Cpu1 || (CpuBefore >= 0 && CpuBefore != Cpu0)) ++S->Moves;
  if (Delay > S->LongestDelayNs.load()) S->LongestDelayNs = Delay;
  if (Ns > S->BlockNs || Cpu > S->BlockNs || Counts.Faults() > 0) {
    const size_t K = S->KeptCount.load();
    if (K == TRenderStats::kMaxPasses) {
      ++S->Unkept;
      return;
    }
    S->Kept[K] = {StartNs, Ns, Cpu, Delay, Wait, ProbeCpu, Cpu0, Cpu1, Cur, Counts};
    S->KeptCount.store(K + 1);
  }
}

// ---- The evidence of the passes worth a look --------------------------------

const char* kCauseNames[] = {"late computing, the render's own (page faults)",
                             "late computing, the render's own",
                             "late computing, the machine's (switched out)",
                             "late computing, the machine's (steal)",
                             "late computing, the machine's (interrupts)",
                             "late computing, the machine's (the processor ran slow)",
                             "late computing, the machine's (the control thread slowed with it)",
                             "late waiting on the lock",
                             "late waiting on the machine",
                             "in time"};
enum TCause { kOwnFaults, kOwn, kSwitched, kSteal, kInterrupts, kSlow, kControl, kLock, kMachine, kInTime, kCauses };

// A probe this many times its median cost ran on a slowed processor.
constexpr double kSlowProbe = 3.0;
// The span round a pass in which the host's doings are looked at.
constexpr int64_t kRoundNs = 50000000;

struct TEvidence {
  int64_t Steal = 0, Interrupts = 0, Unaccounted = 0;
  int64_t HostRound = 0, MachineStealRound = 0;  // in the 50 ms either side
  double ProbeTimes = 0;                          // the probe's cost over its median
  soakmachine::TControlThread::TChunk ControlRound;  // the control's longest kept chunk round it
  bool Sampled = false;
  TCause Cause = kInTime;
};

int64_t MedianProbeNs(const TRenderStats& S) {
  long Total = 0;
  for (const auto& C : S.ProbeCosts) Total += C.load();
  long Seen = 0;
  for (int I = 0; I < TRenderStats::kProbeSteps; ++I)
    if ((Seen += S.ProbeCosts[I].load()) * 2 >= Total) return int64_t(I) * 100 + 50;
  return 0;
}

// A pass over the block on the processor is the machine's when the host
// took the processor for at least the excess (the steal column, to its
// 10 ms step), when interrupts served on it could have (charged to the
// thread's run time), when another thread took it from the render, or
// when the fixed probe right after it ran many times slower than usual, or
// when the control thread's fixed work on its processor ran many times
// slower round it; the render's own otherwise, and always when the pass
// took page faults.
TEvidence Weigh(const TRenderStats::TPass& P, const TRenderStats& S, int64_t MedianProbe,
                const soakmachine::TStatSampler& Stat, const soakmachine::TControlThread& Control) {
  const int64_t BlockNs = S.BlockNs;
  TEvidence E;
  soakmachine::TCpuTimes T;
  const int64_t End = P.Start + P.Wall;
  if (Stat.Between(P.Cpu0, P.Start, End, T)) {
    E.Sampled = true;
    E.Steal = T.Steal;
    E.Interrupts = T.Interrupts;
    if (P.Cpu1 != P.Cpu0 && Stat.Between(P.Cpu1, P.Start, End, T))
      E.Steal += T.Steal, E.Interrupts += T.Interrupts;
  }
  for (int C = 0; C < Stat.Cpus(); ++C)
    if (Stat.Between(C, P.Start - kRoundNs, End + kRoundNs, T)) E.MachineStealRound += T.Steal;
  // Wall time neither run nor waited in the run queue nor on the lock: the
  // host held the processor while the thread was on it, or (with a
  // voluntary switch) the thread slept, as in a page fault that waits.
  E.Unaccounted = std::max<int64_t>(0, P.Wall - P.Cpu - P.Delay - P.Wait);
  const int64_t B0 = (P.Start - kRoundNs - S.CountFromNs) / TRenderStats::kBucketNs;
  const int64_t B1 = (End + kRoundNs - S.CountFromNs) / TRenderStats::kBucketNs;
  for (int64_t B = std::max<int64_t>(0, B0); B <= B1 && B < TRenderStats::kMaxBuckets; ++B)
    E.HostRound += S.HostHeld[size_t(B)].load();
  E.HostRound = std::max<int64_t>(0, E.HostRound - E.Unaccounted);
  E.ProbeTimes = MedianProbe > 0 ? double(P.Probe) / double(MedianProbe) : 0.0;
  E.ControlRound = Control.LongestBetween(P.Start - kRoundNs, End + kRoundNs);
  const int64_t Excess = P.Cpu - BlockNs;
  if (Excess > 0) {
    if (P.Counts.Faults() > 0)
      E.Cause = kOwnFaults;
    else if (P.Counts.Involuntary > 0)
      E.Cause = kSwitched;
    else if (E.Steal >= Excess)
      E.Cause = kSteal;
    else if (E.Interrupts >= Excess)
      E.Cause = kInterrupts;
    else if (E.ProbeTimes >= kSlowProbe)
      E.Cause = kSlow;
    else if (E.ControlRound.Cpu > 0 || E.ControlRound.WalkCpu > 0)
      E.Cause = kControl;
    else
      E.Cause = kOwn;
  } else if (P.Wall > BlockNs) {
    E.Cause = 2 * P.Wait >= P.Wall - P.Cpu ? kLock : kMachine;
  }
  return E;
}

void PrintPass(const TRenderStats::TPass& P, const TEvidence& E, int64_t Origin) {
  std::printf("soak:   at %7.3f s: %6.3f ms, %6.3f on the processor, %6.3f in the run queue, %6.3f on the lock, "
              "%6.3f neither run nor queued (the host's, or asleep in a voluntary switch); processor %d->%d",
              double(P.Start - Origin) / 1e9, P.Wall / 1e6, P.Cpu / 1e6, P.Delay / 1e6, P.Wait / 1e6,
              E.Unaccounted / 1e6, P.Cpu0, P.Cpu1);
  if (E.Sampled)
    std::printf(", its steal %.0f ms and interrupts %.0f ms", E.Steal / 1e6, E.Interrupts / 1e6);
  std::printf("; %ld involuntary and %ld voluntary switches, %ld minor and %ld major page faults; the probe after it "
              "%.1f times its usual cost; in the 50 ms round it the host held the render %.3f ms more and took %.0f ms "
              "of the machine's processors, and the control's slow arithmetic took up to %.3f ms and its walk %.3f ms; "
              "%s; %s\n",
              P.Counts.Involuntary, P.Counts.Voluntary, P.Counts.MinorFaults, P.Counts.MajorFaults, E.ProbeTimes,
              E.HostRound / 1e6, E.MachineStealRound / 1e6, E.ControlRound.Cpu / 1e6, E.ControlRound.WalkCpu / 1e6,
              P.Edit < 0 ? "no edit" : ("during edit " + std::to_string(P.Edit)).c_str(), kCauseNames[E.Cause]);
}

// Prints the causes and the evidence of the kept passes; returns how many
// were late (or over the block on the processor) by the render's own doing.
long ReportPasses(const TRenderStats& S, const soakmachine::TStatSampler& Stat,
                  const soakmachine::TControlThread& Control, int64_t From, int64_t To) {
  const size_t N = S.KeptCount.load();
  std::vector<std::pair<TRenderStats::TPass, TEvidence>> Passes;
  long ByCause[kCauses] = {};
  const int64_t MedianProbe = MedianProbeNs(S);
  for (size_t I = 0; I < N; ++I) {
    const TEvidence E = Weigh(S.Kept[I], S, MedianProbe, Stat, Control);
    ++ByCause[E.Cause];
    Passes.emplace_back(S.Kept[I], E);
  }
  std::printf("soak: passes over the block on the processor by cause: the render's own %ld (with page faults %ld), "
              "the machine's %ld (switched out %ld, steal %ld, interrupts %ld, a slowed processor %ld, the control "
              "slowed with it %ld)\n",
              ByCause[kOwn] + ByCause[kOwnFaults], ByCause[kOwnFaults],
              ByCause[kSwitched] + ByCause[kSteal] + ByCause[kInterrupts] + ByCause[kSlow] + ByCause[kControl],
              ByCause[kSwitched], ByCause[kSteal], ByCause[kInterrupts], ByCause[kSlow], ByCause[kControl]);
  std::printf("soak: the control thread (on the render's processor, moved %ld times; once a millisecond %.3f ms "
              "of arithmetic and a %.3f ms walk over its memory at the median): %ld chunks; %.0f times the median or "
              "more: arithmetic %ld, walks %ld; the longest %.3f ms and %.3f ms%s\n",
              Control.Moves(), Control.MedianNs(false) / 1e6, Control.MedianNs(true) / 1e6, Control.Chunks(),
              soakmachine::TControlThread::kSlow, Control.Slow(false), Control.Slow(true), Control.Longest(false) / 1e6,
              Control.Longest(true) / 1e6, Control.Unkept() ? " (some slow chunks not kept: no room)" : "");
  std::printf("soak: the probe after each pass (a fixed piece of work) took %.1f us at the median\n",
              MedianProbe / 1e3);
  {
    // The render beside the control: passes and chunks at kSlow and ten
    // times their medians. Work of the render's own that grows now and then
    // makes the render's share the larger; the machine's stalls fall on both.
    long Total = 0, Seen = 0, Slow = 0, Ten = 0;
    for (const auto& C : S.PassCosts) Total += C.load();
    int64_t Median = 0;
    for (int I = 0; I < TRenderStats::kCpuSteps && !Median; ++I)
      if ((Seen += S.PassCosts[size_t(I)].load()) * 2 >= Total) Median = int64_t(I) * 1000 + 500;
    for (int I = 0; I < TRenderStats::kCpuSteps; ++I) {
      const double Us = I + 0.5;
      if (Us * 1000 >= soakmachine::TControlThread::kSlow * double(Median)) Slow += S.PassCosts[size_t(I)].load();
      if (Us * 1000 >= 10.0 * double(Median)) Ten += S.PassCosts[size_t(I)].load();
    }
    std::printf("soak: passes at %.0f and 10 times the median pass's %.3f ms on the processor: %ld and %ld in %ld "
                "(%.4f %% and %.4f %%); the control's chunks: arithmetic %.4f %% and %.4f %%, walks %.4f %% and "
                "%.4f %%\n",
                soakmachine::TControlThread::kSlow, Median / 1e6, Slow, Ten, Total,
                Total ? 100.0 * double(Slow) / double(Total) : 0.0, Total ? 100.0 * double(Ten) / double(Total) : 0.0,
                Control.Chunks() ? 100.0 * double(Control.Slow(false)) / double(Control.Chunks()) : 0.0,
                Control.Chunks() ? 100.0 * double(Control.Slow(false, 10.0)) / double(Control.Chunks()) : 0.0,
                Control.Chunks() ? 100.0 * double(Control.Slow(true)) / double(Control.Chunks()) : 0.0,
                Control.Chunks() ? 100.0 * double(Control.Slow(true, 10.0)) / double(Control.Chunks()) : 0.0);
  }
  // The times below count from here; on the monotonic clock, to match a
  // trace's (perf record -k CLOCK_MONOTONIC).
  std::printf("soak: counted from %.6f s of the monotonic clock\n", From / 1e9);
  std::printf("soak: page faults in the render passes: %ld (%ld major) in %ld passes; %ld passes were switched out, "
              "%ld moved to another processor; the longest wait in the run queue %.3f ms\n",
              S.Faults.load(), S.MajorFaults.load(), S.FaultingPasses.load(), S.Switched.load(), S.Moves.load(),
              S.LongestDelayNs.load() / 1e6);
  if (S.Unkept.load() > 0) std::printf("soak: %ld passes worth a look were not kept (no room)\n", S.Unkept.load());
  if (Stat.Working()) {
    int64_t Steal = 0, Interrupts = 0, Span = 0;
    for (int C = 0; C < Stat.Cpus(); ++C) {
      soakmachine::TCpuTimes T;
      if (Stat.Between(C, From, To, T, &Span)) Steal += T.Steal, Interrupts += T.Interrupts;
    }
    if (Span > 0)
      std::printf("soak: the machine: the host took %.2f %% of the %d processors, interrupts %.2f %%\n",
                  100.0 * double(Steal) / double(Span) / Stat.Cpus(), Stat.Cpus(),
                  100.0 * double(Interrupts) / double(Span) / Stat.Cpus());
  } else {
    std::printf("soak: /proc/stat could not be sampled: no steal or interrupt figures\n");
  }
  // The evidence: every pass over the block on the processor, then the
  // longest of the late ones, then a few that took page faults.
  auto Show = [&](const char* Title, auto Pick, auto Order, size_t Most) {
    std::vector<size_t> Chosen;
    for (size_t I = 0; I < Passes.size(); ++I)
      if (Pick(Passes[I])) Chosen.push_back(I);
    if (Chosen.empty()) return;
    std::sort(Chosen.begin(), Chosen.end(), [&](size_t A, size_t B) { return Order(Passes[A]) > Order(Passes[B]); });
    std::printf("soak: %s (%zu%s):\n", Title, Chosen.size(), Chosen.size() > Most ? ", the first shown" : "");
    for (size_t K = 0; K < Chosen.size() && K < Most; ++K)
      PrintPass(Passes[Chosen[K]].first, Passes[Chosen[K]].second, From);
  };
  const int64_t Block = S.BlockNs;
  Show("passes over the block on the processor", [&](const auto& P) { return P.first.Cpu > Block; },
       [](const auto& P) { return P.first.Cpu; }, 40);
  Show("the longest late passes within the block on the processor",
       [&](const auto& P) { return P.first.Cpu <= Block && P.first.Wall > Block; },
       [](const auto& P) { return P.first.Wall; }, 20);
  Show("passes that took page faults", [](const auto& P) { return P.first.Counts.Faults() > 0; },
       [](const auto& P) { return P.first.Counts.Faults(); }, 10);
  return ByCause[kOwn] + ByCause[kOwnFaults];
}

}  // namespace

int main(int argc, char** argv) {
  double Seconds = 60.0;
  bool EditsOn = true;
  for (int I = 1; I < argc; ++I) {
    if (std::string(argv[I]) == "--no-edits")
      EditsOn = false;
    else
      Seconds = std::max(1.0, std::atof(argv[I]));
  }
  const auto Home = std::filesystem::temp_directory_path() / ("vorna-soak-" + std::to_string(getpid()));
  std::filesystem::create_directories(Home);
  ::setenv("VORNA_HOME", Home.c_str(), 1);
  InitializeBaseFolders();
  SetErrorMessageHandler([](const std::string& T) { std::fprintf(stderr, "soak: error box: %s\n", T.c_str()); });
  SetSoundEngineInfoProc([](const std::string&) {});

  // The server. The JACK library's own complaints while it is not up yet
  // are not news.
  jack_set_error_function(&Quiet);
  jack_set_info_function(&Quiet);
  pid_t Server = 0;
  std::string ServerName = std::getenv("VORNA_JACK_SERVER") ? std::getenv("VORNA_JACK_SERVER") : "";
  if (ServerName.empty()) {
    ServerName = "vorna-soak-" + std::to_string(getpid());
    ::setenv("JACK_DEFAULT_SERVER", ServerName.c_str(), 1);
    Server = StartServer(ServerName);
    if (Server == 0) {
      std::fprintf(stderr, "soak: jackd could not be started (install jackd2)\n");
      return 2;
    }
    for (int I = 0; I < 100 && !ServerAnswers(); ++I) std::this_thread::sleep_for(100ms);
  } else {
    ::setenv("JACK_DEFAULT_SERVER", ServerName.c_str(), 1);
  }
  ::setenv("JACK_NO_START_SERVER", "1", 1);
  int Result = 0;
  {
    TCapture Capture;
    const std::string CaptureName = "vorna-soak-cap-" + std::to_string(getpid());
    if (!ServerAnswers() || !Capture.Open(CaptureName)) {
      std::fprintf(stderr, "soak: the JACK server %s does not answer\n", ServerName.c_str());
      if (Server) kill(Server, SIGTERM), waitpid(Server, nullptr, 0);
      return 2;
    }

    // The engine plays into the capturing client through the system wave
    // driver, as the studio plays into a sound card.
    std::ofstream(SystemDir + "Config/SoundEngine.CFG", std::ios::binary) << "[AUDIO]\nDRIVERINDEX=0\n";
    InstallSystemSoundDrivers();
    RegisterSampler1Card();
    TSoundEngineClient Client;
    SoundEngineOpenClient(&Client, [](TQNMessage*) {});
    auto* Driver = dynamic_cast<TKQWindowsMMDriver*>(SoundEngine()->AudioDriver());
    bool Found = false;
    if (Driver != nullptr) {
      TMMAudioOutDevices* Out = Driver->OutputList();
      Found = Out->SelectOnly("JACK: " + CaptureName);
      Out->SetBufferLength(2048);
      Out->SetBufferCount(8);
      Out->SetLatencyBuffers(4);
    }
    if (!Found) {
      std::fprintf(stderr, "soak: the engine does not see the JACK client\n");
      SoundEngineCloseClient(&Client);
      if (Server) kill(Server, SIGTERM), waitpid(Server, nullptr, 0);
      return 2;
    }

    // The sampler: two banks of instruments over looped samples.
    TSampler Sampler;
    SetSamplerAskHandler([](const std::string&, bool) { return TSamplerAnswer::Yes; });
    soakrack::FillBanks(Sampler);
    auto Rack = std::make_unique<TSynth>(&Client, nullptr, &Sampler);
    TRenderStats Stats;
    Sampler.SetRack(Rack.get(), [&](Integer Code, intptr_t, intptr_t, intptr_t, intptr_t) {
      // Timed from inside the lock: the wait for a render pass to end is
      // not the broadcast's hold.
      TAppLockGuard G;
      const auto T0 = Clock::now();
      const int64_t C0 = ThreadCpuNs();
      Rack->BroadcastMessage(Code);
      const int64_t Cpu = ThreadCpuNs() - C0;
      const int64_t Ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - T0).count();
      const int K = Stats.CurrentEdit.load() + 1;
      if (Ns > Stats.BroadcastNs[K]) Stats.BroadcastNs[K] = Ns, Stats.BroadcastCpuNs[K] = Cpu;
    });
    Rack->Initialize();
    const std::vector<TToneCell*> Cards = soakrack::AddPlayingCards(*Rack);
    if (Cards.empty()) std::fprintf(stderr, "soak: the Sampler1 cards could not be added\n");

    Stats.Rack = Rack.get();
    Stats.BlockNs = int64_t(Rack->GetBlockMs()) * 1000000;
    const Integer Source = SoundEngineAddAudioSource(&Client, &TimedRender, &Stats);

    // The project the editing thread saves, banks and all, as File > Save
    // does while the song plays.
    TSequencer Song;
    Song.SetSynthMaster(Rack.get());
    Song.SetSampler(&Sampler);
    const std::string ProjectPath = (Home / "soak.cmw").string();
    std::string SaveError;

    // The editing thread: one edit every 50 ms, round the list.
    std::atomic<bool> Stop{false};
    std::atomic<long> Edits{0};
    TEditHolds Holds;
    Holds.Stats = &Stats;
    AppLock.SetHoldObserver(&Holds);
    std::thread Editor([&] {
      TEditHolds::Editing = true;
      soakrack::TEditRound Round{Sampler, *Rack, Cards};
      int Step = 0;
      auto Next = Clock::now();
      while (!Stop && EditsOn) {
        Next += 50ms;
        const int Edit = Step % TRenderStats::kEdits;
        Stats.CurrentEdit = Edit;
        const auto EditStart = Clock::now();
        const int64_t EditCpu0 = ThreadCpuNs();
        Sampler.ResetLockHold();
        if (Edit < soakrack::kEdits) {
          Round.Make(Edit, Step / TRenderStats::kEdits);
        } else if (!Song.SaveToFile(ProjectPath, false, &SaveError)) {
          // The round's last edit: the project saved with its banks.
          std::fprintf(stderr, "soak: the save failed: %s\n", SaveError.c_str());
        }
        ++Step;
        {
          const int Slot = (Step - 1) % TRenderStats::kEdits + 1;
          const int64_t Ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - EditStart).count();
          if (Ns > Stats.EditNs[Slot]) Stats.EditNs[Slot] = Ns, Stats.EditCpuNs[Slot] = ThreadCpuNs() - EditCpu0;
          Stats.HoldNs[Slot] = std::max(Stats.HoldNs[Slot], int64_t(Sampler.LongestLockHoldNs()));
        }
        Stats.CurrentEdit = -1;
        ++Edits;
        Stats.LastEdit = (Step - 1) % TRenderStats::kEdits;
        std::this_thread::sleep_until(Next);
      }
    });

    // The system's steal and interrupt times, sampled beside the render.
    soakmachine::TStatSampler StatSampler(Seconds + 10.0, 2000us);
    StatSampler.Start();
    soakmachine::TControlThread Control(&Stats.RenderCpu);
    Control.Start();

    // Warm up for a second, then count.
    std::this_thread::sleep_for(1s);
    const long PeriodsBefore = Capture.Periods, XRunsBefore = Capture.XRuns;
    const long SilentBefore = Capture.SilentPeriods;
    Stats.Passes = 0;
    Stats.Late = 0;
    Stats.LateOnCpu = 0;
    Stats.LateComputing = 0;
    Stats.LateOnLock = 0;
    Stats.LateOnMachine = 0;
    Stats.LongestLockWaitNs = 0;
    Stats.LongestNs = 0;
    for (int K = 0; K < TRenderStats::kSlots; ++K)
      Stats.LateDuring[K] = 0, Stats.LateOnLockDuring[K] = 0, Stats.LongestDuring[K] = 0,
      Stats.LongestWaitDuring[K] = 0;
    // (The edit figures are the editing thread's own: kept from the start.)
    Stats.LongestCpuNs = 0;
    Stats.CpuOfLongestNs = 0;
    Stats.TotalNs = 0;
    const auto Start = Clock::now();
    Stats.CountFromNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Start.time_since_epoch()).count();
    Stats.Counting = true;
    Control.Count(true);
    std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
    Stats.Counting = false;
    Control.Count(false);
    const auto End = Clock::now();
    const double Ran = std::chrono::duration<double>(End - Start).count();
    const long Passes = Stats.Passes, Late = Stats.Late, LateOnCpu = Stats.LateOnCpu;
    const long LateComputing = Stats.LateComputing, LateOnLock = Stats.LateOnLock, LateOnMachine = Stats.LateOnMachine;
    const int64_t LongestWait = Stats.LongestLockWaitNs;
    const int64_t Longest = Stats.LongestNs, Total = Stats.TotalNs;
    const int64_t LongestCpu = Stats.LongestCpuNs, CpuOfLongest = Stats.CpuOfLongestNs;
    const long Periods = Capture.Periods - PeriodsBefore, XRuns = Capture.XRuns - XRunsBefore;
    const long Silent = Capture.SilentPeriods - SilentBefore;
    Stop = true;
    Editor.join();
    AppLock.SetHoldObserver(nullptr);
    SoundEngineRemoveAudioSource(&Client, Source);
    StatSampler.Stop();
    Control.Stop();

    std::printf("soak: %.1f s, %d Sampler1 voices on %d cards, %ld edits of the sampler and the rack\n",
                Ran, kCards * kVoicesPerCard, kCards, Edits.load());
    std::printf("soak: %ld render passes, block time %.3f ms, mean render %.3f ms, longest %.3f ms (%.0f %% of the block)\n",
                Passes, Stats.BlockNs / 1e6, Passes ? Total / 1e6 / double(Passes) : 0.0, Longest / 1e6,
                100.0 * double(Longest) / double(Stats.BlockNs));
    std::printf("soak: the longest pass spent %.3f ms on the processor; the most processor time of a pass %.3f ms\n",
                CpuOfLongest / 1e6, LongestCpu / 1e6);
    std::printf("soak: late blocks (render longer than its block): %ld: late computing %ld, late waiting on the lock %ld, "
                "late waiting on the machine %ld\n",
                Late, LateComputing, LateOnLock, LateOnMachine);
    std::printf("soak: passes over the block on the processor, late or not: %ld; the longest wait for the lock %.3f ms\n",
                LateOnCpu, LongestWait / 1e6);
    std::printf("soak: the render thread (thread %ld) runs %s\n", Stats.Tid.load(),
                Stats.Policy.load() == SCHED_FIFO || Stats.Policy.load() == SCHED_RR
                    ? "at real-time priority"
                    : "without real-time priority (the machine may hold it up)");
    std::printf("soak: the heaviest pass came after edit %d of the round\n", Stats.EditOfHeaviest.load());
    for (int K = 0; K < TRenderStats::kSlots; ++K) {
      const std::string When = K ? "during edit " + std::to_string(K - 1) : std::string("without an edit");
      std::printf("soak: passes begun %s: late %ld (%ld waiting on the lock), longest %.3f ms, waited for the lock at "
                  "most %.3f ms",
                  When.c_str(), Stats.LateDuring[K].load(), Stats.LateOnLockDuring[K].load(),
                  double(Stats.LongestDuring[K].load()) / 1e6, double(Stats.LongestWaitDuring[K].load()) / 1e6);
      if (K > 0 && EditsOn)
        std::printf("; the edit took at most %.3f ms (%.3f ms on the processor), held the lock %.3f ms in the "
                    "sampler, %.3f ms telling the cards (%.3f ms on the processor)",
                    double(Stats.EditNs[K]) / 1e6, double(Stats.EditCpuNs[K]) / 1e6, double(Stats.HoldNs[K]) / 1e6,
                    double(Stats.BroadcastNs[K]) / 1e6, double(Stats.BroadcastCpuNs[K]) / 1e6);
      if (K > 0 && EditsOn)
        std::printf("; its longest hold of the lock %.3f ms (%.3f ms of it on the processor), the most processor "
                    "time of one hold %.3f ms",
                    double(Stats.HoldWallNs[K]) / 1e6, double(Stats.HoldWallCpuNs[K]) / 1e6,
                    double(Stats.HoldCpuNs[K]) / 1e6);
      std::printf("\n");
    }
    std::printf("soak: JACK periods %ld, overruns %ld, silent periods after the start %ld\n", Periods,
                XRuns, Silent);
    const auto Ns = [](Clock::time_point T) {
      return std::chrono::duration_cast<std::chrono::nanoseconds>(T.time_since_epoch()).count();
    };
    const long Own = ReportPasses(Stats, StatSampler, Control, Ns(Start), Ns(End));
    // The machine's own delays are reported but are not the render's fault.
    Result = Own + LateOnLock == 0 ? 0 : 1;

    Song.SetSynthMaster(nullptr);
    Song.SetSampler(nullptr);
    Sampler.SetRack(nullptr, nullptr);
    Rack.reset();
    SoundEngineCloseClient(&Client);
    while (SoundEngine() != nullptr) ReleaseSoundEngine();
    SetSamplerAskHandler(nullptr);
  }
  if (Server) {
    kill(Server, SIGTERM);
    waitpid(Server, nullptr, 0);
  }
  std::filesystem::remove_all(Home);
  return Result;
}

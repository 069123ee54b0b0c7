// What the machine did to a render pass, for the soak's report: the
// thread's own scheduler figures around each pass, the system's
// per-processor time taken by the host (steal) and by interrupts, sampled
// beside the render, and fixed work (a probe, a control thread) whose
// processor time shows when the processor itself ran slow.
//
// On a virtual machine whose kernel accounts steal time (KVM's steal clock
// with paravirtual time accounting) a thread's processor time leaves out
// what the host took, and what the host took while the thread was on its
// processor shows as wall time that is neither run time nor a wait in the
// run queue. Without interrupt time accounting, interrupts served on the
// thread's processor are charged to the thread's run time.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace soakmachine {

// The calling thread's run time and its time runnable but waiting for a
// processor (ns), from /proc/thread-self/schedstat. Opened by the thread it
// reads; a pread with no allocation after that.
class TSchedStat {
 public:
  ~TSchedStat() {
    if (FFd >= 0) ::close(FFd);
  }
  bool Read(int64_t& RunNs, int64_t& DelayNs) {
    if (FFd == -1) FFd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (FFd < 0) {
      FFd = -2;
      return false;
    }
    char B[128];
    const ssize_t N = ::pread(FFd, B, sizeof B - 1, 0);
    if (N <= 0) return false;
    B[N] = 0;
    char* End = nullptr;
    RunNs = std::strtoll(B, &End, 10);
    DelayNs = std::strtoll(End, nullptr, 10);
    return true;
  }

 private:
  int FFd = -1;
};

// A fixed piece of work, a chain of dependent multiplies of a few
// microseconds: its processor time tells how fast the processor ran just
// then. A host that takes the processor away without the guest's kernel
// counting it as steal shows as a probe many times its usual cost, as it
// does in the render's pass.
inline void Probe() {
  static std::atomic<uint64_t> Sink{0};
  uint64_t X = Sink.load(std::memory_order_relaxed) | 1;
  for (int I = 0; I < 2000; ++I) X = X * 6364136223846793005ULL + 1442695040888963407ULL;
  Sink.store(X, std::memory_order_relaxed);
}

// Per processor, in nanoseconds (the file counts in USER_HZ ticks: 10 ms
// steps, so a short pass sees the counter step or not).
struct TCpuTimes {
  int64_t Steal = 0, Interrupts = 0;  // interrupts: hard and soft
};

// Samples /proc/stat every Period on its own thread into storage made
// before it starts, and answers for a span of time how much the host and
// the interrupts took on a processor.
class TStatSampler {
 public:
  using Clock = std::chrono::steady_clock;
  TStatSampler(double Seconds, std::chrono::microseconds Period) : FPeriod(Period) {
    FCpus = int(std::max(1L, ::sysconf(_SC_NPROCESSORS_CONF)));
    FCapacity = size_t(Seconds * 1e6 / double(Period.count())) + 16;
    FTimes.resize(FCapacity);
    FValues.resize(FCapacity * size_t(FCpus));
    FTick = 1000000000 / std::max(1L, ::sysconf(_SC_CLK_TCK));
  }
  ~TStatSampler() { Stop(); }
  void Start() {
    FThread = std::thread([this] { Run(); });
  }
  void Stop() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
  }
  int Cpus() const { return FCpus; }
  size_t Samples() const { return FCount.load(); }
  bool Working() const { return FCount.load() > 1; }
  // The times taken on Cpu between the last sample at or before From and
  // the first at or after To (nanoseconds of the steady clock); false when
  // the samples do not bracket the span.
  bool Between(int Cpu, int64_t From, int64_t To, TCpuTimes& Out, int64_t* SpanNs = nullptr) const {
    const size_t N = FCount.load();
    if (Cpu < 0 || Cpu >= FCpus || N < 2) return false;
    const auto B = FTimes.begin(), E = FTimes.begin() + ptrdiff_t(N);
    auto Hi = std::lower_bound(B, E, To);
    if (Hi == E) return false;
    auto Lo = std::upper_bound(B, E, From);
    if (Lo == B) return false;
    --Lo;
    const size_t L = size_t(Lo - B), H = size_t(Hi - B);
    const TCpuTimes& A = FValues[L * size_t(FCpus) + size_t(Cpu)];
    const TCpuTimes& Z = FValues[H * size_t(FCpus) + size_t(Cpu)];
    Out.Steal = Z.Steal - A.Steal;
    Out.Interrupts = Z.Interrupts - A.Interrupts;
    if (SpanNs) *SpanNs = FTimes[H] - FTimes[L];
    return true;
  }
  static int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  }

 private:
  void Run() {
    const int Fd = ::open("/proc/stat", O_RDONLY | O_CLOEXEC);
    if (Fd < 0) return;
    std::vector<char> Text(1 << 16);
    auto Next = Clock::now();
    while (!FStop.load() && FCount.load() < FCapacity) {
      const ssize_t N = ::pread(Fd, Text.data(), Text.size() - 1, 0);
      const int64_t T = Now();
      if (N > 0) {
        Text[size_t(N)] = 0;
        const size_t K = FCount.load();
        TCpuTimes* Row = &FValues[K * size_t(FCpus)];
        Parse(Text.data(), Row);
        FTimes[K] = T;
        FCount.store(K + 1);
      }
      Next += FPeriod;
      std::this_thread::sleep_until(Next);
    }
    ::close(Fd);
  }
  // Lines "cpuN user nice system idle iowait irq softirq steal ...".
  void Parse(const char* P, TCpuTimes* Row) const {
    while (*P) {
      if (std::strncmp(P, "cpu", 3) == 0 && P[3] >= '0' && P[3] <= '9') {
        char* Q = nullptr;
        const long Cpu = std::strtol(P + 3, &Q, 10);
        int64_t F[8] = {};
        for (int I = 0; I < 8; ++I) F[I] = std::strtoll(Q, &Q, 10);
        if (Cpu >= 0 && Cpu < FCpus) Row[Cpu] = {F[7] * FTick, (F[5] + F[6]) * FTick};
      }
      const char* Nl = std::strchr(P, '\n');
      if (!Nl) break;
      P = Nl + 1;
    }
  }

  std::chrono::microseconds FPeriod;
  int FCpus = 1;
  int64_t FTick = 10000000;
  size_t FCapacity = 0;
  std::vector<int64_t> FTimes;
  std::vector<TCpuTimes> FValues;
  std::atomic<size_t> FCount{0};
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// A control beside the render: a thread on the render's processor (it
// follows the render when it moves), at normal priority so that it never
// delays a pass nor, pinned at a real-time priority, makes the kernel wake
// the render on another processor each time, that once a millisecond does
// fixed work: a run of probes (arithmetic in registers, of about the
// render's mean cost) and a walk over part of a buffer of its own (memory
// it touched long before, as the render's samples are). Its work never
// changes, so a chunk of many times its usual cost is the machine's: a
// slow arithmetic chunk is a processor taken away unseen, a slow walk
// alone is memory the host made slow to reach. If the render's long
// passes fall when the control's chunks are long too, so are they.
class TControlThread {
 public:
  using Clock = std::chrono::steady_clock;
  struct TChunk {
    int64_t Start = 0, Cpu = 0, WalkCpu = 0;
  };
  static constexpr double kSlow = 3.0;
  explicit TControlThread(const std::atomic<int>* FollowCpu) : FFollow(FollowCpu) {
    FKept.resize(kMaxKept);
    FBuffer.assign(kBufferBytes / sizeof(uint64_t), 1);
  }
  ~TControlThread() { Stop(); }
  void Start() {
    FThread = std::thread([this] { Run(); });
  }
  void Stop() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
  }
  void Count(bool On) { FCounting = On; }
  long Chunks() const { return FChunks.load(); }
  // Chunks whose arithmetic (Walk false) or walk took Times (at least
  // kSlow) its median or more.
  long Slow(bool Walk, double Times = kSlow) const {
    const double M = double(MedianNs(Walk)) * Times;
    long N = 0;
    for (size_t I = 0; I < FKeptCount.load(); ++I) N += double(Walk ? FKept[I].WalkCpu : FKept[I].Cpu) >= M;
    return N;
  }
  long Unkept() const { return FUnkept.load(); }
  int64_t Longest(bool Walk) const { return Walk ? FLongestWalk.load() : FLongest.load(); }
  int64_t MedianNs(bool Walk) const { return Walk ? FMedianWalk.load() : FMedian.load(); }
  long Moves() const { return FMoves.load(); }
  // The longest arithmetic and walk of the slow chunks begun within the
  // span (0: none slow).
  TChunk LongestBetween(int64_t From, int64_t To) const {
    TChunk L;
    for (size_t I = 0; I < FKeptCount.load(); ++I)
      if (FKept[I].Start >= From && FKept[I].Start <= To)
        L.Cpu = std::max(L.Cpu, FKept[I].Cpu), L.WalkCpu = std::max(L.WalkCpu, FKept[I].WalkCpu);
    return L;
  }

 private:
  static constexpr size_t kMaxKept = 16384;
  static constexpr int kProbesPerChunk = 40;
  static constexpr size_t kBufferBytes = 8 << 20, kWalkBytes = 256 << 10;
  static int64_t CpuNs() {
    timespec T;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return int64_t(T.tv_sec) * 1000000000 + T.tv_nsec;
  }
  void Follow(int& Pinned) {
    const int Cpu = FFollow ? FFollow->load() : -1;
    if (Cpu < 0 || Cpu == Pinned) return;
    cpu_set_t Set;
    CPU_ZERO(&Set);
    CPU_SET(Cpu, &Set);
    if (sched_setaffinity(0, sizeof Set, &Set) == 0) ++FMoves;
    Pinned = Cpu;
  }
  void Run() {
    std::vector<int64_t> Sample, SampleWalk;
    Sample.reserve(1024);
    SampleWalk.reserve(1024);
    int Pinned = -1;
    size_t Offset = 0;
    const size_t Words = kWalkBytes / sizeof(uint64_t), Stride = 64 / sizeof(uint64_t);
    uint64_t Sum = 0;
    auto Next = Clock::now();
    while (!FStop.load()) {
      Next += std::chrono::milliseconds(1);
      std::this_thread::sleep_until(Next);
      if (Clock::now() > Next + std::chrono::milliseconds(50)) Next = Clock::now();  // no catching up
      Follow(Pinned);
      const int64_t Start =
          std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
      const int64_t C0 = CpuNs();
      for (int I = 0; I < kProbesPerChunk; ++I) Probe();
      const int64_t C1 = CpuNs();
      for (size_t I = 0; I < Words; I += Stride) Sum += FBuffer[Offset + I];
      const int64_t Cpu = C1 - C0, Walk = CpuNs() - C1;
      Offset = (Offset + Words) % FBuffer.size();
      if (Sample.size() < 1024) {
        Sample.push_back(Cpu);
        SampleWalk.push_back(Walk);
        if (Sample.size() == 1024) {
          std::nth_element(Sample.begin(), Sample.begin() + 512, Sample.end());
          std::nth_element(SampleWalk.begin(), SampleWalk.begin() + 512, SampleWalk.end());
          FMedian = Sample[512];
          FMedianWalk = SampleWalk[512];
        }
      }
      if (!FCounting.load()) continue;
      ++FChunks;
      FLongest = std::max(FLongest.load(), Cpu);
      FLongestWalk = std::max(FLongestWalk.load(), Walk);
      // Kept: a chunk of either kind at kSlow times its median or more.
      const int64_t M = FMedian.load(), MW = FMedianWalk.load();
      if (M > 0 && (double(Cpu) >= kSlow * double(M) || double(Walk) >= kSlow * double(MW))) {
        const size_t K = FKeptCount.load();
        if (K == kMaxKept) {
          ++FUnkept;
          continue;
        }
        FKept[K] = {Start, Cpu, Walk};
        FKeptCount.store(K + 1);
      }
    }
    FSink = Sum;
  }

  const std::atomic<int>* FFollow;
  std::vector<TChunk> FKept;
  std::vector<uint64_t> FBuffer;
  std::atomic<size_t> FKeptCount{0};
  std::atomic<long> FUnkept{0}, FChunks{0}, FMoves{0};
  std::atomic<int64_t> FLongest{0}, FLongestWalk{0}, FMedian{0}, FMedianWalk{0};
  std::atomic<uint64_t> FSink{0};
  std::atomic<bool> FStop{false}, FCounting{false};
  std::thread FThread;
};

}  // namespace soakmachine

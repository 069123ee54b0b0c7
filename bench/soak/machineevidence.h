// What the machine did to a render pass, for the soak's report: the
// thread's own scheduler figures around each pass, and the system's
// per-processor time taken by the host (steal) and by interrupts, sampled
// beside the render.
//
// On a virtual machine whose kernel accounts steal time (KVM's steal clock
// with paravirtual time accounting) a thread's processor time leaves out
// what the host took, and what the host took while the thread was on its
// processor shows as wall time that is neither run time nor a wait in the
// run queue. Without interrupt time accounting, interrupts served on the
// thread's processor are charged to the thread's run time.
#pragma once

#include <fcntl.h>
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

}  // namespace soakmachine

#include "platform/cpu/timestamp.h"

#include <time.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define VORNA_HAVE_TSC 1
#endif

namespace {

uint64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// The "cpu MHz" line and whether the flags line names both constant-rate
// counter flags, from the first processor of /proc/cpuinfo.
struct TCpuInfo {
  double MHz = 0;
  bool ConstantTsc = false;
};

TCpuInfo ReadCpuInfo() {
  TCpuInfo Info;
  std::FILE* f = std::fopen("/proc/cpuinfo", "r");
  if (!f) return Info;
  char line[4096];
  bool haveMHz = false, haveFlags = false;
  while ((!haveMHz || !haveFlags) && std::fgets(line, sizeof line, f)) {
    const char* colon = std::strchr(line, ':');
    if (!colon) continue;
    if (!haveMHz && std::strncmp(line, "cpu MHz", 7) == 0) {
      const char* p = colon + 1;
      while (*p == ' ' || *p == '\t') ++p;
      // from_chars: the text uses "." whatever the locale.
      std::from_chars(p, p + std::strlen(p), Info.MHz);
      haveMHz = true;
    } else if (!haveFlags && std::strncmp(line, "flags", 5) == 0) {
      const std::string flags = std::string(" ") + (colon + 1);
      Info.ConstantTsc = flags.find(" constant_tsc") != std::string::npos &&
                         flags.find(" nonstop_tsc") != std::string::npos;
      haveFlags = true;
    }
  }
  std::fclose(f);
  return Info;
}

// 0 not chosen yet, 1 the time-stamp counter, 2 the scaled monotonic clock.
std::atomic<int> gMode{0};
std::atomic<double> gNsScale{1.0};  // ticks per nanosecond in mode 2
double gNominalMHz = 0;

int ChooseClock() {
  int mode = gMode.load(std::memory_order_acquire);
  if (mode != 0) return mode;
  const TCpuInfo Info = ReadCpuInfo();
  gNominalMHz = Info.MHz;
#ifdef VORNA_HAVE_TSC
  mode = Info.ConstantTsc ? 1 : 2;
#else
  mode = 2;
#endif
  gNsScale.store(Info.MHz > 0 ? Info.MHz / 1000.0 : 1.0, std::memory_order_relaxed);
  gMode.store(mode, std::memory_order_release);
  return mode;
}

// Chosen while the program loads, before any render thread exists.
[[maybe_unused]] const int gChosenAtStart = ChooseClock();

double MeasureTscMHz() {
#ifdef VORNA_HAVE_TSC
  // The best of three short windows: a preemption between the two reads of
  // one pair only lengthens that window's error.
  double best = 0;
  double bestSpread = 1e30;
  for (int i = 0; i < 3; ++i) {
    const uint64_t n0 = MonotonicNs();
    const uint64_t c0 = __rdtsc();
    const uint64_t n0b = MonotonicNs();
    timespec pause{0, 6000000};
    nanosleep(&pause, nullptr);
    const uint64_t n1 = MonotonicNs();
    const uint64_t c1 = __rdtsc();
    const uint64_t n1b = MonotonicNs();
    const double ns = 0.5 * static_cast<double>((n1 + n1b) - (n0 + n0b));
    const double spread = static_cast<double>((n0b - n0) + (n1b - n1));
    if (ns > 0 && spread < bestSpread) {
      bestSpread = spread;
      best = static_cast<double>(c1 - c0) / ns * 1000.0;
    }
  }
  return best;
#else
  return 0;
#endif
}

}  // namespace

uint64_t CpuTimeStamp() {
  int mode = gMode.load(std::memory_order_acquire);
  if (mode == 0) mode = ChooseClock();
#ifdef VORNA_HAVE_TSC
  if (mode == 1) return __rdtsc();
#endif
  return static_cast<uint64_t>(static_cast<double>(MonotonicNs()) *
                               gNsScale.load(std::memory_order_relaxed));
}

double TimeStampRateMHz() {
  if (ChooseClock() == 1) {
    static const double Rate = [] {
      const double r = MeasureTscMHz();
      return r > 0 ? r : 1000.0;
    }();
    return Rate;
  }
  return gNsScale.load(std::memory_order_relaxed) * 1000.0;
}

double CpuNominalMHz() {
  ChooseClock();
  return gNominalMHz;
}

bool TimeStampIsCycleCounter() { return ChooseClock() == 1; }

#include "platform/cpu/timestamp.h"

#include <time.h>

#include <cstdio>
#include <charconv>
#include <cstring>

uint64_t CpuTimeStamp() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

double TimeStampRateMHz() { return 1000.0; }

double CpuNominalMHz() {
  std::FILE* f = std::fopen("/proc/cpuinfo", "r");
  if (!f) return 0.0;
  char line[512];
  double mhz = 0.0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "cpu MHz", 7) == 0) {
      const char* colon = std::strchr(line, ':');
      if (colon) {
        const char* p = colon + 1;
        while (*p == ' ' || *p == '\t') ++p;
        // from_chars: the text uses "." whatever the locale.
        std::from_chars(p, p + std::strlen(p), mhz);
      }
      break;
    }
  }
  std::fclose(f);
  return mhz;
}

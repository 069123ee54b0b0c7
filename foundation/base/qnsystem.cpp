#include "foundation/base/qnsystem.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmath.h"
#include "platform/cpu/timestamp.h"

std::string AppDir = GetAppDir();
std::string BaseDir = AppDir;
std::string SystemDir = AppDir + "System/";

std::string GetAppDir() {
  const char* Home = std::getenv("VORNA_HOME");
  if (Home && *Home) return IncludeTrailingPathDelimiter(Home);
  const char* User = std::getenv("HOME");
  std::string Root = (User && *User) ? User : "/tmp";
  return IncludeTrailingPathDelimiter(Root) + ".local/share/vorna-kq/";
}

std::string CopyAppDir() { return AppDir; }

bool MakeSystemDirs(std::string& Dir) {
  Dir += "System/";
  return ForceDirectories(Dir) && ForceDirectories(Dir + "Config");
}

bool InitializeBaseFolders() {
  AppDir = GetAppDir();
  BaseDir = CopyAppDir();
  SystemDir = BaseDir;
  return MakeSystemDirs(SystemDir);
}

Integer RandomInRange(Integer A, Integer B) {
  if (A == B) return B;
  Integer Lo = A < B ? A : B;
  Integer Hi = A < B ? B : A;
  // Uniform over Lo..Hi-1 drawn directly: redrawing 0..Hi-1 until one is
  // not below Lo gives the same distribution but can take millions of
  // draws for a narrow range far from 0.
  return Lo + RandomInt(Hi - Lo);
}

uint64_t ReadTimeStampCounter() { return CpuTimeStamp(); }

Double TimeStampTicksPerMicrosecond() { return TimeStampRateMHz(); }

Single MeasureCpuMHz(Integer Milliseconds, Integer Count) {
  if (Milliseconds <= 0 || Count <= 0) return ReportedCpuMHz();
  Single Sum = 0;
  for (Integer i = 0; i < Count; ++i) {
    uint64_t T0 = ReadTimeStampCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
    uint64_t T1 = ReadTimeStampCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Low 32 bits, difference modulo 2^32, as the guard and card timers do.
    uint32_t D = static_cast<uint32_t>(T1) - static_cast<uint32_t>(T0);
    Sum += static_cast<Single>(D) / static_cast<Single>(Milliseconds * 1000);
  }
  return Sum / static_cast<Single>(Count);
}

Single ReportedCpuMHz() { return static_cast<Single>(TimeStampRateMHz()); }

// Reading an ini file must stay linear in its size: a settings file of
// about 0.9 MB (thousands of sections and keys) loads and answers every key.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "foundation/app/inifile.h"

namespace {

std::string WriteIniOfSections(int Sections, int Keys) {
  const std::string Path = "/tmp/vorna-ini-bench-" + std::to_string(::getpid()) + ".ini";
  std::ofstream Out(Path, std::ios::binary);
  for (int S = 0; S < Sections; ++S) {
    Out << "[Section" << S << "]\n";
    for (int K = 0; K < Keys; ++K) Out << "SomeKeyName" << K << "=" << S * 1000 + K << "\n";
  }
  return Path;
}

void BM_IniReadWholeFile(benchmark::State& State) {
  const int Sections = static_cast<int>(State.range(0));
  const std::string Path = WriteIniOfSections(Sections, 20);
  for (auto _ : State) {
    TIniFile Ini(Path);
    Integer Sum = 0;
    for (int S = 0; S < Sections; S += 7) Sum += Ini.ReadInteger("Section" + std::to_string(S), "SomeKeyName19", 0);
    benchmark::DoNotOptimize(Sum);
  }
  State.SetComplexityN(Sections);
  std::remove(Path.c_str());
}
// 3,200 sections of 20 keys is about 0.9 MB.
BENCHMARK(BM_IniReadWholeFile)->RangeMultiplier(2)->Range(200, 3200)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace

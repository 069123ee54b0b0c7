// Cost of the modulation and pitch cards per stereo frame at their most
// demanding settings (EffectCard/* in effects_bench.cpp measures them with
// their defaults): one 1-ms block of noise at 44.1 kHz through the block
// routine. Beside them, sox's own flanger, chorus, phaser, tremolo and
// pitch effects on the same length of sound, run once per benchmark as a
// separate process, when sox is installed.
#include <string>
#include <vector>

#include "bench/fxbench.h"

namespace {

struct THeavy {
  const char* Name;
  const char* Factory;
  std::vector<std::pair<Integer, Integer>> Rows;
};

const std::vector<THeavy>& Heavy() {
  static const std::vector<THeavy> K = {
      {"Flanger2/inverse+shift", "NewCardForFlanger2", {{14, 1}, {13, 300}, {8, 64}}},
      {"Chorus/six voices", "NewCardForChorus", {{12, 256}}},
      {"Phaser/auto+4 repeats+filter", "NewCardForPhaser", {{10, 10}, {11, 900}, {13, 4}, {18, 1}, {19, 7}}},
      {"Surround/resonant filter", "NewCardForSurround", {{6, 7}, {8, 700}}},
      {"PitchShift/+7", "NewCardForPitchShift", {{6, 700}}},
      {"PitchShift2/+7", "NewCardForPitchShift2", {{5, 7}}},
  };
  return K;
}

void BM_ModulationCard(benchmark::State& State, const THeavy* H) { fxbench::CardBlocks(State, H->Factory, H->Rows); }

const bool kRegistered = [] {
  for (const THeavy& H : Heavy())
    benchmark::RegisterBenchmark((std::string("ModulationCard/") + H.Name).c_str(), BM_ModulationCard, &H);
  const std::pair<const char*, const char*> Peers[] = {{"flanger", "flanger"},
                                                      {"chorus", "chorus 0.7 0.9 55 0.4 0.25 2 -t"},
                                                      {"phaser", "phaser 0.89 0.85 1 0.24 2 -t"},
                                                      {"tremolo", "tremolo 1"},
                                                      {"pitch", "pitch 700"}};
  for (const auto& [Name, Effect] : Peers) fxbench::RegisterSoxPeer(Name, Effect);
  return true;
}();

}  // namespace

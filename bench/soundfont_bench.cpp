// The import of a large SoundFont into a sample bank beside the load of the
// same file in FluidSynth, in one run: TimGM6mb when installed, else a
// generated file of about 20 MB.
#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <filesystem>
#include <unistd.h>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnstreams.h"
#include "sampler/soundfont/soundfontimport.h"
#include "sampler/tests/sf2builder.h"

namespace {

// The path is worked out on the first call and kept, so both benchmarks read the same file and a
// generated one is built once.
const std::string& FontPath() {
  static const std::string Path = [] {
    const std::string Installed = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (std::filesystem::exists(Installed)) return Installed;
    // 40 instruments of 5 zones on 100 samples of 100000 values: 20 MB.
    TSf2Builder B;
    for (int S = 0; S < 100; ++S) {
      std::vector<SmallInt> V(100000);
      // The subtraction is unsigned and wraps below zero; the cast to 16 bits brings back the
      // negative value, so I = 0, S = 3 gives -9997.
      for (size_t I = 0; I < V.size(); ++I) V[I] = static_cast<SmallInt>((I * 37 + S) % 20000 - 10000);
      B.Samples.push_back({"S" + std::to_string(S), std::move(V), 1000, 99000, 44100, Byte(36 + S % 60)});
    }
    for (int I = 0; I < 40; ++I) {
      TSf2Builder::Instrument In{"I" + std::to_string(I), {}};
      // Generator 43 is the key range, 54 the loop mode and 53 the sample, which the format wants
      // last. Zone 1 covers keys 25 to 49. The 200 zones use each of the 100 samples twice:
      // instrument 20 starts again at sample 0.
      for (int Z = 0; Z < 5; ++Z)
        In.Zones.push_back({{{43, TSf2Builder::Range(Byte(Z * 25), Byte(Z * 25 + 24))}, {54, 1},
                             {53, SmallInt((I * 5 + Z) % 100)}},
                            {}});
      B.Instruments.push_back(In);
    }
    const std::string Generated =
        (std::filesystem::temp_directory_path() / ("vorna-bench-" + std::to_string(::getpid()) + ".sf2")).string();
    TMemoryStream File(B.Build());
    File.SaveToFile(Generated);
    std::atexit([] { std::filesystem::remove(FontPath()); });
    return Generated;
  }();
  return Path;
}

void BM_SoundFontImportIntoBank(benchmark::State& State) {
  SetErrorMessageHandler([](const std::string&) {});
  // Fetched before the loop, so building the file is not timed.
  const std::string Path = FontPath();
  for (auto _ : State) {
    TSoundFontFile F;
    if (!F.LoadFromFile(Path)) State.SkipWithError(F.ErrorText().c_str());
    TSampler S;
    TSoundFontImportOptions O;
    // Stops one short of the count, as a SoundFont's instrument list closes with a terminal
    // record: a count of 41 gives 0 to 39. The bank's slots cap it too.
    for (Integer I = 0; I + 1 < F.InstrumentCount() && I < kSamplerInstrumentSlots; ++I) O.Instruments.push_back(I);
    benchmark::DoNotOptimize(ImportSoundFontBank(S, 0, F, O, Path));
  }
  State.SetLabel(Path);
  State.counters["MB"] = double(std::filesystem::file_size(Path)) / 1e6;
}
BENCHMARK(BM_SoundFontImportIntoBank)->Unit(benchmark::kMillisecond);

void BM_SoundFontLoadInFluidSynth(benchmark::State& State) {
  const std::string Path = FontPath();
  fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
  // The settings are shared by all passes and must outlive every synth made from them, so they are
  // deleted after the loop.
  fluid_settings_t* Settings = new_fluid_settings();
  for (auto _ : State) {
    // A new synth for each pass makes the font load afresh; creating and deleting the synth is
    // timed with it.
    fluid_synth_t* Synth = new_fluid_synth(Settings);
    if (fluid_synth_sfload(Synth, Path.c_str(), 0) == FLUID_FAILED) State.SkipWithError("FluidSynth refused the file");
    delete_fluid_synth(Synth);
  }
  delete_fluid_settings(Settings);
  State.SetLabel(Path);
}
BENCHMARK(BM_SoundFontLoadInFluidSynth)->Unit(benchmark::kMillisecond);

}  // namespace

// Cost of the spectral and two-input effect cards per stereo frame of a
// 1-ms block of noise at 44.1 kHz, at the frame sizes they use: the FFT
// cards at their default 8192-point frames (a frame every 4096 samples,
// so the time is the average over the frames) and at 1024 points, the
// pitch scaler at its fixed 64-point frames. Beside them, sox's like
// effects on 10 s of noise: a 256-tap fir (the convolution at its longest
// response), a sinc low-pass (the FFT filter), sixteen equalizer bands
// (the 16-band EQ); sox's pitch is SoxPeer/pitch of modfx_bench.cpp.
#include <string>
#include <vector>

#include "bench/fxbench.h"

namespace {

struct TSpectral {
  const char* Name;
  const char* Factory;
  std::vector<std::pair<Integer, Integer>> Rows;
};

const std::vector<TSpectral>& Cards() {
  static const std::vector<TSpectral> K = {
      {"FFTFilter/8192", "NewCardForFFTFilter", {}},
      {"FFTFilter/1024", "NewCardForFFTFilter", {{6, 10}}},
      {"FFTFilter/8192+filter", "NewCardForFFTFilter", {{10, 1}}},
      {"Vocoder/8192", "NewCardForFFTVocoder", {}},
      {"Vocoder/1024", "NewCardForFFTVocoder", {{6, 10}}},
      {"16BandEQ/8192", "NewCardForFFT16BandEQ", {{32, 16}}},
      {"16BandEQ/8192+modulation", "NewCardForFFT16BandEQ", {{32, 16}, {31, 1}}},
      {"16BandEQ/1024", "NewCardForFFT16BandEQ", {{6, 10}, {32, 16}}},
      {"Pitchscale/64", "NewCardForFFTPitchScale", {{4, 150}}},
      {"Vocoder16", "NewCardForVocoder16", {}},
      {"EQVocoder/3 bands", "NewCardForEQVocoder", {}},
      {"Convolution/4", "NewCardForConvolution", {}},
      {"Convolution/256", "NewCardForConvolution", {{7, 256}}},
  };
  return K;
}

void BM_SpectralCard(benchmark::State& State, const TSpectral* C) { fxbench::CardBlocks(State, C->Factory, C->Rows); }

const bool kRegistered = [] {
  for (const TSpectral& C : Cards())
    benchmark::RegisterBenchmark((std::string("SpectralCard/") + C.Name).c_str(), BM_SpectralCard, &C);
  static std::string Fir = "fir";
  for (int k = 0; k < 256; ++k) Fir += " 0.004";
  static std::string Eq;
  for (int b = 0; b < 16; ++b) Eq += " equalizer " + std::to_string(40 * (1 << b / 2) * (b % 2 ? 3 : 2) / 2) + " 1q 3";
  fxbench::RegisterSoxPeer("fir 256", Fir.c_str());
  fxbench::RegisterSoxPeer("sinc lowpass", "sinc -5512");
  fxbench::RegisterSoxPeer("equalizer x16", Eq.c_str());
  return true;
}();

}  // namespace

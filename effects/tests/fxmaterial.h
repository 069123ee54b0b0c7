// Recorded sound nobody here wrote (the WAV files of alsa-utils and
// sound-icons), read with libsndfile, played through a card, and the same
// sound through sox for the effects sox has a like of.
#pragma once

#include <sndfile.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effects/tests/fxharness.h"

inline constexpr const char* kVoice = "/usr/share/sounds/alsa/Front_Center.wav";
inline constexpr const char* kNoise = "/usr/share/sounds/alsa/Noise.wav";
inline constexpr const char* kCembalo = "/usr/share/sounds/sound-icons/cembalo-1.wav";

struct TSound {
  Integer Rate = 0;
  std::vector<Single> Samples;  // the first channel, full scale 1
};

inline bool ReadSound(const char* Path, TSound& S) {
  SF_INFO Info{};
  SNDFILE* F = sf_open(Path, SFM_READ, &Info);
  if (!F) return false;
  std::vector<float> All(static_cast<size_t>(Info.frames * Info.channels));
  sf_readf_float(F, All.data(), Info.frames);
  sf_close(F);
  S.Rate = Info.samplerate;
  for (sf_count_t i = 0; i < Info.frames; ++i) S.Samples.push_back(All[static_cast<size_t>(i * Info.channels)]);
  return !S.Samples.empty();
}

// The card's left output for the sound on both channels, as long as the
// sound and Tail frames of silence after it.
inline std::vector<Single> Through(TFXHarness& H, const TSound& S, Integer Tail = 0) {
  const size_t Start = H.Left.size();
  const size_t Count = S.Samples.size() + static_cast<size_t>(Tail);
  H.Run(static_cast<Integer>(Count), [&](Integer n) {
    const size_t i = static_cast<size_t>(n) - Start;
    const Single X = i < S.Samples.size() ? S.Samples[i] : 0.0f;
    return std::pair<Single, Single>(X, X);
  });
  return std::vector<Single>(H.Left.begin() + static_cast<std::ptrdiff_t>(Start),
                             H.Left.begin() + static_cast<std::ptrdiff_t>(Start + Count));
}

inline bool HaveSox() { return std::system("command -v sox > /dev/null 2>&1") == 0; }

// The first channel of Path through sox's Effect (its arguments), Count
// samples as floats; false when sox failed or gave fewer.
inline bool SoxThrough(const char* Path, const std::string& Effect, size_t Count, std::vector<float>& Out) {
  const std::filesystem::path File = std::filesystem::temp_directory_path() /
                                     ("vorna-fx-sox-" + std::to_string(::getpid()) + ".f32");
  const std::string Command = std::string("sox -D '") + Path + "' -t f32 -c 1 '" + File.string() + "' " + Effect +
                              " 2> /dev/null";
  Out.assign(Count, 0.0f);
  bool Ok = std::system(Command.c_str()) == 0;
  if (Ok) {
    std::ifstream In(File, std::ios::binary);
    In.read(reinterpret_cast<char*>(Out.data()), static_cast<std::streamsize>(Count * sizeof(float)));
    Ok = static_cast<size_t>(In.gcount()) == Count * sizeof(float);
  }
  std::filesystem::remove(File);
  return Ok;
}

inline double Peak(const std::vector<Single>& V) {
  double P = 0;
  for (Single S : V) P = std::max(P, double(std::fabs(S)));
  return P;
}

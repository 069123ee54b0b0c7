// The sine the JACK tests play through the engine and the walk that
// matches what a capturing client received against its 16-bit conversion.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/enginetypes.h"

namespace enginetest {

constexpr double kPi = 3.14159265358979323846;

// Left: 4.0 (16384 steps) x sin at 440 Hz; right: -2.0 x the same.
struct Sine {
  long long Frame = 0;
  static float Left(long long n) { return float(4.0 * std::sin(2.0 * kPi * 440.0 * double(n) / 44100.0)); }
  static float Right(long long n) { return -0.5f * Left(n); }
};

inline void SineSource(TSoundEngineCallbackArg* arg) {
  auto* s = static_cast<Sine*>(arg->UserData);
  auto* req = static_cast<TSoundEngineAudioBlock*>(arg->Payload);
  auto* out = static_cast<float*>(req->Data);
  for (Integer i = 0; i + 1 < req->Count; i += 2, ++s->Frame) {
    out[i] = Sine::Left(s->Frame);
    out[i + 1] = Sine::Right(s->Frame);
  }
}

// The 16-bit value a float must reach the device as: 4096 steps per 1.0,
// rounded half to even, clipped.
inline int Expected(float x) {
  double v = std::nearbyint(double(x * 4096.0f));
  return int(std::fmax(-32768.0, std::fmin(32767.0, v)));
}

inline bool FrameMatches(const std::vector<float>& L, const std::vector<float>& R, size_t k,
                  long long n) {
  if (n < 0) return false;
  return std::abs(int(std::lrint(double(L[k]) * 32768.0)) - Expected(Sine::Left(n))) <= 1 &&
         std::abs(int(std::lrint(double(R[k]) * 32768.0)) - Expected(Sine::Right(n))) <= 1;
}

struct SineMatch {
  size_t Matched = 0, LongestRun = 0, Resyncs = 0;
};

// Walks the captured frames [from, to) against the sine, frame 1 at
// "from". Where the captured signal jumps (a skipped server cycle), the
// sine's frame is found again from the next 32 frames; the sine repeats
// exactly every 4410 frames.
inline SineMatch MatchSine(const std::vector<float>& L, const std::vector<float>& R, size_t from,
                    size_t to) {
  SineMatch m;
  long long offset = (long long)from - 1;  // captured frame - sine frame
  size_t run = 0;
  for (size_t k = from; k < to && k < L.size(); ++k) {
    if (FrameMatches(L, R, k, (long long)k - offset)) {
      ++m.Matched;
      m.LongestRun = std::max(m.LongestRun, ++run);
      continue;
    }
    run = 0;
    for (long long n = 0; n < 4410 && k + 32 < L.size(); ++n) {
      bool all = true;
      for (size_t j = 0; j < 32 && all; ++j) all = FrameMatches(L, R, k + j, n + (long long)j);
      if (all) {
        offset = (long long)k - n;
        ++m.Resyncs;
        --k;  // this frame again, with the new offset
        break;
      }
    }
  }
  return m;
}

}  // namespace enginetest

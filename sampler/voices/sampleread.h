// Reading 16-bit sample data at a fractional frame position, in five
// interpolation modes for mono and interleaved stereo data. Results are raw
// 16-bit units; the renderers scale them. The routines never check bounds:
// callers keep the position inside the data, and the zero tail after every
// sample's data covers the up to three values read past the current frame.
//
// The renderers' frame loops use ReadFrame, instantiated for one mode and
// channel count so that the read is inlined; the routines below are the
// same reads behind a pointer, for callers that pick one at run time.
#pragma once

#include "foundation/base/qnmath.h"
#include "foundation/base/qntypes.h"

enum : Byte {
  kInterpolationNone = 0,
  kInterpolation2Point = 1,
  kInterpolation4Point = 2,
  kInterpolationLinear = 3,
  kInterpolationCubic = 4,
};
constexpr Byte kInterpolationModes = 5;

namespace SampleReadDetail {

// Catmull-Rom tension, shared with the DSP library's cubic readers.
constexpr Single kCubicHalf = 0.5f;

// The floor of the sampler: Round(x - 0.5) half to even. For a whole odd
// position it lands one frame lower with a fraction of 1.
inline Integer SampleFloor(Single X) { return RoundToInt(X - 0.5f); }

// Value k of channel C of data with Stride values per frame.
template <Integer Stride>
inline Single At(const SmallInt* D, Integer K, Integer C) {
  return static_cast<Single>(D[K * Stride + C]);
}

template <Byte Mode, Integer S>
inline Single Interpolate(const SmallInt* D, Integer I, Single F, Integer C) {
  if constexpr (Mode == kInterpolation2Point) {
    return (1.0f - F) * At<S>(D, I, C) + F * At<S>(D, I + 1, C);
  } else if constexpr (Mode == kInterpolation4Point) {
    const Integer Im = I - 1 < 0 ? 0 : I - 1;
    const Single G = 1.0f - F;
    return 0.25f * G * At<S>(D, Im, C) + 0.75f * G * At<S>(D, I, C) + 0.75f * F * At<S>(D, I + 1, C) +
           0.25f * F * At<S>(D, I + 2, C);
  } else if constexpr (Mode == kInterpolationLinear) {
    const Single X0 = At<S>(D, I, C);
    return X0 + (At<S>(D, I + 1, C) - X0) * F;
  } else {
    const Single Xm = At<S>(D, I - 1 < 0 ? 0 : I - 1, C);
    const Single X0 = At<S>(D, I, C);
    const Single X1 = At<S>(D, I + 1, C);
    const Single X2 = At<S>(D, I + 2, C);
    const Single A = kCubicHalf * (3.0f * X0 - 3.0f * X1 + X2 - Xm);
    const Single B = 2.0f * X1 + Xm - kCubicHalf * (5.0f * X0 + X2);
    const Single E = kCubicHalf * (X1 - Xm);
    return ((A * F + B) * F + E) * F + X0;
  }
}

}  // namespace SampleReadDetail

// The values of the frame at position X, one per channel, into Out.
template <Byte Mode, Integer Channels>
inline void ReadFrame(Single X, const SmallInt* D, Single* Out) {
  using namespace SampleReadDetail;
  if constexpr (Mode == kInterpolationNone && Channels == 1) {
    Out[0] = static_cast<Single>(D[RoundToInt(X)]);
  } else if constexpr (Mode == kInterpolationNone) {
    const Integer I = SampleFloor(X);
    for (Integer C = 0; C < Channels; ++C) Out[C] = At<Channels>(D, I, C);
  } else {
    const Integer I = SampleFloor(X);
    const Single F = X - static_cast<Single>(I);
    for (Integer C = 0; C < Channels; ++C) Out[C] = Interpolate<Mode, Channels>(D, I, F, C);
  }
}

using TSampleReadRoutine = void (*)(Single Position, const SmallInt* Data, Single& Left,
                                    Single& Right);

// The routine of a mode (0..4) and channel count (1, 2); nil otherwise.
TSampleReadRoutine SampleReadRoutine(Integer Mode, Integer Channels);

// Picks the routine into Routine; any other mode or channel count leaves
// Routine as it was.
void SelectReadRoutine(Integer Mode, Integer Channels, TSampleReadRoutine& Routine);

void ReadMonoNone(Single X, const SmallInt* D, Single& L, Single& R);
void ReadMono2Point(Single X, const SmallInt* D, Single& L, Single& R);
void ReadMono4Point(Single X, const SmallInt* D, Single& L, Single& R);
void ReadMonoLinear(Single X, const SmallInt* D, Single& L, Single& R);
void ReadMonoCubic(Single X, const SmallInt* D, Single& L, Single& R);
void ReadStereoNone(Single X, const SmallInt* D, Single& L, Single& R);
void ReadStereo2Point(Single X, const SmallInt* D, Single& L, Single& R);
void ReadStereo4Point(Single X, const SmallInt* D, Single& L, Single& R);
void ReadStereoLinear(Single X, const SmallInt* D, Single& L, Single& R);
void ReadStereoCubic(Single X, const SmallInt* D, Single& L, Single& R);

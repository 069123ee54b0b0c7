#include "sampler/voices/sampleread.h"

#include "foundation/base/qnmath.h"

namespace {

// Catmull-Rom tension, shared with the DSP library's cubic readers.
constexpr Single kCubicHalf = 0.5f;

// The floor of the sampler: Round(x - 0.5) half to even. For a whole odd
// position it lands one frame lower with a fraction of 1.
inline Integer SampleFloor(Single X) { return RoundToInt(X - 0.5f); }

// Value k of channel C of data with Stride values per frame.
inline Single At(const SmallInt* D, Integer K, Integer Stride, Integer C) {
  return static_cast<Single>(D[K * Stride + C]);
}

inline Single TwoPoint(const SmallInt* D, Integer I, Single F, Integer S, Integer C) {
  return (1.0f - F) * At(D, I, S, C) + F * At(D, I + 1, S, C);
}

inline Single FourPoint(const SmallInt* D, Integer I, Single F, Integer S, Integer C) {
  const Integer Im = I - 1 < 0 ? 0 : I - 1;
  const Single G = 1.0f - F;
  return 0.25f * G * At(D, Im, S, C) + 0.75f * G * At(D, I, S, C) + 0.75f * F * At(D, I + 1, S, C) +
         0.25f * F * At(D, I + 2, S, C);
}

inline Single Linear(const SmallInt* D, Integer I, Single F, Integer S, Integer C) {
  const Single X0 = At(D, I, S, C);
  return X0 + (At(D, I + 1, S, C) - X0) * F;
}

inline Single Cubic(const SmallInt* D, Integer I, Single F, Integer S, Integer C) {
  const Single Xm = At(D, I - 1 < 0 ? 0 : I - 1, S, C);
  const Single X0 = At(D, I, S, C);
  const Single X1 = At(D, I + 1, S, C);
  const Single X2 = At(D, I + 2, S, C);
  const Single A = kCubicHalf * (3.0f * X0 - 3.0f * X1 + X2 - Xm);
  const Single B = 2.0f * X1 + Xm - kCubicHalf * (5.0f * X0 + X2);
  const Single E = kCubicHalf * (X1 - Xm);
  return ((A * F + B) * F + E) * F + X0;
}

}  // namespace

void ReadMonoNone(Single X, const SmallInt* D, Single& L, Single& R) {
  L = R = static_cast<Single>(D[RoundToInt(X)]);
}

void ReadMono2Point(Single X, const SmallInt* D, Single& L, Single& R) {
  const Integer I = SampleFloor(X);
  L = R = TwoPoint(D, I, X - static_cast<Single>(I), 1, 0);
}

void ReadMono4Point(Single X, const SmallInt* D, Single& L, Single& R) {
  const Integer I = SampleFloor(X);
  L = R = FourPoint(D, I, X - static_cast<Single>(I), 1, 0);
}

void ReadMonoLinear(Single X, const SmallInt* D, Single& L, Single& R) {
  const Integer I = SampleFloor(X);
  L = R = Linear(D, I, X - static_cast<Single>(I), 1, 0);
}

void ReadMonoCubic(Single X, const SmallInt* D, Single& L, Single& R) {
  const Integer I = SampleFloor(X);
  L = R = Cubic(D, I, X - static_cast<Single>(I), 1, 0);
}

void ReadStereoNone(Single X, const SmallInt* D, Single& L, Single& R) {
  const Integer I = SampleFloor(X);
  L = At(D, I, 2, 0);
  R = At(D, I, 2, 1);
}

void ReadStereo2Point(Single X, const SmallInt* D, Single& L, Single& R) {
  const Integer I = SampleFloor(X);
  const Single F = X - static_cast<Single>(I);
  L = TwoPoint(D, I, F, 2, 0);
  R = TwoPoint(D, I, F, 2, 1);
}

void ReadStereo4Point(Single X, const SmallInt* D, Single& L, Single& R) {
  const Integer I = SampleFloor(X);
  const Single F = X - static_cast<Single>(I);
  L = FourPoint(D, I, F, 2, 0);
  R = FourPoint(D, I, F, 2, 1);
}

void ReadStereoLinear(Single X, const SmallInt* D, Single& L, Single& R) {
  const Integer I = SampleFloor(X);
  const Single F = X - static_cast<Single>(I);
  L = Linear(D, I, F, 2, 0);
  R = Linear(D, I, F, 2, 1);
}

void ReadStereoCubic(Single X, const SmallInt* D, Single& L, Single& R) {
  const Integer I = SampleFloor(X);
  const Single F = X - static_cast<Single>(I);
  L = Cubic(D, I, F, 2, 0);
  R = Cubic(D, I, F, 2, 1);
}

TSampleReadRoutine SampleReadRoutine(Integer Mode, Integer Channels) {
  static constexpr TSampleReadRoutine Table[kInterpolationModes][2] = {
      {ReadMonoNone, ReadStereoNone},       {ReadMono2Point, ReadStereo2Point},
      {ReadMono4Point, ReadStereo4Point},   {ReadMonoLinear, ReadStereoLinear},
      {ReadMonoCubic, ReadStereoCubic},
  };
  if (Mode < 0 || Mode >= kInterpolationModes || Channels < 1 || Channels > 2) return nullptr;
  return Table[Mode][Channels - 1];
}

void SelectReadRoutine(Integer Mode, Integer Channels, TSampleReadRoutine& Routine) {
  if (TSampleReadRoutine R = SampleReadRoutine(Mode, Channels)) Routine = R;
}

/*
 * Transforms complex arrays whose length is a power of two. FourierTransform checks the size and
 * hands over to FourierTransformBits, which copies the input in bit-reversed order and then
 * combines ever longer blocks inside the output arrays. ForwardFFT and InverseFFT pass angles of
 * opposite sign, and the inverse also divides by the length.
 */
#include "dsp/fft/fft.h"

#include <cmath>
#include <cstdio>

namespace {
constexpr Single kTwoPi = 6.2831853071795864769f;
}

bool IsPowerOfTwo(SmallInt N) {
  const Integer V = static_cast<Word>(N);  // 32768 arrives as -32768
  if (V < 2) return false;
  // A power of two has a single set bit, which V - 1 clears: 8 & 7 is 0, but 12 & 11 is 8.
  return (V & (V - 1)) == 0;
}

Integer BitsNeeded(Integer N) {
  for (Integer i = 0; i <= 16; ++i)
    if (N & (1 << i)) return i;
  return 0;
}

Integer ReverseBits(Integer Index, Integer NumBits) {
  Integer R = 0;
  for (Integer i = 0; i < NumBits; ++i) {
    R = (R << 1) | (Index & 1);
    Index >>= 1;
  }
  return R;
}

// NumSamples must equal 1 << NumBits, or the reversed indices no longer match the output slots.
// The outputs must not share memory with the inputs, since the copy would overwrite samples not
// yet read.
void FourierTransformBits(Word NumSamples, Integer NumBits, const Single* RealIn,
                          const Single* ImagIn, Single* RealOut, Single* ImagOut,
                          Single AngleNumerator) {
  const Integer N = NumSamples;
  for (Integer i = 0; i < N; ++i) {
    // With 3 bits, sample 1 (001) goes to slot 4 (100).
    const Integer j = ReverseBits(i, NumBits);
    RealOut[j] = RealIn[i];
    ImagOut[j] = ImagIn ? ImagIn[i] : 0.0f;
  }
  Integer H = 1;
  for (Integer S = 2; S <= N; S <<= 1) {
    const Double D = static_cast<Double>(AngleNumerator) / S;
    const Double SinHalf = std::sin(D / 2);
    // Alpha equals 1 - cos(D); the half-angle form keeps its precision when D is small.
    const Double Alpha = 2 * SinHalf * SinHalf;
    const Double Beta = std::sin(D);
    for (Integer Start = 0; Start < N; Start += S) {
      Double WR = 1, WI = 0;
      for (Integer j = Start; j < Start + H; ++j) {
        const Integer k = j + H;
        const Double TR = WR * RealOut[k] - WI * ImagOut[k];
        const Double TI = WR * ImagOut[k] + WI * RealOut[k];
        // Slot k is written first because it needs the old value of slot j.
        RealOut[k] = static_cast<Single>(RealOut[j] - TR);
        ImagOut[k] = static_cast<Single>(ImagOut[j] - TI);
        RealOut[j] = static_cast<Single>(RealOut[j] + TR);
        ImagOut[j] = static_cast<Single>(ImagOut[j] + TI);
        // Turns the factor by angle D; both parts come from the old pair before either is
        // replaced.
        const Double NR = WR - (Alpha * WR + Beta * WI);
        const Double NI = WI - (Alpha * WI - Beta * WR);
        WR = NR;
        WI = NI;
      }
    }
    H = S;
  }
}

bool FourierTransform(Word NumSamples, const Single* RealIn, const Single* ImagIn,
                      Single* RealOut, Single* ImagOut, Single AngleNumerator) {
  if (!IsPowerOfTwo(static_cast<SmallInt>(NumSamples)) || NumSamples <= 1) {
    // A wrong size is a caller's fault; report it and leave the outputs
    // alone rather than end the whole program mid-performance.
    std::printf("Error in procedure Fourier:  NumSamples=%u is not a positive integer power of 2.\n",
                static_cast<unsigned>(NumSamples));
    std::fflush(stdout);
    return false;
  }
  FourierTransformBits(NumSamples, BitsNeeded(NumSamples), RealIn, ImagIn, RealOut, ImagOut,
                       AngleNumerator);
  return true;
}

bool ForwardFFT(Word NumSamples, const Single* RealIn, const Single* ImagIn, Single* RealOut,
                Single* ImagOut) {
  return FourierTransform(NumSamples, RealIn, ImagIn, RealOut, ImagOut, kTwoPi);
}

bool InverseFFT(Word NumSamples, const Single* RealIn, const Single* ImagIn, Single* RealOut,
                Single* ImagOut) {
  if (!FourierTransform(NumSamples, RealIn, ImagIn, RealOut, ImagOut, -kTwoPi)) return false;
  // Undoes the gain of N: four ones go forward to 4, 0, 0, 0 and come back as four 4s before this
  // scaling.
  const Single Inv = 1.0f / NumSamples;
  for (Integer i = 0; i < NumSamples; ++i) {
    RealOut[i] *= Inv;
    ImagOut[i] *= Inv;
  }
  return true;
}

// Radix-2 complex FFT, decimation in time, in the sign convention
// X[k] = sum of x[n] e^(+i AngleNumerator n k / N). Used by the oscilloscope's
// spectrum view and by modular modules.
#pragma once

#include "foundation/base/qntypes.h"

// 2, 4, 8 ... 32768 (N is read as a 16-bit value).
bool IsPowerOfTwo(SmallInt N);
// Index of the lowest set bit among bits 0..16, 0 when none.
Integer BitsNeeded(Integer N);
// The lowest NumBits bits of Index in reverse order.
Integer ReverseBits(Integer Index, Integer NumBits);

// A size that is not a power of two above 1 writes the size error to the
// standard output and leaves the outputs untouched; the answer is false.
bool FourierTransform(Word NumSamples, const Single* RealIn, const Single* ImagIn,
                      Single* RealOut, Single* ImagOut, Single AngleNumerator);
// The same with the bit count given and no size check.
void FourierTransformBits(Word NumSamples, Integer NumBits, const Single* RealIn,
                          const Single* ImagIn, Single* RealOut, Single* ImagOut,
                          Single AngleNumerator);
// Angle numerator 2 pi. ImagIn may be nullptr for a real input.
bool ForwardFFT(Word NumSamples, const Single* RealIn, const Single* ImagIn, Single* RealOut,
                Single* ImagOut);
// Angle numerator -2 pi, then every output divided by N.
bool InverseFFT(Word NumSamples, const Single* RealIn, const Single* ImagIn, Single* RealOut,
                Single* ImagOut);

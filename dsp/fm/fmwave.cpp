/*
 * Computes one sample of a numbered waveform for a phase counted in cycles. The signed fraction of
 * the phase drives the periodic shapes, while several others feed the raw phase to sine, tangent
 * or exponential functions and so do not repeat from cycle to cycle. The noise types ignore the
 * phase and draw from a generator kept per thread, so their values depend on the earlier draws on
 * that thread.
 */
#include "dsp/fm/fmwave.h"

#include <cmath>
#include <cstdint>

#include "dsp/oscillators/dsprandom.h"

namespace {

constexpr Single Pi = 3.14159265f;  // single precision: tan(Pi) is a small non-zero value
constexpr Single TwoPi = 2.0f * Pi;

thread_local TDSPRandom WaveRandom;

// Keeps the sign of the input: 2.25 gives 0.25 and -2.25 gives -0.25, so P lies between -1 and 1
// rather than 0 and 1.
inline Single FracSigned(Single X) { return X - std::trunc(X); }

// The square-root waves are meant for phases of 0 and up; a negative phase
// reads as 0 rather than giving an undefined value.
inline Single SafeSqrt(Single X) { return X > 0 ? std::sqrt(X) : 0.0f; }

}  // namespace

Single FMWaveValue(Byte Type, Single Phase) {
  const Single X = Phase;
  const Single P = FracSigned(X);
  // Read as signed, so a byte of 200 becomes -56. Anything outside 0..31 turns into 30, which has
  // no case of its own and ends at the plain sine.
  Integer T = static_cast<int8_t>(Type);
  if (T < 0 || T > 31) T = 30;
  switch (T) {
    case 0:
      return 2 * P - 1;
    case 1:
      return (P < 0.1f || P > 0.9f) ? 1 - 2 * P : std::cos(TwoPi * P);
    case 2:
      return P < 0.5f ? 2 * P : 1 - 2 * P;
    case 3:
      return P < 0.5f ? 4 * P - 1 : 3 - 4 * P;
    case 4:
      return 2 * (P - 0.5f);
    case 5:
      return P < 0.5f ? 1.0f : -1.0f;
    case 6:
      return std::sin(TwoPi * X);
    case 7:
      // A trapezoid: up to 1 at 0.125, held to 0.375, down to -1 at 0.625, held to 0.875 and back
      // to 0.
      if (P < 0.125f) return 8 * P;
      if (P < 0.375f) return 1;
      if (P < 0.625f) return 4 - 8 * P;
      if (P < 0.875f) return -1;
      return 8 * P - 8;
    case 8: {
      // C runs through two periods per cycle, giving one positive hump in the first half and one
      // negative in the second; at P = 0.25 it is -1 and the result is 1.
      const Single C = std::cos(4 * Pi * P);
      return P < 0.5f ? (1 - C) / 2 : (C - 1) / 2;
    }
    case 9: {
      const Single C = std::cos(8 * Pi * P);
      return P < 0.5f ? (1 - C) / 2 : (C - 1) / 2;
    }
    case 10: {
      const Single R = 6 * P;
      const Single C = std::cos(Pi * R);
      // Cosine-eased sixths that join without jumps: 0 to 0.5, to 1, to 0, to -0.5, to -1 and back
      // to 0.
      if (R < 1) return (1 - C) / 4;
      if (R < 2) return (C + 3) / 4;
      if (R < 3) return (C + 1) / 2;
      if (R < 4) return (-C - 1) / 4;
      if (R < 5) return (C - 3) / 4;
      return (C - 1) / 2;
    }
    case 11: {
      const Single R = 6 * P;
      const Single C = std::cos(Pi * R);
      if (R < 1) return (1 - C) / 4;
      if (R < 2) return (C + 3) / 4;
      if (R < 3) return (C + 1) / 2;
      // Differs from type 10 in the negative half, which drops straight to -1 and then returns by
      // way of -0.5.
      if (R < 4) return (-C - 1) / 2;
      if (R < 5) return (-C - 3) / 4;
      return (C - 1) / 4;
    }
    case 12: {
      const Single R = 6 * P;
      const Single C = std::cos(Pi * R);
      if (R < 1) return (1 - C) / 2;
      if (R < 2) return 1;
      if (R < 3) return (C + 1) / 2;
      if (R < 4) return (-C - 1) / 2;
      if (R < 5) return -1;
      return (C - 1) / 2;
    }
    case 13:
    case 14: {
      const Single V = 8 * P;
      // The peaks run 1, H, -H, -1 over the cycle. Type 13 halves the inner two and scales
      // everything by 0.1, so it peaks at 0.1 and 0.05.
      const Single H = T == 13 ? 0.5f : 1.0f;
      Single Y;
      if (V < 1)
        Y = V;
      else if (V < 2)
        Y = 2 - V;
      else if (V < 3)
        Y = (V - 2) * H;
      else if (V < 5)
        Y = (4 - V) * H;
      else if (V < 6)
        Y = (V - 6) * H;
      else if (V < 7)
        Y = 6 - V;
      else
        Y = V - 8;
      return T == 13 ? Y * 0.1f : Y;
    }
    case 15: {
      Single Y;
      // P picks the function but the raw phase is its argument, in radians, so each cycle differs.
      if (P > 0.9f)
        Y = std::cos(X);
      else if (P > 0.8f)
        Y = std::sin(X);
      else if (P > 0.7f)
        Y = std::cos(X);
      else if (P > 0.6f)
        Y = std::sin(X);
      else if (P > 0.5f)
        Y = std::sin(X);
      else if (P > 0.4f)
        Y = std::cos(X);
      else if (P > 0.3f)
        Y = std::sin(X);
      else if (P > 0.2f)
        Y = std::tan(X);
      else if (P > 0.1f)
        Y = std::sin(X);
      else
        Y = std::tan(X);
      return 0.25f * Y;
    }
    case 16:
      return 1.2f * std::sin(std::exp(X) + 0.1f);
    case 17:
      return P > 0.5f ? std::sin(Pi * X) - std::cos(Pi * X) : std::sin(Pi * X);
    case 18:
    case 19: {
      const Single Tn = std::tan(std::sin(X));
      // tan(Pi) is tiny here, so the sine branch stays close to 0 for moderate phases.
      return FracSigned(Tn) > 0.5f ? 0.5f * std::sin(X * std::tan(Pi)) : 0.5f * std::cos(Pi * X);
    }
    case 20: {
      Single Y;
      if (P > 0.75f)
        Y = std::sin(X);
      else if (P > 0.25f)
        Y = std::cos(X);
      else
        Y = SafeSqrt(X);
      return 0.25f * Y;
    }
    case 21:
      return std::cos(std::exp(X) - 9);
    case 22: {
      Single Y;
      if (P > 0.75f)
        Y = std::cos(X);
      else if (P > 0.25f)
        Y = SafeSqrt(X);
      else
        Y = std::tan(X);
      return 0.25f * Y;
    }
    case 23:
      // Equal to exp(X / 2), so the value grows with the raw phase, starting from (1 - 4) x 0.2 =
      // -0.6 at X = 0.
      return (std::sqrt(std::exp(X)) - 4) * 0.2f;
    case 24:
      return 0.25f * (FracSigned(std::tan(X)) > 0.5f ? SafeSqrt(Pi * X) : std::tan(Pi * X));
    case 25:
      return (std::exp(X) - 9) * 0.2f * 0.02f;
    case 26: {
      Single Y = std::tan(std::exp(X) - 0.26f) * 0.5f;
      // Limits the tangent near its poles; after the last factor the result lies within -0.5..0.5.
      if (Y < -2) Y = -2;
      if (Y > 2) Y = 2;
      return Y * 0.25f;
    }
    case 27:
      return 1.2f / std::tan(std::exp(X) - 0.26f);
    case 28:
    case 31:
      return 2 * WaveRandom.Next() - 1;
    case 29: {
      Single S = 0;
      for (int i = 0; i < 8; ++i) S += WaveRandom.Next();
      // The average of eight draws, which gathers around the middle more than the single draw of
      // types 28 and 31.
      return S / 8 * 2 - 1;
    }
    default:
      return std::sin(TwoPi * X);
  }
}

/*
 * Turns poles, zeros and resonances into the coefficients that the inline Process methods read.
 * The constructors set the number of coefficients through SetCoefficients; most setters then
 * overwrite single entries, so they rely on that layout.
 */
#include "physmodels/blocks/stkfilters.h"

#include <cmath>

namespace {

constexpr double TwoPi = 6.283185307179586;

}  // namespace

TDSPSTK_BiQuad::TDSPSTK_BiQuad() {
  const Single B[3] = {1, 0, 0}, A[3] = {1, 0, 0};
  SetCoefficients(3, B, 3, A);
}

void TDSPSTK_BiQuad::SetResonance(Single Frequency, Single Radius, bool Normalize) {
  // The poles form a conjugate pair at the given radius. Radius 0.9 gives a2 = 0.81 and,
  // normalized, b = 0.095, 0, -0.095. Without Normalize the b values stay as they were. The angle
  // depends on FSampleRate, so a rate change needs a new call.
  FA[2] = Radius * Radius;
  FA[1] = static_cast<Single>(-2.0 * Radius * std::cos(TwoPi * Frequency / FSampleRate));
  if (Normalize) {
    FB[0] = 0.5f - 0.5f * FA[2];
    FB[1] = 0;
    FB[2] = -FB[0];
  }
}

TDSPSTK_PoleZero::TDSPSTK_PoleZero() {
  const Single B[2] = {1, 0}, A[2] = {1, 0};
  SetCoefficients(2, B, 2, A);
}

void TDSPSTK_PoleZero::SetBlockZero(Single Pole) {
  // With b = 1, -1 a constant input cancels itself out.
  FB[0] = 1;
  FB[1] = -1;
  FA[0] = 1;
  FA[1] = -Pole;
}

TDSPSTK_OnePole::TDSPSTK_OnePole() {
  const Single B[1] = {0.1f}, A[2] = {1, -0.9f};
  SetCoefficients(1, B, 2, A);
}

void TDSPSTK_OnePole::SetPole(Single Pole) {
  // Pole 0.9 gives b0 = 0.1 and a1 = -0.9, so the gain at DC is 0.1 / (1 - 0.9) = 1.
  FB[0] = Pole > 0 ? 1.0f - Pole : 1.0f + Pole;
  FA[1] = -Pole;
}

void TDSPSTK_OnePole::InitWithPole(Single Pole) {
  const Single B[1] = {1}, A[2] = {1, 0};
  SetCoefficients(1, B, 2, A);
  SetPole(Pole);
}

TDSPSTK_OneZero::TDSPSTK_OneZero() {
  const Single B[2] = {0.5f, 0.5f}, A[1] = {1};
  SetCoefficients(2, B, 1, A);
}

void TDSPSTK_OneZero::SetZero(Single Zero) {
  // The divisor is 1 + |Zero|, never below 1. Zero = -1 gives 0.5 and 0.5, the plain average.
  FB[0] = Zero > 0 ? 1.0f / (1.0f + Zero) : 1.0f / (1.0f - Zero);
  FB[1] = -Zero * FB[0];
}

TDSPSTK_TwoZero::TDSPSTK_TwoZero() {
  const Single B[3] = {1, 0, 0}, A[1] = {1};
  SetCoefficients(3, B, 1, A);
}

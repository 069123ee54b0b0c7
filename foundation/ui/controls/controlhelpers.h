// Windows-style MulDiv, which the gradient painters' band colours and
// strip positions are defined by.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/base/qnmath.h"
#include "foundation/base/qntypes.h"

namespace controls_detail {

// a * b / c in 64 bits, rounded to the nearest integer with halves away from
// zero; -1 for a zero divisor (the Win32 contract the gradients were tuned on).
inline Integer MulDiv(Integer a, Integer b, Integer c) {
  if (c == 0) return -1;
  int64_t p = static_cast<int64_t>(a) * b;
  int64_t q = c;
  bool neg = (p < 0) != (q < 0);
  uint64_t ap = p < 0 ? static_cast<uint64_t>(-p) : static_cast<uint64_t>(p);
  uint64_t aq = q < 0 ? static_cast<uint64_t>(-q) : static_cast<uint64_t>(q);
  uint64_t r = (ap + aq / 2) / aq;
  return neg ? -static_cast<Integer>(r) : static_cast<Integer>(r);
}

}  // namespace controls_detail

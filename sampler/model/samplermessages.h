// Card messages about sampler data. The zone-edit message carries Singles
// in its second to fourth parameters; a Single travels as its 32-bit
// pattern in the low half of the parameter.
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/base/qntypes.h"

constexpr Integer kSamplerZoneEditedMessage = 8021;  // P2 bank, P3 instrument, P4 code

inline intptr_t SingleToMessageParam(Single X) {
  uint32_t Bits;
  std::memcpy(&Bits, &X, sizeof Bits);
  return static_cast<intptr_t>(Bits);
}

inline Single MessageParamToSingle(intptr_t P) {
  const uint32_t Bits = static_cast<uint32_t>(static_cast<uintptr_t>(P));
  Single X;
  std::memcpy(&X, &Bits, sizeof X);
  return X;
}

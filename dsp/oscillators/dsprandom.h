// A small random generator owned by each kernel that needs noise. Kernels keep
// their own state instead of sharing the process-wide generator, so voices
// never contend for it on the rendering thread and a kernel can be replaced
// without touching any other.
#pragma once

#include <cstdint>

#include "foundation/base/qntypes.h"

struct TDSPRandom {
  uint32_t State = 0x9E3779B9u;

  // Seeds from a value that differs per object (its address, say) so that
  // two noise voices started together do not play the same noise.
  void SeedFrom(uintptr_t Value) {
    uint64_t Z = static_cast<uint64_t>(Value) + 0x9E3779B97F4A7C15ull;
    Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
    Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
    Z ^= Z >> 31;
    State = static_cast<uint32_t>(Z) | 1u;
  }

  // Uniform in [0, 1) (xorshift32; 24 bits so the Single is exact).
  Single Next() {
    uint32_t X = State;
    X ^= X << 13;
    X ^= X >> 17;
    X ^= X << 5;
    State = X;
    return static_cast<Single>(X >> 8) * (1.0f / 16777216.0f);
  }
};

// Shared read-only input blocks. An input that nothing feeds points at the
// block holding its default value, so every routine can read its inputs
// unconditionally. The blocks are read concurrently by every rendering
// thread and are never written after start-up.
#pragma once

#include "foundation/base/qntypes.h"

// Each block has room for 963 Singles; the first 962 hold the value and the
// last stays 0.0. Blocks longer than 962 samples would read past them; the
// system runs 1-ms blocks (at most 192 samples).
constexpr Integer ConstBlockCapacity = 963;
constexpr Integer ConstBlockFilled = 962;

using TConstBlock = Single[ConstBlockCapacity];

// The blocks one after the other, in this order. The ninth holds the
// envelopes' default time of 512 ms.
struct TConstBlockStore {
  TConstBlock Zero;
  TConstBlock One;
  TConstBlock Two;
  TConstBlock Three;
  TConstBlock Half;
  TConstBlock SixtyFour;
  TConstBlock Hundred;
  TConstBlock FortyEight;
  TConstBlock FiveTwelve;
};

// The storage is already filled when the program image is loaded, so a
// kernel built during static initialisation reads valid values too. Only
// InitConstantBlocks writes it.
extern TConstBlockStore ConstantBlockStore;

// (Re)writes the values into the first 962 entries of every block. Run once
// at program start; it cannot fail.
void InitConstantBlocks();

inline constexpr const TConstBlock& ConstBlockZero = ConstantBlockStore.Zero;
inline constexpr const TConstBlock& ConstBlockOne = ConstantBlockStore.One;
inline constexpr const TConstBlock& ConstBlockTwo = ConstantBlockStore.Two;
inline constexpr const TConstBlock& ConstBlockThree = ConstantBlockStore.Three;
inline constexpr const TConstBlock& ConstBlockHalf = ConstantBlockStore.Half;
inline constexpr const TConstBlock& ConstBlock64 = ConstantBlockStore.SixtyFour;
inline constexpr const TConstBlock& ConstBlock100 = ConstantBlockStore.Hundred;
inline constexpr const TConstBlock& ConstBlock48 = ConstantBlockStore.FortyEight;
inline constexpr const TConstBlock& ConstBlock512 = ConstantBlockStore.FiveTwelve;

// The names the kernels use for the same blocks.
inline constexpr const TConstBlock& ZeroBlock = ConstantBlockStore.Zero;
inline constexpr const TConstBlock& OneBlock = ConstantBlockStore.One;
inline constexpr const TConstBlock& TwoBlock = ConstantBlockStore.Two;
inline constexpr const TConstBlock& ThreeBlock = ConstantBlockStore.Three;
inline constexpr const TConstBlock& HalfBlock = ConstantBlockStore.Half;
inline constexpr const TConstBlock& SixtyFourBlock = ConstantBlockStore.SixtyFour;
inline constexpr const TConstBlock& HundredBlock = ConstantBlockStore.Hundred;
inline constexpr const TConstBlock& FortyEightBlock = ConstantBlockStore.FortyEight;
inline constexpr const TConstBlock& FiveTwelveBlock = ConstantBlockStore.FiveTwelve;

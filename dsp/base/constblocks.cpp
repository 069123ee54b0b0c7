#include "dsp/base/constblocks.h"

namespace {

struct TConstBlockValues {
  Single Zero, One, Two, Three, Half, SixtyFour, Hundred, FortyEight, FiveTwelve;
};

constexpr TConstBlockValues kValues{0.0f, 1.0f, 2.0f, 3.0f, 0.5f, 64.0f, 100.0f, 48.0f, 512.0f};

// One loop over the filled indices writes every block; the entry past them
// is left as it was (0.0).
constexpr void FillStore(TConstBlockStore& S) {
  for (Integer i = 0; i < ConstBlockFilled; ++i) {
    S.Zero[i] = kValues.Zero;
    S.One[i] = kValues.One;
    S.Two[i] = kValues.Two;
    S.Three[i] = kValues.Three;
    S.Half[i] = kValues.Half;
    S.SixtyFour[i] = kValues.SixtyFour;
    S.Hundred[i] = kValues.Hundred;
    S.FortyEight[i] = kValues.FortyEight;
    S.FiveTwelve[i] = kValues.FiveTwelve;
  }
}

constexpr TConstBlockStore MakeStore() {
  TConstBlockStore S{};
  FillStore(S);
  return S;
}

}  // namespace

// Filled at compile time: no kernel can see an empty block, whatever the
// order in which start-up code runs.
constinit TConstBlockStore ConstantBlockStore = MakeStore();

void InitConstantBlocks() { FillStore(ConstantBlockStore); }

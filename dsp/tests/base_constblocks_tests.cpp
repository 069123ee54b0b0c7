// The shared constant input blocks.
#include <gtest/gtest.h>

#include "dsp/base/constblocks.h"

namespace {

struct BlockCase {
  const char* Name;
  const TConstBlock* Block;
  const TConstBlock* KernelName;  // the same block under the kernels' name
  Single Value;
};

// The row order is the blocks' order in memory, which the last test checks pair by pair;
// re-sorting the table makes that test fail.
const BlockCase kBlocks[] = {
    {"zero", &ConstBlockZero, &ZeroBlock, 0.0f},
    {"one", &ConstBlockOne, &OneBlock, 1.0f},
    {"two", &ConstBlockTwo, &TwoBlock, 2.0f},
    {"three", &ConstBlockThree, &ThreeBlock, 3.0f},
    {"half", &ConstBlockHalf, &HalfBlock, 0.5f},
    {"64", &ConstBlock64, &SixtyFourBlock, 64.0f},
    {"100", &ConstBlock100, &HundredBlock, 100.0f},
    {"48", &ConstBlock48, &FortyEightBlock, 48.0f},
    {"512", &ConstBlock512, &FiveTwelveBlock, 512.0f},
};

void ExpectFilled() {
  for (const BlockCase& C : kBlocks) {
    const TConstBlock& B = *C.Block;
    for (Integer i = 0; i < ConstBlockFilled; ++i) ASSERT_EQ(B[i], C.Value) << C.Name << "[" << i << "]";
    // Index 961 is the last filled entry and 962 the last of the 963, so this pair pins the end of
    // the fill from both sides, whatever ConstBlockFilled says.
    EXPECT_EQ(B[961], C.Value) << C.Name;
    EXPECT_EQ(B[962], 0.0f) << C.Name << ": the entry past the fill stays 0";
  }
}

// Calls no fill itself, so the values must already be in place when the tests begin.
TEST(ConstantBlocks, HoldTheirValuesFromTheStart) { ExpectFilled(); }

TEST(ConstantBlocks, StartUpFillIsRepeatable) {
  InitConstantBlocks();
  ExpectFilled();
  InitConstantBlocks();
  ExpectFilled();
}

TEST(ConstantBlocks, LieOneAfterTheOtherInOrder) {
  for (size_t k = 0; k < std::size(kBlocks); ++k) {
    EXPECT_EQ(kBlocks[k].Block, kBlocks[k].KernelName) << kBlocks[k].Name;
    EXPECT_EQ(sizeof(*kBlocks[k].Block), sizeof(Single) * 963);
    if (k > 0) {
      // Start addresses exactly one capacity apart leave no gap between blocks: "two" begins two
      // capacities after "zero".
      EXPECT_EQ(&(*kBlocks[k].Block)[0], &(*kBlocks[k - 1].Block)[0] + ConstBlockCapacity)
          << kBlocks[k].Name;
    }
  }
}

}  // namespace

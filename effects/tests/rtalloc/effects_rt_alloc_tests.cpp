// The effect cards' block routines never allocate: not in steady rendering,
// and not when a new line length, a tempo or a reverb time set elsewhere is
// taken over at the start of a block. The program counts the allocations
// the rendering thread makes while it renders (dsp/tests/base_alloccount).
#include <gtest/gtest.h>

#include "dsp/tests/base_alloccount.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "effects/filterdesign/filterdesigncard.h"
#include "effects/tests/fxharness.h"

namespace {

// Renders Blocks blocks of a noisy input as the render thread does and
// answers how often that allocated.
long RenderAllocations(TTonecellFX& Card, int Blocks) {
  std::vector<Single>& Sum = Card.FInputs[0].InputSum->FSum;
  unsigned Seed = 1;
  const int64_t Before = DSPTestAllocationCount();
  for (int b = 0; b < Blocks; ++b) {
    for (Single& S : Sum) {
      Seed = Seed * 1664525u + 1013904223u;
      S = static_cast<Single>(Seed >> 8) / 16777216.0f - 0.5f;
    }
    Card.FOutputPresent = 1;  // as the input gathering leaves it
    Card.RenderBlock();
  }
  return static_cast<long>(DSPTestAllocationCount() - Before);
}

struct Change {
  Integer Index, Value;
};

}  // namespace

TEST(EffectRenderPath, TheCountSeesAnAllocation) {
  const int64_t Before = DSPTestAllocationCount();
  std::vector<int>* volatile P = new std::vector<int>(16);
  const int64_t Made = DSPTestAllocationCount() - Before;
  delete P;
  EXPECT_EQ(Made, 2);
}

TEST(EffectRenderPath, BlocksNeverAllocate) {
  struct Case {
    const char* Factory;
    std::vector<Change> Changes;  // made between renders, off the render path
  };
  const Case Cases[] = {
      {"NewCardForDelay", {{7, 2000}, {7, 30}, {6, 1}}},
      {"NewCardForDelay2", {{7, 1500}, {10, 5}, {9, 1}}},
      {"NewCardForFourTapDelay", {{7, 3000}, {9, 2000}}},
      {"NewCardForShift", {{6, 0}, {7, 50}}},
      {"NewCardForEchoDelay", {{7, 900}, {8, 700}, {6, 1}}},
      {"NewCardForMultiDelay", {{7, 1000}, {10, 2000}, {6, 1}, {43, 7}}},
      {"NewCardForReverb", {{5, 1500}, {14, 7}}},
      {"NewCardForReverb2", {{7, 3000}, {15, 900}}},
      {"NewCardForXVerb", {{7, 3000}, {16, 500}}},
      {"NewCardForModVerb", {{7, 3000}, {22, 900}}},
      {"NewCardForFreeVerb", {{9, 400}, {12, 1}, {8, 1}}},
      {"NewCardForQNReverb", {{11, 9}, {7, 200}, {6, 100}}},
      {"NewCardForPRCRev", {{5, 4000}, {4, 10}}},
      {"NewCardForNRev", {{5, 4000}, {4, 10}}},
      {"NewCardForFlanger", {{6, 200}, {11, 0}, {10, 256}}},
      {"NewCardForFlanger2", {{6, 150}, {14, 1}, {13, -1024}}},
      {"NewCardForFlanger3", {{7, 4096}, {6, 1}, {8, 1024}}},
      {"NewCardForChorus", {{7, 2048}, {6, 1}, {18, 1024}}},
      {"NewCardForChorus3", {{6, 999}, {10, -1000}}},
      {"NewCardForChorus2", {{5, 127}, {6, 60}}},
      {"NewCardForPhaser", {{7, 4096}, {6, 1}, {13, 4}, {18, 1}}},
      {"NewCardForAmpMod", {{5, 60}, {4, 1000}}},
      {"NewCardForPanMod", {{5, 60}, {6, 127}}},
      {"NewCardForSurround", {{7, 100}, {6, 3}}},
      {"NewCardForPitchShift", {{6, 3600}, {8, 127}}},
      {"NewCardForPitchShift2", {{5, -36}, {4, 127}}},
      {"NewCardForMultiFilter", {{6, 20}, {7, 900}, {8, 700}}},
      {"NewCardForRKFilter", {{6, 300}, {7, 2000}, {8, 5}}},
      {"NewCardForBWFilter", {{6, 1}, {9, 500}, {7, 3000}}},
      {"NewCardForRezFilter", {{6, 300}, {7, 1024}}},
      {"NewCardForRezFilter2", {{9, 4096}, {13, 640}}},
      {"NewCardForThreeBandEQ", {{6, 800}, {9, 32767}, {10, 1000}}},
      {"NewCardForFiveBandEQ", {{6, 0}, {10, 512}}},
      {"NewCardForMultiShaper", {{6, 25}, {7, 900}, {6, 11}}},
      {"NewCardForDistortion", {{7, -100}, {6, 512}}},
      {"NewCardForDistortion2", {{7, 1}, {8, 20}, {16, 1}, {17, 4}}},
      {"NewCardForScreamFilter", {{6, 32767}, {9, 0}}},
      {"NewCardForCompressor", {{6, 1}, {4, 300}, {9, 1}}},
      {"NewCardForLimiter", {{8, 2000}, {12, 1}, {6, 0}}},
      {"NewCardForMultiPlexer", {{0, 100}, {1, 0}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Factory);
    TFXHarness H(C.Factory, 44100, 1.5f);
    ASSERT_TRUE(H.Card);
    // The first blocks take over what the set-up asked for.
    EXPECT_EQ(RenderAllocations(*H.Card, 20), 0);
    for (const Change& X : C.Changes) {
      H.Set(X.Index, X.Value);
      EXPECT_EQ(RenderAllocations(*H.Card, 5), 0) << "after row " << X.Index;
    }
    // A slower song for the cards that follow the tempo.
    if (H.Card->FWantsSongInfo) {
      H.Tempo(6.0f);
      EXPECT_EQ(RenderAllocations(*H.Card, 5), 0) << "after a tempo change";
    }
  }
}

// The spectral cards' frames come every few thousand samples: enough
// blocks for several frames at every size, and after a new size or
// overlap (taken over at the start of a block) as many again.
TEST(EffectRenderPath, SpectralFramesNeverAllocate) {
  struct Case {
    const char* Factory;
    std::vector<Change> Changes;
  };
  const Case Cases[] = {
      {"NewCardForFFTFilter", {{6, 9}, {7, 1}, {10, 1}, {22, 0}, {21, 1}}},
      {"NewCardForFFTVocoder", {{6, 11}, {22, 3}, {10, 1}}},
      {"NewCardForFFT16BandEQ", {{31, 1}, {32, 5}, {6, 3}, {7, 16}}},
      {"NewCardForFFTPitchScale", {{4, 150}, {4, 50}}},
      {"NewCardForVocoder16", {{6, 300}}},
      {"NewCardForEQVocoder", {{7, 3000}, {16, 500}}},
      {"NewCardForConvolution", {{7, 256}}},
      {"NewCardForFilterDesign", {{4, 100}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Factory);
    TFXHarness H(C.Factory);
    ASSERT_TRUE(H.Card);
    EXPECT_EQ(RenderAllocations(*H.Card, 450), 0);
    for (const Change& X : C.Changes) {
      H.Set(X.Index, X.Value);
      EXPECT_EQ(RenderAllocations(*H.Card, 450), 0) << "after row " << X.Index;
    }
  }
}

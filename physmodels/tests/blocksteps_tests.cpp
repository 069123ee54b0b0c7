// The block steps of the models against their per-sample steps: two copies
// of a model, set up alike, one rendered a block at a time, the other a
// sample at a time, must give the same samples to the bit. Also the
// inline helpers of the model loops against the library forms they stand
// in for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "dsp/oscillators/tableoscillators.h"
#include "dsp/stk/stktables.h"
#include "physmodels/blocks/modelsteps.h"
#include "physmodels/models/bandedwg.h"
#include "physmodels/models/blowbotl.h"
#include "physmodels/models/brass.h"
#include "physmodels/models/clarinet.h"
#include "physmodels/models/flute.h"
#include "physmodels/models/modalbar.h"
#include "physmodels/models/pluckedstrings.h"
#include "physmodels/models/saxofony.h"
#include "physmodels/models/shakers.h"

namespace {

// Renders Blocks blocks of Frames (varying, to cross stretch and buffer
// edges) with ProcessBlock on A and with Process on B; both get Between
// between the blocks (a note-off, a control) when it is set.
template <class TModel>
void ExpectSameAsSteps(TModel& A, TModel& B, const std::string& Name,
                       std::type_identity_t<std::function<void(TModel&, int)>> Between = nullptr) {
  const int Sizes[] = {44, 1, 64, 65, 130, 7, 44};
  std::vector<Single> Block, Steps;
  int Index = 0;
  for (int Round = 0; Round < 60; ++Round)
    for (int Frames : Sizes) {
      std::vector<Single> Out(static_cast<size_t>(Frames));
      A.ProcessBlock(Out.data(), Frames);
      Block.insert(Block.end(), Out.begin(), Out.end());
      for (int F = 0; F < Frames; ++F) {
        B.Process();
        Steps.push_back(B.FOut);
      }
      EXPECT_EQ(A.FOut, B.FOut) << Name << " block " << Index;
      if (Between) {
        Between(A, Index);
        Between(B, Index);
      }
      ++Index;
    }
  ASSERT_EQ(Block.size(), Steps.size());
  size_t Differ = 0;
  double Peak = 0;
  for (size_t I = 0; I < Block.size(); ++I) {
    Differ += !(Block[I] == Steps[I]) && !(std::isnan(Block[I]) && std::isnan(Steps[I]));
    Peak = std::max(Peak, std::fabs(static_cast<double>(Steps[I])));
  }
  EXPECT_EQ(Differ, 0u) << Name;
  // A silent render would prove nothing.
  EXPECT_GT(Peak, 1e-4) << Name;
}

TEST(ModelBlockSteps, SameSamplesAsTheSteps) {
  {
    TDSPSTK_Plucked A, B;
    for (TDSPSTK_Plucked* M : {&A, &B}) M->SetSampleRate(44100, 1);
    B.FRandom = A.FRandom;
    B.FNoise.FRandom = A.FNoise.FRandom;
    A.NoteOn(196, 0.8f);
    B.NoteOn(196, 0.8f);
    // The pluck draws its own noise: both copies drew the same.
    ExpectSameAsSteps(A, B, "Plucked", [](TDSPSTK_Plucked& M, int I) {
      if (I == 150) M.SetFrequency(247);
    });
  }
  {
    TDSPSTK_Saxofony A, B;
    for (TDSPSTK_Saxofony* M : {&A, &B}) {
      M->SetSampleRate(44100, 1);
      M->ControlChange(1, 40);  // vibrato, so the table oscillator runs
      M->ControlChange(1090, 1);
    }
    B.FNoise.FRandom = A.FNoise.FRandom;
    A.NoteOn(220, 0.9f);
    B.NoteOn(220, 0.9f);
    ExpectSameAsSteps(A, B, "Saxofony", [](TDSPSTK_Saxofony& M, int I) {
      if (I == 200) M.NoteOff(0.5f);
    });
  }
  {
    TDSPSTK_Clarinet A, B;
    for (TDSPSTK_Clarinet* M : {&A, &B}) {
      M->SetSampleRate(44100, 1);
      M->ControlChange(8, 64);  // the bore reflects
      M->ControlChange(1, 30);
      M->ControlChange(1090, 1);
    }
    B.FNoise.FRandom = A.FNoise.FRandom;
    A.NoteOn(220, 0.9f);
    B.NoteOn(220, 0.9f);
    ExpectSameAsSteps(A, B, "Clarinet");
  }
  {
    TDSPSTK_Flute A, B;
    for (TDSPSTK_Flute* M : {&A, &B}) {
      M->SetSampleRate(44100, 1);
      M->ControlChange(8, 110);  // the jet table's limit: 0 silences the jet
      M->ControlChange(2, 64);
      M->ControlChange(1, 30);
      M->ControlChange(1090, 1);
    }
    B.FNoise.FRandom = A.FNoise.FRandom;
    A.NoteOn(523, 0.9f);
    B.NoteOn(523, 0.9f);
    ExpectSameAsSteps(A, B, "Flute");
  }
  {
    TDSPSTK_Brass A, B;
    for (TDSPSTK_Brass* M : {&A, &B}) {
      M->SetSampleRate(44100, 1);
      M->ControlChange(1, 30);  // vibrato
    }
    A.NoteOn(147, 1.0f);
    B.NoteOn(147, 1.0f);
    ExpectSameAsSteps(A, B, "Brass", [](TDSPSTK_Brass& M, int I) {
      if (I == 200) M.NoteOff(0.5f);
    });
  }
  {
    TDSPSTK_BlowBotl A, B;
    for (TDSPSTK_BlowBotl* M : {&A, &B}) {
      M->SetSampleRate(44100, 1);
      M->ControlChange(2, 1);
    }
    B.FNoise.FRandom = A.FNoise.FRandom;
    A.NoteOn(392, 0.9f);
    B.NoteOn(392, 0.9f);
    ExpectSameAsSteps(A, B, "Bottle");
  }
  for (bool Bowed : {false, true}) {
    TDSPSTK_BandedWG A, B;
    for (TDSPSTK_BandedWG* M : {&A, &B}) {
      M->SetSampleRate(44100, 1);
      M->ControlChange(16, 1);  // the tuned bar
      if (Bowed) M->ControlChange(2, 100);
    }
    A.NoteOn(330, 0.8f);
    B.NoteOn(330, 0.8f);
    ExpectSameAsSteps(A, B, Bowed ? "BandedWG bowed" : "BandedWG struck");
  }
  {
    TDSPSTK_ModalBar A, B;
    for (TDSPSTK_ModalBar* M : {&A, &B}) {
      M->SetSampleRate(44100, 1);
      M->ControlChange(3, 60);  // vibrato on: the vibrato oscillator steps too
    }
    A.NoteOn(440, 0.9f);
    B.NoteOn(440, 0.9f);
    ExpectSameAsSteps(A, B, "ModalBar", [](TDSPSTK_ModalBar& M, int I) {
      if (I == 100) M.NoteOn(523, 0.7f);
    });
  }
  {
    TDSPSTK_Shakers A, B;
    for (TDSPSTK_Shakers* M : {&A, &B}) M->SetSampleRate(44100, 1);
    B.FRandom = A.FRandom;
    A.NoteOn(0, 0.9f);
    B.NoteOn(0, 0.9f);
    // Shaken again after the first shake has died away: the silent blocks
    // must leave the model where the steps leave it.
    ExpectSameAsSteps(A, B, "Shakers", [](TDSPSTK_Shakers& M, int I) {
      if (I == 250) M.NoteOn(0, 0.8f);
    });
  }
}

TEST(ModelLoopHelpers, WrapMatchesTheOscillatorsWrap) {
  TSineOsc2 Osc;
  const Single N = static_cast<Single>(Osc.FTableSize);
  const Single Inf = std::numeric_limits<Single>::infinity();
  for (Single P : {0.0f, 1.5f, N - 0.001f, N, N + 0.25f, 2 * N + 3, -0.0001f, -1.0f, -N, -3 * N - 0.5f, 1e7f, 3e9f,
                   -3e9f, 1e30f, Inf, -Inf, std::numeric_limits<Single>::quiet_NaN()}) {
    const Single Expected = Osc.WrapPhase(P);
    const Single Got = WrapTablePhase(P, N);
    EXPECT_TRUE(Expected == Got || (std::isnan(Expected) && std::isnan(Got))) << "phase " << P << ": " << Expected << " vs " << Got;
  }
}

TEST(ModelLoopHelpers, BoundClampsAndPassesNaN) {
  struct TCase {
    Single X, Limit, Expected;
  };
  for (const TCase& C : {TCase{0.5f, 1, 0.5f}, TCase{1.5f, 1, 1}, TCase{-7, 4, -4}, TCase{4, 4, 4},
                         TCase{-0.0f, 1, -0.0f}, TCase{1e30f, 4, 4}, TCase{-1e30f, 4, -4}})
    EXPECT_EQ(StkBound(C.X, C.Limit), C.Expected) << C.X;
  EXPECT_TRUE(std::isnan(StkBound(std::numeric_limits<Single>::quiet_NaN(), 1)));
}

}  // namespace

// The oscillators' run and phase-read routines against the sample-by-sample
// path they stand for: every wave type, the same samples and the same state.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/oscillators/dsposcillator.h"
#include "dsp/oscillators/waveoscillators.h"

namespace {

// Two oscillators of the same wave, pitch and amplitude, one running ahead
// of the other by Lead samples. Runs of 7 end between the wraps of the
// phase.
struct TPair {
  TDSPOscillator A, B;
  TPair(Integer Wave, Single Pitch) {
    for (TDSPOscillator* O : {&A, &B}) {
      O->SetSampleRate(44100, 1);
      O->SetWaveType(static_cast<Single>(Wave));
      O->SetPitch(Pitch);
      O->SetAmplitude(0.7f);
    }
  }
};

// Equal, or both not a number (some waves have none outside their range).
bool Same(Single A, Single B) { return A == B || (std::isnan(A) && std::isnan(B)); }

bool IsNoise(Integer Wave) { return Wave == 28 || Wave == 29 || Wave == 31 || Wave == 42 || Wave == 43 || Wave == 44; }

TEST(OscillatorRuns, ARunIsTheSamplesOneByOne) {
  for (Integer Wave = 0; Wave <= 48; ++Wave) {
    if (IsNoise(Wave)) continue;  // a random wave; each oscillator its own
    for (Single Pitch : {21.0f, 69.0f, 127.0f}) {
      SCOPED_TRACE(testing::Message() << "wave " << Wave << " pitch " << Pitch);
      TPair P(Wave, Pitch);
      std::vector<Single> Run(7);
      for (Integer Block = 0; Block < 300; ++Block) {
        P.B.RenderSamples(Run.data(), static_cast<Integer>(Run.size()));
        for (Single S : Run) {
          P.A.Process();
          ASSERT_EQ(S, P.A.FOut) << "block " << Block;
        }
        ASSERT_EQ(P.A.FOut, P.B.FOut);
        ASSERT_EQ(P.A.FOscillator->FPhase, P.B.FOscillator->FPhase);
      }
    }
  }
}

// The waves' own phase reads against the base class's, which go through
// Process and the phase step one call at a time.
TEST(OscillatorRuns, PhaseReadsAreTheBaseReads) {
  for (Integer Wave = 0; Wave <= 48; ++Wave) {
    if (IsNoise(Wave)) continue;
    SCOPED_TRACE(testing::Message() << "wave " << Wave);
    TPair P(Wave, 57.0f);
    TDSPBaseOscillator &A = *P.A.FOscillator, &B = *P.B.FOscillator;
    for (Integer I = 0; I < 3000; ++I) {
      const Single Offset = 0.37f * static_cast<Single>(I % 11) - 1.5f;
      ASSERT_TRUE(Same(A.TDSPBaseOscillator::SampleAtOffset(Offset), B.SampleAtOffset(Offset))) << I;
      ASSERT_EQ(A.FPhase, B.FPhase);
      const Single Phase = 0.013f * static_cast<Single>(I) - 20.0f;
      ASSERT_TRUE(Same(A.TDSPBaseOscillator::WaveAt(Phase), B.WaveAt(Phase))) << Phase;
      ASSERT_TRUE(Same(A.TDSPBaseOscillator::SampleAtPhase(Phase), B.SampleAtPhase(Phase))) << Phase;
      ASSERT_EQ(A.FPhase, B.FPhase);
    }
  }
}

// Six sines at their phase offsets together, as one at a time; and only
// sines are taken together.
TEST(OscillatorRuns, SinesTogetherAsOneAtATime) {
  TDSPOscillator One[6], Together[6];
  TDSPOscillator* Ptr[6];
  for (Integer K = 0; K < 6; ++K) {
    for (TDSPOscillator* O : {&One[K], &Together[K]}) {
      O->SetSampleRate(44100, 1);
      O->SetPitch(40.0f + 7.0f * static_cast<Single>(K));
      O->SetAmplitude(0.2f + 0.1f * static_cast<Single>(K));
    }
    Ptr[K] = &Together[K];
  }
  ASSERT_TRUE(AllPlainSines(Ptr, 6));
  for (Integer I = 0; I < 5000; ++I) {
    for (Integer K = 0; K < 6; ++K) {
      const Single Offset = 0.9f * static_cast<Single>((I * (K + 3)) % 13) - 4.0f;
      One[K].FPhaseOffset = Together[K].FPhaseOffset = Offset;
      One[K].ProcessWithPhaseOffset();
    }
    ProcessSinesWithPhaseOffsets(Ptr, 6);
    for (Integer K = 0; K < 6; ++K) {
      ASSERT_EQ(One[K].FOut, Together[K].FOut) << I << " " << K;
      ASSERT_EQ(One[K].FOscillator->FPhase, Together[K].FOscillator->FPhase);
    }
  }
  Together[3].SetWaveType(0);  // a saw
  EXPECT_FALSE(AllPlainSines(Ptr, 6));
  EXPECT_TRUE(AllPlainSines(Ptr, 3));
}

}  // namespace

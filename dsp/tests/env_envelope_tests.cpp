// Envelope stage lengths and levels at 44100 Hz (44 samples per ms).
#include <gtest/gtest.h>

#include <algorithm>

#include "dsp/envelopes/dspenvelope.h"

namespace {

// Called before the stage times are set, so that the tests can count on 44 samples per ms: 10 ms
// is 440 samples.
template <class T>
void Prepare(T& Env) {
  Env.SetOwnBuffers(true);
  Env.SetSampleRate(44100, 1);
}

TEST(Envelope, AttackOfTenMsLasts440Samples) {
  TDSPADSR Env;
  Prepare(Env);
  Env.SetAttack(10);
  Env.SetDecay(100);
  Env.SetSustain(0.5f);
  Env.SetGateRetrigger(1);  // level 0: the ramp ends at once
  Env.Process();           // the ramp's one sample
  // Attack samples 0..439 rise as n / 440; sample 440 is the decay's first.
  for (int N = 0; N < 440; ++N) {
    // The level is read after each call, so the first attack sample is still 0 and full level
    // comes only with call 441, which already belongs to the decay.
    Env.Process();
    ASSERT_NEAR(Env.FLevel, N / 440.0f, 1e-5) << N;
  }
  Env.Process();
  EXPECT_NEAR(Env.FLevel, 1.0f, 1e-6);
  // The decay to the sustain level lasts 100 ms = 4400 samples.
  for (int N = 1; N < 4400; ++N) Env.Process();
  // The call before the loop was decay sample 0 at level 1, so the loop ends on sample 4399, one
  // step above the sustain level: about 0.50011.
  EXPECT_NEAR(Env.FLevel, 1.0f - 0.5f * 4399 / 4400.0f, 1e-4);
  Env.Process();
  EXPECT_FLOAT_EQ(Env.FLevel, 0.5f);
  // A second call at the sustain level shows that the envelope stays there instead of decaying
  // further.
  Env.Process();
  EXPECT_FLOAT_EQ(Env.FLevel, 0.5f);
}

TEST(Envelope, ZeroAttackStartsTheDecayAtOnce) {
  TDSPADSR Env;
  Prepare(Env);
  Env.SetAttack(0);
  Env.SetDecay(10);
  Env.SetSustain(0);
  Env.SetGateRetrigger(1);
  Env.Process();  // ramp
  // With no attack samples to play, the call after the ramp is already decay sample 0 at full
  // level; the next one is a step of 1/440 lower.
  Env.Process();
  EXPECT_FLOAT_EQ(Env.FLevel, 1.0f);
  Env.Process();
  EXPECT_NEAR(Env.FLevel, 1.0f - 1.0f / 440, 1e-6);
}

TEST(Envelope, SustainIsClampedAndAnUnfedInputGivesOne) {
  TDSPADSR Env;
  Prepare(Env);
  Env.SetSustain(1.5f);
  EXPECT_FLOAT_EQ(Env.FSustain, 1.0f);
  TDSPADSR Fed;
  Prepare(Fed);
  // The value 512 reaches each stage in its own unit: as a sustain level it is clamped to 1, as an
  // attack time it is 512 ms, or 22528 samples.
  Fed.ProcessInputBlock2();  // every stage input reads the 512 block
  EXPECT_FLOAT_EQ(Fed.FSustain, 1.0f);
  EXPECT_FLOAT_EQ(Fed.FAttackMs, 512.0f);
  EXPECT_FLOAT_EQ(Fed.FAttackSamples, 512.0f * 44);
}

TEST(Envelope, RetriggerRampsDownOver88Samples) {
  TDSPADSR Env;
  Prepare(Env);
  Env.SetAttack(10);
  Env.SetDecay(10);
  Env.SetSustain(0.8f);
  Env.SetRelease(10);
  Env.SetGateRetrigger(1);
  // 2000 calls outlast the ramp, the attack and the decay (1 + 440 + 440), so the level rests at
  // the sustain value.
  for (int N = 0; N < 2000; ++N) Env.Process();
  ASSERT_FLOAT_EQ(Env.FLevel, 0.8f);
  // A gate-off and a new gate-on at once: the ramp starts from 0.8.
  Env.SetGateRetrigger(0);
  // The ramp takes the old level down to 0 before the new attack, 88 samples being 2 ms. Starting
  // the attack at 0 directly would make the output jump by 0.8.
  Env.SetGateRetrigger(1);
  for (int N = 0; N < 88; ++N) {
    Env.Process();
    ASSERT_NEAR(Env.FLevel, 0.8f * (1.0f - N / 88.0f), 1e-5) << N;
  }
  // The flag falls with the 88th ramp call itself, before the attack has produced a sample.
  EXPECT_FALSE(Env.FRamping);
  Env.Process();  // the attack starts from 0
  EXPECT_FLOAT_EQ(Env.FLevel, 0.0f);
  Env.Process();
  EXPECT_NEAR(Env.FLevel, 1.0f / 440, 1e-6);
}

TEST(Envelope, GateOnAtLevelZeroSkipsTheRamp) {
  TDSPADSR Env;
  Prepare(Env);
  Env.SetAttack(10);
  Env.SetGateRetrigger(0.5f);
  Env.Process();
  EXPECT_FALSE(Env.FRamping);
  EXPECT_FLOAT_EQ(Env.FLevel, 0.0f);
  Env.Process();
  EXPECT_NEAR(Env.FLevel, 0.0f, 1e-7);  // attack sample 0
  Env.Process();
  // FLevel runs from 0 to 1 whatever the gate value; the velocity of 0.5 enters only in FOut.
  EXPECT_NEAR(Env.FOut, 0.5f / 440, 1e-6);  // scaled by the velocity
}

TEST(Envelope, SameGateTwiceActsOnce) {
  TDSPADSR Env;
  Prepare(Env);
  Env.SetAttack(10);
  Env.SetGateRetrigger(0.5f);
  Env.Process();
  for (int N = 0; N < 100; ++N) Env.Process();
  // No sample is processed between here and the comparison, so a changed counter could only come
  // from a gate call that restarted the envelope.
  const int Counter = Env.FCounter;
  Env.SetGateRetrigger(0.5f);
  Env.SetGateRetrigger(0.9f);  // same side of zero: no restart either
  EXPECT_EQ(Env.FCounter, Counter);
  // The 0.9 is dropped altogether: a gate that stays on does not change the velocity of the note.
  EXPECT_FLOAT_EQ(Env.FVelocity, 0.5f);
}

TEST(Envelope, ReleaseOf100MsFromPoint6Takes4400Samples) {
  TDSPADSR Env;
  Prepare(Env);
  Env.SetAttack(1);
  Env.SetDecay(1);
  Env.SetSustain(0.6f);
  Env.SetRelease(100);
  Env.SetGateRetrigger(1);
  // The ramp, attack and decay need 1 + 44 + 44 calls, so 500 reach the sustain level with plenty
  // to spare.
  for (int N = 0; N < 500; ++N) Env.Process();
  ASSERT_FLOAT_EQ(Env.FLevel, 0.6f);
  Env.SetGateRetrigger(0);
  // The release takes its full 100 ms from whatever level it starts at, so its slope here is
  // 0.6/4400 a sample. Finished must stay false through sample 4399, which is still above zero.
  for (int N = 0; N < 4400; ++N) {
    Env.Process();
    ASSERT_NEAR(Env.FLevel, 0.6f * (1.0f - N / 4400.0f), 1e-5) << N;
    ASSERT_FALSE(Env.Finished());
  }
  Env.Process();
  EXPECT_FLOAT_EQ(Env.FLevel, 0.0f);
  EXPECT_TRUE(Env.Finished());
}

TEST(Envelope, ADReleasesOverEightMsWhateverItsRelease) {
  TDSPADEnvelope Env;
  Prepare(Env);
  Env.SetAttack(1);
  Env.SetDecay(1000);
  Env.SetRelease(500);
  // 8 ms x 44 = 352 samples; the 500 ms asked for have no effect.
  EXPECT_FLOAT_EQ(Env.FReleaseSamples, 352.0f);
  Env.SetGateRetrigger(1);
  for (int N = 0; N < 100; ++N) Env.Process();
  Env.SetGateRetrigger(0);
  int N = 0;
  // The bound on N turns an envelope that never finishes into a failed count instead of an endless
  // loop.
  while (!Env.Finished() && N < 10000) {
    Env.Process();
    ++N;
  }
  EXPECT_EQ(N, 353);  // 352 release samples, then the one that ends it
}

TEST(Envelope, CurvedOutputSpansZeroToVelocity) {
  TDSPAEnvelope Env;
  Prepare(Env);
  Env.SetAttack(1);
  Env.SetGateRetrigger(0.7f);
  Env.ProcessCurved();  // ramp, level 0
  EXPECT_NEAR(Env.FOut, 0.0f, 1e-6);
  // The attack lasts 44 samples, so 100 calls reach the hold at full level, where the curve must
  // meet the velocity exactly as it met 0 at the start.
  for (int N = 0; N < 100; ++N) Env.ProcessCurved();
  ASSERT_FLOAT_EQ(Env.FLevel, 1.0f);
  EXPECT_NEAR(Env.FOut, 0.7f, 1e-5);
}

TEST(Envelope, DecayEnvelopesRampUpAndHoldOrRelease) {
  TDSPDEnvelope D;
  Prepare(D);
  D.SetDecay(10);
  D.SetGateRetrigger(1);
  // With no attack stage, the 88-sample ramp runs upwards to 1 here, where the envelopes with an
  // attack ramp down to 0.
  for (int N = 0; N < 88; ++N) {
    D.Process();
    ASSERT_NEAR(D.FLevel, N / 88.0f, 1e-5) << N;
  }
  D.Process();
  EXPECT_FLOAT_EQ(D.FLevel, 1.0f);
  // Stops well inside the 440-sample decay, so that the gate-off below meets a level that would
  // still be falling.
  for (int N = 0; N < 100; ++N) D.Process();
  const float Held = D.FLevel;
  D.SetGateRetrigger(0);
  D.Process();
  EXPECT_FLOAT_EQ(D.FLevel, Held);  // no release: the level holds
  EXPECT_FALSE(D.Finished());
}

TEST(Envelope, BreakLevelFloorsTheFirstDecay) {
  TDSPDBDREnvelope Env;
  Prepare(Env);
  Env.SetDecay(10);     // 440 samples
  Env.SetCurve(0.5f);   // break level
  Env.SetDecay2(10);    // 440 samples
  Env.SetRelease(10);
  Env.SetGateRetrigger(1);
  for (int N = 0; N < 88; ++N) Env.Process();  // ramp up
  // The first decay is sloped towards 0, not towards the break level. It reaches 0.5 at sample 220
  // and then waits there until its 440 samples are over.
  for (int N = 0; N < 440; ++N) {
    Env.Process();
    ASSERT_NEAR(Env.FLevel, std::max(1.0f - N / 440.0f, 0.5f), 1e-5) << N;
  }
  // The second decay starts at the break level and takes its own full time down to 0.
  for (int N = 0; N < 440; ++N) {
    Env.Process();
    ASSERT_NEAR(Env.FLevel, 0.5f * (1.0f - N / 440.0f), 1e-5) << N;
  }
  Env.Process();
  EXPECT_FLOAT_EQ(Env.FLevel, 0.0f);
}

}  // namespace

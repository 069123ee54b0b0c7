// Rendered notes of a one-oscillator test card: pitch, glide, release to
// idle and the legato take-over of the envelopes.
#include <gtest/gtest.h>

#include <cmath>

#include "rack/tests/voices_testcard.h"

namespace {

double NoteHz(double Note) { return 440.0 * std::pow(2.0, (Note - 69.0) / 12.0); }

TEST(VoicesRender, NotePlaysAtItsFrequency) {
  struct Case {
    Integer Note;
    double Hz;
  };
  for (const Case& C : {Case{69, 440.0}, Case{57, 220.0}, Case{81, 880.0}, Case{60, 261.6256}}) {
    TTestSynthCard Card(4);
    Play(Card, C.Note);
    std::vector<Single> L;
    RenderInto(Card, 500, L);
    // Skip the start-up ramp; half a second of sound.
    EXPECT_NEAR(MeasureHz(L, 441, L.size()), C.Hz, C.Hz * 1e-3) << "note " << C.Note;
  }
}

// Two voices, three notes: the third note takes the oldest voice, which
// then sounds at the new pitch while the other keeps its own.
TEST(VoicesRender, StolenVoiceSoundsTheNewNote) {
  TTestSynthCard Card(2);
  std::vector<Single> L, V0, V1;
  Play(Card, 57);
  RenderInto(Card, 10, L);
  Play(Card, 64);
  RenderInto(Card, 5, L);
  Play(Card, 69);
  EXPECT_EQ(Card.FLastVoice, Card.V(0));
  for (int b = 0; b < 200; ++b) {
    Card.ProcessBlock();
    V0.insert(V0.end(), Card.FVoiceOut[0].begin(), Card.FVoiceOut[0].end());
    V1.insert(V1.end(), Card.FVoiceOut[1].begin(), Card.FVoiceOut[1].end());
  }
  EXPECT_NEAR(MeasureHz(V0, 441, V0.size()), 440.0, 0.5);
  EXPECT_NEAR(MeasureHz(V1, 0, V1.size()), NoteHz(64), 0.5);
}

TEST(VoicesRender, ReleasedVoiceBecomesIdleWhenItsEnvelopeEnds) {
  TTestSynthCard Card(2);
  Card.FReleaseMs = 10;
  Card.ReapplyParameters();
  Play(Card, 60);
  std::vector<Single> L;
  RenderInto(Card, 20, L);
  Stop(Card, 60);
  EXPECT_EQ(Card.V(0)->FState, kVoiceReleased);
  RenderInto(Card, 9, L);
  EXPECT_EQ(Card.V(0)->FState, kVoiceReleased);
  RenderInto(Card, 3, L);
  EXPECT_EQ(Card.V(0)->FState, kVoiceIdle);
  // Nothing sounds once every voice is idle.
  EXPECT_FALSE(Card.ProcessBlock());
}

TEST(VoicesRender, GlideMovesFromThePreviousPitch) {
  TTestSynthCard Card(2, /*GlideMs=*/100);
  Play(Card, 57);
  std::vector<Single> L;
  RenderInto(Card, 150, L);
  EXPECT_FLOAT_EQ(Card.V(0)->FCurrentPitch, 57.0f);  // first note: no glide
  Stop(Card, 57);
  Play(Card, 69);
  TDSPSynthVoice1* V = Card.V(1);
  EXPECT_FLOAT_EQ(V->FGlideFrom, 57.0f);
  L.clear();
  RenderInto(Card, 200, L);
  // The released first voice has ended after 10 ms; what sounds from then on
  // is the gliding voice. Pitch rises linearly by 12 semitones in 100 ms.
  const size_t Ms = 44;
  EXPECT_NEAR(MeasureHz(L, 45 * Ms, 55 * Ms), NoteHz(57 + 12 * 0.5), NoteHz(63) * 0.02);
  EXPECT_NEAR(MeasureHz(L, 20 * Ms, 30 * Ms), NoteHz(57 + 12 * 0.25), NoteHz(60) * 0.02);
  EXPECT_NEAR(MeasureHz(L, 110 * Ms, 200 * Ms), 440.0, 0.5);
  EXPECT_FLOAT_EQ(V->FCurrentPitch, 69.0f);
}

TEST(VoicesRender, StopAllVoicesForgetsThePreviousPitch) {
  TTestSynthCard Card(2, 100);
  Play(Card, 57);
  std::vector<Single> L;
  RenderInto(Card, 10, L);
  Card.Reset();
  EXPECT_EQ(Card.V(0)->FState, kVoiceIdle);
  Play(Card, 69);
  // The voice started next glides from nothing: it starts at its own pitch.
  TDSPXVoice* Started = Card.FLastVoice;
  EXPECT_FLOAT_EQ(Started->FGlideFrom, 69.0f);
  L.clear();
  RenderInto(Card, 100, L);
  EXPECT_NEAR(MeasureHz(L, 44, L.size()), 440.0, 0.5);
}

// Legato with several voices: the new voice rises over 12 ms from 0 to the
// level the previous voice's amplitude envelope stands at.
TEST(VoicesRender, LegatoRisesToThePreviousVoiceLevel) {
  TTestSynthCard Card(2);
  Card.FLegato = 1;
  Card.FEnvelopeOnly = true;
  Card.FSustain = 0.5f;
  Card.ReapplyParameters();
  std::vector<Single> L;
  Play(Card, 60, 127);
  RenderInto(Card, 10, L);
  ASSERT_FLOAT_EQ(Card.V(0)->FEnv1.FLevel, 0.5f);
  Play(Card, 62, 127);
  ASSERT_EQ(Card.FLastVoice, Card.V(1));
  const Integer Rise = 12 * 44;
  std::vector<Single> Env;
  RenderVoice(Card, 15, 1, Env);
  for (Integer k : {0, 1, 100, 264, 527})
    EXPECT_NEAR(Env[k], 0.5 * k / Rise, 1e-5) << "sample " << k;
  // After the rise the held stages go on from the previous voice's
  // counter: past attack and decay, at the sustain level.
  EXPECT_NEAR(Env[Rise + 1], 0.5f, 1e-6);
  EXPECT_NEAR(Env.back(), 0.5f, 1e-6);
}

// A voice taken from a released note first fades its own level out over
// 24 ms, then rises to the held voice's level.
TEST(VoicesRender, LegatoFromAReleasedVoiceFadesFirst) {
  TTestSynthCard Card(2);
  Card.FLegato = 1;
  Card.FEnvelopeOnly = true;
  Card.FSustain = 1.0f;
  Card.FReleaseMs = 1000;
  Card.ReapplyParameters();
  std::vector<Single> L;
  Play(Card, 60);  // voice 0
  RenderInto(Card, 5, L);
  Stop(Card, 60);  // voice 0 released but sounding, the oldest
  Play(Card, 62);  // voice 1 (idle until now)
  RenderInto(Card, 5, L);
  const Single Own = Card.V(0)->FEnv1.FLevel;
  ASSERT_GT(Own, 0.9f);
  ASSERT_LT(Own, 1.0f);
  Play(Card, 64);  // takes the released voice 0, legato from held voice 1
  ASSERT_EQ(Card.FLastVoice, Card.V(0));
  std::vector<Single> Env;
  RenderVoice(Card, 40, 0, Env);
  const Integer Fade = 24 * 44, Rise = 12 * 44;
  const Single Target = 1.0f;  // voice 1 at its sustain level
  for (Integer k : {0, 1, 500, Fade - 1})
    EXPECT_NEAR(Env[k], Own * (1.0 - double(k) / Fade), 1e-4) << "fade sample " << k;
  for (Integer k : {0, 200, Rise - 1})
    EXPECT_NEAR(Env[Fade + k], Target * double(k) / Rise, 1e-4) << "rise sample " << k;
  EXPECT_NEAR(Env[Fade + Rise + 10], 1.0f, 1e-6);
}

// With one voice a legato note keeps the envelope where it is: no attack.
TEST(VoicesRender, OneVoiceLegatoKeepsTheEnvelope) {
  TTestSynthCard Card(1);
  Card.FLegato = 1;
  Card.FEnvelopeOnly = true;
  Card.FAttackMs = 5;
  Card.FSustain = 1.0f;
  Card.ReapplyParameters();
  std::vector<Single> Env;
  Play(Card, 60);
  RenderVoice(Card, 10, 0, Env);
  Play(Card, 67);
  EXPECT_EQ(Card.V(0)->FNote, 67);
  Env.clear();
  RenderVoice(Card, 5, 0, Env);
  for (Single S : Env) ASSERT_FLOAT_EQ(S, 1.0f);
}

// Without legato a new note on a held voice restarts the attack after the
// 2-ms ramp down.
TEST(VoicesRender, RetriggerRestartsTheAttack) {
  TTestSynthCard Card(1);
  Card.FEnvelopeOnly = true;
  Card.FAttackMs = 5;
  Card.FSustain = 1.0f;
  Card.ReapplyParameters();
  std::vector<Single> Env;
  Play(Card, 60);
  RenderVoice(Card, 10, 0, Env);
  Play(Card, 67);
  Env.clear();
  RenderVoice(Card, 10, 0, Env);
  const Integer Ramp = 2 * 44, Attack = 5 * 44;
  EXPECT_NEAR(Env[0], 1.0f, 1e-6);
  EXPECT_NEAR(Env[Ramp / 2], 0.5f, 1e-5);
  EXPECT_NEAR(Env[Ramp + Attack / 2], 0.5f, 1e-2);
  EXPECT_NEAR(Env[Ramp + Attack + 5], 1.0f, 1e-6);
}

}  // namespace

// The physical-model voices: which note calls reach the two models.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rack/voices/stkvoices.h"

namespace {

// One logged model call; calls that take a single argument leave B at 0.
struct TCall {
  std::string What;
  Single A, B;
};

class TRecordingModel : public TDSPSTK_Instrmnt {
 public:
  // Alive counts the living models: the constructor raises it and the destructor lowers it, so a
  // test can see when a voice deletes them.
  explicit TRecordingModel(std::vector<TCall>* Log, int* Alive) : FLog(Log), FAlive(Alive) {
    ++*FAlive;
  }
  ~TRecordingModel() override { --*FAlive; }
  void NoteOn(Single F, Single A) override { FLog->push_back({"on", F, A}); }
  void NoteOff(Single A) override { FLog->push_back({"off", A, 0}); }
  void SetFrequency(Single F) override { FLog->push_back({"freq", F, 0}); }
  // The base call comes first because it must still store the rate, which a test reads back
  // through FSampleRate.
  void SetSampleRate(Integer Rate, Byte Ms) override {
    TDSPSTK_Instrmnt::SetSampleRate(Rate, Ms);
    FLog->push_back({"rate", static_cast<Single>(Rate), 0});
  }

 private:
  std::vector<TCall>* FLog;
  int* FAlive;
};

// Fractional notes work too: 69 gives 440 Hz, and 60.5 lies a quarter tone above note 60.
double StkNoteHz(double Note) { return 440.0 * std::pow(2.0, (Note - 69.0) / 12.0); }

template <class TVoice>
struct TFixture {
  // The logs and the counter are declared before V, so they are destroyed after it; the models
  // still write to the counter as V deletes them.
  std::vector<TCall> Log1, Log2;
  int Alive = 0;
  TVoice V;
  TFixture() {
    V.SetSampleRate(44100, 1);
    V.SetModels(new TRecordingModel(&Log1, &Alive), new TRecordingModel(&Log2, &Alive));
    V.FTune2.SetTranspose(12);
    // Drops whatever the setup logged, so that index 0 is the first call a test causes.
    Log1.clear();
    Log2.clear();
  }
};

TEST(VoicesStk, NoteStartSetsTheFrequencyThroughTheTunes) {
  TFixture<TDSPSTK_Voice2> F;
  F.V.FVelocity = 0.5f;
  F.V.FAmpOffset = 0.25f;
  F.V.FNote = 69;
  F.V.Retrigger();
  F.V.StartNote();
  ASSERT_EQ(F.Log1.size(), 2u);
  EXPECT_EQ(F.Log1[0].What, "on");
  EXPECT_FLOAT_EQ(F.Log1[0].A, 440.0f);
  // Velocity plus amplitude offset: 0.5 + 0.25.
  EXPECT_FLOAT_EQ(F.Log1[0].B, 0.75f);
  EXPECT_EQ(F.Log1[1].What, "freq");
  EXPECT_NEAR(F.Log1[1].A, 440.0, 0.01);
  ASSERT_EQ(F.Log2.size(), 2u);
  EXPECT_NEAR(F.Log2[1].A, 880.0, 0.02);  // tune 2 an octave up

  F.Log1.clear();
  F.V.Reset();
  ASSERT_EQ(F.Log1.size(), 1u);
  EXPECT_EQ(F.Log1[0].What, "off");
  EXPECT_FLOAT_EQ(F.Log1[0].A, 0.25f);
  EXPECT_EQ(F.V.FState, kVoiceIdle);
}

TEST(VoicesStk, StaticVoiceStartsTheModelsWithTheirPitch) {
  TFixture<TDSPSTK_Voice2Static> F;
  F.V.FVelocity = 0.8f;
  F.V.FNote = 60;
  F.V.FDetune = 0.5f;
  F.V.StartNote();
  ASSERT_EQ(F.Log1.size(), 2u);
  // Here the frequency call precedes the note-on and lacks the detune; the note-on carries it, 60
  // + 0.5.
  EXPECT_EQ(F.Log1[0].What, "freq");
  EXPECT_NEAR(F.Log1[0].A, StkNoteHz(60), 0.01);
  EXPECT_EQ(F.Log1[1].What, "on");
  EXPECT_NEAR(F.Log1[1].A, StkNoteHz(60.5), 0.01);
  EXPECT_FLOAT_EQ(F.Log1[1].B, 0.8f);
  // Note 60, 12 semitones of transpose and the 0.5 detune add up to 72.5.
  EXPECT_NEAR(F.Log2[1].A, StkNoteHz(72.5), 0.02);
}

TEST(VoicesStk, VoiceOwnsItsModels) {
  int Alive = 0;
  std::vector<TCall> Log;
  {
    TDSPSTK_Voice2 V;
    V.SetModels(new TRecordingModel(&Log, &Alive), new TRecordingModel(&Log, &Alive));
    EXPECT_EQ(Alive, 2);
    Log.clear();
    V.SetSampleRate(48000, 1);
    // Both models share this log, so one rate change leaves two entries.
    ASSERT_EQ(Log.size(), 2u);
    EXPECT_FLOAT_EQ(Log[0].A, 48000.0f);
    EXPECT_EQ(V.Model(1)->FSampleRate, 48000);
  }
  EXPECT_EQ(Alive, 0);
}

}  // namespace

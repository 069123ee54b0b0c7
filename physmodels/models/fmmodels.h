// Seven FM models on TDSPSTK_FM, after the Synthesis ToolKit classes of the
// same names: Rhodey and Wurley (electric pianos), TubeBell (tubular bell),
// PercFlut (percussive flute), HevyMetl (feedback FM), BeeThree (organ) and
// FMVoices (three formants of a singing voice). They differ by constants,
// by SetFrequency and NoteOn, and by one of four per-sample algorithms.
#pragma once

#include "physmodels/models/fmvoice.h"

// Two carriers, operators 0 and 2, each with its modulator (1 and 3); the
// vibrato acts as tremolo.
class TDSPSTK_FMTwoCarriers : public TDSPSTK_FM {
 public:
  void Process() final {
    const Single M1 = FGains[1] * TickOperator(1);
    FOperator0.SetPhaseStepOffset(M1 * FControl1);
    FOperator3.SetPhaseStepOffset(FFeedbackFilter.FOut);
    const Single T = FGains[3] * TickOperator(3);
    FeedBack(T);
    FOperator2.SetPhaseStepOffset(T);
    const Single C0 = FGains[0] * TickOperator(0);
    const Single C2 = FGains[2] * TickOperator(2);
    const Single C = (1.0f - 0.5f * FControl2) * C0 + 0.5f * FControl2 * C2;
    FOut = C * (1.0f + TickVibrato() * FModDepth) * 0.5f;
  }
};

class TDSPSTK_Rhodey : public TDSPSTK_FMTwoCarriers {
 public:
  TDSPSTK_Rhodey() { InitState(); }
  void InitState() override;
  void NoteOn(Single Frequency, Single Amplitude) override;
  // The operators play an octave above the note.
  void SetFrequency(Single Frequency) override;
};

class TDSPSTK_Wurley : public TDSPSTK_FMTwoCarriers {
 public:
  TDSPSTK_Wurley() { InitState(); }
  void InitState() override;
  void NoteOn(Single Frequency, Single Amplitude) override;
  // Operators 2 and 3 keep their fixed frequency.
  void SetFrequency(Single Frequency) override;
};

class TDSPSTK_TubeBell : public TDSPSTK_FMTwoCarriers {
 public:
  TDSPSTK_TubeBell() { InitState(); }
  void InitState() override;
  void NoteOn(Single Frequency, Single Amplitude) override;
};

class TDSPSTK_PercFlut : public TDSPSTK_FM {
 public:
  TDSPSTK_PercFlut() { InitState(); }
  void InitState() override;
  void NoteOn(Single Frequency, Single Amplitude) override;
  // The base frequency only: Process moves the operators every sample.
  void SetFrequency(Single Frequency) override { FBaseFrequency = Frequency; }
  void Process() final {
    SetOperatorsAt((1.0f + TickVibrato() * FModDepth * 0.2f) * FBaseFrequency);
    FOperator3.SetPhaseStepOffset(FFeedbackFilter.FOut);
    const Single T = FGains[3] * TickOperator(3);
    FeedBack(T);
    FOperator2.SetPhaseStepOffset(T);
    Single C = (1.0f - 0.5f * FControl2) * FGains[2] * TickOperator(2);
    C += 0.5f * FControl2 * FGains[1] * TickOperator(1);
    FOperator0.SetPhaseStepOffset(C * FControl1);
    FOut = FGains[0] * TickOperator(0) * 0.5f;
  }
};

class TDSPSTK_HevyMetl : public TDSPSTK_FM {
 public:
  TDSPSTK_HevyMetl() { InitState(); }
  void InitState() override;
  void NoteOn(Single Frequency, Single Amplitude) override;
  void Process() final {
    SetOperatorsAt((1.0f + TickVibrato() * FModDepth * 0.2f) * FBaseFrequency);
    FOperator1.SetPhaseStepOffset(FGains[2] * TickOperator(2));
    FOperator3.SetPhaseStepOffset(FFeedbackFilter.FOut);
    const Single T = (1.0f - 0.5f * FControl2) * FGains[3] * TickOperator(3);
    FeedBack(T);
    const Single C = T + 0.5f * FControl2 * FGains[1] * TickOperator(1);
    FOperator0.SetPhaseStepOffset(C * FControl1);
    FOut = FGains[0] * TickOperator(0) * 0.5f;
  }
};

// Four operators summed, operator 3 on its own feedback.
class TDSPSTK_BeeThree : public TDSPSTK_FM {
 public:
  TDSPSTK_BeeThree() { InitState(); }
  void InitState() override;
  void NoteOn(Single Frequency, Single Amplitude) override;
  void Process() final {
    // Without depth the vibrato stands still and the operators keep the
    // frequencies of the last SetFrequency.
    if (FModDepth > 0) SetOperatorsAt(FBaseFrequency * (1.0f + FModDepth * TickVibrato() * 0.1f));
    FOperator3.SetPhaseStepOffset(FFeedbackFilter.FOut);
    const Single T = FControl1 * 2.0f * FGains[3] * TickOperator(3);
    FeedBack(T);
    const Single O0 = FGains[0] * TickOperator(0);
    const Single O1 = FGains[1] * TickOperator(1);
    const Single O2 = FGains[2] * TickOperator(2);
    FOut = (T + FControl2Twice * O2 + O1 + O0) * 0.125f;
  }
};

// The first three formants of a phoneme, one carrier each, all modulated by
// operator 3.
class TDSPSTK_FMVoices : public TDSPSTK_FM {
 public:
  struct TPhoneme {
    char Name[4];
    Single Formants[3];  // Hz
  };
  static const TPhoneme kPhonemes[32];

  TDSPSTK_FMVoices() { InitState(); }
  Integer FCurrentVowel = 0;
  Single FTilt[3] = {1, 0.5f, 0.2f};
  Single FMods[3] = {1, 1.1f, 1.1f};

  void InitState() override;
  void NoteOn(Single Frequency, Single Amplitude) override;
  // Each formant's carrier on the harmonic nearest above it.
  void SetFrequency(Single Frequency) override;
  // 1 vibrato depth, 2 operator 3's gain, 4 vowel, 11 vibrato Hz, 128
  // spectral tilt.
  void ControlChange(SmallInt Number, Single Value) override;
  void Process() final {
    const Single T = FGains[3] * TickOperator(3);
    SetOperatorsAt((1.0f + TickVibrato() * FModDepth * 0.1f) * FBaseFrequency);
    FOperator0.SetPhaseStepOffset(T * FMods[0]);
    FOperator1.SetPhaseStepOffset(T * FMods[1]);
    FOperator2.SetPhaseStepOffset(T * FMods[2]);
    FOperator3.SetPhaseStepOffset(FFeedbackFilter.FOut);
    FeedBack(T);
    const Single O0 = FGains[0] * FTilt[0] * TickOperator(0);
    const Single O1 = FGains[1] * FTilt[1] * TickOperator(1);
    const Single O2 = FGains[2] * FTilt[2] * TickOperator(2);
    FOut = (O0 + O1 + O2) * 0.33f;
  }
};

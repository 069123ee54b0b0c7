// The voices of the instrument cards: a bare voice with its note state, a
// voice with two envelopes, the synthesizer voice with LFOs, filters and
// shapers, and the synthesizer voices with one to six oscillators.
//
// A voice renders nothing itself: the card that owns it drives its kernels
// block by block, raises its age and moves a released voice to idle when
// its sound has ended. The voice keeps what every card needs in the same
// way: the note state, the retrigger and legato behaviour of its envelopes
// and the safe replacement of its oscillator, filter and shaper objects.
#pragma once

#include "dsp/base/dspcontrol.h"
#include "dsp/envelopes/dspenvelope.h"
#include "dsp/filters/multifilter.h"
#include "dsp/oscillators/dsposcillator.h"
#include "dsp/shapers/dspshapers.h"
#include "dsp/tuning/diatonictune.h"
#include "foundation/base/qntypes.h"

class TToneCellSynthBase;

// Voice states.
enum : Byte {
  kVoiceHeld = 0,
  kVoiceReleased = 1,
  kVoiceIdle = 2,
};

// FCurrentPitch of the last started voice when there is no previous pitch:
// the next note starts at its own pitch instead of gliding.
constexpr Single kNoPreviousPitch = -1000.0f;

// Legato take-over lengths in milliseconds: the fade of the new voice's own
// level and the rise to the previous voice's level.
constexpr Integer kLegatoFadeMs = 24;
constexpr Integer kLegatoRiseMs = 12;

// Takes envelope E over from the envelope P of the voice a legato note
// continues. Target is the level the rise ends at. With more than one voice
// E rises to Target in kLegatoRiseMs (a voice taken from a released note,
// RetriggerFlag false, first fades its own sound out in kLegatoFadeMs) and
// continues P's stage; a single voice takes P's state whole.
void TakeOverEnvelope(TDSPEnvelope& E, const TDSPEnvelope& P, Single Velocity, Integer VoiceCount,
                      bool RetriggerFlag, Single Target);

class TDSPXVoice : public TDSPControl {
 public:
  TDSPXVoice();

  TToneCellSynthBase* FOwner = nullptr;
  Integer FPosition = 0;
  Single FAmpOffset = 0;
  Single FDetune = 0;
  Single FVelocityGain = 1.0f;
  Integer FVoiceCount = 0;
  Byte FState = kVoiceIdle;
  Integer FAge = 0;
  Single FVelocity = 0;
  Integer FNote = 48;
  Integer FChannel = 0;
  Single FGlideFrom = 48.0f;
  Single FCurrentPitch = 48.0f;
  SmallInt FIndex = 0;
  Integer FReleaseCount = 0;

  // ---- Voice operations ----
  void Reset() override;
  virtual void Release();
  // Continues the sound of Previous instead of starting a new attack.
  // RetriggerFlag false: the voice was taken from a released note.
  virtual void LegatoFrom(TDSPXVoice* Previous, bool RetriggerFlag);
  virtual void Retrigger();
  virtual void StartNote();

  bool Idle() const { return FState == kVoiceIdle; }

 protected:
  // The owning card's lock, which every render of the card holds: between
  // the two no render can be inside this voice. Voices without a card use
  // the application lock.
  void LockOwner();
  void UnlockOwner();
};

class TDSPEnvVoice : public TDSPXVoice {
 public:
  TDSPADSR FEnv1;  // amplitude
  TDSPADSR FEnv2;  // modulation

  void Reset() override;
  void Release() override;
  void LegatoFrom(TDSPXVoice* Previous, bool RetriggerFlag) override;
  void Retrigger() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

  // The card gives both envelopes the voice's age as retrigger value while
  // it renders the voice; a later retrigger to 0 then restarts the stages.
  // Cards raise FAge before they call this, so that the first block of a
  // note gives 1: a legato take-over hands over the previous voice's value,
  // and a 0 there would restart the stages it is meant to continue.
  void FollowAge() {
    FEnv1.SetRetrigger(FAge);
    FEnv2.SetRetrigger(FAge);
  }
  // The amplitude envelope has ended its release.
  bool SoundEnded() const { return FState == kVoiceReleased && FEnv1.Finished(); }
};

class TDSPSynthVoice : public TDSPEnvVoice {
 public:
  TDSPSynthVoice();

  // LFOs run at the control rate (one value per tenth of a block).
  TDSPOscillator FLfo1, FLfo2, FLfo3;
  Byte FLfo1Reset = 0, FLfo2Reset = 0, FLfo3Reset = 0;
  TDSPMultiFilter FFilter1L, FFilter1R, FFilter2L, FFilter2R;
  TDSPMultiShaper1 FShaperL, FShaperR;

  void StartNote() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

  TDSPOscillator* Lfo(Integer I);         // 1..3, nil outside
  TDSPMultiFilter* Filter(Integer I);     // 1 1L, 2 1R, 3 2L, 4 2R
  TDSPMultiShaper1* Shaper(Integer I);    // 1 L, 2 R

  // Type changes made while the card renders. Each new object is built
  // before the card's lock is taken, swapped in under it and the old one
  // freed after it, so a render never meets a freed object and the audio
  // thread never waits for an allocation.
  void SetLfoWave(Integer I, Single WaveType);
  void SetFilterKind(Integer I, Single FilterType);
  void SetShaperKind(Integer I, Single ShaperType);

 protected:
  void SwapOscillatorWave(TDSPOscillator& Osc, Single WaveType);
};

class TDSPSynthVoice1 : public TDSPSynthVoice {
 public:
  TDSPOscillator FOsc1;
  TDSPDiatonicTune1 FTune1;

  void Retrigger() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

  // Oscillators and tunes by number, 1..OscillatorCount(); nil outside.
  virtual Integer OscillatorCount() const { return 1; }
  virtual TDSPOscillator* Oscillator(Integer I);
  virtual TDSPDiatonicTune1* Tune(Integer I);
  // A wave-type change of oscillator I, safe while the card renders.
  void SetOscillatorWave(Integer I, Single WaveType);
};

class TDSPSynthVoice2 : public TDSPSynthVoice1 {
 public:
  TDSPOscillator FOsc2;
  TDSPDiatonicTune1 FTune2;

  void Retrigger() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  Integer OscillatorCount() const override { return 2; }
  TDSPOscillator* Oscillator(Integer I) override;
  TDSPDiatonicTune1* Tune(Integer I) override;
};

class TDSPSynthVoice3 : public TDSPSynthVoice2 {
 public:
  TDSPOscillator FOsc3;
  TDSPDiatonicTune1 FTune3;

  void Retrigger() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  Integer OscillatorCount() const override { return 3; }
  TDSPOscillator* Oscillator(Integer I) override;
  TDSPDiatonicTune1* Tune(Integer I) override;
};

class TDSPSynthVoice6 : public TDSPSynthVoice3 {
 public:
  TDSPOscillator FOsc4, FOsc5, FOsc6;
  TDSPDiatonicTune1 FTune4, FTune5, FTune6;

  void Retrigger() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  Integer OscillatorCount() const override { return 6; }
  TDSPOscillator* Oscillator(Integer I) override;
  TDSPDiatonicTune1* Tune(Integer I) override;
};

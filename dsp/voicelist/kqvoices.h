// Voice allocation of one level of a modular design: nine voice slots, note-on
// events assigned to a slot, note-offs releasing it, and ages that decide
// which slot a note steals when every active slot is busy.
#pragma once

#include "dsp/base/dspbase.h"

constexpr Integer KQMaxVoices = 9;
constexpr Byte KQVoiceNoteOn = 0x90;
constexpr Byte KQVoiceNoteOff = 0x80;

class TKQVoice : public TDSPBaseControl {
 public:
  TKQVoice();

  Integer FSoundingNote = 48;    // the note sounding after the change delay
  Byte FFinished = 0;            // the voice has gone silent
  Integer FNoteAge = 0;          // samples since the last change of FNote
  SmallInt FNote = 0;            // note of the last note-on
  Single FVelocity = 0;          // note-on velocity / 127, then release velocity / 127
  Integer FAge = 0;              // 0 at note-on and note-off, raised by the voice list
  Byte FChannel = 0;
  Byte FState = KQVoiceNoteOff;  // 0x90 held, 0x80 free or releasing
  SmallInt FNoteDelay = 0;       // one millisecond of samples
  SmallInt FReleaseTicks = 0;    // counted by TickRelease
  SmallInt FReleaseModules = 0;  // voice-reduction modules watching the voice
  Single FNoteOnVelocity = 0;    // kept through the note-off

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

  SmallInt GetNote() const { return FNote; }
  void SetNote(SmallInt Note);
  // Called once per sample: a changed note sounds only once more than one
  // millisecond of samples has passed since the change, so a note that is
  // stolen does not jump pitch before the modules have seen the new gate.
  SmallInt GetDelayedNote(SmallInt Note);
  // One tick from each voice-reduction module that found the voice silent;
  // the voice is finished when every such module has ticked.
  void TickRelease();
};

// The 8-byte card event as the voice list reads it: note at byte 2, velocity
// at byte 4, channel at byte 6.
struct TKQNoteEvent {
  Byte Bytes[8] = {};

  static TKQNoteEvent Make(Word Note, Word Velocity, Byte Channel);
  Word Note() const { return static_cast<Word>(Bytes[2] | (Bytes[3] << 8)); }
  Word Velocity() const { return static_cast<Word>(Bytes[4] | (Bytes[5] << 8)); }
  Byte Channel() const { return Bytes[6]; }
};

class TKQVoices : public TDSPBaseControl {
 public:
  TKQVoices();
  ~TKQVoices() override;
  TKQVoices(const TKQVoices&) = delete;
  TKQVoices& operator=(const TKQVoices&) = delete;

  Integer FActiveCount = 1;
  TKQVoice* FVoices[KQMaxVoices + 1] = {};

  // Both always answer 1.
  virtual SmallInt NoteOn(const TKQNoteEvent& Event);
  virtual SmallInt NoteOff(const TKQNoteEvent& Event);
  // Adds the samples processed to the age of every active voice.
  virtual void AddAge(SmallInt Elapsed);
  virtual void SetVoicesSampleRate(Integer SampleRate, Byte BlockMs);
  virtual void AllNotesOff();

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

  void CreateVoices();
  // Callers pass 1..9.
  void SetActiveCount(Integer N);
  TKQVoices* GetInstance() { return this; }
  TKQVoice* Voice(Integer Index) const { return FVoices[Index]; }

 private:
  // The count is stored as given; the loops never run past the nine slots.
  Integer ActiveLimit() const { return FActiveCount > KQMaxVoices ? KQMaxVoices : FActiveCount; }
};

// Voice allocation: which slot a note takes, stealing, release and the
// delayed note.
#include <gtest/gtest.h>

#include "dsp/voicelist/kqvoices.h"

namespace {

TKQNoteEvent Note(Word N, Word Velocity = 100, Byte Channel = 0) {
  return TKQNoteEvent::Make(N, Velocity, Channel);
}

// The slot that holds Note (state 0x90), or -1.
int HeldSlot(const TKQVoices& V, int N) {
  // The state is tested as well as the note because a voice that isn't held still carries a note
  // number: fresh voices have note 48. With two holders the lower slot is returned.
  for (int i = 0; i < KQMaxVoices; ++i)
    if (V.FVoices[i]->FNote == N && V.FVoices[i]->FState == KQVoiceNoteOn) return i;
  return -1;
}

TEST(VoiceList, FreshListPutsEveryNoteOnVoiceZero) {
  TKQVoices V;
  V.SetActiveCount(4);
  // No AddAge runs between the notes, so the ages tie at 0 and the released voices 1 to 3 get no
  // preference. Voice 0 is taken three times.
  for (int N : {60, 62, 64}) {
    V.NoteOn(Note(N));
    EXPECT_EQ(V.FVoices[0]->FNote, N);
  }
  for (int i = 1; i < KQMaxVoices; ++i) {
    EXPECT_EQ(V.FVoices[i]->FState, KQVoiceNoteOff);
    EXPECT_TRUE(V.FVoices[i]->FFinished);
  }
}

TEST(VoiceList, CreatedVoicesStartReleasedAndFinished) {
  TKQVoices V;
  EXPECT_EQ(V.FActiveCount, 1);
  for (int i = 0; i < KQMaxVoices; ++i) {
    const TKQVoice& Voice = *V.FVoices[i];
    EXPECT_EQ(Voice.FNote, 48);
    EXPECT_EQ(Voice.FSoundingNote, 48);
    EXPECT_EQ(Voice.FState, KQVoiceNoteOff);
    EXPECT_EQ(Voice.FReleaseModules, 0);
    // The delay is already 44 samples before a sample rate is set, the same as 44100 / 1000.
    EXPECT_EQ(Voice.FNoteDelay, 44);
  }
  // The array has one entry beyond the last voice, which stays null, so loops over the voices must
  // stop before it.
  EXPECT_EQ(V.FVoices[KQMaxVoices], nullptr);
}

TEST(VoiceList, SingleActiveVoiceTakesEveryNote) {
  TKQVoices V;
  V.NoteOn(Note(60));
  V.AddAge(100);
  V.NoteOn(Note(72));
  EXPECT_EQ(V.FVoices[0]->FNote, 72);
  EXPECT_EQ(V.FVoices[0]->FAge, 0);
  // Voice 1 lies outside the active count of 1, so it keeps its initial note however old voice 0
  // gets.
  EXPECT_EQ(V.FVoices[1]->FNote, 48);
}

TEST(VoiceList, PrefersTheLongestReleasedVoiceThenStealsTheOldestHeld) {
  TKQVoices V;
  V.SetActiveCount(3);
  V.NoteOn(Note(60));  // all ages 0: voice 0
  EXPECT_EQ(HeldSlot(V, 60), 0);
  V.AddAge(10);
  V.NoteOn(Note(62));  // voices 1 and 2 released at age 10: the first wins
  EXPECT_EQ(HeldSlot(V, 62), 1);
  V.AddAge(5);          // ages 15, 5, 15
  V.NoteOn(Note(64));
  EXPECT_EQ(HeldSlot(V, 64), 2);
  V.AddAge(1);          // ages 16, 6, 1; every voice held
  V.NoteOn(Note(65));   // the longest-held voice changes its note
  EXPECT_EQ(HeldSlot(V, 65), 0);
  EXPECT_EQ(HeldSlot(V, 60), -1);
  EXPECT_EQ(V.FVoices[0]->FAge, 0);

  // A voice just released (age 0) is not preferred; the oldest is stolen.
  V.AddAge(3);          // ages 3, 9, 4
  V.NoteOff(Note(64));  // voice 2 released at age 0
  // The ages are now 3, 9 and 0, so voice 1 loses note 62 and starts again at age 0.
  V.NoteOn(Note(67));
  EXPECT_EQ(HeldSlot(V, 67), 1);
  // Once it has aged, the released voice is taken before any held one.
  V.AddAge(2);
  // The ages are now 5, 2 and 2. Voice 2 is released, so it wins although the held voice 0 is
  // older.
  V.NoteOn(Note(69));
  EXPECT_EQ(HeldSlot(V, 69), 2);
}

TEST(VoiceList, AddAgeCountsOnlyActiveVoices) {
  TKQVoices V;
  V.SetActiveCount(2);
  V.AddAge(7);
  EXPECT_EQ(V.FVoices[0]->FAge, 7);
  EXPECT_EQ(V.FVoices[1]->FAge, 7);
  // Voice 2 is beyond the active count, so its age stands still.
  EXPECT_EQ(V.FVoices[2]->FAge, 0);
}

TEST(VoiceList, NoteOnAndOffSetVelocityChannelAndState) {
  TKQVoices V;
  V.NoteOn(Note(61, 127, 5));
  const TKQVoice& Voice = *V.FVoices[0];
  EXPECT_FLOAT_EQ(Voice.FVelocity, 1.0f);
  EXPECT_FLOAT_EQ(Voice.FNoteOnVelocity, 1.0f);
  EXPECT_EQ(Voice.FChannel, 5);
  EXPECT_EQ(Voice.FState, KQVoiceNoteOn);
  EXPECT_FALSE(Voice.FFinished);
  // Ageing the voice first makes the reset to 0 at the note-off visible.
  V.AddAge(20);
  V.NoteOff(Note(61, 64));
  // A note-off replaces FVelocity with its own value, 64 / 127, while FNoteOnVelocity keeps the
  // strength of the attack.
  EXPECT_FLOAT_EQ(Voice.FVelocity, 64.0f / 127.0f);
  EXPECT_FLOAT_EQ(Voice.FNoteOnVelocity, 1.0f);
  EXPECT_EQ(Voice.FState, KQVoiceNoteOff);
  EXPECT_EQ(Voice.FAge, 0);
}

TEST(VoiceList, NoteOffReleasesOnlyTheLowerOfTwoVoicesOnOneNote) {
  TKQVoices V;
  V.SetActiveCount(3);
  V.NoteOn(Note(60));
  // Voices 1 and 2 reach age 1 while released, so the second note 60 goes to voice 1. With all
  // ages at 0 it would land on voice 0 again.
  V.AddAge(1);
  V.NoteOn(Note(60));  // voice 1
  ASSERT_EQ(V.FVoices[1]->FNote, 60);
  V.NoteOff(Note(60));
  EXPECT_EQ(V.FVoices[0]->FState, KQVoiceNoteOff);
  EXPECT_EQ(V.FVoices[1]->FState, KQVoiceNoteOn);
}

TEST(VoiceList, UnmatchedNoteOffChangesNothing) {
  TKQVoices V;
  V.NoteOn(Note(60, 90));
  V.AddAge(4);
  V.NoteOff(Note(61, 10));
  EXPECT_EQ(V.FVoices[0]->FState, KQVoiceNoteOn);
  EXPECT_EQ(V.FVoices[0]->FAge, 4);
  // The velocity 10 of the unmatched note-off must not be stored anywhere; 90 / 127 remains.
  EXPECT_FLOAT_EQ(V.FVoices[0]->FVelocity, 90.0f / 127.0f);
}

TEST(VoiceList, AllNotesOffReleasesEveryVoice) {
  TKQVoices V;
  V.SetActiveCount(9);
  V.NoteOn(Note(60));
  V.AddAge(3);
  V.AllNotesOff();
  for (int i = 0; i < KQMaxVoices; ++i) {
    EXPECT_EQ(V.FVoices[i]->FState, KQVoiceNoteOff);
    // The voices that were already released had age 3, so their ages are reset too, not just that
    // of the held voice.
    EXPECT_EQ(V.FVoices[i]->FAge, 0);
    EXPECT_EQ(V.FVoices[i]->FVelocity, 0.0f);
    // Unlike a single note-off, this also clears the note-on velocity.
    EXPECT_EQ(V.FVoices[i]->FNoteOnVelocity, 0.0f);
  }
}

TEST(VoiceList, ActiveCountAboveNineStaysInsideTheSlots) {
  TKQVoices V;
  V.SetActiveCount(12);
  // The count is stored as given, so each loop over active voices needs its own limit at the slot
  // count.
  EXPECT_EQ(V.FActiveCount, 12);
  V.AddAge(1);
  for (int N = 0; N < 12; ++N) V.NoteOn(Note(static_cast<Word>(40 + N)));
  V.NoteOff(Note(45));
  // Nothing more is compared: the test passes when the calls above finish.
  SUCCEED();
}

TEST(VoiceList, DelayedNoteFollowsAfterMoreThanOneMillisecond) {
  struct Case {
    int Rate;
    int OldCalls;  // calls that still return the old note
  };
  // The old note lasts one call longer than the delay. At 44100 Hz the delay is 44, so calls 1 to
  // 45 return 48 and call 46 returns 60.
  for (const Case& C : {Case{44100, 45}, Case{48000, 49}}) {
    TKQVoices V;
    V.SetSampleRate(C.Rate, 1);
    TKQVoice& Voice = *V.FVoices[0];
    EXPECT_EQ(Voice.FNoteDelay, C.Rate / 1000);
    // Let note 48 settle as the sounding note.
    for (int i = 0; i < 100; ++i) Voice.GetDelayedNote(Voice.GetNote());
    Voice.SetNote(60);
    for (int i = 0; i < C.OldCalls; ++i) ASSERT_EQ(Voice.GetDelayedNote(Voice.GetNote()), 48) << i;
    EXPECT_EQ(Voice.GetDelayedNote(Voice.GetNote()), 60);
    // Setting the same note again does not restart the delay.
    Voice.SetNote(60);
    EXPECT_EQ(Voice.GetDelayedNote(Voice.GetNote()), 60);
  }
}

TEST(VoiceList, TickReleaseFinishesOnceEveryWatchingModuleTicked) {
  TKQVoices V;
  TKQVoice& Lone = *V.FVoices[0];
  // The note-on clears FFinished, so the TRUE below can only come from the tick.
  V.NoteOn(Note(60));
  Lone.TickRelease();  // no module watches it
  EXPECT_TRUE(Lone.FFinished);

  TKQVoice& Watched = *V.FVoices[1];
  Watched.FReleaseModules = 2;
  // A fresh voice is already finished, so the flag is cleared by hand. With two modules the first
  // tick leaves it clear and the second sets it.
  Watched.FFinished = 0;
  Watched.TickRelease();
  EXPECT_FALSE(Watched.FFinished);
  Watched.TickRelease();
  EXPECT_TRUE(Watched.FFinished);
}

TEST(VoiceList, EventFieldsSitAtTheirBytes) {
  // The note takes two bytes, low byte first: 0x1234 is stored as 0x34, then 0x12.
  const TKQNoteEvent E = TKQNoteEvent::Make(0x1234, 0x0056, 9);
  EXPECT_EQ(E.Bytes[2], 0x34);
  EXPECT_EQ(E.Bytes[3], 0x12);
  EXPECT_EQ(E.Bytes[4], 0x56);
  EXPECT_EQ(E.Bytes[6], 9);
}

}  // namespace

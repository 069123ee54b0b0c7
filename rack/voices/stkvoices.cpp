/*
 * Plays two physical models from the note events of the two-oscillator voice. A fresh attack goes
 * through Retrigger, which strikes both models, and then through StartNote, which runs the note
 * number through each tune and sets the model's pitch; a legato note skips Retrigger. The static
 * variant ends StartNote with a strike at the detuned pitch, so there a legato note strikes the
 * models too.
 */
#include "rack/voices/stkvoices.h"

TDSPSTK_Voice2::~TDSPSTK_Voice2() = default;

void TDSPSTK_Voice2::SetModels(TDSPSTK_Instrmnt* Model1, TDSPSTK_Instrmnt* Model2) {
  // Ownership starts here, so a throw below still frees both models. Two non-null pointers must
  // differ, or one object would be deleted twice.
  std::unique_ptr<TDSPSTK_Instrmnt> New1(Model1), New2(Model2);
  for (TDSPSTK_Instrmnt* M : {Model1, Model2})
    if (M) M->SetSampleRate(FSampleRate, FBlockMs);
  // Models given to a voice that is already playing replace the old ones
  // between renders; the old ones go after the lock.
  LockOwner();
  FModel1.swap(New1);
  FModel2.swap(New2);
  UnlockOwner();
}

TDSPSTK_Instrmnt* TDSPSTK_Voice2::Model(Integer I) const {
  switch (I) {
    case 1: return FModel1.get();
    case 2: return FModel2.get();
    default: return nullptr;
  }
}

void TDSPSTK_Voice2::Reset() {
  TDSPSynthVoice2::Reset();
  for (TDSPSTK_Instrmnt* M : {FModel1.get(), FModel2.get()})
    if (M) M->NoteOff(FVelocity * 0.5f);
}

void TDSPSTK_Voice2::Retrigger() {
  TDSPSynthVoice2::Retrigger();
  // The start of the note gives the real pitch.
  for (TDSPSTK_Instrmnt* M : {FModel1.get(), FModel2.get()})
    if (M) M->NoteOn(440.0f, FVelocity + FAmpOffset);
}

void TDSPSTK_Voice2::StartNote() {
  TDSPSynthVoice::StartNote();
  TDSPDiatonicTune1* Tunes[2] = {&FTune1, &FTune2};
  TDSPSTK_Instrmnt* Models[2] = {FModel1.get(), FModel2.get()};
  for (int i = 0; i < 2; ++i) {
    Tunes[i]->FIn = static_cast<Single>(FNote);
    Tunes[i]->Process();
    if (Models[i]) Models[i]->SetFrequency(NoteToFrequency(Tunes[i]->FOut));
  }
}

void TDSPSTK_Voice2::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSynthVoice2::SetSampleRate(SampleRate, BlockMs);
  for (TDSPSTK_Instrmnt* M : {FModel1.get(), FModel2.get()})
    if (M) M->SetSampleRate(SampleRate, BlockMs);
}

void TDSPSTK_Voice2Static::StartNote() {
  TDSPSTK_Voice2::StartNote();
  TDSPDiatonicTune1* Tunes[2] = {&FTune1, &FTune2};
  TDSPSTK_Instrmnt* Models[2] = {FModel1.get(), FModel2.get()};
  for (int i = 0; i < 2; ++i) {
    // The base call left the tune at the plain note. With FNote 60 and FDetune 0.5 it runs again
    // on 60.5, and FOut keeps that result.
    Tunes[i]->FIn = static_cast<Single>(FNote) + FDetune;
    Tunes[i]->Process();
    if (Models[i]) Models[i]->NoteOn(NoteToFrequency(Tunes[i]->FOut), FVelocity);
  }
}

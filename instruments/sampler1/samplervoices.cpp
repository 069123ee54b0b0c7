#include "instruments/sampler1/samplervoices.h"

#include "sampler/voices/samplerinstr.h"
#include "sampler/voices/samplersample.h"

TDSPXVoice::TDSPXVoice() {
  FState = kVoiceIdle;
  FVelocityGain = 1.0f;
}

void TDSPXVoice::Reset() {
  FState = kVoiceIdle;
  FAge = 0;
  FReleaseCount = 0;
  FNote = 48;
  FGlideFrom = 48.0f;
  FCurrentPitch = 48.0f;
}

void TDSPXVoice::Release() {
  FReleaseCount = 0;
  FState = kVoiceReleased;
}

void TDSPXVoice::Retrigger() { FPosition = 0; }

TDSPSamplerVoice1::~TDSPSamplerVoice1() = default;

void TDSPSamplerVoice1::Reset() {
  TDSPXVoice::Reset();
  if (!FEngine) return;
  FEngine->FNoteState = kSamplerNoteFinished;
  FEngine->FRunningCount = 0;
}

void TDSPSamplerVoice1::Release() {
  TDSPXVoice::Release();
  if (FEngine) FEngine->ReleaseNote();
}

void TDSPSamplerVoice1::LegatoFrom(TDSPXVoice* Previous, bool RetriggerFlag) {
  TDSPXVoice::LegatoFrom(Previous, RetriggerFlag);
  auto* P = dynamic_cast<TDSPSamplerVoice1*>(Previous);
  if (FEngine) FEngine->NoteOn(P ? P->Engine() : FEngine.get());
}

void TDSPSamplerVoice1::Retrigger() {
  TDSPXVoice::Retrigger();
  if (FEngine) FEngine->StopNote();
}

void TDSPSamplerVoice1::StartNote() {
  TDSPXVoice::StartNote();
  if (!FEngine) return;
  FEngine->ResetTime();
  FEngine->SetKey(FNote);
  FEngine->FGain = FVelocity * FVelocityGain;
}

void TDSPSamplerVoice1::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPXVoice::SetSampleRate(SampleRate, BlockMs);
  if (FEngine) FEngine->SetSampleRate(SampleRate, BlockMs);
}

TDSPSamplerInstrVoice1::TDSPSamplerInstrVoice1() {
  FEngine = std::make_unique<TDSPSamplerInstr>();
  FEngine->SetSampleRate(FSampleRate, FBlockMs);
  Reset();
}

TDSPSamplerSampleVoice1::TDSPSamplerSampleVoice1() {
  FEngine = std::make_unique<TDSPSamplerSample>();
  FEngine->SetSampleRate(FSampleRate, FBlockMs);
  Reset();
}

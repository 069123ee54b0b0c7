#include "instruments/sampler1/samplervoices.h"

#include "sampler/voices/samplerinstr.h"
#include "sampler/voices/samplersample.h"

TDSPSamplerVoice1::~TDSPSamplerVoice1() = default;

void TDSPSamplerVoice1::Reset() {
  TDSPSynthVoice1::Reset();
  if (!FEngine) return;
  FEngine->FNoteState = kSamplerNoteFinished;
  FEngine->FRunningCount = 0;
}

void TDSPSamplerVoice1::Release() {
  TDSPSynthVoice1::Release();
  if (FEngine) FEngine->ReleaseNote();
}

void TDSPSamplerVoice1::LegatoFrom(TDSPXVoice* Previous, bool RetriggerFlag) {
  TDSPSynthVoice1::LegatoFrom(Previous, RetriggerFlag);
  auto* P = dynamic_cast<TDSPSamplerVoice1*>(Previous);
  if (FEngine) FEngine->NoteOn(P ? P->Engine() : FEngine.get());
}

void TDSPSamplerVoice1::Retrigger() {
  TDSPSynthVoice1::Retrigger();
  if (FEngine) FEngine->StopNote();
}

void TDSPSamplerVoice1::StartNote() {
  TDSPSynthVoice1::StartNote();
  if (!FEngine) return;
  FEngine->ResetTime();
  FEngine->SetKey(FNote);
  FEngine->FGain = FVelocity * FVelocityGain;
}

void TDSPSamplerVoice1::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSynthVoice1::SetSampleRate(SampleRate, BlockMs);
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

/*
 * Passes a voice's note operations on to the sampler engine it owns. The forwarding methods do
 * nothing while there is no engine. The voice constructors create an engine, adopt it at the
 * voice's current rate and then reset, so a new voice begins with its engine's note marked
 * finished.
 */
#include "instruments/sampler1/samplervoices.h"

#include "sampler/voices/samplerinstr.h"
#include "sampler/voices/samplersample.h"

TSamplerVoiceEngine::~TSamplerVoiceEngine() = default;

void TSamplerVoiceEngine::AdoptEngine(std::unique_ptr<TDSPSamplerControl> Engine, Integer SampleRate,
                                      Byte BlockMs) {
  FEngine = std::move(Engine);
  FEngine->SetSampleRate(SampleRate, BlockMs);
}

void TSamplerVoiceEngine::ResetEngine() {
  if (!FEngine) return;
  FEngine->FNoteState = kSamplerNoteFinished;
  FEngine->FRunningCount = 0;
}

void TSamplerVoiceEngine::ReleaseEngine() {
  if (FEngine) FEngine->ReleaseNote();
}

// A Previous that is no sampler voice fails the cast; the engine is then given itself as the one
// to continue from.
void TSamplerVoiceEngine::LegatoEngine(TDSPXVoice* Previous) {
  auto* P = dynamic_cast<TSamplerVoiceEngine*>(Previous);
  if (FEngine) FEngine->NoteOn(P ? P->Engine() : FEngine.get());
}

void TSamplerVoiceEngine::RetriggerEngine() {
  if (FEngine) FEngine->StopNote();
}

void TSamplerVoiceEngine::StartEngine(Integer Note, Single Velocity, Single Gain) {
  if (!FEngine) return;
  FEngine->ResetTime();
  FEngine->SetKey(Note);
  FEngine->FVelocity = Velocity;
  FEngine->FGain = Gain;
}

void TSamplerVoiceEngine::SetEngineRate(Integer SampleRate, Byte BlockMs) {
  if (FEngine) FEngine->SetSampleRate(SampleRate, BlockMs);
}

// Adoption must precede Reset: ResetEngine skips a missing engine, so the new one would not be
// marked finished.
TDSPSamplerInstrVoice1::TDSPSamplerInstrVoice1() {
  AdoptEngine(std::make_unique<TDSPSamplerInstr>(), FSampleRate, FBlockMs);
  Reset();
}

TDSPSamplerSampleVoice1::TDSPSamplerSampleVoice1() {
  AdoptEngine(std::make_unique<TDSPSamplerSample>(), FSampleRate, FBlockMs);
  Reset();
}

TDSPSamplerSynthInstrVoice1::TDSPSamplerSynthInstrVoice1() {
  AdoptEngine(std::make_unique<TDSPSamplerInstr>(), FSampleRate, FBlockMs);
  Reset();
}

TDSPSamplerSynthSampleVoice1::TDSPSamplerSynthSampleVoice1() {
  AdoptEngine(std::make_unique<TDSPSamplerSample>(), FSampleRate, FBlockMs);
  Reset();
}

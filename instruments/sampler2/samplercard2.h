// The sampler-oscillator synthesizers "Sampler2" (an instrument of the
// sampler as the oscillator) and "WaveSynth" (one bank sample as the
// oscillator): each voice's sampler engine renders at the played pitch, and
// the card shapes that signal per voice with two envelopes, three LFOs, two
// stereo filter sections, a stereo shaper, glide, pitch sweeps and pan.
#pragma once

#include <vector>

#include "instruments/sampler1/samplercardbase.h"

constexpr const char* kSampler2LibraryName = "ZQPSAMPLERCARD2LIB.DLL";
constexpr const char* kWaveSynthLibraryName = "ZQPSAMPLERCARD3LIB.DLL";

class TTCSamplerCard2Base : public TTCSamplerBase {
 public:
  TTCSamplerCard2Base();

  Single FGain = 1.0f;
  Single FTuning = 0;  // semitones
  Byte FUseFirstEnv = 0;
  Integer FGlideLength = 0;  // samples
  Single FGlideStep = 0;
  Single FAmpEnvDepth[2] = {1.0f, 0.0f};  // A1, A2
  Single FAmount = 0.9f;
  Single FPan = 64.0f / 127.0f;           // the right gain; the left is 1 - p
  Single FOscEnvDepth[2] = {1.0f, 0.0f};  // O1, O2
  Single FAmpLfoDepth[3] = {};
  Byte FFilterOn[2] = {};
  Single FCutoff[2] = {4096.0f, 4096.0f};
  Single FCutoffEnvDepth[2][2] = {};  // [filter][envelope]
  Single FCutoffLfoDepth[2][3] = {};  // [filter][LFO], Hz per LFO unit
  Byte FShapeOn = 0;
  SmallInt FShapeRoute = 0;
  Byte FModMethod = 1;
  Single FPitchLfoDepth[3] = {};
  Single FPitchEnvDepth[2] = {};
  Single FAttackStart = 0, FAttackEnd = 0, FAttackLength = 0, FAttackStep = 0;
  Single FReleaseEnd = 0, FReleaseLength = 0, FReleaseStep = 0;
  std::vector<Single> FMixBlock;  // interleaved stereo sum of the voices

  void RenderBlock() override;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void KeyChanged() override;
  void SamplerDataChanged() override;
  Integer SelectionParameter() const override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

  // The key signature of the current bar from the song position.
  Integer SongKey() const;

 protected:
  // Every voice's sampler engine reads the card's sampler.
  void AttachEngine(TDSPSamplerSynthVoice1& Voice);
};

namespace InstrSampler21Instr {
class TToneCellInstrument : public TTCSamplerCard2Base {
 public:
  TDSPXVoice* CreateVoice(Integer Index) override;
};
}  // namespace InstrSampler21Instr

namespace InstrSampler21Sample {
class TToneCellInstrument : public TTCSamplerCard2Base {
 public:
  TToneCellInstrument();
  TDSPXVoice* CreateVoice(Integer Index) override;
  Integer DefineParameters() override;
  void SetupParameters() override;
};
}  // namespace InstrSampler21Sample

TToneCellHandle NewCardForSampler2();
TToneCellHandle NewCardForWaveSynth();

// Gives the rack's card loader both factories.
bool RegisterSampler2Cards();

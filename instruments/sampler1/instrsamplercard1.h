// The Sampler1 card: plays the project's sampler through the rack. Each
// note becomes a sampler voice that renders one sampler instrument's zones
// (or, after event 110 with 1, one bank sample). The rack also keeps one
// hidden card of this class for the sampler window's preview.
#pragma once

#include <cstdint>
#include <vector>

#include "instruments/sampler1/samplercardbase.h"
#include "sampler/voices/samplerinstr.h"

// Card library file name the rack's loader maps onto this card.
constexpr const char* kSampler1LibraryName = "ZQPSAMPLERCARDLIB.DLL";

// Card events of the sampler cards beyond the common ones.
constexpr SmallInt kCardEventVoiceKind = 110;      // number: 1 samples, 2 instruments
constexpr SmallInt kCardEventProgramChange = 192;  // number: bank, value: index

// Several card units name their class TToneCellInstrument; the unit's
// namespace tells them apart.
namespace InstrSamplerCard1 {

enum : Integer {
  kParamBank = 4,
  kParamInstrument = 5,
  kParamVoices = 6,
  kParamBendRange = 7,
  kParamUseFirstEnv = 8,
  kParamGlideTime = 9,
  kParamTune = 10,
  kParamFine = 11,
  kParamGain = 12,
  kParamInterpolation = 13,
  kParamCount = 14,
};

class TToneCellInstrument : public TTCSamplerBase {
 public:
  TToneCellInstrument();

  Single FTuning = 0;        // semitones
  Single FGain = 1.0f;
  Integer FGlideLength = 0;  // samples
  Single FGlideStep = 0;
  Byte FUseFirstEnv = 0;
  std::vector<Single> FMixBlock;  // interleaved stereo sum of the voices
  // Zone filter runs that the voices' engines leave for all of them.
  TSamplerFilterBatch FFilterBatch;
  // The voices that may sound, one bit each by index (a voice count is a
  // byte): every voice that is not idle has its bit, so that a block visits
  // those alone and not every voice of a card with many; a voice found
  // idle loses its bit. Changed under the card's lock, as the voices are.
  uint64_t FSounding[4] = {0, 0, 0, 0};

  Integer HandleEvent(const TToneCellEvent& Event) override;
  void RenderBlock() override;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  bool ProcessStandalone() override;
  TDSPXVoice* CreateVoice(Integer Index) override;
  void SamplerDataChanged() override;
  Integer SelectionParameter() const override { return kParamInstrument; }
  // True when every voice is of the kind the voice-kind event asked for.
  bool VoicesMatchMode() const;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void CreateVoices() override;
  void StartVoice(Integer Index) override;
  // Calls Each(I) for each voice index that may sound, in index order.
  template <class F>
  void ForEachSounding(F&& Each) const {
    for (Integer W = 0; W < 4; ++W)
      for (uint64_t Bits = FSounding[W]; Bits != 0; Bits &= Bits - 1)
        Each(W * 64 + static_cast<Integer>(__builtin_ctzll(Bits)));
  }
};

}  // namespace InstrSamplerCard1

// The card's parameterless factory: a new Sampler1 card's handle.
TToneCellHandle NewCardForSampler1();

// Gives the rack's card loader the factory (also used for the rack's hidden
// sampler card). The program calls it once at start.
bool RegisterSampler1Card();

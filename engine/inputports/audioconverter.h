// Converts one audio-input block from the input device's own format (8- or
// 16-bit integer, or 32-bit float; mono or stereo; any rate) into stereo
// 32-bit float at the rack's rate. Every store is allocated when the rate is
// set; a conversion allocates nothing.
#pragma once

#include <memory>
#include <vector>

#include "dsp/base/dspcontrol.h"
#include "engine/enginetypes.h"
#include "foundation/audio/wavehelpers.h"

extern const char* const kUnsupportedConversionBitsText;

class TDSPAudioConverter : public TDSPControl {
 public:
  TDSPAudioConverter();
  ~TDSPAudioConverter() override;

  Integer FConversionMs = 100;
  TWaveFormat* FTargetFormat = nullptr;  // shared by the converters of one list
  TWaveFormat* FFormatRef = nullptr;     // refreshed by SetSampleRate
  TSoundEngineAudioBlock FOutBlock{};
  Integer FPort = 0;
  Integer FOutBytes = 0;

  void SetTargetFormat(TWaveFormat* Format) { FTargetFormat = Format; }
  // Allocates the output store and scratch arrays for the target width.
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  // Converts Block into FOutBlock (stereo float at the target rate).
  void Convert(const TSoundEngineAudioBlock& Block);
  // Values the output store can hold.
  Integer Capacity() const;

 private:
  void FreeStores();
  std::vector<Byte> FStore;
  // Left and right of a de-interleaved input block, for 8, 16 and 32 bits.
  std::vector<Byte> FScratch[6];
};

class TAudioInPortConverters {
 public:
  TAudioInPortConverters() = default;
  ~TAudioInPortConverters();
  TAudioInPortConverters(const TAudioInPortConverters&) = delete;
  TAudioInPortConverters& operator=(const TAudioInPortConverters&) = delete;

  void Build(Integer Count, Integer Rate, Word Channels, Word Bits);
  void Clear();
  Integer Count() const { return static_cast<Integer>(FConverters.size()); }
  TDSPAudioConverter* Converter(Integer Index) { return FConverters[Index].get(); }
  const TWaveFormat& TargetFormat() const { return FTarget; }

 private:
  TWaveFormat FTarget{};
  std::vector<std::unique_ptr<TDSPAudioConverter>> FConverters;
};

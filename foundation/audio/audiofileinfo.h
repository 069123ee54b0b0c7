// What one WAV file holds, read from its header: format, where the sample
// data lies, and the loops of a sampler ("smpl") chunk.
#pragma once

#include <string>
#include <vector>

#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qntypes.h"

// The 36-byte header of a RIFF "smpl" chunk.
struct TSamplerChunk {
  Cardinal Manufacturer = 0;
  Cardinal Product = 0;
  Cardinal SamplePeriod = 0;
  Cardinal MIDIUnityNote = 0;
  Cardinal MIDIPitchFraction = 0;
  Cardinal SMPTEFormat = 0;
  Cardinal SMPTEOffset = 0;
  Cardinal NumSampleLoops = 0;
  Cardinal SamplerData = 0;
};
constexpr size_t kSamplerChunkSize = 36;

// One 24-byte loop of a sampler chunk.
struct TSampleLoop {
  Cardinal CuePointId = 0;
  Cardinal Type = 0;
  Cardinal Start = 0;
  Cardinal End = 0;
  Cardinal Fraction = 0;
  Cardinal PlayCount = 0;
};
constexpr size_t kSampleLoopSize = 24;

void SamplerChunkToBytes(const TSamplerChunk& c, Byte* out36);
TSamplerChunk SamplerChunkFromBytes(const Byte* in36);
void SampleLoopToBytes(const TSampleLoop& l, Byte* out24);
TSampleLoop SampleLoopFromBytes(const Byte* in24);

class TAudioFileInfo {
 public:
  TAudioFileInfo() = default;

  bool Valid = false;
  TWaveFormat Format;
  std::string FileName;
  Integer DataOffset = 0;
  Integer DataEnd = 0;
  Cardinal DataSize = 0;
  TSamplerChunk Sampler;
  std::vector<TSampleLoop> Loops;
  bool HasSampler = false;
  Cardinal Frames = 0;
  // Why the last read left Valid false; empty after a good read.
  std::string ErrorText;

  void SetFilename(const std::string& name);
  void ReadHeader();
  TWaveFormat* GetFormatPtr() { return &Format; }
  void SetDataSize(Cardinal bytes);
  // Samples of all channels together.
  Int64 SampleCount() const;
  void MakeHeader(TWaveHeader& header) const;
  void SetLoop(Cardinal start, Cardinal end);

 private:
  Cardinal StoredSampleBytes() const;
  void Refuse(const std::string& why);
};

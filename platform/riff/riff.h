// The chunk walk of RIFF WAVE files, shared by every reader of WAV files in
// the studio (sampler import, audio file information, the wave editor's
// documents, the audio repository). It walks the chunks from the start to
// the end of the file as common readers do: "fmt " and "data" are found
// wherever they lie, chunks it does not know ("LIST", "fact", "bext",
// "JUNK", ...) are passed over by their size, and a WAVE_FORMAT_EXTENSIBLE
// format is resolved to the PCM or float sub-format it carries.
//
// The RIFF size is not trusted (recorders that stopped early or stream
// their output leave it wrong); the walk stops at the real end of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace riff {

// Reads count bytes at offset into to; false when they are not all there.
using TReadAt = std::function<bool(uint64_t offset, void* to, size_t count)>;

struct TChunk {
  char Id[4] = {0, 0, 0, 0};
  uint64_t Offset = 0;  // of the body, past the 8-byte chunk head
  uint32_t Size = 0;    // as the chunk head says
  bool Is(const char* id) const;
};

constexpr uint16_t kFormatPCM = 1;
constexpr uint16_t kFormatIEEEFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

struct TWaveFormatInfo {
  uint16_t StoredTag = 0;  // the "fmt " chunk's own tag
  // The tag of the samples: the stored one, or for an extensible format the
  // tag of its sub-format (PCM or float); kFormatExtensible when the
  // sub-format is none that this walk knows.
  uint16_t Tag = 0;
  uint16_t Channels = 0;
  uint32_t SamplesPerSec = 0;
  uint32_t AvgBytesPerSec = 0;
  uint16_t BlockAlign = 0;
  uint16_t BitsPerSample = 0;  // of the container, as the data is laid out
  uint16_t ValidBits = 0;      // extensible: the bits that carry the signal
  uint16_t ExtraSize = 0;      // cbSize, 0 for a 16-byte chunk
  uint32_t ChannelMask = 0;
  bool Extensible = false;
};

struct TWaveLayout {
  bool IsRiff = false;   // "RIFF" at 0
  bool IsWave = false;   // "WAVE" at 8
  std::vector<TChunk> Chunks;  // in file order
  bool HasFormat = false;
  TWaveFormatInfo Format;
  TChunk FormatChunk;
  bool HasData = false;
  TChunk DataChunk;
  // The data bytes the file holds: the chunk's size, or less when the file
  // ends before it (a recording cut short).
  uint64_t DataAvailable = 0;
  uint64_t FileSize = 0;

  // The first chunk of that id, or nullptr.
  const TChunk* Find(const char* id) const;
  // Why the file cannot be read as sample data, or "" when "fmt " and
  // "data" are there and the format is PCM, float or another plain tag.
  std::string Problem() const;
};

// Walks a file of fileSize bytes through read.
TWaveLayout ReadWaveLayout(const TReadAt& read, uint64_t fileSize);
// The same over a file image in memory.
TWaveLayout ReadWaveLayout(const uint8_t* data, size_t size);
// Over a file on disk; a file that cannot be opened gives a layout with
// IsRiff false.
TWaveLayout ReadWaveLayoutOfFile(const std::string& fileName);

// The text of a chunk id, unprintable bytes as "?".
std::string ChunkIdText(const char* id);

}  // namespace riff

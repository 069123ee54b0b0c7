// PCM format records, the canonical 44-byte WAV header and the small
// arithmetic around sample sizes and device latencies. The engine, the rack,
// the sequencer and the wave editor all build on these, so they sit here
// below every one of them.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

// The 18-byte WAVEFORMATEX layout; the first 16 bytes are the body of a
// "fmt " chunk.
struct TWaveFormat {
  Word wFormatTag = 0;
  Word nChannels = 0;
  Cardinal nSamplesPerSec = 0;
  Cardinal nAvgBytesPerSec = 0;
  Word nBlockAlign = 0;
  Word wBitsPerSample = 0;
  Word cbSize = 0;
};
constexpr size_t kWaveFormatSize = 18;
constexpr Word kWaveFormatPCM = 1;
constexpr Word kWaveFormatIEEEFloat = 3;
constexpr Word kWaveFormatExtensible = 0xFFFE;

// The 16-bit value of a rack sample of 1.0 in what the user hears: the
// output devices convert at this scale, so every export that is to sound
// as loud as live playback does too (8-bit: 4096 / 256, float: 4096 / 32768).
constexpr Single kOutputScale16 = 4096.0f;

// Little-endian images of the format record (18 bytes; the chunk body is
// the first 16).
void WaveFormatToBytes(const TWaveFormat& format, Byte* out18);
TWaveFormat WaveFormatFromBytes(const Byte* in, size_t count = kWaveFormatSize);

// The canonical RIFF WAVE header kept as its 44 bytes, so that readers can
// look at the chunk ids by offset as the file has them.
using TWaveHeader = std::array<Byte, 44>;
constexpr size_t kWaveHeaderSize = 44;

enum TWaveDrawStyle { dsSolid, dsLines, dsPoints };

// One file handed between the audio repository and the wave editor.
struct TQNAudioFileItem {
  ShortString Path;
  ByteBool Changed = 0;
  Integer Key = 0;
};
using TQNAudioFileItems = std::vector<TQNAudioFileItem>;

// Fills a PCM format (tag 1); returns the block align.
Word MakePCMFormat(Word channels, Cardinal sampleRate, Word bits, TWaveFormat& format);
// "RIFF" 0 "WAVE" "fmt " 16 <format> "data" 0; the caller fills the sizes.
void MakeWaveHeader(const TWaveFormat& format, TWaveHeader& header);
void WaveHeaderToFormat(const TWaveHeader& header, TWaveFormat& format);
// Reads the first 44 bytes of a file; false when it cannot be opened or is
// shorter than that.
bool FetchWaveHeader(const std::string& fileName, TWaveHeader& header);
bool IsCanonicalWaveHeader(const TWaveHeader& header);
bool IsCanonicalWaveFile(const std::string& fileName);
bool GetWaveFileFormat(const std::string& fileName, TWaveFormat& format);
// Seeks to 0 and writes the 44-byte header with both sizes; the stream is
// left after the header.
bool WriteWaveHeader(std::ostream& stream, const TWaveFormat& format, Cardinal dataSize);
bool SameWaveFormat(const TWaveFormat& a, const TWaveFormat& b);
void FormatToText(const TWaveFormat& format, std::string& text);
Byte BytesPerSample(Byte bits);

void FillSampleRateList(std::vector<std::string>& list);
Cardinal CalcLatencyMs(Cardinal count, Cardinal size, Cardinal rate, Cardinal bytesPerFrame);
void FloatToPCM16(const Single* source, SmallInt* destination, Integer count);
void FillBuffer(Single* buffer, SmallInt count, Single value);

// The wave editor's work folders below the program folder; both folders are
// created by InitWaveWorkPaths (the program start calls it once AppDir is
// known).
extern std::string WaveWorkFolder;
extern std::string WaveTempFolder;
extern std::string WaveClipboardFile;
bool InitWaveWorkPaths(const std::string& appDir);

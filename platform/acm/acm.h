// The audio compression manager the export offers its compressed WAV
// formats through: which format tags exist, their names and descriptions,
// the formats of each tag, suggestions between PCM and a tag, and a file
// writer for them. The codecs are libsndfile's WAV subformats (IMA and
// Microsoft ADPCM, GSM 6.10, u-law, A-law); PCM is listed as well, its
// conversion being the export's own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace acm {

using Byte = uint8_t;
using Word = uint16_t;
using Cardinal = uint32_t;
using SmallInt = int16_t;

constexpr Word WAVE_FORMAT_PCM = 0x0001;
constexpr Word WAVE_FORMAT_ADPCM = 0x0002;
constexpr Word WAVE_FORMAT_ALAW = 0x0006;
constexpr Word WAVE_FORMAT_MULAW = 0x0007;
constexpr Word WAVE_FORMAT_IMA_ADPCM = 0x0011;
constexpr Word WAVE_FORMAT_GSM610 = 0x0031;

// A wave format of up to 129 bytes: the 18-byte head and the tag's extra
// data.
constexpr size_t kAcmFormatSize = 129;
constexpr size_t kAcmExtraMax = kAcmFormatSize - 18;

struct TAcmFormat {
  Word FormatTag = 0;
  Word Channels = 0;
  Cardinal SamplesPerSec = 0;
  Cardinal AvgBytesPerSec = 0;
  Word BlockAlign = 0;
  Word BitsPerSample = 0;
  Word ExtraSize = 0;
  std::array<Byte, kAcmExtraMax> Extra{};
};

// Little-endian images; ExtraSize is taken as stored (callers check it).
void AcmFormatToBytes(const TAcmFormat& format, Byte* out129);
TAcmFormat AcmFormatFromBytes(const Byte* in129);
bool SameAcmFormat(const TAcmFormat& a, const TAcmFormat& b);

// Number of codecs that work (the PCM converter included).
Cardinal acmCodecCount();
std::vector<Word> acmFormatTags();
// The manager's name of a tag; false for a tag it does not know.
bool acmFormatTagName(Word tag, std::string& name);
// "44,100 Hz, 4 Bit, Stereo" for a format the manager offers; false for
// any other record.
bool acmFormatDescription(const TAcmFormat& format, std::string& description);
// Every format the manager offers for a tag, in the order a chooser lists
// them.
std::vector<TAcmFormat> acmEnumFormats(Word tag);

// A format of destination's tag for source: for PCM the 16-bit format at
// source's rate and channels; for a codec the one at source's rate with the
// channels the codec allows. False when the tag has none for that rate.
bool acmFormatSuggest(const TAcmFormat& source, TAcmFormat& destination);
// Whether a conversion from the PCM format to the target can be run.
bool acmStreamQuery(const TAcmFormat& pcm, const TAcmFormat& target);

// Writes a WAV file in a codec format from interleaved 16-bit samples of
// any channel count (mixed down or copied up to the target's).
class TAcmWaveWriter {
 public:
  TAcmWaveWriter() = default;
  ~TAcmWaveWriter();
  TAcmWaveWriter(const TAcmWaveWriter&) = delete;
  TAcmWaveWriter& operator=(const TAcmWaveWriter&) = delete;

  bool Open(const std::string& fileName, const TAcmFormat& format, int inputChannels);
  bool Write(const SmallInt* samples, size_t frames);
  bool Close();
  const std::string& ErrorText() const { return FError; }

 private:
  void* FFile = nullptr;
  int FInChannels = 2;
  int FOutChannels = 2;
  std::vector<SmallInt> FScratch;
  std::string FError;
};

}  // namespace acm

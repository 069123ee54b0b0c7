/*
 * Builds, reads and checks the 44-byte WAV header, and holds the sample arithmetic and work folder
 * paths used around it. Formats pass through the little-endian byte helpers in both directions, so
 * the result does not depend on the machine's byte order or on struct padding. GetWaveFileFormat
 * checks the file with IsCanonicalWaveFile before it decodes the fields at their fixed offsets.
 * The three path strings are shared globals that stay empty until InitWaveWorkPaths has run.
 */
#include "foundation/audio/wavehelpers.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>

namespace {

void PutU16(Byte* p, Word v) {
  p[0] = Byte(v);
  p[1] = Byte(v >> 8);
}
void PutU32(Byte* p, Cardinal v) {
  for (int i = 0; i < 4; ++i) p[i] = Byte(v >> (8 * i));
}
Word GetU16(const Byte* p) { return Word(p[0] | (p[1] << 8)); }
Cardinal GetU32(const Byte* p) {
  return Cardinal(p[0]) | (Cardinal(p[1]) << 8) | (Cardinal(p[2]) << 16) | (Cardinal(p[3]) << 24);
}
void PutId(Byte* p, const char* id) { std::memcpy(p, id, 4); }
bool HasId(const Byte* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

}  // namespace

std::string WaveWorkFolder;
std::string WaveTempFolder;
std::string WaveClipboardFile;

void WaveFormatToBytes(const TWaveFormat& f, Byte* out) {
  PutU16(out + 0, f.wFormatTag);
  PutU16(out + 2, f.nChannels);
  PutU32(out + 4, f.nSamplesPerSec);
  PutU32(out + 8, f.nAvgBytesPerSec);
  PutU16(out + 12, f.nBlockAlign);
  PutU16(out + 14, f.wBitsPerSample);
  PutU16(out + 16, f.cbSize);
}

// The first 16 bytes are read whatever count says, so the caller must supply at least those. Count
// only decides whether cbSize is present; a plain 16-byte chunk body gets 0.
TWaveFormat WaveFormatFromBytes(const Byte* in, size_t count) {
  TWaveFormat f;
  f.wFormatTag = GetU16(in + 0);
  f.nChannels = GetU16(in + 2);
  f.nSamplesPerSec = GetU32(in + 4);
  f.nAvgBytesPerSec = GetU32(in + 8);
  f.nBlockAlign = GetU16(in + 12);
  f.wBitsPerSample = GetU16(in + 14);
  f.cbSize = count >= kWaveFormatSize ? GetU16(in + 16) : 0;
  return f;
}

Word MakePCMFormat(Word channels, Cardinal sampleRate, Word bits, TWaveFormat& format) {
  format.wFormatTag = kWaveFormatPCM;
  format.nChannels = channels;
  format.nSamplesPerSec = sampleRate;
  format.wBitsPerSample = bits;
  // The byte rate below uses the block align, so this comes first. Stereo 16-bit at 44100 gives 2
  // * 16 / 8 = 4 bytes per frame and 176400 bytes per second.
  format.nBlockAlign = Word(Cardinal(channels) * bits / 8);
  format.nAvgBytesPerSec = sampleRate * format.nBlockAlign;
  format.cbSize = 0;
  return format.nBlockAlign;
}

void MakeWaveHeader(const TWaveFormat& format, TWaveHeader& header) {
  header.fill(0);
  Byte* p = header.data();
  PutId(p + 0, "RIFF");
  PutU32(p + 4, 0);
  PutId(p + 8, "WAVE");
  PutId(p + 12, "fmt ");
  PutU32(p + 16, 16);
  Byte fmt[kWaveFormatSize];
  WaveFormatToBytes(format, fmt);
  // Only 16 of the 18 bytes are copied, matching the chunk size written above. cbSize would
  // otherwise fall on offset 36, where the "data" id belongs.
  std::memcpy(p + 20, fmt, 16);
  PutId(p + 36, "data");
  PutU32(p + 40, 0);
}

void WaveHeaderToFormat(const TWaveHeader& header, TWaveFormat& format) {
  format = WaveFormatFromBytes(header.data() + 20, 16);
  format.cbSize = 0;
}

bool FetchWaveHeader(const std::string& fileName, TWaveHeader& header) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  in.read(reinterpret_cast<char*>(header.data()), kWaveHeaderSize);
  return in.gcount() == std::streamsize(kWaveHeaderSize);
}

// The ids must sit at exactly these offsets. A WAV file with another chunk between "fmt " and
// "data" is therefore not canonical, even if it is otherwise well formed.
bool IsCanonicalWaveHeader(const TWaveHeader& header) {
  const Byte* p = header.data();
  return HasId(p, "RIFF") && HasId(p + 8, "WAVE") && HasId(p + 12, "fmt ") && HasId(p + 36, "data");
}

// Strips control characters as well as spaces. The unsigned cast keeps UTF-8 bytes above 127 from
// counting as negative and being trimmed.
static std::string TrimName(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}

bool IsCanonicalWaveFile(const std::string& fileName) {
  std::string name = TrimName(fileName);
  std::error_code ec;
  if (name.empty() || !std::filesystem::is_regular_file(name, ec)) return false;
  auto size = std::filesystem::file_size(name, ec);
  // 45 is the 44-byte header plus at least one byte of data, so a file holding a header alone is
  // turned down.
  if (ec || size < 45) return false;
  TWaveHeader h;
  if (!FetchWaveHeader(name, h)) return false;
  return IsCanonicalWaveHeader(h);
}

bool GetWaveFileFormat(const std::string& fileName, TWaveFormat& format) {
  if (!IsCanonicalWaveFile(fileName)) return false;
  TWaveHeader h;
  // The name is trimmed again because the check above trimmed only its own copy.
  if (!FetchWaveHeader(TrimName(fileName), h)) return false;
  WaveHeaderToFormat(h, format);
  return true;
}

bool WriteWaveHeader(std::ostream& stream, const TWaveFormat& format, Cardinal dataSize) {
  TWaveHeader h;
  MakeWaveHeader(format, h);
  // The RIFF size leaves out its own id and size field, so it is the data plus 44 - 8 = 36 bytes:
  // 1000 data bytes give 1036.
  PutU32(h.data() + 4, dataSize + 36);
  PutU32(h.data() + 40, dataSize);
  stream.seekp(0);
  stream.write(reinterpret_cast<const char*>(h.data()), kWaveHeaderSize);
  return bool(stream);
}

// Block align, byte rate and cbSize are not compared, so formats that differ only there count as
// the same.
bool SameWaveFormat(const TWaveFormat& a, const TWaveFormat& b) {
  return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels &&
         a.nSamplesPerSec == b.nSamplesPerSec && a.wBitsPerSample == b.wBitsPerSample;
}

void FormatToText(const TWaveFormat& format, std::string& text) {
  // Gives for example "16 bit stereo @ 44100 hz"; every channel count other than 1 reads as
  // stereo.
  text = std::to_string(format.wBitsPerSample) + " bit " + (format.nChannels == 1 ? "mono" : "stereo") +
         " @ " + std::to_string(format.nSamplesPerSec) + " hz";
  if (text.size() > kShortStringMax) text.resize(kShortStringMax);
}

// Widths other than 8 and 16 give 4, including 24. Code that needs the packed size of 24-bit data
// in a file cannot take it from here.
Byte BytesPerSample(Byte bits) {
  if (bits == 8) return 1;
  if (bits == 16) return 2;
  return 4;
}

void FillSampleRateList(std::vector<std::string>& list) {
  list.clear();
  // The order is the one the dialogs have always shown, 66150 before 64000.
  for (const char* r : {"11025", "16000", "22050", "32000", "32075", "34000", "38000", "44000", "44100",
                        "48000", "66150", "64000", "88200", "96000", "132300"})
    list.emplace_back(r);
}

Cardinal CalcLatencyMs(Cardinal count, Cardinal size, Cardinal rate, Cardinal bytesPerFrame) {
  if (bytesPerFrame == 0) bytesPerFrame = 1;
  // Single precision throughout, rounded half to even as the displays expect.
  float perMs = float(rate) / 1000.0f * float(bytesPerFrame);
  // At 44100 Hz with 4 bytes per frame, perMs is 176.4, so 4 buffers of 1764 bytes last 10 * 4 =
  // 40 ms.
  float ms = float(size) / perMs * float(count);
  // A rate of 0 divides by zero above; the infinity or NaN that results is reported as 0 ms.
  if (!std::isfinite(ms) || ms < 0) return 0;
  return Cardinal(std::nearbyint(ms));
}

void FloatToPCM16(const Single* source, SmallInt* destination, Integer count) {
  if (!source || !destination) return;
  for (Integer i = 0; i < count; ++i) {
    // The 10000 scale is what the sampler's imported data has always used.
    float v = std::nearbyint(source[i] * 10000.0f);
    // Clamping happens before the cast, since converting an out-of-range float to an integer is
    // undefined. An input of 4.0 scales to 40000 and is held at 32767.
    if (!(v >= -32768.0f)) v = -32768.0f;  // also catches NaN
    if (v > 32767.0f) v = 32767.0f;
    destination[i] = SmallInt(v);
  }
}

void FillBuffer(Single* buffer, SmallInt count, Single value) {
  if (!buffer) return;
  for (SmallInt i = 0; i < count; ++i) buffer[i] = value;
}

bool InitWaveWorkPaths(const std::string& appDir) {
  std::string root = appDir;
  if (!root.empty() && root.back() != '/') root += '/';
  WaveWorkFolder = root + "Work/Wave/";
  WaveTempFolder = WaveWorkFolder + "Temp/";
  WaveClipboardFile = WaveWorkFolder + "clipbfile.wav";
  std::error_code ec;
  // Creating the Temp folder also creates Work/Wave above it. The three paths are already set at
  // this point, so they hold their values even when false is returned.
  std::filesystem::create_directories(WaveTempFolder, ec);
  return !ec;
}

#include "platform/riff/riff.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace riff {
namespace {

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// The sub-format GUIDs of an extensible format are the format tag in their
// first two bytes followed by this fixed tail.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// A chunk id is four printable characters; anything else is not a chunk
// head (trailing garbage, or a writer that did not pad an odd chunk).
bool PlausibleId(const uint8_t* id) {
  for (int i = 0; i < 4; ++i)
    if (id[i] < 0x20 || id[i] > 0x7E) return false;
  return true;
}

// Far more than any real file has; a damaged file of tiny chunks cannot
// make the walk collect without end.
constexpr size_t kMaxChunks = 65536;

TWaveFormatInfo ParseFormat(const uint8_t* b, size_t n) {
  TWaveFormatInfo f;
  f.StoredTag = f.Tag = U16(b);
  f.Channels = U16(b + 2);
  f.SamplesPerSec = U32(b + 4);
  f.AvgBytesPerSec = U32(b + 8);
  f.BlockAlign = U16(b + 12);
  f.BitsPerSample = U16(b + 14);
  f.ValidBits = f.BitsPerSample;
  if (n >= 18) f.ExtraSize = U16(b + 16);
  if (f.StoredTag == kFormatExtensible) {
    f.Extensible = true;
    if (n >= 40 && f.ExtraSize >= 22) {
      f.ValidBits = U16(b + 18);
      f.ChannelMask = U32(b + 20);
      const uint16_t sub = U16(b + 24);
      if (std::memcmp(b + 26, kGuidTail, sizeof kGuidTail) == 0 && (sub == kFormatPCM || sub == kFormatIEEEFloat))
        f.Tag = sub;
      // A valid-bits field of 0 (some writers leave it) means all of them.
      if (f.ValidBits == 0 || f.ValidBits > f.BitsPerSample) f.ValidBits = f.BitsPerSample;
    }
  }
  return f;
}

}  // namespace

bool TChunk::Is(const char* id) const { return std::memcmp(Id, id, 4) == 0; }

const TChunk* TWaveLayout::Find(const char* id) const {
  for (const TChunk& c : Chunks)
    if (c.Is(id)) return &c;
  return nullptr;
}

std::string TWaveLayout::Problem() const {
  if (!IsRiff) return "No \"RIFF\" chunk found";
  if (!IsWave) return "No \"WAVE\" chunk found";
  if (!HasFormat) return "No \"fmt \" chunk found";
  if (Format.Extensible && Format.Tag == kFormatExtensible)
    return "The file is WAVE_FORMAT_EXTENSIBLE with a sub-format that is neither PCM nor float";
  if (!HasData) return "No \"data\" chunk found";
  return "";
}

TWaveLayout ReadWaveLayout(const TReadAt& read, uint64_t fileSize) {
  TWaveLayout w;
  w.FileSize = fileSize;
  uint8_t head[12];
  if (fileSize < 12 || !read(0, head, 12)) return w;
  w.IsRiff = std::memcmp(head, "RIFF", 4) == 0;
  w.IsWave = std::memcmp(head + 8, "WAVE", 4) == 0;
  if (!w.IsRiff || !w.IsWave) return w;
  // A chunk head that reads as one: four printable characters and, but for
  // the data (which recorders cut short), a body within the file.
  auto fits = [&](uint64_t at, uint8_t* ch) {
    if (at + 8 > fileSize || !read(at, ch, 8) || !PlausibleId(ch)) return false;
    return std::memcmp(ch, "data", 4) == 0 || at + 8 + U32(ch + 4) <= fileSize;
  };
  uint64_t p = 12;
  bool oddBefore = false;
  while (p + 8 <= fileSize && w.Chunks.size() < kMaxChunks) {
    uint8_t ch[8];
    if (!fits(p, ch)) {
      // RIFF pads an odd chunk to an even size, but not every writer does:
      // the unpadded place is tried before the head is taken as it is.
      uint8_t alt[8];
      if (oddBefore && fits(p - 1, alt)) {
        --p;
        std::memcpy(ch, alt, 8);
      } else if (!read(p, ch, 8) || !PlausibleId(ch)) {
        break;
      }
    }
    TChunk c;
    std::memcpy(c.Id, ch, 4);
    c.Size = U32(ch + 4);
    c.Offset = p + 8;
    w.Chunks.push_back(c);
    if (c.Is("fmt ") && !w.HasFormat && c.Size >= 16) {
      uint8_t body[40] = {};
      const size_t n = size_t(std::min<uint64_t>({c.Size, 40, fileSize - c.Offset}));
      if (n >= 16 && read(c.Offset, body, n)) {
        w.HasFormat = true;
        w.Format = ParseFormat(body, n);
        w.FormatChunk = c;
      }
    } else if (c.Is("data") && !w.HasData) {
      w.HasData = true;
      w.DataChunk = c;
      w.DataAvailable = std::min<uint64_t>(c.Size, fileSize - c.Offset);
    }
    p = c.Offset + uint64_t(c.Size) + (c.Size & 1);
    oddBefore = (c.Size & 1) != 0;
  }
  return w;
}

TWaveLayout ReadWaveLayout(const uint8_t* data, size_t size) {
  return ReadWaveLayout(
      [data, size](uint64_t offset, void* to, size_t count) {
        if (offset > size || count > size - offset) return false;
        std::memcpy(to, data + offset, count);
        return true;
      },
      size);
}

TWaveLayout ReadWaveLayoutOfFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return TWaveLayout();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size <= 0) return TWaveLayout();
  return ReadWaveLayout(
      [&in](uint64_t offset, void* to, size_t count) {
        in.clear();
        in.seekg(std::streamoff(offset));
        in.read(static_cast<char*>(to), std::streamsize(count));
        return in.gcount() == std::streamsize(count);
      },
      uint64_t(size));
}

std::string ChunkIdText(const char* id) {
  std::string s(id, 4);
  for (char& c : s)
    if (c < 0x20 || c > 0x7E) c = '?';
  return s;
}

}  // namespace riff

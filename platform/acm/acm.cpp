/*
 * Answers which WAV formats can be offered for export, describes and suggests them, and writes
 * 16-bit samples in the compressed ones through libsndfile. A fixed codec table drives it all: a
 * tag is looked up there, libsndfile is asked whether it supports the codec, and MakeFormat builds
 * the one header for a given rate and channel count. Enumeration, description and the stream query
 * all rest on those built headers, so a format is recognised when its main fields equal one of
 * them. TAcmWaveWriter is used in the order Open, Write as often as needed, Close; its destructor
 * closes a file left open.
 */
#include "platform/acm/acm.h"

#include <sndfile.h>

#include <cstring>

namespace acm {
namespace {

// A SubFormat of 0 also steers the code: such a codec counts as working without asking libsndfile,
// and the writer refuses it. MonoOnly limits enumeration and suggestion to one channel.
struct TCodec {
  Word Tag;
  const char* Name;
  int SubFormat;  // libsndfile's; 0 for PCM (the export converts it itself)
  bool MonoOnly;
};

// The order here is the order in which acmFormatTags reports the tags.
const TCodec kCodecs[] = {
    {WAVE_FORMAT_PCM, "PCM", 0, false},
    {WAVE_FORMAT_ADPCM, "Microsoft ADPCM", SF_FORMAT_MS_ADPCM, false},
    {WAVE_FORMAT_IMA_ADPCM, "IMA ADPCM", SF_FORMAT_IMA_ADPCM, false},
    {WAVE_FORMAT_GSM610, "GSM 6.10", SF_FORMAT_GSM610, true},
    {WAVE_FORMAT_ALAW, "CCITT A-Law", SF_FORMAT_ALAW, false},
    {WAVE_FORMAT_MULAW, "CCITT u-Law", SF_FORMAT_ULAW, false},
};

// Enumeration walks these in order, and acmFormatSuggest turns down a source at another rate, such
// as 96000.
const Cardinal kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
const Word kPcmBits[] = {8, 16, 24, 32};

// The result points into the static table, so it stays valid and isn't to be freed; an unknown tag
// gives null.
const TCodec* FindCodec(Word tag) {
  for (const TCodec& c : kCodecs)
    if (c.Tag == tag) return &c;
  return nullptr;
}

bool KnownRate(Cardinal rate) {
  for (Cardinal r : kRates)
    if (r == rate) return true;
  return false;
}

// The low byte goes first whatever the machine's own byte order: 320 is stored as 0x40, 0x01.
void Put16(Byte* p, Word v) {
  p[0] = Byte(v);
  p[1] = Byte(v >> 8);
}
void Put32(Byte* p, Cardinal v) {
  for (int i = 0; i < 4; ++i) p[i] = Byte(v >> (8 * i));
}
Word Get16(const Byte* p) { return Word(p[0] | (p[1] << 8)); }
Cardinal Get32(const Byte* p) {
  // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return Cardinal(p[0]) | (Cardinal(p[1]) << 8) | (Cardinal(p[2]) << 16) | (Cardinal(p[3]) << 24);
}

// Block sizes of the ADPCM codecs grow with the data rate, as the codec
// library lays them out.
Word AdpcmBlockAlign(Cardinal rate, Word channels) {
  // 22050 Hz mono gives 512 bytes, but the same rate in stereo makes 44100 and gives 2048.
  Cardinal product = rate * channels;
  if (product < 12000) return 256;
  if (product < 23000) return 512;
  if (product < 44000) return 1024;
  return 2048;
}

// The one format of a tag at a rate and channel count (PCM: also bits).
TAcmFormat MakeFormat(Word tag, Cardinal rate, Word channels, Word bits) {
  TAcmFormat f;
  f.FormatTag = tag;
  f.Channels = channels;
  f.SamplesPerSec = rate;
  switch (tag) {
    case WAVE_FORMAT_PCM:
      f.BitsPerSample = bits;
      f.BlockAlign = Word(channels * bits / 8);
      f.AvgBytesPerSec = rate * f.BlockAlign;
      break;
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW:
      f.BitsPerSample = 8;
      f.BlockAlign = channels;
      f.AvgBytesPerSec = rate * channels;
      break;
    case WAVE_FORMAT_IMA_ADPCM: {
      f.BitsPerSample = 4;
      f.BlockAlign = AdpcmBlockAlign(rate, channels);
      // Each channel's 4-byte block header holds one sample, and each byte after it holds two. A
      // 512-byte mono block thus has 2 * 508 + 1 = 1017 frames, which at 22050 Hz makes 11100
      // bytes per second, rounded down.
      Word frames = Word(2 * (f.BlockAlign - 4 * channels) / channels + 1);
      f.AvgBytesPerSec = rate * f.BlockAlign / frames;
      f.ExtraSize = 2;
      Put16(&f.Extra[0], frames);
      break;
    }
    case WAVE_FORMAT_ADPCM: {
      static const short kCoefs[7][2] = {{256, 0}, {512, -256}, {0, 0},      {192, 64},
                                         {240, 0}, {460, -208}, {392, -232}};
      f.BitsPerSample = 4;
      f.BlockAlign = AdpcmBlockAlign(rate, channels);
      // Here the header takes 7 bytes per channel and already carries two samples, so 512 mono
      // bytes hold 2 + 2 * 505 = 1012 frames.
      Word frames = Word(2 + 2 * (f.BlockAlign - 7 * channels) / channels);
      f.AvgBytesPerSec = rate * f.BlockAlign / frames;
      // Two bytes for the frame count, two for the number of coefficient pairs and 7 * 4 for the
      // pairs themselves make 32.
      f.ExtraSize = 32;
      Put16(&f.Extra[0], frames);
      Put16(&f.Extra[2], 7);
      for (int i = 0; i < 7; ++i) {
        // The cast keeps a negative coefficient's two's complement bits: -256 is stored as 0xFF00.
        Put16(&f.Extra[4 + 4 * i], Word(kCoefs[i][0]));
        Put16(&f.Extra[6 + 4 * i], Word(kCoefs[i][1]));
      }
      break;
    }
    case WAVE_FORMAT_GSM610:
      // Samples have no whole bit size here: a block of 65 bytes holds 320 of them, 1625 bytes per
      // second at 8000 Hz. The zero also makes the description leave out its bit part.
      f.BitsPerSample = 0;
      f.BlockAlign = 65;
      f.AvgBytesPerSec = rate * 65 / 320;
      f.ExtraSize = 2;
      Put16(&f.Extra[0], 320);
      break;
  }
  return f;
}

// The extra bytes are left out on purpose of matching by the main fields alone; SameAcmFormat adds
// them for a full comparison.
bool SameHead(const TAcmFormat& a, const TAcmFormat& b) {
  return a.FormatTag == b.FormatTag && a.Channels == b.Channels && a.SamplesPerSec == b.SamplesPerSec &&
         a.BitsPerSample == b.BitsPerSample && a.BlockAlign == b.BlockAlign &&
         a.AvgBytesPerSec == b.AvgBytesPerSec;
}

std::string Thousands(Cardinal n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three, as before the third
    // digit of 44100. The test of i keeps one from leading a number such as 192000.
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Asks about 8000 Hz mono, which tells whether the codec is there at all; acmStreamQuery asks
// again with the real rate and channels.
bool CodecWorks(const TCodec& c) {
  if (c.SubFormat == 0) return true;
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | c.SubFormat;
  return sf_format_check(&info) != 0;
}

}  // namespace

void AcmFormatToBytes(const TAcmFormat& f, Byte* out) {
  // The caller's buffer must hold kAcmFormatSize bytes. The whole extra area is copied whatever
  // ExtraSize says, so AcmFormatFromBytes gets back each field and extra byte.
  std::memset(out, 0, kAcmFormatSize);
  Put16(out + 0, f.FormatTag);
  Put16(out + 2, f.Channels);
  Put32(out + 4, f.SamplesPerSec);
  Put32(out + 8, f.AvgBytesPerSec);
  Put16(out + 12, f.BlockAlign);
  Put16(out + 14, f.BitsPerSample);
  Put16(out + 16, f.ExtraSize);
  std::memcpy(out + 18, f.Extra.data(), kAcmExtraMax);
}

TAcmFormat AcmFormatFromBytes(const Byte* in) {
  TAcmFormat f;
  f.FormatTag = Get16(in + 0);
  f.Channels = Get16(in + 2);
  f.SamplesPerSec = Get32(in + 4);
  f.AvgBytesPerSec = Get32(in + 8);
  f.BlockAlign = Get16(in + 12);
  f.BitsPerSample = Get16(in + 14);
  f.ExtraSize = Get16(in + 16);
  std::memcpy(f.Extra.data(), in + 18, kAcmExtraMax);
  return f;
}

bool SameAcmFormat(const TAcmFormat& a, const TAcmFormat& b) {
  // Extra bytes beyond ExtraSize count too, so two formats that differ only there are unequal.
  return SameHead(a, b) && a.ExtraSize == b.ExtraSize && a.Extra == b.Extra;
}

Cardinal acmCodecCount() {
  Cardinal n = 0;
  for (const TCodec& c : kCodecs) n += CodecWorks(c);
  return n;
}

std::vector<Word> acmFormatTags() {
  std::vector<Word> tags;
  for (const TCodec& c : kCodecs)
    if (CodecWorks(c)) tags.push_back(c.Tag);
  return tags;
}

bool acmFormatTagName(Word tag, std::string& name) {
  const TCodec* c = FindCodec(tag);
  if (!c || !CodecWorks(*c)) return false;
  name = c->Name;
  return true;
}

// The list is ordered by rate, then bits, then channels: 56 entries for PCM, 14 for a codec that
// takes stereo and 7 for a mono one. An unknown or unsupported tag gives an empty list.
std::vector<TAcmFormat> acmEnumFormats(Word tag) {
  std::vector<TAcmFormat> list;
  const TCodec* c = FindCodec(tag);
  if (!c || !CodecWorks(*c)) return list;
  for (Cardinal rate : kRates) {
    if (tag == WAVE_FORMAT_PCM) {
      for (Word bits : kPcmBits)
        for (Word ch = 1; ch <= 2; ++ch) list.push_back(MakeFormat(tag, rate, ch, bits));
    } else {
      for (Word ch = 1; ch <= (c->MonoOnly ? 1 : 2); ++ch) list.push_back(MakeFormat(tag, rate, ch, 0));
    }
  }
  return list;
}

bool acmFormatDescription(const TAcmFormat& format, std::string& description) {
  // Comparing with the enumerated formats means that only those are described, for example as
  // "44,100 Hz, 16 Bit, Stereo". Otherwise the caller's string is left as it was.
  for (const TAcmFormat& f : acmEnumFormats(format.FormatTag)) {
    if (!SameHead(f, format)) continue;
    description = Thousands(f.SamplesPerSec) + " Hz, ";
    if (f.BitsPerSample) description += std::to_string(f.BitsPerSample) + " Bit, ";
    description += f.Channels == 1 ? "Mono" : "Stereo";
    return true;
  }
  return false;
}

bool acmFormatSuggest(const TAcmFormat& source, TAcmFormat& destination) {
  const TCodec* c = FindCodec(destination.FormatTag);
  if (!c || !CodecWorks(*c)) return false;
  if (!KnownRate(source.SamplesPerSec) || source.Channels < 1 || source.Channels > 2) return false;
  // A stereo source is still accepted for a mono codec; the writer mixes the channels down later.
  Word channels = c->MonoOnly ? 1 : source.Channels;
  // PCM to PCM keeps the sample size; from a codec PCM means 16 bits.
  Word bits = 16;
  if (source.FormatTag == WAVE_FORMAT_PCM)
    for (Word b : kPcmBits)
      if (b == source.BitsPerSample) bits = b;
  // Only the tag of destination was read; the rest is overwritten, and on failure it is left
  // untouched.
  destination = MakeFormat(c->Tag, source.SamplesPerSec, channels, bits);
  return true;
}

bool acmStreamQuery(const TAcmFormat& pcm, const TAcmFormat& target) {
  if (pcm.FormatTag != WAVE_FORMAT_PCM || pcm.SamplesPerSec != target.SamplesPerSec) return false;
  std::string text;
  if (!acmFormatDescription(target, text)) return false;
  // This can't be null, since a format whose tag isn't in the table would have failed the
  // description above.
  const TCodec* c = FindCodec(target.FormatTag);
  if (c->SubFormat == 0) return true;
  SF_INFO info{};
  info.samplerate = int(target.SamplesPerSec);
  info.channels = target.Channels;
  info.format = SF_FORMAT_WAV | c->SubFormat;
  return sf_format_check(&info) != 0;
}

// ---- Writer -----------------------------------------------------------------

TAcmWaveWriter::~TAcmWaveWriter() {
  if (FFile) sf_close(static_cast<SNDFILE*>(FFile));
}

bool TAcmWaveWriter::Open(const std::string& fileName, const TAcmFormat& format, int inputChannels) {
  FError.clear();
  const TCodec* c = FindCodec(format.FormatTag);
  if (!c || c->SubFormat == 0) {
    FError = "Format not handled by the compression manager";
    return false;
  }
  if (inputChannels < 1 || inputChannels > 2 || format.Channels < 1 || format.Channels > 2) {
    FError = "Bad channel count";
    return false;
  }
  SF_INFO info{};
  info.samplerate = int(format.SamplesPerSec);
  info.channels = format.Channels;
  info.format = SF_FORMAT_WAV | c->SubFormat;
  SNDFILE* f = sf_open(fileName.c_str(), SFM_WRITE, &info);
  if (!f) {
    // There is no handle after a failed open, and libsndfile keeps that error under the null one.
    FError = sf_strerror(nullptr);
    return false;
  }
  FFile = f;
  FInChannels = inputChannels;
  FOutChannels = format.Channels;
  return true;
}

bool TAcmWaveWriter::Write(const SmallInt* samples, size_t frames) {
  if (!FFile) return false;
  const SmallInt* data = samples;
  // Open lets only one or two channels through, so unequal counts mean either stereo to mono or
  // mono to stereo.
  if (FInChannels != FOutChannels) {
    FScratch.resize(frames * size_t(FOutChannels));
    for (size_t i = 0; i < frames; ++i) {
      if (FOutChannels == 1) {
        // The sum is formed in int because it can exceed 16 bits: 30000 and 20000 add up to 50000
        // before halving to 25000.
        FScratch[i] = SmallInt((int(samples[2 * i]) + int(samples[2 * i + 1])) / 2);
      } else {
        FScratch[2 * i] = FScratch[2 * i + 1] = samples[i];
      }
    }
    data = FScratch.data();
  }
  // This call counts frames, not single samples, so a stereo frame counts once; a short count is
  // treated as failure.
  sf_count_t n = sf_writef_short(static_cast<SNDFILE*>(FFile), data, sf_count_t(frames));
  if (n != sf_count_t(frames)) {
    FError = sf_strerror(static_cast<SNDFILE*>(FFile));
    return false;
  }
  return true;
}

bool TAcmWaveWriter::Close() {
  if (!FFile) return false;
  int r = sf_close(static_cast<SNDFILE*>(FFile));
  // Cleared even when closing failed, as the handle is gone either way: a second Close returns
  // false and the destructor doesn't close it again. The error text must therefore come from the
  // returned number.
  FFile = nullptr;
  if (r != 0) {
    FError = sf_error_number(r);
    return false;
  }
  return true;
}

}  // namespace acm

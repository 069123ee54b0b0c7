/*
 * Turns the export settings records into their stored bytes and back, checks them, and builds from
 * them what the encoders take. The reading functions copy fields without judging them, so a record
 * from disk needs its Valid check before it goes on to ToEncoderConfig or ToEncoderSettings. Each
 * writing function and its reader share one set of offsets and must change together, or older
 * stored settings are misread. Callers supply buffers of the full record size, since no length is
 * passed or tested. The functions share no changing state.
 */
#include "waveeditor/export/formatrecords.h"

#include <cmath>
#include <cstring>

namespace {

void Put16(Byte* p, Word v) {
  p[0] = Byte(v);
  p[1] = Byte(v >> 8);
}
void Put32(Byte* p, Cardinal v) {
  for (int i = 0; i < 4; ++i) p[i] = Byte(v >> (8 * i));
}
Word Get16(const Byte* p) { return Word(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift; a plain int could not hold a top byte of 128 or more
// shifted by 24.
Cardinal Get32(const Byte* p) {
  return Cardinal(p[0]) | (Cardinal(p[1]) << 8) | (Cardinal(p[2]) << 16) | (Cardinal(p[3]) << 24);
}
// Stores the float's bit pattern unchanged, low byte first: 0.4f is 0x3ECCCCCD and becomes CD CC
// CC 3E.
void PutSingle(Byte* p, Single v) {
  Cardinal bits;
  std::memcpy(&bits, &v, 4);
  Put32(p, bits);
}
Single GetSingle(const Byte* p) {
  Cardinal bits = Get32(p);
  Single v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// Rates the MPEG layer III encoder takes.
bool ValidMp3Rate(Cardinal r) {
  switch (r) {
    case 8000: case 11025: case 12000: case 16000: case 22050: case 24000:
    case 32000: case 44100: case 48000:
      return true;
  }
  return false;
}

}  // namespace

// Written field by field because the stored record is packed: the bitrate sits at the odd offset
// 9, where a compiler would pad the struct.
void BladeEncConfigToBytes(const TBladeEncConfig& c, Byte* out) {
  Put32(out + 0, c.ConfigKind);
  Put32(out + 4, c.SampleRate);
  out[8] = c.Mode;
  Put16(out + 9, c.Bitrate);
  out[11] = c.Private;
  out[12] = c.CRC;
  out[13] = c.Copyright;
  out[14] = c.Original;
}

TBladeEncConfig BladeEncConfigFromBytes(const Byte* in) {
  TBladeEncConfig c;
  c.ConfigKind = Get32(in + 0);
  c.SampleRate = Get32(in + 4);
  c.Mode = in[8];
  c.Bitrate = Get16(in + 9);
  c.Private = in[11];
  c.CRC = in[12];
  c.Copyright = in[13];
  c.Original = in[14];
  return c;
}

// The array order is the stored order, and LameConfigFromBytes reads by the same indexes, so a
// field moved here must move there too.
void LameConfigToBytes(const TLameConfig& c, Byte* out) {
  const Cardinal v[19] = {c.ConfigKind,        c.StructVersion,      c.StructSize,        c.SampleRate,
                          c.ReSampleRate,      Cardinal(c.Mode),     c.Bitrate,           c.MaxBitrate,
                          Cardinal(c.Preset),  c.MpegVersion,        c.PsyModel,          c.Emphasis,
                          Cardinal(c.Private), Cardinal(c.CRC),      Cardinal(c.Copyright), Cardinal(c.Original),
                          Cardinal(c.WriteVBRHeader), Cardinal(c.EnableVBR), Cardinal(c.VBRQuality)};
  // Signed fields keep their bits through the cast: a flag of -1 is stored as FF FF FF FF and
  // reads back as -1.
  for (int i = 0; i < 19; ++i) Put32(out + 4 * i, v[i]);
  // The 19 values fill 76 bytes, and the 255 of Further complete the 331.
  std::memcpy(out + 76, c.Further.data(), c.Further.size());
}

TLameConfig LameConfigFromBytes(const Byte* in) {
  TLameConfig c;
  auto at = [&](int i) { return Get32(in + 4 * i); };
  c.ConfigKind = at(0);
  c.StructVersion = at(1);
  c.StructSize = at(2);
  c.SampleRate = at(3);
  c.ReSampleRate = at(4);
  c.Mode = Integer(at(5));
  c.Bitrate = at(6);
  c.MaxBitrate = at(7);
  c.Preset = Integer(at(8));
  c.MpegVersion = at(9);
  c.PsyModel = at(10);
  c.Emphasis = at(11);
  c.Private = Integer(at(12));
  c.CRC = Integer(at(13));
  c.Copyright = Integer(at(14));
  c.Original = Integer(at(15));
  c.WriteVBRHeader = Integer(at(16));
  c.EnableVBR = Integer(at(17));
  c.VBRQuality = Integer(at(18));
  std::memcpy(c.Further.data(), in + 76, c.Further.size());
  return c;
}

void VorbisSettingsToBytes(const TVorbisEncSettings& s, Byte* out) {
  Put32(out + 0, s.Field0);
  Put32(out + 4, s.Field4);
  Put32(out + 8, s.RecordSize);
  Put32(out + 12, s.Channels);
  Put32(out + 16, s.SampleRate);
  for (int i = 0; i < 4; ++i) Put32(out + 20 + 4 * i, s.Reserved[size_t(i)]);
  // Follows five fields and four reserved values of 4 bytes each, hence offset 36; Rest then fills
  // 40 to 259.
  PutSingle(out + 36, s.Quality);
  std::memcpy(out + 40, s.Rest.data(), s.Rest.size());
}

TVorbisEncSettings VorbisSettingsFromBytes(const Byte* in) {
  TVorbisEncSettings s;
  s.Field0 = Get32(in + 0);
  s.Field4 = Get32(in + 4);
  s.RecordSize = Get32(in + 8);
  s.Channels = Get32(in + 12);
  s.SampleRate = Get32(in + 16);
  for (int i = 0; i < 4; ++i) s.Reserved[size_t(i)] = Get32(in + 20 + 4 * i);
  s.Quality = GetSingle(in + 36);
  std::memcpy(s.Rest.data(), in + 40, s.Rest.size());
  return s;
}

TAcmFormat DefaultAcmFormat() {
  TWaveFormat pcm;
  // Two channels of 16 bits make 4-byte frames, so 44100 frames come to 176400 bytes per second.
  MakePCMFormat(2, 44100, 16, pcm);
  TAcmFormat f;
  f.FormatTag = pcm.wFormatTag;
  f.Channels = pcm.nChannels;
  f.SamplesPerSec = pcm.nSamplesPerSec;
  f.AvgBytesPerSec = pcm.nAvgBytesPerSec;
  f.BlockAlign = pcm.nBlockAlign;
  f.BitsPerSample = pcm.wBitsPerSample;
  f.ExtraSize = 0;
  return f;
}

encoders::TBEConfig ToEncoderConfig(const TBladeEncConfig& c) {
  encoders::TBEConfig e;
  // The kind follows from the overload chosen, not from the stored ConfigKind, which is numbered
  // separately.
  e.ConfigKind = encoders::BE_CONFIG_MP3;
  e.MP3.SampleRate = c.SampleRate;
  e.MP3.Mode = c.Mode;
  e.MP3.Bitrate = c.Bitrate;
  e.MP3.Private = c.Private != 0;
  e.MP3.CRC = c.CRC != 0;
  e.MP3.Copyright = c.Copyright != 0;
  e.MP3.Original = c.Original != 0;
  return e;
}

// StructVersion, StructSize and Further stay behind: they are kept for the stored image only.
encoders::TBEConfig ToEncoderConfig(const TLameConfig& c) {
  encoders::TBEConfig e;
  e.ConfigKind = encoders::BE_CONFIG_LAME;
  auto& l = e.Lame;
  l.SampleRate = c.SampleRate;
  l.ReSampleRate = c.ReSampleRate;
  l.Mode = c.Mode;
  l.Bitrate = c.Bitrate;
  l.MaxBitrate = c.MaxBitrate;
  l.Preset = c.Preset;
  l.MpegVersion = c.MpegVersion;
  l.PsyModel = c.PsyModel;
  l.Emphasis = c.Emphasis;
  // Stored flags may be -1 or another nonzero value, so they are compared with zero instead of
  // copied.
  l.Private = c.Private != 0;
  l.CRC = c.CRC != 0;
  l.Copyright = c.Copyright != 0;
  l.Original = c.Original != 0;
  l.WriteVBRHeader = c.WriteVBRHeader != 0;
  l.EnableVBR = c.EnableVBR != 0;
  l.VBRQuality = c.VBRQuality;
  return e;
}

encoders::TVorbisSettings ToEncoderSettings(const TVorbisEncSettings& s) {
  encoders::TVorbisSettings v;
  v.Channels = Integer(s.Channels);
  v.SampleRate = Integer(s.SampleRate);
  v.Quality = s.Quality;
  return v;
}

bool IsListedBitrate(Cardinal kbps) {
  static const Cardinal kList[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  for (Cardinal k : kList)
    if (k == kbps) return true;
  return false;
}

// On failure the comma expression sets the reason and then yields false; on success why is left
// untouched.
bool ValidPCMFormat(const TWaveFormat& f, std::string& why) {
  if (f.wFormatTag != kWaveFormatPCM) return why = "PCM format tag", false;
  if (f.nChannels < 1 || f.nChannels > 2) return why = "PCM channels", false;
  if (f.nSamplesPerSec < 1000 || f.nSamplesPerSec > 384000) return why = "PCM sample rate", false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16 && f.wBitsPerSample != 24 && f.wBitsPerSample != 32)
    return why = "PCM bits", false;
  // The sizes must agree with the fields already checked: 24-bit stereo needs a block of 6, and at
  // 44100 Hz 264600 bytes per second. The earlier rate limit keeps this product small.
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8 || f.nAvgBytesPerSec != f.nSamplesPerSec * f.nBlockAlign)
    return why = "PCM block size", false;
  if (f.cbSize != 0) return why = "PCM extra size", false;
  return true;
}

bool ValidAcmFormat(const TAcmFormat& f, std::string& why) {
  if (f.ExtraSize > acm::kAcmExtraMax) return why = "ACM extra size", false;
  // Only a format the manager can convert PCM into reaches the writer.
  TAcmFormat pcm;
  pcm.FormatTag = acm::WAVE_FORMAT_PCM;
  // A PCM format is its own source; for another tag the manager has to name a PCM format to
  // convert from.
  if (f.FormatTag == acm::WAVE_FORMAT_PCM) pcm = f;
  else if (!acm::acmFormatSuggest(f, pcm)) return why = "ACM format", false;
  TAcmFormat target;
  // Only the tag is given, so the manager fills in the rest from the PCM source. The record passes
  // when that result equals it and the conversion is also accepted, so altered details under a
  // known tag are refused.
  target.FormatTag = f.FormatTag;
  if (!acm::acmFormatSuggest(pcm, target) || !acm::SameAcmFormat(target, f) || !acm::acmStreamQuery(pcm, f))
    return why = "ACM format", false;
  return true;
}

bool ValidBladeEncConfig(const TBladeEncConfig& c, std::string& why) {
  if (c.ConfigKind != 0) return why = "BladeEnc configuration kind", false;
  if (!ValidMp3Rate(c.SampleRate)) return why = "BladeEnc sample rate", false;
  // Mode 1, joint stereo in the LAME record, is refused here.
  if (c.Mode != 0 && c.Mode != 2 && c.Mode != 3) return why = "BladeEnc mode", false;
  if (!IsListedBitrate(c.Bitrate)) return why = "BladeEnc bitrate", false;
  if (c.Private > 1 || c.CRC > 1 || c.Copyright > 1 || c.Original > 1) return why = "BladeEnc flags", false;
  return true;
}

bool ValidLameConfig(const TLameConfig& c, std::string& why) {
  if (c.ConfigKind != 256) return why = "LAME configuration kind", false;
  if (!ValidMp3Rate(c.SampleRate)) return why = "LAME sample rate", false;
  // Zero passes as no resampling rate set; any other value must be a rate the encoder takes.
  if (c.ReSampleRate != 0 && !ValidMp3Rate(c.ReSampleRate)) return why = "LAME resample rate", false;
  if (c.Mode < 0 || c.Mode > 3) return why = "LAME mode", false;
  // MaxBitrate must be a listed rate even when EnableVBR is off.
  if (!IsListedBitrate(c.Bitrate) || !IsListedBitrate(c.MaxBitrate)) return why = "LAME bitrate", false;
  if (c.Preset < 0 || c.Preset > 3) return why = "LAME preset", false;
  if (c.VBRQuality < 0 || c.VBRQuality > 9) return why = "LAME VBR quality", false;
  if (c.Emphasis > 3) return why = "LAME emphasis", false;
  return true;
}

bool ValidVorbisSettings(const TVorbisEncSettings& s, std::string& why) {
  if (s.Channels < 1 || s.Channels > 2) return why = "Vorbis channels", false;
  if (s.SampleRate < 8000 || s.SampleRate > 192000) return why = "Vorbis sample rate", false;
  // The finite test is needed for NaN, which would slip through both range comparisons because
  // each is false for it.
  if (!std::isfinite(s.Quality) || s.Quality < 0.0f || s.Quality > 1.0f) return why = "Vorbis quality", false;
  return true;
}

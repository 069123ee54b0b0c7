// The settings records of the export encoders, each with the stored layout
// of "exportformat.fmt" (little-endian, field by field) and a check that a
// record read from disk is one the dialogs and encoders can take.
#pragma once

#include <array>
#include <string>

#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qntypes.h"
#include "platform/acm/acm.h"
#include "platform/encoders/encoders.h"

using TAcmFormat = acm::TAcmFormat;

// The plain MP3 configuration (15 bytes).
struct TBladeEncConfig {
  Cardinal ConfigKind = 0;  // 0 = MP3
  Cardinal SampleRate = 44100;
  Byte Mode = 0;  // 0 stereo, 2 dual channel, 3 mono
  Word Bitrate = 128;
  Byte Private = 0;
  Byte CRC = 0;
  Byte Copyright = 0;
  Byte Original = 0;
  bool operator==(const TBladeEncConfig&) const = default;
};
constexpr size_t kBladeEncConfigSize = 15;

// The LAME configuration (331 bytes); flags are 32-bit, -1 for true.
struct TLameConfig {
  Cardinal ConfigKind = 256;
  Cardinal StructVersion = 1;
  Cardinal StructSize = 331;
  Cardinal SampleRate = 44100;
  Cardinal ReSampleRate = 0;
  Integer Mode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  Cardinal Bitrate = 128;
  Cardinal MaxBitrate = 320;
  Integer Preset = 0;  // 0 normal, 1 low, 2 high, 3 voice
  Cardinal MpegVersion = 1;
  Cardinal PsyModel = 0;
  Cardinal Emphasis = 0;
  Integer Private = 0;
  Integer CRC = 0;
  Integer Copyright = 0;
  Integer Original = 0;
  Integer WriteVBRHeader = 0;
  Integer EnableVBR = 0;
  Integer VBRQuality = 2;
  std::array<Byte, 255> Further{};  // the library's, kept as read
  bool operator==(const TLameConfig&) const = default;
};
constexpr size_t kLameConfigSize = 331;

// The Vorbis settings (260 bytes); the zero fields are the library's and
// are kept as read.
struct TVorbisEncSettings {
  Cardinal Field0 = 0;
  Cardinal Field4 = 0;
  Cardinal RecordSize = 260;
  Cardinal Channels = 2;
  Cardinal SampleRate = 44100;
  std::array<Cardinal, 4> Reserved{};
  Single Quality = 0.4f;
  std::array<Byte, 220> Rest{};
  bool operator==(const TVorbisEncSettings&) const = default;
};
constexpr size_t kVorbisSettingsSize = 260;

void BladeEncConfigToBytes(const TBladeEncConfig& c, Byte* out15);
TBladeEncConfig BladeEncConfigFromBytes(const Byte* in15);
void LameConfigToBytes(const TLameConfig& c, Byte* out331);
TLameConfig LameConfigFromBytes(const Byte* in331);
void VorbisSettingsToBytes(const TVorbisEncSettings& s, Byte* out260);
TVorbisEncSettings VorbisSettingsFromBytes(const Byte* in260);

TAcmFormat DefaultAcmFormat();

// What the encoders take from the stored records.
encoders::TBEConfig ToEncoderConfig(const TBladeEncConfig& c);
encoders::TBEConfig ToEncoderConfig(const TLameConfig& c);
encoders::TVorbisSettings ToEncoderSettings(const TVorbisEncSettings& s);

// The bitrates (kbit/s) both MP3 dialogs list.
bool IsListedBitrate(Cardinal kbps);

// Checks of a record read from a file; false with a short reason when a
// field lies outside what the dialogs list or the encoder takes.
bool ValidPCMFormat(const TWaveFormat& f, std::string& why);
bool ValidAcmFormat(const TAcmFormat& f, std::string& why);
bool ValidBladeEncConfig(const TBladeEncConfig& c, std::string& why);
bool ValidLameConfig(const TLameConfig& c, std::string& why);
bool ValidVorbisSettings(const TVorbisEncSettings& s, std::string& why);

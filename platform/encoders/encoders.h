// The MP3 and Ogg Vorbis encoder operations the song export streams its
// audio through: a BladeEnc-style stream interface (init, encode chunk,
// close, version) and a Vorbis one (open, write, close, version). Both sit
// on the system's libraries linked at build time (libmp3lame; libvorbisenc
// and libogg), so they are always present; nothing is loaded by name.
//
// Samples go in as interleaved 16-bit integers, the same form the export
// uses for every compressed format. Output is the encoded byte stream, to
// be appended to the file in the order it comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace encoders {

using Byte = uint8_t;
using Word = uint16_t;
using SmallInt = int16_t;
using Integer = int32_t;
using Cardinal = uint32_t;
using Single = float;

// Error codes; 0 is success everywhere.
constexpr Cardinal BE_ERR_SUCCESSFUL = 0;
constexpr Cardinal BE_ERR_INVALID_FORMAT = 1;
constexpr Cardinal BE_ERR_INVALID_FORMAT_PARAMETERS = 2;
constexpr Cardinal BE_ERR_NO_MORE_HANDLES = 3;
constexpr Cardinal BE_ERR_INVALID_HANDLE = 4;
constexpr Cardinal BE_ERR_BUFFER_TOO_SMALL = 5;

// Configuration kinds of the stream interface.
constexpr Cardinal BE_CONFIG_MP3 = 0;
constexpr Cardinal BE_CONFIG_LAME = 256;

// The plain MP3 form: a fixed bitrate, one of three channel modes.
struct TBEConfigMP3 {
  Cardinal SampleRate = 44100;
  Byte Mode = 0;  // 0 stereo, 2 dual channel, 3 mono
  Word Bitrate = 128;
  bool Private = false;
  bool CRC = false;
  bool Copyright = false;
  bool Original = false;
};

// The LAME form: resampling, joint stereo, variable bitrate, presets.
struct TBEConfigLame {
  Cardinal SampleRate = 44100;
  Cardinal ReSampleRate = 0;  // 0: the encoder picks the output rate
  Integer Mode = 0;           // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  Cardinal Bitrate = 128;
  Cardinal MaxBitrate = 320;
  Integer Preset = 0;  // 0 normal, 1 low, 2 high, 3 voice
  Cardinal MpegVersion = 1;
  Cardinal PsyModel = 0;
  Cardinal Emphasis = 0;
  bool Private = false;
  bool CRC = false;
  bool Copyright = false;
  bool Original = false;
  bool WriteVBRHeader = false;
  bool EnableVBR = false;
  Integer VBRQuality = 2;  // 0 best .. 9
};

struct TBEConfig {
  Cardinal ConfigKind = BE_CONFIG_MP3;
  TBEConfigMP3 MP3;
  TBEConfigLame Lame;
};

// The version record of both interfaces (the first 137 bytes that callers
// read; numbers without the record's padding).
struct TBEVersion {
  Byte DLLMajorVersion = 0;
  Byte DLLMinorVersion = 0;
  Byte MajorVersion = 0;
  Byte MinorVersion = 0;
  Byte Day = 0;
  Byte Month = 0;
  Word Year = 0;
  std::string HomePage;  // at most 128 characters
};

using HBE_STREAM = uintptr_t;

// Input channels of a configuration: 1 for MPEG mode 3, else 2.
Integer BEInputChannels(const TBEConfig& config);

// Opens a stream; fills the number of 16-bit samples (all channels) each
// chunk should carry, the output buffer size a chunk can need, and the
// handle.
Cardinal beInitStream(const TBEConfig& config, Cardinal& samples, Cardinal& bufferSize,
                      HBE_STREAM& stream);
// Encodes up to `samples` interleaved samples (a whole number of frames) into
// output, which must hold the buffer size beInitStream gave.
Cardinal beEncodeChunk(HBE_STREAM stream, Cardinal samples, const SmallInt* input, Byte* output,
                       Cardinal& outputBytes);
// Flushes the encoder's last frames into output (buffer size as above).
Cardinal beDeinitStream(HBE_STREAM stream, Byte* output, Cardinal& outputBytes);
// The information frame (the LAME tag) that belongs at the start of the
// stream once it is complete, over the placeholder the first chunk carried:
// the exact length, the encoder's delay and padding, and with variable
// bitrate the seek table. Call after beDeinitStream.
std::vector<Byte> beInfoFrame(HBE_STREAM stream);
// Frees the stream; unknown handles are ignored.
Cardinal beCloseStream(HBE_STREAM stream);
void beVersion(TBEVersion& version);

// ---- Vorbis ---------------------------------------------------------------

struct TVorbisSettings {
  Integer Channels = 2;
  Integer SampleRate = 44100;
  Single Quality = 0.4f;  // 0.1 .. 1.0
};

// Comments of the stream header, one "NAME=value" entry each.
struct TVorbisComment {
  std::vector<std::pair<std::string, std::string>> Tags;
};

using HVB_STREAM = uintptr_t;

Cardinal vbEncOpen(const TVorbisSettings& settings, const TVorbisComment& comment, Cardinal& samples,
                   Cardinal& bufferSize, HVB_STREAM& stream);
Cardinal vbEncWrite(HVB_STREAM stream, Cardinal samples, const SmallInt* input, Byte* output,
                    Cardinal& outputBytes);
// Ends the stream, gives its last pages and frees it.
Cardinal vbEncClose(HVB_STREAM stream, Byte* output, Cardinal& outputBytes);
void vbVersion(TBEVersion& version);

}  // namespace encoders

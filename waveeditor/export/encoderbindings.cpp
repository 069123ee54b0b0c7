/*
 * Puts an on/off flag in front of each linked encoder, so the rest of the export code can ask
 * whether one is usable and a call to a disabled one is refused. The BladeEnc and LAME functions
 * forward to the same encoder calls and differ in their flag and in the config type that
 * ToEncoderConfig converts. A stream is opened by an Init call, fed in chunks, drained by Deinit
 * and then closed.
 */
#include "waveeditor/export/encoderbindings.h"

#include <atomic>

namespace {
// Atomic, so a flag can be read and switched from different threads without a data race.
std::atomic<bool> GBlade{true};
std::atomic<bool> GLame{true};
std::atomic<bool> GVorbis{true};

// Pads to two digits, so a minor version of 3 gives "03" and 12 stays "12".
std::string TwoDigits(Byte n) { return (n < 10 ? "0" : "") + std::to_string(n); }
}  // namespace

bool BladeLoaded() { return GBlade; }
bool LameLoaded() { return GLame; }
bool VorbisLoaded() { return GVorbis; }
// Loads nothing and reports the flag, so it answers false after SetVorbisLoaded(false).
bool LoadVorbisLibrary() { return GVorbis; }
void SetBladeLoaded(bool loaded) { GBlade = loaded; }
void SetLameLoaded(bool loaded) { GLame = loaded; }
void SetVorbisLoaded(bool loaded) { GVorbis = loaded; }

Cardinal BladeInitStream(const TBladeEncConfig& config, Cardinal& samples, Cardinal& bufferSize,
                         encoders::HBE_STREAM& stream) {
  // When refused, samples, bufferSize and stream keep the caller's values, so the result must be
  // checked before they are used.
  if (!GBlade) return encoders::BE_ERR_INVALID_HANDLE;
  return encoders::beInitStream(ToEncoderConfig(config), samples, bufferSize, stream);
}
Cardinal BladeEncodeChunk(encoders::HBE_STREAM stream, Cardinal samples, const SmallInt* input,
                          Byte* output, Cardinal& outputBytes) {
  if (!GBlade) return encoders::BE_ERR_INVALID_HANDLE;
  return encoders::beEncodeChunk(stream, samples, input, output, outputBytes);
}
Cardinal BladeDeinitStream(encoders::HBE_STREAM stream, Byte* output, Cardinal& outputBytes) {
  if (!GBlade) return encoders::BE_ERR_INVALID_HANDLE;
  return encoders::beDeinitStream(stream, output, outputBytes);
}
void BladeCloseStream(encoders::HBE_STREAM stream) {
  if (GBlade) encoders::beCloseStream(stream);
}
void BladeVersion(TBEVersion& version) {
  if (GBlade) encoders::beVersion(version);
}

Cardinal LameInitStream(const TLameConfig& config, Cardinal& samples, Cardinal& bufferSize,
                        encoders::HBE_STREAM& stream) {
  if (!GLame) return encoders::BE_ERR_INVALID_HANDLE;
  return encoders::beInitStream(ToEncoderConfig(config), samples, bufferSize, stream);
}
Cardinal LameEncodeChunk(encoders::HBE_STREAM stream, Cardinal samples, const SmallInt* input,
                         Byte* output, Cardinal& outputBytes) {
  if (!GLame) return encoders::BE_ERR_INVALID_HANDLE;
  return encoders::beEncodeChunk(stream, samples, input, output, outputBytes);
}
Cardinal LameDeinitStream(encoders::HBE_STREAM stream, Byte* output, Cardinal& outputBytes) {
  if (!GLame) return encoders::BE_ERR_INVALID_HANDLE;
  return encoders::beDeinitStream(stream, output, outputBytes);
}
void LameCloseStream(encoders::HBE_STREAM stream) {
  if (GLame) encoders::beCloseStream(stream);
}
void LameVersion(TBEVersion& version) {
  if (GLame) encoders::beVersion(version);
}

void VorbisVersion(TBEVersion& version) {
  if (GVorbis) encoders::vbVersion(version);
}

// The text is cleared first, so a disabled encoder leaves it empty rather than with old content.
void GetVorbisVersionText(std::string& text) {
  text.clear();
  if (!GVorbis) return;
  TBEVersion v;
  encoders::vbVersion(v);
  // Only the minor versions are padded; month and day are written as they are.
  text = "Ver " + std::to_string(v.DLLMajorVersion) + "." + TwoDigits(v.DLLMinorVersion) +
         " (Engine Ver : " + std::to_string(v.MajorVersion) + "." + TwoDigits(v.MinorVersion) +
         ", Date : " + std::to_string(v.Year) + "-" + std::to_string(v.Month) + "-" +
         std::to_string(v.Day) + ")";
}

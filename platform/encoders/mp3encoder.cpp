// The BladeEnc-style stream operations on libmp3lame. Both configuration
// kinds end up as one lame encoder; the plain MP3 kind simply offers fewer
// choices.
#include <lame/lame.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/encoders/encoders.h"

namespace encoders {
namespace {

// One open encoder; the handle callers hold is this struct's address. It owns Lame from
// beInitStream until beCloseStream, and the steps go one way: encode, flush once, read the
// information frame, close.
struct TMP3Stream {
  lame_global_flags* Lame = nullptr;
  Integer Channels = 2;
  Cardinal ChunkFrames = 0;
  bool InfoFrame = false;
  // Set by beDeinitStream. From then on no more audio is taken, and only then does beInfoFrame
  // give its frame.
  bool Flushed = false;
};

std::mutex GStreamsLock;
std::set<TMP3Stream*> GStreams;

// Looks the address up without reading through it, so zero or any other value that is not in the
// set gives null.
TMP3Stream* Find(HBE_STREAM h) {
  std::lock_guard<std::mutex> g(GStreamsLock);
  auto* s = reinterpret_cast<TMP3Stream*>(h);
  return GStreams.count(s) ? s : nullptr;
}

// Frames per chunk: four MPEG-1 layer III frames.
constexpr Cardinal kChunkFrames = 4 * 1152;

// What lame asks of an output buffer for n frames per channel.
Cardinal Mp3BufferSize(Cardinal frames) { return frames + frames / 4 + 7200; }

// The nine sampling rates MPEG audio layer III has, in rising order: three each for MPEG-2.5,
// MPEG-2 and MPEG-1.
bool ValidRate(Cardinal r) {
  switch (r) {
    case 8000: case 11025: case 12000: case 16000: case 22050: case 24000:
    case 32000: case 44100: case 48000:
      return true;
  }
  return false;
}

bool ValidBitrate(Cardinal k) { return k >= 8 && k <= 320; }

// The build date, the way the encoder interfaces give their release date.
void BuildDate(TBEVersion& v) {
  static const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const char* d = __DATE__;  // "Mmm dd yyyy"
  // kMonths holds three letters a month, so month m starts at 3 * m: "Mar" matches at offset 6,
  // where m is 2, and gives 3.
  for (int m = 0; m < 12; ++m)
    if (std::strncmp(d, kMonths + 3 * m, 3) == 0) v.Month = Byte(m + 1);
  int day = 0, year = 0;
  std::sscanf(d + 4, "%d %d", &day, &year);
  v.Day = Byte(day);
  v.Year = Word(year);
}

// Only sets options on gf; they take effect with lame_init_params, which must come after. On false
// the caller still owns gf and closes it.
bool Configure(lame_global_flags* gf, const TBEConfig& c, Integer channels) {
  lame_set_num_channels(gf, channels);
  if (c.ConfigKind == BE_CONFIG_MP3) {
    const TBEConfigMP3& m = c.MP3;
    if (!ValidRate(m.SampleRate) || !ValidBitrate(m.Bitrate)) return false;
    lame_set_in_samplerate(gf, int(m.SampleRate));
    lame_set_out_samplerate(gf, int(m.SampleRate));
    lame_set_brate(gf, m.Bitrate);
    lame_set_mode(gf, m.Mode == 3 ? MONO : m.Mode == 2 ? DUAL_CHANNEL : STEREO);
    lame_set_extension(gf, m.Private);
    lame_set_error_protection(gf, m.CRC);
    lame_set_copyright(gf, m.Copyright);
    lame_set_original(gf, m.Original);
    lame_set_bWriteVbrTag(gf, 1);
    return true;
  }
  const TBEConfigLame& l = c.Lame;
  // Input may have any rate in this range, 44000 for instance, because lame can resample; only an
  // explicit output rate must be one of the nine.
  if (l.SampleRate < 8000 || l.SampleRate > 48000) return false;
  if (l.ReSampleRate != 0 && !ValidRate(l.ReSampleRate)) return false;
  if (!ValidBitrate(l.Bitrate) || !ValidBitrate(l.MaxBitrate)) return false;
  // These bounds also keep Mode and Preset inside the four-entry tables indexed below.
  if (l.Mode < 0 || l.Mode > 3 || l.Preset < 0 || l.Preset > 3) return false;
  if (l.VBRQuality < 0 || l.VBRQuality > 9) return false;
  lame_set_in_samplerate(gf, int(l.SampleRate));
  if (l.ReSampleRate) lame_set_out_samplerate(gf, int(l.ReSampleRate));
  static const MPEG_mode kModes[4] = {STEREO, JOINT_STEREO, DUAL_CHANNEL, MONO};
  lame_set_mode(gf, kModes[l.Mode]);
  lame_set_brate(gf, int(l.Bitrate));
  if (l.EnableVBR) {
    lame_set_VBR(gf, vbr_default);
    lame_set_VBR_q(gf, l.VBRQuality);
    lame_set_VBR_max_bitrate_kbps(gf, int(l.MaxBitrate));
  }
  // Normal, low, high, voice: the encoder's algorithm quality, voice also
  // cutting the band above speech.
  static const int kQuality[4] = {5, 9, 2, 5};
  // On lame's scale 0 is best and slowest and 9 worst and fastest, so low maps to 9 and high to 2.
  lame_set_quality(gf, kQuality[l.Preset]);
  if (l.Preset == 3) lame_set_lowpassfreq(gf, 12000);
  lame_set_emphasis(gf, int(l.Emphasis));
  lame_set_extension(gf, l.Private);
  lame_set_error_protection(gf, l.CRC);
  lame_set_copyright(gf, l.Copyright);
  lame_set_original(gf, l.Original);
  // The information frame goes into every stream, whatever the header
  // flag says: without its delay and padding fields decoders play the
  // encoder's delay and the last frame's padding as extra audio.
  lame_set_bWriteVbrTag(gf, 1);
  return true;
}

}  // namespace

Integer BEInputChannels(const TBEConfig& config) {
  Integer mode = config.ConfigKind == BE_CONFIG_LAME ? config.Lame.Mode : config.MP3.Mode;
  return mode == 3 ? 1 : 2;
}

Cardinal beInitStream(const TBEConfig& config, Cardinal& samples, Cardinal& bufferSize,
                      HBE_STREAM& stream) {
  // Zero is never a registered handle, so after a failed open later calls with it are refused.
  stream = 0;
  if (config.ConfigKind != BE_CONFIG_MP3 && config.ConfigKind != BE_CONFIG_LAME)
    return BE_ERR_INVALID_FORMAT;
  lame_global_flags* gf = lame_init();
  if (!gf) return BE_ERR_NO_MORE_HANDLES;
  Integer channels = BEInputChannels(config);
  if (!Configure(gf, config, channels) || lame_init_params(gf) < 0) {
    lame_close(gf);
    return BE_ERR_INVALID_FORMAT_PARAMETERS;
  }
  auto* s = new TMP3Stream;
  s->Lame = gf;
  s->Channels = channels;
  s->ChunkFrames = kChunkFrames;
  s->InfoFrame = lame_get_bWriteVbrTag(gf) != 0;
  {
    std::lock_guard<std::mutex> g(GStreamsLock);
    GStreams.insert(s);
  }
  samples = kChunkFrames * Cardinal(channels);
  // Resampling up can make more output frames than input ones.
  bufferSize = Mp3BufferSize(kChunkFrames * 6);
  stream = reinterpret_cast<HBE_STREAM>(s);
  return BE_ERR_SUCCESSFUL;
}

Cardinal beEncodeChunk(HBE_STREAM stream, Cardinal samples, const SmallInt* input, Byte* output,
                       Cardinal& outputBytes) {
  outputBytes = 0;
  TMP3Stream* s = Find(stream);
  if (!s || s->Flushed) return BE_ERR_INVALID_HANDLE;
  Cardinal frames = samples / Cardinal(s->Channels);
  if (frames > s->ChunkFrames) return BE_ERR_BUFFER_TOO_SMALL;
  if (frames == 0) return BE_ERR_SUCCESSFUL;
  int n;
  // Must match the size beInitStream reported, as the caller's buffer size is not passed in: 4608
  // * 6 = 27648 frames, plus 6912, plus 7200, is 41760 bytes.
  int room = int(Mp3BufferSize(s->ChunkFrames * 6));
  // The interleaved call reads samples in pairs, which a mono buffer does not have; the other call
  // takes left and right apart, so mono passes one buffer twice.
  if (s->Channels == 1)
    n = lame_encode_buffer(s->Lame, input, input, int(frames), output, room);
  else
    n = lame_encode_buffer_interleaved(s->Lame, const_cast<short*>(input), int(frames), output, room);
  if (n < 0) return BE_ERR_BUFFER_TOO_SMALL;
  // Zero bytes is a normal result, since lame holds samples back until it can finish a frame.
  outputBytes = Cardinal(n);
  return BE_ERR_SUCCESSFUL;
}

Cardinal beDeinitStream(HBE_STREAM stream, Byte* output, Cardinal& outputBytes) {
  outputBytes = 0;
  TMP3Stream* s = Find(stream);
  if (!s || s->Flushed) return BE_ERR_INVALID_HANDLE;
  int n = lame_encode_flush(s->Lame, output, int(Mp3BufferSize(s->ChunkFrames * 6)));
  // Set even when the flush failed, so a flush cannot be repeated on this stream.
  s->Flushed = true;
  if (n < 0) return BE_ERR_BUFFER_TOO_SMALL;
  outputBytes = Cardinal(n);
  return BE_ERR_SUCCESSFUL;
}

std::vector<Byte> beInfoFrame(HBE_STREAM stream) {
  TMP3Stream* s = Find(stream);
  if (!s || !s->InfoFrame || !s->Flushed) return {};
  std::vector<Byte> frame(2880);
  size_t n = lame_get_lametag_frame(s->Lame, frame.data(), frame.size());
  // A result larger than the buffer is the size needed, with nothing written yet, so the call is
  // repeated with room for it. Zero leaves an empty vector.
  if (n > frame.size()) {
    frame.resize(n);
    n = lame_get_lametag_frame(s->Lame, frame.data(), frame.size());
  }
  frame.resize(n);
  return frame;
}

Cardinal beCloseStream(HBE_STREAM stream) {
  TMP3Stream* s = Find(stream);
  if (!s) return BE_ERR_INVALID_HANDLE;
  {
    std::lock_guard<std::mutex> g(GStreamsLock);
    // Taken out of the set before the memory goes, so Find no longer returns it.
    GStreams.erase(s);
  }
  lame_close(s->Lame);
  delete s;
  return BE_ERR_SUCCESSFUL;
}

void beVersion(TBEVersion& version) {
  lame_version_t v;
  get_lame_version_numerical(&v);
  version = TBEVersion();
  version.DLLMajorVersion = Byte(v.major);
  version.DLLMinorVersion = Byte(v.minor);
  version.MajorVersion = Byte(v.psy_major);
  version.MinorVersion = Byte(v.psy_minor);
  BuildDate(version);
  version.HomePage = std::string(get_lame_url()).substr(0, 128);
}

}  // namespace encoders

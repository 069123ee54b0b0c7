// The Vorbis stream operations on libvorbisenc and libogg: one logical Ogg
// stream per export, variable bitrate by quality.
#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/encoders/encoders.h"

#ifndef VORNA_VORBIS_VERSION
#define VORNA_VORBIS_VERSION "0.0"
#endif
#ifndef VORNA_OGG_VERSION
#define VORNA_OGG_VERSION "0.0"
#endif

namespace encoders {
namespace {

// State of one stream, with its address as the handle. The library keeps pointers from Dsp to Info
// and from Block to Dsp, so the struct must not be moved or copied while open.
struct TVorbisStream {
  vorbis_info Info;
  vorbis_comment Comment;
  vorbis_dsp_state Dsp;
  vorbis_block Block;
  ogg_stream_state Ogg;
  Integer Channels = 2;
  // False while the three header packets still wait in Ogg; the first vbEncWrite, or vbEncClose
  // when nothing was written, sends them out.
  bool HeadersOut = false;
  std::vector<Byte> Headers;
};

std::mutex GStreamsLock;
std::set<TVorbisStream*> GStreams;

TVorbisStream* Find(HVB_STREAM h) {
  std::lock_guard<std::mutex> g(GStreamsLock);
  auto* s = reinterpret_cast<TVorbisStream*>(h);
  return GStreams.count(s) ? s : nullptr;
}

constexpr Cardinal kChunkFrames = 4096;
// Pages of one chunk are far smaller; the headers with their code books come
// with the first chunk and stay well below this too.
constexpr Cardinal kBufferSize = 1u << 20;

// Appends the pages ready (or, with flush, every page) to out; false when
// they would not fit.
bool TakePages(TVorbisStream* s, bool flush, Byte* out, Cardinal& used) {
  ogg_page page;
  // Without flush libogg gives a page only once enough data has gathered; with it, the rest goes
  // out as a short page too.
  while (flush ? ogg_stream_flush(&s->Ogg, &page) : ogg_stream_pageout(&s->Ogg, &page)) {
    Cardinal n = Cardinal(page.header_len + page.body_len);
    if (used + n > kBufferSize) return false;
    std::memcpy(out + used, page.header, size_t(page.header_len));
    std::memcpy(out + used + page.header_len, page.body, size_t(page.body_len));
    used += n;
  }
  return true;
}

// Moves audio through the library: samples to blocks, blocks to packets, packets to pages. Samples
// too few for a block stay in Dsp until the next write.
bool Analyse(TVorbisStream* s, Byte* out, Cardinal& used) {
  while (vorbis_analysis_blockout(&s->Dsp, &s->Block) == 1) {
    vorbis_analysis(&s->Block, nullptr);
    // Packets come out through the bitrate stage even in quality mode, and each block's packet
    // must be taken before the next block goes in.
    vorbis_bitrate_addblock(&s->Block);
    ogg_packet packet;
    while (vorbis_bitrate_flushpacket(&s->Dsp, &packet)) {
      ogg_stream_packetin(&s->Ogg, &packet);
      if (!TakePages(s, false, out, used)) return false;
    }
  }
  return true;
}

// Clears in reverse order of setup, since Block refers to Dsp and Dsp to Info.
void Free(TVorbisStream* s) {
  ogg_stream_clear(&s->Ogg);
  vorbis_block_clear(&s->Block);
  vorbis_dsp_clear(&s->Dsp);
  vorbis_comment_clear(&s->Comment);
  vorbis_info_clear(&s->Info);
  delete s;
}

void ParseVersion(const char* text, Byte& major, Byte& minor) {
  char* end = nullptr;
  major = Byte(std::strtol(text, &end, 10));
  minor = (end && *end == '.') ? Byte(std::strtol(end + 1, nullptr, 10)) : 0;
}

}  // namespace

Cardinal vbEncOpen(const TVorbisSettings& settings, const TVorbisComment& comment, Cardinal& samples,
                   Cardinal& bufferSize, HVB_STREAM& stream) {
  stream = 0;
  if (settings.Channels < 1 || settings.Channels > 2) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  if (settings.SampleRate < 8000 || settings.SampleRate > 192000) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  // Written as a negation so that NaN, which fails both comparisons, is refused too.
  if (!(settings.Quality >= 0.0f && settings.Quality <= 1.0f)) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  auto* s = new TVorbisStream;
  s->Channels = settings.Channels;
  vorbis_info_init(&s->Info);
  // The library's scale runs from -0.1 to 1.0; ours from 0 to 1.0.
  if (vorbis_encode_init_vbr(&s->Info, settings.Channels, settings.SampleRate, settings.Quality) != 0) {
    vorbis_info_clear(&s->Info);
    delete s;
    return BE_ERR_INVALID_FORMAT_PARAMETERS;
  }
  vorbis_comment_init(&s->Comment);
  for (const auto& [name, value] : comment.Tags)
    vorbis_comment_add_tag(&s->Comment, name.c_str(), value.c_str());
  vorbis_analysis_init(&s->Dsp, &s->Info);
  vorbis_block_init(&s->Dsp, &s->Block);
  // A fixed serial keeps two exports of one song byte-identical.
  ogg_stream_init(&s->Ogg, 0x564B5100 | (settings.SampleRate & 0xFF));
  ogg_packet head, commentPacket, codebooks;
  // The tags must be in Comment by now, as they are packed here. Vorbis fixes the packet order:
  // identification, comment, code books.
  vorbis_analysis_headerout(&s->Dsp, &s->Comment, &head, &commentPacket, &codebooks);
  ogg_stream_packetin(&s->Ogg, &head);
  ogg_stream_packetin(&s->Ogg, &commentPacket);
  ogg_stream_packetin(&s->Ogg, &codebooks);
  {
    std::lock_guard<std::mutex> g(GStreamsLock);
    GStreams.insert(s);
  }
  samples = kChunkFrames * Cardinal(settings.Channels);
  bufferSize = kBufferSize;
  stream = reinterpret_cast<HVB_STREAM>(s);
  return BE_ERR_SUCCESSFUL;
}

Cardinal vbEncWrite(HVB_STREAM stream, Cardinal samples, const SmallInt* input, Byte* output,
                    Cardinal& outputBytes) {
  outputBytes = 0;
  TVorbisStream* s = Find(stream);
  if (!s) return BE_ERR_INVALID_HANDLE;
  Cardinal used = 0;
  if (!s->HeadersOut) {
    // The audio must begin on a fresh page after the three headers.
    if (!TakePages(s, true, output, used)) return BE_ERR_BUFFER_TOO_SMALL;
    s->HeadersOut = true;
  }
  Cardinal frames = samples / Cardinal(s->Channels);
  if (frames > kChunkFrames) return BE_ERR_BUFFER_TOO_SMALL;
  // Zero frames must not reach vorbis_analysis_wrote, where 0 means the end of the stream.
  if (frames) {
    float** buf = vorbis_analysis_buffer(&s->Dsp, int(frames));
    // Splits the interleaved input into one float array per channel: in stereo, i = 3 and c = 1
    // read input[7]. -32768 becomes -1.0 and 32767 just under 1.0.
    for (Integer c = 0; c < s->Channels; ++c)
      for (Cardinal i = 0; i < frames; ++i) buf[c][i] = input[i * Cardinal(s->Channels) + Cardinal(c)] / 32768.0f;
    vorbis_analysis_wrote(&s->Dsp, int(frames));
    if (!Analyse(s, output, used)) return BE_ERR_BUFFER_TOO_SMALL;
  }
  outputBytes = used;
  return BE_ERR_SUCCESSFUL;
}

Cardinal vbEncClose(HVB_STREAM stream, Byte* output, Cardinal& outputBytes) {
  outputBytes = 0;
  TVorbisStream* s = Find(stream);
  if (!s) return BE_ERR_INVALID_HANDLE;
  {
    std::lock_guard<std::mutex> g(GStreamsLock);
    GStreams.erase(s);
  }
  Cardinal used = 0;
  bool ok = true;
  if (!s->HeadersOut) ok = TakePages(s, true, output, used);
  // Zero marks the end, so the analysis gives out its remaining blocks and the last packet carries
  // the end-of-stream mark.
  vorbis_analysis_wrote(&s->Dsp, 0);
  // After a failure the later steps are skipped, but Free still runs: the handle is gone whatever
  // the result.
  ok = ok && Analyse(s, output, used) && TakePages(s, true, output, used);
  Free(s);
  outputBytes = used;
  return ok ? BE_ERR_SUCCESSFUL : BE_ERR_BUFFER_TOO_SMALL;
}

void vbVersion(TBEVersion& version) {
  version = TBEVersion();
  ParseVersion(VORNA_VORBIS_VERSION, version.DLLMajorVersion, version.DLLMinorVersion);
  ParseVersion(VORNA_OGG_VERSION, version.MajorVersion, version.MinorVersion);
  // "Xiph.Org libVorbis I 20200704 (...)": the release date of the library.
  const char* text = vorbis_version_string();
  // Seeks the first digit 1 to 9 with at least eight characters from it to the end; if there is
  // none, p stops at the end and atoi gives 0.
  const char* p = text;
  while (*p && !(p[0] >= '1' && p[0] <= '9' && std::strlen(p) >= 8)) ++p;
  int date = std::atoi(p);
  if (date > 19000000) {
    // For 20200704, / 10000 is 2020, / 100 % 100 is 7, and % 100 is 4.
    version.Year = Word(date / 10000);
    version.Month = Byte(date / 100 % 100);
    version.Day = Byte(date % 100);
  }
  version.HomePage = "https://xiph.org/vorbis/";
}

}  // namespace encoders

/*
 * Writes rendered audio to a file in the chosen export format. The base class checks the call
 * order, converts the channels and the scale, and holds the target in a TSafeFile that is
 * committed only after a clean close. The derived writers do the format's own work through DoOpen,
 * DoWrite, DoClose and DoAbort: PCM directly, ACM through its wave writer, and MP3 and Vorbis
 * through a shared chunk buffer. A caller gets a writer from one of the Create functions, calls
 * Open, then WriteBlock as often as needed, and ends with Close or Abort.
 */
#include "waveeditor/export/exportwriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnstreams.h"
#include "foundation/base/qnsysutils.h"
#include "platform/acm/acm.h"
#include "waveeditor/export/encoderbindings.h"

// ---- Base ---------------------------------------------------------------------

// The kind's own destructor has closed its file by now; the unfinished
// file goes with FFile.
TExportWriter::~TExportWriter() = default;

// Keeps the first message, so a general text added further up does not hide the specific cause. It
// returns false so that callers can return it directly.
bool TExportWriter::Fail(const std::string& text) {
  if (FError.empty()) FError = text;
  return false;
}

// Limits before rounding, so 40000 becomes 32767 instead of wrapping round to a negative sample.
SmallInt TExportWriter::To16(Single v) {
  if (!(v > -32768.0f)) return -32768;  // NaN lands here too
  if (v >= 32767.0f) return 32767;
  return SmallInt(RoundToInt(v));
}

// Accepts mono or stereo input. FOpen is set only at the very end, so after a failed Open the
// object is ready for another try.
bool TExportWriter::Open(const std::string& fileName, Integer inputChannels) {
  FError.clear();
  if (FOpen) return Fail("The export file is already open");
  if (inputChannels < 1 || inputChannels > 2) return Fail("Bad channel count");
  if (Trim(fileName).empty()) return Fail("Must have a filename ...");
  FInputChannels = inputChannels;
  FTarget = fileName;
  FFile = std::make_unique<TSafeFile>(fileName);
  if (!FFile->IsOpen()) {
    FFile.reset();
    return Fail("Cannot create " + fileName);
  }
  // The kinds open the file by a path of their own; it is this one.
  FTemp = FFile->Path();
  FFrames = 0;
  FBytesOut = 0;
  // DoOpen may have opened its file or stream before failing, so DoAbort must release that before
  // the TSafeFile goes. The message below counts only if DoOpen left none of its own.
  if (!DoOpen(FTemp)) {
    DoAbort();
    FFile.reset();
    FTemp.clear();
    return Fail("Cannot create " + fileName);
  }
  FOpen = true;
  return true;
}

// Takes interleaved frames in the input channel count and hands the kind interleaved frames in the
// file's count, scaled to 16-bit steps but still as floats. The 24-bit and 32-bit outputs can so
// keep the fractions.
bool TExportWriter::WriteBlock(const Single* samples, size_t frames) {
  if (!FOpen) return Fail("The export file is not open");
  const size_t out = size_t(FFileChannels);
  FMixed.resize(frames * out);
  const Single k = FScale16;
  for (size_t i = 0; i < frames; ++i) {
    if (FInputChannels == FFileChannels) {
      for (size_t c = 0; c < out; ++c) FMixed[i * out + c] = samples[i * out + c] * k;
    } else if (FFileChannels == 1) {
      // Mono is the average of both sides: 0.5 and 0.3 give 0.4 before scaling, so two full-scale
      // sides do not exceed full scale.
      FMixed[i] = (samples[2 * i] + samples[2 * i + 1]) * 0.5f * k;
    } else {
      FMixed[2 * i] = FMixed[2 * i + 1] = samples[i] * k;
    }
  }
  if (!DoWrite(FMixed.data(), frames)) return false;
  FFrames += Int64(frames);
  return true;
}

// The kind must close its handle before Commit puts the file in place. If DoClose fails, Commit is
// skipped and the reset drops the unfinished file.
bool TExportWriter::Close() {
  if (!FOpen) return Fail("The export file is not open");
  // Cleared first, so a later Abort or second Close does not reach the kind again, whatever
  // happens below.
  FOpen = false;
  const bool closed = DoClose();
  const bool ok = closed && FFile->Commit();
  FFile.reset();
  FTemp.clear();
  if (!closed) return false;
  return ok || Fail("Cannot write " + FTarget);
}

// Does nothing when no file is open, so it can follow a Close or a failed Open.
void TExportWriter::Abort() {
  if (!FOpen) return;
  FOpen = false;
  DoAbort();
  FFile.reset();
  FTemp.clear();
}

namespace {

// Stores the low byte first on any host, as WAV files need.
void Put16(Byte* p, Word v) {
  p[0] = Byte(v);
  p[1] = Byte(v >> 8);
}
// 0x12345678 is stored as 78 56 34 12.
void Put32(Byte* p, Cardinal v) {
  for (int i = 0; i < 4; ++i) p[i] = Byte(v >> (8 * i));
}

// NaN fails the first test and gives the lower bound. Limiting before the conversion keeps the
// result within Integer.
Integer RoundClamped(Double v, Double lo, Double hi) {
  if (!(v > lo)) return Integer(lo);
  if (v >= hi) return Integer(hi);
  return RoundDoubleToInt(v);
}

// ---- PCM ------------------------------------------------------------------------

class TPCMWriter : public TExportWriter {
 public:
  // Float data is possible with 32 bits only; for other widths the request is ignored.
  TPCMWriter(const TWaveFormat& f, bool floatData)
      : TExportWriter(f.nSamplesPerSec, f.nChannels), FFormat(f), FFloat(floatData && f.wBitsPerSample == 32) {}
  // The base destructor can no longer reach this class's DoAbort, so the handle has to be closed
  // here, before the base lets go of the file.
  ~TPCMWriter() override { DoAbort(); }

 protected:
  bool DoOpen(const std::string& path) override {
    FFile = std::fopen(path.c_str(), "wb");
    if (!FFile) return false;
    FBytes = 0;
    // Reserves the place of the header, whose sizes are known only at the end; DoClose overwrites
    // it.
    Byte zero[kWaveHeaderSize] = {};
    return std::fwrite(zero, 1, sizeof zero, FFile) == sizeof zero;
  }

  bool DoWrite(const Single* s, size_t frames) override {
    const size_t n = frames * size_t(FileChannels());
    const size_t width = FFormat.wBitsPerSample / 8;
    // The sizes in a WAV header are 32-bit. The margin of 46 covers the 36 bytes added to the
    // outer size, the rest of the header and a pad byte. Testing before the write keeps the block
    // that would pass the limit out of the file.
    if (FBytes + Int64(n * width) > Int64(0xFFFFFFFFu) - 46) return Fail("The export is too long for a WAV file");
    FBuf.resize(n * width);
    Byte* p = FBuf.data();
    switch (FFormat.wBitsPerSample) {
      case 8:
        // 8-bit WAV samples are unsigned with silence at 128: 0 gives 128, -32768 gives 0 and
        // 32767 gives 255.
        for (size_t i = 0; i < n; ++i) p[i] = Byte(RoundClamped(s[i] / 256.0, -128, 127) + 128);
        break;
      case 16:
        for (size_t i = 0; i < n; ++i) Put16(p + 2 * i, Word(To16(s[i])));
        break;
      case 24:
        for (size_t i = 0; i < n; ++i) {
          // One 16-bit step is 256 steps here, so 1000.5 becomes 256128. The cast to Cardinal
          // keeps the two's complement bits, of which the low three bytes are stored.
          Cardinal v = Cardinal(RoundClamped(Double(s[i]) * 256.0, -8388608.0, 8388607.0));
          p[3 * i] = Byte(v);
          p[3 * i + 1] = Byte(v >> 8);
          p[3 * i + 2] = Byte(v >> 16);
        }
        break;
      case 32:
        if (FFloat) {
          // A float file holds the level of the 16-bit output (full scale
          // 1.0 = 32768 steps).
          const Single k = 1.0f / 32768.0f;
          // No limit is applied, so peaks above full scale survive as values beyond 1.0; 16384
          // becomes 0.5.
          for (size_t i = 0; i < n; ++i) {
            const Single f = s[i] * k;
            Cardinal bits;
            std::memcpy(&bits, &f, 4);
            Put32(p + 4 * i, bits);
          }
        } else {
          for (size_t i = 0; i < n; ++i)
            Put32(p + 4 * i, Cardinal(RoundClamped(Double(s[i]) * 65536.0, -2147483648.0, 2147483647.0)));
        }
        break;
    }
    if (std::fwrite(p, 1, FBuf.size(), FFile) != FBuf.size()) return Fail("Error writing the export file");
    FBytes += Int64(FBuf.size());
    FBytesOut = FBytes;
    return true;
  }

  // Pads the data, writes the real header over the placeholder and closes the file.
  bool DoClose() override {
    bool ok = true;
    if (FBytes & 1) ok = std::fputc(0, FFile) != EOF;  // chunks are padded to an even size
    TWaveFormat head = FFormat;
    // A tag of 1 with 32 bits would make other programs read integers.
    if (FFloat) head.wFormatTag = kWaveFormatIEEEFloat;
    TWaveHeader h;
    MakeWaveHeader(head, h);
    Cardinal data = Cardinal(FBytes);
    // The pad byte counts in the outer size but not in the data size: 3 data bytes give 40 here
    // and 3 below.
    Put32(&h[4], data + 36 + Cardinal(FBytes & 1));
    Put32(&h[40], data);
    ok = ok && std::fseek(FFile, 0, SEEK_SET) == 0 && std::fwrite(h.data(), 1, h.size(), FFile) == h.size();
    // fclose stands first so that the file is closed even after an earlier error. Its result
    // counts because it writes out what is still buffered.
    ok = (std::fclose(FFile) == 0) && ok;
    FFile = nullptr;
    return ok || Fail("Error writing the export file");
  }

  void DoAbort() override {
    if (FFile) std::fclose(FFile);
    FFile = nullptr;
  }

 private:
  TWaveFormat FFormat;
  bool FFloat;
  // Hides the base's FFile, which is the TSafeFile; inside this class the name means the C stream.
  std::FILE* FFile = nullptr;
  // Sample data only, without header or pad byte.
  Int64 FBytes = 0;
  std::vector<Byte> FBuf;
};

// ---- Compression manager --------------------------------------------------------

class TAcmWriter : public TExportWriter {
 public:
  explicit TAcmWriter(const TAcmFormat& f) : TExportWriter(f.SamplesPerSec, f.Channels), FFormat(f) {}

 protected:
  bool DoOpen(const std::string& path) override {
    if (!FWriter.Open(path, FFormat, FileChannels())) return Fail(FWriter.ErrorText());
    return true;
  }
  bool DoWrite(const Single* s, size_t frames) override {
    FBuf.resize(frames * size_t(FileChannels()));
    for (size_t i = 0; i < FBuf.size(); ++i) FBuf[i] = To16(s[i]);
    // An estimate from the average byte rate, rounded down for each block: 1152 frames at 44100 Hz
    // and 16000 bytes per second add 417. The lower bound of 1 prevents a division by zero.
    FBytesOut += Int64(frames) * FFormat.AvgBytesPerSec / std::max<Cardinal>(FFormat.SamplesPerSec, 1);
    return FWriter.Write(FBuf.data(), frames) || Fail(FWriter.ErrorText());
  }
  bool DoClose() override { return FWriter.Close() || Fail(FWriter.ErrorText()); }
  // The result is ignored because the file is about to be dropped.
  void DoAbort() override { FWriter.Close(); }

 private:
  TAcmFormat FFormat;
  acm::TAcmWaveWriter FWriter;
  std::vector<SmallInt> FBuf;
};

// ---- Chunked encoders -------------------------------------------------------------

// Gathers 16-bit samples into the chunks an encoder asks for and appends
// what it returns to the file.
class TChunkWriter : public TExportWriter {
 protected:
  using TExportWriter::TExportWriter;
  // Closes the file only. Stop is pure virtual at this level, so each derived class must end its
  // stream in its own destructor.
  ~TChunkWriter() override { CloseFile(); }

  // Opens the encoder and reports the chunk size in samples and the output buffer size in bytes; 0
  // means success.
  virtual Cardinal Start(Cardinal& samples, Cardinal& bufferSize) = 0;
  virtual Cardinal Encode(const SmallInt* in, Cardinal samples, Cardinal& outBytes) = 0;
  // Ends the stream normally and writes what the encoder still holds, while Stop ends it and drops
  // that data.
  virtual bool Finish() = 0;
  virtual void Stop() = 0;

  bool DoOpen(const std::string& path) override {
    FFile = std::fopen(path.c_str(), "wb");
    if (!FFile) return false;
    Cardinal samples = 0, size = 0;
    Cardinal r = Start(samples, size);
    // FStarted is still false here, so the DoAbort that follows closes the file without stopping a
    // stream that never started.
    if (r != 0) return Fail("Error opening encoding stream " + std::to_string(r));
    FStarted = true;
    FChunk.assign(samples, 0);
    FOut.assign(size, 0);
    FFill = 0;
    return true;
  }

  // A chunk counts single samples, not frames: with 2304 samples, stereo is encoded every 1152
  // frames. What does not fill a chunk waits for the next block or for DoClose.
  bool DoWrite(const Single* s, size_t frames) override {
    const size_t n = frames * size_t(FileChannels());
    for (size_t i = 0; i < n; ++i) {
      FChunk[FFill++] = To16(s[i]);
      if (FFill == FChunk.size() && !Flush()) return false;
    }
    return true;
  }

  // Passes the filled count, so the last chunk may be shorter than the others.
  bool Flush() {
    Cardinal bytes = 0;
    Cardinal r = Encode(FChunk.data(), Cardinal(FFill), bytes);
    // Reset before the result is checked, so the next sample has a valid index even after an
    // error.
    FFill = 0;
    if (r != 0) return Fail("Error encoding " + std::to_string(r));
    return Append(FOut.data(), bytes);
  }

  bool Append(const Byte* p, size_t n) {
    FBytesOut += Int64(n);
    // An encoder may return nothing for a chunk while it gathers input; that counts as success.
    return n == 0 || std::fwrite(p, 1, n, FFile) == n || Fail("Error writing the export file");
  }

  bool DoClose() override {
    bool ok = FFill == 0 || Flush();
    // A failed last chunk still frees the encoder's stream.
    if (ok) ok = Finish();
    else Stop();
    // Both Finish and Stop have ended the stream, so the DoAbort in the destructor must not stop
    // it again.
    FStarted = false;
    // CloseFile stands first so that it runs even when encoding failed.
    ok = CloseFile() && ok;
    return ok || Fail("Error writing the export file");
  }

  void DoAbort() override {
    if (FStarted) Stop();
    FStarted = false;
    CloseFile();
  }

  bool CloseFile() {
    bool ok = true;
    if (FFile) ok = std::fclose(FFile) == 0;
    FFile = nullptr;
    return ok;
  }

  std::FILE* FFile = nullptr;
  // Sized once to what the encoder asked for; Encode and Finish both write into it.
  std::vector<Byte> FOut;

 private:
  std::vector<SmallInt> FChunk;
  size_t FFill = 0;
  bool FStarted = false;
};

// Serves both MP3 encoders, whose calls have the same form. FLame picks the binding, and only the
// config that belongs to it is filled.
class TMP3Writer : public TChunkWriter {
 public:
  TMP3Writer(const TBladeEncConfig& c)
      : TChunkWriter(c.SampleRate, encoders::BEInputChannels(ToEncoderConfig(c))), FLame(false), FBlade(c) {}
  TMP3Writer(const TLameConfig& c)
      : TChunkWriter(c.SampleRate, encoders::BEInputChannels(ToEncoderConfig(c))), FLame(true), FLameCfg(c) {}
  ~TMP3Writer() override { DoAbort(); }

 protected:
  Cardinal Start(Cardinal& samples, Cardinal& size) override {
    return FLame ? LameInitStream(FLameCfg, samples, size, FStream) : BladeInitStream(FBlade, samples, size, FStream);
  }
  Cardinal Encode(const SmallInt* in, Cardinal samples, Cardinal& bytes) override {
    return FLame ? LameEncodeChunk(FStream, samples, in, FOut.data(), bytes)
                 : BladeEncodeChunk(FStream, samples, in, FOut.data(), bytes);
  }
  // The order matters: the drained tail is appended at the end of the file, then the information
  // frame is written at the start, and the stream is closed last because the frame is read from
  // it.
  bool Finish() override {
    Cardinal bytes = 0;
    Cardinal r = FLame ? LameDeinitStream(FStream, FOut.data(), bytes) : BladeDeinitStream(FStream, FOut.data(), bytes);
    bool ok = r == 0 && Append(FOut.data(), bytes);
    // The information frame replaces the placeholder the encoder put first.
    std::vector<Byte> info = encoders::beInfoFrame(FStream);
    if (ok && !info.empty())
      ok = std::fseek(FFile, 0, SEEK_SET) == 0 && std::fwrite(info.data(), 1, info.size(), FFile) == info.size();
    Stop();
    return ok || Fail("Error encoding " + std::to_string(r));
  }
  void Stop() override {
    if (FStream) FLame ? LameCloseStream(FStream) : BladeCloseStream(FStream);
    // Clearing the handle makes a second Stop harmless, as Finish already calls it.
    FStream = 0;
  }

 private:
  bool FLame;
  TBladeEncConfig FBlade;
  TLameConfig FLameCfg;
  encoders::HBE_STREAM FStream = 0;
};

class TVorbisWriter : public TChunkWriter {
 public:
  explicit TVorbisWriter(const TVorbisEncSettings& s)
      : TChunkWriter(s.SampleRate, Integer(s.Channels)), FSettings(s) {}
  ~TVorbisWriter() override { DoAbort(); }

 protected:
  Cardinal Start(Cardinal& samples, Cardinal& size) override {
    encoders::TVorbisComment comment;
    comment.Tags.push_back({"ENCODER", VorbisEncoderLine()});
    return encoders::vbEncOpen(ToEncoderSettings(FSettings), comment, samples, size, FStream);
  }
  Cardinal Encode(const SmallInt* in, Cardinal samples, Cardinal& bytes) override {
    return encoders::vbEncWrite(FStream, samples, in, FOut.data(), bytes);
  }
  bool Finish() override {
    Cardinal bytes = 0;
    Cardinal r = encoders::vbEncClose(FStream, FOut.data(), bytes);
    // vbEncClose has ended the stream even if it reports an error, so the handle is cleared before
    // the result is looked at.
    FStream = 0;
    if (r != 0) return Fail("vbEncClose failed " + std::to_string(r));
    return Append(FOut.data(), bytes);
  }
  void Stop() override {
    if (FStream) {
      // Closing still delivers the last bytes, but they are not written because the export is
      // being dropped.
      Cardinal bytes = 0;
      encoders::vbEncClose(FStream, FOut.data(), bytes);
    }
    FStream = 0;
  }

 private:
  TVorbisEncSettings FSettings;
  encoders::HVB_STREAM FStream = 0;
};

}  // namespace

// The text stored in the ENCODER tag of a Vorbis file. Without the Vorbis binding only the part
// before the version remains.
std::string VorbisEncoderLine() {
  std::string version;
  GetVorbisVersionText(version);
  return "Encoder DLL : " + version;
}

// A null result means that the format failed its check; the reason is not passed on.
std::unique_ptr<TExportWriter> CreatePCMWriter(const TWaveFormat& format, bool floatData) {
  std::string why;
  if (!ValidPCMFormat(format, why)) return nullptr;
  return std::make_unique<TPCMWriter>(format, floatData);
}

// Checks again that the encoder is available and its record valid, because the records are public
// and an encoder can be disabled after it was chosen. The error text is written only on refusal
// and may be null.
std::unique_ptr<TExportWriter> CreateExportWriter(const TAudioFormat& f, std::string* error) {
  std::string why;
  auto refuse = [&](const std::string& text) -> std::unique_ptr<TExportWriter> {
    if (error) *error = text;
    return nullptr;
  };
  switch (f.EncoderKind()) {
    case ekPCM:
      if (!ValidPCMFormat(f.PCMFormat, why)) return refuse(why);
      // Asks for float data, so a 32-bit PCM export becomes a float WAV file, while PCM chosen
      // through ACM stays integer.
      return std::make_unique<TPCMWriter>(f.PCMFormat, true);
    case ekACM: {
      if (!ValidAcmFormat(f.ACMFormat, why)) return refuse(why);
      if (f.ACMFormat.FormatTag == acm::WAVE_FORMAT_PCM) {
        // PCM through the manager is the plain integer conversion.
        TWaveFormat pcm;
        MakePCMFormat(f.ACMFormat.Channels, f.ACMFormat.SamplesPerSec, f.ACMFormat.BitsPerSample, pcm);
        return std::make_unique<TPCMWriter>(pcm, false);
      }
      return std::make_unique<TAcmWriter>(f.ACMFormat);
    }
    case ekBladeEnc:
      if (!BladeLoaded()) return refuse("BladeEnc");
      if (!ValidBladeEncConfig(f.BladeEnc, why)) return refuse(why);
      return std::make_unique<TMP3Writer>(f.BladeEnc);
    case ekLame:
      if (!LameLoaded()) return refuse("LAME");
      if (!ValidLameConfig(f.Lame, why)) return refuse(why);
      return std::make_unique<TMP3Writer>(f.Lame);
    case ekVorbis:
      if (!VorbisLoaded()) return refuse("Vorbis");
      if (!ValidVorbisSettings(f.Vorbis, why)) return refuse(why);
      return std::make_unique<TVorbisWriter>(f.Vorbis);
  }
  return refuse("Unknown");
}

std::unique_ptr<TExportWriter> CreateExportWriterFromImage(const std::vector<Byte>& image, std::string* error) {
  // FromBytes would fill a short image with default settings, so only the full 754 bytes are
  // accepted.
  if (image.size() != kExportFormatFileSize) {
    if (error) *error = "Bad export format";
    return nullptr;
  }
  TAudioFormat f;
  // A damaged record does not stop the export: FromBytes reports it and puts the defaults in its
  // place. Only a changed kind is refused below.
  f.FromBytes(image);
  // A kind the checks refused became PCM; that is not what was asked for.
  if (f.EncoderKind() != image[0]) {
    if (error) *error = "Bad export format";
    return nullptr;
  }
  return CreateExportWriter(f, error);
}

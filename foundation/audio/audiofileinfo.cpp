#include "foundation/audio/audiofileinfo.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/riff/riff.h"

namespace {

Cardinal GetU32(const Byte* p) {
  return Cardinal(p[0]) | (Cardinal(p[1]) << 8) | (Cardinal(p[2]) << 16) | (Cardinal(p[3]) << 24);
}
void PutU32(Byte* p, Cardinal v) {
  for (int i = 0; i < 4; ++i) p[i] = Byte(v >> (8 * i));
}
bool ReadAt(std::ifstream& in, Int64 pos, Byte* out, size_t n) {
  in.clear();
  in.seekg(pos);
  in.read(reinterpret_cast<char*>(out), std::streamsize(n));
  return in.gcount() == std::streamsize(n);
}

}  // namespace

void SamplerChunkToBytes(const TSamplerChunk& c, Byte* out) {
  const Cardinal v[9] = {c.Manufacturer, c.Product, c.SamplePeriod, c.MIDIUnityNote, c.MIDIPitchFraction,
                         c.SMPTEFormat, c.SMPTEOffset, c.NumSampleLoops, c.SamplerData};
  for (int i = 0; i < 9; ++i) PutU32(out + 4 * i, v[i]);
}

TSamplerChunk SamplerChunkFromBytes(const Byte* in) {
  TSamplerChunk c;
  c.Manufacturer = GetU32(in + 0);
  c.Product = GetU32(in + 4);
  c.SamplePeriod = GetU32(in + 8);
  c.MIDIUnityNote = GetU32(in + 12);
  c.MIDIPitchFraction = GetU32(in + 16);
  c.SMPTEFormat = GetU32(in + 20);
  c.SMPTEOffset = GetU32(in + 24);
  c.NumSampleLoops = GetU32(in + 28);
  c.SamplerData = GetU32(in + 32);
  return c;
}

void SampleLoopToBytes(const TSampleLoop& l, Byte* out) {
  const Cardinal v[6] = {l.CuePointId, l.Type, l.Start, l.End, l.Fraction, l.PlayCount};
  for (int i = 0; i < 6; ++i) PutU32(out + 4 * i, v[i]);
}

TSampleLoop SampleLoopFromBytes(const Byte* in) {
  TSampleLoop l;
  l.CuePointId = GetU32(in + 0);
  l.Type = GetU32(in + 4);
  l.Start = GetU32(in + 8);
  l.End = GetU32(in + 12);
  l.Fraction = GetU32(in + 16);
  l.PlayCount = GetU32(in + 20);
  return l;
}

void TAudioFileInfo::SetFilename(const std::string& name) {
  FileName = name.size() > kShortStringMax ? name.substr(0, kShortStringMax) : name;
  ReadHeader();
}

// Bytes one sample takes in the file. 24-bit data is packed in 3 bytes, so
// the frame count comes from the bits themselves for PCM and float data;
// other tags (compressed formats) keep the engine's sample width.
Cardinal TAudioFileInfo::StoredSampleBytes() const {
  Word bits = Format.wBitsPerSample;
  if ((Format.wFormatTag == kWaveFormatPCM || Format.wFormatTag == kWaveFormatIEEEFloat) && bits > 0 &&
      bits % 8 == 0)
    return bits / 8;
  return BytesPerSample(Byte(bits));
}

void TAudioFileInfo::SetDataSize(Cardinal bytes) {
  DataSize = bytes;
  Cardinal channels = Format.nChannels ? Format.nChannels : 1;
  Frames = bytes == 0 ? 0 : bytes / StoredSampleBytes() / channels;
}

Int64 TAudioFileInfo::SampleCount() const { return Int64(DataSize) / Int64(StoredSampleBytes()); }

void TAudioFileInfo::MakeHeader(TWaveHeader& header) const {
  MakeWaveHeader(Format, header);
  PutU32(header.data() + 40, DataSize);
}

void TAudioFileInfo::SetLoop(Cardinal start, Cardinal end) {
  if (!HasSampler) {
    HasSampler = true;
    Sampler = TSamplerChunk{};
    Sampler.MIDIUnityNote = 60;
    Sampler.NumSampleLoops = 1;
    Sampler.SamplerData = 36;
    Loops.assign(1, TSampleLoop{});
  } else {
    if (Sampler.NumSampleLoops == 0) Sampler.NumSampleLoops = 1;
    if (Loops.empty()) Loops.resize(1);
  }
  TSampleLoop& l = Loops[0];
  l = TSampleLoop{};
  l.Start = start;
  l.End = end;
}

void TAudioFileInfo::Refuse(const std::string& why) {
  Valid = false;
  ErrorText = why;
}

void TAudioFileInfo::ReadHeader() {
  Valid = false;
  ErrorText.clear();
  HasSampler = false;
  Loops.clear();
  Sampler = TSamplerChunk{};
  std::error_code ec;
  if (FileName.empty() || !std::filesystem::is_regular_file(FileName, ec)) {
    ErrorText = "The file \"" + FileName + "\" does not exist .";
    return;
  }
  const Int64 fileSize = Int64(std::filesystem::file_size(FileName, ec));
  std::ifstream in(FileName, std::ios::binary);
  if (ec || !in) {
    ErrorText = "The file \"" + FileName + "\" cannot be read .";
    return;
  }
  const riff::TWaveLayout w = riff::ReadWaveLayout(
      [&in](uint64_t offset, void* to, size_t count) { return ReadAt(in, Int64(offset), static_cast<Byte*>(to), count); },
      uint64_t(fileSize));
  if (!w.IsRiff || !w.IsWave || !w.HasFormat) {
    ErrorText = "The file \"" + FileName + "\" is not a WAV file (" + w.Problem() + ") .";
    return;
  }
  // The format of the samples: an extensible format becomes the plain PCM
  // or float one it carries, laid out as its container bits say.
  const riff::TWaveFormatInfo& wf = w.Format;
  Format = TWaveFormat{};
  Format.wFormatTag = wf.Tag;
  Format.nChannels = wf.Channels;
  Format.nSamplesPerSec = wf.SamplesPerSec;
  Format.nAvgBytesPerSec = wf.AvgBytesPerSec;
  Format.nBlockAlign = wf.BlockAlign;
  Format.wBitsPerSample = wf.BitsPerSample;
  const std::string problem = w.Problem();
  if (!problem.empty()) {
    SetDataSize(0);
    Refuse("The file \"" + FileName + "\" cannot be read : " + problem + " .");
    return;
  }
  DataOffset = Integer(w.DataChunk.Offset);
  const Cardinal size = w.DataChunk.Size;
  DataEnd = Integer(Int64(DataOffset) + size);
  SetDataSize(size);

  // Damaged or inconsistent headers are refused rather than handed on to
  // code that divides by these values or reads past the file's end.
  const TWaveFormat& f = Format;
  if (f.nChannels == 0 || f.nSamplesPerSec == 0) {
    Refuse("The WAV header of \"" + FileName + "\" is damaged (no channels or no sample rate) .");
    return;
  }
  if (f.wFormatTag == kWaveFormatPCM || f.wFormatTag == kWaveFormatIEEEFloat) {
    Word b = f.wBitsPerSample;
    if (b != 8 && b != 16 && b != 24 && b != 32) {
      Refuse("The WAV header of \"" + FileName + "\" is damaged (" + std::to_string(b) + " bits per sample) .");
      return;
    }
    // Some recorders store a block align (and a byte rate) that disagrees
    // with channels and bits; the data is laid out by channels and bits, as
    // the common readers take it, so those two fields are derived again.
    const Cardinal align = Cardinal(f.nChannels) * b / 8;
    if (f.nBlockAlign != align) {
      Format.nBlockAlign = Word(align);
      Format.nAvgBytesPerSec = align * f.nSamplesPerSec;
    }
  }
  if (Int64(DataOffset) + Int64(size) > fileSize) {
    Refuse("The sizes in the WAV header of \"" + FileName + "\" disagree with the file (" +
           std::to_string(size) + " data bytes, " + std::to_string(fileSize) + " bytes in the file) .");
    return;
  }
  Valid = true;

  // The sampler chunk, wherever it lies; a later one replaces an earlier
  // one whole, so the loops held are always the ones its count names.
  for (const riff::TChunk& c : w.Chunks) {
    if (!c.Is("smpl") && !c.Is("SMPL")) continue;
    const Int64 body = Int64(c.Offset);
    Byte sc[kSamplerChunkSize];
    if (body + Int64(kSamplerChunkSize) > fileSize || !ReadAt(in, body, sc, kSamplerChunkSize)) {
      Refuse("The sampler chunk of \"" + FileName + "\" is damaged .");
      return;
    }
    Sampler = SamplerChunkFromBytes(sc);
    // The loop count is checked against what the file still holds, so a
    // damaged count cannot make the reader allocate or read without end.
    const Int64 remaining = fileSize - body - Int64(kSamplerChunkSize);
    if (Int64(Sampler.NumSampleLoops) * Int64(kSampleLoopSize) > remaining) {
      Refuse("The sampler chunk of \"" + FileName + "\" is damaged (" + std::to_string(Sampler.NumSampleLoops) +
             " loops do not fit in the file) .");
      Sampler = TSamplerChunk{};
      HasSampler = false;
      Loops.clear();
      return;
    }
    HasSampler = true;
    Loops.clear();
    Int64 lp = body + Int64(kSamplerChunkSize);
    for (Cardinal i = 0; i < Sampler.NumSampleLoops; ++i, lp += Int64(kSampleLoopSize)) {
      Byte lb[kSampleLoopSize];
      if (!ReadAt(in, lp, lb, kSampleLoopSize)) break;
      Loops.push_back(SampleLoopFromBytes(lb));
    }
  }
}

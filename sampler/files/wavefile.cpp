/*
 * Turns wave files into 16-bit samples of a bank and samples back into wave files, with root key
 * and loop carried in a "smpl" chunk. An import runs from ImportWave through ImportWaveImage to
 * ReadWaveSample, and the finished sample is moved into the sampler; an export runs from
 * ExportWave through WriteWaveFile to WaveFileImage. EditSamples joins both paths: it writes
 * temporary files, calls the wave editor and reads the changed ones back. The two editor callbacks
 * are shared static state, and the edit commands return false until they are installed.
 */
#include "sampler/files/wavefile.h"
#include "foundation/base/hookregistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "foundation/audio/audiofileinfo.h"
#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmath.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnstreams.h"
#include "platform/riff/riff.h"
#include "sampler/files/samplerdialogs.h"

namespace {

// Bytes a value takes at least, by its bits.
Integer ValueBytes(Word Bits) { return Bits == 8 ? 1 : Bits == 16 ? 2 : Bits == 32 ? 4 : 3; }

// A chunk that is too short is ignored and the sample keeps its defaults. The sample must already
// have its length, because SetLoopFromFile fits the points to Frames().
void ApplySamplerChunk(const Byte* Body, size_t BodySize, TSamplerSample& S) {
  if (BodySize < kSamplerChunkSize) return;
  const TSamplerChunk C = SamplerChunkFromBytes(Body);
  S.RootKey = static_cast<Byte>(std::min<Cardinal>(C.MIDIUnityNote, 127));
  // The root key set above stays even when the chunk has no loop or its loop record is cut off.
  if (C.NumSampleLoops == 0 || BodySize < kSamplerChunkSize + kSampleLoopSize) return;
  // Only the first loop counts.
  const TSampleLoop L = SampleLoopFromBytes(Body + kSamplerChunkSize);
  SetLoopFromFile(S, L.Type, L.Start, L.End);
}

}  // namespace

// The points come in as Int64 so that large unsigned 32-bit values from a file stay positive when
// compared with the frame count.
void SetLoopFromFile(TSamplerSample& S, Cardinal Type, Int64 Start, Int64 End) {
  // Equal points mean no loop; the sample's loop points are then left as they were.
  if (Start == End) {
    S.LoopMode = kLoopNone;
    return;
  }
  // Type 1 is alternating and 2 is backward; every other value plays forward. WaveFileImage writes
  // the reverse mapping, so the two must change together.
  S.LoopMode = Type == 1 ? kLoopAlternating : Type == 2 ? kLoopBackward : kLoopForward;
  const Integer Frames = S.Frames();
  // Loop points beyond the sample are brought inside it.
  if (Start > Frames) Start = 0;
  // A reversed pair such as 500 and 300 becomes the one-frame loop 500 to 501.
  if (Start >= End) End = Start + 1;
  if (End > Frames) {
    End = Frames - 1;
    // With 1000 frames, 200 to 5000 becomes 200 to 999. For 999 to 5000 the start moves back to
    // 998, so the loop keeps a length.
    if (Start >= Frames - 1) Start -= 1;
  }
  // In an empty sample the steps above bring both points to -1; they are raised to 0 here.
  S.LoopStart = static_cast<Integer>(std::max<Int64>(0, Start));
  S.LoopEnd = static_cast<Integer>(std::max<Int64>(0, End));
  ClampLoopPoints(S.LoopStart, S.LoopEnd, Frames);
}

// Returns null after adding at least one text to Errors; it shows no message itself. Several
// reasons can be collected before it gives up.
std::unique_ptr<TSamplerSample> ReadWaveSample(const Byte* Data, size_t Size, const std::string& Name,
                                               std::vector<std::string>& Errors) {
  // Errors may already hold the caller's entries, so failure is judged by growth and not by
  // emptiness.
  const size_t Before = Errors.size();
  auto Refuse = [&](const std::string& Text) { Errors.push_back(Text); };
  // 36 bytes are the 12 of the RIFF and WAVE tags plus a format chunk of 8 and 16 bytes.
  if (Size < 36) {
    Refuse("File not valid ! (The file is too short to hold a wave header)");
    return nullptr;
  }
  // The chunks are walked as common readers walk them: "LIST", "fact" and
  // any other chunk before the data are passed over, and an extensible
  // format is read as the PCM or float it carries.
  const riff::TWaveLayout W = riff::ReadWaveLayout(Data, Size);
  if (!W.IsRiff) Refuse("File not valid ! (No \"RIFF\" chunk found)");
  if (!W.IsWave) Refuse("File not valid ! (No \"WAVE\" chunk found)");
  if (W.IsRiff && W.IsWave && !W.HasFormat) Refuse("File not valid ! (No \"fmt\" chunk found)");
  // The format checks below mean something only when all three parts were found.
  if (Errors.size() != Before) return nullptr;
  const riff::TWaveFormatInfo& F = W.Format;
  const bool Float = F.Tag == kWaveFormatIEEEFloat;
  if (F.Tag != kWaveFormatPCM && !Float) {
    Refuse("File must be a PCM RIFF wave file !!");
    if (F.Extensible) Refuse(W.Problem() + " .");
  }
  if (F.Channels > 2) Refuse("The application only supports stereo and mono PCM wave files !");
  if (F.Channels == 0) Refuse("The wave file has no channels !");
  const Word Bits = F.BitsPerSample;
  if (Bits != 8 && Bits != 16 && Bits != 20 && Bits != 24 && Bits != 32)
    Refuse("The Bit Size for this wave file is not supported by the application . Try using Microsoft PCM "
           "wave files with a Bit Size of 8,16,20,24 or 32 . ");
  if (Float && Bits != 32) Refuse("Float wave files must hold 32 bits per value !");
  // Bytes per value; too small a block align would read values apart.
  const Integer C = F.Channels ? F.BlockAlign / F.Channels : 0;
  // For 24-bit stereo, a block align of 6 gives 3 bytes per value and passes, while 4 gives 2 and
  // is refused. A 20-bit value needs 3 bytes as well.
  if (F.Channels != 0 && C < ValueBytes(Bits))
    Refuse("The block align of this wave file (" + std::to_string(F.BlockAlign) + ") is too small for its values !");
  if (F.SamplesPerSec == 0) Refuse("The wave file has no sample rate !");
  if (!W.HasData) {
    Refuse("The data chunk in this file is incorrect!");
    return nullptr;
  }
  const Cardinal DataSize = W.DataChunk.Size;
  const size_t Body = size_t(W.DataChunk.Offset);
  // The conversion loops below do no range checks of their own; they rely on this one for reading
  // Count values.
  if (W.DataAvailable < DataSize)
    Refuse("The data chunk of this file (" + std::to_string(DataSize) + " bytes) is longer than the file !");
  // Past this point there are one or two channels and C is at least 1, so the division by C is
  // defined.
  if (Errors.size() != Before) return nullptr;

  auto S = std::make_unique<TSamplerSample>();
  S->Name.Assign(Name);
  S->Scale = kSampleScale16;
  S->RootKey = 60;
  S->LoopMode = kLoopNone;
  // Count is in values, not frames: 4000 bytes of 16-bit stereo give 2000. The upper limit keeps
  // it well within Integer, and a longer file is cut there.
  S->Count = static_cast<Integer>(std::min<Int64>(DataSize / Cardinal(C), 0x3FFFFFFF));
  // The header keeps the file's own bit depth and data size although Data holds 16-bit values.
  // WaveFileImage uses that depth to write the sample back in its former width.
  TSamplerWaveHeader& H = S->WaveHeader;
  H.RiffSize = GetLE32(Data + 4);
  H.FormatSize = 16;
  H.FormatTag = F.Tag;
  H.Channels = F.Channels;
  H.SampleRate = F.SamplesPerSec;
  H.BytesPerSecond = F.AvgBytesPerSec;
  H.BlockAlign = F.BlockAlign;
  H.BitsPerSample = Bits;
  H.DataSize = DataSize;
  // Data is longer than Count by the padding zeros, so its size must not be taken for the number
  // of values.
  S->Data.assign(static_cast<size_t>(S->Count) + kSampleDataPadValues, 0);
  const Byte* P = Data + Body;
  if (Float) {
    // Full scale is 1.0; louder files are brought down to their peak
    // rather than clipped.
    Double Peak = 0;
    // Infinite and NaN values are left out of the peak; an infinite peak would bring the gain to
    // zero and silence the sample.
    for (Integer I = 0; I < S->Count; ++I) {
      Single V;
      const uint32_t B = GetLE32(P + size_t(I) * C);
      std::memcpy(&V, &B, 4);
      if (std::isfinite(V)) Peak = std::max(Peak, std::fabs(Double(V)));
    }
    // A peak of 2.0 gives a gain of 16384, so 1.0 is stored as 16384. At normal gain, 1.0 would
    // reach 32768 and is clamped to 32767.
    const Double Gain = Peak > 1.0 ? 32768.0 / Peak : 32768.0;
    for (Integer I = 0; I < S->Count; ++I) {
      Single V;
      const uint32_t B = GetLE32(P + size_t(I) * C);
      std::memcpy(&V, &B, 4);
      const Double X = std::isfinite(V) ? std::clamp(Double(V) * Gain, -32768.0, 32767.0) : 0.0;
      S->Data[I] = static_cast<SmallInt>(RoundDoubleToInt(X));
    }
  } else if (Bits == 8) {
    // 8-bit wave data are unsigned around 128: 0 becomes -16384 and 255 becomes 16256.
    // WaveFileImage divides by the same 128, which returns the original byte.
    for (Integer I = 0; I < S->Count; ++I) S->Data[I] = static_cast<SmallInt>((Integer(P[size_t(I) * C]) - 128) * 128);
  } else {
    // The two most significant bytes of each value (the top of a 20-, 24-
    // or 32-bit integer).
    for (Integer I = 0; I < S->Count; ++I) {
      // For 24 bits the offset is 1: the bytes 56 34 12 are read as 0x1234. For 16 bits it is 0.
      const Byte* V = P + size_t(I) * C + (ValueBytes(Bits) - 2);
      S->Data[I] = static_cast<SmallInt>(GetLE16(V));
    }
  }
  // The loop points cover the whole sample even while there is no loop. They are set before the
  // sampler chunk is applied, which may replace them.
  S->LoopStart = 0;
  S->LoopEnd = S->Frames();

  // The sampler chunk, wherever it lies among the chunks.
  for (const riff::TChunk& K : W.Chunks) {
    // Each matching chunk is applied in file order, so a later one overrides an earlier one.
    if (!K.Is("smpl") && !K.Is("SMPL")) continue;
    const size_t At = size_t(K.Offset);
    // A chunk may claim more bytes than the file holds; only those present are passed on.
    const size_t Avail = std::min<size_t>(K.Size, Size - At);
    ApplySamplerChunk(Data + At, Avail, *S);
  }
  ClampLoopPoints(S->LoopStart, S->LoopEnd, S->Frames());
  return S;
}

// Builds the whole file in memory: a 44-byte header, the values, then a sampler chunk with room
// for one loop. A bit depth other than 8, 20, 24 or 32 is written as 16.
std::vector<Byte> WaveFileImage(const TSamplerSample& S) {
  const TSamplerWaveHeader& H = S.WaveHeader;
  const Word Bits = (H.BitsPerSample == 8 || H.BitsPerSample == 20 || H.BitsPerSample == 24 || H.BitsPerSample == 32)
                        ? H.BitsPerSample
                        : 16;
  const bool Float = Bits == 32 && H.FormatTag == kWaveFormatIEEEFloat;
  const Integer C = ValueBytes(Bits);
  const Word Channels = static_cast<Word>(S.Channels());
  const Cardinal DataSize = static_cast<Cardinal>(S.Count) * Cardinal(C);
  TWaveFormat F;
  F.wFormatTag = Float ? kWaveFormatIEEEFloat : kWaveFormatPCM;
  F.nChannels = Channels;
  F.nSamplesPerSec = H.SampleRate ? H.SampleRate : 44100;
  F.nBlockAlign = static_cast<Word>(C * Channels);
  F.nAvgBytesPerSec = F.nSamplesPerSec * F.nBlockAlign;
  F.wBitsPerSample = Bits;
  TWaveHeader Head;
  MakeWaveHeader(F, Head);
  // MakeWaveHeader is given only the format, so the data length is filled in here and the RIFF
  // length at the end.
  PutLE32(Head.data() + 40, DataSize);
  std::vector<Byte> Out(Head.begin(), Head.end());
  // 1000 values of 16 bits make 44 + 2000 + 68 = 2112 bytes, and the RIFF length becomes 2104.
  Out.resize(44 + size_t(DataSize) + 8 + 60);
  Byte* P = Out.data() + 44;
  for (Integer I = 0; I < S.Count; ++I, P += C) {
    const SmallInt V = S.Data[I];
    switch (Bits) {
      case 8:
        // Clamped: the top of the 16-bit range would wrap to silence.
        P[0] = static_cast<Byte>(std::clamp(RoundToInt(V / 128.0f), -128, 127) + 128);
        break;
      case 16:
        PutLE16(P, static_cast<uint16_t>(V));
        break;
      case 32:
        if (Float) {
          const Single X = V / 32768.0f;
          uint32_t B;
          std::memcpy(&B, &X, 4);
          PutLE32(P, B);
        } else {
          // The value goes into the upper half, 0x1234 becoming 0x12340000. The cast to unsigned
          // comes first so that no negative number is shifted.
          PutLE32(P, static_cast<uint32_t>(Integer(V)) << 16);
        }
        break;
      default:  // 20 and 24 bits
        // Only 16 bits are kept in memory, so the lowest byte is zero. ReadWaveSample takes the
        // upper two bytes, and the value survives the round trip.
        P[0] = 0;
        PutLE16(P + 1, static_cast<uint16_t>(V));
    }
  }
  TSamplerChunk Chunk;
  Chunk.Manufacturer = 0x03000041;
  // The period is in nanoseconds: 44100 Hz gives 22676.
  Chunk.SamplePeriod = static_cast<Cardinal>(RoundDoubleToInt(1e9 / F.nSamplesPerSec));
  Chunk.MIDIUnityNote = S.RootKey;
  // The loop record is written in either case to keep the chunk at 60 bytes; with a count of 0,
  // ApplySamplerChunk does not read it.
  Chunk.NumSampleLoops = S.LoopMode != kLoopNone ? 1 : 0;
  TSampleLoop Loop;
  Loop.Type = S.LoopMode == kLoopBackward ? 2 : S.LoopMode == kLoopAlternating ? 1 : 0;
  Loop.Start = static_cast<Cardinal>(S.LoopStart);
  Loop.End = static_cast<Cardinal>(S.LoopEnd);
  // The loop above has moved P just past the last value, which is where the chunk begins.
  std::memcpy(P, "smpl", 4);
  PutLE32(P + 4, 60);
  SamplerChunkToBytes(Chunk, P + 8);
  SampleLoopToBytes(Loop, P + 8 + kSamplerChunkSize);
  PutLE32(Out.data() + 4, static_cast<uint32_t>(Out.size() - 8));
  return Out;
}

// Id is used only when NewId is false. Each failure shows its message here, so callers need only
// the result.
bool ImportWaveImage(TSampler& Sampler, Integer Bank, const std::vector<Byte>& Image, const std::string& Name,
                     Word Id, bool NewId) {
  if (Sampler.BankAt(Bank) == nullptr) {
    ShowErrorMessage("Create or load a bank to load the sample into !");
    return false;
  }
  std::vector<std::string> Errors;
  auto S = ReadWaveSample(Image.data(), Image.size(), Name, Errors);
  if (!S) {
    for (const std::string& E : Errors) ShowErrorMessage(E);
    return false;
  }
  S->Id = NewId ? Sampler.NewSampleId(Bank) : Id;
  // The sample is moved into the sampler; S must not be used after this call.
  if (Sampler.AddSample(Bank, std::move(S)) == nullptr) {
    ShowErrorMessage("The bank has no free sample id left .");
    return false;
  }
  Sampler.Changed();
  return true;
}

// The bank is checked before the file is read, and again in ImportWaveImage, which can be called
// on its own.
bool ImportWave(TSampler& Sampler, Integer Bank, const std::string& FileName, Word Id, bool NewId) {
  if (Sampler.BankAt(Bank) == nullptr) {
    ShowErrorMessage("Create or load a bank to load the sample into !");
    return false;
  }
  TMemoryStream File;
  if (!FileExists(FileName) || !File.LoadFromFile(FileName)) {
    ShowErrorMessage(FileName + " is not valid !");
    return false;
  }
  std::string Name;
  ExtractNameNoExt(FileName, Name);
  // The sample is named after the file without its extension, cut to 64 characters.
  return ImportWaveImage(Sampler, Bank, File.Data(), Name.substr(0, 64), Id, NewId);
}

// A missing sample or an empty file name returns false without a message; only a failed write
// shows one.
bool WriteWaveFile(TSampler& Sampler, Integer Bank, Word Id, const std::string& FileName) {
  const TSamplerSample* S = Sampler.FindSample(Bank, Id);
  if (S == nullptr || FileName.empty()) return false;
  TMemoryStream Out(WaveFileImage(*S));
  if (!Out.SaveToFile(FileName)) {
    ShowErrorMessage("The sample could not be written to \"" + FileName + "\" .");
    return false;
  }
  return true;
}

bool ImportWaveFiles(TSampler& Sampler, Integer Bank) {
  if (!Sampler.IsValidBank(Bank)) return false;
  const std::vector<std::string> Files =
      SamplerOpenFiles({"Select a wave file ...", "wav|*.wav", "wav", "", "WAVE", WaveFilesFolder()});
  bool Any = false;
  // ImportWave stands first in the expression so that it runs for every file. With Any first, the
  // files after the first success would be skipped.
  for (const std::string& F : Files) Any = ImportWave(Sampler, Bank, F, 0, true) || Any;
  if (Any) Sampler.Changed();
  return Any;
}

// FileName is used only without Ask; otherwise the dialog supplies the path, and cancelling it
// returns false.
bool ExportWave(TSampler& Sampler, Integer Bank, Word Id, const std::string& FileName, bool Ask) {
  const TSamplerSample* S = Sampler.FindSample(Bank, Id);
  if (S == nullptr) return false;
  std::string Path = FileName;
  if (Ask) {
    std::string Name = S->Name.Str();
    while (!Name.empty() && Name.back() == ' ') Name.pop_back();
    Path = SamplerSaveFile({"Export Sample As ...", "wav|*.wav", "wav", Name, "WAVE", WaveFilesFolder()});
  }
  return !Path.empty() && WriteWaveFile(Sampler, Bank, Id, Path);
}

// Returns sample ids rather than rows, so the result does not depend on positions in the list
// afterwards.
std::vector<Word> ChooseSamples(TSampler& Sampler, Integer Bank, const std::string& Caption, Integer Preselect) {
  const TSamplerBank* B = Sampler.BankAt(Bank);
  if (B == nullptr || B->Samples.empty() || !SamplerDialogs().ChooseSamples) return {};
  std::vector<std::string> Names;
  for (const auto& S : B->Samples) Names.push_back(S->Name.Str());
  std::vector<Word> Ids;
  // Rows outside the bank's sample list are dropped.
  for (Integer Row : SamplerDialogs().ChooseSamples(Caption, Names, Preselect))
    if (Row >= 0 && Row < static_cast<Integer>(B->Samples.size())) Ids.push_back(B->Samples[size_t(Row)]->Id);
  return Ids;
}

// Stops at the first export that fails or is cancelled; files written before it stay on disk.
bool ExportSamples(TSampler& Sampler, Integer Bank, Integer Preselect) {
  const std::vector<Word> Ids = ChooseSamples(Sampler, Bank, "", Preselect);
  for (Word Id : Ids)
    if (!ExportWave(Sampler, Bank, Id, "", true)) return false;
  return !Ids.empty();
}

namespace {

// The static is built on the first call, so code that runs during program start-up also finds it
// constructed.
TSamplerWaveEditor& WaveEditor() {
  static TSamplerWaveEditor E;
  return E;
}

TSamplerNewWaveEditor& NewWaveEditor() {
  static TSamplerNewWaveEditor E;
  return E;
}

// A file name made of a sample name: no folder parts, nothing hidden.
std::string SafeFileName(std::string Name) {
  // "../a:b" becomes ".._a_b" and then "_a_b" once the leading dots are gone. A name of nothing
  // but dots ends as "sample".
  for (char& C : Name)
    if (C == '/' || C == '\\' || C == ':' || C == '"' || C == '*' || C == '?' || C == '<' || C == '>' || C == '|')
      C = '_';
  while (!Name.empty() && (Name.front() == '.' || Name.front() == ' ')) Name.erase(0, 1);
  return Name.empty() ? "sample" : Name;
}

}  // namespace

// Passing an empty function removes the editor again.
void SetSamplerWaveEditor(TSamplerWaveEditor Editor) { WaveEditor() = std::move(Editor); }
VORNA_REGISTER_HOOK("SetSamplerWaveEditor", Program, WaveEditor());
void SetSamplerNewWaveEditor(TSamplerNewWaveEditor Editor) { NewWaveEditor() = std::move(Editor); }
VORNA_REGISTER_HOOK("SetSamplerNewWaveEditor", Program, NewWaveEditor());

bool SamplerWaveEditorInstalled() { return static_cast<bool>(WaveEditor()); }
bool SamplerNewWaveEditorInstalled() { return static_cast<bool>(NewWaveEditor()); }

namespace {

// A folder of this run's own below the user's temporary folder: no other
// user or run can have placed or can see files there. Empty (the message
// shown) when none can be made.
std::string MakeEditFolder() {
  // The folder name is appended directly, so WaveTempFolder has to end with a separator.
  const std::string Base = WaveTempFolder.empty() ? std::filesystem::temp_directory_path().string() + "/" : WaveTempFolder;
  std::string Template = Base + "vorna-edit-XXXXXX";
  // mkdtemp replaces the X characters in place, which is why Template is a writable string and
  // holds the real path afterwards.
  if (::mkdtemp(Template.data()) == nullptr) {
    ShowErrorMessage("No temporary folder could be made for the wave editor .");
    return {};
  }
  return Template;
}

}  // namespace

// The editor puts the path of its new file into Path. The file is imported under a new id and is
// not removed here.
bool NewSampleFromWaveEditor(TSampler& Sampler, Integer Bank) {
  if (!NewWaveEditor() || Sampler.BankAt(Bank) == nullptr) return false;
  std::string Path;
  if (!NewWaveEditor()(Path) || Path.empty()) return false;
  return ImportWave(Sampler, Bank, Path, 0, true);
}

// Returns true once at least one sample was written out for the editor, whether or not anything
// was changed in it.
bool EditSamples(TSampler& Sampler, Integer Bank, Integer Preselect) {
  if (!WaveEditor()) return false;
  const std::vector<Word> Ids = ChooseSamples(Sampler, Bank, "Edit Sample/s", Preselect);
  if (Ids.empty()) return false;
  const std::string Template = MakeEditFolder();
  if (Template.empty()) return false;
  const std::string Dir = Template + "/";
  TQNAudioFileItems Items;
  for (Word Id : Ids) {
    const TSamplerSample* S = Sampler.FindSample(Bank, Id);
    if (S == nullptr) continue;
    const std::string Stem = SafeFileName(S->Name.Str());
    std::string Path = Dir + Stem + ".wav";
    // Two samples named "Kick" become Kick.wav and Kick1.wav.
    for (int N = 1; FileExists(Path); ++N) Path = Dir + Stem + std::to_string(N) + ".wav";
    if (!WriteWaveFile(Sampler, Bank, Id, Path)) continue;
    TQNAudioFileItem Item;
    Item.Path = Path;
    // The id ties the file to its sample on the way back, since the file name may have been
    // altered or numbered.
    Item.Key = Id;
    Items.push_back(Item);
  }
  if (!Items.empty() && WaveEditor()(Items)) {
    bool Any = false;
    for (const TQNAudioFileItem& Item : Items) {
      if (!Item.Changed) continue;
      // Looked up again because the editor has run since the samples were written. The old name is
      // reused, not the file's.
      const TSamplerSample* Old = Sampler.FindSample(Bank, Item.Key);
      TMemoryStream File;
      std::vector<std::string> Errors;
      std::unique_ptr<TSamplerSample> Fresh;
      if (Old && File.LoadFromFile(Item.Path))
        Fresh = ReadWaveSample(File.Memory(), File.Data().size(), Old->Name.Str(), Errors);
      else
        Errors.push_back(Item.Path + " is not valid !");
      if (!Fresh) {
        for (const std::string& E : Errors) ShowErrorMessage(E);
        continue;
      }
      // Zones refer to samples by id, so the replacement has to carry the old one.
      Fresh->Id = static_cast<Word>(Item.Key);
      Any = Sampler.ReplaceSample(Bank, std::move(Fresh)) || Any;
    }
    if (Any) {
      if (TSamplerBank* B = Sampler.BankAt(Bank)) {
        // The guard covers only the flag; its scope ends before Changed() is called.
        TAppLockGuard Guard;
        B->Modified = 1;
      }
      Sampler.Changed();
    }
  }
  std::error_code Ec;
  // No return lies between making the folder and this point, so it is also removed when the editor
  // declined. The error code form keeps a failed removal from throwing.
  std::filesystem::remove_all(Template, Ec);
  return !Items.empty();
}

#include "sampler/soundfont/soundfontfile.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/base/qnstreams.h"
#include "sampler/files/wavefile.h"

namespace {

// The sample-type bit of a compressed sample.
constexpr Word kSampleCompressed = 0x10;

bool Is(const Byte* P, const char* Id) { return std::memcmp(P, Id, 4) == 0; }

// A chunk head as a writer leaves one: four printable characters and a
// body that ends by Limit.
bool FitsAsChunk(const Byte* H, size_t At, size_t Limit) {
  for (int I = 0; I < 4; ++I)
    if (H[I] < 0x20 || H[I] > 0x7E) return false;
  return At + 8 <= Limit && GetLE32(H + 4) <= Limit - (At + 8);
}

// Where the chunk after one of Size bytes ending at BodyEnd starts. RIFF
// pads an odd chunk to an even size, but not every writer does (compressed
// fonts often leave the sample chunk odd): without the pad byte the next
// head lies one byte earlier, and is taken there when only there it reads
// as one. Head reads the 8 bytes at an offset (false when they are not
// there).
template <class THead>
size_t NextChunk(size_t BodyEnd, size_t Size, size_t Limit, THead&& Head) {
  if ((Size & 1) == 0) return BodyEnd;
  Byte H[8];
  if (BodyEnd + 9 <= Limit && Head(BodyEnd + 1, H) && FitsAsChunk(H, BodyEnd + 1, Limit)) return BodyEnd + 1;
  if (BodyEnd + 8 <= Limit && Head(BodyEnd, H) && FitsAsChunk(H, BodyEnd, Limit)) return BodyEnd;
  return BodyEnd + 1;
}

void Copy20(char (&Out)[20], const Byte* In) { std::memcpy(Out, In, 20); }

// 16-bit values read as bytes into place.
void FromLittleEndian(SmallInt* V, size_t N) {
  if constexpr (std::endian::native == std::endian::big)
    for (size_t I = 0; I < N; ++I) V[I] = static_cast<SmallInt>(GetLE16(reinterpret_cast<const Byte*>(V + I)));
}

template <class T, class F>
void ReadRecords(std::vector<T>& Out, const Byte* P, size_t Size, size_t RecordSize, F&& Decode) {
  // The count comes from the chunk's size, which was checked against the
  // file before this runs.
  const size_t N = Size / RecordSize;
  Out.resize(N);
  for (size_t I = 0; I < N; ++I) Decode(Out[I], P + I * RecordSize);
}

}  // namespace

std::string TSoundFontFile::NameOf(const char (&Name)[20]) {
  return std::string(Name, strnlen(Name, 20));
}

void TSoundFontFile::Clear() {
  SampleData.clear();
  Presets.clear();
  PresetBags.clear();
  PresetModulators.clear();
  PresetGenerators.clear();
  Instruments.clear();
  InstrumentBags.clear();
  InstrumentModulators.clear();
  InstrumentGenerators.clear();
  Samples.clear();
  FSource.reset();
  FSampleDataOffset = 0;
  FSampleValueCount = 0;
  RiffSize = 0;
  isng = INAM = irom = ICRD = IENG = IPRD = ICOP = ICMT = ISFT = "";
  ifil = {};
}

bool TSoundFontFile::Fail(const std::string& Why) {
  Clear();
  FError = Why;
  return false;
}

bool TSoundFontFile::LoadFromFile(const std::string& FileName, bool KeepSampleData) {
  auto File = std::make_shared<TFileStream>(FileName, fmOpenRead);
  if (!File->IsOpen()) return Fail("The file \"" + FileName + "\" cannot be read .");
  FFileName = FileName;
  const bool Read = LoadFromStream(*File, KeepSampleData);
  FFileName.clear();
  if (!Read) return false;
  // Without the values in memory, the samples are read from the file when
  // they are asked for.
  if (!KeepSampleData) FSource = std::move(File);
  return true;
}

bool TSoundFontFile::LoadFromBytes(const std::vector<Byte>& Data) {
  TMemoryStream Bytes{std::vector<Byte>(Data)};
  return LoadFromStream(Bytes, true);
}

bool TSoundFontFile::LoadFromStream(TStream& In, bool KeepSampleData) {
  Clear();
  FError.clear();
  const Int64 Size = In.Size();
  Byte Head[12];
  if (Size < 12 || !In.SetPosition(0) || !In.ReadBuffer(Head, 12) || !Is(Head, "RIFF"))
    return Fail("Invalid file . No RIFF chunk");
  RiffSize = GetLE32(Head + 4);
  if (!Is(Head + 8, "sfbk")) return Fail("Invalid file . This is not a SoundFont 2 file (no \"sfbk\" form)");
  // A RIFF size beyond the file is a file cut short; chunks are read within
  // the smaller of the two.
  const size_t End = std::min<size_t>(size_t(Size), size_t(RiffSize) + 8);
  bool HaveSamples = false, HaveData = false;
  size_t At = 12;
  std::vector<Byte> List;
  auto CutShort = [&](const Byte* Id) {
    return Fail("The SoundFont file is damaged : the \"" + std::string(reinterpret_cast<const char*>(Id), 4) +
                "\" chunk is cut short .");
  };
  while (At + 8 <= End) {
    Byte H[12];
    if (!In.SetPosition(Int64(At)) || !In.ReadBuffer(H, 8)) return Fail("The SoundFont file cannot be read .");
    const size_t ChunkSize = GetLE32(H + 4);
    const size_t Body = At + 8;
    if (ChunkSize > End - Body) return Fail("The SoundFont file is damaged : a chunk is cut short .");
    auto HeadAt = [&In](size_t Where, Byte* To) { return In.SetPosition(Int64(Where)) && In.ReadBuffer(To, 8); };
    const size_t Next = NextChunk(Body + ChunkSize, ChunkSize, End, HeadAt);
    if (!In.SetPosition(Int64(Body))) return Fail("The SoundFont file cannot be read .");
    if (!Is(H, "LIST") || ChunkSize < 4 || !In.ReadBuffer(H + 8, 4)) {  // anything else is passed over
      At = Next;
      continue;
    }
    const size_t ListEnd = Body + ChunkSize;
    if (Is(H + 8, "sdta")) {
      // The sample data is most of the file: it goes straight into its
      // array (or stays in the file), never through a copy of the list.
      for (size_t Sub = Body + 4; Sub + 8 <= ListEnd;) {
        Byte S[8];
        if (!In.SetPosition(Int64(Sub)) || !In.ReadBuffer(S, 8)) return Fail("The SoundFont file cannot be read .");
        const size_t SubSize = GetLE32(S + 4);
        if (SubSize > ListEnd - (Sub + 8)) return CutShort(S);
        if (Is(S, "smpl")) {
          FSampleDataOffset = Int64(Sub + 8);
          FSampleValueCount = SubSize / 2;
          if (KeepSampleData) {
            SampleData.resize(FSampleValueCount);
            if (!In.ReadBuffer(SampleData.data(), Int64(FSampleValueCount) * 2))
              return Fail("The SoundFont file cannot be read .");
            FromLittleEndian(SampleData.data(), SampleData.size());
          }
          HaveSamples = true;
        }
        Sub = NextChunk(Sub + 8 + SubSize, SubSize, ListEnd, HeadAt);
      }
      At = Next;
      continue;
    }
    List.resize(ChunkSize - 4);
    if (!In.ReadBuffer(List.data(), Int64(List.size()))) return Fail("The SoundFont file cannot be read .");
    const bool Info = Is(H + 8, "INFO"), Presets = Is(H + 8, "pdta");
    HaveData = HaveData || Presets;
    for (size_t Sub = 0; Sub + 8 <= List.size();) {
      const Byte* SubId = List.data() + Sub;
      const size_t SubSize = GetLE32(SubId + 4);
      const Byte* S = SubId + 8;
      if (SubSize > List.size() - (Sub + 8)) return CutShort(SubId);
      if (Info) ReadInfo(SubId, S, SubSize);
      else if (Presets) ReadPresetData(SubId, S, SubSize);
      Sub = NextChunk(Sub + 8 + SubSize, SubSize, List.size(), [&List](size_t Where, Byte* To) {
        std::memcpy(To, List.data() + Where, 8);
        return true;
      });
    }
    At = Next;
  }
  if (!HaveSamples) return Fail("Invalid sample data !");
  if (!HaveData) return Fail("The SoundFont file is damaged : it has no preset data (\"pdta\") .");
  // Compressed samples (SoundFont 3) hold Ogg Vorbis streams where the
  // format has 16-bit values: played as values they would be noise.
  const auto Compressed = std::count_if(Samples.begin(), Samples.end(),
                                        [](const TsfSampleHeader& S) { return (S.SampleType & kSampleCompressed) != 0; });
  if (Compressed > 0)
    return Fail("The SoundFont " + (FFileName.empty() ? std::string("file") : "\"" + FFileName + "\"") +
                " cannot be used : " + std::to_string(Compressed) + " of its " + std::to_string(Samples.size() - 1) +
                " samples are Vorbis-compressed (a SoundFont 3 file) , and this program plays only uncompressed "
                "SoundFont 2 samples .");
  return Validate();
}

void TSoundFontFile::ReadInfo(const Byte* SubId, const Byte* S, size_t SubSize) {
  auto Text = [&] { return std::string(reinterpret_cast<const char*>(S), strnlen(reinterpret_cast<const char*>(S), SubSize)); };
  if (Is(SubId, "ifil") || Is(SubId, "iver")) {
    if (SubSize >= 4) std::memcpy(ifil.data(), S, 4);
  } else if (Is(SubId, "isng")) isng = Text();
  else if (Is(SubId, "INAM")) INAM = Text();
  else if (Is(SubId, "irom")) irom = Text();
  else if (Is(SubId, "ICRD")) ICRD = Text();
  else if (Is(SubId, "IENG")) IENG = Text();
  else if (Is(SubId, "IPRD")) IPRD = Text();
  else if (Is(SubId, "ICOP")) ICOP = Text();
  else if (Is(SubId, "ICMT")) ICMT = Text();
  else if (Is(SubId, "ISFT")) ISFT = Text();
}

void TSoundFontFile::ReadPresetData(const Byte* SubId, const Byte* S, size_t SubSize) {
  if (Is(SubId, "phdr"))
    ReadRecords(Presets, S, SubSize, 38, [](TsfPresetHeader& R, const Byte* B) {
      Copy20(R.Name, B);
      R.Preset = GetLE16(B + 20);
      R.Bank = GetLE16(B + 22);
      R.BagIndex = GetLE16(B + 24);
      R.Library = GetLE32(B + 26);
      R.Genre = GetLE32(B + 30);
      R.Morphology = GetLE32(B + 34);
    });
  else if (Is(SubId, "pbag") || Is(SubId, "ibag"))
    ReadRecords(Is(SubId, "pbag") ? PresetBags : InstrumentBags, S, SubSize, 4, [](TsfBag& R, const Byte* B) {
      R.GenIndex = GetLE16(B);
      R.ModIndex = GetLE16(B + 2);
    });
  else if (Is(SubId, "pmod") || Is(SubId, "imod"))
    ReadRecords(Is(SubId, "pmod") ? PresetModulators : InstrumentModulators, S, SubSize, 10,
                [](TsfModulator& R, const Byte* B) {
                  R.SrcOper = GetLE16(B);
                  R.DestOper = GetLE16(B + 2);
                  R.Amount = static_cast<SmallInt>(GetLE16(B + 4));
                  R.AmtSrcOper = GetLE16(B + 6);
                  R.TransOper = GetLE16(B + 8);
                });
  else if (Is(SubId, "pgen") || Is(SubId, "igen"))
    ReadRecords(Is(SubId, "pgen") ? PresetGenerators : InstrumentGenerators, S, SubSize, 4,
                [](TsfGenerator& R, const Byte* B) {
                  R.Oper = GetLE16(B);
                  R.Amount = static_cast<SmallInt>(GetLE16(B + 2));
                });
  else if (Is(SubId, "inst"))
    ReadRecords(Instruments, S, SubSize, 22, [](TsfInstrument& R, const Byte* B) {
      Copy20(R.Name, B);
      R.BagIndex = GetLE16(B + 20);
    });
  else if (Is(SubId, "shdr"))
    ReadRecords(Samples, S, SubSize, 46, [](TsfSampleHeader& R, const Byte* B) {
      Copy20(R.Name, B);
      R.Start = GetLE32(B + 20);
      R.End = GetLE32(B + 24);
      R.LoopStart = GetLE32(B + 28);
      R.LoopEnd = GetLE32(B + 32);
      R.SampleRate = GetLE32(B + 36);
      R.OriginalPitch = B[40];
      R.PitchCorrection = static_cast<ShortInt>(B[41]);
      R.SampleLink = GetLE16(B + 42);
      R.SampleType = GetLE16(B + 44);
    });
  // Other sub-chunks are skipped by their size.
}

bool TSoundFontFile::ReadSampleValues(Integer Index, SmallInt* Out) const {
  if (Index < 0 || Index + 1 >= SampleCount()) return false;
  const TsfSampleHeader& H = Samples[size_t(Index)];
  const size_t N = H.End - H.Start;
  if (!SampleData.empty()) {
    std::copy_n(SampleData.begin() + H.Start, N, Out);
    return true;
  }
  if (!FSource || !FSource->SetPosition(FSampleDataOffset + Int64(H.Start) * 2) ||
      !FSource->ReadBuffer(Out, Int64(N) * 2))
    return false;
  FromLittleEndian(Out, N);
  return true;
}

// A loop that lies partly outside its sample (fonts in the wild have loops
// a frame past the end) is cut to the sample, as players do; one that
// keeps nothing inside becomes the whole sample's end, an empty loop.
void TSoundFontFile::ClampLoop(TsfSampleHeader& S) {
  S.LoopEnd = std::clamp(S.LoopEnd, S.Start, S.End);
  S.LoopStart = std::clamp(S.LoopStart, S.Start, S.LoopEnd);
}

bool TSoundFontFile::Validate() {
  auto Damaged = [&](const std::string& What) { return Fail("The SoundFont file is damaged : " + What + " ."); };
  // Bag ranges of headers, and generator and modulator ranges of bags: each
  // index at most the next one and the last inside its array (the terminal
  // record points one past the end).
  auto CheckBags = [&](const auto& Headers, const std::vector<TsfBag>& Bags, const char* What) {
    // A header's bags run to the next header's first bag, and each bag's
    // generators to the next bag's first: so the last bag is only an end.
    // Headers without even the closing bag would index an empty list.
    if (!Headers.empty() && Bags.empty()) return std::string(What) + " headers come without a bag list";
    const size_t Last = Bags.empty() ? 0 : Bags.size() - 1;
    for (size_t I = 0; I < Headers.size(); ++I) {
      if (Headers[I].BagIndex > Last) return std::string(What) + " " + std::to_string(I) + " names a bag beyond the data";
      if (I + 1 < Headers.size() && Headers[I].BagIndex > Headers[I + 1].BagIndex)
        return std::string(What) + " " + std::to_string(I) + " has its bags out of order";
    }
    return std::string();
  };
  auto CheckGens = [&](const std::vector<TsfBag>& Bags, size_t Gens, size_t Mods, const char* What) {
    for (size_t I = 0; I < Bags.size(); ++I) {
      if (Bags[I].GenIndex > Gens || Bags[I].ModIndex > Mods)
        return std::string(What) + " bag " + std::to_string(I) + " names generators or modulators beyond the data";
      if (I + 1 < Bags.size() && (Bags[I].GenIndex > Bags[I + 1].GenIndex || Bags[I].ModIndex > Bags[I + 1].ModIndex))
        return std::string(What) + " bag " + std::to_string(I) + " has its generators out of order";
    }
    return std::string();
  };
  for (const std::string& E : {CheckBags(Presets, PresetBags, "preset"), CheckBags(Instruments, InstrumentBags, "instrument"),
                               CheckGens(PresetBags, PresetGenerators.size(), PresetModulators.size(), "a preset"),
                               CheckGens(InstrumentBags, InstrumentGenerators.size(), InstrumentModulators.size(),
                                         "an instrument")})
    if (!E.empty()) return Damaged(E);
  const size_t Values = FSampleValueCount;
  for (Integer I = 0; I + 1 < SampleCount(); ++I) {
    const TsfSampleHeader& S = Samples[size_t(I)];
    if (S.SampleType & 0x8000) continue;  // ROM samples hold no data here
    const std::string Name = "sample " + std::to_string(I) + " (\"" + NameOf(S.Name) + "\")";
    if (S.Start > S.End || S.End > Values) return Damaged(Name + " lies outside the sample data");
    if (!IsSampleUsable(I)) continue;
    if (S.SampleRate == 0) return Damaged(Name + " has no sample rate");
    ClampLoop(Samples[size_t(I)]);
  }
  // Generators that name instruments or samples must name ones that exist.
  for (const TsfGenerator& G : InstrumentGenerators)
    if (G.Oper == 53 && size_t(Word(G.Amount)) + 1 >= Samples.size())
      return Damaged("a zone names sample " + std::to_string(Word(G.Amount)) + " beyond the sample headers");
  for (const TsfGenerator& G : PresetGenerators)
    if (G.Oper == 41 && size_t(Word(G.Amount)) + 1 >= Instruments.size())
      return Damaged("a preset zone names instrument " + std::to_string(Word(G.Amount)) + " beyond the instruments");
  return true;
}

std::string TSoundFontFile::SampleFileName(Integer Index) const {
  if (Index < 0 || Index >= SampleCount() - 1) return std::string();
  std::string Name = NameOf(Samples[size_t(Index)].Name);
  const auto First = Name.find_first_not_of(" \t");
  const auto Last = Name.find_last_not_of(" \t");
  Name = First == std::string::npos ? std::string() : Name.substr(First, Last - First + 1);
  for (char& C : Name)
    if (C == '#' || C == '/' || C == '\\' || C == '"') C = '_';
  return Name + ".wav";
}

bool TSoundFontFile::IsSampleUsable(Integer Index) const {
  if (Index < 0 || Index >= SampleCount() - 1) return false;
  const Word T = Samples[size_t(Index)].SampleType;
  return T == 1 || T == 2 || T == 4;
}

std::vector<Byte> TSoundFontFile::SampleWaveImage(Integer Index) const {
  if (!IsSampleUsable(Index)) return {};
  const TsfSampleHeader& H = Samples[size_t(Index)];
  TSamplerSample S;
  S.Count = static_cast<Integer>(H.End - H.Start);
  S.WaveHeader.Channels = 1;
  S.WaveHeader.SampleRate = H.SampleRate;
  S.WaveHeader.BitsPerSample = 16;
  S.WaveHeader.BlockAlign = 2;
  S.RootKey = H.OriginalPitch;
  S.Data.resize(H.End - H.Start);
  if (!ReadSampleValues(Index, S.Data.data())) return {};
  S.LoopMode = kLoopForward;
  S.LoopStart = static_cast<Integer>(H.LoopStart - H.Start);
  S.LoopEnd = static_cast<Integer>(H.LoopEnd - H.Start);
  return WaveFileImage(S);
}

bool TSoundFontFile::SaveSampleAsWav(Integer Index, const std::string& Path) const {
  if (Path.empty()) return false;
  std::vector<Byte> Image = SampleWaveImage(Index);
  if (Image.empty()) return false;
  TMemoryStream Out(std::move(Image));
  return Out.SaveToFile(Path);
}

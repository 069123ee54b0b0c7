#include "sampler/soundfont/soundfontfile.h"

#include <algorithm>
#include <cstring>

#include "foundation/base/qnstreams.h"
#include "sampler/files/wavefile.h"

namespace {

// Bytes of a SoundFont file in memory, read with bounds.
struct TCursor {
  const Byte* P;
  size_t Size;
};

bool Is(const Byte* P, const char* Id) { return std::memcmp(P, Id, 4) == 0; }

void Copy20(char (&Out)[20], const Byte* In) { std::memcpy(Out, In, 20); }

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
  RiffSize = 0;
  isng = INAM = irom = ICRD = IENG = IPRD = ICOP = ICMT = ISFT = "";
  ifil = {};
}

bool TSoundFontFile::Fail(const std::string& Why) {
  Clear();
  FError = Why;
  return false;
}

bool TSoundFontFile::LoadFromFile(const std::string& FileName) {
  TMemoryStream File;
  if (!File.LoadFromFile(FileName)) return Fail("The file \"" + FileName + "\" cannot be read .");
  return LoadFromBytes(File.Data());
}

bool TSoundFontFile::LoadFromBytes(const std::vector<Byte>& Data) {
  Clear();
  FError.clear();
  const Byte* P = Data.data();
  const size_t Size = Data.size();
  if (Size < 12 || !Is(P, "RIFF")) return Fail("Invalid file . No RIFF chunk");
  RiffSize = GetLE32(P + 4);
  if (!Is(P + 8, "sfbk")) return Fail("Invalid file . This is not a SoundFont 2 file (no \"sfbk\" form)");
  // A RIFF size beyond the file is a file cut short; chunks are read within
  // the smaller of the two.
  const size_t End = std::min<size_t>(Size, size_t(RiffSize) + 8);
  bool HaveSamples = false, HaveData = false;
  size_t At = 12;
  while (At + 8 <= End) {
    const Byte* Id = P + At;
    const size_t ChunkSize = GetLE32(P + At + 4);
    const size_t Body = At + 8;
    if (ChunkSize > End - Body) return Fail("The SoundFont file is damaged : a chunk is cut short .");
    const size_t Next = Body + ChunkSize + (ChunkSize & 1);
    if (!Is(Id, "LIST") || ChunkSize < 4) {  // anything else is passed over
      At = Next;
      continue;
    }
    const Byte* Type = P + Body;
    size_t Sub = Body + 4;
    const size_t ListEnd = Body + ChunkSize;
    while (Sub + 8 <= ListEnd) {
      const Byte* SubId = P + Sub;
      const size_t SubSize = GetLE32(P + Sub + 4);
      const Byte* S = P + Sub + 8;
      if (SubSize > ListEnd - (Sub + 8))
        return Fail("The SoundFont file is damaged : the \"" + std::string(reinterpret_cast<const char*>(SubId), 4) +
                    "\" chunk is cut short .");
      auto Text = [&] { return std::string(reinterpret_cast<const char*>(S), strnlen(reinterpret_cast<const char*>(S), SubSize)); };
      if (Is(Type, "INFO")) {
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
      } else if (Is(Type, "sdta")) {
        if (Is(SubId, "smpl")) {
          SampleData.resize(SubSize / 2);
          for (size_t I = 0; I < SampleData.size(); ++I) SampleData[I] = static_cast<SmallInt>(GetLE16(S + 2 * I));
          HaveSamples = true;
        }
      } else if (Is(Type, "pdta")) {
        HaveData = true;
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
      Sub += 8 + SubSize + (SubSize & 1);
    }
    At = Next;
  }
  if (!HaveSamples) return Fail("Invalid sample data !");
  if (!HaveData) return Fail("The SoundFont file is damaged : it has no preset data (\"pdta\") .");
  return Validate();
}

bool TSoundFontFile::Validate() {
  auto Damaged = [&](const std::string& What) { return Fail("The SoundFont file is damaged : " + What + " ."); };
  // Bag ranges of headers, and generator and modulator ranges of bags: each
  // index at most the next one and the last inside its array (the terminal
  // record points one past the end).
  auto CheckBags = [&](const auto& Headers, const std::vector<TsfBag>& Bags, const char* What) {
    // A header's bags run to the next header's first bag, and each bag's
    // generators to the next bag's first: so the last bag is only an end.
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
  const size_t Values = SampleData.size();
  for (Integer I = 0; I + 1 < SampleCount(); ++I) {
    const TsfSampleHeader& S = Samples[size_t(I)];
    if (S.SampleType & 0x8000) continue;  // ROM samples hold no data here
    const std::string Name = "sample " + std::to_string(I) + " (\"" + NameOf(S.Name) + "\")";
    if (S.Start > S.End || S.End > Values) return Damaged(Name + " lies outside the sample data");
    if (!IsSampleUsable(I)) continue;
    if (S.SampleRate == 0) return Damaged(Name + " has no sample rate");
    if (S.LoopStart > S.LoopEnd || S.LoopStart < S.Start || S.LoopEnd > S.End)
      return Damaged("the loop of " + Name + " lies outside the sample");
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
  S.Data.assign(SampleData.begin() + H.Start, SampleData.begin() + H.End);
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

#include "rack/vst/vstprogramsfile.h"

#include <cstring>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnstreams.h"
#include "foundation/base/qnsysutils.h"
#include "platform/vst2/vst2abi.h"
#include "rack/vst/vstplugin.h"

const char* const kBadFxbChunkText = "Bad chunk found in fxb file";

namespace {

const int32_t kChunk = vst2::FourCC('C', 'c', 'n', 'k');
const int32_t kBank = vst2::FourCC('F', 'x', 'B', 'k');
const int32_t kProgram = vst2::FourCC('F', 'x', 'C', 'k');
const int32_t kIdentifier = vst2::FourCC('F', 'x', 'I', 'd');

int32_t GetLE(const Byte* P) {
  return static_cast<int32_t>(static_cast<uint32_t>(P[0]) | (static_cast<uint32_t>(P[1]) << 8) |
                              (static_cast<uint32_t>(P[2]) << 16) | (static_cast<uint32_t>(P[3]) << 24));
}

void PutLE(std::vector<Byte>& Out, int32_t V) {
  const uint32_t U = static_cast<uint32_t>(V);
  for (int s = 0; s < 32; s += 8) Out.push_back(static_cast<Byte>(U >> s));
}

Single GetBEFloat(const Byte* P) {
  const uint32_t U = (static_cast<uint32_t>(P[0]) << 24) | (static_cast<uint32_t>(P[1]) << 16) |
                     (static_cast<uint32_t>(P[2]) << 8) | static_cast<uint32_t>(P[3]);
  Single V;
  std::memcpy(&V, &U, 4);
  return V;
}

void PutBEFloat(std::vector<Byte>& Out, Single V) {
  uint32_t U;
  std::memcpy(&U, &V, 4);
  for (int s = 24; s >= 0; s -= 8) Out.push_back(static_cast<Byte>(U >> s));
}

}  // namespace

bool TVSTProgramsFile::LoadFromFile(const std::string& Path) {
  TMemoryStream M;
  if (!M.LoadFromFile(Path)) {
    ShowErrorMessage(kBadFxbChunkText);
    return false;
  }
  return LoadFromBytes(M.Data());
}

bool TVSTProgramsFile::LoadFromBytes(const std::vector<Byte>& Data) {
  ClearPrograms();
  const Byte* D = Data.data();
  const size_t Size = Data.size();
  if (Size < kBankHeaderSize || GetLE(D) != kChunk || GetLE(D + 8) != kBank) {
    ShowErrorMessage(kBadFxbChunkText);
    return false;
  }
  const int32_t N = GetLE(D + 24);
  bool Ok = true;
  bool Short = false;
  size_t Pos = kBankHeaderSize;
  for (int32_t n = 0; n < N; ++n) {
    if (Size - Pos < kProgramHeaderSize) {
      Short = true;
      break;
    }
    const Byte* H = D + Pos;
    Pos += kProgramHeaderSize;
    if (GetLE(H) != kChunk) {
      // The values of such a program are not skipped: the next header is
      // looked for right behind this one.
      Ok = false;
      continue;
    }
    TVStProgram P;
    const char* Name = reinterpret_cast<const char*>(H + 28);
    P.Name.assign(Name, strnlen(Name, kProgramNameSize));
    if (FPrograms.empty()) FParamsPerProgram = GetLE(H + 24);
    // Every count comes from the file: it must fit in what the file holds
    // before anything is made for it.
    if (FParamsPerProgram < 0 || static_cast<size_t>(FParamsPerProgram) > (Size - Pos) / 4) {
      Short = true;
      break;
    }
    P.Values.resize(static_cast<size_t>(FParamsPerProgram));
    for (Single& V : P.Values) {
      V = GetBEFloat(D + Pos);
      Pos += 4;
    }
    FPrograms.push_back(std::move(P));
  }
  FProgramCount = static_cast<Integer>(FPrograms.size());
  if (Short) {
    ShowErrorMessage(kBadFxbChunkText);
    return false;
  }
  return Ok;
}

std::vector<Byte> TVSTProgramsFile::SaveToBytes() const {
  std::vector<Byte> Out;
  PutLE(Out, kChunk);
  PutLE(Out, 0);
  PutLE(Out, kBank);
  PutLE(Out, 1);
  PutLE(Out, kIdentifier);
  PutLE(Out, 1);
  PutLE(Out, static_cast<int32_t>(FPrograms.size()));
  Out.resize(kBankHeaderSize, 0);
  for (const TVStProgram& P : FPrograms) {
    PutLE(Out, kChunk);
    PutLE(Out, 0);
    PutLE(Out, kProgram);
    PutLE(Out, 1);
    PutLE(Out, kIdentifier);
    PutLE(Out, 1);
    PutLE(Out, FParamsPerProgram);
    char Name[kProgramNameSize + 1];
    PadToCharBuffer(P.Name.substr(0, kProgramNameSize), Name, kProgramNameSize - 1);
    Out.insert(Out.end(), Name, Name + kProgramNameSize);
    for (Integer i = 0; i < FParamsPerProgram; ++i)
      PutBEFloat(Out, i < static_cast<Integer>(P.Values.size()) ? P.Values[static_cast<size_t>(i)] : 0.0f);
  }
  return Out;
}

bool TVSTProgramsFile::SaveToFile(const std::string& Path) const {
  TMemoryStream M(SaveToBytes());
  return M.SaveToFile(Path);
}

void TVSTProgramsFile::TakeFromPlugin(TVSTPlugin& Plugin) {
  ClearPrograms();
  FProgramCount = Plugin.NumPrograms();
  FParamsPerProgram = Plugin.NumParams();
  for (Integer n = 0; n < FProgramCount; ++n) {
    Plugin.SetProgram(n);
    TVStProgram P;
    P.Name = Plugin.GetProgramNameIndexed(n);
    P.Values.resize(static_cast<size_t>(FParamsPerProgram), 0.0f);
    for (Integer i = 0; i < FParamsPerProgram; ++i) Plugin.GetParameter(i, P.Values[static_cast<size_t>(i)]);
    FPrograms.push_back(std::move(P));
  }
}

void TVSTProgramsFile::CopyFromPlugin(TVSTPlugin& Plugin) {
  const Integer Current = Plugin.GetProgram();
  TakeFromPlugin(Plugin);
  Plugin.SetProgram(Current);
}

bool TVSTProgramsFile::ApplyToPlugin(TVSTPlugin& Plugin) const {
  if (!Plugin.Loaded() || static_cast<Integer>(FPrograms.size()) != Plugin.NumPrograms() ||
      FParamsPerProgram != Plugin.NumParams())
    return false;
  for (Integer n = 0; n < static_cast<Integer>(FPrograms.size()); ++n) {
    const TVStProgram& P = FPrograms[static_cast<size_t>(n)];
    Plugin.SetProgram(n);
    Plugin.SetProgramName(P.Name);
    for (Integer i = 0; i < FParamsPerProgram && i < static_cast<Integer>(P.Values.size()); ++i)
      Plugin.SetParameterRaw(i, P.Values[static_cast<size_t>(i)]);
  }
  return true;
}

void TVSTProgramsFile::ClearPrograms() {
  FPrograms.clear();
  FProgramCount = 0;
}

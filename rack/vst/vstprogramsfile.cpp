/*
 * Converts a VST program bank between its file bytes, the FPrograms list and a live plug-in.
 * Loading runs from file to bytes to FPrograms and checks each count against the bytes that
 * remain; saving writes the same layout back. One FParamsPerProgram serves the whole bank, so the
 * records are all the same length. Towards the plug-in, a program is selected first and its values
 * are moved after, which changes the plug-in's current program. Loading drops the former bank
 * before the first check, so a refused load does not bring it back.
 */
#include "rack/vst/vstprogramsfile.h"

#include <algorithm>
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

// The bytes are widened to unsigned before the shift: a top byte of 128 or more, shifted by 24 as
// a plain int, would run into the sign bit. Bytes 02 01 00 00 give 258.
int32_t GetLE(const Byte* P) {
  return static_cast<int32_t>(static_cast<uint32_t>(P[0]) | (static_cast<uint32_t>(P[1]) << 8) |
                              (static_cast<uint32_t>(P[2]) << 16) | (static_cast<uint32_t>(P[3]) << 24));
}

void PutLE(std::vector<Byte>& Out, int32_t V) {
  const uint32_t U = static_cast<uint32_t>(V);
  for (int s = 0; s < 32; s += 8) Out.push_back(static_cast<Byte>(U >> s));
}

// The bits are gathered in an integer and copied over with memcpy, which avoids reading one type
// through a pointer to another. Bytes 3F 80 00 00 give 1.0.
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

std::string ShownName(const std::string& Name) { return Name.empty() ? std::string("the bank") : Name; }

// The result is false in every case, so that a caller can show the reason and leave in one return
// statement.
bool Refuse(const std::string& Name, const std::string& Why) {
  ShowErrorMessage(std::string(kBadFxbChunkText) + " \"" + ShownName(Name) + "\" : " + Why + " .");
  return false;
}

}  // namespace

bool TVSTProgramsFile::LoadFromFile(const std::string& Path) {
  TMemoryStream M;
  if (!M.LoadFromFile(Path)) {
    ClearPrograms();
    return Refuse(Path, "the file cannot be read");
  }
  return LoadFromBytes(M.Data(), Path);
}

bool TVSTProgramsFile::LoadFromBytes(const std::vector<Byte>& Data, const std::string& Name) {
  ClearPrograms();
  FFileName = Name;
  const Byte* D = Data.data();
  const size_t Size = Data.size();
  // This test comes before any read through D: the fields at 0, 8 and 24 all lie within the 156
  // header bytes, and an empty Data may have no storage behind its pointer.
  if (Size < kBankHeaderSize) return Refuse(Name, "it is shorter than a bank's header");
  if (GetLE(D) != kChunk || GetLE(D + 8) != kBank) return Refuse(Name, "it is not a program bank of this program");
  const int32_t N = GetLE(D + 24);
  // The count is read as signed, so four FF bytes arrive here as -1 and are refused by the lower
  // bound.
  if (N < 0 || N > kMaxPrograms)
    return Refuse(Name, "its program count " + std::to_string(N) + " is out of range");
  // The first program chunk that is not one, by number from 1.
  int32_t BadAt = 0;
  size_t Pos = kBankHeaderSize;
  for (int32_t n = 0; n < N; ++n) {
    // Pos never passes Size, because each step forward is checked first; the unsigned subtraction
    // therefore cannot wrap round to a huge remainder.
    if (Size - Pos < kProgramHeaderSize) {
      FPrograms.clear();
      return Refuse(Name, "it is cut short at program " + std::to_string(n + 1) + " of " + std::to_string(N));
    }
    const Byte* H = D + Pos;
    Pos += kProgramHeaderSize;
    if (GetLE(H) != kChunk || GetLE(H + 8) != kProgram) {
      // The values of such a program are not skipped: the next header is
      // looked for right behind this one.
      if (BadAt == 0) BadAt = n + 1;
      continue;
    }
    TVStProgram P;
    const char* ProgramName = reinterpret_cast<const char*>(H + 28);
    // A name may fill all 28 bytes with no terminating zero, so its length is bounded by the
    // field.
    P.Name.assign(ProgramName, strnlen(ProgramName, kProgramNameSize));
    // The first program accepted sets the count for the bank. The count fields of later programs
    // are not read, yet the room for their values is checked each time.
    if (FPrograms.empty()) FParamsPerProgram = GetLE(H + 24);
    // Every count comes from the file: it must fit in what the file holds
    // before anything is made for it.
    if (FParamsPerProgram < 0 || FParamsPerProgram > kMaxParams ||
        static_cast<size_t>(FParamsPerProgram) > (Size - Pos) / 4) {
      // The text is built before the count is reset, since it quotes the refused number.
      const std::string Why = "program " + std::to_string(n + 1) + " claims " + std::to_string(FParamsPerProgram) +
                              " parameters , more than the file holds";
      FPrograms.clear();
      FParamsPerProgram = 0;
      return Refuse(Name, Why);
    }
    P.Values.resize(static_cast<size_t>(FParamsPerProgram));
    for (Single& V : P.Values) {
      V = GetBEFloat(D + Pos);
      Pos += 4;
    }
    FPrograms.push_back(std::move(P));
  }
  // This counts the programs kept, not the N the header claims: with N = 3 and one bad chunk it
  // can be 2. It is set before the refusal below, so the good programs stay usable although the
  // result is false.
  FProgramCount = static_cast<Integer>(FPrograms.size());
  if (BadAt > 0) return Refuse(Name, "program " + std::to_string(BadAt) + " is not a program chunk");
  return true;
}

// Seven 4-byte fields fill the first 28 bytes of each header, which puts the count at offset 24,
// where LoadFromBytes looks for it. The second field is written as 0 and is not checked on
// loading. Two programs of three parameters take 156 + 2 * (56 + 12) = 292 bytes.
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
    // A program with fewer values than the shared count is filled up with zeros; a shorter record
    // would shift every program behind it.
    for (Integer i = 0; i < FParamsPerProgram; ++i)
      PutBEFloat(Out, i < static_cast<Integer>(P.Values.size()) ? P.Values[static_cast<size_t>(i)] : 0.0f);
  }
  return Out;
}

bool TVSTProgramsFile::SaveToFile(const std::string& Path) const {
  TMemoryStream M(SaveToBytes());
  return M.SaveToFile(Path);
}

// Leaves the plug-in on the last program read. FFileName is not touched.
void TVSTProgramsFile::TakeFromPlugin(TVSTPlugin& Plugin) {
  ClearPrograms();
  // A plug-in's answers are bounded as a file's counts are.
  FProgramCount = std::clamp<Integer>(Plugin.NumPrograms(), 0, kMaxPrograms);
  FParamsPerProgram = std::clamp<Integer>(Plugin.NumParams(), 0, kMaxParams);
  for (Integer n = 0; n < FProgramCount; ++n) {
    // GetParameter answers for the current program, so the selection must come first.
    Plugin.SetProgram(n);
    TVStProgram P;
    P.Name = Plugin.GetProgramNameIndexed(n);
    P.Values.resize(static_cast<size_t>(FParamsPerProgram), 0.0f);
    for (Integer i = 0; i < FParamsPerProgram; ++i) Plugin.GetParameter(i, P.Values[static_cast<size_t>(i)]);
    FPrograms.push_back(std::move(P));
  }
}

void TVSTProgramsFile::CopyFromPlugin(TVSTPlugin& Plugin) {
  // Asked before TakeFromPlugin, which moves the plug-in through its programs.
  const Integer Current = Plugin.GetProgram();
  TakeFromPlugin(Plugin);
  Plugin.SetProgram(Current);
}

std::string TVSTProgramsFile::MismatchWith(TVSTPlugin& Plugin) const {
  if (!Plugin.Loaded()) return "The plug-in is not loaded : the bank \"" + ShownName(FFileName) + "\" was not imported .";
  // Counts the list itself, not FProgramCount, so the comparison holds for what ApplyToPlugin will
  // walk.
  const Integer Programs = static_cast<Integer>(FPrograms.size());
  if (Programs == Plugin.NumPrograms() && FParamsPerProgram == Plugin.NumParams()) return std::string();
  return "The bank \"" + ShownName(FFileName) + "\" holds " + std::to_string(Programs) + " programs of " +
         std::to_string(FParamsPerProgram) + " parameters , the plug-in " + std::to_string(Plugin.NumPrograms()) +
         " programs of " + std::to_string(Plugin.NumParams()) + " parameters : nothing was imported .";
}

// The counts are compared before the first call that changes the plug-in. Afterwards the last
// program of the bank is the current one.
bool TVSTProgramsFile::ApplyToPlugin(TVSTPlugin& Plugin) const {
  const std::string Mismatch = MismatchWith(Plugin);
  if (!Mismatch.empty()) {
    ShowErrorMessage(Mismatch);
    return false;
  }
  for (Integer n = 0; n < static_cast<Integer>(FPrograms.size()); ++n) {
    const TVStProgram& P = FPrograms[static_cast<size_t>(n)];
    // The name and the values set next go to the current program, so this order must stay.
    Plugin.SetProgram(n);
    Plugin.SetProgramName(P.Name);
    for (Integer i = 0; i < FParamsPerProgram && i < static_cast<Integer>(P.Values.size()); ++i)
      Plugin.SetParameterRaw(i, P.Values[static_cast<size_t>(i)]);
  }
  return true;
}

// FParamsPerProgram and FFileName keep their values; the load and take paths set the count anew.
void TVSTProgramsFile::ClearPrograms() {
  FPrograms.clear();
  FProgramCount = 0;
}

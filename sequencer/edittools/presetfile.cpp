/*
 * Turns record fields into little-endian bytes and back, and supplies the header, file and message
 * helpers that LoadPresetFile and SavePresetFile call. A load passes the bytes from
 * ReadPresetFileBytes to a TRecordReader, then through ReadPresetHeader to the caller's record
 * parser. The reader's failure is sticky, so a parser can read a run of fields and test Ok() once
 * at the end. A save collects everything in one vector before WritePresetFileBytes touches the
 * disk.
 */
#include "sequencer/edittools/presetfile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnstreams.h"
#include "foundation/base/qnsystem.h"
#include "foundation/base/qnsysutils.h"

void TRecordWriter::I16(SmallInt V) {
  // Shifting the unsigned form keeps the bit pattern of negative values: -2 becomes FE FF.
  const auto U = static_cast<uint16_t>(V);
  FOut.push_back(static_cast<Byte>(U));
  FOut.push_back(static_cast<Byte>(U >> 8));
}

void TRecordWriter::I32(Integer V) {
  const auto U = static_cast<uint32_t>(V);
  for (int i = 0; i < 4; ++i) FOut.push_back(static_cast<Byte>(U >> (8 * i)));
}

void TRecordWriter::Name(const ShortString& S, size_t Capacity) {
  const size_t N = std::min(S.size(), Capacity);
  // The length byte counts only the characters kept, so Capacity must not exceed 255. A 4-letter
  // name at capacity 64 is followed by 60 zeros, which keeps later offsets fixed.
  U8(static_cast<Byte>(N));
  FOut.insert(FOut.end(), S.begin(), S.begin() + static_cast<std::ptrdiff_t>(N));
  Zeros(Capacity - N);
}

bool TRecordReader::Take(size_t Count) {
  // FPos never passes FSize, so the subtraction cannot wrap, whereas FPos + Count could. Nothing
  // is consumed here: callers advance FPos themselves.
  if (!FOk || Count > FSize - FPos) {
    FOk = false;
    return false;
  }
  return true;
}

Byte TRecordReader::U8() {
  if (!Take(1)) return 0;
  return FData[FPos++];
}

SmallInt TRecordReader::I16() {
  if (!Take(2)) return 0;
  const auto V = static_cast<SmallInt>(GetLE16(FData + FPos));
  FPos += 2;
  return V;
}

Integer TRecordReader::I32() {
  if (!Take(4)) return 0;
  const auto V = static_cast<Integer>(GetLE32(FData + FPos));
  FPos += 4;
  return V;
}

void TRecordReader::Bytes(Byte* Out, size_t Count) {
  if (!Take(Count)) {
    std::memset(Out, 0, Count);
    return;
  }
  std::memcpy(Out, FData + FPos, Count);
  FPos += Count;
}

void TRecordReader::Skip(size_t Count) {
  if (Take(Count)) FPos += Count;
}

ShortString TRecordReader::Name(size_t Capacity) {
  if (!Take(1 + Capacity)) return ShortString();
  const size_t N = std::min<size_t>(FData[FPos], Capacity);
  ShortString S(reinterpret_cast<const char*>(FData + FPos + 1), N);
  FPos += 1 + Capacity;
  return S;
}

std::string TRecordReader::Text(size_t Count) {
  if (!Take(Count)) return std::string();
  std::string S(reinterpret_cast<const char*>(FData + FPos), Count);
  FPos += Count;
  return S;
}

void WritePresetHeader(TRecordWriter& W, std::string_view Signature, Integer Count) {
  W.Text(Signature.substr(0, kSignatureLength));
  W.Zeros(kSignatureLength - std::min(Signature.size(), kSignatureLength));
  W.Text(kCurrentVersion);
  W.I32(Count);
}

TPresetRead ReadPresetFileBytes(const std::string& FileName, std::vector<Byte>& Data, std::string& Error) {
  std::error_code Ec;
  // A directory counts as missing too, as does the empty name SystemConfigFile gives without a
  // system folder. The error_code overload reports a failed lookup without throwing.
  if (FileName.empty() || !std::filesystem::is_regular_file(FileName, Ec)) return TPresetRead::prMissing;
  TMemoryStream M;
  if (!M.LoadFromFile(FileName)) {
    Error = "Cannot read the file \"" + FileName + "\" .";
    return TPresetRead::prFailed;
  }
  Data = std::move(M.Data());
  return TPresetRead::prRead;
}

bool ReadPresetHeader(TRecordReader& R, std::string_view Signature, size_t MinRecordSize, const std::string& FileName,
                      Integer& Count, bool& WrongSignature, std::string& Error) {
  WrongSignature = false;
  // Only this branch sets WrongSignature, so LoadPresetFile can delete a file of another kind but
  // keeps one that is merely damaged.
  if (R.Remaining() < kSignatureLength || R.Text(kSignatureLength) != Signature) {
    WrongSignature = true;
    Error = InvalidPresetFileText(FileName);
    return false;
  }
  R.Skip(kVersionLength);  // any version reads alike
  Count = R.I32();
  if (!R.Ok()) {
    Error = DamagedPresetFileText(FileName, "its header is cut short");
    return false;
  }
  // Dividing avoids an overflowing product. With 300 bytes left and 128-byte records, a count of 2
  // passes and 3 is refused.
  if (Count < 0 || (MinRecordSize > 0 && static_cast<size_t>(Count) > R.Remaining() / MinRecordSize)) {
    Error = DamagedPresetFileText(FileName, "it promises " + std::to_string(Count) + " presets but holds fewer");
    return false;
  }
  return true;
}

bool WritePresetFileBytes(const std::string& FileName, const std::vector<Byte>& Data, std::string* Error) {
  TMemoryStream M(Data);
  if (!FileName.empty() && M.SaveToFile(FileName)) return true;
  ReportPresetError("Cannot write the file \"" + FileName + "\" .", Error);
  return false;
}

std::string InvalidPresetFileText(const std::string& FileName) {
  return "\"" + FileName + "\" is not a valid preset file .";
}

std::string DamagedPresetFileText(const std::string& FileName, const std::string& Detail) {
  return "The preset file \"" + FileName + "\" is damaged : " + Detail + " .";
}

void ReportPresetError(const std::string& Text, std::string* Error) {
  if (Error)
    *Error = Text;
  else
    ShowErrorMessage(Text);
}

void RemovePresetFile(const std::string& FileName) {
  std::error_code Ec;
  // A failed removal is ignored; the loader still reports why it refused the file.
  std::filesystem::remove(FileName, Ec);
}

std::string SystemConfigFile(const char* Name) {
  // No separator is added before "Config/", so a folder that is set must end in one.
  if (SystemDir.empty()) return std::string();
  return SystemDir + "Config/" + Name;
}

std::string ProgramConfigFile(const char* Name) {
  if (AppDir.empty()) return std::string();
  return AppDir + "Config/" + Name;
}

// Looser than IndexOf, which DeletePreset relies on: " Lead " and "LEAD" match here but not there.
bool SamePresetName(const ShortString& A, const ShortString& B) { return SameText(Trim(A), Trim(B)); }

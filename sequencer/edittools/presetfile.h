// What every preset file of the edit tools shares: the field readers and
// writers of their fixed records, the owned record list with delete by
// name, and the 16-byte header (signature, version text, record count).
//
// Files are read whole into memory and parsed into a new list; the list in
// use is replaced only when the whole file parsed, so a damaged file never
// leaves half of its presets behind. A save builds the whole file and
// renames it over the old one only when it is complete.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/base/qntypes.h"

// Preset names are short strings of at most 64 characters held in a
// 65-byte buffer (length byte first).
constexpr size_t kToolPresetNameMax = 64;
constexpr size_t kToolPresetNameSize = kToolPresetNameMax + 1;
constexpr size_t kToolPresetHeaderSize = 16;

// Appends little-endian fields to a byte buffer.
class TRecordWriter {
 public:
  explicit TRecordWriter(std::vector<Byte>& Out) : FOut(Out) {}
  void U8(Byte V) { FOut.push_back(V); }
  void I8(ShortInt V) { FOut.push_back(static_cast<Byte>(V)); }
  void I16(SmallInt V);
  void I32(Integer V);
  void Bytes(const Byte* Data, size_t Count) { FOut.insert(FOut.end(), Data, Data + Count); }
  void Zeros(size_t Count) { FOut.insert(FOut.end(), Count, 0); }
  // Length byte, the characters (cut to Capacity), zeros to 1 + Capacity.
  void Name(const ShortString& S, size_t Capacity = kToolPresetNameMax);
  void Text(std::string_view S) { FOut.insert(FOut.end(), S.begin(), S.end()); }

 private:
  std::vector<Byte>& FOut;
};

// Reads little-endian fields from a byte range; a read past the end fails
// (Ok() turns false and the value reads as 0) instead of reaching beyond.
class TRecordReader {
 public:
  TRecordReader(const Byte* Data, size_t Size) : FData(Data), FSize(Size) {}
  bool Ok() const { return FOk; }
  size_t Position() const { return FPos; }
  size_t Remaining() const { return FOk ? FSize - FPos : 0; }
  Byte U8();
  ShortInt I8() { return static_cast<ShortInt>(U8()); }
  SmallInt I16();
  Integer I32();
  void Bytes(Byte* Out, size_t Count);
  void Skip(size_t Count);
  // A length byte above Capacity is cut to Capacity.
  ShortString Name(size_t Capacity = kToolPresetNameMax);
  std::string Text(size_t Count);

 private:
  bool Take(size_t Count);
  const Byte* FData;
  size_t FSize;
  size_t FPos = 0;
  bool FOk = true;
};

// What a loader does with a file whose signature is wrong; the list in use
// stays as it was either way.
enum class TWrongSignature { wsDelete, wsKeep };

// The header: signature, "1.51" and the count.
void WritePresetHeader(TRecordWriter& W, std::string_view Signature, Integer Count);

// Result of reading a preset file's bytes.
enum class TPresetRead { prMissing, prRead, prFailed };

// Reads the whole file. prMissing when it does not exist; prFailed with
// Error when it cannot be read.
TPresetRead ReadPresetFileBytes(const std::string& FileName, std::vector<Byte>& Data, std::string& Error);
// Checks the header and leaves R after it with Count. A wrong signature or
// a count below 0 or beyond what MinRecordSize-long records could fill in
// the rest of the file gives false with Error; WrongSignature tells which.
bool ReadPresetHeader(TRecordReader& R, std::string_view Signature, size_t MinRecordSize, const std::string& FileName,
                      Integer& Count, bool& WrongSignature, std::string& Error);
// Writes the bytes through a temporary file beside the target.
bool WritePresetFileBytes(const std::string& FileName, const std::vector<Byte>& Data, std::string* Error);
// The messages of a refused file.
std::string InvalidPresetFileText(const std::string& FileName);
std::string DamagedPresetFileText(const std::string& FileName, const std::string& Detail);
// Reports Text: into Error when given, else in the error box.
void ReportPresetError(const std::string& Text, std::string* Error);
void RemovePresetFile(const std::string& FileName);

// "Config/" + Name below the System folder, or below the program folder.
std::string SystemConfigFile(const char* Name);
std::string ProgramConfigFile(const char* Name);

// The owned records of one preset file in file order. T has a ShortString
// Name.
template <class T>
class TPresetList {
 public:
  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  // nullptr outside 0..Count - 1.
  T* Items(Integer Index) const {
    return Index >= 0 && Index < Count() ? FItems[static_cast<size_t>(Index)].get() : nullptr;
  }
  T* Add(const T& Record) { return Add(std::make_unique<T>(Record)); }
  T* Add(std::unique_ptr<T> Record) {
    FItems.push_back(std::move(Record));
    return FItems.back().get();
  }
  void Delete(Integer Index) {
    if (Index >= 0 && Index < Count()) FItems.erase(FItems.begin() + Index);
  }
  void Clear() { FItems.clear(); }
  // The first record with exactly that name; -1 when none.
  Integer IndexOf(const ShortString& Name) const {
    for (size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i]->Name == Name) return static_cast<Integer>(i);
    return -1;
  }
  // The first record whose name equals Name, ignoring case and blanks at
  // either end; -1 when none.
  Integer IndexOfText(const ShortString& Name) const;
  // Removes and frees the first record with exactly that name.
  bool DeletePreset(const ShortString& Name) {
    Integer I = IndexOf(Name);
    if (I < 0) return false;
    Delete(I);
    return true;
  }
  std::vector<std::unique_ptr<T>>& List() { return FItems; }
  const std::vector<std::unique_ptr<T>>& List() const { return FItems; }
  // A deep copy of the list.
  void AssignFrom(const TPresetList& Source) {
    FItems.clear();
    for (const auto& P : Source.FItems) FItems.push_back(std::make_unique<T>(*P));
  }

 protected:
  std::vector<std::unique_ptr<T>> FItems;
};

// Names are compared as the preset boxes do: trimmed, ignoring case.
bool SamePresetName(const ShortString& A, const ShortString& B);

template <class T>
Integer TPresetList<T>::IndexOfText(const ShortString& Name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (SamePresetName(FItems[i]->Name, Name)) return static_cast<Integer>(i);
  return -1;
}

// Loads a headed preset file into List: the shared road of every preset
// file. ReadRecord parses one record (false when it is cut short or its
// values cannot be held). A missing file clears the list when
// ClearWhenMissing, else leaves it; a refused file leaves the list as it
// was and reports why (Error, or the error box when Error is null).
template <class T, class ReadFn>
bool LoadPresetFile(const std::string& FileName, std::string_view Signature, TWrongSignature Policy,
                    size_t MinRecordSize, bool ClearWhenMissing, TPresetList<T>& List, ReadFn ReadRecord,
                    std::string* Error, const std::string& WrongSignatureText = std::string()) {
  std::vector<Byte> Data;
  std::string Text;
  TPresetRead Got = ReadPresetFileBytes(FileName, Data, Text);
  if (Got == TPresetRead::prMissing) {
    if (ClearWhenMissing) List.Clear();
    return true;
  }
  if (Got == TPresetRead::prFailed) {
    ReportPresetError(Text, Error);
    return false;
  }
  TRecordReader R(Data.data(), Data.size());
  Integer Count = 0;
  bool WrongSignature = false;
  if (!ReadPresetHeader(R, Signature, MinRecordSize, FileName, Count, WrongSignature, Text)) {
    if (WrongSignature) {
      if (Policy == TWrongSignature::wsDelete) RemovePresetFile(FileName);
      if (!WrongSignatureText.empty()) Text = WrongSignatureText;
    }
    ReportPresetError(Text, Error);
    return false;
  }
  TPresetList<T> Loaded;
  for (Integer i = 0; i < Count; ++i) {
    auto Record = std::make_unique<T>();
    std::string Detail;
    if (!ReadRecord(R, *Record, Detail) || !R.Ok()) {
      if (Detail.empty()) Detail = "preset " + std::to_string(i + 1) + " is cut short";
      ReportPresetError(DamagedPresetFileText(FileName, Detail), Error);
      return false;
    }
    Loaded.Add(std::move(Record));
  }
  List.List() = std::move(Loaded.List());
  return true;
}

// Saves a headed preset file: the header with the list's count, then each
// record as WriteRecord puts it.
template <class T, class WriteFn>
bool SavePresetFile(const std::string& FileName, std::string_view Signature, const TPresetList<T>& List,
                    WriteFn WriteRecord, std::string* Error) {
  std::vector<Byte> Data;
  TRecordWriter W(Data);
  WritePresetHeader(W, Signature, List.Count());
  for (const auto& P : List.List()) WriteRecord(W, *P);
  return WritePresetFileBytes(FileName, Data, Error);
}

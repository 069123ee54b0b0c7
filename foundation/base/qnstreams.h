// Streams and the stored field encodings every file reader and writer of
// the studio uses, plus the one table of file signatures and versions.
//
// All numbers are little-endian. Reading past the end of a stream is a
// reported failure: the Read* operations return false and the stream's
// Failed() flag is set; every count read from a stream is checked against
// what remains before anything is allocated.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/base/qntypes.h"

// ---- Streams --------------------------------------------------------------

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;

  // Low level: return the number of bytes moved (0..Count), never fail loudly.
  virtual Int64 Read(void* Buffer, Int64 Count) = 0;
  virtual Int64 Write(const void* Buffer, Int64 Count) = 0;
  // The new position, or -1 when the stream cannot go there.
  virtual Int64 Seek(Int64 Offset, TSeekOrigin Origin) = 0;
  virtual Int64 Size();
  virtual bool SetSize(Int64 NewSize);

  Int64 Position();
  bool SetPosition(Int64 Pos);
  // Bytes between the position and the end (0 when past the end).
  Int64 Remaining();

  // Exactly Count bytes or a failure (Failed() is then set).
  bool ReadBuffer(void* Buffer, Int64 Count);
  bool WriteBuffer(const void* Buffer, Int64 Count);
  // Copies Count bytes from Source (Count 0: all of Source from its start).
  bool CopyFrom(TStream& Source, Int64 Count);

  bool Failed() const { return FFailed; }
  void SetFailed() { FFailed = true; }
  void ClearFailed() { FFailed = false; }

 private:
  bool FFailed = false;
};

enum TFileMode : unsigned {
  fmOpenRead = 0,
  fmOpenWrite = 1,      // existing file, not truncated
  fmOpenReadWrite = 2,  // existing file, not truncated
  fmCreate = 0xFF00,    // create or truncate, read and write
};

class TFileStream : public TStream {
 public:
  TFileStream(const std::string& FileName, unsigned Mode);
  ~TFileStream() override;

  // False when the file could not be opened; ErrorText() says why.
  bool IsOpen() const { return FFile != nullptr; }
  const std::string& ErrorText() const { return FError; }
  const std::string& FileName() const { return FFileName; }

  Int64 Read(void* Buffer, Int64 Count) override;
  Int64 Write(const void* Buffer, Int64 Count) override;
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override;
  Int64 Size() override;
  bool SetSize(Int64 NewSize) override;
  // Writes buffered data through to the file.
  bool Flush();
  void Close();

 protected:
  TFileStream() = default;  // opened by a subclass
  std::FILE* FFile = nullptr;
  std::string FFileName;
  std::string FError;

 private:
  // Position and size are tracked here so that field-by-field reading does
  // not cost a system call per field; the file is this stream's alone.
  enum class TLastOp { None, Read, Write } FLastOp = TLastOp::None;
  Int64 FPos = 0;
  Int64 FSize = 0;
};

// Temporary files of a save are named Target + ".tmp" + the saving process's
// id (and, from TSafeFileStream, "-" and six more characters). Removes those
// of Target whose process is gone: a save that was killed leaves its
// temporary file behind, and the next save of the same file clears it.
void RemoveStaleTempFiles(const std::string& Target);

// A file being written for Target that has no name until it is whole: made
// in Target's folder (O_TMPFILE), so a save that is killed leaves nothing
// behind. -1 where the file system cannot make one.
int OpenUnnamedBeside(const std::string& Target);
// Gives the unnamed file Fd the name Name (which must not exist).
bool NameUnnamed(int Fd, const std::string& Name);
// Names the whole file Fd as Temp (which must not exist), then renames it
// over Target. Only a kill between the two steps leaves Temp, which
// RemoveStaleTempFiles clears at the next save.
bool PublishUnnamed(int Fd, const std::string& Temp, const std::string& Target);

// A save of several files that go together takes over, while it is set,
// the files TSafeFile writes for the targets it names: their Commit() hands
// the whole file over still unnamed (Take keeps a descriptor of its own
// and says true) instead of putting it over the target, so a kill before
// the save puts them all in place leaves nothing. One claim at a time for
// the whole process: Begin is false while another is set.
class TSafeFileClaim {
 public:
  virtual ~TSafeFileClaim() = default;
  virtual bool Take(const std::string& Target, int Fd) = 0;
};
bool BeginSafeFileClaim(TSafeFileClaim* Claim);
void EndSafeFileClaim(TSafeFileClaim* Claim);

// The file of one save, for writers that work on a descriptor or open a
// path themselves: unnamed beside Target while it is written (a named
// temporary file there where the file system makes no unnamed ones), and
// put over Target only by Commit(), so a save that fails or is killed
// keeps the old file and leaves at most a whole file that the next save
// removes. Without Commit() nothing is left.
class TSafeFile {
 public:
  explicit TSafeFile(const std::string& Target);
  ~TSafeFile();
  TSafeFile(const TSafeFile&) = delete;
  TSafeFile& operator=(const TSafeFile&) = delete;

  // False when the file could not be made; ErrorText() says why.
  bool IsOpen() const { return FFd >= 0; }
  int Fd() const { return FFd; }
  // A path that opens this same file, for a writer that opens by name.
  std::string Path() const;
  // Writes the file through to the disk, gives it the permissions of the
  // file it replaces and renames it over Target (or hands it to the claim
  // that names Target); false (the old file kept, nothing left beside it)
  // when any step fails. The descriptor stays open on the file, now
  // Target, until Release() or the end.
  bool Commit();
  // The descriptor, which the caller closes from now on.
  int Release();
  const std::string& TargetName() const { return FTarget; }
  const std::string& ErrorText() const { return FError; }

 private:
  std::string FTarget;
  std::string FTemp;  // the named temporary file, when not unnamed
  std::string FError;
  int FFd = -1;
  bool FDone = false;
};

// Writes to a temporary file beside the target; Commit() renames it over the
// target only when everything was written, so a failed save never destroys
// the old file. Without Commit() the temporary file is removed.
class TSafeFileStream : public TFileStream {
 public:
  explicit TSafeFileStream(const std::string& TargetName);
  ~TSafeFileStream() override;
  // False (and the old file kept) when a write failed or the rename did.
  bool Commit();
  const std::string& TargetName() const { return FSafe.TargetName(); }

 private:
  TSafeFile FSafe;
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<Byte> Data) : FData(std::move(Data)) {}

  Int64 Read(void* Buffer, Int64 Count) override;
  Int64 Write(const void* Buffer, Int64 Count) override;
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override;
  Int64 Size() override { return static_cast<Int64>(FData.size()); }
  bool SetSize(Int64 NewSize) override;

  void Clear();
  const std::vector<Byte>& Data() const { return FData; }
  std::vector<Byte>& Data() { return FData; }
  const Byte* Memory() const { return FData.data(); }
  bool LoadFromFile(const std::string& FileName);
  // Through a temporary file beside it, renamed when complete.
  bool SaveToFile(const std::string& FileName);
  bool LoadFromStream(TStream& Source);

 private:
  std::vector<Byte> FData;
  Int64 FPos = 0;
};

// ---- File signatures and versions -----------------------------------------

constexpr size_t kSignatureLength = 8;
inline constexpr std::string_view kSignatureRackConfig = "QVKQSYCF";      // ".tcf", no version
inline constexpr std::string_view kSignatureSong = "QVKQSONG";            // ".cmc", ".cmw"
inline constexpr std::string_view kSignatureAudioRepository = "QVKQAFLE"; // ".arf"
inline constexpr std::string_view kSignatureStreamToDisk = "QVKQSTDS";    // envStreamToDisk.env
inline constexpr std::string_view kSignatureCardPreset = "QVKQTCPR";      // ".pch", no version
inline constexpr std::string_view kSignatureDesign = "QVKQTCDM";          // ".tcd"
inline constexpr std::string_view kSignatureDesignModule = "QVKQTCDC";    // ".tci"
inline constexpr std::string_view kSignatureEventLimits = "QVKQEVTL";     // envLimit.env
inline constexpr std::string_view kSignatureQuantize = "QVKQQUAN";        // envQuantize.env
inline constexpr std::string_view kSignatureRhythmQuantize = "QVKQRQUA";  // ".rhm"
inline constexpr std::string_view kSignatureNoteTable = "QVKQNTBL";
inline constexpr std::string_view kSignatureHarmony = "QVKQHMNY";         // envHarmony.env
inline constexpr std::string_view kSignatureChords = "QVKQCHRD";          // envChords.env
inline constexpr std::string_view kSignatureRandomizer = "QVKQRNDZ";
inline constexpr std::string_view kSignatureEditParams = "QVKQEPRM";      // envSongEditparams.env
inline constexpr std::string_view kSignatureRackSettings = "QVKQKQRS";    // envSynthDiags.env
inline constexpr std::string_view kSignatureSampleBank = "QVKQSBNK";      // ".wbf"
inline constexpr std::string_view kSignatureColors = "QVKQCLOR";          // envColor.ecl

// Version texts: a digit, a point and two digits, stored without a length
// byte. Byte-wise order is numeric order.
constexpr size_t kVersionLength = 4;
inline constexpr std::string_view kVersion1_00 = "1.00";
inline constexpr std::string_view kVersion1_01 = "1.01";
inline constexpr std::string_view kVersion1_03 = "1.03";
inline constexpr std::string_view kVersion1_04 = "1.04";
inline constexpr std::string_view kVersion1_07 = "1.07";
inline constexpr std::string_view kVersion1_08 = "1.08";
inline constexpr std::string_view kVersion1_11 = "1.11";
inline constexpr std::string_view kVersion1_43 = "1.43";
inline constexpr std::string_view kVersion1_44 = "1.44";
inline constexpr std::string_view kVersion1_46 = "1.46";
inline constexpr std::string_view kVersion1_47 = "1.47";
inline constexpr std::string_view kVersion1_48 = "1.48";
inline constexpr std::string_view kVersion1_49 = "1.49";
inline constexpr std::string_view kVersion1_50 = "1.50";
inline constexpr std::string_view kVersion1_51 = "1.51";
inline constexpr std::string_view kCurrentVersion = kVersion1_51;

// Writes the 8 signature bytes.
bool StreamWriteSignature(TStream& Stream, std::string_view Signature);
// Reads 8 bytes (false when fewer remain).
bool StreamReadSignature(TStream& Stream, std::string& Signature);
// Reads 8 bytes and compares; false on a mismatch or a short stream.
bool StreamCheckSignature(TStream& Stream, std::string_view Signature);
// Writes the 4 version bytes (kCurrentVersion by default).
bool StreamWriteVersion(TStream& Stream, std::string_view Version = kCurrentVersion);
bool StreamReadVersion(TStream& Stream, std::string& Version);
// Byte-wise comparison of two 4-character versions: <0, 0, >0.
int CompareVersions(std::string_view A, std::string_view B);
// Stored >= Threshold.
bool VersionAtLeast(std::string_view Stored, std::string_view Threshold);

// ---- Field encodings ------------------------------------------------------

using TCharString = std::vector<char>;

// Trims blanks and control characters at both ends and cuts at 255 bytes,
// then writes count (length + 1) as 16 bits, the length byte and the text.
bool StreamWriteShortString(TStream& Stream, const ShortString& S);
// A stored count above 256 does not fit a short string and is refused as
// damaged, as is a count beyond the end of the stream; S is then unchanged.
bool StreamReadShortString(TStream& Stream, ShortString& S);
// 32-bit length and the characters, no terminator.
bool StreamWriteLongString(TStream& Stream, const std::string& S);
bool StreamReadLongString(TStream& Stream, std::string& S);
// 32-bit count and the bytes; a stored count of 0 leaves A as it was.
bool StreamWriteCharArray(TStream& Stream, const TCharString& A);
bool StreamReadCharArray(TStream& Stream, TCharString& A);

bool StreamWriteByte(TStream& Stream, Byte B);
bool StreamReadByte(TStream& Stream, Byte& B);
bool StreamWriteSmallInt(TStream& Stream, SmallInt V);
bool StreamReadSmallInt(TStream& Stream, SmallInt& V);
bool StreamWriteInteger(TStream& Stream, Integer V);
bool StreamReadInteger(TStream& Stream, Integer& V);
bool StreamWriteStyleByte(TStream& Stream, Byte Style);
bool StreamReadStyleByte(TStream& Stream, Byte& Style);
// A float as the 10-byte x87 extended format.
bool StreamWriteExtended(TStream& Stream, Single Value);
bool StreamReadExtended(TStream& Stream, Single& Value);

// Further fixed-width fields for records stored field by field.
bool StreamWriteWord(TStream& Stream, Word V);
bool StreamReadWord(TStream& Stream, Word& V);
bool StreamWriteCardinal(TStream& Stream, Cardinal V);
bool StreamReadCardinal(TStream& Stream, Cardinal& V);
bool StreamWriteInt64(TStream& Stream, Int64 V);
bool StreamReadInt64(TStream& Stream, Int64& V);
bool StreamWriteSingle(TStream& Stream, Single V);  // 4-byte IEEE
bool StreamReadSingle(TStream& Stream, Single& V);
bool StreamWriteDouble(TStream& Stream, Double V);  // 8-byte IEEE
bool StreamReadDouble(TStream& Stream, Double& V);
bool StreamWriteBytes(TStream& Stream, const void* Data, size_t Count);
bool StreamReadBytes(TStream& Stream, void* Data, size_t Count);
// Count zero bytes (reserved areas).
bool StreamWriteZeros(TStream& Stream, size_t Count);
bool StreamSkip(TStream& Stream, size_t Count);
// A short string held in a fixed buffer of a record (string[Capacity]):
// the length byte, the characters, zero-filled to 1 + Capacity bytes.
bool StreamWriteShortStringBuffer(TStream& Stream, const ShortString& S, size_t Capacity);
// A length byte above Capacity is cut to Capacity.
bool StreamReadShortStringBuffer(TStream& Stream, ShortString& S, size_t Capacity);

// 80-bit extended conversions (bytes little-endian: 8 mantissa, 2 sign+exp).
void SingleToExtendedBytes(Single Value, Byte Out[10]);
Single ExtendedBytesToSingle(const Byte In[10]);

// ---- Fonts, brushes and pictures ------------------------------------------

// Style set bits of a stored font.
enum : Byte { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// The GUI library's brush style order.
enum TBrushStyle : Byte {
  bsSolid = 0, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross
};

// Colours are 0x00BBGGRR; from 0x80000000 on system colours.
struct TQNBrush {
  Integer Color = 0xFFFFFF;
  Byte Style = bsSolid;
};

struct TQNFont {
  ShortString Name;
  SmallInt Size = 8;  // points
  Integer Color = 0;
  Byte Style = 0;     // fsBold | fsItalic | ...
};

bool StreamWriteBrush(TStream& Stream, const TQNBrush& Brush);
bool StreamReadBrush(TStream& Stream, TQNBrush& Brush);
bool StreamWriteFont(TStream& Stream, const TQNFont& Font);
bool StreamReadFont(TStream& Stream, TQNFont& Font);

// A picture as the picture block sees it: file bytes in the format that the
// file name's extension names. The ui wraps its image class in this.
class TStreamPicture {
 public:
  virtual ~TStreamPicture() = default;
  // Ext is the file name's extension with its dot (".bmp").
  virtual bool LoadFromBytes(const std::vector<Byte>& Data, const std::string& Ext) = 0;
  virtual bool SaveToBytes(std::vector<Byte>& Data, const std::string& Ext) = 0;
};

inline constexpr std::string_view kPictureTag = "ZQPPICTX";

// "ZQPPICTX", the trimmed file name, and with a name its size and bytes.
// Picture may be nullptr (then a name is written with no bytes: size 0).
bool StreamWritePicture(TStream& Stream, TStreamPicture* Picture, const ShortString& FileName);
// Without the tag the stream goes back to where it was and nothing changes
// (true). An empty name leaves both as they were. Picture may be nullptr
// (the bytes are skipped). False for a damaged block or a picture that
// cannot be loaded; FileName is then unchanged.
bool StreamReadPicture(TStream& Stream, TStreamPicture* Picture, ShortString& FileName);
// The same block with the picture as raw file bytes.
bool StreamWritePictureBytes(TStream& Stream, const ShortString& FileName,
                             const std::vector<Byte>& Data);
bool StreamReadPictureBytes(TStream& Stream, ShortString& FileName, std::vector<Byte>& Data);

// ---- Little-endian helpers for byte buffers -------------------------------

inline void PutLE16(Byte* P, uint16_t V) { P[0] = Byte(V); P[1] = Byte(V >> 8); }
inline void PutLE32(Byte* P, uint32_t V) {
  P[0] = Byte(V); P[1] = Byte(V >> 8); P[2] = Byte(V >> 16); P[3] = Byte(V >> 24);
}
inline uint16_t GetLE16(const Byte* P) { return uint16_t(P[0] | (P[1] << 8)); }
inline uint32_t GetLE32(const Byte* P) {
  return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}

#include "foundation/base/qnprojsettings.h"
